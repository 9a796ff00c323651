/*
 * Builds a function type from its return and parameter types, deriving the bounded display name
 * and the composed depth that the base type carries. Both are worked out from the constructor's
 * arguments before those lists are moved into the members.
 */
#include "frontend/FunctionType.h"

#include <algorithm>

#include "common/AssertionFailure.h"

namespace {

// Stops early once the name is past the bound it will be cut to anyway.
std::string joinNames(const std::vector<QZTypePtr>& types) {
    std::string out;
    for (size_t i = 0; i < types.size(); ++i) {
        // Checked before the dereference below; a null component is a caller's error.
        QZ_REQUIRE(types[i]);
        if (i > 0) out += ',';
        out += types[i]->displayName();
        if (out.size() > QZType::kMaxDisplayNameLength) break;
    }
    return out;
}

std::string functionDisplayName(const std::vector<QZTypePtr>& returns,
                           const std::vector<QZTypePtr>& params, bool isVarArgs) {
    return QZType::boundedDisplayName(joinNames(returns) + "(" + joinNames(params) +
                                      (isVarArgs ? ",..." : "") + ")");
}

// An empty list gives 0, so a function with neither returns nor parameters has depth 1.
uint64_t deepestOf(const std::vector<QZTypePtr>& types) {
    uint64_t deepest = 0;
    for (const auto& type : types) deepest = std::max(deepest, type->composedDepth());
    return deepest;
}

}  // namespace

QZFunctionType::QZFunctionType(std::vector<QZTypePtr> returnTypes,
                               std::vector<QZTypePtr> paramTypes, bool isVarArgs)
    : QZType(kKind, functionDisplayName(returnTypes, paramTypes, isVarArgs)),
      isVarArgs_(isVarArgs) {
    // Must come before the moves below, which empty the lists it reads. A deepest component of
    // depth 3 makes this type 4.
    setComposedDepth(std::max(deepestOf(returnTypes), deepestOf(paramTypes)) + 1);
    returnTypes_ = std::move(returnTypes);
    paramTypes_ = std::move(paramTypes);
}

std::shared_ptr<QZFunctionType> QZFunctionType::functionWithReturnTypes(
    std::vector<QZTypePtr> returnTypes, std::vector<QZTypePtr> paramTypes, bool isVarArgs) {
    return std::make_shared<QZFunctionType>(std::move(returnTypes), std::move(paramTypes),
                                            isVarArgs);
}
