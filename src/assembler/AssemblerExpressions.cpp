// Expressions and operand text: the expression evaluator, the quick evaluator used for mode
// choice, operand-to-expression extraction, data lists, compound lines and local-label scoping.
#include <algorithm>
#include <array>

#include "assembler/Assembler.h"
#include "assembler/IndirectForms.h"
#include "assembler/TextScan.h"
#include "common/Format.h"

using namespace qa_text;

namespace {

// A long number is quoted by its first characters in messages.
std::string shortened(std::string_view text) {
    constexpr size_t kShown = 40;
    return text.size() <= kShown ? std::string(text) : std::string(text.substr(0, kShown)) + "...";
}

struct Digits {
    int64_t value;
    bool overflows;  // the run does not fit in 64 bits
};

// Value of the longest run of digits of the given base at the start of the text.
Digits leadingDigits(std::string_view text, int base) {
    uint64_t value = 0;
    bool overflows = false;
    for (char c : text) {
        int digit;
        if (base == 16) {
            if (!isHexDigit(c)) break;
            digit = hexValue(c);
        } else if (base == 2) {
            if (c != '0' && c != '1') break;
            digit = c - '0';
        } else {
            if (!isDigit(c)) break;
            digit = c - '0';
        }
        const auto b = static_cast<uint64_t>(base);
        if (value > (UINT64_MAX - static_cast<uint64_t>(digit)) / b) overflows = true;
        value = value * b + static_cast<uint64_t>(digit);
    }
    return {static_cast<int64_t>(value), overflows};
}

bool allDecimalDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

// "0FFh": at least two characters, ends in h/H, starts with a decimal digit, hex digits before
// the suffix.
bool isSuffixHex(std::string_view text) {
    if (text.size() < 2) return false;
    const char last = text.back();
    if (last != 'h' && last != 'H') return false;
    if (!isDigit(text[0])) return false;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (!isHexDigit(text[i])) return false;
    return true;
}

bool isOperatorChar(char c) { return c == '+' || c == '-' || c == '*' || c == '/'; }

// The characters the operator scan has to look at; names and numbers are skipped in one test.
constexpr std::array<bool, 256> kExpressionPunctuation = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : std::string_view("()+-*/'")) table[c] = true;
    return table;
}();
inline bool isExpressionPunctuation(char c) { return kExpressionPunctuation[static_cast<unsigned char>(c)]; }

// Whether the "+" or "-" at position i is a sign rather than a binary operator: it follows
// another operator (blanks skipped).
bool isSignAt(std::string_view text, size_t i) {
    size_t j = i;
    while (j > 0 && isBlank(text[j - 1])) --j;
    return j == 0 || isOperatorChar(text[j - 1]);
}

// Values are signed 64-bit: a result past them is an error, never its low 64 bits (0 for
// 2^32*2^32).
constexpr std::string_view kPast64Bits = "is past what qza's signed 64-bit values hold";

// Whether the text is a number written alone whose value is 2^63: after a '-' it is -2^63, the
// least signed 64-bit value, as -9223372036854775807-1 is; alone it is past them.
bool isMagnitudeOfInt64Min(std::string_view text) {
    constexpr uint64_t kMagnitude = uint64_t{1} << 63;
    auto is = [&](std::string_view digits, int base) {
        const auto [value, overflows] = leadingDigits(digits, base);
        size_t run = 0;
        while (run < digits.size() && (base == 16 ? isHexDigit(digits[run])
                                                  : base == 2 ? digits[run] == '0' || digits[run] == '1'
                                                              : isDigit(digits[run])))
            ++run;
        return run > 0 && run == digits.size() && !overflows && static_cast<uint64_t>(value) == kMagnitude;
    };
    if (text.empty()) return false;
    if (text[0] == '$') return is(text.substr(1), 16);
    if (text[0] == '%') return is(text.substr(1), 2);
    if (isSuffixHex(text)) return is(text.substr(0, text.size() - 1), 16);
    return is(text, 10);
}

}  // namespace

int64_t QAAssembler::evaluateExpression(std::string_view expression) {
    return evaluate(expression, true);
}

