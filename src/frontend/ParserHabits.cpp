// Habits of C and Java programmers that qz spells another way. The parser's message for such a
// line says what it expected; a note after it says what qz writes, read off the tokens around
// the place of the error (`0x41`, `n%10`, `u8 m[8][16]`, `const u8 k`, `do { } while`,
// `enum K { A, B }`, `'AB'`, `(x, y) = (y, x)`). A keyword written as a method's name is
// reported once, and the method is stepped over, rather than read as a field that goes wrong
// five times.
#include "common/Format.h"
#include "frontend/ExprNodes.h"
#include "frontend/Parser.h"

namespace {

// The token list macro expands to one case per kind, and each case returns that kind's own keyword
// flag, so a kind added to the list is covered here with no edit. The return after the switch
// serves a value that matches none of the cases.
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

// Takes the name left after the `0` of a C hex number: for `0x41` the tokens are `0` and `x41`,
// and `x41` passes. A bare `x` fails on its length and `xg` on its second character.
bool isHexWord(const std::string& text) {
    if (text.size() < 2 || (text[0] != 'x' && text[0] != 'X')) return false;
    for (size_t i = 1; i < text.size(); ++i) {
        // The cast matters for bytes above 127: std::isxdigit has undefined behaviour for a
        // negative argument other than EOF, which a signed char could give.
        if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

// The same test for `0b101`, whose second token is `b101`. The search starts at index 1 to pass
// over the letter, and the length test keeps a lone `b` out, since the search would find nothing
// to object to in it.
bool isBinaryWord(const std::string& text) {
    return text.size() >= 2 && (text[0] == 'b' || text[0] == 'B') &&
           text.find_first_not_of("01", 1) == std::string::npos;
}

// The caller gives the width of the first token as it stands in the source. A token at column 5
// with width 1 touches one at column 6; with a blank between them the second is at column 7 and
// the answer is false.
bool standsRightAfter(const QZToken& before, const QZToken& after, size_t width) {
    return before.location().line() == after.location().line() &&
           before.location().column() + width == after.location().column();
}

// What a value on the left of an operator was written as, for a hint that repeats it.
std::string operandText(const QZToken& token) {
    if (token.type() == QZTokenKind::Identifier || token.type() == QZTokenKind::IntegerLiteral) return token.value();
    // An operand that ends in another kind of token has no single word to repeat, so `(a + b)%10`
    // is answered with 'x % 10'.
    return "x";
}

// `1e3`, `1.5f`, `1UL`: C's ways of writing a number that qz reads as a number and then a name.
template <class Note>
bool noteNumberSuffix(const QZToken& number, const std::string& suffix, const Note& note) {
    // The suffix is tried as an exponent, then as `f`, then as C's integer letters. True means
    // that a note was given; false leaves the pair to the caller's later tests.
    const bool integer = number.type() == QZTokenKind::IntegerLiteral;
    // `1e6`, and `1e6d` for a double.
    const bool isDouble = suffix.size() > 2 && (suffix.back() == 'd' || suffix.back() == 'D');
    // Cuts off the closing `d` so that the digits can be tested alone: `e6d` gives the power `e6`,
    // while `e6` stays whole. The length test above keeps a two-letter word such as `ed` from
    // being cut down to a bare `e`.
    const std::string power = suffix.substr(0, suffix.size() - (isDouble ? 1 : 0));
    const bool exponent = power.size() > 1 && (power[0] == 'e' || power[0] == 'E') &&
                          power.find_first_not_of("0123456789", 1) == std::string::npos;
    // Only an integer before the exponent needs the added fraction: `1e3` becomes '1.0e3' for a
    // float, and `1e6d` becomes '1.0e6d' for a double.
    if (exponent && integer) {
        note(QZFormat("qz reads an exponent after a fraction only: write '%@.0e%@%@' for a %@", number.value(),
                      power.substr(1), isDouble ? "d" : "", isDouble ? "double" : "float"));
        return true;
    }
    // `5f` is answered with '5.0', since without a fraction it would be an integer, and `1.5f`
    // with '1.5'.
    if (suffix == "f" || suffix == "F") {
        note(QZFormat("a number takes no 'f' in qz: write '%@%@' (a number with a fraction is a float; 'd' after it "
                      "makes a double)",
                      number.value(), integer ? ".0" : ""));
        return true;
    }
    // What is left is C's `u` and `l` in either case, and only after an integer. The `x41` of
    // `0x41` and the `b101` of `0b101` are turned away here, which lets noteHabitAt reach its own
    // hex and binary answers.
    if (!integer || suffix.find_first_not_of("uUlL") != std::string::npos) return false;
    note(QZFormat("a number takes no '%@' in qz: write '%@'; the place it is stored gives its type, or a "
                  "cast: '(u32)%@'",
                  suffix, number.value(), number.value()));
    return true;
}

// Pairs a word of C or Java with the full text of its note. In the note, '%@' is a place that
// noteTypeOfAnotherLanguage fills in itself, not an argument of QZFormat.
struct ForeignType {
    const char* word;
    const char* note;
};

// Not every entry is a type: modifiers, `interface` and `goto` share the table because their notes
// are found the same way. Whoever adds a word should also look at isTypeOfAnotherLanguage, which
// answers true for each entry except `goto`.
constexpr ForeignType kForeignTypes[] = {
    {"int", "qz names its integers by sign and size: write 'i16' for a C int, or u8, i8, u16, u32, i32"},
    {"unsigned", "qz names its integers by sign and size: write 'u8', 'u16' or 'u32'"},
    {"signed", "qz names its integers by sign and size: write 'i8', 'i16' or 'i32'"},
    {"short", "qz names its integers by sign and size: write 'i16', or 'u16'"},
    {"long", "qz names its integers by sign and size: write 'i32' for a 32-bit integer, or 'u32'"},
    {"char", "a character is a byte in qz: write 'u8' ('A' is a u8), and 'string' for text"},
    {"byte", "a byte is 'u8' in qz"},
    {"boolean", "qz writes the type of true and false as 'bool'"},
    {"String", "qz writes the type of text as 'string'"},
    {"uint8_t", "qz writes this type 'u8'"},
    {"int8_t", "qz writes this type 'i8'"},
    {"uint16_t", "qz writes this type 'u16'"},
    {"int16_t", "qz writes this type 'i16'"},
    {"uint32_t", "qz writes this type 'u32'"},
    {"int32_t", "qz writes this type 'i32'"},
    {"public", "qz has no access modifiers: every field and method of a class is reachable; leave 'public' out"},
    {"private", "qz has no access modifiers: every field and method of a class is reachable; leave 'private' out"},
    {"protected",
     "qz has no access modifiers: every field and method of a class is reachable; leave 'protected' out"},
    {"final", "qz has no 'final': leave it out; a constant is '#define NAME value'"},
    {"goto", "qz has no goto: leave nested loops by a flag that each loop tests, or by returning from a "
             "function that holds them"},
    // `%@` stands for the name written after the word.
    {"interface", "qz writes an interface as a protocol: 'protocol %@ { ... }', which a class takes on as "
                  "'class C <%@>'"},
};

}  // namespace

// Expects pos_ to stand on the word itself, since the tokens after it are read from pos_ + 1 on.
// It adds notes only, moves nothing, and stays silent for a word that is neither in the table nor
// followed by '<' and a name.
void QZParser::noteTypeOfAnotherLanguage(const QZToken& word) {
    // `List<Box> boxes`: Java's generic collections.
    const QZToken* open = tokenAt(pos_ + 1);
    const QZToken* held = tokenAt(pos_ + 2);
    // This comes before the table so that any word with a type argument gets the answer about
    // generics, and only that one. `List<Box>` is told to use 'Box@[8] items;'.
    if (open && open->type() == QZTokenKind::Less && held && held->type() == QZTokenKind::Identifier) {
        diagnostics_.emitNote(QZFormat("qz has no generics: hold the objects in an array of pointers, '%@@[8] "
                                       "items;', or in a class of your own that keeps them",
                                       held->value()),
                              word.location());
        return;
    }
    for (const ForeignType& foreign : kForeignTypes) {
        if (word.value() != foreign.word) continue;
        std::string text = foreign.note;
        const QZToken* named = tokenAt(pos_ + 1);
        // Every '%@' in the note gets the same name: `interface Pet` fills both 'protocol Pet' and
        // 'class C <Pet>'. When no token follows the word, 'Name' stands in.
        for (size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at))
            text.replace(at, 2, named ? named->value() : std::string("Name"));
        diagnostics_.emitNote(text, word.location());
        // `char* s`: the pointer is spelt another way too.
        const QZToken* after = tokenAt(pos_ + 1);
        const QZToken* name = tokenAt(pos_ + 2);
        // A second note, placed on the star rather than on the word, so `char* s` is told both
        // about 'u8' and about 'T@ s'.
        if (after && after->type() == QZTokenKind::Star && name && name->type() == QZTokenKind::Identifier) {
            diagnostics_.emitNote(QZFormat("a pointer is written with '@' after its type: 'T@ %@'", name->value()),
                                  after->location());
        }
        return;
    }
}

// `goto` has a note in the table but starts a jump, not a declaration, so it is ruled out before
// the search. The comparison is exact: `String` matches, while `string` does not.
bool QZParser::isTypeOfAnotherLanguage(const QZToken& word) {
    if (word.type() != QZTokenKind::Identifier || word.value() == "goto") return false;
    for (const ForeignType& foreign : kForeignTypes) {
        if (word.value() == foreign.word) return true;
    }
    return false;
}

// The argument is the token that should have ended this part of the header. Nothing happens unless
// the parser stands on a comma and no error has been reported yet, so it can be called without a
// check of its own.
void QZParser::reportCommaInForHeader(QZTokenKind expected) {
    if (!check(QZTokenKind::Comma) || diagnostics_.hasFatalError()) return;
    error(QZFormat("Expected '%@' but found ','", QZTokenTypeName(expected)), currentLocation());
    diagnostics_.emitNote("qz has no comma operator: each part of a for header is one statement; set a second "
                          "variable before the loop and step it at the end of the body",
                          currentLocation());
    // The rest of the part is passed over, so that the header's other parts and the body read as
    // written and the one mistake gives one error.
    int depth = 0;
    // An opening brace ends the skip at any depth, because the loop's body starts there and an
    // unclosed parenthesis must not swallow it.
    while (!check(QZTokenKind::EndOfFile) && !check(QZTokenKind::LBrace)) {
        const QZTokenKind kind = currentToken().type();
        // At depth 0 these tokens belong to the header itself and are left for the caller. Inside
        // a nested call they are part of the text passed over.
        if (depth == 0 && (kind == expected || kind == QZTokenKind::RParen || kind == QZTokenKind::DoubleRParen ||
                           kind == QZTokenKind::Semicolon))
            break;
        // In `i = 0, f(j)) {` the skip reaches `))` at depth 1. Subtracting 2 would take the
        // header's own parenthesis as well and leave the depth at -1, so only one half is consumed
        // and the next turn stops at the other.
        if (kind == QZTokenKind::DoubleRParen && depth == 1) {
            match(QZTokenKind::RParen);  // its first half closes the inner parenthesis, the second the header
            depth = 0;
            continue;
        }
        if (kind == QZTokenKind::LParen) depth += 1;
        if (kind == QZTokenKind::DoubleLParen) depth += 2;
        if (kind == QZTokenKind::RParen) depth -= 1;
        if (kind == QZTokenKind::DoubleRParen) depth -= 2;
        advance();
    }
}

// Speaks up only if the statement's last token and the current one are on different lines of the
// same file. On false nothing has been reported, and the caller still has its own error to give.
bool QZParser::reportSemicolonMissingAtLineEnd() {
    // Tokens before firstKept() are not to be looked at, so the previous token must be at or after
    // that index.
    if (pos_ == 0 || pos_ <= tokens_.firstKept()) return false;
    const QZToken& last = tokens_[pos_ - 1];
    const QZToken& next = currentToken();
    if (next.type() == QZTokenKind::EndOfFile || last.location().line() >= next.location().line() ||
        last.location().filename() != next.location().filename())
        return false;
    // The value of a string comes without its quotes, so `"hi"` has size 2 but is 4 columns wide.
    // A character literal is counted as 3 columns, the character and two quotes. The sum gives the
    // column just past the token, where the ';' belongs.
    size_t width = last.value().size();
    if (last.type() == QZTokenKind::StringLiteral) width += 2;
    if (last.type() == QZTokenKind::CharLiteral) width = 3;
    const QZSourceLocation end(last.location().filename(), last.location().line(), last.location().column() + width);
    // The error goes straight to the diagnostics, so its place is recorded here by hand;
    // expectName compares against it to tell whether a word is left over from an error.
    lastErrorPos_ = pos_;
    diagnostics_.emitError(QZFormat("Expected ';' at the end of the statement (the next line begins with '%@')",
                                    next.value()),
                           end);
    return true;
}

// Reads the name of a declaration, with `what` naming its kind in the message. A reserved word is
// reported yet still returned as the name, so the caller must not take a non-null result as proof
// that there was no error.
const QZToken* QZParser::expectName(const char* what) {
    const QZToken& token = currentToken();
    const bool keyword = isKeywordKind(token.type());
    if (token.type() != QZTokenKind::Identifier && !keyword) return expect(QZTokenKind::Identifier);
    // Words can be reserved in two ways: as a keyword with a token kind of its own, or as a plain
    // identifier listed in reservedWords().
    const bool reserved = keyword || reservedWords().count(token.value()) > 0;
    // Right after an error the word may be what that error left behind (`const u8 x`): said once.
    const bool unwinding = diagnostics_.hasFatalError() && pos_ <= lastErrorPos_ + 1;
    // A keyword met while an earlier error is unwinding is not taken as a name, and expect()
    // answers for it. A reserved identifier in the same place is taken with no second message.
    if (keyword && unwinding) return expect(QZTokenKind::Identifier);
    if (reserved && !unwinding) {
        error(QZFormat("'%@' is a reserved word and cannot be used as a %@ name", token.value(), what),
              token.location());
    }
    // Taken as the name: the declaration reads on, its one error said.
    advance();
    // The reference was bound before advance(), so it still means the name and not the token after
    // it.
    return &token;
}

// Gives null past the end, so looking ahead needs only a null check. Looking back from an unsigned
// position wraps below zero to a huge index and also gives null, which is why code that uses the
// result directly tests pos_ first.
const QZToken* QZParser::tokenAt(uint64_t index) const { return index < tokens_.size() ? &tokens_[index] : nullptr; }

// Called with the place of an error just reported. The tests run from top to bottom and the first
// that fits gives its note and ends the search, so a narrow pattern must stand above a wider one
// that would also match it.
void QZParser::noteHabitAt(const QZSourceLocation& location) {
    const QZToken& here = currentToken();
    // The tests read the tokens around pos_, so they mean something only if the error lies on the
    // current token. For an error reported elsewhere no note is given.
    if (here.location().line() != location.line() || here.location().column() != location.column()) return;
    const QZToken* before = pos_ > 0 ? tokenAt(pos_ - 1) : nullptr;
    const QZToken* next = tokenAt(pos_ + 1);
    const QZTokenKind kind = here.type();
    auto note = [&](const std::string& text) { diagnostics_.emitNote(text, location); };

    // In `(x, y) = (y, x)` the parser is reading the right side as a single value when it meets
    // the comma. The flag keeps other commas from getting this answer.
    if (parsingTupleSource_ && kind == QZTokenKind::Comma) {
        note("'(a, b) = ...' takes the results of one call; to swap two values go through a temporary: "
             "'u8 t = a; a = b; b = t;'");
        return;
    }
    // Has to come before the pointer tests: the second star of `x**y` is followed by a name and
    // would otherwise be read as a dereference. The stars must touch, so `x * *p` goes on to the
    // pointer answer.
    if (kind == QZTokenKind::Star && before && before->type() == QZTokenKind::Star &&
        standsRightAfter(*before, here, 1)) {
        note("qz has no power operator: multiply ('x * x'), or multiply in a loop for a larger power");
        return;
    }
    // A word on the left may be a type, so `Box *b` is read as a declaration and answered with
    // 'Box@ b'.
    if (kind == QZTokenKind::Star && next && next->type() == QZTokenKind::Identifier && before &&
        (before->type() == QZTokenKind::Identifier || before->isTypeKeyword())) {
        note(QZFormat("a pointer is written with '@' after its type: '%@@ %@'", before->value(), next->value()));
        return;
    }
    // Here no type or name stands on the left, so the star is C's dereference: `*p` is answered
    // with '@p'. For `*(p + 1)` the operand is too long to repeat and is shown as '(...)'.
    if (kind == QZTokenKind::Star && next &&
        (next->type() == QZTokenKind::Identifier || next->type() == QZTokenKind::LParen)) {
        note(QZFormat("qz reads and writes through a pointer with '@': write '@%@'",
                      next->type() == QZTokenKind::Identifier ? next->value() : std::string("(...)")));
        return;
    }
    // `pet instanceof Dog` is answered with '(Dog@?)pet != 0', built from the words on either
    // side, so both must exist.
    if (kind == QZTokenKind::Identifier && here.value() == "instanceof" && before && next) {
        note(QZFormat("qz tells an object's class by a failable cast, which gives 0 for another class: write "
                      "'(%@@?)%@ != 0'",
                      next->value(), before->value()));
        return;
    }
    if (kind == QZTokenKind::Identifier && next && next->type() == QZTokenKind::Class &&
        (here.value() == "public" || here.value() == "private" || here.value() == "protected" ||
         here.value() == "final")) {
        note(QZFormat("qz has no '%@' before a class: every class is known in the whole program; leave '%@' out",
                      here.value(), here.value()));
        return;
    }
    if (kind == QZTokenKind::Identifier && here.value() == "abstract") {
        note("qz has no abstract classes: leave 'abstract' out; a protocol lists the methods a class must have");
        return;
    }
    // Limited to the start of the tokens or the place after a ';' or '}', where a new declaration
    // begins. Elsewhere `static` gets no note from this test.
    if (kind == QZTokenKind::Static && (!before || before->type() == QZTokenKind::Semicolon ||
                                        before->type() == QZTokenKind::RBrace)) {
        note("qz has no 'static' at the top level: a global or function is the program's own already; leave "
             "'static' out");
        return;
    }
    // The call to noteNumberSuffix stands last in the condition because it gives the note itself.
    // If it returns false nothing was said, and the search goes on to the tests for `0b` and `0x`.
    if (kind == QZTokenKind::Identifier && before &&
        (before->type() == QZTokenKind::IntegerLiteral || before->type() == QZTokenKind::FloatLiteral) &&
        standsRightAfter(*before, here, before->value().size()) && noteNumberSuffix(*before, here.value(), note)) {
        return;
    }
    if (kind == QZTokenKind::Identifier && (here.value() == "and" || here.value() == "or")) {
        note(QZFormat("qz writes '%@' as '%@'", here.value(), here.value() == "and" ? "&&" : "||"));
        return;
    }
    // `not` reads as an ordinary name, so the error falls on the word after it and the test has to
    // look one token back.
    if (before && before->type() == QZTokenKind::Identifier && before->value() == "not") {
        note("qz writes 'not' as '!'");
        return;
    }
    // Here the error lies on `const` itself. In `const u8 k = 5;` the name is two tokens on, the
    // '=' three and the value four, which gives '#define k 5'. The test on the previous token
    // further down handles an error on the type instead.
    if (kind == QZTokenKind::Identifier && here.value() == "const") {
        const QZToken* name = tokenAt(pos_ + 2);
        const QZToken* after = tokenAt(pos_ + 3);
        // A ',' or ')' where the '=' would be means a parameter, as in `f(const u8 k)`, for which
        // a '#define' would make no sense.
        if (after && (after->type() == QZTokenKind::Comma || after->type() == QZTokenKind::RParen)) {
            note("qz has no 'const': leave it out; a parameter is the function's own copy");
            return;
        }
        const QZToken* value = tokenAt(pos_ + 4);
        // The token at pos_ + 3 is used without a null check of its own: `value` sits one further
        // on, so its presence proves that this one exists.
        const bool initialised = name && value && tokenAt(pos_ + 3)->type() == QZTokenKind::Assign;
        note(QZFormat("qz has no 'const': write '#define %@ %@' for a constant",
                      name && name->type() == QZTokenKind::Identifier ? name->value() : std::string("NAME"),
                      initialised ? value->value() : std::string("value")));
        return;
    }
    if ((kind == QZTokenKind::Identifier && here.value() == "extern") ||
        (before && before->type() == QZTokenKind::Identifier && before->value() == "extern")) {
        note("qz has no 'extern': a global is known in the whole program from its one declaration; leave the "
             "'extern' declaration out");
        return;
    }
    // From here on each test may use `before` directly; those above check it themselves because
    // they can also fit the very first token.
    if (!before) return;
    // Stands above the general label test, so that a label on a loop gets the advice about nested
    // loops instead of the one about replacing a jump.
    if (kind == QZTokenKind::Colon && before->type() == QZTokenKind::Identifier && next &&
        (next->type() == QZTokenKind::While || next->type() == QZTokenKind::For)) {
        note("qz has no labels: leave or go on with an outer loop by a flag that each loop tests, or by returning "
             "from a function that holds the loops");
        return;
    }
    // `void Counter.bump() { ... }` outside the class, as C++ writes `Counter::bump`.
    if (kind == QZTokenKind::Dot && before->type() == QZTokenKind::Identifier && next &&
        next->type() == QZTokenKind::Identifier && pos_ >= 2 &&
        (tokenAt(pos_ - 2)->isTypeKeyword() || tokenAt(pos_ - 2)->type() == QZTokenKind::Void ||
         tokenAt(pos_ - 2)->type() == QZTokenKind::At || tokenAt(pos_ - 2)->type() == QZTokenKind::Identifier)) {
        // The parenthesis tells a method's definition from other uses of a dot. Without it the
        // search goes on, since the dot may still belong to a number.
        const QZToken* open = tokenAt(pos_ + 2);
        if (open && (open->type() == QZTokenKind::LParen || open->type() == QZTokenKind::DoubleLParen)) {
            note(QZFormat("a method is written inside the body of its class: 'class %@ { ... %@(...) { ... } }'",
                          before->value(), next->value()));
            return;
        }
    }
    // `Counter::bump` arrives as two colons, with the error on the first. It must be tested before
    // the label below, which would also accept a name and a colon after a ';' or '}'.
    if (kind == QZTokenKind::Colon && before->type() == QZTokenKind::Identifier && next &&
        next->type() == QZTokenKind::Colon) {
        note(QZFormat("a method is written inside the body of its class: 'class %@ { ... }'", before->value()));
        return;
    }
    const QZToken* twoBefore = pos_ >= 2 ? tokenAt(pos_ - 2) : nullptr;
    // A ';', '{' or '}' ahead of the name shows that the name starts a statement, so `again:` is a
    // label and not the colon of some other construct.
    if (kind == QZTokenKind::Colon && before->type() == QZTokenKind::Identifier && twoBefore &&
        (twoBefore->type() == QZTokenKind::Semicolon || twoBefore->type() == QZTokenKind::LBrace ||
         twoBefore->type() == QZTokenKind::RBrace)) {
        note("qz has no labels and no goto: write the jump as a loop (while, for) with break and continue, or "
             "put the code in a function and return from it");
        return;
    }
    // Covers the token right after `class Name`. A ';' there is C's forward declaration, and
    // `extends` and `implements` are Java's words for what qz writes with signs.
    if (twoBefore && twoBefore->type() == QZTokenKind::Class && before->type() == QZTokenKind::Identifier) {
        if (kind == QZTokenKind::Semicolon) {
            note(QZFormat("a class needs no declaration ahead of its definition (its name is known in the whole "
                          "program): remove 'class %@;'",
                          before->value()));
            return;
        }
        if (kind == QZTokenKind::Identifier && here.value() == "extends" && next) {
            // `class Dog extends Animal implements Pet, Toy`: the protocols follow in '<' and '>'.
            std::string protocols;
            const QZToken* implements = tokenAt(pos_ + 2);
            if (implements && implements->type() == QZTokenKind::Identifier && implements->value() == "implements") {
                // Collects names and passes over commas until any other token, usually the '{'.
                // `class Dog extends Animal implements Pet, Toy {` gives 'class Dog : Animal <Pet,
                // Toy>'.
                for (uint64_t at = pos_ + 3; at < tokens_.size(); ++at) {
                    const QZTokenKind named = tokens_[at].type();
                    if (named == QZTokenKind::Identifier) protocols += (protocols.empty() ? "" : ", ") + tokens_[at].value();
                    else if (named != QZTokenKind::Comma) break;
                }
            }
            note(QZFormat("a subclass names its parent after ':'%@: 'class %@ : %@%@'",
                          protocols.empty() ? "" : " and its protocols in '<' and '>'", before->value(), next->value(),
                          protocols.empty() ? std::string() : " <" + protocols + ">"));
            return;
        }
        if (kind == QZTokenKind::Identifier && here.value() == "implements" && next) {
            note(QZFormat("a class names the protocols it conforms to in '<' and '>': 'class %@ <%@>'",
                          before->value(), next->value()));
            return;
        }
    }
    // `break outer;` fails at the name after the keyword, and the note repeats whichever of the
    // two keywords was written.
    if (kind == QZTokenKind::Identifier &&
        (before->type() == QZTokenKind::Continue || before->type() == QZTokenKind::Break)) {
        note(QZFormat("qz has no labels: '%@' acts on the innermost loop; leave an outer loop by a flag that each "
                      "loop tests, or by returning from a function that holds the loops",
                      before->value()));
        return;
    }
    // In `u8 (*op)(u8, u8)` the error is on the first parenthesis, and the word before it is the
    // result type. The note uses that type for the parameters too, as an example of the shape.
    if (kind == QZTokenKind::LParen && next && next->type() == QZTokenKind::Star &&
        (before->isTypeKeyword() || before->type() == QZTokenKind::Identifier)) {
        note(QZFormat("a function pointer's type is a typedef of the function's shape: 'typedef %@ BinOp(%@ a, %@ "
                      "b);', then 'BinOp@ op = &add;'",
                      before->value(), before->value(), before->value()));
        return;
    }
    // `0b101` is the number `0` with `b101` touching it. Dropping the letter gives 101, and the
    // doubled percent sign in the format prints the single one that qz writes before binary
    // digits.
    if (kind == QZTokenKind::Identifier && isBinaryWord(here.value()) && before->type() == QZTokenKind::IntegerLiteral &&
        before->value() == "0" && standsRightAfter(*before, here, 1)) {
        note(QZFormat("binary is written %%%@", here.value().substr(1)));
        return;
    }
    // `1.` and `.5`: a float has digits on both sides of its point.
    if (before->type() == QZTokenKind::Dot && twoBefore && twoBefore->type() == QZTokenKind::IntegerLiteral &&
        standsRightAfter(*twoBefore, *before, twoBefore->value().size())) {
        // For `x = 1.;` the error is on the ';', with the point one token back and the number two
        // back, so the answer is '1.0'.
        note(QZFormat("qz writes a float with a digit after its point: '%@.0'", twoBefore->value()));
        return;
    }
    // The mirror case, with the error on the point itself: `.5` is answered with '0.5'. The digits
    // must touch the point.
    if (kind == QZTokenKind::Dot && next && next->type() == QZTokenKind::IntegerLiteral &&
        standsRightAfter(here, *next, 1)) {
        note(QZFormat("qz writes a float with a digit before its point: '0.%@'", next->value()));
        return;
    }
    if (kind == QZTokenKind::StringLiteral && before->type() == QZTokenKind::StringLiteral) {
        note(QZFormat("qz does not join strings written side by side: write them as one, \"%@%@\"", before->value(),
                      here.value()));
        return;
    }
    // `typedef u16 Pair[2];`: the size goes on the element type.
    const QZToken* threeBefore = pos_ >= 3 ? tokenAt(pos_ - 3) : nullptr;
    // For `typedef u16 Pair[2];` the error is on the bracket. Counting back gives `Pair`, `u16`
    // and `typedef`, and the note puts them in order as 'typedef u16[2] Pair;'.
    if (kind == QZTokenKind::LBracket && before->type() == QZTokenKind::Identifier && twoBefore && threeBefore &&
        threeBefore->type() == QZTokenKind::Typedef) {
        note(QZFormat("a typedef of an array writes the size on the element type: 'typedef %@[%@] %@;'",
                      twoBefore->value(), next ? next->value() : std::string("N"), before->value()));
        return;
    }
    // `0x41` is answered with '$41'. The number before the word must be exactly `0`, so `10x41`
    // gets no such note.
    if (kind == QZTokenKind::Identifier && isHexWord(here.value()) && before->type() == QZTokenKind::IntegerLiteral &&
        before->value() == "0" && standsRightAfter(*before, here, 1)) {
        note(QZFormat("hex is written $%@", here.value().substr(1)));
        return;
    }
    // In `n%10` the percent sign and the digits are read as one binary literal, `%10`, so an
    // operator is missing after `n`. The note parts them again as 'n % 10'.
    if (kind == QZTokenKind::IntegerLiteral && here.value().size() > 1 && here.value().front() == '%') {
        note(QZFormat("'%@' reads as a binary number: write '%@ %% %@'", here.value(), operandText(*before),
                      here.value().substr(1)));
        return;
    }
    // An unmatched quote comes through as an identifier whose text is the quote alone. If the
    // token after it is `AB`, the note offers 'A' as a character and "AB" as a string.
    if (before->type() == QZTokenKind::Identifier && before->value() == "'") {
        note(QZFormat("a character literal holds one character: write '%@', or \"%@\" for a string",
                      here.value().substr(0, 1), here.value()));
        return;
    }
    // The same habit with the error one token later, on the type, so the name is one token on, the
    // '=' two and the value three. `const u8 k = 5;` again gives '#define k 5'.
    if (before->type() == QZTokenKind::Identifier && before->value() == "const" &&
        (here.isTypeKeyword() || here.type() == QZTokenKind::Identifier)) {
        const QZToken* name = next && next->type() == QZTokenKind::Identifier ? next : nullptr;
        const QZToken* value = name ? tokenAt(pos_ + 3) : nullptr;
        const bool initialised = value && tokenAt(pos_ + 2)->type() == QZTokenKind::Assign;
        note(QZFormat("qz has no 'const': write '#define %@ %@' for a constant", name ? name->value() : "NAME",
                      initialised ? value->value() : std::string("value")));
        return;
    }
    if (before->type() == QZTokenKind::Identifier && before->value() == "final" &&
        (here.isTypeKeyword() || here.type() == QZTokenKind::Identifier)) {
        note("qz has no 'final': leave it out; a constant is '#define NAME value'");
        return;
    }
    // `do` is no keyword in qz and reads as a name, so the error shows up at the brace after it.
    if (before->type() == QZTokenKind::Identifier && before->value() == "do" && kind == QZTokenKind::LBrace) {
        note("qz has no do-while loop: write 'while (true) { ...; if (!(condition)) { break; } }'");
        return;
    }
    if (kind == QZTokenKind::LBrace && before->type() == QZTokenKind::Identifier && pos_ >= 2 &&
        tokenAt(pos_ - 2)->type() == QZTokenKind::Enum) {
        std::string members;
        // Rebuilds the member list in qz's spelling up to the closing brace, or to the end of the
        // file if there is none. `{ A = 1, B }` becomes 'A = 1, B'.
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
    // The error is on the second '[' of `u8 m[8][16]`. Five tokens back must exist before any is
    // used: ']', 8, '[', `m` and `u8`.
    if (kind == QZTokenKind::LBracket && before->type() == QZTokenKind::RBracket && pos_ >= 5 &&
        tokenAt(pos_ - 3)->type() == QZTokenKind::LBracket && tokenAt(pos_ - 4)->type() == QZTokenKind::Identifier) {
        const QZToken& outer = *tokenAt(pos_ - 2);
        const QZToken& name = *tokenAt(pos_ - 4);
        const QZToken& element = *tokenAt(pos_ - 5);
        const std::string inner = next ? next->value() : std::string("N");
        // The inner size goes to the row type and the outer one to the variable: `u8 m[8][16]`
        // becomes 'typedef u8[16] Row;' and 'Row m[8];', which is 8 rows of 16.
        note(QZFormat("an array of arrays is declared through a type for its rows: 'typedef %@[%@] Row;' then "
                      "'Row %@[%@];'",
                      element.value(), inner, name.value(), outer.value()));
    }
}

// For lists of values such as `{ 0x41, 0x42 }`, where each element would fail in the same way.
// True means that the error is reported and the parser stands on the list's closer or at the end
// of the file; false means that nothing was touched.
bool QZParser::refuseWordRunIntoNumber(QZTokenKind closer) {
    const QZToken* before = pos_ > 0 ? tokenAt(pos_ - 1) : nullptr;
    const QZToken& here = currentToken();
    if (!before || here.type() != QZTokenKind::Identifier ||
        (before->type() != QZTokenKind::IntegerLiteral && before->type() != QZTokenKind::FloatLiteral) ||
        !standsRightAfter(*before, here, before->value().size()))
        return false;
    error(QZFormat("Expected ',' but found '%@'", here.value()), here.location());
    // The rest of the list, nested lists and all, would only report the same mistake again.
    const QZTokenKind opener = closer == QZTokenKind::RBracket ? QZTokenKind::LBracket : QZTokenKind::LBrace;
    int depth = 0;
    // Nested lists of the same bracket kind are counted, so the `}` of an inner list does not end
    // the skip. The closer at depth 0 is left unread for the caller to consume.
    while (!check(QZTokenKind::EndOfFile) && (depth > 0 || !check(closer))) {
        if (check(opener)) ++depth;
        if (check(closer)) --depth;
        advance();
    }
    return true;
}

bool QZParser::skipMethodNamedByKeyword() {
    // `void use() { ... }`: a result type of one word or a pointer to one, then a keyword and "(".
    uint64_t at = pos_;
    // The search runs on a copy of the position, so each false return leaves the parser where it
    // was and the member can be read in the usual way.
    if (!isTypeStart(tokens_[at]) && tokens_[at].type() != QZTokenKind::Void) return false;
    ++at;
    while (at < tokens_.size() && tokens_[at].type() == QZTokenKind::At) ++at;
    const QZToken* name = tokenAt(at);
    const QZToken* open = tokenAt(at + 1);
    if (!name || !open || !isKeywordKind(name->type()) ||
        (open->type() != QZTokenKind::LParen && open->type() != QZTokenKind::DoubleLParen)) {
        return false;
    }
    error(QZFormat("'%@' is a reserved word and cannot be used as a method name", name->value()), name->location());
    // Moves past the result type and the keyword to the opening parenthesis, from which
    // skipMemberRest passes over the parameters and the body.
    pos_ = at + 1;
    skipMemberRest();
    return true;
}

void QZParser::skipMemberRest() {
    // Past the parameter list and the body (or the ';' of a declaration), braces balanced, and
    // never past the '}' that closes the class.
    int depth = 0;
    while (!check(QZTokenKind::EndOfFile)) {
        const QZTokenKind kind = currentToken().type();
        // Checked before advancing: at depth 0 this brace closes the class, and the caller still
        // needs it to end the member list.
        if (kind == QZTokenKind::RBrace && depth == 0) return;
        advance();
        if (kind == QZTokenKind::LBrace) ++depth;
        // The brace that brings the depth back to 0 ends the body. The test above has already
        // returned for depth 0, so the count cannot fall below it. A ';' inside the body is passed
        // over, since it ends a member only outside all braces.
        if (kind == QZTokenKind::RBrace && --depth == 0) return;
        if (kind == QZTokenKind::Semicolon && depth == 0) return;
    }
}

// True tells the caller that the rest of the member has been consumed and must not be parsed. With
// no error so far nothing moves.
bool QZParser::skipMemberAfterError() {
    // An error ends the parse, which leaves the bodies of the members after it unread: each is
    // passed over whole rather than reported as a second mistake.
    if (!diagnostics_.hasFatalError()) return false;
    skipMemberRest();
    return true;
}

QZNodePtr QZParser::parseCondition() {
    // Python's `if x > 3 {`: the missing parentheses are said once, and the condition is read
    // without them, so the '{' after it is no second mistake.
    const bool opened = check(QZTokenKind::LParen) || check(QZTokenKind::DoubleLParen);
    if (!opened) {
        // The keyword that led here is the token just before the condition, so the note can repeat
        // it, as in 'while (...) { ... }'.
        const QZToken* keyword = pos_ > 0 ? tokenAt(pos_ - 1) : nullptr;
        error(QZFormat("Expected '(' but found '%@'", currentToken().value()), currentLocation());
        diagnostics_.emitNote(QZFormat("qz writes a condition in parentheses: '%@ (...) { ... }'",
                                       keyword ? keyword->value() : std::string("if")),
                              currentLocation());
        // No ')' is expected on this path, because none was opened.
        return parseExpression();
    }
    expect(QZTokenKind::LParen);
    // The outer parenthesis is already consumed, so another one here means that the condition
    // starts with a second. `if ((x = 5))` is thereby taken as a store that is meant and gets no
    // warning.
    const bool wrapped = check(QZTokenKind::LParen) || check(QZTokenKind::DoubleLParen);
    const uint64_t conditionStart = pos_;
    QZNodePtr condition;
    // Python's `not`, `and` and `or`: reported once, with what qz writes, and read as `!`, `&&`
    // and `||` so that the rest of the statement gives no errors of its own.
    // (`not(x)` may call a function of that name, so only `not` before a name is taken.)
    if (check(QZTokenKind::Identifier) && currentToken().value() == "not" &&
        peekToken(1).type() == QZTokenKind::Identifier) {
        // The place of `not` is kept for the node, while the error is reported on the word after
        // it, where noteHabitAt looks one token back for `not`.
        const QZSourceLocation at = advance().location();
        error(QZFormat("Expected ')' but found '%@'", currentToken().value()), currentLocation());
        // The operand is the whole expression that follows, so `not x > 3` negates the comparison
        // and not x alone, as in Python.
        condition = makeNode<QZUnaryExprNode>(QZUnaryOp::LogicalNot, parseExpression(), at);
    } else {
        condition = parseExpression();
    }
    // Each turn makes what was read so far the left operand of a new node, so `a and b or c`
    // becomes (a && b) || c. An error has been reported by then; the tree only has to let the
    // parse go on.
    while (check(QZTokenKind::Identifier) && (currentToken().value() == "and" || currentToken().value() == "or")) {
        const bool isAnd = currentToken().value() == "and";
        const QZSourceLocation at = currentLocation();
        error(QZFormat("Expected ')' but found '%@'", currentToken().value()), at);
        advance();
        condition = makeNode<QZBinaryExprNode>(isAnd ? QZBinaryOp::LogicalAnd : QZBinaryOp::LogicalOr,
                                               std::move(condition), parseExpression(), at);
    }
    // Taken while pos_ still stands on the closing parenthesis, which marks the end of the text;
    // expect() then moves past it.
    const std::string written = writtenText(conditionStart, pos_);
    expect(QZTokenKind::RParen);
    warnAssignmentAsCondition(condition, wrapped, written);
    return condition;
}

// Spells out the tokens from `from` up to but not including `to`, for messages that repeat the
// program's own words. Blanks are worked out from the columns, so a run of several blanks or a
// line break comes out as one.
std::string QZParser::writtenText(uint64_t from, uint64_t to) const {
    std::string text;
    uint64_t line = 0, end = 0;  // where the previous token ends
    for (uint64_t at = from; at < to && at < tokens_.size(); ++at) {
        const QZToken& token = tokens_[at];
        std::string spelled = token.value();
        if (token.type() == QZTokenKind::StringLiteral) spelled = "\"" + spelled + "\"";
        if (token.type() == QZTokenKind::CharLiteral) spelled = "'" + spelled + "'";
        uint64_t column = token.location().column();
        // A split pair keeps its second half here, one column on; both halves were written.
        if (splitPairs_.count(at)) {
            // In a split `))` the token left in the list is the second half, with its column one
            // too far right for the pair. Restoring both halves and stepping back a column keeps
            // the spacing as it was written.
            spelled = spelled == ")" ? "))" : "((";
            column -= 1;
        }
        // A blank where the program has one between the two tokens.
        if (!text.empty() && (token.location().line() != line || column > end)) text += ' ';
        text += spelled;
        line = token.location().line();
        // The column just past the token. For `x=5` the '=' starts exactly there and gets no
        // blank; for `x = 5` it starts one further on and gets one.
        end = column + spelled.size();
    }
    // The first half of a pair split at the end was read as the text's last parenthesis.
    if (splitPairs_.count(to) && to < tokens_.size() && tokens_[to].type() == QZTokenKind::RParen) text += ")";
    return text;
}

// Warns about `if (x = 5)` and offers '((x = 5))' as the way to keep the store. Other expressions,
// assignments such as `+=` and conditions in double parentheses pass without a word.
void QZParser::warnAssignmentAsCondition(const QZNodePtr& condition, bool wrapped, const std::string& written) {
    auto assignment = QZNodeCast<QZAssignExprNode>(condition);
    if (!assignment || wrapped || assignment->assignOp() != QZAssignOp::Assign) return;
    diagnostics_.emitWarning(QZFormat("'=' in a condition stores a value, it does not compare: write '==' to "
                                      "compare, or put the assignment in a second pair of parentheses, '((%@))', "
                                      "when the store is meant",
                                      written.empty() ? std::string("x = 5") : written),
                             assignment->location());
}

// `word` is the `super` or `this` already read, and pos_ stands on the first argument, just after
// the opening parenthesis.
QZNodePtr QZParser::parseConstructorCallOfJava(const QZToken& word) {
    // Java's `super(4);` and `this(4);` in a constructor: qz calls an init by name. The call is
    // read as the init call it means, so that the one mistake gives one error.
    std::string written;
    int depth = 0;
    // Looks ahead with an index of its own to collect the arguments as text for the message. pos_
    // stays put, so parseArgList can read the same tokens afterwards.
    for (uint64_t at = pos_; at < tokens_.size(); ++at) {
        const QZTokenKind kind = tokens_[at].type();
        if (kind == QZTokenKind::EndOfFile || kind == QZTokenKind::Semicolon) break;
        if (kind == QZTokenKind::RParen && depth == 0) break;
        if (kind == QZTokenKind::LParen) ++depth;
        if (kind == QZTokenKind::RParen) --depth;
        // Strings get their quotes back, and the only blanks are those added after commas, so
        // `super(4,x)` is shown as 'super.init(4, x)'.
        written += tokens_[at].type() == QZTokenKind::StringLiteral ? "\"" + tokens_[at].value() + "\""
                                                                      : tokens_[at].value();
        if (kind == QZTokenKind::Comma) written += ' ';
    }
    const bool parent = word.value() == "super";
    error(QZFormat("'%@(...)' is Java's call of %@ constructor: qz calls an init by name, '%@.init(%@)'", word.value(),
                   parent ? "the parent's" : "another", parent ? "super" : "self", written),
          word.location());
    QZNodeList args = parseArgList();
    expect(QZTokenKind::RParen);
    // The receiver carries qz's name, not the word written: `this` becomes `self`, while `super`
    // stays. Both nodes keep the place of the original word, so later messages point at the source
    // line.
    auto receiver = makeNode<QZIdentifierNode>(QZSharedName(parent ? std::string("super") : std::string("self")),
                                               word.location());
    return makeNode<QZMethodCallExprNode>(receiver, "init", std::move(args), word.location());
}
