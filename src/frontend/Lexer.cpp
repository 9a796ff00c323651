// The lexer proper. tokenise() alternates between skipping blanks and comments, trying a
// "#line" marker and scanning one token; scanToken() dispatches on the first byte to one
// scanner per token family. Every scanner consumes at least one byte, so the loop always ends,
// whatever bytes it is fed. The literal scanners live in LexerLiterals.cpp.
#include "frontend/Lexer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <utility>

#include "common/AssertionFailure.h"
#include "common/Utf.h"
#include "frontend/LexerText.h"

using namespace qz::lexer;

namespace {

// Blank, tab and the Unicode space separators.
bool isMarkerSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}
bool isMarkerSpaceOrLineEnd(char16_t c) {
    return isMarkerSpace(c) || c == u'\n' || c == u'\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

template <class Predicate>
std::u16string_view trim(std::u16string_view text, Predicate isSpace) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The keyword table, made once on first use: the keywords grouped by length and first letter,
// so that a word is compared with at most a few keywords and never hashed.
class KeywordTable {
public:
    KeywordTable() {
#define QZ_KEYWORD_ENTRY(name, number, text, keyword) \
    if (keyword) add(text, QZTokenKind::name);
        QZ_TOKEN_KINDS(QZ_KEYWORD_ENTRY)
#undef QZ_KEYWORD_ENTRY
    }

    // A keyword's own kind, else identifier.
    QZTokenKind kindOf(std::string_view word) const {
        if (word.size() > kLongest || word.empty() || word[0] < 'a' || word[0] > 'z')
            return QZTokenKind::Identifier;
        for (const auto& [text, kind] : buckets_[bucket(word)])
            if (text == word) return kind;
        return QZTokenKind::Identifier;
    }

private:
    static constexpr size_t kLongest = 8;  // "continue", "register", "volatile", "protocol"
    static size_t bucket(std::string_view word) {
        return word.size() * 26 + static_cast<size_t>(word[0] - 'a');
    }
    void add(std::string_view text, QZTokenKind kind) {
        if (text.size() > kLongest)
            throw QZAssertionFailure("keyword longer than the table allows");
        buckets_[bucket(text)].emplace_back(text, kind);
    }

    std::array<std::vector<std::pair<std::string_view, QZTokenKind>>, (kLongest + 1) * 26>
        buckets_;
};

QZTokenKind keywordKind(std::string_view word) {
    static const KeywordTable sKeywordMap;
    return sKeywordMap.kindOf(word);
}

}  // namespace

QZLexer::QZLexer(std::string source, std::string filename, QZDiagnosticEngine& diagnostics)
    : source_(isValidUtf8(source) ? std::move(source) : QZUtf16ToUtf8(QZUtf8ToUtf16(source))),
      file_(filename, 0, 0), initialFilename_(std::move(filename)), diagnostics_(diagnostics) {}

QZLexer::~QZLexer() {
    spellings_.forEach([](const qz::token::TextRecord* record) {
        if (record->release()) delete record;
    });
}

void QZLexer::emit(QZTokenKind kind, std::string_view text, int64_t intValue, Start start) {
    using qz::token::TextRecord;
    if (const TextRecord* record = spellings_.find(text)) {
        if (record->kind == kind && record->intValue == intValue) {
            record->retain();
            return emit(record, start);
        }
        // The same text as another kind of token (a character literal's value in decimal is
        // also a number): rare enough to go unshared.
        return emit(new TextRecord(kind, std::string(text), intValue), start);
    }
    const auto* record = new TextRecord(kind, std::string(text), intValue);
    record->retain();  // one for the table, one for the token
    spellings_.insert(record);
    emit(record, start);
}

void QZLexer::emit(const qz::token::TextRecord* text, Start start) {
    kindsBefore_[3] = kindsBefore_[2];
    kindsBefore_[2] = kindsBefore_[1];
    kindsBefore_[1] = kindsBefore_[0];
    kindsBefore_[0] = text->kind;
    tokens_.emplace_back(text, locationOf(start));
}

