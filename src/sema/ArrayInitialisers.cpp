// The initialiser of an array declaration shapes it before anything reads its type: "[]" takes
// the size its list gives (so `sizeof(a) / sizeof(a[0])` counts the list), and a byte array
// written with a string (`u8 name[6] = "hello";`) holds the string's bytes, with its
// terminating 0 when there is room for it, as a list of those bytes.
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
    if (auto text = QZNodeCast<QZLiteralStringNode>(var.initialiser()); text && holdsBytes(*array)) {
        const std::string& bytes = text->stringValue();
        if (array->elementCount() != 0 && bytes.size() > array->elementCount()) {
            diagnostics_.emitError(
                QZFormat("initialiser: the string of %lu bytes does not fit '%@' of '%@': give the array %lu "
                         "elements (the bytes and their terminating 0)",
                         static_cast<uint64_t>(bytes.size()), array->displayName(), var.varName(),
                         static_cast<uint64_t>(bytes.size() + 1)),
                text->location());
            // Said once: the declaration is met again by the walk after the global pass.
            var.setInitialiser(nullptr);
            return;
        }
        QZNodeList entries;
        for (unsigned char byte : bytes) entries.push_back(QZMakeNode<QZLiteralIntNode>(byte, text->location()));
        if (array->elementCount() == 0 || bytes.size() < array->elementCount())
            entries.push_back(QZMakeNode<QZLiteralIntNode>(0, text->location()));
        var.setInitialiser(QZMakeNode<QZBlockNode>(std::move(entries), text->location()));
    }
    auto list = QZNodeCast<QZBlockNode>(var.initialiser());
    if (array->elementCount() != 0 || !list || list->statements().empty()) return;
    var.setDeclaredType(QZArrayType::arrayOfType(array->elementType(), list->statements().size()));
}
