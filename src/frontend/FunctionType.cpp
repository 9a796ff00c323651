#include "frontend/FunctionType.h"

#include "common/AssertionFailure.h"

namespace {

std::string joinNames(const std::vector<QZTypePtr>& types) {
    std::string out;
    for (size_t i = 0; i < types.size(); ++i) {
        QZ_REQUIRE(types[i]);
        if (i > 0) out += ',';
        out += types[i]->displayName();
    }
    return out;
}

std::string displayNameFor(const std::vector<QZTypePtr>& returns,
                           const std::vector<QZTypePtr>& params, bool isVarArgs) {
    return joinNames(returns) + "(" + joinNames(params) + (isVarArgs ? ",..." : "") + ")";
}

}  // namespace

QZFunctionType::QZFunctionType(std::vector<QZTypePtr> returnTypes,
                               std::vector<QZTypePtr> paramTypes, bool isVarArgs)
    : QZType(QZTypeKind::Function, displayNameFor(returnTypes, paramTypes, isVarArgs)),
      returnTypes_(std::move(returnTypes)),
      paramTypes_(std::move(paramTypes)),
      isVarArgs_(isVarArgs) {}

std::shared_ptr<QZFunctionType> QZFunctionType::functionWithReturnTypes(
    std::vector<QZTypePtr> returnTypes, std::vector<QZTypePtr> paramTypes, bool isVarArgs) {
    return std::make_shared<QZFunctionType>(std::move(returnTypes), std::move(paramTypes),
                                            isVarArgs);
}
