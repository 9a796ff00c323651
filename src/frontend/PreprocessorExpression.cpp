// The evaluator of #if and #elif expressions. The text is prepared in three steps - "defined"
// tests resolved against the macro table, macros expanded, every remaining identifier replaced
// by 0 - and then evaluated by recursive descent over signed 64-bit values that wrap modulo
// 2^64. Every problem is an error at the directive, and evaluation goes on with 0 in place of
// what could not be read, so the directive always gets a value.
//
// Precedence, loosest first: ||, &&, |, ^, &, == !=, < <= > >=, << >>, + -, * / %, prefix
// ! - + ~. All two-operand operators are left-associative. Both sides of || and && are
// always evaluated, so errors on either side are reported.
#include "common/Format.h"
#include "frontend/Preprocessor.h"
#include "frontend/PreprocessorText.h"

namespace {

// Line feeds don't count as blanks: an expression is one logical line, so only spaces and tabs can
// separate its tokens.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Peeks without running past the end, so callers may test position + 1 freely. Past the end it
// answers false, which also means a negated test holds there: in "1 |" the last '|' counts as a
// single one, and the missing operand is then reported by parsePrimary.
bool at(std::string_view bytes, size_t position, char c) {
    return position < bytes.size() && bytes[position] == c;
}

// Signed overflow is undefined in C++, so the three helpers compute in uint64_t, where wrapping is
// defined, and convert back: 9223372036854775807 + 1 gives -9223372036854775808.
int64_t wrapAdd(int64_t a, int64_t b) { return int64_t(uint64_t(a) + uint64_t(b)); }
int64_t wrapSub(int64_t a, int64_t b) { return int64_t(uint64_t(a) - uint64_t(b)); }
int64_t wrapMul(int64_t a, int64_t b) { return int64_t(uint64_t(a) * uint64_t(b)); }

// The -1 for anything else is what ends the number in readDigits.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads as many digits of the base as follow and leaves position on the first character that is
// not one. With no digit at all the result is 0 and nothing is reported, so a lone "$" counts as
// 0. Values too large for 64 bits wrap: 18446744073709551615 reads as -1.
int64_t readDigits(std::string_view bytes, size_t& position, int base) {
    uint64_t value = 0;
    while (position < bytes.size()) {
        // "$" and "%" numbers may group their digits with '_', as in code.
        if (base != 10 && bytes[position] == '_') {
            ++position;
            continue;
        }
        // Bases 2 and 10 share the decimal test; the comparison with the base below is what stops
        // a binary number at '2', so "%102" reads as 2 and leaves the last digit unread.
        int digit = base == 16 ? hexDigitValue(bytes[position])
                               : (QZPreprocessorText::isDigit(bytes[position])
                                      ? bytes[position] - '0'
                                      : -1);
        if (digit < 0 || digit >= base) break;
        value = value * uint64_t(base) + uint64_t(digit);
        ++position;
    }
    return int64_t(value);
}

}  // namespace

// Prepares the text, then runs the recursive descent from parseExprC over it. The result is the
// number itself; callers test it against 0. An expression with leftovers still yields the part
// that was read: "1 2" reports '2' and returns 1.
int64_t QZPreprocessor::evaluateIfExpression(std::string_view expression,
                                             const QZSourceLocation& location) {
    // Must come before expansion: with DEBUG defined as 1, "defined(DEBUG)" would otherwise turn
    // into "defined(1)" and the name would be lost.
    std::string text = resolveDefinedIn(expression);
    text = expandMacrosInText(text, location.filename(), location.line());
    // Must come last, since any name replaced by 0 earlier could no longer be expanded as a macro.
    text = substituteUndefinedIdentifiersIn(text);

    // The evaluator's own report would be about a ')' or a stray character; the writer of C
    // needs to hear that these are not part of #if at all.
    if (text.find_first_of("?'") != std::string::npos) {
        reportError("#if has no '?:' operator and no character constants: choose with #if / #elif / #else, and "
                    "write a character as its number ('A' is 65)",
                    location);
        return 0;
    }

    // The descent's guards are members shared by all its levels, so each expression starts them
    // afresh.
    expressionDepth_ = 0;
    expressionAborted_ = false;
    std::string_view bytes = text;
    size_t position = 0;
    int64_t value = parseExprC(bytes, position, location);
    skipSpaces(bytes, position);
    // After an abort the depth error has already been reported, and one report per expression is
    // enough.
    if (!expressionAborted_ && position < bytes.size()) {
        reportError(QZFormat("trailing tokens in #if expression: '%s'", bytes.substr(position)),
                    location);
    }
    expressionAborted_ = false;
    return value;
}

