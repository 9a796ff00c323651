/*
 * Turns source text into a tree and the tree back into prefix text that tests compare as strings.
 * parseSource runs lexer and parser over one shared diagnostic engine and hands back engine, type
 * table and tree together. renderExpression wraps an expression in a function, parses it, takes
 * the statement out through bodyOfFirstFunction and gives it to render, which calls itself for
 * child nodes. Failures come back as text too, so a broken parse shows up in the failed
 * comparison. Errors have to be checked before the tree is used.
 */
#include "ParseHelpers.h"

#include <gtest/gtest.h>

#include "frontend/Lexer.h"

namespace {

// The enum value is the index, without a bounds check: 0 gives "+", 9 gives ">>", 19 gives ">=". A
// new or moved operator needs its text at the same position here.
const char* binaryText(QZBinaryOp op) {
    static const char* const texts[] = {"+",  "-",  "*",  "/",  "%",  "&",  "|",
                                        "^",  "<<", ">>", "<:", ":>", "&&", "||",
                                        "==", "!=", "<",  ">",  "<=", ">="};
    return texts[static_cast<int64_t>(op)];
}

// Indexed like binaryText, but "=" takes place 0, so each compound form stands one place after its
// plain operator there: "+=" is 1 where "+" is 0, and ":>=" is 12 where ":>" is 11.
const char* assignText(QZAssignOp op) {
    static const char* const texts[] = {"=",  "+=", "-=",  "*=",  "/=",  "%=", "&=",
                                        "|=", "^=", "<<=", ">>=", "<:=", ":>="};
    return texts[static_cast<int64_t>(op)];
}

// Negation and address-of are spelled as words to keep them apart from binary "-" and "&". The
// "pre" forms likewise differ from the "post" ones that render writes for postfix steps.
const char* unaryText(QZUnaryOp op) {
    switch (op) {
        case QZUnaryOp::Negate: return "neg";
        case QZUnaryOp::Complement: return "~";
        case QZUnaryOp::LogicalNot: return "!";
        case QZUnaryOp::AddressOf: return "addr";
        case QZUnaryOp::Deref: return "@";
        case QZUnaryOp::PreIncrement: return "pre++";
        case QZUnaryOp::PreDecrement: return "pre--";
        case QZUnaryOp::Less: return "pre<";
        case QZUnaryOp::TripleShift: return "pre>>>";
    }
    return "?";
}

// Puts a blank before every item, so the result can be appended directly to a head such as
// "(return"; no nodes give "" and leave no stray blank.
std::string list(const QZNodeList& nodes) {
    std::string out;
    for (const auto& n : nodes) out += " " + render(n);
    return out;
}

}  // namespace

// Skips diagnostics of other levels, so a warning reported ahead of the error does not hide it.
std::string ParsedProgram::firstError() const {
    for (const auto& d : diagnostics->diagnostics()) {
        if (d.level() == QZDiagnosticLevel::Error) return d.message();
    }
    return "";
}

// Positions count from the start of the text given to parseSource, including whatever a test puts
// in front. With three prelude lines and a function header ahead, the '%' in "Byte b =
// (Byte)%102;" is at 5:16.
std::string ParsedProgram::firstErrorLocated() const {
    for (const auto& d : diagnostics->diagnostics()) {
        if (d.level() == QZDiagnosticLevel::Error) {
            return std::to_string(d.location().line()) + ":" + std::to_string(d.location().column()) +
                   ": " + d.message();
        }
    }
    return "";
}

ParsedProgram parseSource(const std::string& source, QZPointerPlacement placement) {
    ParsedProgram parsed;
    // Lexer and parser are locals that report into this engine, so it must exist before them; the
    // shared pointers keep engine and type table alive once both are gone.
    parsed.diagnostics = std::make_shared<QZDiagnosticEngine>();
    parsed.typeTable = std::make_shared<QZTypeTable>();
    QZLexer lexer(source, "test.qz", *parsed.diagnostics);
    QZParser parser(lexer.tokenise(), parsed.typeTable, *parsed.diagnostics);
    // Has to precede parse(), or the tree would be built without the requested placement.
    parser.setDefaultPointerPlacement(placement);
    parsed.program = parser.parse();
    return parsed;
}

