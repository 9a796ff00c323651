// Pointer values handed to a typed pointer: arguments of every kind of call, and (through the
// class-pointer check) initialisers, assignments and returns. A class pointer must point to the
// class, a subclass or a conforming class; a function must have the pointer's signature. Every
// call passes here with its parameter types, so a constant argument is also held against its
// parameter's range.
#include "common/Format.h"
#include "sema/ConversionRanks.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeQueries.h"
#include "sema/TypeCasts.h"

namespace {

bool pointeeIs(const QZTypePtr& type, QZTypeKind kind) {
    QZTypePtr pointee = type_queries::pointeeOf(type);
    return pointee && pointee->kind() == kind;
}

}  // namespace

bool QZSemanticAnalyzer::reportFunctionSignatureMismatch(const QZTypePtr& lhsType, const QZTypePtr& rhsType,
                                                         const QZNodePtr& rhsNode, const std::string& site,
                                                         const QZSourceLocation& location) {
    if (!pointeeIs(lhsType, QZTypeKind::Function) || !pointeeIs(rhsType, QZTypeKind::Function)) return false;
    const QZTypePtr target = type_queries::pointeeOf(lhsType), source = type_queries::pointeeOf(rhsType);
    if (QZSameFunctionSignature(*target, *source)) return false;
    // The first overload's type would read as the only one there is.
    if (const QZScope::Entry* overloads = overloadSetAddressed(rhsNode)) {
        diagnostics_.emitError(QZFormat("%@: no overload of '%@' has the function pointer type '%@'", site,
                                        std::string(overloads->name), target->displayName()),
                               location);
        return true;
    }
    diagnostics_.emitError(QZFormat("%@: a function of type '%@' does not match the function pointer type '%@'",
                                    site, source->displayName(), target->displayName()),
                           location);
    return true;
}

void QZSemanticAnalyzer::checkPointerArguments(const std::vector<QZTypePtr>& paramTypes,
                                               const QZNodeList& arguments, const std::string& callee,
                                               const QZSourceLocation& location) {
    const size_t count = std::min(paramTypes.size(), arguments.size());
    for (size_t i = 0; i < count; ++i) {
        const QZNodePtr& arg = arguments[i];
        chooseOverloadForPointer(paramTypes[i], arg);
        checkClassPointerAssign(paramTypes[i], arg ? arg->resolvedType() : nullptr, arg,
                                QZFormat("argument %lu of '%@'", i + 1, callee), location);
        warnConstantOutOfRange(paramTypes[i], arg);
    }
}
