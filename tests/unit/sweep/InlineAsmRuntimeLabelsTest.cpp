// A block that names a label of the 6502 runtime beside the program's own name of that spelling
// is refused, and the message names what reaches the program's own instead. What it names must
// assemble and mean the program's name: each program runs again through the 6502 back end with
// the proposed name in place, and prints what only the program's own symbol gives.
#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "SweepTestSupport.h"
#include "common/Format.h"
#include "programs/corpus_sweep/FixtureRunner.h"

namespace {

using O = QZCorpusOutcome;

struct Proposal {
    std::string name;
    std::string output;  // what the program prints with the name in place
};

struct Case {
    std::string name;
    std::string source;  // '@' stands where the block names the label
    std::string written;
    std::vector<Proposal> proposals;  // in the order the message gives them
};

std::string withName(const std::string& source, const std::string& name) {
    std::string text = source;
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + name.size()))
        text.replace(at, 1, name);
    return text;
}

// The names a refusal proposes: "... is 'X' in a block; write that", "... write 'X'", or an
// overloaded function's labels, "('X' for f(), 'Y' for f(u8)); write that of the one meant".
std::vector<std::string> proposedNames(const std::string& message) {
    static const std::regex single(R"('([^']+)' in a block; write that$|write '([^']+)'$)");
    static const std::regex overload(R"('([^']+)' for [A-Za-z_0-9]+\([^)]*\))");
    std::vector<std::string> names;
    std::smatch match;
    if (std::regex_search(message, match, single)) {
        names.push_back(match[1].matched ? match[1].str() : match[2].str());
        return names;
    }
    for (auto it = std::sregex_iterator(message.begin(), message.end(), overload); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1].str());
    return names;
}

// Runs the program on the 6502 alone: its outcome, and the message that explains it.
std::pair<O, std::string> runOn6502(const QZScratchTree& tree, const std::string& name, const std::string& source,
                                    const std::string& expected) {
    const std::string path = QZFormat("tests/fixtures/%@.qz", name);
    tree.write(path, source);
    tree.write(QZFormat("tests/fixtures/%@.expected.out", name), expected);
    QZReasonTallies tallies;
    const QZCorpusResult result = runFixture(path, name, tallies, QZSweepBackends::Qz6502Only);
    return {result.qz6502Outcome, result.message.value_or("")};
}

// The program's own '_putc' prints the byte after the one it is given (so 9 is a newline); the
// runtime's would print 'A'.
const std::string kOwnPutc =
    "void _putc(u8 c) {\n    u8 next = c + 1;\n    asm {\n        LDA next\n        STA $D5F0\n    }\n}\n"
    "void run() {\n    asm {\n        LDA #65\n        PHA\n        JSR @\n        PLA\n    }\n    _putc(9);\n}\n"
    "void main() {\n    run();\n}\n";

// The program's function 'tmp' counts its calls; its global 'tmp' holds 7.
const std::string kOwnTmp =
    "void _putc(u8 c);\nu8 hits;\nvoid tmp() {\n    hits = hits + 1;\n}\nvoid run() {\n    asm {\n        JSR @\n"
    "        JSR @\n    }\n    _putc(48 + hits);\n    _putc(10);\n}\nvoid main() {\n    run();\n}\n";
const std::string kGlobalTmp =
    "void _putc(u8 c);\nu8 tmp = 7;\nu8 seen;\nvoid main() {\n    asm {\n        LDA @\n        STA seen\n    }\n"
    "    _putc(48 + seen);\n    _putc(10);\n}\n";

