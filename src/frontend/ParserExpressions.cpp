// Expressions: one precedence-climbing loop for binary operators, assignments and the
// conditional operator; prefix operators; the postfix chain (calls, method calls, member
// access, subscripts, slices, increments); and the primary forms.
//
// Binding, loosest first: assignments (right), "?:" (right), "||", "&&", "|", "^", "&",
// equality, relations, shifts, rotations, additive, multiplicative. The rotations sit between
// the shifts and the additive operators, so "a + b <: c" rotates the sum. There is no comma
// operator.
#include "common/Format.h"
#include "frontend/FloatLiteralValue.h"
#include "frontend/Parser.h"
#include "frontend/ParserWords.h"

namespace {

// A higher precedence binds tighter. The precedence-climbing loop compares it with a minimum, and
// rightAssociative tells whether the right operand may contain another operator of the same level.
struct OperatorInfo {
    int32_t precedence;
    bool rightAssociative;
};

// Gives the binding level of a token standing after an operand. In "a << b + c" the shift has 10
// and the plus 12, so the plus is taken into the shift's right operand.
OperatorInfo operatorInfo(QZTokenKind kind) {
    using K = QZTokenKind;
    switch (kind) {
        case K::Assign: case K::PlusAssign: case K::MinusAssign: case K::StarAssign:
        case K::SlashAssign: case K::PercentAssign: case K::AmpersandAssign: case K::PipeAssign:
        case K::CaretAssign: case K::ShiftLeftAssign: case K::ShiftRightAssign:
        case K::RotateLeftAssign: case K::RotateRightAssign:
            return {1, true};
        case K::Question: return {2, true};
        case K::OrOr: return {3, false};
        case K::AndAnd: return {4, false};
        case K::Pipe: return {5, false};
        case K::Caret: return {6, false};
        case K::Ampersand: return {7, false};
        case K::EqualEqual: case K::NotEqual: return {8, false};
        case K::Less: case K::Greater: case K::LessEqual: case K::GreaterEqual: return {9, false};
        case K::ShiftLeft: case K::ShiftRight: return {10, false};
        case K::RotateLeft: case K::RotateRight: return {11, false};
        case K::Plus: case K::Minus: return {12, false};
        case K::Star: case K::Slash: case K::Percent: return {13, false};
        // -1 lies below each minimum used in this parser, the lowest being 0, so a token such as
        // ")" or "," ends the loop in parseExprWithMinPrec without being consumed.
        default: return {-1, false};
    }
}

// Each kind with precedence 3 to 13 in operatorInfo has a case here, and the two switches must
// stay in step: an operator added only to the table would fall to the default and be built as an
// addition.
QZBinaryOp binaryOpFromToken(QZTokenKind kind) {
    using K = QZTokenKind;
    switch (kind) {
        case K::Plus: return QZBinaryOp::Add;
        case K::Minus: return QZBinaryOp::Sub;
        case K::Star: return QZBinaryOp::Mul;
        case K::Slash: return QZBinaryOp::Div;
        case K::Percent: return QZBinaryOp::Mod;
        case K::Ampersand: return QZBinaryOp::BitAnd;
        case K::Pipe: return QZBinaryOp::BitOr;
        case K::Caret: return QZBinaryOp::BitXor;
        case K::ShiftLeft: return QZBinaryOp::Shl;
        case K::ShiftRight: return QZBinaryOp::Shr;
        case K::RotateLeft: return QZBinaryOp::RotateLeft;
        case K::RotateRight: return QZBinaryOp::RotateRight;
        case K::AndAnd: return QZBinaryOp::LogicalAnd;
        case K::OrOr: return QZBinaryOp::LogicalOr;
        case K::EqualEqual: return QZBinaryOp::Eq;
        case K::NotEqual: return QZBinaryOp::Ne;
        case K::Less: return QZBinaryOp::Lt;
        case K::Greater: return QZBinaryOp::Gt;
        case K::LessEqual: return QZBinaryOp::Le;
        case K::GreaterEqual: return QZBinaryOp::Ge;
        default: return QZBinaryOp::Add;
    }
}

// Position alone decides the meaning of tokens shared with the binary table: "-", "&" and "<" are
// prefix operators when an operand is expected and binary ones after it. An empty result tells
// parseUnary to go on to the postfix chain.
std::optional<QZUnaryOp> prefixOpFromToken(QZTokenKind kind) {
    using K = QZTokenKind;
    switch (kind) {
        case K::Minus: return QZUnaryOp::Negate;
        case K::Tilde: return QZUnaryOp::Complement;
        case K::Bang: return QZUnaryOp::LogicalNot;
        case K::Ampersand: return QZUnaryOp::AddressOf;
        case K::At: return QZUnaryOp::Deref;
        case K::PlusPlus: return QZUnaryOp::PreIncrement;
        case K::MinusMinus: return QZUnaryOp::PreDecrement;
        case K::Less: return QZUnaryOp::Less;
        case K::ShiftRightLogical: return QZUnaryOp::TripleShift;
        default: return std::nullopt;
    }
}

}  // namespace

