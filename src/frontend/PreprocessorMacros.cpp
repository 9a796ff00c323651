// Macros: "#define"/"#undef" and expansion. Expansion is textual and one pass from left to
// right: string and character literals are copied untouched, identifiers are looked up whole,
// and a macro's replacement is expanded again on its own (without the text after the use)
// while its name is guarded against recursion. Parameters of function-like macros are replaced
// as whole identifiers outside literals, all in one pass, so an argument's text is never
// substituted again.
#include <algorithm>

#include "common/AssertionFailure.h"
#include "common/Format.h"
#include "common/Utf.h"
#include "frontend/Preprocessor.h"
#include "frontend/PreprocessorText.h"

namespace {

// Index just past the literal that opens at `start` (a double or single quote): through its
// closing quote, a backslash taking the next character with it, or to the end of the text.
size_t literalEnd(std::string_view text, size_t start) {
    char quote = text[start];
    size_t i = start + 1;
    while (i < text.size()) {
        char c = text[i++];
        if (c == '\\' && i < text.size()) {
            ++i;
        } else if (c == quote) {
            break;
        }
    }
    return i;
}

// Whether the lexer would read the character `before` followed by `after` as one token (or as
// the start of a comment): two characters of a name or number, "--", "->", "+=", "<<", "//",
// "%1" (a binary literal) and the like. A macro's replacement is kept apart from the text around
// it by a blank where they would join: `-NEG` with NEG standing for `-v` is `- -v`, not `--v`.
bool joinsIntoOneToken(char before, char after) {
    if (QZPreprocessorText::isIdentChar(before) && QZPreprocessorText::isIdentChar(after)) return true;
    switch (before) {
        case '+': return after == '+' || after == '=';
        case '-': return after == '-' || after == '=' || after == '>';
        case '*': case '^': case '!': case '=': return after == '=';
        case '/': return after == '=' || after == '/' || after == '*';
        case '%': return after == '=' || after == '0' || after == '1';
        case '&': return after == '&' || after == '=';
        case '|': return after == '|' || after == '=';
        case '<': return after == '<' || after == '=' || after == ':';
        case '>': return after == '>' || after == '=';
        case ':': return after == '>';
        case '.': return after == '.';
        default: return false;
    }
}

// Whether a '(' follows `at` in the text after blanks, as for a call of a function-like macro.
bool callFollows(std::string_view text, size_t at) {
    while (at < text.size() && text[at] == ' ') ++at;
    return at < text.size() && text[at] == '(';
}

// Whether the macro's replacement calls the macro itself (a name word followed by '(').
bool callsItself(const QZMacroDefinition& macro) {
    std::string_view body = macro.body();
    for (size_t at = body.find(macro.name()); at != std::string_view::npos; at = body.find(macro.name(), at + 1)) {
        const size_t end = at + macro.name().size();
        const bool whole = (at == 0 || !QZPreprocessorText::isIdentChar(body[at - 1])) &&
                           (end == body.size() || !QZPreprocessorText::isIdentChar(body[end]));
        if (whole && callFollows(body, end)) return true;
    }
    return false;
}

// A blank at the end of `out` where its last character and the first of `next` would join.
void keepApart(std::string& out, std::string_view next) {
    if (!out.empty() && !next.empty() && joinsIntoOneToken(out.back(), next.front())) out += ' ';
}

// A #define body ends at a "//" that stands outside string and character literals.
std::string_view cutAtLineComment(std::string_view body) {
    size_t i = 0;
    while (i < body.size()) {
        char c = body[i];
        if (c == '"' || c == '\'') {
            i = literalEnd(body, i);
        } else if (c == '/' && i + 1 < body.size() && body[i + 1] == '/') {
            return QZPreprocessorText::trim(body.substr(0, i));
        } else {
            ++i;
        }
    }
    return body;
}

// C's '#' before a parameter (which makes a string of the argument) or '##' (which joins two
// names) in a macro's body, outside string and character literals; empty where there is none. A
// '#' in inline assembly is an immediate operand and stays.
std::string_view cOnlyMacroOperator(std::string_view body, const std::optional<std::vector<std::string>>& parameters) {
    const bool assembly = body.find("asm") != std::string_view::npos;
    for (size_t i = 0; i < body.size();) {
        const char c = body[i];
        if (c == '"' || c == '\'') {
            i = literalEnd(body, i);
            continue;
        }
        if (c == '#' && i + 1 < body.size() && body[i + 1] == '#') return "##";
        if (c == '#' && parameters && !assembly) {
            size_t start = i + 1;
            while (start < body.size() && (body[start] == ' ' || body[start] == '\t')) ++start;
            size_t end = start;
            while (end < body.size() && QZPreprocessorText::isIdentChar(body[end])) ++end;
            const std::string_view word = body.substr(start, end - start);
            for (const std::string& parameter : *parameters) {
                if (!word.empty() && word == parameter) return "#";
            }
        }
        ++i;
    }
    return {};
}

// Whether a call with this many arguments fills the macro's parameters. "F()" is one empty
// argument to a macro of one parameter, as in C.
bool argumentCountFits(const QZMacroDefinition& macro, size_t given) {
    size_t declared = macro.parameters()->size();
    if (macro.isVarArgs()) return given >= declared - 1;
    return given == declared || (declared == 1 && given == 0);
}

}  // namespace

