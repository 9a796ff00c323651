// QZPreprocessor: turns one qz source text into the text the lexer reads.
//
// It strips comments, joins backslash-continued lines, carries out directive lines (#include,
// #import, #use, #define, #undef, #if/#ifdef/#ifndef/#elif/#else/#endif, #warning, #error),
// blanks the lines of inactive conditional regions, expands macros in every active line and
// inserts included files in place. It writes "#line N \"file\"" markers wherever the output line
// would otherwise drift from its source line, so every token keeps its true line and file.
//
// One object serves a whole compilation: the main file and every file it includes share the
// macro table, the set of imported files and the stack of open conditional blocks. Problems are
// diagnostics; preprocessing never stops early and always returns the whole output text.
//
// The implementation is split by concern:
//   Preprocessor.cpp             comment stripping, logical lines, main loop, directive dispatch
//   PreprocessorIncludes.cpp     #include/#import/#use and the include search
//   PreprocessorConditionals.cpp the stack of open conditional blocks
//   PreprocessorMacros.cpp       #define/#undef and macro expansion
//   PreprocessorExpression.cpp   the evaluator of #if/#elif expressions
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/IfFrame.h"
#include "frontend/MacroDefinition.h"
#include "frontend/PreprocessorText.h"
#include "frontend/SourceLocation.h"

using QZMacroTable = std::map<std::string, QZMacroDefinition, std::less<>>;
using QZMacroNameSet = std::set<std::string, std::less<>>;

class QZPreprocessor {
public:
    // Nested includes deeper than this are refused with an error: a file that includes itself
    // would otherwise recurse without end.
    static constexpr size_t kMaxIncludeDepth = 200;
    // Macro expansions nested deeper than this are left unexpanded with an error, so that a
    // long chain of macros cannot exhaust the stack.
    static constexpr size_t kMaxExpansionDepth = 256;
    // Characters one line's macro expansion may produce; macros that double their text at each
    // level would otherwise grow the output exponentially. Far beyond any real line, and small
    // enough that reaching it costs milliseconds.
    static constexpr size_t kMaxExpansionLength = size_t(1) << 18;
    // Characters of output one compilation may produce. Files that include others more than
    // once multiply their text at every level, which the depth limit alone does not bound; real
    // programs are some hundred kilobytes at most.
    static constexpr size_t kMaxOutputLength = size_t(1) << 24;
    // Nesting of parentheses and prefix operators in an #if expression.
    static constexpr size_t kMaxExpressionDepth = 256;

    // Without an engine every report is dropped.
    QZPreprocessor() = default;
    explicit QZPreprocessor(std::shared_ptr<QZDiagnosticEngine> diagnostics)
        : diagnostics_(std::move(diagnostics)) {}

    const std::vector<std::string>& includePaths() const { return includePaths_; }
    void setIncludePaths(std::vector<std::string> paths) { includePaths_ = std::move(paths); }
    const std::shared_ptr<QZDiagnosticEngine>& diagnostics() const { return diagnostics_; }
    void setDiagnostics(std::shared_ptr<QZDiagnosticEngine> engine) {
        diagnostics_ = std::move(engine);
    }
    const QZMacroTable& macros() const { return macros_; }
    void setMacros(QZMacroTable macros) {
        macros_ = std::move(macros);
        functionLikeMacroDefined_ = false;
        for (const auto& [name, macro] : macros_) functionLikeMacroDefined_ |= macro.isFunctionLike();
    }
    const QZMacroNameSet& expandingMacros() const { return expandingMacros_; }
    void setExpandingMacros(QZMacroNameSet names) { expandingMacros_ = std::move(names); }
    const std::set<std::string>& importedFiles() const { return importedFiles_; }
    void setImportedFiles(std::set<std::string> files) { importedFiles_ = std::move(files); }
    const std::vector<QZIfFrame>& ifStack() const { return ifStack_; }
    void setIfStack(std::vector<QZIfFrame> stack) { ifStack_ = std::move(stack); }

    // Defines an object-like macro whose body is `value` exactly as given ("1" when absent),
    // replacing any earlier definition.
    void defineMacro(const std::string& name, std::optional<std::string> value = std::nullopt);

    // The whole preprocessing of one text; `filename` names it in markers and locations.
    std::string preprocessSource(std::string_view source, const std::string& filename);
    // Reads the file as UTF-8 and preprocesses it under its path; the read error otherwise.
    QZResult<std::string> preprocessFile(const std::string& path);