// Replaces each "defined X" or "defined(X)" by 1 or 0 and copies everything else unchanged: with
// only A defined, "defined(A) && defined B" becomes "1 && 0". Only the presence of the name
// counts, so a macro defined as 0 still gives 1.
std::string QZPreprocessor::resolveDefinedIn(std::string_view text) const {
    static constexpr std::string_view kWord = "defined";
    std::string out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        // The word must stand alone, so names such as "undefined" or "defined_x" are copied as
        // they are. Near the end substr returns a shorter piece, which cannot match, so the index
        // after the word never exceeds n.
        bool isOperator = text.substr(i, kWord.size()) == kWord &&
                          (i == 0 || !isIdentChar(text[i - 1])) &&
                          (i + kWord.size() == n || !isIdentChar(text[i + kWord.size()]));
        if (!isOperator) {
            out += text[i++];
            continue;
        }
        size_t j = i + kWord.size();
        while (j < n && isBlank(text[j])) ++j;
        bool parenthesised = j < n && text[j] == '(';
        if (parenthesised) {
            ++j;
            while (j < n && isBlank(text[j])) ++j;
        }
        size_t nameStart = j;
        while (j < n && isIdentChar(text[j])) ++j;
        std::string_view name = text.substr(nameStart, j - nameStart);
        // A ')' is consumed only if this test opened one; in "(defined X)" it belongs to the
        // surrounding expression and has to stay for parsePrimary.
        if (parenthesised) {
            while (j < n && isBlank(text[j])) ++j;
            if (j < n && text[j] == ')') ++j;
        }
        out += macros_.contains(name) ? '1' : '0';
        i = j;
    }
    return out;
}

