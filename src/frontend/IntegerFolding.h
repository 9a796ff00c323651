// Folding an integer expression of the syntax tree to its value, as the program would compute
// it: literals, named constants, casts (cut and sign-extended to their type) and the integer
// operators, each result wrapped to the integer type the analysis gave it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontend/ASTNode.h"

enum class QZIntegerFold { Folded, NotConstant, DivisionByZero };

// The value of a name that stands for a constant (an enum member), or none.
using QZFoldNameLookup = std::function<std::optional<int64_t>(const std::string&)>;

QZIntegerFold QZFoldIntegerConstant(const QZNodePtr& node, int64_t* value, const QZFoldNameLookup& names);
