// Habits of C and Java programmers that qz spells another way. The parser's message for such a
// line says what it expected; a note after it says what qz writes, read off the tokens around
// the place of the error (`0x41`, `n%10`, `u8 m[8][16]`, `const u8 k`, `do { } while`,
// `enum K { A, B }`, `'AB'`, `(x, y) = (y, x)`). A keyword written as a method's name is
// reported once, and the method is stepped over, rather than read as a field that goes wrong
// five times.
#include "common/Format.h"
#include "frontend/Parser.h"

namespace {

bool isKeywordKind(QZTokenKind kind) {
    switch (kind) {
#define QZ_KEYWORD_CASE(name, number, text, keyword) \
    case QZTokenKind::name:                           \
        return keyword;
        QZ_TOKEN_KINDS(QZ_KEYWORD_CASE)
#undef QZ_KEYWORD_CASE
    }
    return false;
}

bool isHexWord(const std::string& text) {
    if (text.size() < 2 || (text[0] != 'x' && text[0] != 'X')) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

bool standsRightAfter(const QZToken& before, const QZToken& after, size_t width) {
    return before.location().line() == after.location().line() &&
           before.location().column() + width == after.location().column();
}

// What a value on the left of an operator was written as, for a hint that repeats it.
std::string operandText(const QZToken& token) {
    if (token.type() == QZTokenKind::Identifier || token.type() == QZTokenKind::IntegerLiteral) return token.value();
    return "x";
}

}  // namespace

const QZToken* QZParser::tokenAt(uint64_t index) const { return index < tokens_.size() ? &tokens_[index] : nullptr; }

void QZParser::noteHabitAt(const QZSourceLocation& location) {
    const QZToken& here = currentToken();
    if (here.location().line() != location.line() || here.location().column() != location.column()) return;
    const QZToken* before = pos_ > 0 ? tokenAt(pos_ - 1) : nullptr;
    const QZToken* next = tokenAt(pos_ + 1);
    const QZTokenKind kind = here.type();
    auto note = [&](const std::string& text) { diagnostics_.emitNote(text, location); };

    if (parsingTupleSource_ && kind == QZTokenKind::Comma) {
        note("'(a, b) = ...' takes the results of one call; to swap two values go through a temporary: "
             "'u8 t = a; a = b; b = t;'");
        return;
    }
    if (!before) return;
    if (kind == QZTokenKind::Identifier && isHexWord(here.value()) && before->type() == QZTokenKind::IntegerLiteral &&
        before->value() == "0" && standsRightAfter(*before, here, 1)) {
        note(QZFormat("hex is written $%@", here.value().substr(1)));
        return;
    }
    if (kind == QZTokenKind::IntegerLiteral && here.value().size() > 1 && here.value().front() == '%') {
        note(QZFormat("'%@' reads as a binary number: write '%@ %% %@'", here.value(), operandText(*before),
                      here.value().substr(1)));
        return;
    }
    if (before->type() == QZTokenKind::Identifier && before->value() == "'") {
        note(QZFormat("a character literal holds one character: write '%@', or \"%@\" for a string",
                      here.value().substr(0, 1), here.value()));
        return;
    }
    if (before->type() == QZTokenKind::Identifier && before->value() == "const" &&
        (here.isTypeKeyword() || here.type() == QZTokenKind::Identifier)) {
        const QZToken* name = next && next->type() == QZTokenKind::Identifier ? next : nullptr;
        const QZToken* value = name ? tokenAt(pos_ + 3) : nullptr;
        const bool initialised = value && tokenAt(pos_ + 2)->type() == QZTokenKind::Assign;
        note(QZFormat("qz has no 'const': write '#define %@ %@' for a constant", name ? name->value() : "NAME",
                      initialised ? value->value() : std::string("value")));
        return;
    }
    if (before->type() == QZTokenKind::Identifier && before->value() == "do" && kind == QZTokenKind::LBrace) {
        note("qz has no do-while loop: write 'while (true) { ...; if (!(condition)) { break; } }'");
        return;
    }
    if (kind == QZTokenKind::LBrace && before->type() == QZTokenKind::Identifier && pos_ >= 2 &&
        tokenAt(pos_ - 2)->type() == QZTokenKind::Enum) {
        std::string members;
        for (uint64_t i = pos_ + 1; i < tokens_.size() && tokens_[i].type() != QZTokenKind::RBrace &&
                                    tokens_[i].type() != QZTokenKind::EndOfFile;
             ++i) {
            const QZToken& member = tokens_[i];
            members += member.type() == QZTokenKind::Comma ? ", "
                       : member.type() == QZTokenKind::Assign ? " = "
                                                               : member.value();
        }
        note(QZFormat("an enum lists its members in brackets: 'enum %@ = [%@];'", before->value(), members));
        return;
    }
    if (kind == QZTokenKind::LBracket && before->type() == QZTokenKind::RBracket && pos_ >= 5 &&
        tokenAt(pos_ - 3)->type() == QZTokenKind::LBracket && tokenAt(pos_ - 4)->type() == QZTokenKind::Identifier) {
        const QZToken& outer = *tokenAt(pos_ - 2);
        const QZToken& name = *tokenAt(pos_ - 4);
        const QZToken& element = *tokenAt(pos_ - 5);
        const std::string inner = next ? next->value() : std::string("N");
        note(QZFormat("an array of arrays is declared through a type for its rows: 'typedef %@[%@] Row;' then "
                      "'Row %@[%@];'",
                      element.value(), inner, name.value(), outer.value()));
    }
}

bool QZParser::skipMethodNamedByKeyword() {
    // `void use() { ... }`: a result type of one word or a pointer to one, then a keyword and "(".
    uint64_t at = pos_;
    if (!isTypeStart(tokens_[at]) && tokens_[at].type() != QZTokenKind::Void) return false;
    ++at;
    while (at < tokens_.size() && tokens_[at].type() == QZTokenKind::At) ++at;
    const QZToken* name = tokenAt(at);
    const QZToken* open = tokenAt(at + 1);
    if (!name || !open || !isKeywordKind(name->type()) || name->isTypeKeyword() ||
        (open->type() != QZTokenKind::LParen && open->type() != QZTokenKind::DoubleLParen)) {
        return false;
    }
    error(QZFormat("Expected '%@' but found '%@'", QZTokenTypeName(QZTokenKind::Identifier), name->value()),
          name->location());
    diagnostics_.emitNote(QZFormat("'%@' is a keyword of qz and cannot name a method: choose another name",
                                   name->value()),
                          name->location());
    // Past the parameter list and the body (or the ';' of a declaration), braces balanced.
    pos_ = at + 1;
    int depth = 0;
    while (!check(QZTokenKind::EndOfFile)) {
        const QZTokenKind kind = currentToken().type();
        advance();
        if (kind == QZTokenKind::LBrace) ++depth;
        if (kind == QZTokenKind::RBrace && --depth <= 0) break;
        if (kind == QZTokenKind::Semicolon && depth == 0) break;
    }
    return true;
}