int64_t QAAssembler::evaluate(std::string_view text, bool report) {
    // Bounded recursion: a pathological operand must not exhaust the stack.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(evaluationDepth_);
    if (evaluationDepth_ > kMaxEvaluationDepth) {
        if (report && !evaluationTooDeepReported_) {
            evaluationTooDeepReported_ = true;
            mutableErrors_.push_back(QZFormat("%@expression nested too deeply: '%@'", reportPrefix(), trim(text)));
        }
        return 0;
    }
    if (evaluationDepth_ == 1) evaluationTooDeepReported_ = false;
    text = trim(text);
    if (text.empty()) return 0;
    // An operator with nothing after it would read its missing operand as 0 without a word.
    auto missingOperand = [&](char op) -> int64_t {
        if (report)
            mutableErrors_.push_back(
                QZFormat("%@'%c' has no operand after it in '%@'", reportPrefix(), op, text));
        return 0;
    };
    if ((text[0] == '<' || text[0] == '>' || text[0] == '-') && trim(text.substr(1)).empty()) return missingOperand(text[0]);
    if (text[0] == '<') return evaluate(text.substr(1), report) & 0xFF;
    if (text[0] == '>') return (evaluate(text.substr(1), report) >> 8) & 0xFF;

    // Scan from the right: the rightmost "+"/"-" at depth 0 splits first, which makes them
    // left-associative and weaker than "*" and "/".
    // An operator between single quotes ('+') belongs to the character literal the text tried
    // to write, which the leaf refuses once, saying what to write instead.
    int depth = 0;
    bool quoted = false;
    size_t addSplit = std::string_view::npos;
    size_t mulSplit = std::string_view::npos;
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (!isExpressionPunctuation(c)) continue;
        if (c == '\'') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == ')') {
            ++depth;
        } else if (c == '(') {
            --depth;
        } else if (depth == 0 && i > 0) {
            if ((c == '+' || c == '-') && !isSignAt(text, i)) {
                addSplit = i;
                break;
            }
            if ((c == '*' || c == '/') && mulSplit == std::string_view::npos) mulSplit = i;
        }
    }
    const size_t split = addSplit != std::string_view::npos ? addSplit : mulSplit;
    if (split != std::string_view::npos) {
        if (trim(text.substr(split + 1)).empty()) return missingOperand(text[split]);
        const int64_t left = evaluate(text.substr(0, split), report);
        const uint64_t undefinedBefore = undefinedLookups_;
        const int64_t right = evaluate(text.substr(split + 1), report);
        int64_t result = 0;
        bool overflows = false;
        switch (text[split]) {
            case '+': overflows = __builtin_add_overflow(left, right, &result); break;
            case '-': overflows = __builtin_sub_overflow(left, right, &result); break;
            case '*': overflows = __builtin_mul_overflow(left, right, &result); break;
            default:
                if (right == 0) {
                    // A divisor that is 0 only because a name is not known yet is no fault (yet).
                    if (undefinedLookups_ == undefinedBefore) {
                        ++divisionsByZero_;
                        if (report && reportDivisionByZero_)
                            mutableErrors_.push_back(
                                QZFormat("%@division by zero in '%@'", reportPrefix(), text));
                    }
                    return 0;
                }
                overflows = left == INT64_MIN && right == -1;
                if (!overflows) result = left / right;
                break;
        }
        return overflows ? pastRange(text, report) : result;
    }
    return evaluateLeaf(text, report);
}

namespace {

// The characters that end a name or a number in an operand without being qza's: what follows a
// name or number from one of them on is text the evaluator would otherwise drop.
bool endsReadableText(char c) {
    return std::string_view(" \t&|^!=<>%,'\"()[]{}#;").find(c) != std::string_view::npos;
}

const char* baseName(int base) {
    return base == 16 ? "hexadecimal" : base == 2 ? "binary" : "decimal";
}

// Why text left after what was read (`read`) cannot belong to the operand; `afterBlank` when a
// blank stands between the two.
std::string unreadTextMessage(std::string_view leftover, std::string_view read, int base, bool afterBlank) {
    const char first = leftover.front();
    if (std::string_view("&|^!=<>%~").find(first) != std::string_view::npos) {
        size_t end = 1;
        while (end < leftover.size() && std::string_view("&|^!=<>").find(leftover[end]) != std::string_view::npos)
            ++end;
        const std::string_view op = leftover.substr(0, end);
        if (read.empty())
            return QZFormat("'%@': qza has no '%@' operator (it knows + - * / and a leading < or >)", leftover, op);
        return QZFormat("'%@' after '%@': qza has no '%@' operator (it knows + - * / and a leading < or >)",
                        leftover, read, op);
    }
    if (read.empty()) return QZFormat("'%@' is not an expression qza can read", leftover);
    if (first == ',') {
        // ",X" itself is a right index, so what is wrong is having it here: after an immediate
        // value or after another index.
        const std::string index = removeBlanksAroundCommas(leftover);
        if (index.size() == 2 && std::string_view("XxYy").find(index[1]) != std::string_view::npos)
            return QZFormat("'%@' after '%@': an operand takes one index (,X or ,Y) at most, and an immediate "
                            "value none",
                            leftover, read);
        return QZFormat("'%@' after '%@': an operand is indexed only by ,X or ,Y", leftover, read);
    }
    // After a blank the text is a word of its own, not more digits of the number before it.
    if (afterBlank)
        return QZFormat("'%@' after '%@': text follows the operand (is an operator missing between them?)",
                        leftover, read);
    if (base != 0 && (isIdentChar(first)))
        return QZFormat("'%@' after '%@': '%c' is not a %s digit", leftover, read, first, baseName(base));
    return QZFormat("'%@' after '%@' is not part of an expression", leftover, read);
}

}  // namespace

