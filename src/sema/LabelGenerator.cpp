/*
 * Spells types as short text suffixes, joins them to function names so that overloads differ by
 * their parameter types, and numbers fresh local and string labels. manglingSuffixForType and
 * functionSuffix call each other, going one level into a nested type each time. The spelling
 * methods are static and keep nothing; the two counters and the module prefix live in the object,
 * so two objects with equal prefixes would hand out the same labels.
 */
#include "sema/LabelGenerator.h"

#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/FunctionType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"

namespace {

std::string nameOrAnon(const std::string& name) { return name.empty() ? "anon" : name; }

}  // namespace

std::string QZLabelGenerator::functionSuffix(const QZFunctionType& type) {
    // Only letters, digits and "_": the suffix ends up in labels, which hold nothing else.
    const auto& returns = type.returnTypes();
    std::string suffix = "F";
    // The count separates returns from parameters: returns u16, u8 with parameter i32 give
    // "F2u16_u8_i32E", while return u16 with parameters u8, i32 gives "Fu16_u8_i32E".
    if (returns.size() > 1) suffix += std::to_string(returns.size());
    if (returns.empty()) suffix += "v";
    for (size_t i = 0; i < returns.size(); ++i) suffix += (i ? "_" : "") + manglingSuffixForType(returns[i]);
    for (const QZTypePtr& param : type.paramTypes()) suffix += "_" + manglingSuffixForType(param);
    if (type.isVarArgs()) suffix += "_va";
    // "E" closes a nested function type; without it, the outer type's next parameter would read as
    // one more of the inner type's.
    return suffix + "E";
}

std::string QZLabelGenerator::manglingSuffixForType(const QZTypePtr& type) {
    if (!type) return "v";
    switch (type->kind()) {
        case QZTypeKind::I8: return "i8";
        case QZTypeKind::U8: return "u8";
        case QZTypeKind::I16: return "i16";
        case QZTypeKind::U16: return "u16";
        case QZTypeKind::I32: return "i32";
        case QZTypeKind::U32: return "u32";
        case QZTypeKind::Bool: return "b";
        case QZTypeKind::Float: return "f";
        case QZTypeKind::Double: return "double";
        case QZTypeKind::Void: return "v";
        case QZTypeKind::Pointer: {
            auto pointer = std::dynamic_pointer_cast<QZPointerType>(type);
            QZTypePtr pointee = pointer ? pointer->pointeeType() : nullptr;
            // A pointer to u8 is a string; every other pointee is spelled out.
            if (pointee && pointee->kind() == QZTypeKind::U8) return "s";
            // Recurses, so a pointer to a pointer to u8 is "ps", and a missing pointee gives "pv".
            return "p" + manglingSuffixForType(pointee);
        }
        case QZTypeKind::Array: {
            auto array = std::dynamic_pointer_cast<QZArrayType>(type);
            return "a" + manglingSuffixForType(array ? array->elementType() : nullptr);
        }
        case QZTypeKind::Struct: {
            auto structType = std::dynamic_pointer_cast<QZStructType>(type);
            return "S" + nameOrAnon(structType ? structType->structName() : "");
        }
        case QZTypeKind::Enum: {
            auto enumType = std::dynamic_pointer_cast<QZEnumType>(type);
            return "e" + nameOrAnon(enumType ? enumType->enumName() : "");
        }
        case QZTypeKind::Class: return "C" + nameOrAnon(type->displayName());
        case QZTypeKind::Function: {
            auto function = std::dynamic_pointer_cast<QZFunctionType>(type);
            return function ? functionSuffix(*function) : "F";
        }
        default: return type->displayName().empty() ? "x" : type->displayName();
    }
}

std::string QZLabelGenerator::mangleName(const std::string& name,
                                         const std::vector<QZTypePtr>& paramTypes,
                                         const QZTypePtr& returnType) {
    if (paramTypes.empty()) {
        return returnType ? name + "__v_" + manglingSuffixForType(returnType) : name + "__v";
    }
    // One "_" here and one before each suffix make the double underscore: add(u8, u16) becomes
    // "add__u8_u16".
    std::string mangled = name + "_";
    for (const QZTypePtr& type : paramTypes) mangled += "_" + manglingSuffixForType(type);
    return mangled;
}

std::string QZLabelGenerator::labelForFunction(const std::string& name) { return "_fn_" + name; }

std::string QZLabelGenerator::nextLabel() {
    // Four digits are a minimum width: number 10000 gives "_L10000". Changing the prefix does not
    // restart the count.
    uint64_t n = labelCounter_++;
    return modulePrefix_ ? QZFormat("_%@L%04lu", *modulePrefix_, n) : QZFormat("_L%04lu", n);
}

std::string QZLabelGenerator::nextStringLabel() {
    uint64_t n = stringCounter_++;
    return modulePrefix_ ? QZFormat("_%@str%04lu", *modulePrefix_, n) : QZFormat("_str%04lu", n);
}
