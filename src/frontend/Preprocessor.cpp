// The line-level work of the preprocessor: comments out, lines joined, directives dispatched,
// inactive lines blanked, active lines expanded, and markers written so that the lexer's line
// numbers follow the source.
//
// Markers: the output starts with a marker for line 1 and every directive line is followed by a
// marker for the line after it. So a directive may append any number of lines (an included
// file) or none without disturbing the numbering; an ordinary line only needs a marker of its
// own when joined lines made the count drift.
#include "frontend/Preprocessor.h"

#include <algorithm>
#include <deque>

#include "common/Format.h"
#include "frontend/PreprocessorText.h"

namespace {

// The most lines one macro call's arguments may run over.
constexpr size_t kMaxMacroCallLines = 64;

struct LogicalLine {
    std::string_view text;
    uint64_t number;
};

// Splits comment-free text into logical lines. A physical line whose trimmed form ends with a
// backslash continues onto the next: its trimmed text without the backslash is appended to the
// pending line, and the first physical line that does not continue completes it (untrimmed).
// Lines view the text, or `joined` for the lines made of several; a deque never moves what it
// holds.
std::vector<LogicalLine> logicalLines(std::string_view text, std::deque<std::string>& joined) {
    std::vector<LogicalLine> lines;
    lines.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    std::string pending;
    uint64_t pendingStart = 0;
    bool hasPending = false;
    uint64_t number = 0;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view physical =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        ++number;
        std::string_view trimmed = QZPreprocessorText::trim(physical);
        if (!trimmed.empty() && trimmed.back() == '\\') {
            if (!hasPending) {
                hasPending = true;
                pendingStart = number;
                pending.clear();
            }
            pending.append(trimmed.substr(0, trimmed.size() - 1));
        } else if (hasPending) {
            pending.append(physical);
            lines.push_back({joined.emplace_back(std::move(pending)), pendingStart});
            pending = std::string();
            hasPending = false;
        } else {
            lines.push_back({physical, number});
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (hasPending) lines.push_back({joined.emplace_back(std::move(pending)), pendingStart});
    return lines;
}

void appendMarker(std::string& output, uint64_t line, const std::string& filename) {
    output += QZFormat("#line %lu \"%@\"\n", line, filename);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The word, followed by the end or by a character that cannot continue an identifier.
bool startsWithWord(std::string_view text, std::string_view word) {
    return startsWith(text, word) &&
           (text.size() == word.size() || !QZPreprocessorText::isIdentChar(text[word.size()]));
}

// The text of a directive line after its "#", trimmed.
std::string_view directiveBody(std::string_view directive) {
    if (!directive.empty() && directive.front() == '#') directive.remove_prefix(1);
    return QZPreprocessorText::trim(directive);
}

}  // namespace

void QZPreprocessor::reportError(const std::string& message, const QZSourceLocation& location) {
    if (diagnostics_) diagnostics_->emitError(message, location);
}

void QZPreprocessor::reportWarning(const std::string& message, const QZSourceLocation& location) {
    if (diagnostics_) diagnostics_->emitWarning(message, location);
}

void QZPreprocessor::reportWarning(const std::string& message, QZWarningCategory category,
                                   const QZSourceLocation& location) {
    if (diagnostics_) diagnostics_->emitWarning(message, category, location);
}

namespace {

bool isIdentifierByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Follows the inline-assembly blocks through the text the comment stripper copies as plain
// code. A block is the word "asm", blanks, "{" or "((", up to the first "}" or "))" outside a
// comment, as the lexer reads it. In a block, text after ';' is an assembly comment to the end
// of its line, for every later stage: the stripper leaves it out, so that neither a "/*" nor a
// "//" in it, nor a backslash at its end, nor a macro's name in it reaches them.
class AsmBlockTracker {
public:
    bool inAsmBlock() const { return state_ != State::Outside; }

    // Takes text[from, to), plain code of the source, up to a block's ';': returns where that
    // comment starts, or `to`.
    size_t feed(std::string_view text, size_t from, size_t to) {
        const std::string_view code = text.substr(0, to);
        for (size_t k = from; k < to; ++k) {
            if (state_ == State::Outside) {
                // Outside a block only the word "asm" matters: go from one 'a' to the next.
                k = code.find('a', k);
                if (k == std::string_view::npos) return to;
                if (opensBlock(text, k)) state_ = State::Inside;
                continue;
            }
            if (closesBlock(text, k)) {
                state_ = State::Outside;
                if (roundCloser_) ++k;
                continue;
            }
            if (text[k] == ';') return k;
        }
        return to;
    }

private:
    enum class State { Outside, Inside };

    bool opensBlock(std::string_view text, size_t at) {
        if (text.compare(at, 3, "asm") != 0 || (at > 0 && isIdentifierByte(text[at - 1]))) return false;
        size_t next = at + 3;
        if (next < text.size() && isIdentifierByte(text[next])) return false;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\r' ||
                                      text[next] == '\n'))
            ++next;
        if (next < text.size() && text[next] == '{') {
            roundCloser_ = false;
            return true;
        }
        if (text.compare(next, 2, "((") == 0) {
            roundCloser_ = true;
            return true;
        }
        return false;
    }

    bool closesBlock(std::string_view text, size_t at) const {
        return roundCloser_ ? text.compare(at, 2, "))") == 0 : text[at] == '}';
    }

    State state_ = State::Outside;
    bool roundCloser_ = false;
};

}  // namespace