// Maps by position instead of by a switch, so the token kinds from Assign to RotateRightAssign
// must be contiguous and in the same order as the QZAssignOp values. The second token of the run,
// for example, becomes the assign value 1. A kind outside the run gives plain Assign.
QZAssignOp QZParser::assignOpFromToken(const QZToken& token) const {
    int64_t kind = static_cast<int64_t>(token.type());
    int64_t first = static_cast<int64_t>(QZTokenKind::Assign);
    int64_t last = static_cast<int64_t>(QZTokenKind::RotateRightAssign);
    if (kind < first || kind > last) return QZAssignOp::Assign;
    return static_cast<QZAssignOp>(kind - first);
}

// The node carries the location of the operator, not of its left operand. A right operand that
// failed to parse is passed on as null.
QZNodeRef<QZBinaryExprNode> QZParser::buildBinaryExpr(const QZToken& op, QZNodePtr left,
                                                            QZNodePtr right) const {
    return makeNode<QZBinaryExprNode>(binaryOpFromToken(op.type()), std::move(left),
                                              std::move(right), op.location());
}

// Minimum 0 lets in the assignments, whose level is 1, so an argument, a subscript or a bracketed
// expression may itself be an assignment.
QZNodePtr QZParser::parseExpression() { return parseExprWithMinPrec(0); }

// Parses one operand, then absorbs operators whose level is at least minPrec. For "a - b * c" from
// 0, the minus (12) parses its right side with minimum 13, where the star (13) is accepted, giving
// a - (b * c). For "a - b - c" the inner call stops at the second minus, since 12 < 13, and the
// outer loop builds (a - b) - c.
QZNodePtr QZParser::parseExprWithMinPrec(int32_t minPrec) {
    NestingGuard guard(*this);
    if (guard.tooDeep()) return nullptr;

    QZNodePtr left = parseUnary();
    if (!left) return nullptr;
    for (;;) {
        // The reference is read again after advance() and after whole operands have been parsed,
        // so the token storage must keep its entries in place while parsing goes on.
        const QZToken& op = currentToken();
        // The percent sign and its digits came as one token here, so the operator and its divisor
        // are both consumed by a single advance(). The level check is that of an ordinary "%": in
        // "a * b %10" the right side of the star has minimum 14 and stops, which gives (a * b) %
        // 10.
        if (binaryNumberAfterOperand(op)) {
            // `x %10`: the remainder by ten, or in a list the next element, 2.
            if (startsNextListElement() || operatorInfo(QZTokenKind::Percent).precedence < minPrec) return left;
            advance();
            left = makeNode<QZBinaryExprNode>(QZBinaryOp::Mod, std::move(left), decimalDivisorOf(op), op.location());
            continue;
        }
        OperatorInfo info = operatorInfo(op.type());
        // The operator is left unconsumed, because a caller with a lower minimum has still to take
        // it.
        if (info.precedence < minPrec) return left;
        advance();
        if (op.type() == QZTokenKind::Question) {
            // The colon closes the middle part, so it can be a full expression, even an
            // assignment, without parentheses.
            QZNodePtr middle = parseExpression();
            expect(QZTokenKind::Colon);
            // Minimum 2 accepts another conditional but no assignment: "a ? b : c ? d : e" nests
            // to the right, while in "a ? b : c = d" the last part ends at c.
            QZNodePtr last = parseExprWithMinPrec(2);
            left = makeNode<QZTernaryExprNode>(std::move(left), std::move(middle),
                                                       std::move(last), op.location());
        } else if (op.isAssignmentOperator()) {
            // parsePrimary has no case for "{" or "[", so an initialiser must be recognised before
            // the expression parser is called. Otherwise the right side is parsed with the
            // assignment's own level, 1, so "a = b = c" becomes a = (b = c).
            QZNodePtr rhs = (check(QZTokenKind::LBrace) || check(QZTokenKind::LBracket))
                                ? parseInitialiser()
                                : parseExprWithMinPrec(info.precedence);
            left = makeNode<QZAssignExprNode>(assignOpFromToken(op), std::move(left),
                                                      std::move(rhs), op.location());
        } else {
            // Called after the percent sign is consumed and before the right operand is parsed,
            // while the current token is still the one that follows the sign.
            if (op.type() == QZTokenKind::Percent) warnOfLeadingZeroAfterPercent(op);
            // Asking for one level more keeps an equal operator out of the right operand, which
            // makes chains group to the left.
            int32_t next = info.rightAssociative ? info.precedence : info.precedence + 1;
            QZNodePtr right = parseExprWithMinPrec(next);
            left = buildBinaryExpr(op, std::move(left), std::move(right));
        }
    }
}