int64_t QAAssembler::unreadText(std::string_view text, size_t readLength, int base, bool report) {
    if (report)
        mutableErrors_.push_back(reportPrefix() + unreadTextMessage(trim(text.substr(readLength)),
                                                                    trim(text.substr(0, readLength)), base,
                                                                    readLength < text.size() && isBlank(text[readLength])));
    return 0;
}

int64_t QAAssembler::numberLeaf(std::string_view text, int base, bool report) {
    // "$" or "%" and digits, every character of them: a number that stops early would drop the
    // rest of the operand without a word ("$FF & $0F" is not $FF).
    std::string_view digits = text.substr(1);
    size_t run = 0;
    while (run < digits.size() && (base == 16 ? isHexDigit(digits[run]) : digits[run] == '0' || digits[run] == '1'))
        ++run;
    if (run == 0) {
        if (report)
            mutableErrors_.push_back(QZFormat("%@'%@' has no %s digit after its '%c'", reportPrefix(), text,
                                              baseName(base), text[0]));
        return 0;
    }
    if (run < digits.size()) return unreadText(text, run + 1, base, report);
    return number(digits, base, text, report);
}

int64_t QAAssembler::pastRange(std::string_view text, bool report) {
    if (report) mutableErrors_.push_back(QZFormat("%@'%@' %@", reportPrefix(), shortened(text), kPast64Bits));
    return 0;
}

int64_t QAAssembler::number(std::string_view digits, int base, std::string_view text, bool report) {
    const auto [value, overflows] = leadingDigits(digits, base);
    // A number past the signed values (2^63 to 2^64-1) would read as a negative one:
    // 18446744073709551615 as -1, which .byte takes as $FF.
    if (!overflows && value >= 0) return value;
    if (!overflows) return pastRange(text, report);
    if (report)
        mutableErrors_.push_back(QZFormat("%@number wider than 64 bits: '%@'", reportPrefix(), shortened(text)));
    // The number's low 64 bits are no value the text wrote: a range check of them would report
    // a second fault that is not there.
    return 0;
}

std::string QAAssembler::anonymousLabelAdvice(std::string_view text) {
    return QZFormat("'%@' names an anonymous label, which qza has not: name the label (with a '.' to keep it under "
                    "the label above it, .next:) and write that name here",
                    text);
}