bool QZLexer::followsOperand() const {
    // `(u8)%1010` casts a number: the ')' of a cast of a written type is followed by an operand.
    // `sizeof(u16)` is an operand itself, so `sizeof(u16)%10` is its remainder.
    const auto kind = static_cast<int64_t>(kindsBefore_[1]);
    const bool typeWord = (kind >= static_cast<int64_t>(QZTokenKind::I8) && kind <= static_cast<int64_t>(QZTokenKind::String)) ||
                          kindsBefore_[1] == QZTokenKind::Double;
    if (kindsBefore_[0] == QZTokenKind::RParen && typeWord && kindsBefore_[2] == QZTokenKind::LParen &&
        kindsBefore_[3] != QZTokenKind::Sizeof)
        return false;
    return QZTokenEndsOperand(kindsBefore_[0]);
}

bool QZLexer::binaryDigitsEndTheNumber() const {
    const char* const s = source_.data();
    size_t p = pos_ + 1;
    while (s[p] == '0' || s[p] == '1' || s[p] == '_') ++p;  // the terminating 0 ends it at the latest
    const bool fraction = s[p] == '.' && isDigit(s[p + 1]);
    return !isIdentifierChar(s[p]) && !fraction;
}

uint64_t QZLexer::column() const {
    if (columnPos_ < lineStart_ || columnPos_ > pos_) {
        columnPos_ = lineStart_;
        columnValue_ = 1;
    }
    // Counted in locals: the text's bytes could alias the members, which would keep the loop
    // storing and reloading them for every byte.
    const char* const s = source_.data();
    const size_t end = pos_;
    size_t at = columnPos_;
    uint64_t value = columnValue_;
    for (; at < end; ++at) value += utf16UnitsOfByte(static_cast<unsigned char>(s[at]));
    columnPos_ = at;
    columnValue_ = value;
    return value;
}

void QZLexer::startLine(size_t at) {
    // A marker may have set the largest line number; the count stays there rather than wrap.
    if (line_ != std::numeric_limits<uint64_t>::max()) ++line_;
    lineStart_ = at + 1;
}

std::vector<QZToken> QZLexer::tokenise() {
    // The tokens go straight into the vector handed out. It has room for one token in two bytes
    // of text (tokens take about three each), so it grows (and copies itself) only for unusually
    // dense text.
    if (tokeniseCalls_ == 0) tokens_ = QZTokenList::inOneVector(source_.size() / 2 + 1);
    return tokeniseList().takeAll();
}

QZTokenList QZLexer::tokeniseList() {
    ++tokeniseCalls_;
    if (tokeniseCalls_ == 1) {
        scanAll();
        tokens_.emplace_back(QZTokenKind::EndOfFile, "", endOfInputLocation());
        return std::move(tokens_);
    }
    // The first call handed its tokens over instead of copying them. A later call answers as
    // if they had been kept: the same tokens, scanned again without reporting anything twice,
    // then one more end-of-file token for every call after the first.
    QZDiagnosticEngine quiet;
    QZLexer again(source_, initialFilename_, quiet);
    QZTokenList tokens = again.tokeniseList();
    for (uint64_t call = 1; call < tokeniseCalls_; ++call)
        tokens.emplace_back(QZTokenKind::EndOfFile, "", currentLocation());
    return tokens;
}

// Just past the last token, where a missing '}' or ';' belongs: blank lines and comments after
// it (and whatever the preprocessor leaves at the end) would put the end past the user's file.
QZSourceLocation QZLexer::endOfInputLocation() const {
    const QZSourceLocation here = currentLocation();
    if (tokens_.empty()) return here;
    const QZToken& last = tokens_.back();
    if (last.location().filename() != here.filename()) return here;
    // A character literal's value is its code in decimal; its spelling is most often 'c'.
    const uint64_t width = last.type() == QZTokenKind::CharLiteral     ? 3
                           : last.type() == QZTokenKind::StringLiteral ? last.value().size() + 2
                                                                      : std::max<uint64_t>(1, last.value().size());
    return last.location().movedTo(last.location().line(), last.location().column() + width);
}

void QZLexer::scanAll() {
    while (!atEnd()) {
        const size_t lastEnd = pos_;
        skipWhitespaceAndComments();
        if (atEnd()) break;
        // A line start counts as a blank, also where a line marker ending in its line feed was
        // consumed just before (a sprite row in the first column after a `#define`).
        blankBefore_ = pos_ != lastEnd || pos_ == 0 || source_[pos_ - 1] == '\n';
        if (source_[pos_] == '#' && matchLineDirective()) continue;
        if (asmBlock_ != AsmBlock::Outside && scanAsmComment(tokenStart())) continue;
        scanToken();
    }
}

