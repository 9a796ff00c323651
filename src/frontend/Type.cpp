/*
 * Supplies the shared primitive types, the default answers about width and class of a type, and
 * the rule that picks an arithmetic result type. The predicates and widths switch on `kind_`
 * alone, and subclasses override them where the kind is not enough. widenType() builds on those
 * virtual answers and then returns one of the shared instances or an operand.
 */
#include "frontend/Type.h"

#include <algorithm>

#include "common/AssertionFailure.h"
#include "frontend/PointerType.h"

namespace {

QZTypePtr makePrimitive(QZTypeKind kind, const char* name) {
    return std::make_shared<QZType>(kind, name);
}

}  // namespace

// A cut name is 1024 bytes plus the three dots, 1027 in all. Passing such a name in again, alone
// or inside a longer one, gives at most 1027 once more.
std::string QZType::boundedDisplayName(std::string name) {
    if (name.size() > kMaxDisplayNameLength) {
        name.resize(kMaxDisplayNameLength);
        name += "...";
    }
    return name;
}

QZTypeLink::QZTypeLink(const QZTypePtr& type) {
    // Ownership is judged once, when the link is made: a struct registered in a table only later
    // stays strongly held by this link. A null type leaves both members empty, so get() returns
    // null.
    if (type && type->kind() == QZTypeKind::Struct && type->isOwnedByTypeTable()) {
        weak_ = type;
    } else {
        strong_ = type;
    }
}

// The function-local static is built once, on the first call, even with several threads calling.
// Every caller shares that object, so identity comparison works, and a setter used on it changes
// the type for all holders.
QZTypePtr QZType::i8Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::I8, "i8");
    return type;
}
QZTypePtr QZType::u8Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::U8, "u8");
    return type;
}
QZTypePtr QZType::i16Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::I16, "i16");
    return type;
}
QZTypePtr QZType::u16Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::U16, "u16");
    return type;
}
QZTypePtr QZType::i32Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::I32, "i32");
    return type;
}
QZTypePtr QZType::u32Type() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::U32, "u32");
    return type;
}
QZTypePtr QZType::boolType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Bool, "bool");
    return type;
}
QZTypePtr QZType::floatType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Float, "float");
    return type;
}
QZTypePtr QZType::doubleType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Double, "double");
    return type;
}
QZTypePtr QZType::voidType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Void, "void");
    return type;
}
QZTypePtr QZType::autoType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Auto, "auto");
    return type;
}
QZTypePtr QZType::pointerType() {
    static const QZTypePtr type = makePrimitive(QZTypeKind::Pointer, "pointer");
    return type;
}

uint64_t QZType::byteWidth() const {
    switch (kind_) {
        case QZTypeKind::I8:
        case QZTypeKind::U8:
        case QZTypeKind::Bool: return 1;
        case QZTypeKind::I16:
        case QZTypeKind::U16: return 2;
        case QZTypeKind::I32:
        case QZTypeKind::U32: return 4;
        case QZTypeKind::Float: return 5;
        case QZTypeKind::Double: return 8;
        case QZTypeKind::Pointer: return QZPointerType::heapPointerWidth();
        // Void, auto and class types end here with 0, as does any array, struct, enum or function
        // type whose subclass does not override this.
        default: return 0;
    }
}

// Floating types answer false here, so widenType() has to deal with them before it asks about
// signs.
bool QZType::isSigned() const {
    return kind_ == QZTypeKind::I8 || kind_ == QZTypeKind::I16 || kind_ == QZTypeKind::I32;
}

bool QZType::isInteger() const {
    switch (kind_) {
        case QZTypeKind::I8:
        case QZTypeKind::U8:
        case QZTypeKind::I16:
        case QZTypeKind::U16:
        case QZTypeKind::I32:
        case QZTypeKind::U32:
        case QZTypeKind::Bool:
        case QZTypeKind::Enum: return true;
        default: return false;
    }
}

bool QZType::isFloating() const {
    return kind_ == QZTypeKind::Float || kind_ == QZTypeKind::Double;
}

bool QZType::isPointerLike() const {
    return kind_ == QZTypeKind::Pointer || kind_ == QZTypeKind::Array;
}

bool QZType::isCompatibleWithType(const QZType& other) const {
    // Kind alone decides, so two different struct types are compatible. Numeric types mix freely:
    // i8 with double passes.
    if (this == &other || kind_ == other.kind_) return true;
    return isNumeric() && other.isNumeric();
}

QZTypePtr QZType::widenType(const QZTypePtr& a, const QZTypePtr& b) {
    QZ_REQUIRE(a && b);
    if (a->kind() == QZTypeKind::Double || b->kind() == QZTypeKind::Double) return doubleType();
    if (a->isFloating() || b->isFloating()) return floatType();

    const uint64_t wa = a->byteWidth();
    const uint64_t wb = b->byteWidth();
    // The strict comparison picks `a` when the widths are equal.
    const QZTypePtr& wider = wb > wa ? b : a;
    if (!a->isSigned() && !b->isSigned()) return wider;
    // At least one operand is signed here. i8 with u16 has a larger width of 2 and gives i16; i32
    // with u32 gives i32, so the signed side wins a tie.
    switch (std::max(wa, wb)) {
        case 1: return i8Type();
        case 2: return i16Type();
        case 4: return i32Type();
        default: return wider;
    }
}