// Prefix operators nest by recursion, so "-~x" is the negation of the complement. The postfix
// chain is parsed innermost and so binds tighter: "-a[i]" negates the element.
QZNodePtr QZParser::parseUnary() {
    // A long run of prefix operators recurses without passing through parseExprWithMinPrec, so
    // this method needs a nesting guard of its own.
    NestingGuard guard(*this);
    if (guard.tooDeep()) return nullptr;

    const QZToken& token = currentToken();
    if (auto op = prefixOpFromToken(token.type())) {
        QZSourceLocation location = token.location();
        advance();
        QZNodePtr operand = parseUnary();
        return makeNode<QZUnaryExprNode>(*op, std::move(operand), location);
    }
    return parsePostfix();
}

QZNodePtr QZParser::parsePostfix() { return parsePostfixFrom(parsePrimary()); }

// Wraps e once for each suffix, so the last suffix written becomes the outermost node: "a.f(1)[0]"
// is a subscript of a method call on a. It is separate from parsePostfix so that "inline:" can run
// the chain on a primary it has parsed itself.
QZNodePtr QZParser::parsePostfixFrom(QZNodePtr e) {
    if (!e) return nullptr;
    for (;;) {
        const QZToken& t = currentToken();
        switch (t.type()) {
            case QZTokenKind::PlusPlus:
            case QZTokenKind::MinusMinus: {
                advance();
                QZPostfixOp op = t.type() == QZTokenKind::PlusPlus ? QZPostfixOp::Increment
                                                                   : QZPostfixOp::Decrement;
                e = makeNode<QZPostfixExprNode>(op, std::move(e), t.location());
                break;
            }
            case QZTokenKind::LBracket: {
                advance();
                // A bound that is left out stays null: "a[..3]" has no start and "a[2..]" has no
                // end. Two dots leave inclusive false, three dots set it.
                QZNodePtr start, end;
                bool isSlice = false, inclusive = false;
                if (!check(QZTokenKind::DotDot) && !check(QZTokenKind::Ellipsis)) {
                    start = parseExpression();
                }
                if (check(QZTokenKind::DotDot) || check(QZTokenKind::Ellipsis)) {
                    inclusive = check(QZTokenKind::Ellipsis);
                    advance();
                    isSlice = true;
                    // A closing bracket right after the dots means an open end. Calling
                    // parseExpression there would report the bracket as an unexpected token.
                    if (!check(QZTokenKind::RBracket)) end = parseExpression();
                }
                expect(QZTokenKind::RBracket);
                if (isSlice) {
                    e = makeNode<QZSliceExprNode>(std::move(e), std::move(start),
                                                          std::move(end), inclusive, t.location());
                } else {
                    e = makeNode<QZSubscriptExprNode>(std::move(e), std::move(start),
                                                              t.location());
                }
                break;
            }
            case QZTokenKind::Dot:
            case QZTokenKind::Arrow: {
                advance();
                // A method may be named after the reference keywords.
                const QZToken* name = parser_words::isRefOpKeyword(currentToken().type())
                                          ? &advance()
                                          : expect(QZTokenKind::Identifier);
                // Without a name the dot or arrow is already consumed and e stays as it was, so
                // the chain goes on from the base.
                if (name) {
                    e = makeNode<QZMemberAccessNode>(std::move(e), QZSharedName(*name),
                                                             t.type() == QZTokenKind::Arrow,
                                                             t.location());
                }
                break;
            }
            case QZTokenKind::LParen:
            case QZTokenKind::DoubleLParen: {
                // When the token is "((", match takes only its first half, and the second opens
                // the first argument, as in "f((a) + b)".
                match(QZTokenKind::LParen);
                QZNodeList args = parseArgList();
                expect(QZTokenKind::RParen);
                // The member access built on the previous turn is taken apart again: its base and
                // name move into one method call node.
                if (auto member = QZNodeCast<QZMemberAccessNode>(e)) {
                    e = makeNode<QZMethodCallExprNode>(member->base(), member->sharedMemberName(),
                                                               std::move(args), t.location());
                } else if (auto ident = QZNodeCast<QZIdentifierNode>(e)) {
                    e = makeNode<QZCallExprNode>(ident->sharedIdentName(), std::move(args),
                                                         t.location());
                } else {
                    e = makeNode<QZCallExprNode>(QZCallExprNode::kIndirectCallee,
                                                         std::move(args), t.location());
                }
                break;
            }
            default:
                return e;
        }
    }
}