bool QZLexer::scanAsmComment(Start start) {
    const char c = source_[pos_];
    switch (asmBlock_) {
        case AsmBlock::Outside: return false;
        case AsmBlock::AfterKeyword:
            asmBlock_ = c == '{'                     ? AsmBlock::InBraces
                        : c == '(' && byteAt(1) == '(' ? AsmBlock::InDoubleParens
                                                       : AsmBlock::Outside;
            return false;
        case AsmBlock::InBraces:
            if (c == '}') asmBlock_ = AsmBlock::Outside;
            break;
        case AsmBlock::InDoubleParens:
            if (c == ')' && byteAt(1) == ')') asmBlock_ = AsmBlock::Outside;
            break;
    }
    if (c != ';') return false;
    const size_t lineFeed = std::string_view(source_).find('\n', pos_);
    const size_t end = lineFeed == std::string::npos ? source_.size() : lineFeed;
    // Up to the line feed, without a carriage return before it.
    size_t last = end;
    if (last > pos_ + 1 && source_[last - 1] == '\r') --last;
    emit(QZTokenKind::Semicolon, std::string_view(source_).substr(pos_, last - pos_), 0, start);
    pos_ = end;
    return true;
}

void QZLexer::skipWhitespaceAndComments() {
    const char* const s = source_.data();
    const size_t n = source_.size();
    while (pos_ < n) {
        const char c = s[pos_];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++pos_;
        } else if (c == '\n') {
            startLine(pos_);
            ++pos_;
        } else if (c == '/' && s[pos_ + 1] == '/') {  // s[n] is the string's terminating 0
            const void* lineFeed = std::memchr(s + pos_, '\n', n - pos_);
            pos_ = lineFeed ? static_cast<size_t>(static_cast<const char*>(lineFeed) - s) : n;
        } else if (c == '/' && s[pos_ + 1] == '*') {
            skipBlockComment();
        } else {
            return;
        }
    }
}

void QZLexer::skipBlockComment() {
    // Comments do not nest; an unterminated one silently takes the rest of the text.
    const char* const s = source_.data();
    const size_t n = source_.size();
    for (size_t p = pos_ + 2; p < n; ++p) {
        if (s[p] == '*' && s[p + 1] == '/') {
            pos_ = p + 2;
            return;
        }
        if (s[p] == '\n') startLine(p);
    }
    pos_ = n;
}

bool QZLexer::matchLineDirective() {
    static constexpr std::string_view kMarker = "#line ";
    std::string_view rest = std::string_view(source_).substr(pos_);
    if (!rest.starts_with(kMarker)) return false;

    // The marker's own line is consumed without counting it: the marker says what comes next.
    const size_t lineFeed = rest.find('\n');
    const std::string_view consumed =
        lineFeed == std::string_view::npos ? rest : rest.substr(0, lineFeed + 1);
    pos_ += consumed.size();
    lineStart_ = pos_;
    columnPos_ = pos_;
    columnValue_ = 1;

    // Markers are few, so their trimming works on UTF-16 code units like everything else.
    const std::u16string wide = QZUtf8ToUtf16(consumed);
    std::u16string_view text = trim(std::u16string_view(wide), isMarkerSpaceOrLineEnd);
    text.remove_prefix(5);  // "#line"
    text = trim(text, isMarkerSpace);

    size_t digits = 0;
    while (digits < text.size() && text[digits] >= u'0' && text[digits] <= u'9') ++digits;
    if (digits > 0) {
        const std::string number(text.begin(), text.begin() + static_cast<ptrdiff_t>(digits));
        line_ = parseDigits(number, 10);  // saturates when huge
    }

    // A name needs an opening and a closing quote: a lone quote is neither.
    const std::u16string_view name = trim(text.substr(digits), isMarkerSpace);
    if (name.size() >= 2 && name.front() == u'"' && name.back() == u'"') {
        // Markers usually repeat the name in force; those need no look-up of the name.
        std::string filename = QZUtf16ToUtf8(name.substr(1, name.size() - 2));
        if (filename != file_.filename()) file_ = QZSourceLocation(filename, 0, 0);
    }
    return true;
}