void QZPreprocessor::defineMacro(const std::string& name, std::optional<std::string> value) {
    macros_.insert_or_assign(name, QZMacroDefinition(name, std::nullopt, value.value_or("1")));
}

void QZPreprocessor::handleDefine(std::string_view directiveText,
                                  const QZSourceLocation& location) {
    std::string_view text = QZPreprocessorText::trim(directiveText.substr(std::min<size_t>(6, directiveText.size())));
    if (text.empty()) {
        reportError("#define requires a name", location);
        return;
    }
    size_t nameLength = 0;
    while (nameLength < text.size() && isIdentChar(text[nameLength])) ++nameLength;
    std::string name(text.substr(0, nameLength));
    std::string_view rest = text.substr(nameLength);

    std::optional<std::vector<std::string>> parameters;
    std::string_view body;
    if (!rest.empty() && rest.front() == '(') {
        size_t close = rest.find(')');
        if (close == std::string_view::npos) {
            reportError("Unterminated macro parameter list", location);
            return;
        }
        std::string_view list = rest.substr(1, close - 1);
        parameters.emplace();
        if (!list.empty()) {
            size_t start = 0;
            while (true) {
                size_t comma = list.find(',', start);
                parameters->push_back(QZPreprocessorText::trimmed(list.substr(
                    start, comma == std::string_view::npos ? std::string_view::npos
                                                           : comma - start)));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        }
        body = QZPreprocessorText::trim(rest.substr(close + 1));
    } else {
        // A blank before "(" makes an object-like macro whose body starts with the parenthesis.
        body = QZPreprocessorText::trim(rest);
    }
    body = cutAtLineComment(body);
    // GNU C's named variadic parameter, `args...`: qz names the rest "..." and uses it as
    // __VA_ARGS__. Said here, once, rather than at every use the name does not reach.
    if (parameters && !parameters->empty() && parameters->back().size() > 3 && parameters->back().ends_with("...")) {
        const std::string named = parameters->back().substr(0, parameters->back().size() - 3);
        reportError(QZFormat("Macro '%@' names its variable arguments '%@...': qz writes '...' as the last parameter "
                             "and '__VA_ARGS__' for them in the replacement",
                             name, QZPreprocessorText::trimmed(named)),
                    location);
        return;
    }
    if (const std::string_view op = cOnlyMacroOperator(body, parameters); !op.empty()) {
        reportError(QZFormat("Macro '%@' uses '%@': qz macros have no '#' (making a string of an argument) or '##' "
                             "(joining two names); write the string or the name out",
                             name, op),
                    location);
        return;
    }
    if (parameters) warnParameterInString(name, *parameters, body, location);
    const auto defined = macros_.insert_or_assign(name, QZMacroDefinition(name, std::move(parameters), std::string(body)));
    functionLikeMacroDefined_ |= defined.first->second.isFunctionLike();
}

void QZPreprocessor::warnParameterInString(const std::string& name, const std::vector<std::string>& parameters,
                                           std::string_view body, const QZSourceLocation& location) {
    // The strings of the body, with the words in them found as substitution finds them.
    for (size_t i = 0; i < body.size();) {
        if (body[i] == '\'') {
            i = literalEnd(body, i);
            continue;
        }
        if (body[i] != '"') {
            ++i;
            continue;
        }
        const size_t end = literalEnd(body, i);
        const std::string_view literal = body.substr(i, end - i);
        i = end;
        for (size_t k = 1; k < literal.size();) {
            if (literal[k] == '\\') {
                k += 2;
                continue;
            }
            if (!QZPreprocessorText::isIdentStart(literal[k])) {
                ++k;
                continue;
            }
            const size_t start = k;
            while (k < literal.size() && isIdentChar(literal[k])) ++k;
            const std::string_view word = literal.substr(start, k - start);
            // A string of the parameter alone is written to make a string of the argument.
            const bool wholeString = start == 1 && literal.size() == word.size() + 2;
            if (wholeString || std::find(parameters.begin(), parameters.end(), word) == parameters.end()) continue;
            reportWarning(QZFormat("Parameter '%@' of macro '%@' is replaced by its argument inside the string %@ "
                                   "too (that is the way to make a string of an argument); rename the parameter "
                                   "if the string should keep '%@'",
                                   std::string(word), name, std::string(literal), std::string(word)),
                          location);
            return;
        }
    }
}

void QZPreprocessor::handleUndef(std::string_view directiveText, const QZSourceLocation& location) {
    std::string_view key =
        QZPreprocessorText::trim(directiveText.substr(std::min<size_t>(5, directiveText.size())));
    auto found = macros_.find(key);
    if (found != macros_.end()) macros_.erase(found);
}

void QZPreprocessor::reportArgumentCount(const QZMacroDefinition& macro, const std::vector<std::string>& arguments,
                                         const std::string& filename, uint64_t lineNumber) {
    // A call inside another macro's replacement is reported at the use on the source line that
    // led to it. Uses come left to right, so the columns are counted on from the last one.
    outermostColumn_ += QZUtf16Length(
        outermostText_.substr(outermostCounted_, outermostUseOffset_ - outermostCounted_));
    outermostCounted_ = outermostUseOffset_;
    uint64_t column = outermostColumn_ + 1;
    size_t declared = macro.parameters()->size();
    size_t needed = macro.isVarArgs() ? declared - 1 : declared;
    // Arguments are split without regard to quotes, which a C programmer does not expect.
    const bool quoted = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument.find_first_of("\"'") != std::string::npos;
    });
    reportError(QZFormat("Macro '%@' takes %@%lu argument%@; %lu given%@", macro.name(),
                         macro.isVarArgs() ? "at least " : "", needed, needed == 1 ? "" : "s", arguments.size(),
                         quoted ? " (a comma or parenthesis inside quotes separates arguments too: pass a "
                                  "macro instead, such as COMMA after #define COMMA ',')"
                                : ""),
                QZSourceLocation::locationWithFilename(filename, lineNumber, column));
}