std::string QZPreprocessor::stripComments(std::string_view text) { return stripComments(text, nullptr); }

std::string QZPreprocessor::stripComments(std::string_view text, std::vector<bool>* linesInAsmBlock) {
    if (linesInAsmBlock) linesInAsmBlock->assign(1, false);
    enum class State { Normal, Block, String, Char } state = State::Normal;
    AsmBlockTracker asmBlocks;
    // A string in an asm block is qza's: a backslash there escapes nothing, and the next double
    // quote ends it, as the lexer reads it.
    bool asmString = false;
    std::string out;
    out.reserve(text.size());
    size_t i = 0, n = text.size();
    while (i < n) {
        char c = text[i];
        char next = i + 1 < n ? text[i + 1] : '\0';
        switch (state) {
            case State::Normal:
                if (c != '/' && c != '"' && c != '\'') {
                    // Ordinary text goes across in runs, up to the next byte that may start
                    // a comment or a literal, or a line's end when the lines in blocks are
                    // asked for. (A plain loop: find_first_of searches the set once per byte.)
                    if (c == '\n' && linesInAsmBlock) linesInAsmBlock->push_back(asmBlocks.inAsmBlock());
                    size_t end = i + 1;
                    while (end < n && text[end] != '/' && text[end] != '"' && text[end] != '\'' &&
                           !(linesInAsmBlock && text[end] == '\n'))
                        ++end;
                    const size_t comment = asmBlocks.feed(text, i, end);
                    out.append(text.substr(i, comment - i));
                    // A block's comment goes, up to the line feed; the block goes on after it.
                    if (comment < end) end = std::min(text.find('\n', comment), n);
                    i = end;
                    continue;
                }
                if (c == '/' && next == '/') {
                    size_t end = text.find('\n', i);
                    i = end == std::string_view::npos ? n : end;
                    continue;
                }
                if (c == '/' && next == '*') {
                    out += "  ";
                    i += 2;
                    state = State::Block;
                    continue;
                }
                if (c == '"') state = State::String;
                if (c == '\'') state = State::Char;
                asmString = c == '"' && asmBlocks.inAsmBlock();
                out += c;
                ++i;
                continue;
            case State::Block: {
                if (c == '*' && next == '/') {
                    out += "  ";
                    i += 2;
                    state = State::Normal;
                    continue;
                }
                // One blank per UTF-16 code unit keeps the columns after the comment.
                auto byte = static_cast<unsigned char>(c);
                if (c == '\n' && linesInAsmBlock) linesInAsmBlock->push_back(asmBlocks.inAsmBlock());
                if (c == '\n') out += '\n';
                else if (byte >= 0xF0) out += "  ";
                else if (byte < 0x80 || byte >= 0xC0) out += ' ';
                ++i;
                continue;
            }
            case State::String:
            case State::Char: {
                if (c == '\n' && linesInAsmBlock) linesInAsmBlock->push_back(asmBlocks.inAsmBlock());
                out += c;
                ++i;
                if (c == '\\' && i < n && !(state == State::String && asmString)) {
                    out += text[i];
                    ++i;
                    continue;
                }
                if (c == (state == State::String ? '"' : '\'')) state = State::Normal;
                continue;
            }
        }
    }
    return out;
}