// Expects the opening parenthesis to be consumed and leaves the closing one to the caller. An
// argument that fails to parse is left out, so after an error the list may be shorter than what
// was written.
QZNodeList QZParser::parseArgList() {
    QZNodeList args;
    if (check(QZTokenKind::RParen)) return args;
    if (QZNodePtr arg = parseExpression()) args.push_back(std::move(arg));
    while (match(QZTokenKind::Comma)) {
        if (QZNodePtr arg = parseExpression()) args.push_back(std::move(arg));
    }
    return args;
}

// Turns the type given to va_arg into the name of a typed intrinsic, for example "va_arg_u16" for
// U16. A missing type gives an empty result silently, an unsupported one reports an error first;
// parsePrimary then falls back to plain "va_arg".
std::optional<std::string> QZParser::vaArgTypedCalleeForType(const QZTypePtr& type,
                                                             const QZSourceLocation& location) {
    if (!type) return std::nullopt;
    if (type->kind() == QZTypeKind::Pointer) {
        auto pointer = std::dynamic_pointer_cast<QZPointerType>(type);
        // Pointers to structs get their own name because parsePrimary also attaches the struct
        // type to the call. Other pointers, including those with no pointee type, share
        // "va_arg_ptr".
        if (pointer && pointer->pointeeType() && pointer->pointeeType()->kind() == QZTypeKind::Struct) {
            return std::string("va_arg_struct_ptr");
        }
        return std::string("va_arg_ptr");
    }
    switch (type->kind()) {
        case QZTypeKind::I8: return std::string("va_arg_i8");
        case QZTypeKind::U8: return std::string("va_arg_u8");
        case QZTypeKind::I16: return std::string("va_arg_i16");
        case QZTypeKind::U16: return std::string("va_arg_u16");
        case QZTypeKind::I32: return std::string("va_arg_i32");
        case QZTypeKind::U32: return std::string("va_arg_u32");
        case QZTypeKind::Float: return std::string("va_arg_float");
        case QZTypeKind::Double: return std::string("va_arg_double");
        default:
            error(QZFormat("va_arg: no typed intrinsic for type '%@'", type->displayName()), location);
            return std::nullopt;
    }
}

