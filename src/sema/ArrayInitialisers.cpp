// The initialiser of an array declaration shapes it before anything reads its type: "[]" takes
// the size its list gives (so `sizeof(a) / sizeof(a[0])` counts the list), and a byte array
// written with a string (`u8 name[6] = "hello";`) holds the string's bytes, with its
// terminating 0 when there is room for it, as a list of those bytes, and so does each row of
// bytes written with a string.
#include "common/Format.h"
#include "frontend/ArrayType.h"
#include "frontend/StmtNodes.h"
#include "sema/SemanticAnalyzer.h"
#include "sema/TypeCasts.h"

namespace {

bool holdsBytes(const QZArrayType& array) {
    const QZTypePtr& element = array.elementType();
    return element && (element->kind() == QZTypeKind::U8 || element->kind() == QZTypeKind::I8);
}

}  // namespace

void QZSemanticAnalyzer::shapeArrayByInitialiser(QZVariableDeclNode& var) {
    auto array = QZTypeAs<QZArrayType>(var.declaredType());
    if (!array || !var.initialiser()) return;
    // The string's bytes as a list for a byte array; null, said, when they do not fit.
    auto bytesOf = [&](const QZLiteralStringNode& text, const QZArrayType& bytesArray) -> QZNodePtr {
        const std::string& bytes = text.stringValue();
        if (bytesArray.elementCount() != 0 && bytes.size() > bytesArray.elementCount()) {
            diagnostics_.emitError(
                QZFormat("initialiser: the string of %lu bytes does not fit '%@' of '%@': give the array %lu "
                         "elements (the bytes and their terminating 0)",
                         static_cast<uint64_t>(bytes.size()), bytesArray.displayName(), var.varName(),
                         static_cast<uint64_t>(bytes.size() + 1)),
                text.location());
            return nullptr;
        }
        QZNodeList entries;
        for (unsigned char byte : bytes) entries.push_back(QZMakeNode<QZLiteralIntNode>(byte, text.location()));
        if (bytesArray.elementCount() == 0 || bytes.size() < bytesArray.elementCount())
            entries.push_back(QZMakeNode<QZLiteralIntNode>(0, text.location()));
        return QZMakeNode<QZBlockNode>(std::move(entries), text.location());
    };
    if (auto text = QZNodeCast<QZLiteralStringNode>(var.initialiser()); text && holdsBytes(*array)) {
        // Said once: the declaration is met again by the walk after the global pass.
        var.setInitialiser(bytesOf(*text, *array));
        if (!var.initialiser()) return;
    }
    // Rows of bytes (`Name names[2] = {"ab", "cd"}` with Name a u8[6]) each take a string's bytes.
    auto row = QZTypeAs<QZArrayType>(array->elementType());
    if (auto rows = QZNodeCast<QZBlockNode>(var.initialiser()); rows && row && holdsBytes(*row)) {
        bool anyString = false;
        for (const auto& entry : rows->statements()) anyString |= QZNodeIs<QZLiteralStringNode>(entry);
        if (anyString) {
            QZNodeList entries;
            for (const auto& entry : rows->statements()) {
                auto text = QZNodeCast<QZLiteralStringNode>(entry);
                QZNodePtr bytes = text ? bytesOf(*text, *row) : entry;
                if (!bytes) {
                    var.setInitialiser(nullptr);
                    return;
                }
                entries.push_back(bytes);
            }
            var.setInitialiser(QZMakeNode<QZBlockNode>(std::move(entries), rows->location()));
        }
    }
    auto list = QZNodeCast<QZBlockNode>(var.initialiser());
    if (array->elementCount() != 0 || !list || list->statements().empty()) return;
    var.setDeclaredType(QZArrayType::arrayOfType(array->elementType(), list->statements().size()));
}