// Runs on text whose macros are already expanded, so a name still present has no value and counts
// as 0. Only the name is replaced: an unknown call "FOO(1)" becomes "0(1)", whose "(1)" is then
// reported as trailing tokens.
std::string QZPreprocessor::substituteUndefinedIdentifiersIn(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        // Numbers (0x1F, 0XFF) and "$" hexadecimal literals ($FF) pass whole.
        if (QZPreprocessorText::isDigit(c) || c == '$') {
            size_t start = i++;
            while (i < n && isIdentChar(text[i])) ++i;
            out.append(text.substr(start, i - start));
        } else if (QZPreprocessorText::isIdentStart(c)) {
            while (i < n && isIdentChar(text[i])) ++i;
            out += '0';
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

void QZPreprocessor::skipSpaces(std::string_view bytes, size_t& position) {
    while (position < bytes.size() && isBlank(bytes[position])) ++position;
}

// Only parseUnary calls this, since both parentheses and prefix operators recurse through it. It
// merely checks; the caller raises and lowers the depth. A number inside 255 parentheses uses all
// 256 levels, and one more pair is refused.
bool QZPreprocessor::enterExpressionLevel(std::string_view bytes, size_t& position,
                                          const QZSourceLocation& loc) {
    if (expressionAborted_) return false;
    if (expressionDepth_ >= kMaxExpressionDepth) {
        // Deeper nesting would only risk the stack; the rest of the expression is dropped.
        expressionAborted_ = true;
        reportError(QZFormat("#if expression nested deeper than %lu levels", kMaxExpressionDepth),
                    loc);
        // At the end of the text no waiting level finds another operator, so the whole descent
        // unwinds without reading on.
        position = bytes.size();
        return false;
    }
    return true;
}

// The entry for a whole expression and for each parenthesised one. Like every two-operand level
// below, it reads an operand from the next tighter level, then folds operators of its own into
// value from left to right, so "10 - 3 - 2" is 7 - 2 = 5.
int64_t QZPreprocessor::parseExprC(std::string_view bytes, size_t& position,
                                   const QZSourceLocation& loc) {
    int64_t value = parseLogicalAnd(bytes, position, loc);
    skipSpaces(bytes, position);
    while (at(bytes, position, '|') && at(bytes, position + 1, '|')) {
        position += 2;
        // Parsed into a variable first: inside the C++ || it would be skipped when value is
        // nonzero, and its text would be left unread.
        int64_t right = parseLogicalAnd(bytes, position, loc);
        value = (value != 0 || right != 0) ? 1 : 0;
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseLogicalAnd(std::string_view bytes, size_t& position,
                                        const QZSourceLocation& loc) {
    int64_t value = parseBitOr(bytes, position, loc);
    skipSpaces(bytes, position);
    while (at(bytes, position, '&') && at(bytes, position + 1, '&')) {
        position += 2;
        // Read before the test for the same reason as in parseExprC: position must move past the
        // right side even when value is 0.
        int64_t right = parseBitOr(bytes, position, loc);
        value = (value != 0 && right != 0) ? 1 : 0;
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseBitOr(std::string_view bytes, size_t& position,
                                   const QZSourceLocation& loc) {
    int64_t value = parseBitXor(bytes, position, loc);
    skipSpaces(bytes, position);
    // A doubled '|' is left for parseExprC; without the second test "1 || 0" would be read as a
    // bitwise or followed by a stray '|'.
    while (at(bytes, position, '|') && !at(bytes, position + 1, '|')) {
        position += 1;
        value |= parseBitXor(bytes, position, loc);
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseBitXor(std::string_view bytes, size_t& position,
                                    const QZSourceLocation& loc) {
    int64_t value = parseBitAnd(bytes, position, loc);
    skipSpaces(bytes, position);
    while (at(bytes, position, '^')) {
        position += 1;
        value ^= parseBitAnd(bytes, position, loc);
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseBitAnd(std::string_view bytes, size_t& position,
                                    const QZSourceLocation& loc) {
    int64_t value = parseEquality(bytes, position, loc);
    skipSpaces(bytes, position);
    // Leaves "&&" to parseLogicalAnd, as parseBitOr leaves "||".
    while (at(bytes, position, '&') && !at(bytes, position + 1, '&')) {
        position += 1;
        value &= parseEquality(bytes, position, loc);
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseEquality(std::string_view bytes, size_t& position,
                                      const QZSourceLocation& loc) {
    int64_t value = parseRelational(bytes, position, loc);
    skipSpaces(bytes, position);
    // Both characters are required, so a single '=' is no operator here: "1 = 1" ends as trailing
    // tokens.
    while ((at(bytes, position, '=') || at(bytes, position, '!')) &&
           at(bytes, position + 1, '=')) {
        bool equal = bytes[position] == '=';
        position += 2;
        int64_t right = parseRelational(bytes, position, loc);
        // For "!=" equal is false, which inverts the comparison: "2 != 3" gives false == false,
        // thus 1.
        value = ((value == right) == equal) ? 1 : 0;
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseRelational(std::string_view bytes, size_t& position,
                                        const QZSourceLocation& loc) {
    int64_t value = parseShift(bytes, position, loc);
    skipSpaces(bytes, position);
    // No check for a doubled sign is needed, because parseShift has already taken any "<<" or ">>"
    // that follows its operand. Chains compare the 0 or 1 so far: "3 > 2 > 1" is 1 > 1, thus 0.
    while (at(bytes, position, '<') || at(bytes, position, '>')) {
        bool less = bytes[position] == '<';
        bool orEqual = at(bytes, position + 1, '=');
        position += orEqual ? 2 : 1;
        int64_t right = parseShift(bytes, position, loc);
        bool result = less ? (orEqual ? value <= right : value < right)
                           : (orEqual ? value >= right : value > right);
        value = result ? 1 : 0;
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseShift(std::string_view bytes, size_t& position,
                                   const QZSourceLocation& loc) {
    int64_t value = parseAdditive(bytes, position, loc);
    skipSpaces(bytes, position);
    while ((at(bytes, position, '<') && at(bytes, position + 1, '<')) ||
           (at(bytes, position, '>') && at(bytes, position + 1, '>'))) {
        bool left = bytes[position] == '<';
        position += 2;
        // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined in C++, so
        // only the low six bits count: "1 << 64" is 1, and a count of -1 shifts by 63.
        unsigned count = unsigned(uint64_t(parseAdditive(bytes, position, loc)) & 63);
        // The left shift goes through unsigned to drop high bits without overflow; the right shift
        // keeps the sign, so "-8 >> 1" is -4.
        value = left ? int64_t(uint64_t(value) << count) : (value >> count);
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseAdditive(std::string_view bytes, size_t& position,
                                      const QZSourceLocation& loc) {
    int64_t value = parseMultiplicative(bytes, position, loc);
    skipSpaces(bytes, position);
    // A sign seen here follows an operand and is binary; one that begins an operand is taken by
    // parseUnary, so "1 - -2" is 3.
    while (at(bytes, position, '+') || at(bytes, position, '-')) {
        bool plus = bytes[position] == '+';
        position += 1;
        int64_t right = parseMultiplicative(bytes, position, loc);
        value = plus ? wrapAdd(value, right) : wrapSub(value, right);
        skipSpaces(bytes, position);
    }
    return value;
}

int64_t QZPreprocessor::parseMultiplicative(std::string_view bytes, size_t& position,
                                            const QZSourceLocation& loc) {
    int64_t value = parseUnary(bytes, position, loc);
    skipSpaces(bytes, position);
    // A '%' here follows an operand and is always the remainder, even directly before digits: "7
    // %101" is 7, while "7 % %10" is 7 % 2 = 1.
    while (at(bytes, position, '*') || at(bytes, position, '/') || at(bytes, position, '%')) {
        char op = bytes[position];
        position += 1;
        int64_t right = parseUnary(bytes, position, loc);
        if (op == '*') {
            value = wrapMul(value, right);
        } else if (right == 0) {
            reportError("division by zero in #if expression", loc);
            value = 0;
        } else if (right == -1) {
            // The one quotient that overflows: the most negative value stays itself.
            value = op == '/' ? wrapSub(0, value) : 0;
        } else {
            value = op == '/' ? value / right : value % right;
        }
        skipSpaces(bytes, position);
    }
    return value;
}

// Prefix operators nest by recursion and apply from the inside out: "-~0" negates -1 and gives 1.
// Each one takes a level of depth, as each parenthesis does.
int64_t QZPreprocessor::parseUnary(std::string_view bytes, size_t& position,
                                   const QZSourceLocation& loc) {
    if (!enterExpressionLevel(bytes, position, loc)) return 0;
    ++expressionDepth_;
    int64_t value;
    skipSpaces(bytes, position);
    // At the end of the text '\0' matches no operator, so parsePrimary gets to report the missing
    // operand.
    char c = position < bytes.size() ? bytes[position] : '\0';
    if (c == '!' || c == '-' || c == '+' || c == '~') {
        position += 1;
        int64_t operand = parseUnary(bytes, position, loc);
        switch (c) {
            case '!': value = operand == 0 ? 1 : 0; break;
            case '-': value = wrapSub(0, operand); break;
            case '~': value = ~operand; break;
            default: value = operand; break;
        }
    } else {
        value = parsePrimary(bytes, position, loc);
    }
    // Has to match the increment above, or neighbouring operands would add up and a long flat
    // expression would hit the nesting limit.
    --expressionDepth_;
    return value;
}

// Reads a parenthesised expression or a number: decimal, "0x" or "$" hexadecimal, or "%" binary.
// Names never arrive here, having been replaced by 0 beforehand.
int64_t QZPreprocessor::parsePrimary(std::string_view bytes, size_t& position,
                                     const QZSourceLocation& loc) {
    skipSpaces(bytes, position);
    if (position >= bytes.size()) {
        reportError("unexpected end of #if expression", loc);
        return 0;
    }
    char c = bytes[position];
    if (c == '(') {
        position += 1;
        int64_t value = parseExprC(bytes, position, loc);
        // An abort moved position to the end, so going on would add a misleading report of a
        // missing ')'.
        if (expressionAborted_) return 0;
        skipSpaces(bytes, position);
        if (at(bytes, position, ')')) position += 1;
        else reportError("missing ')' in #if expression", loc);
        return value;
    }
    if (QZPreprocessorText::isDigit(c)) {
        if (c == '0' && (at(bytes, position + 1, 'x') || at(bytes, position + 1, 'X'))) {
            position += 2;
            return readDigits(bytes, position, 16);
        }
        // A leading 0 does not mean octal as it does in C: "010" is 10.
        return readDigits(bytes, position, 10);
    }
    if (c == '$') {
        position += 1;
        return readDigits(bytes, position, 16);
    }
    // Where an operand stands '%' begins a binary number, as in qz's code (`#define MODE %101`);
    // after one it is the remainder, which the multiplicative level has taken.
    if (c == '%' && (at(bytes, position + 1, '0') || at(bytes, position + 1, '1'))) {
        position += 1;
        return readDigits(bytes, position, 2);
    }
    reportError(QZFormat("unexpected character '%c' in #if expression", c), loc);
    // Stepping over the character keeps it from being reported a second time as a trailing token.
    position += 1;
    return 0;
}
