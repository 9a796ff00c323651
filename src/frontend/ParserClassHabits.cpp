// Java's ways of writing classes and protocols that qz spells another way: a class or an enum
// declared inside a class, `@Override` before a method, a protocol that takes another's methods
// (`protocol B : A`). Each is one error and a note saying what qz writes; the parser then steps
// over the rest of the class (the members after an error would each read as a second one), or
// over the names after the protocol's ':'.
#include "common/Format.h"
#include "frontend/Parser.h"

namespace {

// The index of the '}' that closes the block the tokens from `from` on lie in, or of the end of
// the tokens.
uint64_t closingBraceOfBlock(const QZTokenList& tokens, uint64_t from) {
    int depth = 0;
    for (uint64_t at = from; at < tokens.size(); ++at) {
        const QZTokenKind kind = tokens[at].type();
        if (kind == QZTokenKind::EndOfFile) return at;
        if (kind == QZTokenKind::LBrace) ++depth;
        if (kind == QZTokenKind::RBrace && depth-- == 0) return at;
    }
    return tokens.size() - 1;
}

}  // namespace

bool QZParser::skipClassMemberOfAnotherLanguage(const std::string& className) {
    const QZToken& here = currentToken();
    const QZToken* next = tokenAt(pos_ + 1);
    const std::string named = next && next->type() == QZTokenKind::Identifier ? next->value() : std::string("Name");
    std::string note;
    if (here.type() == QZTokenKind::Class) {
        note = QZFormat("qz has no nested classes: declare 'class %@ { ... }' at the top level, beside 'class %@'",
                        named, className);
    } else if (here.type() == QZTokenKind::Enum) {
        note = QZFormat("qz has no enum inside a class: declare 'enum %@ = [...];' at the top level, before 'class %@'",
                        named, className);
    } else if (here.type() == QZTokenKind::At && next && next->type() == QZTokenKind::Identifier &&
               next->value() == "Override") {
        note = "qz needs no '@Override': a method with the name and parameters of a parent's method overrides it; "
               "leave '@Override' out";
    } else {
        return false;
    }
    error(QZFormat("unknown type '%@'", here.value()), here.location());
    diagnostics_.emitNote(note, here.location());
    pos_ = closingBraceOfBlock(tokens_, pos_);
    return true;
}

void QZParser::skipProtocolsTakenByProtocol(const std::string& protocolName) {
    if (!check(QZTokenKind::Colon)) return;
    const QZSourceLocation at = currentLocation();
    std::string taken;
    advance();
    while (!check(QZTokenKind::LBrace) && !check(QZTokenKind::EndOfFile) && !check(QZTokenKind::Semicolon)) {
        if (currentToken().type() == QZTokenKind::Identifier) taken += (taken.empty() ? "" : ", ") + currentToken().value();
        advance();
    }
    if (taken.empty()) taken = "A";
    error(QZFormat("a protocol does not take the methods of another protocol: list the methods of '%@' in '%@' too, "
                   "or let the class take both, 'class C <%@, %@>'",
                   taken, protocolName, taken, protocolName),
          at);
}