// The runtime's '_tmp' is a byte that holds 0 here; the program's own 'tmp' counts or holds 7. A
// block that calls a function stands in a function of its own, which shares its code bank ('main'
// never leaves main memory).
const std::vector<Case> kCases = {
    {"ownputc", kOwnPutc, "__putc", {{"__putc$0", "B\n"}}},
    // qza reaches a label by its name in another case: '__PUTC' is the runtime's '__putc'.
    {"ownputccaps", kOwnPutc, "__PUTC", {{"__putc$0", "B\n"}}},
    // A prototype above the definition is the same function.
    {"prototyped", "void _putc(u8 c);\n" + kOwnPutc, "__putc", {{"__putc$0", "B\n"}}},
    {"owntmp", kOwnTmp, "_tmp", {{"_tmp$0", "2\n"}}},
    {"overloads",
     "void _putc(u8 c);\nu8 hits;\nvoid tmp() {\n    hits = hits + 1;\n}\nvoid tmp(u8 x) {\n    hits = hits + 2;\n}\n"
     "void run() {\n    asm {\n        JSR @\n    }\n    _putc(48 + hits);\n    _putc(10);\n}\nvoid main() {\n"
     "    run();\n}\n",
     "_tmp", {{"_tmp__v_v$0", "1\n"}, {"_tmp__u8$0", "2\n"}}},
    {"globaltmp", kGlobalTmp, "_tmp", {{"tmp", "7\n"}}},
    {"globaltmpcaps", kGlobalTmp, "_TMP", {{"tmp", "7\n"}}},
    {"fntmpcaps", kOwnTmp, "_Tmp", {{"_tmp$0", "2\n"}}},
    // The plain name '_foo' is the label of the global 'foo': the global '_foo' has only its own.
    {"besidelabel",
     "void _putc(u8 c);\nu8 _foo = 1;\nu8 foo = 2;\nu8 seen;\nvoid main() {\n    asm {\n        LDA @\n"
     "        STA seen\n    }\n    _putc(48 + seen);\n    _putc(10);\n}\n",
     "__foo", {{"__foo$0", "1\n"}}},
    // Both '__heap_free' and '_heap_free' are the runtime's.
    {"heapfree",
     "void _putc(u8 c);\nu8 _heap_free = 5;\nu8 seen;\nvoid main() {\n    asm {\n        LDA @\n        STA seen\n"
     "    }\n    _putc(48 + seen);\n    _putc(10);\n}\n",
     "__heap_free", {{"__heap_free$0", "5\n"}}},
    {"localtmp",
     "void _putc(u8 c);\nvoid main() {\n    u8 tmp = 4;\n    u8 seen = 0;\n    asm {\n        LDA @\n        STA seen\n"
     "    }\n    _putc(48 + seen);\n    _putc(10);\n}\n",
     "_tmp", {{"tmp", "4\n"}}},
    {"parametertmp",
     "void _putc(u8 c);\nvoid show(u8 Tmp) {\n    u8 seen = 0;\n    asm {\n        LDA @\n        STA seen\n    }\n"
     "    _putc(48 + seen);\n    _putc(10);\n}\nvoid main() {\n    show(6);\n}\n",
     "_Tmp", {{"Tmp", "6\n"}}},
};

}  // namespace

TEST(InlineAsmRuntimeLabels, EveryNameARefusalProposesAssemblesAndMeansTheProgramsOwn) {
    QZScratchTree tree;
    for (const char* shared : {"support", "bin", "tests/corpus"}) tree.linkFromOriginal(shared);
    for (const Case& c : kCases) {
        const auto [outcome, message] = runOn6502(tree, c.name, withName(c.source, c.written), "");
        EXPECT_EQ(outcome, O::Sema) << c.name << ": " << message;
        const std::vector<std::string> names = proposedNames(message);
        EXPECT_EQ(names.size(), c.proposals.size()) << c.name << ": " << message;
        for (size_t i = 0; i < names.size() && i < c.proposals.size(); ++i) {
            EXPECT_EQ(names[i], c.proposals[i].name) << c.name << ": " << message;
            const auto [rerun, why] =
                runOn6502(tree, QZFormat("%@%lu", c.name, i), withName(c.source, names[i]), c.proposals[i].output);
            EXPECT_EQ(rerun, O::Pass) << c.name << " with '" << names[i] << "': " << why;
        }
    }
}