void QZPreprocessor::noteLeftoverMacro(const QZMacroDefinition& macro, LeftoverCause cause,
                                       const std::string& filename, uint64_t lineNumber) {
    if (!diagnostics_) return;
    const std::string& name = macro.name();
    // The first reason on a line stands; an expansion may meet the name many times over.
    if (diagnostics_->hasLeftoverMacro(filename, lineNumber, name)) return;
    std::string explanation;
    if (cause == LeftoverCause::Guarded && callsItself(macro)) {
        explanation = QZFormat("'%@' is a macro whose replacement calls '%@' again, which stays as written: a macro "
                               "is not expanded inside its own replacement, so that call needs a function named '%@'",
                               name, name, name);
    } else if (cause == LeftoverCause::Guarded) {
        explanation = QZFormat("the inner '%@' stays as written: a macro's argument is put in place as written, not "
                               "expanded first, and '%@' is not expanded again inside its own replacement; put the "
                               "inner %@(...) in a variable first and pass the variable",
                               name, name, name);
    } else {
        // Parameters as the macro names them, "..." passed on as __VA_ARGS__.
        std::string parameters, arguments;
        for (const std::string& parameter : *macro.parameters()) {
            if (!parameters.empty()) {
                parameters += ", ";
                arguments += ", ";
            }
            parameters += parameter;
            arguments += parameter == "..." ? "__VA_ARGS__" : parameter;
        }
        const std::string& outer = replacing_.back()->name();
        explanation = QZFormat("'%@' stays as written: the replacement of '%@' is expanded on its own, without the "
                               "'(' after it; give '%@' parameters: #define %@(%@) %@(%@)",
                               name, outer, outer, outer, parameters, name, arguments);
    }
    diagnostics_->recordLeftoverMacro(filename, lineNumber, name, std::move(explanation));
}

