// QZNodeRef: a counted reference to a syntax-tree node.
//
// A program has about ten nodes per source line, so what a reference and a node's bookkeeping
// cost is paid millions of times: the count lives in the node itself (no separate control
// block), and a reference is one pointer. It reads like a std::shared_ptr (get, ->, *, reset,
// comparison, conversion from a reference to a derived class), and a node lives as long as a
// reference to it does. Nodes are made with QZMakeNode, never on their own on the heap.
//
// Counts change atomically, so references may be dropped on any thread (a class's link to its
// superclass is the exception: see QZClassDeclNode::parentClass). A reference keeps the
// node as its base class, so that one to a class only declared so far can still be copied and
// dropped; only reaching the node needs the class's definition.
#pragma once

#include <atomic>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

class QZASTNode;

namespace qz::node {
// The count and the release of a node; defined with the node base class.
inline void retain(const QZASTNode* node) noexcept;
inline void release(const QZASTNode* node) noexcept;
}  // namespace qz::node

template <class T>
class QZNodeRef {
public:
    using element_type = T;

    QZNodeRef() noexcept = default;
    QZNodeRef(std::nullptr_t) noexcept {}
    // Takes a new reference to a node that is already counted (made by QZMakeNode).
    explicit QZNodeRef(T* node) noexcept : node_(node) {
        if (node_) qz::node::retain(node_);
    }
    QZNodeRef(const QZNodeRef& other) noexcept : node_(other.node_) {
        if (node_) qz::node::retain(node_);
    }
    QZNodeRef(QZNodeRef&& other) noexcept : node_(std::exchange(other.node_, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZNodeRef(const QZNodeRef<U>& other) noexcept : node_(other.base()) {
        if (node_) qz::node::retain(node_);
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZNodeRef(QZNodeRef<U>&& other) noexcept : node_(other.detachBase()) {}
    ~QZNodeRef() {
        if (node_) qz::node::release(node_);
    }

    QZNodeRef& operator=(const QZNodeRef& other) noexcept {
        QZNodeRef(other).swap(*this);
        return *this;
    }
    QZNodeRef& operator=(QZNodeRef&& other) noexcept {
        QZNodeRef(std::move(other)).swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZNodeRef& operator=(const QZNodeRef<U>& other) noexcept {
        QZNodeRef(other).swap(*this);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZNodeRef& operator=(QZNodeRef<U>&& other) noexcept {
        QZNodeRef(std::move(other)).swap(*this);
        return *this;
    }
    QZNodeRef& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }

    T* get() const noexcept { return static_cast<T*>(node_); }
    T& operator*() const noexcept { return *get(); }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return node_ != nullptr; }

    void reset() noexcept { QZNodeRef().swap(*this); }
    void swap(QZNodeRef& other) noexcept { std::swap(node_, other.node_); }

    // The node as its base class, for references of other classes and the casts below.
    QZASTNode* base() const noexcept { return node_; }
    // Gives up the reference without releasing it: the caller now holds it.
    QZASTNode* detachBase() noexcept { return std::exchange(node_, nullptr); }
    // Takes over a reference the caller holds (one that detachBase gave up).
    static QZNodeRef adopt(QZASTNode* node) noexcept {
        QZNodeRef ref;
        ref.node_ = node;
        return ref;
    }

private:
    QZASTNode* node_ = nullptr;
};

template <class T, class U>
bool operator==(const QZNodeRef<T>& a, const QZNodeRef<U>& b) noexcept {
    return a.base() == b.base();
}
template <class T>
bool operator==(const QZNodeRef<T>& a, std::nullptr_t) noexcept {
    return !a;
}
template <class T, class U>
std::strong_ordering operator<=>(const QZNodeRef<T>& a, const QZNodeRef<U>& b) noexcept {
    return std::compare_three_way()(a.base(), b.base());
}

// The reference as one to a T, which the node must be (the caller has checked its kind).
template <class T, class U>
QZNodeRef<T> QZStaticNodeCast(const QZNodeRef<U>& node) noexcept {
    if (node) qz::node::retain(node.base());
    return QZNodeRef<T>::adopt(node.base());
}
template <class T, class U>
QZNodeRef<T> QZStaticNodeCast(QZNodeRef<U>&& node) noexcept {
    return QZNodeRef<T>::adopt(node.detachBase());
}

template <class T>
struct std::hash<QZNodeRef<T>> {
    size_t operator()(const QZNodeRef<T>& node) const noexcept { return std::hash<const void*>()(node.base()); }
};