std::string QZPreprocessor::preprocessSource(std::string_view source, const std::string& filename) {
    std::string output;
    output.reserve(source.size() + source.size() / 8 + 64);
    outputLimitReached_ = false;
    directoryEntries_.clear();
    fileTexts_.clear();
    preprocessInto(source, filename, output);
    directoryEntries_.clear();
    fileTexts_.clear();
    return output;
}

void QZPreprocessor::preprocessInto(std::string_view source, const std::string& filename,
                                    std::string& output) {
    std::string plain;
    if (!QZPreprocessorText::isPlainSource(source)) {
        plain = QZPreprocessorText::plainSource(source);
        source = plain;
    }
    std::vector<bool> linesInAsmBlock;
    const std::string stripped = stripComments(source, &linesInAsmBlock);
    std::deque<std::string> joined;
    const std::vector<LogicalLine> lines = logicalLines(stripped, joined);
    size_t depthAtStart = ifStack_.size();

    appendMarker(output, 1, filename);
    uint64_t expectedLine = 1;

    // The last line of a function-like macro's call that the line at `first` opens and leaves
    // open; `first` itself when its calls close on it. A directive ends the search, and so does
    // a call still open after kMaxMacroCallLines lines: that is a missing ')', which the parser
    // reports at the call's own line.
    auto lastLineOfMacroCall = [&](size_t first) {
        size_t depth = macroCallDepthAfter(lines[first].text, 0);
        for (size_t k = first + 1; depth > 0 && k < lines.size() && k <= first + kMaxMacroCallLines; ++k) {
            std::string_view next = QZPreprocessorText::trim(lines[k].text);
            if (!next.empty() && next.front() == '#') break;
            depth = macroCallDepthAfter(lines[k].text, depth);
            if (depth == 0) return k;
        }
        return first;
    };

    for (size_t index = 0; index < lines.size(); ++index) {
        const LogicalLine& line = lines[index];
        std::string_view trimmed = QZPreprocessorText::trim(line.text);
        bool active = conditionalActive();
        if (!trimmed.empty() && trimmed.front() == '#') {
            if (active || isConditionalDirective(trimmed)) {
                const bool inAsmBlock = line.number - 1 < linesInAsmBlock.size() && linesInAsmBlock[line.number - 1];
                processDirective(trimmed, filename, line.number, output, inAsmBlock);
            } else {
                output += '\n';
            }
            uint64_t nextLine = index + 1 < lines.size() ? lines[index + 1].number : line.number + 1;
            appendMarker(output, nextLine, filename);
            expectedLine = nextLine;
        } else if (active) {
            if (line.number != expectedLine) appendMarker(output, line.number, filename);
            // A line that starts in a block is assembly up to its first closer; another, from
            // its word "asm" on (near enough for a warning).
            if (line.number - 1 < linesInAsmBlock.size() && linesInAsmBlock[line.number - 1]) {
                lineAsmFrom_ = 0;
                lineAsmTo_ = std::min(line.text.find('}'), line.text.find("))"));
            } else {
                lineAsmFrom_ = line.text.find("asm");
                lineAsmTo_ = std::string_view::npos;
            }
            const size_t last = lastLineOfMacroCall(index);
            const bool joined = last != index;
            if (!joined) {
                expandSourceLine(output, line.text, filename, line.number);
            } else {
                // The call's lines are read as one, at the first line's number; the marker
                // before the next line puts the numbering right again.
                std::string call(line.text);
                for (size_t k = index + 1; k <= last; ++k) {
                    call += ' ';
                    call += lines[k].text;
                }
                expandSourceLine(output, call, filename, line.number);
                index = last;
            }
            lineAsmFrom_ = std::string_view::npos;
            output += '\n';
            // After a joined call, 0 asks for a marker before whatever line comes next.
            expectedLine = joined ? 0 : line.number + 1;
        } else {
            output += '\n';
            expectedLine = line.number + 1;
        }
    }

    if (ifStack_.size() > depthAtStart) {
        reportError("unterminated #if / #ifdef block",
                    QZSourceLocation::locationWithFilename(filename, lines.size(), 1));
        // The end of the file says nothing of which block was left open: name each one.
        if (diagnostics_) {
            for (size_t i = depthAtStart; i < ifStack_.size(); ++i) {
                diagnostics_->emitNote("this conditional block is never closed with #endif", ifStack_[i].openedAt);
            }
        }
    }
}

