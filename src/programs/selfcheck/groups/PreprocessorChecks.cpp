// Preprocessor checks: seven fixed source texts through the text preprocessor, each judged by a
// substring of the preprocessed text (line markers included) or by the engine's diagnostics.
#include <memory>
#include <optional>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "frontend/DiagnosticEngine.h"
#include "frontend/Preprocessor.h"

namespace {

// Selects which result of a run is judged: the returned text, or the state of the engine after it.
enum class Expect { TextContains, ExactlyOneWarning, FatalError };

struct PreprocessorCase {
    const char* source;
    // Empty when the source needs no macro from outside; otherwise the pair is defined before the
    // source is read, as a -D option would do.
    std::optional<std::pair<const char*, const char*>> predefined;  // name, value
    Expect expect;
    // Null for the two diagnostic cases, which never read it; a TextContains case must set it.
    const char* needle;  // for TextContains
    const char* label;
};

// In the function-like case, ADD(3,4) puts 3 for a and 4 for b in a+b, hence the needle "3+4".
const PreprocessorCase kCases[] = {
    {"u8 x = MAX;", std::pair{"MAX", "255"}, Expect::TextContains, "u8 x = 255;", "Object-like macro expansion"},
    {"#define ADD(a,b) a+b\nu8 x = ADD(3,4);", std::nullopt, Expect::TextContains, "3+4",
     "Function-like macro expansion"},
    {"#define A 5\n#define B A\nu8 x = B;", std::nullopt, Expect::TextContains, "5", "Nested macro expansion"},
    {"#warning test msg", std::nullopt, Expect::ExactlyOneWarning, nullptr, "#warning produces a warning"},
    {"#error fatal msg", std::nullopt, Expect::FatalError, nullptr, "#error produces a fatal error"},
    {"u8 x = DEBUG;", std::pair{"DEBUG", "1"}, Expect::TextContains, "1", "-D macro injection"},
    {"#define LOG(fmt, ...) print(fmt, __VA_ARGS__)\nLOG(\"hi\", 1, 2);", std::nullopt, Expect::TextContains,
     "1, 2", "Varargs macro expansion"},
};

// Each case gets its own engine and preprocessor, so macros and warnings from one case cannot leak
// into another; the exact warning count depends on that.
bool passes(const PreprocessorCase& c) {
    auto engine = std::make_shared<QZDiagnosticEngine>();
    QZPreprocessor preprocessor(engine);
    // The macro has to be defined before preprocessSource runs, or MAX would still stand in the
    // text.
    if (c.predefined) preprocessor.defineMacro(c.predefined->first, std::string(c.predefined->second));
    const std::string text = preprocessor.preprocessSource(c.source, "test.qz");
    switch (c.expect) {
        case Expect::TextContains: return text.find(c.needle) != std::string::npos;
        case Expect::ExactlyOneWarning: return engine->warningCount() == 1;
        case Expect::FatalError: return engine->hasFatalError();
    }
    // Reached by none of the three enumerators; it gives the function a result on every path.
    return false;
}

int32_t runPreprocessorTests() {
    QZCheckTally tally;
    for (const auto& c : kCases) tally.check(passes(c), c.label);
    return tally.failures();
}

}  // namespace

QZ_CHECK_GROUP(Preprocessor, runPreprocessorTests);
