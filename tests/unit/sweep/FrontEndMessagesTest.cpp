// Messages that only the whole front end gives, from the preprocessor through the analysis: a
// macro the preprocessor left as written is what a call of its name meant, and Java's
// System.out is pointed to the qz way to print. Each case lists every diagnostic with its line.
// Run from the tree root, as ctest does (the library classes come from support/).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/PointerType.h"
#include "programs/corpus_sweep/CorpusFrontend.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

const std::string kPath = "tests/fixtures/messages.qz";

// "line:column: level: message" of each diagnostic of the arm64 front end, in order.
std::vector<std::string> frontEndDiagnostics(const std::string& source) {
    const auto settings = corpusFrontendSettings(QZSweepBackends::Arm64Only, source, kPath, "messages");
    QZPointerType::setHeapPointerWidth(settings.heapPointerWidth);
    QZReasonTally tally;
    const auto result = corpusFrontend(settings.request, tally);
    std::vector<std::string> lines;
    const std::string prefix = kPath + ":";
    size_t start = 0;
    while (start < result.diagnostics.size()) {
        size_t end = result.diagnostics.find('\n', start);
        if (end == std::string::npos) end = result.diagnostics.size();
        const std::string line = result.diagnostics.substr(start, end - start);
        if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
        start = end + 1;
    }
    return lines;
}

struct MessageCase {
    const char* name;
    const char* source;
    std::vector<std::string> diagnostics;
};

TEST(FrontEndMessages, MacrosLeftAsWrittenAndJavasSystemOut) {
    const MessageCase cases[] = {
        {"an argument holding a call of the same macro",
         "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
         "u8 biggest(u8 a, u8 b, u8 c) {\n"
         "    return MAX(MAX(a, b), c);\n"
         "}\n"
         "void main() { u8 m = biggest(1, 2, 3); }\n",
         {"3:12: error: the inner 'MAX' stays as written: a macro's argument is put in place as written, not "
          "expanded first, and 'MAX' is not expanded again inside its own replacement; put the inner MAX(...) in a "
          "variable first and pass the variable",
          "3:12: note: in the replacement of macro 'MAX', which is '((MAX(a, b)) > (c) ? (MAX(a, b)) : (c))'"}},
        {"an object-like macro naming a function-like one",
         "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
         "#define BIGGEST MAX\n"
         "void main() {\n"
         "    u8 m = BIGGEST(3, 8);\n"
         "}\n",
         {"4:12: error: 'MAX' stays as written: the replacement of 'BIGGEST' is expanded on its own, without the "
          "'(' after it; give 'BIGGEST' parameters: #define BIGGEST(a, b) MAX(a, b)",
          "4:12: note: in the replacement of macro 'BIGGEST', which is 'MAX'"}},
        {"a function of the macro's name is called as written",
         "u8 twice(u8 x, u8 k) { return x * k; }\n"
         "#define twice(x) twice(x, 2)\n"
         "void main() { u8 m = twice(1); }\n",
         {}},
        {"System.out.println with #use System",
         "#use System\n"
         "void main() {\n"
         "    System.out.println(\"hi\");\n"
         "}\n",
         {"3:5: error: Undefined identifier 'System'",
          "3:5: note: 'System' is no class here ('#use System' brings in _qz_exit): print a line with "
          "'Stdio.println(s)' after '#use Stdio', or with putLine(s) of '//qzc-link: print_helpers'"}},
    };
    for (const MessageCase& c : cases) EXPECT_EQ(frontEndDiagnostics(c.source), c.diagnostics) << c.name;
}

}  // namespace