void QZLexer::scanToken() {
    const Start start = tokenStart();
    const char c = source_[pos_];
    if (c == '"') return scanStringLiteral(start);
    if (c == '\'') {
        if (startsCharLiteral()) return scanCharLiteral(start);
        return scanOperatorOrPunct(start);
    }
    if (c == '$') return scanHexLiteral(start);
    // Inside an assembly block `ORA %101` is an operand written in binary. Right after an operand
    // `n%10` is the remainder: the '%' and a decimal number, which the parser still reads as a
    // binary number where an operand stands (after the cast in `(Byte)%101`, which only the
    // parser knows for one). With a blank before and none after, `%10` stays one binary number:
    // the parser reads it as the remainder too, or as the next element of a list written without
    // commas (`{%01 %10}`).
    if (c == '%' && (byteAt(1) == '0' || byteAt(1) == '1') &&
        (asmBlock_ != AsmBlock::Outside || !followsOperand() || (blankBefore_ && binaryDigitsEndTheNumber())))
        return scanBinLiteral(start);
    if (isDigit(c)) return scanNumericLiteral(start);
    if (isLetter(c) || c == '_') return scanIdentifierOrKeyword(start);
    scanOperatorOrPunct(start);
}

void QZLexer::scanIdentifierOrKeyword(Start start) {
    const char* const s = source_.data();
    size_t end = pos_;
    while (isIdentifierChar(s[end])) ++end;  // stops at the terminating 0 at the latest
    // In an asm block a name goes on through '$', as qza reads one ("cnt$", "_Counter$bump"):
    // no qz name holds one, and read apart the '$' would start a hexadecimal number.
    const bool inAsm = asmBlock_ == AsmBlock::InBraces || asmBlock_ == AsmBlock::InDoubleParens;
    if (inAsm)
        while (isIdentifierChar(s[end]) || s[end] == '$') ++end;
    const std::string_view word(s + pos_, end - pos_);
    pos_ = end;
    if (inAsm && pos_ > word.size() && s[pos_ - word.size() - 1] == '.' && word.size() == 6 &&
        std::equal(word.begin(), word.end(), "string", [](char a, char b) { return (a | 0x20) == b; })) {
        emit(QZTokenKind::Identifier, word, 0, start);
        return scanAsmUnquotedText();
    }
    const QZTokenKind kind = keywordKind(word);
    if (kind == QZTokenKind::Identifier) return emit(kind, word, 0, start);
    if (kind == QZTokenKind::Asm) asmBlock_ = AsmBlock::AfterKeyword;
    emit(qz::token::fixedSpelling(kind), start);
}

// ".string text" without quotes stores the rest of the line as written, blanks and all: the
// text is one token, not words that the block's line would join with one blank each. It ends
// where the line or the block does.
void QZLexer::scanAsmUnquotedText() {
    const char* const s = source_.data();
    size_t from = pos_;
    while (s[from] == ' ' || s[from] == '\t') ++from;
    if (s[from] == '"' || s[from] == '\n' || s[from] == '\r' || s[from] == '\0') return;
    size_t end = from;
    while (s[end] != '\n' && s[end] != '\0' && s[end] != '}' &&
           !(asmBlock_ == AsmBlock::InDoubleParens && s[end] == ')' && s[end + 1] == ')'))
        ++end;
    size_t last = end;
    while (last > from && (s[last - 1] == ' ' || s[last - 1] == '\t' || s[last - 1] == '\r')) --last;
    pos_ = from;
    const Start start = tokenStart();
    emit(QZTokenKind::StringLiteral, std::string_view(source_).substr(from, last - from), 0, start);
    pos_ = end;
}