    // --- lines and directives ---
    // Removes comments, keeping line feeds and the columns of everything after a block comment.
    static std::string stripComments(std::string_view text);
    // The same; when `linesInAsmBlock` is given, its element n-1 tells whether line n begins
    // inside an inline-assembly block.
    static std::string stripComments(std::string_view text, std::vector<bool>* linesInAsmBlock);
    // Carries out one directive line (trimmed, beginning with "#"), appending to `output`;
    // `inAsmBlock` when the line stands in an inline-assembly block.
    void processDirective(std::string_view directive, const std::string& filename,
                          uint64_t lineNumber, std::string& output, bool inAsmBlock = false);
    // One #include/#import (directive text without its "#").
    void handleInclude(std::string_view directiveText, const QZSourceLocation& location,
                       std::string& output, bool onceOnly);

    // --- conditional blocks ---
    bool conditionalActive() const;
    // Whether a directive line must be looked at even inside an inactive region.
    static bool isConditionalDirective(std::string_view directive);
    void pushIfWithCondition(bool condition, const QZSourceLocation& location);
    void applyElifWithExpr(std::string_view expression, const QZSourceLocation& location);
    void applyElseAtLocation(const QZSourceLocation& location);

    // --- macros ---
    void handleDefine(std::string_view directiveText, const QZSourceLocation& location);
    void handleUndef(std::string_view directiveText, const QZSourceLocation& location);
    std::string expandMacrosInText(std::string_view text, const std::string& filename,
                                   uint64_t lineNumber);
    // The same, appending the expansion to out.
    void expandMacrosInto(std::string& out, std::string_view text, const std::string& filename,
                          uint64_t lineNumber);
    // Reads call arguments starting just after the opening parenthesis; leaves `position`
    // after the closing one (or at `length` when the call is not closed).
    static std::vector<std::string> parseCallArgs(std::string_view text, size_t& position,
                                                  size_t length);
    // Warns where a macro named X or Y expands after a ',' on a line of inline assembly.
    void warnOfIndexRegisterMacro(const QZMacroDefinition& macro, std::string_view text, size_t start,
                                  const std::string& filename, uint64_t lineNumber);
    std::string expandFunctionMacro(const QZMacroDefinition& macro,
                                    const std::vector<std::string>& arguments,
                                    const std::string& filename, uint64_t lineNumber);

    // --- #if expressions ---
    int64_t evaluateIfExpression(std::string_view expression, const QZSourceLocation& location);
    std::string resolveDefinedIn(std::string_view text) const;
    static std::string substituteUndefinedIdentifiersIn(std::string_view text);

    static bool isIdentChar(char c) { return QZPreprocessorText::isIdentChar(c); }

private:
    void reportError(const std::string& message, const QZSourceLocation& location);
    void reportWarning(const std::string& message, const QZSourceLocation& location);
    void reportWarning(const std::string& message, QZWarningCategory category,
                       const QZSourceLocation& location);
    // The work of preprocessSource, appending to `output`: an included file's text goes
    // straight into the including file's output instead of being copied once per level.
    void preprocessInto(std::string_view source, const std::string& filename,
                        std::string& output);
    void handleUse(std::string_view directiveText, const QZSourceLocation& location,
                   std::string& output);
    // Whether an include's candidate path names an existing file, exactly as written (see
    // fileExistsCaseSensitive), and the text of a found file; null when it cannot be read as
    // UTF-8. Both ask the file system once per compilation.
    bool includeCandidateExists(const std::string& path);
    const std::string* includedFileText(const std::string& path);