bool QZPreprocessor::mayExpand(size_t producedLength) {
    if (expansionLimit_ != ExpansionLimit::None) return false;
    if (expansionNesting_ >= kMaxExpansionDepth) {
        expansionLimit_ = ExpansionLimit::Depth;
        return false;
    }
    expansionProduced_ += producedLength;
    if (expansionProduced_ > kMaxExpansionLength) {
        expansionLimit_ = ExpansionLimit::Length;
        return false;
    }
    return true;
}

std::string QZPreprocessor::expandMacrosInText(std::string_view text, const std::string& filename,
                                               uint64_t lineNumber) {
    std::string out;
    out.reserve(text.size());
    expandMacrosInto(out, text, filename, lineNumber);
    return out;
}

void QZPreprocessor::warnOfIndexRegisterMacro(const QZMacroDefinition& macro, std::string_view text, size_t start,
                                               const std::string& filename, uint64_t lineNumber) {
    const std::string_view name = macro.name();
    if (name.size() != 1 || std::string_view("xXyY").find(name[0]) == std::string_view::npos) return;
    size_t before = start;
    while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t')) --before;
    if (before == 0 || text[before - 1] != ',') return;
    // qza's message quotes the expanded text (",3"), which the block never wrote.
    reportWarning(QZFormat("'%@' after ',' in inline assembly is the macro %@ (#define %@ %@), expanded there: "
                           "qza reads ',%@', not the register; give the macro a name the block does not use",
                           name, name, name, macro.body(), macro.body()),
                  QZSourceLocation::locationWithFilename(filename, lineNumber, QZUtf16Length(text.substr(0, start)) + 1));
}

void QZPreprocessor::expandMacrosInto(std::string& out, std::string_view text,
                                      const std::string& filename, uint64_t lineNumber) {
    bool outermost = expansionNesting_ == 0;
    if (outermost) {
        outermostText_ = text;
        outermostCounted_ = 0;
        outermostColumn_ = 0;
        expansionProduced_ = 0;
        expansionLimit_ = ExpansionLimit::None;
    }

    // Text that stays as it is goes across in one piece when a macro or the end is reached,
    // rather than a piece per word.
    size_t i = 0, n = text.size();
    size_t verbatimFrom = 0;
    auto copyVerbatimUpTo = [&](size_t upTo) {
        out.append(text.substr(verbatimFrom, upTo - verbatimFrom));
    };
    std::vector<ExpandedRun>* runs = outermost ? lineRuns_ : nullptr;
    const size_t lineStart = out.size();
    auto startRun = [&](size_t sourceOffset, const QZMacroDefinition* macro) {
        if (runs) runs->push_back({out.size() - lineStart, sourceOffset, macro});
    };
    while (i < n) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            i = literalEnd(text, i);
            continue;
        }
        // A number is one word: the letters of `$E0` or `0x1F` are its digits, never a name to
        // look up (a macro named E0 must not expand inside $E0).
        if (!QZPreprocessorText::isIdentStart(c)) {
            do {
                const char skipped = text[i++];
                if (skipped == '$' || QZPreprocessorText::isDigit(skipped)) {
                    while (i < n && isIdentChar(text[i])) ++i;
                }
            } while (i < n && !QZPreprocessorText::isIdentStart(text[i]) && text[i] != '"' && text[i] != '\'');
            continue;
        }
        size_t start = i;
        while (i < n && isIdentChar(text[i])) ++i;
        std::string_view name = text.substr(start, i - start);

        auto found = macros_.find(name);
        if (found == macros_.end()) continue;
        if (expandingMacros_.contains(name)) {
            if (found->second.isFunctionLike() && callFollows(text, i)) {
                noteLeftoverMacro(found->second, LeftoverCause::Guarded, filename, lineNumber);
            }
            continue;
        }
        const QZMacroDefinition& macro = found->second;
        if (outermost) outermostUseOffset_ = start;

        if (!macro.isFunctionLike()) {
            if (!mayExpand(macro.body().size())) continue;
            if (outermost && start >= lineAsmFrom_ && start < lineAsmTo_ && lineAsmFrom_ != std::string_view::npos)
                warnOfIndexRegisterMacro(macro, text, start, filename, lineNumber);
            copyVerbatimUpTo(start);
            keepApart(out, macro.body());
            startRun(start, &macro);
            std::string key(name);
            expandingMacros_.insert(key);
            ++expansionNesting_;
            replacing_.push_back(&macro);
            expandMacrosInto(out, macro.body(), filename, lineNumber);
            replacing_.pop_back();
            --expansionNesting_;
            expandingMacros_.erase(key);
            keepApart(out, text.substr(i));
            verbatimFrom = i;
            startRun(i, nullptr);
            continue;
        }

        // A function-like macro is only a call when "(" follows, after blanks (not tabs).
        size_t open = i;
        while (open < n && text[open] == ' ') ++open;
        if (open >= n || text[open] != '(') {
            // At the end of an object-like macro's replacement: the '(' that follows the use of
            // that macro is never seen, since a replacement is expanded on its own.
            if (open >= n && !replacing_.empty() && !replacing_.back()->isFunctionLike())
                noteLeftoverMacro(macro, LeftoverCause::EndOfReplacement, filename, lineNumber);
            continue;
        }
        size_t position = open + 1;
        std::vector<std::string> arguments = parseCallArgs(text, position, n);
        i = position;
        if (!argumentCountFits(macro, arguments.size())) {
            reportArgumentCount(macro, arguments, filename, lineNumber);
        }
        std::string expansion = expandFunctionMacro(macro, arguments, filename, lineNumber);
        copyVerbatimUpTo(start);
        keepApart(out, expansion);
        startRun(start, &macro);
        out += expansion;
        keepApart(out, text.substr(i));
        verbatimFrom = i;
        startRun(i, nullptr);
    }
    copyVerbatimUpTo(n);

    if (outermost && expansionLimit_ != ExpansionLimit::None) {
        QZSourceLocation location = QZSourceLocation::locationWithFilename(filename, lineNumber, 1);
        if (expansionLimit_ == ExpansionLimit::Depth) {
            reportError(QZFormat("Macro expansion nested deeper than %lu levels", kMaxExpansionDepth),
                        location);
        } else {
            reportError(QZFormat("Macro expansion longer than %lu characters", kMaxExpansionLength),
                        location);
        }
        expansionLimit_ = ExpansionLimit::None;
    }
}

