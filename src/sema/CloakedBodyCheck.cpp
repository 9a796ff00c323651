// The direct check of a cloaked body: while cloaked code runs the qzc stack is hidden, so the
// body itself may not allocate with `new` or call the reference-count helpers behind `delete`,
// `retain` and `release`. Calls to functions that do are the transitive check's business.
#include "common/Format.h"
#include "sema/NodeChildren.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// A `new` or refcount statement is reported and not looked into; so a `new` among the arguments
// of another is not reported again.
bool scannedThrough(QZNodeKind kind) { return kind != QZNodeKind::NewExpr && kind != QZNodeKind::Delete; }

}  // namespace

void QZSemanticAnalyzer::checkCloakedDecl(const std::string& name, bool /*isVariadic*/, const QZNodePtr& body,
                                          const QZSourceLocation& /*location*/) {
    if (body) scanCloakedBody(body, name);
}

void QZSemanticAnalyzer::scanCloakedBody(const QZNodePtr& node, const std::string& functionName) {
    QZWalkTree(node, scannedThrough, [&](const QZASTNode& current) {
        if (current.nodeKind() == QZNodeKind::NewExpr) {
            diagnostics_.emitError(
                QZFormat(":cloaked '%@' cannot use 'new' (heap allocation needs the qzc stack, hidden while PORTB = $30)",
                         functionName),
                current.location());
        } else if (current.nodeKind() == QZNodeKind::Delete) {
            diagnostics_.emitError(QZFormat(":cloaked '%@' cannot use '%@' (refcount helpers push to the qzc stack)",
                                            functionName,
                                            QZRefStatementWord(static_cast<const QZDeleteNode&>(current).op())),
                                   current.location());
        }
        return false;
    });
}
