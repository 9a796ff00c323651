#include "sema/ConversionRanks.h"

#include "frontend/ArrayType.h"
#include "frontend/EnumType.h"
#include "frontend/PointerType.h"
#include "frontend/StructType.h"
#include "sema/TypeCasts.h"

namespace {

constexpr const char* kNumberClass = "Number";
constexpr const char* kStringClass = "String";

bool isIntegerKind(QZTypeKind kind) {
    return kind >= QZTypeKind::I8 && kind <= QZTypeKind::U32;
}

bool isSignedIntegerKind(QZTypeKind kind) {
    return kind == QZTypeKind::I8 || kind == QZTypeKind::I16 || kind == QZTypeKind::I32;
}

int integerKindWidth(QZTypeKind kind) {
    switch (kind) {
        case QZTypeKind::I8:
        case QZTypeKind::U8: return 1;
        case QZTypeKind::I16:
        case QZTypeKind::U16: return 2;
        default: return 4;
    }
}

std::shared_ptr<QZPointerType> asPointer(const QZTypePtr& type) {
    return QZTypeAs<QZPointerType>(type);
}

// Structs and enums are nominal: two of them are the same type only when they are one
// declaration (the same object, or the same declared name).
bool sameNominalType(const QZTypePtr& a, const QZTypePtr& b) {
    if (a == b) return true;
    auto sa = QZTypeAs<QZStructType>(a);
    auto sb = QZTypeAs<QZStructType>(b);
    if (sa && sb) return !sa->structName().empty() && sa->structName() == sb->structName();
    auto ea = QZTypeAs<QZEnumType>(a);
    auto eb = QZTypeAs<QZEnumType>(b);
    if (ea && eb) return !ea->enumName().empty() && ea->enumName() == eb->enumName();
    // Anything else of these kinds that is not a struct or enum object is told apart by name.
    return a->displayName() == b->displayName();
}

// An enum value passes to an integer as the integer that holds its members: to that integer
// first, then as that integer widens; a narrower integer still takes it, last of the integers.
int64_t enumToIntegerRank(const QZTypePtr& from, QZTypeKind to) {
    auto enumType = QZTypeAs<QZEnumType>(from);
    const QZTypeKind held = enumType && enumType->underlyingType() ? enumType->underlyingType()->kind() : to;
    if (held == to) return 1;
    if (integerKindWidth(to) >= integerKindWidth(held) && isSignedIntegerKind(held) == isSignedIntegerKind(to)) return 2;
    return 3;
}

// A typed pointer for the untyped `pointer` or back: a conversion, behind an exact pointer.
constexpr int64_t kUntypedPointerRank = 5;

// Past every other rank (unbox, 9, is the highest) even with the variadic penalty added.
constexpr int64_t kNullPointerRank = 9 + QZVariadicPenalty + 1;

bool isNominalKind(QZTypeKind kind) {
    return kind == QZTypeKind::Struct || kind == QZTypeKind::Enum;
}

// A class reached by value or through a pointer: equal names 0, an upcast 1.
int64_t classRank(const QZTypePtr& from, const QZTypePtr& to, const QZClassRelations& classes) {
    if (from->displayName() == to->displayName()) return 0;
    if (classes.isDeclaredClass(from->displayName()) && classes.isDeclaredClass(to->displayName()) &&
        classes.classInheritsFromOrEquals(from->displayName(), to->displayName())) {
        return 1;
    }
    return QZRankImpossible;
}

int64_t arrayElementRank(const QZTypePtr& from, const QZTypePtr& to, const QZClassRelations& classes);

int64_t pointerRank(const QZPointerType& from, const QZPointerType& to,
                    const QZClassRelations& classes) {
    const QZTypePtr& pf = from.pointeeType();
    const QZTypePtr& pt = to.pointeeType();
    const bool fromClass = pf && pf->kind() == QZTypeKind::Class;
    const bool toClass = pt && pt->kind() == QZTypeKind::Class;
    if (!fromClass || !toClass) {
        const QZTypeKind kf = pf ? pf->kind() : QZTypeKind::Void;
        const QZTypeKind kt = pt ? pt->kind() : QZTypeKind::Void;
        if (kf == kt) {
            if (isNominalKind(kf) && pf && pt && !sameNominalType(pf, pt)) return QZRankImpossible;
            if (kf == QZTypeKind::Function && pf && pt && !QZSameFunctionSignature(*pf, *pt)) return QZRankImpossible;
            // What a pointer to a row or to a pointer reads must be laid out as the target's
            // pointee is: a u16[4] row is no u32[3] row, and a u16@ element no u8@ one.
            if (kf == QZTypeKind::Array || kf == QZTypeKind::Pointer) return arrayElementRank(pf, pt, classes);
            return 0;
        }
        if (kf == QZTypeKind::Void || kt == QZTypeKind::Void) return kUntypedPointerRank;
        return QZRankImpossible;
    }
    if (auto protocol = QZProtocolConstraintOf(pt)) {
        // A value already typed by the protocol passes on to the same protocol unchanged.
        if (QZProtocolConstraintOf(pf) == protocol) return 0;
        return classes.classConformsToProtocol(pf->displayName(), *protocol) ? 1 : QZRankImpossible;
    }
    if (QZProtocolConstraintOf(pf) && pt->displayName() == QZRootClassName) return 1;
    return classRank(pf, pt, classes);
}

// An array argument is copied into the parameter's array byte for byte, so its elements must be
// laid out as the parameter's are: of the same type (a struct or an enum the same declaration, an
// inner array of the same size), or pointers the pointer rule passes (a subclass's object where
// the parent's is wanted) of the same width. A `u8[3]` is no `u16[3]`.
int64_t arrayElementRank(const QZTypePtr& from, const QZTypePtr& to, const QZClassRelations& classes) {
    if (!from || !to) return 0;  // what could not be typed was reported where it was written
    auto af = QZTypeAs<QZArrayType>(from), at = QZTypeAs<QZArrayType>(to);
    if (af && at) {
        if (af->elementCount() != at->elementCount()) return QZRankImpossible;
        return arrayElementRank(af->elementType(), at->elementType(), classes);
    }
    if (from->kind() != to->kind()) return QZRankImpossible;
    switch (from->kind()) {
        case QZTypeKind::Pointer: {
            if (from->byteWidth() != to->byteWidth()) return QZRankImpossible;
            auto pf = asPointer(from), pt = asPointer(to);
            return pf && pt ? pointerRank(*pf, *pt, classes) : 0;  // the untyped `pointer` takes any
        }
        case QZTypeKind::Class: return from->displayName() == to->displayName() ? 0 : QZRankImpossible;
        case QZTypeKind::Function: return QZSameFunctionSignature(*from, *to) ? 0 : QZRankImpossible;
        default: return isNominalKind(from->kind()) && !sameNominalType(from, to) ? QZRankImpossible : 0;
    }
}

// An array given to an array parameter: elements laid out alike (arrayElementRank), and at least as
// many as the parameter holds, since the parameter's copy reads that many. A longer array gives
// its first ones.
int64_t arrayRank(const QZArrayType& from, const QZArrayType& to, const QZClassRelations& classes) {
    if (from.elementCount() != 0 && to.elementCount() != 0 && from.elementCount() < to.elementCount())
        return QZRankImpossible;
    return arrayElementRank(from.elementType(), to.elementType(), classes);
}

// The rank of an integer literal whose value fits the parameter kind, if it does.
std::optional<int64_t> literalRank(QZTypeKind to, int64_t v) {
    switch (to) {
        case QZTypeKind::I8:
            if (v >= -128 && v <= 127) return 1;
            break;
        case QZTypeKind::U8:
            if (v >= 0 && v <= 255) return 1;
            break;
        case QZTypeKind::I16:
            if (v >= -32768 && v <= 32767) return 2;
            break;
        case QZTypeKind::U16:
            if (v >= 0 && v <= 65535) return 2;
            break;
        case QZTypeKind::I32: return 3;
        case QZTypeKind::U32:
            if (v >= 0 && v <= 4294967295LL) return 3;
            break;
        case QZTypeKind::Float: return 4;
        case QZTypeKind::Double: return 5;
        default: break;
    }
    return std::nullopt;
}

// The class a box must derive from (or a protocol it must conform to) for a pointer target.
bool boxFitsTarget(const char* boxClass, const QZTypePtr& targetPointee,
                   const QZClassRelations& classes) {
    if (!classes.isDeclaredClass(boxClass)) return false;
    if (auto protocol = QZProtocolConstraintOf(targetPointee)) {
        return classes.classConformsToProtocol(boxClass, *protocol);
    }
    const std::string& target = targetPointee->displayName();
    return classes.isDeclaredClass(target) && classes.classInheritsFromOrEquals(boxClass, target);
}

}  // namespace