int64_t QAAssembler::evaluateLeaf(std::string_view text, bool report) {
    // "+", "++", "-": another assembler's anonymous labels, not a sign.
    if ((text[0] == '+' || text[0] == '-') && text.find_first_not_of(text[0]) == std::string_view::npos) {
        if (report)
            mutableErrors_.push_back(QZFormat("%@%@", reportPrefix(), anonymousLabelAdvice(text)));
        return 0;
    }
    // Read as a name, "+1" would be an undefined symbol of that spelling.
    if (text[0] == '+') {
        if (report)
            mutableErrors_.push_back(QZFormat("%@'%@' begins with a '+': qza has no sign '+' (write '%@')",
                                              reportPrefix(), text, trim(text.substr(1))));
        return 0;
    }
    if (text[0] == '-') {
        if (isMagnitudeOfInt64Min(trim(text.substr(1)))) return INT64_MIN;
        const int64_t negated = evaluate(text.substr(1), report);
        return negated == INT64_MIN ? pastRange(text, report) : -negated;
    }
    // Read as a name, "~1" would be an undefined symbol of that spelling.
    if (text[0] == '~') return unreadText(text, 0, 0, report);
    // Read as a name, "*" would be an undefined symbol of that spelling.
    if (text[0] == '*') {
        if (report) mutableErrors_.push_back(reportPrefix() + std::string(kNoProgramCounter));
        return 0;
    }
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        // An empty group would stand for 0 without a word.
        if (trim(text.substr(1, text.size() - 2)).empty()) {
            if (report) mutableErrors_.push_back(QZFormat("%@'%@' holds no value", reportPrefix(), text));
            return 0;
        }
        return evaluate(text.substr(1, text.size() - 2), report);
    }
    if (text[0] == '$') return numberLeaf(text, 16, report);
    if (text[0] == '%') return numberLeaf(text, 2, report);
    if (auto value = symbols_.find(text)) {
        if (isSuffixHex(text) && report) {
            std::string name(text);
            if (ambiguousHexLabelsWarned_.insert(name).second) {
                mutableWarnings_.push_back(QZFormat(
                    "%@label '%@' is ambiguous with Z80-style hex literal; resolving to the label — "
                    "rename it or use $%@ to silence this warning",
                    reportPrefix(), name, text.substr(0, text.size() - 1)));
            }
        }
        return *value;
    }
    if (isSuffixHex(text)) return number(text.substr(0, text.size() - 1), 16, text, report);
    if (allDecimalDigits(text)) return number(text, 10, text, report);
    if (auto value = symbols_.findIgnoringCase(text)) {
        // Defined in two other cases, the name would silently take the first definition.
        if (report && undefinedIsError_)
            if (auto spellings = symbols_.twoSpellingsIgnoringCase(text))
                mutableErrors_.push_back(QZFormat("%@'%@' is defined only in other cases, as '%@' and as '%@': write "
                                                  "the one meant as it is defined",
                                                  reportPrefix(), text, spellings->first, spellings->second));
        return *value;
    }
    if (text[0] == '\'' || text[0] == '"') {
        if (report) {
            const bool oneCharacter = text.size() == 3 && text[2] == text[0];
            // Quoted text of several characters is a string, which only a .string line holds.
            const char* where = text[0] == '"' ? ": text goes on a .string line, which ends it with a 0 byte" : "";
            mutableErrors_.push_back(
                oneCharacter ? QZFormat("%@qza has no character literals: write the character's code ($%02X for %@)",
                                        reportPrefix(), static_cast<unsigned>(static_cast<unsigned char>(text[1])), text)
                             : QZFormat("%@qza has no character literals: '%@' is not an expression%s", reportPrefix(),
                                        text, where));
        }
        return 0;
    }
    // A number or a name followed by text that is neither: the rest would be dropped unread.
    if (isDigit(text[0])) {
        size_t run = 0;
        while (run < text.size() && isDigit(text[run])) ++run;
        return unreadText(text, run, 10, report);
    }
    if (const auto stop = std::find_if(text.begin(), text.end(), endsReadableText); stop != text.end())
        return unreadText(text, static_cast<size_t>(stop - text.begin()), 0, report);
    ++undefinedLookups_;
    if (report) {
        // While names may still be defined further on this is a warning that the value is 0 for
        // now; once every name is known it is an error, and no value is used.
        auto message = undefinedIsError_ ? QZFormat("%@undefined symbol '%@'%@", reportPrefix(), text, underscoreHint(text))
                                         : QZFormat("%@undefined symbol '%@', using 0", reportPrefix(), text);
        (undefinedIsError_ ? mutableErrors_ : mutableWarnings_).push_back(std::move(message));
    }
    return 0;
}

std::string QAAssembler::underscoreHint(std::string_view name) const {
    // The compiler labels a qz function "_name": "JSR bump" in an asm block means "JSR _bump".
    std::string labelled = "_";
    labelled += name;
    if (symbols_.contains(labelled)) return QZFormat(" (a qz function is reached as '%@' from an asm block)", labelled);
    // A static method is "_Class$name" and an overload "_name__<parameter types>$0": "JSR _bump"
    // names neither.
    const std::string_view plain = name.starts_with('_') ? name.substr(1) : name;
    if (plain.empty()) return std::string();
    std::vector<std::string> labels;
    for (const QASymbolTable::Entry& entry : symbols_.entries()) {
        const std::string_view candidate = entry.name;
        if (candidate.size() <= plain.size() + 2 || candidate[0] != '_') continue;
        const bool method = candidate.ends_with(plain) && candidate[candidate.size() - plain.size() - 1] == '$' &&
                            candidate.find('$') == candidate.size() - plain.size() - 1;
        // (Not a block of one: "_bump__u8$0__bb_entry".)
        const bool overload = candidate.substr(1).starts_with(plain) &&
                              candidate.substr(1 + plain.size()).starts_with("__") &&
                              candidate.find("__", plain.size() + 3) == std::string_view::npos;
        if ((method || overload) && labels.size() < 3) labels.emplace_back(candidate);
    }
    if (labels.empty()) return std::string();
    std::string listed;
    for (const std::string& label : labels) listed += (listed.empty() ? "'" : ", '") + label + "'";
    return QZFormat(" (a static method or an overloaded function is reached by its label from an asm block: %@)",
                    listed);
}