void QZLexer::scanOperatorOrPunct(Start start) {
    using K = QZTokenKind;
    const char c = source_[pos_];
    const char n1 = byteAt(1);
    const char n2 = byteAt(2);

    // The longest match: the kind and how many bytes it takes.
    K kind = K::Identifier;
    size_t length = 1;
    auto pick = [&](K k, size_t len) {
        kind = k;
        length = len;
    };
    switch (c) {
        case '!': n1 == '=' ? pick(K::NotEqual, 2) : pick(K::Bang, 1); break;
        case '%': n1 == '=' ? pick(K::PercentAssign, 2) : pick(K::Percent, 1); break;
        case '&':
            if (n1 == '&') pick(K::AndAnd, 2);
            else if (n1 == '=') pick(K::AmpersandAssign, 2);
            else pick(K::Ampersand, 1);
            break;
        case '|':
            if (n1 == '|') pick(K::OrOr, 2);
            else if (n1 == '=') pick(K::PipeAssign, 2);
            else pick(K::Pipe, 1);
            break;
        case '(': n1 == '(' ? pick(K::DoubleLParen, 2) : pick(K::LParen, 1); break;
        case ')': n1 == ')' ? pick(K::DoubleRParen, 2) : pick(K::RParen, 1); break;
        case '*': n1 == '=' ? pick(K::StarAssign, 2) : pick(K::Star, 1); break;
        case '+':
            if (n1 == '+') pick(K::PlusPlus, 2);
            else if (n1 == '=') pick(K::PlusAssign, 2);
            else pick(K::Plus, 1);
            break;
        case '-':
            if (n1 == '-') pick(K::MinusMinus, 2);
            else if (n1 == '>') pick(K::Arrow, 2);
            else if (n1 == '=') pick(K::MinusAssign, 2);
            else pick(K::Minus, 1);
            break;
        case '.':
            if (n1 == '.' && n2 == '.') pick(K::Ellipsis, 3);
            else if (n1 == '.') pick(K::DotDot, 2);
            else pick(K::Dot, 1);
            break;
        case '/': n1 == '=' ? pick(K::SlashAssign, 2) : pick(K::Slash, 1); break;
        case ':':
            if (n1 == '>' && n2 == '=') pick(K::RotateRightAssign, 3);
            else if (n1 == '>') pick(K::RotateRight, 2);
            else pick(K::Colon, 1);
            break;
        case '<':
            if (n1 == '<' && n2 == '=') pick(K::ShiftLeftAssign, 3);
            else if (n1 == '<') pick(K::ShiftLeft, 2);
            else if (n1 == ':' && n2 == '=') pick(K::RotateLeftAssign, 3);
            else if (n1 == ':') pick(K::RotateLeft, 2);
            else if (n1 == '=') pick(K::LessEqual, 2);
            else pick(K::Less, 1);
            break;
        case '=': n1 == '=' ? pick(K::EqualEqual, 2) : pick(K::Assign, 1); break;
        case '>':
            if (n1 == '>' && n2 == '>') pick(K::ShiftRightLogical, 3);
            else if (n1 == '>' && n2 == '=') pick(K::ShiftRightAssign, 3);
            else if (n1 == '>') pick(K::ShiftRight, 2);
            else if (n1 == '=') pick(K::GreaterEqual, 2);
            else pick(K::Greater, 1);
            break;
        case '^': n1 == '=' ? pick(K::CaretAssign, 2) : pick(K::Caret, 1); break;
        case ',': pick(K::Comma, 1); break;
        case ';': pick(K::Semicolon, 1); break;
        case '?': pick(K::Question, 1); break;
        case '@': pick(K::At, 1); break;
        case '[': pick(K::LBracket, 1); break;
        case ']': pick(K::RBracket, 1); break;
        case '{': pick(K::LBrace, 1); break;
        case '}': pick(K::RBrace, 1); break;
        case '~': pick(K::Tilde, 1); break;
        // Inline assembly operands pass "#" and "'" through as identifier tokens.
        case '#':
        case '\'': pick(K::Identifier, 1); break;
        default: return reportUnexpectedCharacter(start);
    }
    const std::string_view text = std::string_view(source_).substr(pos_, length);
    pos_ += length;
    const qz::token::TextRecord* fixed = qz::token::fixedSpelling(kind);
    if (fixed && fixed->text == text) return emit(fixed, start);
    emit(kind, text, 0, start);
}

void QZLexer::reportUnexpectedCharacter(Start start) {
    // The whole character, so that one outside the basic plane is reported once and readably
    // rather than as two halves of a surrogate pair.
    size_t length = 0;
    decodeUtf8At(source_, pos_, length);
    diagnostics_.emitError("Unexpected character '" + source_.substr(pos_, length) + "'",
                           locationOf(start));
    pos_ += length;
}