bool QZPointeeCheckedOnAssign(const QZTypePtr& from, const QZTypePtr& to) {
    auto pf = asPointer(from), pt = asPointer(to);
    if (!pf || !pt || !pf->pointeeType() || !pt->pointeeType()) return false;
    const QZTypeKind kf = pf->pointeeType()->kind(), kt = pt->pointeeType()->kind();
    return kf == kt && (kf == QZTypeKind::Class || kf == QZTypeKind::Function);
}

bool QZSameFunctionSignature(const QZType& a, const QZType& b) {
    // The shown form lists every return and parameter type by name, and the variadic mark.
    return a.displayName() == b.displayName();
}

std::optional<std::string> QZProtocolConstraintOf(const QZTypePtr& type) {
    if (!type || !type->protocolConstraint() || type->protocolConstraint()->empty()) {
        return std::nullopt;
    }
    return type->protocolConstraint();
}

int64_t QZConversionRank(const QZTypePtr& from, const QZTypePtr& to, bool isIntLiteral,
                         int64_t literalValue, const QZClassRelations& classes) {
    if (!from || !to) return QZRankImpossible;
    const QZTypeKind kf = from->kind();
    const QZTypeKind kt = to->kind();
    auto pf = asPointer(from);
    auto pt = asPointer(to);

    if (auto af = QZTypeAs<QZArrayType>(from), at = QZTypeAs<QZArrayType>(to); af && at)
        return arrayRank(*af, *at, classes);
    // An array given for a pointer is a pointer to its first element, ranked as such a pointer is,
    // one step behind an array parameter that takes the array itself.
    if (auto af = QZTypeAs<QZArrayType>(from); af && kt == QZTypeKind::Pointer && af->elementType()) {
        const int64_t decayed = QZConversionRank(QZPointerType::pointerToType(af->elementType()), to, false, 0, classes);
        return decayed == QZRankImpossible ? decayed : decayed + 1;
    }
    // A typed pointer and the untyped `pointer` pass for each other behind a pointer to the same
    // element, as a pointer to nothing in particular does.
    if (kf == QZTypeKind::Pointer && kt == QZTypeKind::Pointer && (pf != nullptr) != (pt != nullptr))
        return kUntypedPointerRank;
    if (kf == kt && kf != QZTypeKind::Class && !(pf && pt)) {
        if (isNominalKind(kf) && !sameNominalType(from, to)) return QZRankImpossible;
        return 0;
    }
    if (kf == QZTypeKind::Pointer && kt == QZTypeKind::Pointer) {
        // Only the untyped "pointer" is not a QZPointerType, and it met its match above.
        return pf && pt ? pointerRank(*pf, *pt, classes) : QZRankImpossible;
    }
    if (kf == QZTypeKind::Class && kt == QZTypeKind::Class) return classRank(from, to, classes);
    if (kf == QZTypeKind::Bool && (kt == QZTypeKind::I8 || kt == QZTypeKind::U8)) return 1;
    if (kf == QZTypeKind::Enum && isIntegerKind(kt)) return enumToIntegerRank(from, kt);
    if (isIntLiteral) {
        if (auto rank = literalRank(kt, literalValue)) return *rank;
    }
    if (isIntegerKind(kf) && isIntegerKind(kt) && integerKindWidth(kt) >= integerKindWidth(kf)) {
        const bool sf = isSignedIntegerKind(kf);
        const bool st = isSignedIntegerKind(kt);
        if (sf == st) return 2;
        if (!sf && st && integerKindWidth(kt) > integerKindWidth(kf)) return 3;
    }
    if (isIntegerKind(kf) && kt == QZTypeKind::Float) return 4;
    if (isIntegerKind(kf) && kt == QZTypeKind::Double) return 5;
    if (kf == QZTypeKind::Float && kt == QZTypeKind::Double) return 3;
    if (QZAutoboxClassName(from, to, classes)) return 8;
    if (QZCanUnboxType(from, to, classes)) return 9;
    // The literal 0 is the null pointer, behind every integer and box that could take it.
    if (isIntLiteral && literalValue == 0 && kt == QZTypeKind::Pointer) return kNullPointerRank;
    return QZRankImpossible;
}

