// What a written name means, as the analysis decided by its scopes, for every later stage to key
// by: the declaration it names and what kind of variable that is. The spelling alone never tells:
// a name declared twice in one function is two variables, and a local hides an instance variable
// or a global of its name.
#pragma once

#include <cstdint>

class QZASTNode;

enum class QZNameKind : uint8_t {
    Unresolved,        // not a variable the analysis knows (self, a type name, a made-up node)
    Local,             // a local declaration or a parameter of the function
    InstanceVariable,  // a variable of the current class's objects (or its static instance)
    Global,            // a global variable
    NoVariable,        // a function or an enum member
};

struct QZNameBinding {
    QZNameKind kind = QZNameKind::Unresolved;
    // The QZVariableDeclNode or QZParamNode that declares a variable; null for anything else.
    const QZASTNode* declaration = nullptr;
};
