// QZLabelGenerator: the overload name mangling, and fresh local and string labels.
//
// A mangled name is the plain name, "__", and one suffix per parameter type joined by "_"; a
// parameterless name ends "__v", or "__v_" plus the return type's suffix when there is one. The
// return type counts only for parameterless overloads. The text before the first "__" is always
// the plain name. Pointer placement, weakness and array lengths never enter a suffix. A
// function type is "F", its return suffix ("v" for none; with several, their count and then
// each), "_" and each parameter's suffix, "_va" when variadic, and "E": u16(u16,u8) is
// "Fu16_u16_u8E", so a pointer to it is "pFu16_u16_u8E".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "frontend/Type.h"

class QZFunctionType;

class QZLabelGenerator {
public:
    static std::string manglingSuffixForType(const QZTypePtr& type);
    static std::string functionSuffix(const QZFunctionType& type);
    static std::string mangleName(const std::string& name, const std::vector<QZTypePtr>& paramTypes,
                                  const QZTypePtr& returnType = nullptr);
    // "_fn_" and the name.
    static std::string labelForFunction(const std::string& name);

    // "_L0000", "_L0001", ...; with a module prefix m, "_mL0000".
    std::string nextLabel();
    // "_str0000", ...; with a module prefix m, "_mstr0000".
    std::string nextStringLabel();

    const std::optional<std::string>& modulePrefix() const { return modulePrefix_; }
    void setModulePrefix(std::optional<std::string> prefix) { modulePrefix_ = std::move(prefix); }
    uint64_t labelCounter() const { return labelCounter_; }
    uint64_t stringCounter() const { return stringCounter_; }

private:
    std::optional<std::string> modulePrefix_;
    uint64_t labelCounter_ = 0;
    uint64_t stringCounter_ = 0;
};