// Parses the innermost operand. Cases that leave the switch with break, such as "inline" without a
// colon, meet at the general error at the end.
QZNodePtr QZParser::parsePrimary() {
    // By reference: a split "((" below replaces this entry with a "(" at the same location.
    const QZToken& t = currentToken();
    const QZSourceLocation& at = t.location();
    switch (t.type()) {
        case QZTokenKind::Inline:
            if (peekToken(1).type() == QZTokenKind::Colon) {
                // "inline:" may repeat, each one a level of recursion.
                NestingGuard guard(*this);
                if (guard.tooDeep()) return nullptr;
                advance();
                advance();
                // The postfix chain must run before the flag is set, since parsePrimary alone
                // would return just a for "inline: a.f(1)". Only the outermost call is marked: in
                // "inline: f(1).g(2)" that is g. A result that is no call is returned unmarked.
                QZNodePtr result = parsePostfixFrom(parsePrimary());
                if (auto call = QZNodeCast<QZCallExprNode>(result)) call->setForceInline(true);
                if (auto call = QZNodeCast<QZMethodCallExprNode>(result)) call->setForceInline(true);
                return result;
            }
            break;
        case QZTokenKind::IntegerLiteral:
        {
            advance();
            return makeNode<QZLiteralIntNode>(t, at);
        }
        case QZTokenKind::Percent:
            // After a cast or `step`, whose last token ends an operand for the lexer too.
            if (std::optional<QZToken> number = binaryNumberAtPercent()) {
                // Here the percent sign and its digits are two tokens, hence two steps.
                advance();
                advance();
                return makeNode<QZLiteralIntNode>(*number, at);
            }
            // Both tokens are skipped after the error, so the digits are not read again as a
            // number of their own.
            if (const std::string digits = otherDigitsAtPercent(); !digits.empty()) {
                error(QZFormat("'%%%@' is not a binary number (digits 0 and 1 only)", digits), at);
                advance();
                advance();
                return nullptr;
            }
            break;
        case QZTokenKind::FloatLiteral: {
            advance();
            const QZFloatImage image = t.floatData().value_or(QZFloatImage{});
            // The size of the encoded image decides whether the text is evaluated as a double. The
            // node then holds the image, the value for the host and the spelling from the source.
            const double ieee =
                QZFloatLiteralValueOfText(t.value(), image.size() == QZFloatEncoding::kDoubleSize).ieee;
            auto literal = makeNode<QZLiteralFloatNode>(image, at, ieee);
            literal->setWrittenText(t.value());
            return literal;
        }
        case QZTokenKind::CharLiteral:
            advance();
            // Only the low eight bits are kept: a value of 0x141 would be stored as 0x41.
            return makeNode<QZLiteralCharNode>(static_cast<uint8_t>(t.intValue() & 0xFF), at);
        case QZTokenKind::StringLiteral:
            advance();
            return makeNode<QZLiteralStringNode>(t.value(), at);
        case QZTokenKind::True:
        case QZTokenKind::False:
            advance();
            return makeNode<QZLiteralBoolNode>(t.type() == QZTokenKind::True, at);
        case QZTokenKind::New: {
            advance();
            // Stays empty when no type name follows. The failed expect deals with that, and
            // parsing goes on with the optional parts.
            std::optional<std::string> className;
            if (currentToken().isTypeKeyword() || check(QZTokenKind::Identifier)) {
                className = advance().value();
            } else {
                expect(QZTokenKind::Identifier);
            }
            // The order is fixed: a count in brackets first, then arguments in parentheses, each
            // optional. A null count means that no brackets were written or that the expression in
            // them failed.
            QZNodePtr count;
            if (match(QZTokenKind::LBracket)) {
                count = parseExpression();
                expect(QZTokenKind::RBracket);
            }
            QZNodeList args;
            if (check(QZTokenKind::LParen)) {
                match(QZTokenKind::LParen);
                args = parseArgList();
                expect(QZTokenKind::RParen);
            }
            return makeNode<QZNewExprNode>(std::move(className), std::move(args),
                                                   std::move(count), at);
        }
        case QZTokenKind::Delete:
        case QZTokenKind::Retain:
        case QZTokenKind::Release:
            // Before a parenthesis these keywords act as plain names. The "(" is only looked at,
            // not consumed, so parsePostfixFrom finds it next and builds a call with the keyword
            // as its callee.
            if (peekToken(1).type() == QZTokenKind::LParen) {
                advance();
                return makeNode<QZIdentifierNode>(QZSharedName(t), at);
            }
            error(QZFormat("unexpected '%@' in expression", t.value()), at);
            return nullptr;
        case QZTokenKind::Sizeof: {
            advance();
            expect(QZTokenKind::LParen);
            QZSizeofExprNode::Operand operand;
            // The question is asked once "(" is consumed, as for casts below. The operand then
            // holds either a type or an expression.
            if (bracketHoldsOnlyAType()) {
                operand = parseType();
            } else {
                operand = parseExpression();
            }
            expect(QZTokenKind::RParen);
            return makeNode<QZSizeofExprNode>(std::move(operand), at);
        }
        case QZTokenKind::Identifier: {
            advance();
            if (!check(QZTokenKind::LParen)) return makeNode<QZIdentifierNode>(QZSharedName(t), at);
            match(QZTokenKind::LParen);
            // The opening parenthesis is already consumed when the constructor call parser takes
            // over.
            if (t.value() == "super" || t.value() == "this") return parseConstructorCallOfJava(t);
            if (t.value() != "va_arg") {
                QZNodeList args = parseArgList();
                expect(QZTokenKind::RParen);
                return makeNode<QZCallExprNode>(QZSharedName(t), std::move(args), at);
            }
            // The second argument of va_arg is a type, which parseArgList cannot read, so the list
            // is parsed by hand. The type never enters args: it survives only in the callee name
            // and, for a struct pointer, in the type set on the call.
            QZNodeList args;
            if (QZNodePtr operand = parseExpression()) args.push_back(std::move(operand));
            expect(QZTokenKind::Comma);
            std::optional<std::string> callee;
            QZTypePtr structType;
            if (isTypeStart(currentToken())) {
                // Taken before parseType moves on, so that an error about the type points at its
                // start.
                QZSourceLocation typeAt = currentLocation();
                QZTypePtr type = parseType();
                callee = vaArgTypedCalleeForType(type, typeAt);
                if (callee && *callee == "va_arg_struct_ptr") {
                    // The static cast holds because this callee name is returned only after a
                    // dynamic cast to the pointer type has succeeded.
                    structType = std::static_pointer_cast<QZPointerType>(type)->pointeeType();
                }
            }
            expect(QZTokenKind::RParen);
            auto call = makeNode<QZCallExprNode>(callee.value_or("va_arg"), std::move(args), at);
            call->setVaArgStructType(structType);
            return call;
        }
        case QZTokenKind::LParen:
        case QZTokenKind::DoubleLParen: {
            match(QZTokenKind::LParen);
            if (bracketHoldsOnlyAType()) {
                QZTypePtr type = parseType();
                // A "?" after the type marks the cast as failable. It is consumed here and so
                // never reaches the loop that handles the conditional operator.
                bool failable = match(QZTokenKind::Question);
                expect(QZTokenKind::RParen);
                // The operand is a unary expression: "(T)a + b" casts only a, while "(T)a.b" casts
                // the member, since the postfix chain belongs to the operand.
                QZNodePtr operand = parseUnary();
                auto cast = makeNode<QZCastExprNode>(std::move(type), std::move(operand), at);
                cast->setIsFailable(failable);
                return cast;
            }
            // The parenthesis is one level of what the program wrote, counted already by the
            // parseUnary that reached it: the expression inside is not a second one.
            --nestingDepth_;
            // The decrement before this call and the increment after it must stay paired. A return
            // placed between them would leave the nesting count one too low for the rest of the
            // parse.
            QZNodePtr inner = parseExpression();
            ++nestingDepth_;
            expect(QZTokenKind::RParen);
            // No node is made for the parentheses, so for a binary expression this mark is the
            // only trace that they were written.
            if (auto binary = QZNodeCast<QZBinaryExprNode>(inner)) binary->setWrittenInParentheses();
            return inner;
        }
        default:
            break;
    }
    error(QZFormat("Unexpected token '%@' in expression", t.value()), at);
    if (t.type() == QZTokenKind::Plus) {
        // qz has no prefix '+'. A C programmer writes one before a number, and a macro whose
        // replacement starts with '+' (`#define STEP +2`) puts one after the operator before it.
        diagnostics_.emitNote("qz has no prefix '+': leave it out ('x + 2'; a macro's replacement '+2' is written "
                              "'2')",
                              at);
    }
    // Steps over the offending token, so that a caller that tries again does not meet it a second
    // time.
    advance();
    return nullptr;
}
