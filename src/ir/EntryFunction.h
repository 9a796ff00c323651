// The function a program starts at.
#pragma once

#include "ir/IRModule.h"

// Of the functions `hasBody` accepts: `main`; without one the program's first function (a
// method, named Class$method, never starts a program: a library class used at the top would
// otherwise run), else the first of all.
template <typename HasBody>
QZIRFunctionPtr QZIREntryFunction(const QZIRModule& module, HasBody hasBody) {
    QZIRFunctionPtr firstFree, first;
    for (const auto& function : module.functions()) {
        if (!hasBody(*function)) continue;
        if (function->name() == "main") return function;
        if (!first) first = function;
        if (!firstFree && function->name().find('$') == std::string::npos) firstFree = function;
    }
    return firstFree ? firstFree : first;
}