    // The evaluator's levels, loosest to tightest; each advances `position` over `bytes`.
    static void skipSpaces(std::string_view bytes, size_t& position);
    int64_t parseExprC(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseLogicalAnd(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseBitOr(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseBitXor(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseBitAnd(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseEquality(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseRelational(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseShift(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseAdditive(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parseMultiplicative(std::string_view bytes, size_t& position,
                                const QZSourceLocation& loc);
    int64_t parseUnary(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    int64_t parsePrimary(std::string_view bytes, size_t& position, const QZSourceLocation& loc);
    // Guards the evaluator's recursion; false (after one report) once the limit is passed.
    bool enterExpressionLevel(std::string_view bytes, size_t& position,
                              const QZSourceLocation& loc);

    // Substitutes parameters in a function-like macro's body (one pass, whole identifiers,
    // literals untouched).
    static std::string substituteParameters(const QZMacroDefinition& macro,
                                            const std::vector<std::string>& arguments);
    // The error for a function-like macro called with too few or too many arguments.
    void reportArgumentCount(const QZMacroDefinition& macro, const std::vector<std::string>& arguments,
                             const std::string& filename, uint64_t lineNumber);
    // The warning for a parameter's name inside a string literal of a function-like macro's
    // body, which substitution replaces like any other use.
    void warnParameterInString(const std::string& name, const std::vector<std::string>& parameters,
                               std::string_view body, const QZSourceLocation& location);
    // Why a function-like macro's name followed by '(' was left as written: it was under
    // expansion already (an argument holding a call of the same macro), or it ended the
    // replacement of an object-like macro, which is expanded without the text after it.
    enum class LeftoverCause { Guarded, EndOfReplacement };
    void noteLeftoverMacro(const QZMacroDefinition& macro, LeftoverCause cause, const std::string& filename,
                           uint64_t lineNumber);
    // Whether one more macro may be expanded now; records why not otherwise.
    bool mayExpand(size_t producedLength);

    std::vector<std::string> includePaths_;
    std::shared_ptr<QZDiagnosticEngine> diagnostics_;
    QZMacroTable macros_;
    // Whether a function-like macro was ever defined (an #undef leaves it set): until one is, no
    // line can open a macro call, and the search for calls over several lines is skipped.
    bool functionLikeMacroDefined_ = false;
    QZMacroNameSet expandingMacros_;
    std::set<std::string> importedFiles_;
    // Whether each file `#use` brought in holds code, or only macros (`#use Platform`).
    std::map<std::string, bool> usedFileHoldsCode_;
    std::vector<QZIfFrame> ifStack_;

    // Bookkeeping of the guards above; all zero/false between top-level calls.
    size_t includeDepth_ = 0;
    bool includeLimitReached_ = false;
    bool outputLimitReached_ = false;
    // What the file system answered during this compilation (see includeCandidateExists).
    std::map<std::string, std::set<std::string>> directoryEntries_;
    std::map<std::string, std::optional<std::string>> fileTexts_;
    size_t expansionNesting_ = 0;
    // Whether the line being expanded holds inline assembly, where a macro named like an index
    // register rewrites the register after a ','.
    // The part of the line taken for it: from lineAsmFrom_ up to lineAsmTo_ (offsets in the line).
    size_t lineAsmFrom_ = std::string_view::npos;
    size_t lineAsmTo_ = std::string_view::npos;
    // The macros whose replacements are being expanded, innermost last.
    std::vector<const QZMacroDefinition*> replacing_;
    size_t expansionProduced_ = 0;
    // The line being expanded and where its macro use under expansion starts, for locations.
    std::string_view outermostText_;
    size_t outermostUseOffset_ = 0;
    size_t outermostCounted_ = 0;   // bytes of the line whose columns are counted
    uint64_t outermostColumn_ = 0;  // UTF-16 units in them
    enum class ExpansionLimit { None, Depth, Length } expansionLimit_ = ExpansionLimit::None;
    // The runs of a source line's expansion (byte offsets into the expanded line and the written
    // one; a macro's run names it), gathered while a source line is expanded so diagnostics can
    // be placed by the written line's columns.
    struct ExpandedRun {
        size_t expandedOffset;
        size_t sourceOffset;
        const QZMacroDefinition* macro;
    };
    std::vector<ExpandedRun>* lineRuns_ = nullptr;
    void expandSourceLine(std::string& output, std::string_view text, const std::string& filename,
                          uint64_t lineNumber);
    // How many parentheses of a function-like macro's call are open after the text, given
    // `depth` open before it: a call whose arguments go on over the next lines is read as one
    // line, as C reads it.
    size_t macroCallDepthAfter(std::string_view text, size_t depth) const;
    size_t expressionDepth_ = 0;
    bool expressionAborted_ = false;
};

// Whether the path names an existing entry whose last component matches exactly (byte for byte,
// so case counts even on a file system that ignores it). A path without a directory part or
// without a last component never exists.
bool fileExistsCaseSensitive(const std::string& path);