int64_t QAAssembler::tryEvaluate(const std::optional<std::string>& expression) const {
    if (!expression) return -1;
    return tryEvaluateView(*expression);
}

int64_t QAAssembler::tryEvaluateView(std::string_view expression) const {
    const std::string_view text = trim(expression);
    // A number past 64 bits is refused when the line is encoded; sized as absolute meanwhile.
    auto quick = [](std::string_view digits, int base) {
        const auto [value, overflows] = leadingDigits(digits, base);
        return overflows ? int64_t{256} : value;
    };
    // Only a number written alone picks a zero-page form: with an operator (or anything else)
    // after it, the value is not known here and the line takes the absolute form.
    auto plain = [](std::string_view digits, int base) {
        return !digits.empty() && std::all_of(digits.begin(), digits.end(), [base](char c) {
            return base == 16 ? isHexDigit(c) : c == '0' || c == '1';
        });
    };
    if (!text.empty() && text[0] == '$') return plain(text.substr(1), 16) ? quick(text.substr(1), 16) : 256;
    if (!text.empty() && text[0] == '%') return plain(text.substr(1), 2) ? quick(text.substr(1), 2) : 256;
    if (allDecimalDigits(text)) return quick(text, 10);
    // A name known before the text is read selects zero page in whatever case it is written,
    // as the value it reaches does.
    // Whether the text defines such a name as well is known only once every line is read: see
    // sizeAbsoluteWhereTheTextDefinesTheName.
    std::optional<int64_t> known = symbols_.find(text);
    for (const auto& [name, value] : predefinedSymbols_)
        if (!known && name.size() == text.size() && startsWithIgnoringCase(name, text)) known = value;
    if (!known && platformSymbols_) known = platformSymbols_->findIgnoringCase(text);
    if (!known) return 256;
    if (*known >= 0 && *known <= 255) zeroPageChosenByName_ = true;
    return *known;
}

std::string QAAssembler::extractExpression(const std::optional<std::string>& operand, QAAddressingMode mode) {
    if (!operand) return "0";
    std::string scratch;
    return std::string(expressionOf(*operand, mode, scratch));
}

std::string_view QAAssembler::expressionOf(std::string_view operand, QAAddressingMode mode, std::string& scratch) {
    // The same shape the mode was chosen from: blanks around commas do not count. An operand
    // without a blank (the usual case) is used in place.
    std::string_view text = trim(operand);
    if (text.find(' ') != std::string_view::npos) {
        scratch = removeBlanksAroundCommas(text);
        text = scratch;
    }
    // The four stack forms read their signed offset as "0" followed by the offset.
    auto zeroPrefixed = [&](std::string_view offset) -> std::string_view {
        std::string built;
        built.reserve(offset.size() + 1);
        built += '0';
        built.append(offset);
        scratch = std::move(built);
        return scratch;
    };
    auto beforeLastSP = [](std::string_view s) -> std::string_view {
        // The text before the last ",SP" (any case); the whole text when there is none.
        for (size_t end = s.size(); end >= 3; --end)
            if (endsWithIgnoringCase(s.substr(0, end), ",SP")) return s.substr(0, end - 3);
        return s;
    };
    switch (mode) {
        case QAAddressingMode::Immediate:
            return text.empty() ? std::string_view() : text.substr(1);
        case QAAddressingMode::ZeroPageX:
        case QAAddressingMode::ZeroPageY:
        case QAAddressingMode::AbsoluteX:
        case QAAddressingMode::AbsoluteY:
            return trim(text.substr(0, text.size() >= 2 ? text.size() - 2 : 0));
        case QAAddressingMode::Indirect:
        case QAAddressingMode::IndexedIndirect:
        case QAAddressingMode::IndirectIndexed:
            // The group the mode was chosen from: in "((a)+1),Y" the expression is "(a)+1".
            return qaParenthesisedOperand(text).inner;
        case QAAddressingMode::StackRelative:
        case QAAddressingMode::StackRelativeIndexed:
            return zeroPrefixed(trim(beforeLastSP(text)));
        case QAAddressingMode::StackAdjust: {
            std::string_view rest = text.size() > 3 ? trim(text.substr(3)) : std::string_view();
            if (!rest.empty() && rest[0] == '#') rest.remove_prefix(1);
            return zeroPrefixed(rest);
        }
        case QAAddressingMode::StackRelativeIndirectIndexed:
            return zeroPrefixed(trim(beforeLastSP(text.empty() ? text : text.substr(1))));
        default:
            return text;
    }
}