void QZPreprocessor::expandSourceLine(std::string& output, std::string_view text, const std::string& filename,
                                      uint64_t lineNumber) {
    std::vector<ExpandedRun> runs{{0, 0, nullptr}};
    const size_t lineStart = output.size();
    lineRuns_ = diagnostics_ ? &runs : nullptr;
    expandMacrosInto(output, text, filename, lineNumber);
    lineRuns_ = nullptr;
    if (runs.size() == 1) return;  // no macro on the line: its columns are the written ones

    // Columns count UTF-16 units, as the lexer counts them. Runs come left to right in both
    // texts, so each column is counted on from the last one: a line of many uses stays linear.
    const std::string_view expanded = std::string_view(output).substr(lineStart);
    std::vector<QZExpandedLines::Piece> pieces;
    pieces.reserve(runs.size());
    size_t expandedCounted = 0, sourceCounted = 0;
    uint64_t expandedColumn = 0, sourceColumn = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        const ExpandedRun& run = runs[k];
        const size_t end = k + 1 < runs.size() ? runs[k + 1].expandedOffset : expanded.size();
        expandedColumn += QZUtf16Length(expanded.substr(expandedCounted, run.expandedOffset - expandedCounted));
        expandedCounted = run.expandedOffset;
        sourceColumn += QZUtf16Length(text.substr(sourceCounted, run.sourceOffset - sourceCounted));
        sourceCounted = run.sourceOffset;
        pieces.push_back({expandedColumn + 1, sourceColumn + 1, run.macro ? run.macro->name() : "",
                          run.macro ? std::string(expanded.substr(run.expandedOffset, end - run.expandedOffset))
                                    : std::string()});
    }
    diagnostics_->registerExpandedLine(filename, lineNumber, std::move(pieces));
}

size_t QZPreprocessor::macroCallDepthAfter(std::string_view text, size_t depth) const {
    // A call opens with '(': a line without one (most lines) leaves none open.
    if (depth == 0 && (!functionLikeMacroDefined_ || text.find('(') == std::string_view::npos)) return 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (depth > 0) {
            // Counted as the call's arguments are read, quotes or not.
            if (c == '(') ++depth;
            if (c == ')') --depth;
            ++i;
        } else if (c == '"' || c == '\'') {
            i = literalEnd(text, i);
        } else if (QZPreprocessorText::isIdentStart(c)) {
            const size_t start = i;
            while (i < n && isIdentChar(text[i])) ++i;
            // Only a word before '(' may open a call: the macro table is asked about no other.
            size_t open = i;
            while (open < n && text[open] == ' ') ++open;
            if (open == n || text[open] != '(') continue;
            auto found = macros_.find(text.substr(start, i - start));
            if (found == macros_.end() || !found->second.isFunctionLike()) continue;
            depth = 1;
            i = open + 1;
        } else {
            ++i;
        }
    }
    return depth;
}

