// Global variables: one data symbol each, its initial bytes folded at compile time.
//
// An initialiser that does not fold is an error: leaving the global zero would build a program
// that quietly starts with the wrong value. A string literal, `&g` of a global and `&f` of a
// function are constant addresses, also under a cast to another pointer type: a pointer global
// (or a table of them, such as a dispatch table of functions, where written addresses may stand
// beside them) set to them starts pointing there, its bytes filled in when the program is linked.
#include <functional>

#include "common/Format.h"
#include "frontend/PointerType.h"
#include "lowering/IRLowering.h"

void QZIRLowering::preScanGlobalVariable(const QZVariableDeclNode& decl) {
    const std::string& name = decl.varName();
    if (name.empty() || globalsByName.count(name) || symbolIdForName(name)) return;
    if (!decl.declaredType()) return;
    auto type = irTypeForASTTypeQuiet(typeSizedByInitialiser(decl.declaredType(), decl.initialiser()));
    if (!type) return;

    auto symbol = QZIRSymbol::dataGlobalWithName(name, *type, false, true, false);
    symbol->attributes = {{"banked", false}, {"cloaked", false}};
    symbol->declaration = irSourcePoint(decl.location());
    if (decl.initialiser()) {
        FoldFailure failure = FoldFailure::NotConstant;
        if (auto addresses = foldAddressTable(decl.initialiser(), decl.declaredType())) {
            symbol->initialAddressNames = std::move(addresses->names);
            symbol->initialAddressNumbers = std::move(addresses->numbers);
        } else if (takesSizeDifferingByTarget(decl.initialiser())) {
            if (diag)
                diag->emitError(QZFormat("lowering: global '%@' initialiser takes the sizeof of a type holding a "
                                         "float, a pointer or an object, whose size differs between the 6502 and "
                                         "arm64: set the global in code",
                                         name),
                                decl.location());
        } else if (QZTypePtr element = elementSizeDifferingByTarget(decl.initialiser())) {
            if (diag)
                diag->emitError(QZFormat("lowering: global '%@' initialiser counts pointers in elements of '%@', "
                                         "which holds a float, a pointer or an object, whose size differs between "
                                         "the 6502 and arm64: set the global in code",
                                         name, element->displayName()),
                                decl.location());
        } else if (auto bytes = tryFoldInitialiser(decl.initialiser(), decl.declaredType(), &failure)) {
            symbol->initialBytes = std::move(*bytes);
            symbol->ieeeInitialRawBytes = ieeeInitialRawBytes(decl);
        } else if (diag) {
            auto differs = [](QZFloatFormatsDiffer what) {
                return std::string(QZFloatFormatsDifferWords(what)) + ": set the global in code";
            };
            std::string reason = "not constant-foldable: a global's first value is worked out when the program is "
                                 "built, from written numbers, characters and strings, sizeof and the addresses "
                                 "of globals and functions; declare the global without it and set it in main";
            switch (failure) {
            case FoldFailure::DivisionByZero: reason = "divides by zero"; break;
            case FoldFailure::FloatOrPointerInList:
                reason = "puts a float, or a struct with a float or pointer field, in a list, which a global's "
                         "initialiser cannot hold: set that element or field in code";
                break;
            case FoldFailure::FloatCastDiffers: reason = differs(QZFloatFormatsDiffer::Cast); break;
            case FoldFailure::FloatTruthDiffers: reason = differs(QZFloatFormatsDiffer::Truth); break;
            case FoldFailure::FloatComparisonDiffers: reason = differs(QZFloatFormatsDiffer::Comparison); break;
            case FoldFailure::NotConstant: break;
            }
            diag->emitError(QZFormat("lowering: global '%@' initialiser %@", name, reason), decl.location());
        }
    }
    globalsByName[name] = addSymbol(symbol);
}

namespace {

// The first node of a constant expression the folder would reach that `found` accepts, or none.
const QZASTNode* firstFoldedNode(const QZNodePtr& root, const std::function<bool(const QZASTNode&)>& found) {
    std::vector<const QZASTNode*> pending{root.get()};
    while (!pending.empty()) {
        const QZASTNode* node = pending.back();
        pending.pop_back();
        if (!node) continue;
        if (found(*node)) return node;
        switch (node->nodeKind()) {
        case QZNodeKind::BinaryExpr: {
            const auto& binary = static_cast<const QZBinaryExprNode&>(*node);
            pending.insert(pending.end(), {binary.left().get(), binary.right().get()});
            break;
        }
        case QZNodeKind::UnaryExpr: pending.push_back(static_cast<const QZUnaryExprNode&>(*node).operand().get()); break;
        case QZNodeKind::CastExpr: pending.push_back(static_cast<const QZCastExprNode&>(*node).operand().get()); break;
        case QZNodeKind::TernaryExpr: {
            const auto& ternary = static_cast<const QZTernaryExprNode&>(*node);
            pending.insert(pending.end(),
                           {ternary.condition().get(), ternary.thenExpr().get(), ternary.elseExpr().get()});
            break;
        }
        case QZNodeKind::Block:
            for (const auto& entry : static_cast<const QZBlockNode&>(*node).statements()) pending.push_back(entry.get());
            break;
        default: break;
        }
    }
    return nullptr;
}

// The element type a pointer operand of the node steps over, where the node is pointer
// arithmetic (p + n, p - n, p - q).
QZTypePtr steppedElementType(const QZASTNode& node) {
    if (node.nodeKind() != QZNodeKind::BinaryExpr) return nullptr;
    const auto& binary = static_cast<const QZBinaryExprNode&>(node);
    if (binary.op() != QZBinaryOp::Add && binary.op() != QZBinaryOp::Sub) return nullptr;
    for (const QZNodePtr& side : {binary.left(), binary.right()}) {
        QZTypePtr type = side ? side->resolvedType() : nullptr;
        if (!type && side && side->nodeKind() == QZNodeKind::CastExpr) type = static_cast<const QZCastExprNode&>(*side).castType();
        if (auto pointer = std::dynamic_pointer_cast<QZPointerType>(type)) return pointer->pointeeType();
    }
    return nullptr;
}

}  // namespace

