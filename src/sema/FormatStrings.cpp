#include "sema/FormatStrings.h"


#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/EnumType.h"
#include "frontend/ExprNodes.h"

namespace {

using K = QZTypeKind;

// The kinds each known specifier takes silently, with its expected type and description.
struct SpecInfo {
    const char* spec;
    QZTypePtr (*expected)();
    const char* description;
    std::vector<K> accepted;
};

QZTypePtr noType() { return nullptr; }

const std::vector<SpecInfo>& specTable() {
    static const std::vector<SpecInfo> table = {
        {"d", &QZType::i16Type, "16-bit signed integer", {K::I8, K::U8, K::I16, K::U16, K::Bool}},
        {"u", &QZType::u16Type, "16-bit unsigned integer", {K::I8, K::U8, K::I16, K::U16, K::Bool}},
        {"x", &QZType::u16Type, "16-bit unsigned integer", {K::I8, K::U8, K::I16, K::U16, K::Bool}},
        {"ld", &QZType::i32Type, "32-bit signed integer",
         {K::I8, K::U8, K::I16, K::U16, K::Bool, K::I32, K::U32}},
        {"lu", &QZType::u32Type, "32-bit unsigned integer",
         {K::I8, K::U8, K::I16, K::U16, K::Bool, K::I32, K::U32}},
        {"lx", &QZType::u32Type, "32-bit unsigned integer",
         {K::I8, K::U8, K::I16, K::U16, K::Bool, K::I32, K::U32}},
        {"f", &QZType::floatType, "float", {K::Float}},
        {"lf", &QZType::doubleType, "double", {K::Double}},
        {"c", &QZType::u8Type, "character", {K::I8, K::U8, K::I16, K::U16, K::Bool}},
        {"s", &noType, "string", {K::Pointer}},
        {"@", &noType, "struct/class", {K::Pointer, K::Struct, K::Class}},
    };
    return table;
}

const SpecInfo* specInfo(const std::string& spec) {
    for (const SpecInfo& info : specTable()) {
        if (spec == info.spec) return &info;
    }
    return nullptr;
}

// The number of bytes of the UTF-8 character that starts at text[i] (1 for a stray byte), so
// that a conversion character outside ASCII is taken whole.
size_t characterLength(const std::string& text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

// Walks the conversions of a format; `onSpec` gets each specifier. A "%l" at the very end is
// reported as "l?" when keepDanglingLong is set, and ends the scan either way.
template <class OnSpec>
void scanFormat(const std::string& format, bool keepDanglingLong, OnSpec onSpec) {
    size_t i = 0;
    while (i < format.size()) {
        if (format[i++] != '%') continue;
        if (i >= format.size()) return;
        size_t len = characterLength(format, i);
        std::string c = format.substr(i, len);
        i += len;
        if (c == "%") continue;
        if (c == "l") {
            if (i >= format.size()) {
                if (keepDanglingLong) onSpec(std::string("l?"));
                return;
            }
            len = characterLength(format, i);
            c = "l" + format.substr(i, len);
            i += len;
        }
        onSpec(c);
    }
}

bool isOneOf(K kind, const std::vector<K>& kinds) {
    for (K k : kinds) {
        if (k == kind) return true;
    }
    return false;
}

// The advice added to a mismatch, or "" when there is none.
std::string hintFor(const std::string& spec, K kind) {
    const bool floating = kind == K::Float || kind == K::Double;
    if (spec == "d" || spec == "u" || spec == "x") {
        // The advice names the specifier generically; it is the same text for %d, %u and %x.
        if (kind == K::I32 || kind == K::U32) return "use %l<specifier> for 32-bit integers";
        if (floating) return "use %f or %lf for floating-point";
    } else if (spec == "ld" || spec == "lu" || spec == "lx") {
        if (floating) return "use %f or %lf for floating-point";
    } else if (spec == "f" && kind == K::Double) {
        return "use %lf for double";
    } else if (spec == "lf" && kind == K::Float) {
        return "use %f for float";
    }
    return "";
}

// A byte buffer (`u8 name[16]`) passes the address of its first byte, which %s prints up to
// its 0 as it does a string.
bool isByteArray(const QZTypePtr& type) {
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    return array && type->kind() == K::Array && array->elementType() &&
           (array->elementType()->kind() == K::U8 || array->elementType()->kind() == K::I8);
}

// How an unknown specifier reads in the text: "l?" stands for a "%l" that ends it.
std::string unknownSpecText(const std::string& spec) { return spec == "l?" ? "l" : spec; }

bool looksLikeWidthOrFlag(const std::string& spec) {
    const char c = spec.empty() ? 0 : spec[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == ' ' || c == '#' || c == '.';
}

// The type of the value an argument passes. A comparison is typed by its operands (the
// lowering compares at that type) but passes a bool: `a < b` of two floats is no float.
QZTypePtr passedType(const QZNodePtr& arg) {
    if (auto binary = QZNodeCast<QZBinaryExprNode>(arg)) {
        const QZBinaryOp op = binary->op();
        if (op == QZBinaryOp::Eq || op == QZBinaryOp::Ne || op == QZBinaryOp::Lt || op == QZBinaryOp::Gt ||
            op == QZBinaryOp::Le || op == QZBinaryOp::Ge || op == QZBinaryOp::LogicalAnd ||
            op == QZBinaryOp::LogicalOr)
            return QZType::boolType();
    }
    // An enum value travels as the integer that holds its members.
    if (auto enumType = std::dynamic_pointer_cast<QZEnumType>(arg->resolvedType()); enumType && enumType->underlyingType())
        return enumType->underlyingType();
    return arg->resolvedType();
}

}  // namespace

std::vector<QZTypePtr> QZFormatArgTypes(const std::string& format) {
    std::vector<QZTypePtr> types;
    scanFormat(format, false, [&](const std::string& spec) {
        const SpecInfo* info = specInfo(spec);
        types.push_back(info ? info->expected() : nullptr);
    });
    return types;
}

std::vector<std::string> QZFormatSpecifiers(const std::string& format) {
    std::vector<std::string> specs;
    scanFormat(format, true, [&](const std::string& spec) { specs.push_back(spec); });
    return specs;
}

std::string QZFormatSpecDescription(const std::string& spec) {
    const SpecInfo* info = specInfo(spec);
    return info ? info->description : "?";
}

void QZCheckPrintfFormat(const std::string& format, const QZNodeList& arguments,
                         size_t firstValueIndex, const QZSourceLocation& location,
                         const std::string& callName, QZDiagnosticEngine& diagnostics) {
    const std::vector<std::string> specs = QZFormatSpecifiers(format);
    const size_t supplied = arguments.size() > firstValueIndex ? arguments.size() - firstValueIndex : 0;
    if (supplied != specs.size()) {
        diagnostics.emitWarning(
            QZFormat("%@: format string expects %lu argument%s, %lu supplied", callName,
                     specs.size(), specs.size() == 1 ? "" : "s", supplied),
            QZWarningCategory::PrintfFormat, location);
    }
    for (size_t k = 0; k < specs.size(); ++k) {
        const SpecInfo* info = specInfo(specs[k]);
        if (!info) {
            // The library prints such a conversion as written and passes over its argument.
            diagnostics.emitWarning(QZFormat("%@: printf does not know the conversion '%@'; it is printed as "
                                             "written and uses argument %lu%@",
                                             callName, "%" + unknownSpecText(specs[k]), k + 1,
                                             looksLikeWidthOrFlag(specs[k])
                                                 ? " (printf takes no widths, flags or precisions)"
                                                 : ""),
                                    QZWarningCategory::PrintfFormat, location);
            continue;
        }
        if (k >= supplied) continue;
        const QZNodePtr& arg = arguments[firstValueIndex + k];
        if (!arg || !arg->resolvedType()) continue;
        const QZTypePtr type = passedType(arg);
        if (isOneOf(type->kind(), info->accepted)) continue;
        if (specs[k] == "s" && isByteArray(type)) continue;
        const std::string hint = hintFor(specs[k], type->kind());
        // An enum is named as written, though it is checked as its integer.
        const QZTypePtr& shown = arg->resolvedType()->kind() == QZTypeKind::Enum ? arg->resolvedType() : type;
        diagnostics.emitWarning(
            QZFormat("%@: '%@' expects %@ but argument %lu is %@%@%@", callName, "%" + specs[k],
                     info->description, k + 1, shown->displayName(), hint.empty() ? "" : " (",
                     hint.empty() ? "" : hint + ")"),
            QZWarningCategory::PrintfFormat, location);
    }
}