std::optional<std::string> QZAutoboxClassName(const QZTypePtr& argType, const QZTypePtr& paramType,
                                              const QZClassRelations& classes) {
    if (!argType || !paramType) return std::nullopt;
    auto param = asPointer(paramType);
    if (!param || !param->pointeeType() || param->pointeeType()->kind() != QZTypeKind::Class) {
        return std::nullopt;
    }
    const char* box = nullptr;
    if (isIntegerKind(argType->kind()) || argType->kind() == QZTypeKind::Float) {
        box = kNumberClass;
    } else if (auto arg = asPointer(argType);
               arg && arg->pointeeType() && arg->pointeeType()->kind() == QZTypeKind::U8) {
        box = kStringClass;
    }
    if (!box || !boxFitsTarget(box, param->pointeeType(), classes)) return std::nullopt;
    return std::string(box);
}

std::optional<std::string> QZNumberAccessorForType(const QZTypePtr& type) {
    if (!type) return std::nullopt;
    switch (type->kind()) {
        case QZTypeKind::I8: return "asI8";
        case QZTypeKind::U8: return "asU8";
        case QZTypeKind::I16: return "asI16";
        case QZTypeKind::U16: return "asU16";
        case QZTypeKind::I32: return "asI32";
        case QZTypeKind::U32: return "asU32";
        case QZTypeKind::Float: return "asFloat";
        default: return std::nullopt;
    }
}

bool QZCanUnboxType(const QZTypePtr& rhsType, const QZTypePtr& lhsType,
                    const QZClassRelations& classes) {
    if (!QZNumberAccessorForType(lhsType)) return false;
    auto rhs = asPointer(rhsType);
    if (!rhs || !rhs->pointeeType() || rhs->pointeeType()->kind() != QZTypeKind::Class) return false;
    return boxFitsTarget(kNumberClass, rhs->pointeeType(), classes);
}