// Whether a sizeof the folder would reach names a type each backend sizes in its own way: a
// global's bytes are folded once for both.
bool QZIRLowering::takesSizeDifferingByTarget(const QZNodePtr& root) {
    return firstFoldedNode(root, [](const QZASTNode& node) {
               if (node.nodeKind() != QZNodeKind::SizeofExpr) return false;
               const auto& size = static_cast<const QZSizeofExprNode&>(node);
               const QZTypePtr type = size.hasTypeOperand() ? size.typeOperand()
                                      : size.exprOperand()  ? size.exprOperand()->resolvedType()
                                                            : nullptr;
               return sizeDiffersByTarget(type);
           }) != nullptr;
}

// The element type of pointer arithmetic the folder would reach whose size each backend lays
// out in its own way (a pointer difference counts in it, a moved pointer steps by it), as a
// sizeof of it would take; none where there is no such arithmetic.
QZTypePtr QZIRLowering::elementSizeDifferingByTarget(const QZNodePtr& root) {
    const QZASTNode* node = firstFoldedNode(root, [](const QZASTNode& candidate) {
        return sizeDiffersByTarget(steppedElementType(candidate));
    });
    return node ? steppedElementType(*node) : nullptr;
}

std::optional<QZIRLowering::InitialAddresses> QZIRLowering::foldAddressTable(const QZNodePtr& init,
                                                                             const QZTypePtr& type) {
    auto array = std::dynamic_pointer_cast<QZArrayType>(type);
    const QZTypePtr& pointer = array ? array->elementType() : type;
    if (!pointer || pointer->kind() != QZTypeKind::Pointer) return std::nullopt;
    QZNodeList single{init};
    auto list = QZNodeCast<QZBlockNode>(init);
    if (array != nullptr && !list) return std::nullopt;
    const QZNodeList& entries = list ? list->statements() : single;
    InitialAddresses table;
    bool someAddress = false, someNumber = false;
    for (const auto& entry : entries) {
        int64_t value = 0;
        if (auto address = constantAddressName(entry)) {
            table.names.push_back(std::move(*address));
            table.numbers.push_back(0);
            someAddress = true;
        } else if (tryFoldInitialiserInt(entry, &value, &enumMemberValues, nullptr, this)) {
            // A written address beside the names ((u8@)$D000), folded with the backend's
            // pointer width as the same cast in code is.
            table.names.emplace_back();
            table.numbers.push_back(static_cast<uint64_t>(value));
            someNumber = someNumber || value != 0;
        } else {
            return std::nullopt;
        }
    }
    // A table of numbers alone stays with the integer folder.
    if (!someAddress) return std::nullopt;
    if (!someNumber) table.numbers.clear();
    return table;
}

std::optional<std::string> QZIRLowering::constantAddressName(const QZNodePtr& written) {
    // A cast to another pointer type keeps the address: `(u8@)buf`, `(pointer)&g`.
    QZNodePtr entry = written;
    while (auto cast = QZNodeCast<QZCastExprNode>(entry)) {
        if (!cast->castType() || cast->castType()->kind() != QZTypeKind::Pointer) break;
        entry = cast->operand();
    }
    if (auto literal = QZNodeCast<QZLiteralStringNode>(entry))
        return symbolAt(internStringLiteral(literal->stringValue()))->name;
    QZNodePtr named = entry;
    auto unary = QZNodeCast<QZUnaryExprNode>(entry);
    if (unary && unary->op() == QZUnaryOp::AddressOf) named = unary->operand();
    auto identifier = QZNodeCast<QZIdentifierNode>(named);
    if (!identifier) return std::nullopt;
    const std::string& name = identifier->identName();
    // `&g` of a global declared before; `f` or `&f` of a function with a body or a prototype.
    // A global array named alone stands for its first element's address, as `&g` does.
    const QZTypePtr& type = identifier->resolvedType();
    bool wholeArray = !unary && type && type->kind() == QZTypeKind::Array;
    if (unary || wholeArray) {
        if (auto global = globalsByName.find(name); global != globalsByName.end()) return symbolAt(global->second)->name;
    }
    auto id = functionSymbolIdFor(*identifier);
    if (!id || globalsByName.count(name)) return std::nullopt;
    const QZIRSymbol* symbol = symbolAt(*id);
    if (!symbol || symbol->kind != QZIRSymbolKind::Function) return std::nullopt;
    return symbol->name;
}
