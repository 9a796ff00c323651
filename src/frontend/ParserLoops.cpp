// The for statement and the inline assembly block.
//
// A for-in loop over a range never reaches later stages as such: it is rewritten here into a
// three-clause loop with a declared loop variable, a comparison chosen by direction and
// inclusiveness, and a compound assignment by the step's magnitude; the loop keeps its step, so
// that it ends where the next step would leave the variable's type. Every node of the rewrite
// stands at the word "for".
//
// Inline assembly arrives as tokens; the block joins them back into lines: tokens of one
// source line form one line, separated by single blanks except around the joints of operands
// ("#$05", "($80),Y", "label+1") and before a label's colon ("top: DEX").
#include <cstdlib>
#include <algorithm>
#include <cctype>
#include <optional>

#include "common/Format.h"
#include "frontend/Parser.h"
#include "frontend/ParserWords.h"

namespace {

bool fitsU8(int64_t v) { return v >= 0 && v <= 255; }

uint64_t magnitude(int64_t v) {
    return v < 0 ? 0ULL - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
}

// An integer literal, or the negation of one (`-128` parses as a minus applied to 128).
std::optional<int64_t> literalValue(const QZNodePtr& node) {
    if (auto literal = QZNodeCast<QZLiteralIntNode>(node)) return literal->intValue();
    if (auto negation = QZNodeCast<QZUnaryExprNode>(node);
        negation && negation->op() == QZUnaryOp::Negate) {
        if (auto operand = QZNodeCast<QZLiteralIntNode>(negation->operand())) {
            return static_cast<int64_t>(0ULL - static_cast<uint64_t>(operand->intValue()));
        }
    }
    return std::nullopt;
}

}  // namespace

QZNodePtr QZParser::parseFor() {
    QZSourceLocation at = advance().location();
    // Python's `for i in range(10) {`: one error, and the loop is not read on without its
    // parentheses.
    if (!check(QZTokenKind::LParen) && !check(QZTokenKind::DoubleLParen)) {
        error(QZFormat("Expected '(' but found '%@'", currentToken().value()), currentLocation());
        if (check(QZTokenKind::Identifier) && peekToken(1).type() == QZTokenKind::In) {
            diagnostics_.emitNote(QZFormat("qz writes a loop over numbers with a type and a range, in parentheses: "
                                           "'for (u8 %@ in 0..n)' (n not included)",
                                           currentToken().value()),
                                  currentLocation());
        }
        return nullptr;
    }
    expect(QZTokenKind::LParen);
    // `for (int i = 0; ...)`: the type is reported once and the loop read on without it, so
    // the rest of the line gives no errors of its own.
    if (looksLikeUnknownTypeStart()) {
        reportUnknownType(currentToken());
        advance();
        while (check(QZTokenKind::At) || check(QZTokenKind::Star)) advance();
    }

    uint64_t saved = pos_;
    if (isTypeStart(currentToken())) parseTypeListLookahead();
    // `for (u8 v : arr)` is a for-in written as in Java: read as one, and told so.
    bool isForIn = check(QZTokenKind::Identifier) &&
                   (peekToken(1).type() == QZTokenKind::In || peekToken(1).type() == QZTokenKind::Colon);
    pos_ = saved;

    QZNodePtr loop = isForIn ? parseForIn(at) : parseForThreeClause(at);
    forgetNamesOutOfReach();  // the loop's counters
    return loop;
}

QZNodePtr QZParser::parseForIn(const QZSourceLocation& at) {
    QZTypePtr type;
    if (isTypeStart(currentToken())) type = parseType();
    auto nameToken = expect(QZTokenKind::Identifier);
    if (nameToken && type) refuseNameOfAType(*nameToken, "variable", true);
    QZSharedName name = nameToken ? QZSharedName(*nameToken) : QZSharedName("_");
    if (check(QZTokenKind::Colon)) {
        error("Expected 'in' but found ':'", currentLocation());
        diagnostics_.emitNote("qz writes a for-each loop with 'in': 'for (u8 v in arr)'", currentLocation());
        advance();
    } else {
        expect(QZTokenKind::In);
    }
    QZNodePtr start = parseExpression();

    if (!check(QZTokenKind::DotDot) && !check(QZTokenKind::Ellipsis)) {
        expect(QZTokenKind::RParen);
        QZNodePtr body = parseBodyStatement();
        auto loopVar = makeNode<QZVariableDeclNode>(std::move(name), type, nullptr, at);
        return makeNode<QZForInNode>(loopVar, std::move(start), std::move(body), at);
    }
    return parseForRange(at, std::move(name), std::move(type), std::move(start));
}

