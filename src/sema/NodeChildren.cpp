/*
 * Small lookups for syntax tree walks, answered from a node's kind or operator alone, plus a list
 * form of the part visitor.
 */
#include "sema/NodeChildren.h"

void QZNodeChildren(const QZASTNode& node, QZNodeList& out) {
    // Absent parts land in the list as null.
    QZForEachNodePart(node, [&](const QZNodePtr& part) { out.push_back(part); });
}

bool QZNodeHoldsStatements(QZNodeKind kind) {
    switch (kind) {
        case QZNodeKind::Block:
        case QZNodeKind::If:
        case QZNodeKind::While:
        case QZNodeKind::ForCStyle:
        case QZNodeKind::ForIn:
        case QZNodeKind::Switch:
            return true;
        // A new nesting statement kind left unlisted lands here.
        default:
            return false;
    }
}

std::string QZRefStatementWord(QZRefOp op) {
    switch (op) {
        case QZRefOp::Retain: return "retain";
        case QZRefOp::Release: return "release";
        // Every other operator reads as delete.
        default: return "delete";
    }
}
