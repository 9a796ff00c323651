// QZASTNode: the base of every syntax-tree node, and the numbering of the node kinds.
//
// Nodes are counted objects (QZNodeRef, made with QZMakeNode): a node holds its children, types
// and location strongly, so the tree lives as long as its program node. Every node class derives
// directly from QZASTNode; code that reads the tree switches on `nodeKind()` or casts with
// `QZNodeCast<T>`. A node class may define its own `acceptVisitor`, which the base's reaches
// through the node's kind.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Arena.h"
#include "frontend/ASTVisitor.h"
#include "frontend/NodeRef.h"
#include "frontend/SourceLocation.h"
#include "frontend/Type.h"

enum class QZNodeKind : int64_t {
    Program = 0,
    FunctionDecl = 1,
    MethodDecl = 2,
    VariableDecl = 3,
    StructDecl = 4,
    Typedef = 5,
    EnumDecl = 6,
    EnumMember = 7,
    ClassDecl = 8,
    ProtocolDecl = 9,
    UseDecl = 10,
    Param = 11,
    Block = 12,
    If = 13,
    While = 14,
    ForCStyle = 15,
    ForIn = 16,
    Return = 17,
    Break = 18,
    Continue = 19,
    Switch = 20,
    AsmBlock = 21,
    ExpressionStatement = 22,
    TupleAssign = 23,
    Delete = 24,
    BinaryExpr = 25,
    UnaryExpr = 26,
    PostfixExpr = 27,
    AssignExpr = 28,
    CallExpr = 29,
    MethodCallExpr = 30,
    SubscriptExpr = 31,
    SliceExpr = 32,
    RangeExpr = 33,
    MemberAccess = 34,
    TernaryExpr = 35,
    CastExpr = 36,
    Identifier = 37,
    LiteralInt = 38,
    LiteralFloat = 39,
    LiteralString = 40,
    LiteralChar = 41,
    LiteralBool = 42,
    NewExpr = 43,
    SizeofExpr = 44,
};

inline constexpr int64_t QZNodeKindCount = 45;
static_assert(QZNodeKindCount <= 256, "a node keeps its kind in a byte");

using QZNodePtr = QZNodeRef<QZASTNode>;
using QZNodeList = std::vector<QZNodePtr>;

// A node has no virtual functions (a table pointer in each of millions of nodes would cost more
// than the switches over the kind that replace them): its class follows from its kind.
class QZASTNode {
public:
    QZASTNode(const QZASTNode&) = delete;
    QZASTNode& operator=(const QZASTNode&) = delete;

    QZNodeKind nodeKind() const { return static_cast<QZNodeKind>(nodeKind_); }
    const QZSourceLocation& location() const { return location_; }
    // The type the analysis gave the node; null until then. A reference to it stays valid as
    // long as the node keeps that type.
    const QZTypePtr& resolvedType() const { return typeCell_ ? *typeCell_ : sNoType; }
    void setResolvedType(QZTypePtr type);

    // Dispatches to the visitor's operation for this node's class, when the visitor provides
    // it. Never descends into children. Classes without an operation of their own (parameters,
    // enum members) do nothing.
    void acceptVisitor(QZASTVisitor& visitor);

protected:
    QZASTNode(QZNodeKind kind, QZSourceLocation location)
        : location_(std::move(location)), nodeKind_(static_cast<uint8_t>(kind)) {}
    // Only a node's own class destroys it (see destroy). A node not carved from an arena owns
    // its type's cell, also one a test made on the stack.
    ~QZASTNode() {
        if (!carvedFromArena_) delete typeCell_;
    }

    // Every node that holds children hands them here from its destructor (references, lists of
    // references, an optional list): the children are then freed one after the other in a loop
    // rather than each inside its parent's destructor, so a tree of any depth is freed without a
    // call per level: a left-grouped chain the parser builds in a loop ("a + a + ... + a" with a
    // million terms, a long member path) as much as statements nested by a tool.
    template <class... Held>
    static void releaseChildren(Held&... held) {
        (queueForRelease(held), ...);
        releaseQueued();
    }

private:
    friend void qz::node::retain(const QZASTNode* node) noexcept;
    friend void qz::node::release(const QZASTNode* node) noexcept;
    template <class T, class... Args>
    friend QZNodeRef<T> QZMakeNode(Args&&... args);

