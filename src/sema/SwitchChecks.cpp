// Switch statements: the subject's type, duplicate default arms, constant case labels with
// duplicates, and range labels with their bounds in order.
#include "common/Format.h"
#include "sema/SemanticAnalyzer.h"

// Yields a value only for an integer literal or for a name whose symbol carries a constant; a node
// of another kind gives nothing, as no arithmetic is folded here. Names resolve in the scope
// current at the call, which for case labels is the block visitSwitch has pushed.
std::optional<int64_t> QZSemanticAnalyzer::caseConstantValueOf(const QZNodePtr& node) const {
    if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) return literal->intValue();
    if (auto ident = QZNodeCast<QZIdentifierNode>(node)) {
        if (QZSymbolPtr symbol = currentScope()->lookupSymbol(ident->identName())) return symbol->constantValue();
    }
    return std::nullopt;
}

void QZSemanticAnalyzer::visitSwitch(QZSwitchNode& node) {
    // Must come first: the type read next is the one this analysis resolves.
    analyzeNode(node.subject());
    const QZTypePtr subject = node.subject() ? node.subject()->resolvedType() : nullptr;
    // Relies on the declaration order of QZTypeKind: a kind inserted between I8 and Bool would be
    // accepted as a subject too.
    const bool integral = subject && ((subject->kind() >= QZTypeKind::I8 && subject->kind() <= QZTypeKind::Bool) ||
                                      subject->kind() == QZTypeKind::Enum);
    // The error does not end the visit, so labels and bodies are still analysed and report their
    // own errors.
    if (!integral) {
        diagnostics_.emitError(QZFormat("switch subject must be integer, bool, or enum (got %@)",
                                        subject ? subject->displayName() : std::string("<unresolved>")),
                               node.location());
    }
    // One set serves the whole switch, so a label repeated in a later arm is caught.
    std::set<int64_t> seen;
    bool defaultSeen = false;
    // The arms share the switch's block: what one declares (a typedef too) ends at its '}'.
    pushScope();
    for (const QZSwitchCase& arm : node.cases()) {
        if (arm.isDefault()) {
            if (defaultSeen) diagnostics_.emitError("duplicate 'default' label in switch", arm.location());
            defaultSeen = true;
        }
        for (const QZCaseLabel& label : arm.labels()) checkCaseLabel(label, seen);
        // Raised around the body alone and lowered after it, so a nested switch counts one deeper
        // and the labels stay at the outer depth.
        ++switchDepth_;
        for (const QZNodePtr& statement : arm.body()) analyzeNode(statement);
        --switchDepth_;
    }
    popScope();
}

void QZSemanticAnalyzer::checkCaseLabel(const QZCaseLabel& label, std::set<int64_t>& seen) {
    if (!label.isRange()) {
        analyzeNode(label.singleValue());
        std::optional<int64_t> value = caseConstantValueOf(label.singleValue());
        if (!value) {
            // Labels are compared by value, not spelling: `case 3` after a constant equal to 3 is
            // a duplicate, because the insertion fails.
            diagnostics_.emitError("case label must be a constant integer or enum value", label.location());
        } else if (!seen.insert(*value).second) {
            diagnostics_.emitError(QZFormat("duplicate case label %@", std::to_string(*value)), label.location());
        }
        return;
    }
    // An absent bound gives no value and no message; one that is present but not constant is
    // reported at its own position.
    auto bound = [&](const QZNodePtr& expr, const char* message) -> std::optional<int64_t> {
        if (!expr) return std::nullopt;
        analyzeNode(expr);
        std::optional<int64_t> value = caseConstantValueOf(expr);
        if (!value) diagnostics_.emitError(message, expr->location());
        return value;
    };
    std::optional<int64_t> lo = bound(label.rangeLo(), "range-case lo bound must be a constant integer or enum value");
    std::optional<int64_t> hi = bound(label.rangeHi(), "range-case hi bound must be a constant integer or enum value");
    // Order is judged only when both bounds have values. Equal bounds pass, so 5 to 5 is accepted
    // while 9 to 3 is an error.
    if (lo && hi && *lo > *hi) {
        diagnostics_.emitError(QZFormat("range-case lo (%@) must be <= hi (%@)", std::to_string(*lo),
                                        std::to_string(*hi)),
                               label.location());
    }
}