const QZNodeList& bodyOfFirstFunction(const ParsedProgram& parsed) {
    // Gives callers a valid reference when there is no declaration, the first one is no function,
    // or it has no body. Otherwise the result belongs to the tree, so keep parsed alive while
    // using it.
    static const QZNodeList empty;
    if (parsed.decls().empty()) return empty;
    auto fn = QZNodeCast<QZFunctionDeclNode>(parsed.decls()[0]);
    if (!fn || !fn->body()) return empty;
    return fn->body()->statements();
}

std::string renderExpression(const std::string& expression) {
    // "Obj" is declared after the function so that the function stays the first declaration.
    ParsedProgram parsed = parseSource("void f(void) { " + expression + "; } class Obj { }");
    // Checked before the tree is looked at, so an expectation sees the message and not a rendering
    // of a partly parsed body.
    if (parsed.diagnostics->hasFatalError()) return "error: " + parsed.firstError();
    const QZNodeList& body = bodyOfFirstFunction(parsed);
    // Reports the count instead of rendering only part of the input. It is 0 as well when
    // bodyOfFirstFunction found no function body.
    if (body.size() != 1) return "statements: " + std::to_string(body.size());
    return render(body[0]);
}

std::string render(const QZNodePtr& node) {
    // An absent child prints as "_" and keeps its place, so a slice of p from 1 with no end reads
    // "(slice.. p 1 _)".
    if (!node) return "_";
    switch (node->nodeKind()) {
        case QZNodeKind::Identifier: return QZNodeCast<QZIdentifierNode>(node)->identName();
        case QZNodeKind::LiteralInt: return std::to_string(QZNodeCast<QZLiteralIntNode>(node)->intValue());
        case QZNodeKind::LiteralChar:
            // Prints the numeric value after a single opening quote: 65 becomes '65, distinct from
            // the integer literal 65.
            return "'" + std::to_string(QZNodeCast<QZLiteralCharNode>(node)->charValue());
        case QZNodeKind::LiteralBool: return QZNodeCast<QZLiteralBoolNode>(node)->boolValue() ? "true" : "false";
        case QZNodeKind::LiteralString: return "\"" + QZNodeCast<QZLiteralStringNode>(node)->stringValue() + "\"";
        case QZNodeKind::LiteralFloat:
            // Shows the size of the float data, not the number, so two different floats with data
            // of equal size render alike.
            return "float" + std::to_string(QZNodeCast<QZLiteralFloatNode>(node)->floatData().size());
        case QZNodeKind::BinaryExpr: {
            auto n = QZNodeCast<QZBinaryExprNode>(node);
            return std::string("(") + binaryText(n->op()) + " " + render(n->left()) + " " + render(n->right()) + ")";
        }
        case QZNodeKind::AssignExpr: {
            auto n = QZNodeCast<QZAssignExprNode>(node);
            return std::string("(") + assignText(n->assignOp()) + " " + render(n->lhs()) + " " + render(n->rhs()) + ")";
        }
        case QZNodeKind::UnaryExpr: {
            auto n = QZNodeCast<QZUnaryExprNode>(node);
            return std::string("(") + unaryText(n->op()) + " " + render(n->operand()) + ")";
        }
        case QZNodeKind::PostfixExpr: {
            auto n = QZNodeCast<QZPostfixExprNode>(node);
            return std::string("(") + (n->postfixOp() == QZPostfixOp::Increment ? "post++ " : "post-- ") +
                   render(n->operand()) + ")";
        }
        case QZNodeKind::TernaryExpr: {
            auto n = QZNodeCast<QZTernaryExprNode>(node);
            return "(? " + render(n->condition()) + " " + render(n->thenExpr()) + " " + render(n->elseExpr()) + ")";
        }
        case QZNodeKind::CallExpr: {
            auto n = QZNodeCast<QZCallExprNode>(node);
            // A "!" after the head marks a forced inline call: "(call! f a)" against "(call f a)".
            // Method calls use the same mark.
            return "(call" + std::string(n->forceInline() ? "! " : " ") + n->calleeName() + list(n->arguments()) + ")";
        }
        case QZNodeKind::MethodCallExpr: {
            auto n = QZNodeCast<QZMethodCallExprNode>(node);
            return "(mcall" + std::string(n->forceInline() ? "! " : " ") + render(n->receiver()) + " " +
                   n->methodName() + list(n->arguments()) + ")";
        }
        case QZNodeKind::MemberAccess: {
            auto n = QZNodeCast<QZMemberAccessNode>(node);
            return std::string("(") + (n->isArrow() ? "-> " : ". ") + render(n->base()) + " " + n->memberName() + ")";
        }
        case QZNodeKind::SubscriptExpr: {
            auto n = QZNodeCast<QZSubscriptExprNode>(node);
            return "([] " + render(n->base()) + " " + render(n->index()) + ")";
        }
        case QZNodeKind::SliceExpr: {
            auto n = QZNodeCast<QZSliceExprNode>(node);
            return std::string("(slice") + (n->inclusive() ? "... " : ".. ") + render(n->base()) + " " +
                   render(n->startExpr()) + " " + render(n->endExpr()) + ")";
        }
        case QZNodeKind::RangeExpr: {
            auto n = QZNodeCast<QZRangeExprNode>(node);
            return std::string("(range") + (n->inclusive() ? "... " : ".. ") + render(n->startExpr()) + " " +
                   render(n->endExpr()) + ")";
        }
        case QZNodeKind::CastExpr: {
            auto n = QZNodeCast<QZCastExprNode>(node);
            return "(cast" + std::string(n->isFailable() ? "? " : " ") + n->castType()->displayName() + " " +
                   render(n->operand()) + ")";
        }
        case QZNodeKind::NewExpr: {
            auto n = QZNodeCast<QZNewExprNode>(node);
            // The count appears only when present, directly after the class name: "(new Obj[4])"
            // with a count of 4, "(new Obj a)" with one argument.
            return "(new " + n->className().value_or("_") + (n->countExpr() ? "[" + render(n->countExpr()) + "]" : "") +
                   list(n->arguments()) + ")";
        }
        case QZNodeKind::SizeofExpr: {
            auto n = QZNodeCast<QZSizeofExprNode>(node);
            // Only one kind of operand is read, chosen by hasTypeOperand(): a type prints its
            // display name, an expression is rendered.
            return "(sizeof " + (n->hasTypeOperand() ? n->typeOperand()->displayName() : render(n->exprOperand())) + ")";
        }
        case QZNodeKind::ExpressionStatement:
            // The statement wrapper leaves no mark, which is why renderExpression returns the bare
            // expression.
            return render(QZNodeCast<QZExpressionStatementNode>(node)->expression());
        case QZNodeKind::Block: {
            auto n = QZNodeCast<QZBlockNode>(node);
            std::string items = list(n->statements());
            // Removes the blank that list puts before the first item, so two items print as "{1
            // 2}".
            if (!items.empty()) items.erase(0, 1);
            return std::string(n->isDeclList() ? "{decls " : "{") + items + "}";
        }
        case QZNodeKind::VariableDecl: {
            auto n = QZNodeCast<QZVariableDeclNode>(node);
            std::string text = "(var " + (n->declaredType() ? n->declaredType()->displayName() : "_") + " " +
                               n->varName();
            // A missing initialiser is left out rather than shown as "_": "(var u8 x)" against
            // "(var u8 x 3)". A missing type does print "_".
            if (n->initialiser()) text += " " + render(n->initialiser());
            return text + ")";
        }
        case QZNodeKind::Return: return "(return" + list(QZNodeCast<QZReturnNode>(node)->values()) + ")";
        // Kinds without a case, such as if and while, print their enum number and none of their
        // children. To compare such a node, render its parts or add a case.
        default: return "<kind " + std::to_string(static_cast<int64_t>(node->nodeKind())) + ">";
    }
}