namespace {

// What to write in an inline-assembly block for a '#' line that is no directive of qz's: the
// qza directive of that name, if there is one.
std::string unknownDirectiveInAsmBlock(std::string_view directive) {
    size_t wordEnd = 0;
    while (wordEnd < directive.size() && isIdentifierByte(directive[wordEnd])) ++wordEnd;
    const std::string_view word = directive.substr(0, wordEnd);
    for (std::string_view qzaWord : {"byte", "word", "long", "string", "space", "org"})
        if (word == qzaWord)
            return QZFormat("'#%@' in an asm block is no directive of qz's or qza's: qza writes it '.%@'", word, word);
    return QZFormat("'#%@' in an asm block is no directive of qz's, and qza has no form for it: the line would be "
                    "left out of the block (a '#' line in a block is a qz directive: #define, #undef, #if, #ifdef, "
                    "#ifndef, #elif, #else, #endif, #include, #import, #use, #warning, #error)",
                    word.empty() ? directive : word);
}

}  // namespace

void QZPreprocessor::processDirective(std::string_view directive, const std::string& filename,
                                      uint64_t lineNumber, std::string& output, bool inAsmBlock) {
    QZSourceLocation location = QZSourceLocation::locationWithFilename(filename, lineNumber, 1);
    std::string_view d = directiveBody(directive);
    auto rest = [&](size_t skip) { return QZPreprocessorText::trim(d.substr(skip)); };

    // The words of the first rules are plain prefixes: "#errors" is an #error with message "s".
    if (startsWith(d, "import")) {
        handleInclude(d, location, output, true);
    } else if (startsWith(d, "include")) {
        handleInclude(d, location, output, false);
    } else if (startsWithWord(d, "use")) {
        handleUse(d, location, output);
    } else if (startsWith(d, "define")) {
        handleDefine(d, location);
    } else if (startsWith(d, "undef")) {
        handleUndef(d, location);
    } else if (startsWith(d, "warning")) {
        std::string_view message = rest(7);
        reportWarning(std::string(message.empty() ? "#warning" : message), location);
    } else if (startsWith(d, "error")) {
        std::string_view message = rest(5);
        reportError(std::string(message.empty() ? "#error" : message), location);
    } else if (startsWithWord(d, "ifdef")) {
        pushIfWithCondition(macros_.contains(rest(5)), location);
        output += '\n';
    } else if (startsWithWord(d, "ifndef")) {
        pushIfWithCondition(!macros_.contains(rest(6)), location);
        output += '\n';
    } else if (startsWithWord(d, "if")) {
        pushIfWithCondition(evaluateIfExpression(rest(2), location) != 0, location);
        output += '\n';
    } else if (startsWithWord(d, "elif")) {
        applyElifWithExpr(rest(4), location);
        output += '\n';
    } else if (d == "else" || startsWith(d, "else ")) {
        applyElseAtLocation(location);
        output += '\n';
    } else if (d == "endif" || startsWith(d, "endif ")) {
        if (ifStack_.empty()) reportError("#endif without matching #if", location);
        else ifStack_.pop_back();
        output += '\n';
    } else if (inAsmBlock) {
        // Left out with a warning, the line would leave the block to run without it.
        reportError(unknownDirectiveInAsmBlock(d), location);
        output += '\n';
    } else {
        reportWarning(QZFormat("Unknown preprocessor directive: #%@", d),
                      QZWarningCategory::UnknownPragma, location);
        output += '\n';
    }
}