QZNodePtr QZParser::parseForRange(const QZSourceLocation& at, QZSharedName name, QZTypePtr type,
                                  QZNodePtr start) {
    bool inclusive = check(QZTokenKind::Ellipsis);
    advance();
    QZNodePtr end = parseExpression();

    std::optional<int64_t> step;
    if (check(QZTokenKind::Identifier) && currentToken().value() == "step") {
        advance();
        step = literalValue(parseExpression());
        if (!step) {
            error("for-in range step must be a compile-time integer literal (e.g. `step 2`, `step -1`)",
                  at);
            step = 1;
        }
        if (*step == 0) {
            error("for-in range step cannot be zero — the loop would never make progress", at);
            step = 1;
        }
    }

    expect(QZTokenKind::RParen);
    QZNodePtr body = parseBodyStatement();

    std::optional<int64_t> startLiteral = literalValue(start);
    std::optional<int64_t> endLiteral = literalValue(end);
    bool literalBounds = startLiteral && endLiteral;
    int64_t s = literalBounds ? *startLiteral : 0;
    int64_t e = literalBounds ? *endLiteral : 0;

    bool descending = false;
    if (step) {
        descending = *step < 0;
        if (literalBounds) {
            if (descending && !(s > e || (inclusive && s == e))) {
                error("for-in range with negative step requires start >= end (start > end for `..`); "
                      "the loop body would never run",
                      at);
            } else if (!descending && !(s < e || (inclusive && s == e))) {
                error("for-in range with positive step requires start <= end (start < end for `..`); "
                      "the loop body would never run",
                      at);
            }
        }
    } else {
        descending = literalBounds && e < s;
        step = descending ? -1 : 1;
    }
    uint64_t stepMagnitude = magnitude(*step);

    if (!type) {
        if (literalBounds && fitsU8(s) && fitsU8(e) && stepMagnitude <= 255) {
            type = typeTable_->typeForName("u8");
            if (!type) type = QZType::u8Type();
        } else {
            error("for-in range loop variable needs an explicit type when bounds aren't u8 literals "
                  "(e.g. `for (u16 i in 0..1000)`)",
                  at);
            type = typeTable_->typeForName("u16");
            if (!type) type = QZType::u16Type();
        }
    }

    QZBinaryOp comparison = descending ? (inclusive ? QZBinaryOp::Ge : QZBinaryOp::Gt)
                                       : (inclusive ? QZBinaryOp::Le : QZBinaryOp::Lt);
    // The three nodes naming the loop variable share the token's name.
    const QZSharedName loopName(std::move(name));
    auto loopVar = makeNode<QZVariableDeclNode>(loopName, type, start, at);
    auto condition = makeNode<QZBinaryExprNode>(
        comparison, makeNode<QZIdentifierNode>(loopName, at), end, at);
    auto increment = makeNode<QZAssignExprNode>(
        descending ? QZAssignOp::SubAssign : QZAssignOp::AddAssign,
        makeNode<QZIdentifierNode>(loopName, at),
        makeNode<QZLiteralIntNode>(static_cast<int64_t>(stepMagnitude), at), at);
    auto loop = makeNode<QZForCStyleNode>(loopVar, condition, increment, std::move(body), at);
    loop->setRangeStep(descending ? -static_cast<int64_t>(stepMagnitude) : static_cast<int64_t>(stepMagnitude));
    return loop;
}

QZNodePtr QZParser::parseForThreeClause(const QZSourceLocation& at) {
    QZNodePtr init;
    if (!check(QZTokenKind::Semicolon)) {
        if (isTypeStart(currentToken())) {
            QZTypePtr type = parseType();
            auto nameToken = expect(QZTokenKind::Identifier);
            if (nameToken) refuseNameOfAType(*nameToken, "variable", true);
            QZNodePtr value;
            if (match(QZTokenKind::Assign)) value = parseInitialiser();
            QZSharedName name = nameToken ? QZSharedName(*nameToken) : QZSharedName("_");
            init = makeNode<QZVariableDeclNode>(std::move(name), type, value, at);
            // `for (i32 i = 0, j = 10; ...)`: more counters of the one type, as a declaration
            // statement lists them.
            if (check(QZTokenKind::Comma) && peekToken(1).type() == QZTokenKind::Identifier) {
                QZNodeList declarations{init};
                while (match(QZTokenKind::Comma)) {
                    auto next = expect(QZTokenKind::Identifier);
                    if (!next) break;
                    refuseNameOfAType(*next, "variable", true);
                    QZNodePtr nextValue;
                    if (match(QZTokenKind::Assign)) nextValue = parseInitialiser();
                    declarations.push_back(
                        makeNode<QZVariableDeclNode>(QZSharedName(*next), type, nextValue, next->location()));
                }
                auto list = makeNode<QZBlockNode>(std::move(declarations), at);
                list->setIsDeclList(true);
                init = list;
            }
        } else {
            init = parseExpression();
        }
    }
    reportCommaInForHeader(QZTokenKind::Semicolon);
    expect(QZTokenKind::Semicolon);
    QZNodePtr condition;
    if (!check(QZTokenKind::Semicolon)) condition = parseExpression();
    reportCommaInForHeader(QZTokenKind::Semicolon);
    expect(QZTokenKind::Semicolon);
    QZNodePtr increment;
    if (!check(QZTokenKind::RParen)) increment = parseExpression();
    reportCommaInForHeader(QZTokenKind::RParen);
    expect(QZTokenKind::RParen);

    bool forceUnroll = false;
    if (match(QZTokenKind::Colon)) {
        while (check(QZTokenKind::Identifier)) {
            const QZToken& word = advance();
            if (parser_words::asciiLowercase(word.value()) == "unroll") {
                forceUnroll = true;
            } else {
                diagnostics_.emitWarning(QZFormat("Unknown loop annotation '%@'", word.value()),
                                         QZWarningCategory::UnknownAnnotation, word.location());
            }
            if (!match(QZTokenKind::Comma)) break;
        }
    }

    QZNodePtr body = parseBodyStatement();
    auto loop = makeNode<QZForCStyleNode>(std::move(init), std::move(condition),
                                                  std::move(increment), std::move(body), at);
    loop->setForceUnroll(forceUnroll);
    return loop;
}

