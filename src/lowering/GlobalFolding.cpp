// Compile-time folding of initialisers into little-endian bytes: globals never become code, and
// byte-list entries are constant exactly when they fold here.
#include <bit>
#include <cmath>

#include "frontend/FloatEncoding.h"
#include "frontend/IntegerFolding.h"
#include "lowering/IRLowering.h"

std::vector<uint8_t> QZIRLowering::packLE(uint64_t value, uint64_t width) {
    std::vector<uint8_t> bytes(width, 0);
    for (uint64_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

bool QZIRLowering::tryFoldInitialiserInt(const QZNodePtr& node, int64_t* value, const FoldConstants* constants,
                                         FoldFailure* failure, const QZIRLowering* floats) {
    QZFoldNameLookup names = [constants](const std::string& name) -> std::optional<int64_t> {
        if (!constants) return std::nullopt;
        auto constant = constants->find(name);
        if (constant == constants->end()) return std::nullopt;
        return constant->second;
    };
    QZFoldFloats floatFolds;
    if (floats) {
        floatFolds.casts = [floats, failure](const QZCastExprNode& cast) { return floats->foldFloatCast(cast, failure); };
        floatFolds.truths = [floats, failure](const QZNodePtr& truth) { return floats->foldFloatTruth(truth, failure); };
    }
    const QZIntegerFold result = QZFoldIntegerConstant(node, value, names, floatFolds);
    if (result == QZIntegerFold::DivisionByZero && failure) *failure = FoldFailure::DivisionByZero;
    return result == QZIntegerFold::Folded;
}

namespace {

// A float converts to an integer type as both backends' run-time conversions do: its fraction
// dropped (toward zero), and a value the type cannot hold (a negative one for an unsigned type
// among them) gives 0.
std::optional<int64_t> integerFromFloat(double number, const QZTypePtr& target) {
    if (!target || !target->isInteger()) return std::nullopt;
    const unsigned bits = static_cast<unsigned>(target->byteWidth() * 8);
    if (bits == 0 || bits > 32) return std::nullopt;
    const double lowest = target->isSigned() ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double highest = target->isSigned() ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
    const double whole = std::trunc(number);
    if (std::isnan(whole) || whole < lowest || whole > highest) return 0;
    return static_cast<int64_t>(whole);
}

// Whether a struct holds, by value at any depth, a float or a pointer field.
bool holdsFloatOrPointerField(const std::shared_ptr<QZStructType>& root) {
    std::vector<QZTypePtr> pending{root};
    std::set<const QZType*> seen;
    while (!pending.empty()) {
        QZTypePtr type = std::move(pending.back());
        pending.pop_back();
        if (!type || !seen.insert(type.get()).second) continue;
        if (type->isFloating() || type->kind() == QZTypeKind::Pointer) return true;
        if (auto array = std::dynamic_pointer_cast<QZArrayType>(type)) pending.push_back(array->elementType());
        if (auto record = std::dynamic_pointer_cast<QZStructType>(type))
            for (const auto& field : record->fields()) pending.push_back(field->fieldType());
    }
    return false;
}

}  // namespace

std::optional<int64_t> QZIRLowering::foldFloatCast(const QZCastExprNode& cast, FoldFailure* failure) const {
    double target = 0, ieee = 0;
    if (!tryFoldInitialiserFloat(cast.operand(), &target, failure) ||
        !tryFoldInitialiserFloat(cast.operand(), &ieee, failure, true))
        return std::nullopt;
    // The 6502's float formats hold other values near some constants than IEEE's do.
    const auto onTarget = integerFromFloat(target, cast.castType());
    const auto onReference = integerFromFloat(ieee, cast.castType());
    if (onTarget != onReference) {
        if (failure) *failure = FoldFailure::FloatCastDiffers;
        return std::nullopt;
    }
    return onTarget;
}

// A float is true when it differs from zero; a value that rounds to zero in one backend's format
// and not in the other's has no one truth.
std::optional<bool> QZIRLowering::foldFloatTruth(const QZNodePtr& value, FoldFailure* failure) const {
    double target = 0, ieee = 0;
    if (!tryFoldInitialiserFloat(value, &target, failure) || !tryFoldInitialiserFloat(value, &ieee, failure, true))
        return std::nullopt;
    if ((target != 0) != (ieee != 0)) {
        if (failure) *failure = FoldFailure::FloatCastDiffers;
        return std::nullopt;
    }
    return target != 0;
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldInitialiser(const QZNodePtr& node, const QZTypePtr& type,
                                                                    FoldFailure* failure) const {
    if (!node || !type) return std::nullopt;
    auto list = QZNodeCast<QZBlockNode>(node);
    if (list && (type->kind() == QZTypeKind::Array || type->kind() == QZTypeKind::Struct))
        return tryFoldAggregateList(*list, type, failure);
    if (type->kind() == QZTypeKind::Float || type->kind() == QZTypeKind::Double) {
        double number = 0;
        if (!tryFoldInitialiserFloat(node, &number, failure)) return std::nullopt;
        return packLE(std::bit_cast<uint64_t>(number), 8);
    }
    uint64_t width = type->byteWidth();
    if (width == 0) return std::nullopt;
    int64_t value = 0;
    if (!tryFoldInitialiserInt(node, &value, &enumMemberValues, failure, this)) return std::nullopt;
    return packLE(static_cast<uint64_t>(value), width);
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldAggregateList(const QZBlockNode& list, const QZTypePtr& type,
                                                                      FoldFailure* failure) const {
    uint64_t total = type->byteWidth();
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    if (array && array->elementCount() == 0 && array->elementType())
        total = list.statements().size() * array->elementType()->byteWidth();
    if (total == 0) return std::nullopt;
    std::vector<uint8_t> bytes(total, 0);
    // Entries still to place: an entry, the type it initialises and its offset. A stack of our
    // own, so structs nested however deep fold without recursion.
    struct Pending {
        const QZNodePtr* entry;
        const QZBlockNode* list;
        QZTypePtr type;
        uint64_t offset;
        bool inStruct;
    };
    std::vector<Pending> pending{{nullptr, &list, type, 0, false}};
    while (!pending.empty()) {
        Pending item = std::move(pending.back());
        pending.pop_back();
        const QZTypePtr& itemType = item.type;
        const QZBlockNode* inner = item.list ? item.list : QZNodeCast<QZBlockNode>(*item.entry).get();
        if (!itemType) return std::nullopt;
        if (itemType->kind() == QZTypeKind::Array || itemType->kind() == QZTypeKind::Struct) {
            if (!inner) return std::nullopt;  // a whole array or struct from a name or a call
            const auto& entries = inner->statements();
            if (auto elements = std::dynamic_pointer_cast<QZArrayType>(itemType)) {
                const uint64_t width = elements->elementType() ? elements->elementType()->byteWidth() : 0;
                if (width == 0) return std::nullopt;
                for (size_t i = 0; i < entries.size(); ++i)
                    pending.push_back({&entries[i], nullptr, elements->elementType(), item.offset + i * width,
                                       item.inStruct});
            } else if (auto structType = std::dynamic_pointer_cast<QZStructType>(itemType)) {
                // Each backend places the fields after a float or a pointer in its own way, so
                // such a struct has no one image even where its list leaves that field out.
                if (holdsFloatOrPointerField(structType)) {
                    if (failure) *failure = FoldFailure::FloatOrPointerInList;
                    return std::nullopt;
                }
                const auto& fields = structType->fields();
                for (size_t i = 0; i < entries.size() && i < fields.size(); ++i)
                    pending.push_back({&entries[i], nullptr, fields[i]->fieldType(),
                                       item.offset + fields[i]->byteOffset(), true});
            } else {
                return std::nullopt;
            }
            continue;
        }
        // A float takes each backend's own image, which only a float global's whole bytes are
        // converted to, and a pointer inside a struct each backend's own width and place: such
        // an entry is refused in its own words.
        if (itemType->isFloating() || (item.inStruct && itemType->kind() == QZTypeKind::Pointer)) {
            if (failure) *failure = FoldFailure::FloatOrPointerInList;
            return std::nullopt;
        }
        int64_t value = 0;
        if (inner || !tryFoldInitialiserInt(*item.entry, &value, &enumMemberValues, failure, this)) return std::nullopt;
        const uint64_t width = itemType->byteWidth();
        for (uint64_t j = 0; j < width && item.offset + j < bytes.size(); ++j)
            bytes[item.offset + j] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> ((8 * j) % 64));
    }
    return bytes;
}

std::optional<uint64_t> QZIRLowering::ieeeInitialRawBytes(const QZVariableDeclNode& decl) const {
    const QZTypePtr& type = decl.declaredType();
    if (!type || !type->isFloating()) return std::nullopt;
    double target = 0, ieee = 0;
    if (!tryFoldInitialiserFloat(decl.initialiser(), &target, nullptr) ||
        !tryFoldInitialiserFloat(decl.initialiser(), &ieee, nullptr, true))
        return std::nullopt;
    if (std::bit_cast<uint64_t>(ieee) == std::bit_cast<uint64_t>(target)) return std::nullopt;
    return std::bit_cast<uint64_t>(ieee);
}

bool QZIRLowering::tryFoldInitialiserFloat(const QZNodePtr& node, double* value, FoldFailure* failure,
                                           bool ieeeLiterals) const {
    if (!node) return false;
    double number = 0;
    if (auto unary = QZNodeCast<QZUnaryExprNode>(node); unary && unary->op() == QZUnaryOp::Negate) {
        if (!tryFoldInitialiserFloat(unary->operand(), &number, failure, ieeeLiterals)) return false;
        *value = -number;
        return true;
    }
    if (auto cast = QZNodeCast<QZCastExprNode>(node); cast && cast->castType() && cast->castType()->isFloating()) {
        if (!tryFoldInitialiserFloat(cast->operand(), &number, failure, ieeeLiterals)) return false;
        *value = floatHeldBy(number, cast->castType(), ieeeLiterals);
        return true;
    }
    // A conditional of constants is the arm its condition picks, held in the conditional's type.
    if (auto ternary = QZNodeCast<QZTernaryExprNode>(node); ternary && node->resolvedType() &&
                                                            node->resolvedType()->isFloating()) {
        const QZNodePtr& test = ternary->condition();
        std::optional<bool> condition;
        int64_t integer = 0;
        if (test && test->resolvedType() && test->resolvedType()->isFloating()) {
            condition = foldFloatTruth(test, failure);
        } else if (tryFoldInitialiserInt(test, &integer, &enumMemberValues, failure, this)) {
            condition = integer != 0;
        }
        if (!condition) return false;
        if (!tryFoldInitialiserFloat(*condition ? ternary->thenExpr() : ternary->elseExpr(), &number, failure,
                                     ieeeLiterals))
            return false;
        *value = floatHeldBy(number, ternary->resolvedType(), ieeeLiterals);
        return true;
    }
    if (auto literal = QZNodeCast<QZLiteralFloatNode>(node)) {
        const auto& image = literal->floatData();
        if (image.size() < QZFloatEncoding::kFloatSize) return false;
        number = image.size() == QZFloatEncoding::kDoubleSize ? QZFloatEncoding::decodeDoubleData(image)
                                                              : QZFloatEncoding::decodeData(image);
        if (ieeeLiterals && literal->ieeeValue()) number = *literal->ieeeValue();
        *value = number;
        return true;
    }
    // Float arithmetic as the program would compute it at run time: each operand converted to the
    // operator's type and each result rounded to it, in the format of the backend asked for.
    auto binary = QZNodeCast<QZBinaryExprNode>(node);
    const QZTypePtr& computedIn = node->resolvedType();
    if (binary && computedIn && computedIn->isFloating()) {
        double left = 0, right = 0;
        if (!tryFoldInitialiserFloat(binary->left(), &left, failure, ieeeLiterals) ||
            !tryFoldInitialiserFloat(binary->right(), &right, failure, ieeeLiterals)) {
            return false;
        }
        left = floatHeldBy(left, computedIn, ieeeLiterals);
        right = floatHeldBy(right, computedIn, ieeeLiterals);
        switch (binary->op()) {
            case QZBinaryOp::Add: number = left + right; break;
            case QZBinaryOp::Sub: number = left - right; break;
            case QZBinaryOp::Mul: number = left * right; break;
            case QZBinaryOp::Div: number = left / right; break;
            case QZBinaryOp::Mod: number = std::fmod(left, right); break;
            default: return false;
        }
        *value = floatHeldBy(number, computedIn, ieeeLiterals);
        return true;
    }
    int64_t integer = 0;
    if (!tryFoldInitialiserInt(node, &integer, &enumMemberValues, failure, this)) return false;
    const QZTypePtr& type = node->resolvedType();
    // An unsigned 32-bit value converts as the unsigned number it is.
    *value = type && !type->isSigned() && type->byteWidth() == 4 ? static_cast<double>(static_cast<uint32_t>(integer))
                                                                 : static_cast<double>(integer);
    return true;
}

double QZIRLowering::floatHeldBy(double number, const QZTypePtr& type, bool ieee) {
    const bool isDouble = type && type->kind() == QZTypeKind::Double;
    if (ieee) return isDouble ? number : static_cast<double>(static_cast<float>(number));
    // The 6502's images round to their nearest value, as its run-time routines do.
    return isDouble ? QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(number))
                    : QZFloatEncoding::decodeData(QZFloatEncoding::encodeDouble(number));
}