    // Runs the destructor of the node's own class and gives its memory back where it came from.
    static void destroy(QZASTNode* node) noexcept;

    // The queue of children waiting to be freed (see releaseChildren). A reference is taken
    // over from its holder, which then reads null.
    template <class T>
    static void queueForRelease(QZNodeRef<T>& child) {
        if (child) queueForRelease(child.detachBase());
    }
    template <class T>
    static void queueForRelease(std::vector<T>& children) {
        for (T& child : children) queueForRelease(child);
        children.clear();
    }
    template <class T>
    static void queueForRelease(std::optional<T>& children) {
        if (children) queueForRelease(*children);
    }
    static void queueForRelease(QZASTNode* detached);
    // Frees what is queued, unless an outer call on this thread is already doing so.
    static void releaseQueued();

    // A node made inside a carving scope may be typed by its constructor, before it knows where
    // its memory came from: its type then moves from a cell of its own to the arena's.
    void moveTypeToArena();

    static inline const QZTypePtr sNoType{};

    // The kind and where the memory came from last and in bytes: a node class's own small
    // fields (an operator, a flag) fill the space after them.
    QZSourceLocation location_;
    // The cell holding the resolved type; null for none. A node carved from an arena points into
    // the arena's shared cells (see TypeCells.h), any other node owns its cell.
    QZTypePtr* typeCell_ = nullptr;
    mutable std::atomic<uint32_t> references_{0};
    uint8_t nodeKind_;
    bool carvedFromArena_ = false;
};

inline void qz::node::retain(const QZASTNode* node) noexcept {
    node->references_.fetch_add(1, std::memory_order_relaxed);
}

inline void qz::node::release(const QZASTNode* node) noexcept {
    if (node->references_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        QZASTNode::destroy(const_cast<QZASTNode*>(node));
    }
}

// A new node with one reference, the caller's. Inside a carving scope (see QZArena) it is carved
// from that arena, else it comes from the general heap.
template <class T, class... Args>
QZNodeRef<T> QZMakeNode(Args&&... args) {
    static_assert(std::is_base_of_v<QZASTNode, T>, "only syntax-tree nodes are made here");
    QZArena* arena = QZArena::current();
    void* memory = arena ? arena->allocate(sizeof(T), alignof(T)) : ::operator new(sizeof(T));
    T* node;
    try {
        node = ::new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        if (arena) {
            QZArena::deallocate(memory, sizeof(T));
        } else {
            ::operator delete(memory);
        }
        throw;
    }
    node->carvedFromArena_ = arena != nullptr;
    QZNodeRef<T> made(node);
    if (arena && node->typeCell_) node->moveTypeToArena();
    return made;
}

// Fields that only a few nodes of a class ever get (the analysis fills them in later): kept
// apart behind one pointer, made on the first setting of a value. Until then they read as
// their defaults. A reference read before a setting keeps reading the defaults.
template <class Fields>
class QZRareFields {
public:
    const Fields& get() const { return fields_ ? *fields_ : defaults(); }
    template <class Value>
    void put(Value Fields::*field, Value value) {
        if (!fields_) {
            if (value == Value{}) return;  // already reads as that
            fields_ = std::make_unique<Fields>();
        }
        (*fields_).*field = std::move(value);
    }

private:
    static const Fields& defaults() {
        static const Fields sDefaults{};
        return sDefaults;
    }

    std::unique_ptr<Fields> fields_;
};

// The node as a T when it is one (by kind), else null.
template <class T>
QZNodeRef<T> QZNodeCast(const QZNodePtr& node) {
    if (!node || node->nodeKind() != T::kKind) return nullptr;
    return QZStaticNodeCast<T>(node);
}

template <class T>
bool QZNodeIs(const QZNodePtr& node) {
    return node && node->nodeKind() == T::kKind;
}

// The same for walks over plain pointers: the node as a T when it is one, else null (also for a
// null node).
template <class T>
const T* QZNodeAs(const QZASTNode* node) {
    return node && node->nodeKind() == T::kKind ? static_cast<const T*>(node) : nullptr;
}
