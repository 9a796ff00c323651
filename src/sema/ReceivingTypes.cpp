// What receives a value of a narrower integer type retypes it by the rule IntegerReceivers.h
// states, which the constant folder's typing of an array size or an enum member keeps too.
#include "frontend/IntegerReceivers.h"
#include "sema/SemanticAnalyzer.h"

void QZSemanticAnalyzer::receiveInto(const QZNodePtr& value, const QZTypePtr& target) {
    QZResolvedIntegerTypes types;
    QZReceiveInto(value, target, types);
}

void QZSemanticAnalyzer::receiveArguments(const std::vector<QZTypePtr>& paramTypes, const QZNodeList& arguments) {
    for (size_t i = 0; i < paramTypes.size() && i < arguments.size(); ++i) {
        receiveInto(arguments[i], paramTypes[i]);
        warnNarrowComputation(arguments[i], paramTypes[i]);
    }
}
