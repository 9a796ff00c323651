// Compile-time folding of initialisers into little-endian bytes: globals never become code, and
// byte-list entries are constant exactly when they fold here.
#include <bit>
#include <cmath>

#include "frontend/FloatEncoding.h"
#include "frontend/FloatFolding.h"
#include "frontend/IntegerFolding.h"
#include "lowering/IRLowering.h"

std::vector<uint8_t> QZIRLowering::packLE(uint64_t value, uint64_t width) {
    std::vector<uint8_t> bytes(width, 0);
    for (uint64_t i = 0; i < width && i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    return bytes;
}

bool QZIRLowering::tryFoldInitialiserInt(const QZNodePtr& node, int64_t* value, const FoldConstants* constants,
                                         FoldFailure* failure, const QZIRLowering* floats) {
    QZFoldNameLookup names = [constants](const std::string& name) -> std::optional<QZNamedConstant> {
        if (!constants) return std::nullopt;
        auto constant = constants->find(name);
        if (constant == constants->end()) return std::nullopt;
        return constant->second;
    };
    QZFoldFloats floatFolds;
    QZFloatFormatsDiffer formatsDiffer = QZFloatFormatsDiffer::No;
    if (floats) floatFolds = floats->floatFolder(&formatsDiffer).folds();
    const QZIntegerFold result =
        QZFoldIntegerConstant(node, value, names, floatFolds, floats ? floats->targetWidths : QZTargetWidths{});
    if (result == QZIntegerFold::DivisionByZero && failure) *failure = FoldFailure::DivisionByZero;
    if (result != QZIntegerFold::Folded) noteFormatsDiffer(formatsDiffer, failure);
    return result == QZIntegerFold::Folded;
}

namespace {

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

void QZIRLowering::noteFormatsDiffer(QZFloatFormatsDiffer what, FoldFailure* failure) {
    if (!failure || what == QZFloatFormatsDiffer::No) return;
    *failure = what == QZFloatFormatsDiffer::Truth        ? FoldFailure::FloatTruthDiffers
               : what == QZFloatFormatsDiffer::Comparison ? FoldFailure::FloatComparisonDiffers
                                                          : FoldFailure::FloatCastDiffers;
}

QZFloatFolder QZIRLowering::floatFolder(QZFloatFormatsDiffer* formatsDiffer) const {
    QZFloatFolder folder;
    folder.names = [this](const std::string& name) -> std::optional<QZNamedConstant> {
        auto constant = enumMemberValues.find(name);
        if (constant == enumMemberValues.end()) return std::nullopt;
        return constant->second;
    };
    folder.widths = targetWidths;
    folder.formatsDiffer = formatsDiffer;
    return folder;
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
    // A pointer takes the backend's width, as in code: arm64 keeps a written address whole.
    uint64_t width = targetWidths.sizeOf(*type);
    if (width == 0) return std::nullopt;
    int64_t value = 0;
    if (!tryFoldInitialiserInt(node, &value, &enumMemberValues, failure, this)) return std::nullopt;
    return packLE(static_cast<uint64_t>(value), width);
}

std::optional<std::vector<uint8_t>> QZIRLowering::tryFoldAggregateList(const QZBlockNode& list, const QZTypePtr& type,
                                                                      FoldFailure* failure) const {
    // Sizes are the backend's, so that a list of pointers lays each out in its full width.
    uint64_t total = targetWidths.sizeOf(*type);
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    if (array && array->elementCount() == 0 && array->elementType())
        total = list.statements().size() * targetWidths.sizeOf(*array->elementType());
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
                const uint64_t width = elements->elementType() ? targetWidths.sizeOf(*elements->elementType()) : 0;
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
        const uint64_t width = targetWidths.sizeOf(*itemType);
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
    QZFloatFormatsDiffer formatsDiffer = QZFloatFormatsDiffer::No;
    bool dividesByZero = false;
    QZFloatFolder folder = floatFolder(&formatsDiffer);
    folder.dividesByZero = &dividesByZero;
    std::optional<double> number = folder.value(node, ieeeLiterals);
    if (!number) {
        noteFormatsDiffer(formatsDiffer, failure);
        if (dividesByZero && failure) *failure = FoldFailure::DivisionByZero;
        return false;
    }
    *value = *number;
    return true;
}
