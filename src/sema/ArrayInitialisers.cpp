// The initialiser of an array declaration shapes it before anything reads its type: "[]" takes
// the size its list gives (so `sizeof(a) / sizeof(a[0])` counts the list), and a byte array
// written with a string (`u8 name[6] = "hello";`) holds the string's bytes, with its
// terminating 0 when there is room for it, as a list of those bytes, and so does each row of
// bytes written with a string, and each byte field of a struct in a list.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/StmtNodes.h"
#include "frontend/StructType.h"
#include "sema/ListEntries.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

bool holdsBytes(const QZArrayType& array) {
    const QZTypePtr& element = array.elementType();
    return element && (element->kind() == QZTypeKind::U8 || element->kind() == QZTypeKind::I8);
}

}  // namespace

void QZSemanticAnalyzer::shapeArrayByInitialiser(QZVariableDeclNode& var) {
    if (!var.initialiser() || !var.declaredType()) return;
    warnStringWithoutTerminator(var);
    bool fits = true;
    QZNodePtr shaped = bytesForStrings(var.initialiser(), var.declaredType(), var.varName(), fits);
    // Said once: the declaration is met again by the walk after the global pass.
    if (!fits) {
        var.setInitialiser(nullptr);
        return;
    }
    if (shaped != var.initialiser()) var.setInitialiser(shaped);
    auto array = QZTypeAs<QZArrayType>(var.declaredType());
    auto list = QZNodeCast<QZBlockNode>(var.initialiser());
    if (!array || array->elementCount() != 0 || !list || list->statements().empty()) return;
    var.setDeclaredType(QZArrayType::arrayOfType(array->elementType(), list->statements().size()));
}

// The initialiser with each string that initialises bytes (`u8 name[6]`, a row of a table of
// names, a `u8[N]` field of a struct in a list) replaced by the list of its bytes; the same node
// where nothing changes. `fits` is cleared, and said, where a string does not fit its bytes.
// The depth is the type's nesting, which a written type bounds.
QZNodePtr QZSemanticAnalyzer::bytesForStrings(const QZNodePtr& init, const QZTypePtr& type, const std::string& holder,
                                              bool& fits) {
    if (!init || !type) return init;
    auto array = QZTypeAs<QZArrayType>(type);
    if (auto text = QZNodeCast<QZLiteralStringNode>(init); text && array && holdsBytes(*array)) {
        const std::string& bytes = text->stringValue();
        if (array->elementCount() != 0 && bytes.size() > array->elementCount()) {
            diagnostics_.emitError(
                QZFormat("initialiser: the string of %lu bytes does not fit '%@' of '%@': give the array %lu "
                         "elements (the bytes and their terminating 0)",
                         static_cast<uint64_t>(bytes.size()), array->displayName(), holder,
                         static_cast<uint64_t>(bytes.size() + 1)),
                text->location());
            fits = false;
            return init;
        }
        QZNodeList entries;
        for (unsigned char byte : bytes) entries.push_back(QZMakeNode<QZLiteralIntNode>(byte, text->location()));
        if (array->elementCount() == 0 || bytes.size() < array->elementCount())
            entries.push_back(QZMakeNode<QZLiteralIntNode>(0, text->location()));
        return QZMakeNode<QZBlockNode>(std::move(entries), text->location());
    }
    return QZRewriteListEntries(init, type, [&](const QZNodePtr& entry, const QZTypePtr& place,
                                                const std::string& field) -> QZNodePtr {
        QZNodePtr shaped = bytesForStrings(entry, place, field.empty() ? holder : field, fits);
        return fits ? shaped : nullptr;
    });
}