std::vector<std::string> QZPreprocessor::parseCallArgs(std::string_view text, size_t& position,
                                                       size_t length) {
    QZ_REQUIRE_MSG(length <= text.size() && position <= length,
                   "parseCallArgs: position and length must lie within the text");
    std::vector<std::string> arguments;
    std::string current;
    size_t depth = 1;
    size_t i = position;
    while (i < length) {
        char c = text[i++];
        if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')') {
            if (--depth == 0) break;
            current += c;
        } else if (c == ',' && depth == 1) {
            arguments.push_back(QZPreprocessorText::trimmed(current));
            current.clear();
        } else {
            current += c;
        }
    }
    std::string last = QZPreprocessorText::trimmed(current);
    if (!last.empty() || !arguments.empty()) arguments.push_back(std::move(last));
    position = i;
    return arguments;
}

std::string QZPreprocessor::substituteParameters(const QZMacroDefinition& macro,
                                                 const std::vector<std::string>& arguments) {
    const std::vector<std::string>& parameters = *macro.parameters();
    size_t named = macro.isVarArgs() ? parameters.size() - 1 : parameters.size();
    // Parameters without an argument stay as written; surplus arguments are ignored.
    size_t substituted = std::min(named, arguments.size());

    std::string variable;
    if (macro.isVarArgs()) {
        for (size_t k = named; k < arguments.size(); ++k) {
            if (k > named) variable += ", ";
            variable += arguments[k];
        }
    }

    const std::string& body = macro.body();
    std::string out;
    out.reserve(body.size() + 16);
    // Whole identifiers are replaced outside literals and inside string literals (so a
    // parameter written between double quotes is replaced too); character literals and
    // backslash pairs inside strings are copied as they are.
    bool inString = false;
    size_t i = 0, n = body.size();
    while (i < n) {
        char c = body[i];
        if (inString && c == '\\') {
            out.append(body, i, std::min<size_t>(2, n - i));
            i += 2;
            continue;
        }
        if (c == '"') {
            inString = !inString;
            out += c;
            ++i;
            continue;
        }
        if (!inString && c == '\'') {
            size_t end = literalEnd(body, i);
            out.append(body, i, end - i);
            i = end;
            continue;
        }
        // Identifiers are found as expansion finds them: digits are taken one at a time.
        if (!QZPreprocessorText::isIdentStart(c)) {
            out += c;
            ++i;
            continue;
        }
        size_t start = i;
        while (i < n && isIdentChar(body[i])) ++i;
        std::string_view word(body.data() + start, i - start);
        const std::string* replacement = nullptr;
        for (size_t k = 0; k < substituted && !replacement; ++k) {
            if (parameters[k] == word) replacement = &arguments[k];
        }
        if (!replacement && macro.isVarArgs() && word == "__VA_ARGS__") replacement = &variable;
        if (!replacement) {
            out.append(word);
            continue;
        }
        // Inside a string the argument's text is the string's text, as written.
        if (!inString) keepApart(out, *replacement);
        out += *replacement;
        if (!inString && !replacement->empty()) keepApart(out, std::string_view(body).substr(i));
    }
    return out;
}

std::string QZPreprocessor::expandFunctionMacro(const QZMacroDefinition& macro,
                                                const std::vector<std::string>& arguments,
                                                const std::string& filename, uint64_t lineNumber) {
    QZ_REQUIRE_MSG(macro.isFunctionLike(), "expandFunctionMacro needs a function-like macro");
    std::string working = substituteParameters(macro, arguments);
    if (!mayExpand(working.size())) return macro.name();

    expandingMacros_.insert(macro.name());
    ++expansionNesting_;
    replacing_.push_back(&macro);
    std::string result = expandMacrosInText(working, filename, lineNumber);
    replacing_.pop_back();
    --expansionNesting_;
    expandingMacros_.erase(macro.name());
    return result;
}
