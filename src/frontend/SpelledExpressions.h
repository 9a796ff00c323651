// An expression spelled back as the program writes it, for messages that quote the program.
#pragma once

#include <optional>
#include <string>

#include "frontend/ASTNode.h"

// The expression with `cast` put before its leftmost operand; nothing for a form this does not
// spell (a message then quotes no text).
std::optional<std::string> QZSpelled(const QZNodePtr& node, const std::string& cast = "");
