// Semantic analysis checks: short sources lexed, parsed and analysed without preprocessing. The
// checks read the verdict (fatal flag or error count), the types inferred for "auto" declarations,
// and the two region-C usage sets. Diagnostics are never printed; a check whose subject is
// missing fails, and the group goes on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Lexer.h"
#include "frontend/Parser.h"
#include "sema/SemanticAnalyzer.h"

namespace {

// Everything one source leaves behind; all of it lives until that source's checks are done.
struct AnalysedSource {
    // Held by pointer so that its address stays the same when the struct is moved: the analyzer is
    // built with a reference to this engine. Members are destroyed in reverse order, so the
    // analyzer goes before the engine, the type table and the program.
    std::unique_ptr<QZDiagnosticEngine> engine = std::make_unique<QZDiagnosticEngine>();
    // Shared by the parser and the analyzer, so both work with the same type objects.
    std::shared_ptr<QZTypeTable> typeTable = std::make_shared<QZTypeTable>();
    QZNodeRef<QZProgramNode> program;
    // Stays null when the analysis was skipped, so a check must test it before use.
    std::unique_ptr<QZSemanticAnalyzer> analyzer;
};

// Lexes under "test.qz" and parses. The verdict cases analyse only a program that parsed without
// a fatal error; the region-C cases analyse whatever the parser returned, as the sets are read
// from the analyser in any case.
AnalysedSource analyzeSource(const std::string& source, bool analyseAfterParseErrors) {
    AnalysedSource result;
    QZLexer lexer(source, "test.qz", *result.engine);
    QZParser parser(lexer.tokenise(), result.typeTable, *result.engine);
    result.program = parser.parse();
    // Leaves the analyzer null, but the engine keeps the parse errors, so the verdict checks can
    // still be answered.
    if (!analyseAfterParseErrors && (!result.program || result.engine->hasFatalError())) return result;
    // Created even when there is no program, so that the region-C checks have an analyzer to ask.
    result.analyzer = std::make_unique<QZSemanticAnalyzer>(result.typeTable, *result.engine);
    if (result.program) result.analyzer->analyzeProgram(result.program);
    return result;
}

// The declared type of declaration 0, read after the analysis has replaced an "auto".
QZTypePtr declaredTypeOfFirst(const AnalysedSource& a) {
    // An empty program has no declaration 0 to index; the null type returned here makes the
    // inference checks fail.
    if (!a.program || a.program->declarations().empty()) return nullptr;
    // The cast gives null when declaration 0 is something else, so a type check only suits a
    // source that begins with its variable.
    auto var = QZNodeCast<QZVariableDeclNode>(a.program->declarations()[0]);
    return var ? var->declaredType() : nullptr;
}

struct SemanticCheck {
    const char* label;
    std::function<bool(const AnalysedSource&)> holds;
};

// All checks of one entry read the same analysis; the source is not analysed again for each.
struct SemanticSource {
    const char* source;
    std::vector<SemanticCheck> checks;
};

// Asks only about fatal errors, wherever in lexing, parsing or analysis they arose, and does not
// need the analyzer.
bool noFatal(const AnalysedSource& a) { return !a.engine->hasFatalError(); }
bool fatal(const AnalysedSource& a) { return a.engine->hasFatalError(); }
bool someError(const AnalysedSource& a) { return a.engine->errorCount() > 0; }

// The kind is captured by value because the returned function is kept in a static table, long
// after this call has ended.
std::function<bool(const AnalysedSource&)> infersKind(QZTypeKind kind) {
    return [kind](const AnalysedSource& a) {
        QZTypePtr type = declaredTypeOfFirst(a);
        return type && type->kind() == kind;
    };
}

bool infersPointer(const AnalysedSource& a) {
    QZTypePtr type = declaredTypeOfFirst(a);
    return type && type->isPointerLike();
}

// Without an analyzer the answer is false, so a missing analysis cannot pass for an empty set.
bool locallyUsingEmpty(const AnalysedSource& a) { return a.analyzer && a.analyzer->regionCLocallyUsing().empty(); }
bool usingEmpty(const AnalysedSource& a) { return a.analyzer && a.analyzer->regionCUsing().empty(); }

// Serves both directions: with expected false, a label that is absent makes false == false and the
// check holds. The label is captured as a pointer, so it must outlive the table, as a string
// literal does.
std::function<bool(const AnalysedSource&)> locallyUsing(const char* label, bool expected) {
    return [label, expected](const AnalysedSource& a) {
        return a.analyzer && (a.analyzer->regionCLocallyUsing().count(label) > 0) == expected;
    };
}

// The trailing underscore is needed because "using" is a C++ keyword.
std::function<bool(const AnalysedSource&)> using_(const char* label) {
    return [label](const AnalysedSource& a) { return a.analyzer && a.analyzer->regionCUsing().count(label) > 0; };
}

const std::vector<SemanticSource>& verdictSources() {
    // 3 fits in a byte and is expected as u8, while 257 is past 255 and needs u16. Kind and
    // pointer checks look at declaration 0, so in those rows the auto variable comes first; the
    // autos inside function bodies are judged by the verdict alone.
    static const std::vector<SemanticSource> table = {
        {"auto x = 3;",
         {{"auto u8 inference no error", noFatal}, {"auto infers u8 for 3", infersKind(QZTypeKind::U8)}}},
        {"auto x = -3;", {{"auto i8 inference no error", noFatal}}},
        {"auto x = 257;",
         {{"auto u16 inference no error", noFatal}, {"auto infers u16 for 257", infersKind(QZTypeKind::U16)}}},
        {"auto x = \"hi\";",
         {{"auto string inference no error", noFatal}, {"auto infers pointer for string", infersPointer}}},
        {"auto x = 4.5;",
         {{"auto float inference no error", noFatal}, {"auto infers float for 4.5", infersKind(QZTypeKind::Float)}}},
        {"auto x = true;",
         {{"auto bool inference no error", noFatal}, {"auto infers bool for true", infersKind(QZTypeKind::Bool)}}},
        {"enum a = [x, y]; enum a = [p, q];", {{"Duplicate enum name produces error", fatal}}},
        {"void f(void) { u8 y = undefined_var; }", {{"Undefined variable produces error", someError}}},
        {"void f(void) { u8 a = 1; u16 b = 500; auto c = a + b; }", {{"Type widening no fatal error", noFatal}}},
        {"u8 foo(void) { return 5; } void bar(void) { auto x = foo(); }",
         {{"Function return type inference works", noFatal}}},
        {"struct S { u16 a; u8 b; u16 c; };", {{"Struct parsed without error", noFatal}}},
        {"void f(void) { for (u8 i = 0; i < 10; i++) {} u8 x = i; }",
         {{"Loop variable 'i' not visible outside for", someError}}},
    };
    return table;
}

const std::vector<SemanticSource>& regionCSources() {
    // The sets are keyed by label and not by the written name: touchExt is looked up as
    // "_fn_touchExt". In the last source $84 stands only after a semicolon and the store goes to
    // $80, so the label must be absent.
    static const std::vector<SemanticSource> table = {
        {"void f(void) { u8 x = 1; }",
         {{"PR1: legacy program \u2192 regionCLocallyUsing empty", locallyUsingEmpty},
          {"PR1: legacy program \u2192 regionCUsing empty", usingEmpty}}},
        {"void touchExt(void) {\n    asm {\n        LDA #$05\n        STA $84\n    }\n}\n",
         {{"PR1: $84 in inline asm \u2192 flagged locally-using", locallyUsing("_fn_touchExt", true)},
          {"PR1: closure includes locally-using seed", using_("_fn_touchExt")}}},
        {"void touchExtHi(void) {\n    asm { STA $85 }\n}\n",
         {{"PR1: $85 in inline asm \u2192 flagged locally-using", locallyUsing("_fn_touchExtHi", true)}}},
        {"void noTouch(void) {\n    asm {\n        LDA #$05  ; no real reference to $84 here\n        STA $80\n    }\n}\n",
         {{"PR1: $84 only in comment \u2192 not flagged", locallyUsing("_fn_noTouch", false)}}},
    };
    return table;
}

int32_t runSemanticTests() {
    QZCheckTally tally;
    auto runAll = [&tally](const std::vector<SemanticSource>& sources, bool analyseAfterParseErrors) {
        for (const auto& source : sources) {
            // The analysis lives for one pass of the loop: its checks run while it exists, and the
            // next source starts with a new engine and type table.
            const AnalysedSource analysed = analyzeSource(source.source, analyseAfterParseErrors);
            for (const auto& check : source.checks) tally.check(check.holds(analysed), check.label);
        }
    };
    // The flag has to match the table: verdict sources stop at a fatal parse error, while the
    // region-C checks would all fail without an analyzer.
    runAll(verdictSources(), false);
    runAll(regionCSources(), true);
    return tally.failures();
}

}  // namespace

QZ_CHECK_GROUP(Semantic, runSemanticTests);