QZNodeRef<QZAsmBlockNode> QZParser::parseAsmBlock() {
    QZSourceLocation at = advance().location();
    expectBlockOpen();

    std::vector<std::string> lines;
    std::vector<QZAsmBlockNode::LineStart> starts;
    std::string text;
    uint64_t lastLine = currentToken().location().line();
    // Where the last word ended on its line: a ':' written right after a word is a label's.
    std::optional<uint64_t> wordEnd;
    // Where a '>' that opens a line ended: a name right after it is a label's (">lp:").
    std::optional<uint64_t> labelMarkEnd;
    // Where the last token ended on its line: a '+' keeps the blanks written around it, so that
    // another assembler's anonymous labels ("BNE +", "+ RTS") reach qza as written, where qza
    // names its own form for them.
    std::optional<uint64_t> tokenEnd;
    while (!checkBlockClose() && !check(QZTokenKind::EndOfFile)) {
        const QZToken& token = advance();
        uint64_t line = token.location().line();
        if (line != lastLine && !text.empty()) {
            lines.push_back(std::move(text));
            text.clear();
        }
        const std::string& piece = token.value();
        if (text.empty() && !piece.empty()) starts.push_back({line, token.location().column()});
        if (!text.empty()) {
            char last = text.back();
            const bool touches = line == lastLine && tokenEnd == token.location().column();
            bool joinsLeft = last == '#' || last == '.' || last == ',' || (last == '+' && touches) ||
                             (line == lastLine && labelMarkEnd == token.location().column());
            // A label's ':' stays on its name: qza reads " : " as a break between two statements,
            // so "top : DEX" would leave "top" a statement of its own. A ':' written apart from
            // the word before it is that break ("LDA #3 : STA v") and keeps its blanks.
            const bool labelColon = piece == ":" && line == lastLine && wordEnd == token.location().column();
            // "values.b", a '.' label named under its plain label, stays one name.
            const bool qualifies = piece.front() == '.' && touches && wordEnd == token.location().column();
            bool joinsRight = !piece.empty() && (piece.front() == ',' || (piece.front() == '+' && touches) ||
                                                 labelColon || qualifies);
            if (!joinsLeft && !joinsRight) text += ' ';
        }
        text += piece;
        const bool isWord = token.type() != QZTokenKind::StringLiteral && !piece.empty() &&
                            std::all_of(piece.begin(), piece.end(), [](char c) {
                                return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                            });
        wordEnd = isWord ? std::optional<uint64_t>(token.location().column() + piece.size()) : std::nullopt;
        tokenEnd = token.type() == QZTokenKind::StringLiteral ? std::nullopt
                                                               : std::optional<uint64_t>(token.location().column() + piece.size());
        labelMarkEnd = piece == ">" && text == ">" ? std::optional<uint64_t>(token.location().column() + 1) : std::nullopt;
        lastLine = line;
    }
    if (!text.empty()) lines.push_back(std::move(text));
    expectBlockClose();

    auto node = makeNode<QZAsmBlockNode>(std::move(lines), at);
    node->setLineStarts(std::move(starts));
    if (check(QZTokenKind::Colon) && peekToken(1).type() == QZTokenKind::Identifier &&
        peekToken(1).value() == "clobbers") {
        advance();
        advance();
        parseClobbers(*node);
    }
    return node;
}

void QZParser::parseClobbers(QZAsmBlockNode& node) {
    expect(QZTokenKind::LParen);
    int64_t bits = 0;
    bool first = true;
    while (!check(QZTokenKind::RParen) && !check(QZTokenKind::EndOfFile)) {
        if (!first) expect(QZTokenKind::Comma);
        first = false;
        const QZToken& name = advance();
        if (name.type() != QZTokenKind::Identifier || name.value().size() != 1) {
            error("clobbers() expects A, X or Y", name.location());
            break;
        }
        switch (name.value()[0]) {
            case 'A': case 'a': bits |= QZAsmBlockNode::kClobberA; break;
            case 'X': case 'x': bits |= QZAsmBlockNode::kClobberX; break;
            case 'Y': case 'y': bits |= QZAsmBlockNode::kClobberY; break;
            default:
                error(QZFormat("clobbers() expects A, X or Y, got '%@'", name.value()), name.location());
        }
    }
    expect(QZTokenKind::RParen);
    node.setUserClobbers(bits);
}