bool QAAssembler::isValidIdentifier(std::string_view name) {
    if (name.empty()) return false;
    if (name[0] == '>') return name.size() > 1;
    return isAlpha(name[0]) || name[0] == '_' || name[0] == '.';
}

bool QAAssembler::isLabelName(std::string_view name) const {
    const std::string_view bare = name[0] == '.' || name[0] == '>' ? name.substr(1) : name;
    if (bare.empty() || !(isAlpha(bare[0]) || bare[0] == '_')) return false;
    // "$" joins the parts of the compiler's names, "~" marks an expansion's or a block's own
    // label, and "." a local label qualified by its global one.
    if (!std::all_of(bare.begin(), bare.end(),
                     [](char c) { return isIdentChar(c) || c == '$' || c == '~' || c == '.'; }))
        return false;
    return name[0] == '.' || !cpu_->isValidMnemonic(bare);
}

bool QAAssembler::isPlainName(std::string_view name) {
    // "$" joins the parts of the compiler's names ("__dbank_Obj$dealloc").
    return !name.empty() && (isAlpha(name[0]) || name[0] == '_') &&
           std::all_of(name.begin(), name.end(), [](char c) { return isIdentChar(c) || c == '$'; });
}

std::vector<std::string> QAAssembler::parseDataList(std::string_view text) {
    std::vector<std::string> items;
    items.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), ',')) + 1);
    // A comma inside quotes ("a, b" or ',') is part of the item, which is refused whole.
    auto nextComma = [&](size_t from) {
        char quote = 0;
        for (size_t i = from; i < text.size(); ++i) {
            if (quote) {
                if (text[i] == quote) quote = 0;
            } else if (text[i] == '"' || text[i] == '\'') {
                quote = text[i];
            } else if (text[i] == ',') {
                return i;
            }
        }
        return text.size();
    };
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = nextComma(start);
        const std::string_view item = trim(text.substr(start, comma - start));
        if (!item.empty()) items.emplace_back(item);
        start = comma + 1;
    }
    return items;
}

std::vector<std::string> QAAssembler::splitCompoundLine(std::string_view line) {
    // " : " inside quoted text belongs to the text, not to the line structure.
    std::vector<std::string> pieces;
    char quote = 0;
    size_t pieceStart = 0;
    bool split = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ' ' && i + 2 < line.size() && line[i + 1] == ':' && line[i + 2] == ' ') {
            const std::string_view piece = trim(line.substr(pieceStart, i - pieceStart));
            if (!piece.empty()) pieces.emplace_back(piece);
            pieceStart = i + 3;
            i += 2;  // occurrences do not overlap
            split = true;
        }
    }
    if (!split) return {std::string(line)};
    const std::string_view last = trim(line.substr(std::min(pieceStart, line.size())));
    if (!last.empty()) pieces.emplace_back(last);
    if (pieces.empty()) return {std::string(line)};
    return pieces;
}

bool QAAssembler::isDirectiveName(std::string_view name) {
    return name == ".byte" || name == ".word" || name == ".org" || name == ".dbyte" || name == ".end";
}

std::optional<std::string> QAAssembler::scopeLocalLabelsInOperand(const std::optional<std::string>& operand) const {
    if (!lastGlobalLabel_ || !operand || operand->find('.') == std::string::npos) return operand;
    const std::string& text = *operand;
    std::string out;
    out.reserve(text.size() + 16);
    size_t copied = 0;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '.' && (i == 0 || !isIdentChar(text[i - 1])) && i + 1 < text.size() &&
            (isAlpha(text[i + 1]) || text[i + 1] == '_')) {
            size_t end = i + 2;
            while (end < text.size() && isIdentChar(text[end])) ++end;
            if (!isDirectiveName(std::string_view(text.data() + i, end - i))) {
                out.append(text, copied, i - copied);
                out += *lastGlobalLabel_;
                copied = i;
            }
            i = end;
        } else {
            ++i;
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}
