#include "frontend/ASTNode.h"

#include <type_traits>

#include "frontend/NodeClasses.h"
#include "frontend/TypeCells.h"

namespace {

// The children waiting to be freed while an outermost release runs on this thread. The list
// keeps its capacity from one release to the next, so freeing a tree does not allocate.
thread_local std::vector<QZNodePtr> gPendingRelease;
thread_local bool gReleasing = false;

}  // namespace

void QZASTNode::queueForRelease(QZASTNode* detached) {
    gPendingRelease.push_back(QZNodePtr::adopt(detached));
}

void QZASTNode::releaseQueued() {
    if (gReleasing) return;
    gReleasing = true;
    // Freeing one node may queue its own children here; the loop takes them in turn.
    std::vector<QZNodePtr>& pending = gPendingRelease;
    while (!pending.empty()) {
        QZNodePtr next = std::move(pending.back());
        pending.pop_back();
        next.reset();
    }
    gReleasing = false;
}

void QZASTNode::destroy(QZASTNode* node) noexcept {
    const bool carved = node->carvedFromArena_;
    // The memory starts where the node's own class starts.
    void* memory = nullptr;
    size_t bytes = 0;
    switch (node->nodeKind()) {
#define QZ_DESTROY_NODE(kind, cls)                 \
    case QZNodeKind::kind: {                       \
        auto* object = static_cast<cls*>(node);    \
        object->~cls();                            \
        memory = object;                           \
        bytes = sizeof(cls);                       \
        break;                                     \
    }
        QZ_NODE_CLASSES(QZ_DESTROY_NODE)
#undef QZ_DESTROY_NODE
    }
    if (carved) {
        QZArena::deallocate(memory, bytes);
    } else {
        ::operator delete(memory);
    }
}

void QZASTNode::acceptVisitor(QZASTVisitor& visitor) {
    switch (nodeKind()) {
#define QZ_VISIT_NODE(kind, cls)                                                                  \
    case QZNodeKind::kind:                                                                        \
        if constexpr (!std::is_same_v<decltype(&cls::acceptVisitor), decltype(&QZASTNode::acceptVisitor)>) { \
            static_cast<cls*>(this)->acceptVisitor(visitor);                                      \
        }                                                                                         \
        break;
        QZ_NODE_CLASSES(QZ_VISIT_NODE)
#undef QZ_VISIT_NODE
    }
}

void QZASTNode::setResolvedType(QZTypePtr type) {
    if (carvedFromArena_) {
        typeCell_ = type ? QZTypeCells::ofArenaHolding(this).cellFor(std::move(type)) : nullptr;
    } else if (typeCell_) {
        *typeCell_ = std::move(type);
    } else if (type) {
        typeCell_ = new QZTypePtr(std::move(type));
    }
}

void QZASTNode::moveTypeToArena() {
    std::unique_ptr<QZTypePtr> own(std::exchange(typeCell_, nullptr));
    setResolvedType(std::move(*own));
}
