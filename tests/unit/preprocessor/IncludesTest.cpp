// Includes, imports and #use against the fixture tree in tests/fixtures/preprocessor.
#include <unistd.h>

#include <gtest/gtest.h>

#include "PreprocessorTestSupport.h"
#include "common/Files.h"

namespace {

const std::string kRoot = "tests/fixtures/preprocessor";
const std::string kMain = kRoot + "/main.qz";  // only its directory matters

// "file:line:column message" for each diagnostic.
std::vector<std::string> located(const PPRun& r) {
    std::vector<std::string> out;
    for (const QZDiagnostic& d : r.engine->diagnostics()) {
        out.push_back(d.location().description() + " " + d.message());
    }
    return out;
}

size_t count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Runs the body with the working directory changed, restoring it afterwards.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) {
        char buffer[4096];
        if (getcwd(buffer, sizeof buffer)) saved_ = buffer;
        ok_ = chdir(path.c_str()) == 0;
    }
    ~WorkingDirectory() {
        if (!saved_.empty() && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot restore cwd";
    }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

}  // namespace

TEST(PreprocessorIncludes, IncludedTextIsMarkedAndSharesMacros) {
    PPRun r;
    r.run("#include \"inc/a.qz\"\nu8 after = FROM_A;", kMain);
    const std::string a = kRoot + "/inc/a.qz";
    EXPECT_EQ(r.output, marker(1, kMain) + marker(1, a) + marker(2, a) + "u8 a = 7;\n\n" +
                            marker(2, kMain) + "u8 after = 7;\n");
    EXPECT_TRUE(r.diagnostics().empty());
}

TEST(PreprocessorIncludes, ImportOnceIncludeAlways) {
    PPRun r;
    r.run("#import \"inc/a.qz\"\n#import \"inc/../inc/./a.qz\"\n#include \"inc/a.qz\"", kMain);
    EXPECT_EQ(count(r.output, "u8 a = 7;"), 2u);
    EXPECT_EQ(r.pp.importedFiles(), std::set<std::string>{kRoot + "/inc/a.qz"});
}

TEST(PreprocessorIncludes, UseImportsAndAppendsUseLine) {
    PPRun r;
    r.pp.setIncludePaths({kRoot + "/inc"});
    r.run("#import <Foo.qz>\n#use Foo\n#use <Upper.qz>", kMain);
    EXPECT_EQ(count(r.output, "class Foo {}"), 1u);
    EXPECT_EQ(count(r.output, "use Foo;\n"), 1u);
    EXPECT_EQ(count(r.output, "u8 upper;"), 1u);
    EXPECT_EQ(count(r.output, "use Upper;\n"), 1u);
    EXPECT_TRUE(r.diagnostics().empty());
}

TEST(PreprocessorIncludes, UseSearchesTheIncludingDirectoryInBothForms) {
    const std::string main = kRoot + "/inc/main.qz";
    PPRun r;
    r.run("#import \"Foo.qz\"\n#use \"Foo.qz\"\n#use <Foo>\n#use Foo", main);
    EXPECT_EQ(count(r.output, "class Foo {}"), 1u);
    EXPECT_EQ(count(r.output, "use Foo;\n"), 3u);
    EXPECT_TRUE(r.diagnostics().empty());
}

TEST(PreprocessorIncludes, BalancedFileInsideActiveBlockDrawsNoError) {
    PPRun r;
    r.run("#define X\n#ifdef X\n#include \"inc/a.qz\"\n#endif\nu8 v = FROM_A;", kMain);
    EXPECT_TRUE(r.diagnostics().empty());
    EXPECT_NE(r.output.find("u8 v = 7;"), std::string::npos);
    EXPECT_TRUE(r.pp.ifStack().empty());
}

TEST(PreprocessorIncludes, SearchOrder) {
    PPRun r;
    r.pp.setIncludePaths({kRoot + "/lib", kRoot + "/inc"});
    // sub/b.qz includes "c.qz": its own directory comes before the include paths.
    r.run("#include <sub/b.qz>\n#include <c.qz>\n#include <Lib.qz>", kMain);
    EXPECT_EQ(r.textLines(), "u8 b;\nu8 c_in_sub;\n\n\nu8 c_in_inc;\n\nu8 lib;\n\n");
    EXPECT_TRUE(r.diagnostics().empty());
}

TEST(PreprocessorIncludes, Failures) {
    struct Case {
        const char* source;
        std::vector<std::string> includePaths;
        std::string expected;
    };
    const Case cases[] = {
        {"#include \"inc/upper.qz\"", {},  // only Upper.qz exists: case counts
         kMain + ":1:1 Cannot find include file 'inc/upper.qz' (searched: '" + kRoot + "')"},
        {"#include <x.qz>", {"a", "b/"},
         kMain + ":1:1 Cannot find include file 'x.qz' (searched: 'a', 'b/')"},
        {"#include <x.qz>", {},
         kMain + ":1:1 Cannot find include file 'x.qz' (no include directories configured — "
                 "check QZC_HOME / -H / -I)"},
        {"\n#include \"inc/dir.qz\"", {},
         kMain + ":2:1 Cannot read include file '" + kRoot + "/inc/dir.qz'"},
    };
    for (const Case& c : cases) {
        PPRun r;
        r.pp.setIncludePaths(c.includePaths);
        r.run(c.source, kMain);
        EXPECT_EQ(located(r), std::vector<std::string>{c.expected}) << c.source;
    }
    // C's headers are named as what they are, with what qz gives in their place.
    PPRun header;
    header.pp.setIncludePaths({kRoot + "/inc"});
    header.run("#include <stdio.h>\n", kMain);
    EXPECT_EQ(located(header),
              (std::vector<std::string>{
                  kMain + ":1:1 Cannot find include file 'stdio.h' (searched: '" + kRoot + "/inc')",
                  kMain + ":1:1 qz has no C headers: '#use Stdio' gives Stdio.printf, '#use Math' the float "
                          "functions, and the line '//qzc-link: print_helpers' putStr, putLine and putU16"}));
}

// A file of macros alone (each backend's Platform.qz names its target) is used for its macros:
// no `use` line asks the analysis for a class of its name. A file with code keeps its line.
TEST(PreprocessorIncludes, UseOfAFileOfMacrosAloneGivesItsMacros) {
    for (const char* backend : {"support/atari/lib", "support/arm64/lib"}) {
        PPRun r;
        r.pp.setIncludePaths({backend, "support/generic/lib"});
        r.run("#use Platform\n#use Platform\n#ifdef QZ_TARGET_6502\nu8 six;\n#endif\n#ifdef QZ_TARGET_ARM64\nu8 arm;\n"
              "#endif\n",
              kMain);
        EXPECT_TRUE(r.diagnostics().empty()) << backend;
        EXPECT_EQ(r.output.find("use Platform;"), std::string::npos) << r.output;
        const bool six = std::string(backend) == "support/atari/lib";
        EXPECT_EQ(r.output.find("u8 six;") != std::string::npos, six) << r.output;
        EXPECT_EQ(r.output.find("u8 arm;") != std::string::npos, !six) << r.output;
    }
    PPRun withCode;
    withCode.pp.setIncludePaths({kRoot + "/inc"});
    withCode.run("#use Foo\n#use Foo\n", kMain);
    EXPECT_EQ(count(withCode.output, "use Foo;\n"), 2u);
}

TEST(PreprocessorIncludes, UnterminatedBlockReportedPerFile) {
    PPRun r;
    r.run("#include \"inc/open_if.qz\"\nx", kMain);
    EXPECT_EQ(located(r),
              (std::vector<std::string>{
                  kRoot + "/inc/open_if.qz:3:1 unterminated #if / #ifdef block",
                  kRoot + "/inc/open_if.qz:1:1 this conditional block is never closed with #endif",
                  kMain + ":2:1 unterminated #if / #ifdef block",
                  kRoot + "/inc/open_if.qz:1:1 this conditional block is never closed with #endif"}));
    EXPECT_NE(r.output.find("x\n"), std::string::npos);
}

TEST(PreprocessorIncludes, SelfInclusionStopsWithOneLocatedError) {
    for (const char* file : {"self.qz", "twice.qz"}) {
        PPRun r;
        r.run(std::string("#include \"inc/") + file + "\"\nu8 end;", kMain);
        std::vector<std::string> diagnostics = located(r);
        ASSERT_EQ(diagnostics.size(), 1u) << file;
        const std::string path = kRoot + "/inc/" + file;
        EXPECT_EQ(diagnostics[0], path + ":1:1 Include nesting deeper than 200 levels at '" +
                                      path + "' (does a file include itself?)");
        EXPECT_NE(r.output.find("u8 end;"), std::string::npos);
    }
    // The guard is released afterwards: a later run includes normally.
    PPRun r;
    r.run("#include \"inc/self.qz\"", kMain);
    r.run("#include \"inc/a.qz\"", kMain);
    EXPECT_NE(r.output.find("u8 a = 7;"), std::string::npos);
}

TEST(PreprocessorIncludes, MainFileWithoutDirectorySearchesWorkingDirectory) {
    WorkingDirectory cwd(kRoot + "/inc");
    ASSERT_TRUE(cwd.ok());
    PPRun r;
    r.run("#include \"c.qz\"", "main.qz");
    EXPECT_TRUE(r.diagnostics().empty());
    EXPECT_NE(r.output.find("#line 1 \"./c.qz\"\nu8 c_in_inc;\n"), std::string::npos);

    PPRun fromFile;
    QZResult<std::string> text = fromFile.pp.preprocessFile("main.qz");
    ASSERT_TRUE(text.ok());
    EXPECT_NE(text->find("u8 a = 7;"), std::string::npos);
    EXPECT_NE(text->find("u8 c_in_sub;"), std::string::npos);
    EXPECT_TRUE(fromFile.diagnostics().empty());
}

TEST(PreprocessorIncludes, UnreadableOrInvalidFiles) {
    PPRun r;
    EXPECT_FALSE(r.pp.preprocessFile(kRoot + "/missing.qz").ok());

    std::string dir = QZTemporaryDirectory() + "/qz-pp-test-" + std::to_string(getpid());
    ASSERT_TRUE(QZCreateDirectories(dir));
    ASSERT_FALSE(QZWriteFileAtomically(dir + "/bad.qz", "u8 \xff\xfe;\n").has_value());
    EXPECT_FALSE(r.pp.preprocessFile(dir + "/bad.qz").ok());
    r.run("#include \"bad.qz\"", dir + "/main.qz");
    EXPECT_EQ(located(r), std::vector<std::string>{dir + "/main.qz:1:1 Cannot read include file '" +
                                                   dir + "/bad.qz'"});
    QZRemoveFile(dir + "/bad.qz");
    QZRemoveFile(dir);
}

// Files that include the next one twice, 40 deep, would expand to 2^40 copies of the last: the
// included text is bounded, with one error at the include that passed the bound, and the rest
// of the main file still comes through. The files are written here, not kept in the tree.
TEST(PreprocessorIncludes, FanOutStopsAtTheBoundWithOneLocatedError) {
    const std::string dir = QZTemporaryDirectory() + "/qz-pp-fanout-" + std::to_string(getpid());
    ASSERT_TRUE(QZCreateDirectories(dir));
    const int levels = 40;
    auto file = [&](int level) { return "f" + std::to_string(level) + ".qz"; };
    for (int level = 0; level < levels; ++level) {
        const std::string next = "#include \"" + file(level + 1) + "\"\n";
        ASSERT_FALSE(QZWriteFileAtomically(dir + "/" + file(level), next + next).has_value());
    }
    ASSERT_FALSE(QZWriteFileAtomically(dir + "/" + file(levels), "u8 leaf;\n").has_value());

    PPRun r;
    r.run("#include \"f0.qz\"\nu8 end;", dir + "/main.qz");
    const std::vector<std::string> diagnostics = located(r);
    ASSERT_EQ(diagnostics.size(), 1u);
    const std::string expected = "Included text longer than 16777216 characters at '" + dir + "/f";
    EXPECT_EQ(diagnostics[0].rfind(dir + "/f", 0), 0u) << diagnostics[0];  // at an include line
    EXPECT_NE(diagnostics[0].find(":1 " + expected), std::string::npos) << diagnostics[0];
    EXPECT_NE(diagnostics[0].find("' (are files included many times over?)"), std::string::npos);
    EXPECT_LE(r.output.size(), QZPreprocessor::kMaxOutputLength + 4096);
    EXPECT_EQ(r.output.substr(r.output.size() - 8), "u8 end;\n");

    for (int level = 0; level <= levels; ++level) QZRemoveFile(dir + "/" + file(level));
    QZRemoveFile(dir);
}

// A file saved by another editor: CR LF line ends and a byte-order mark before the first line,
// in the main text and in an included one, read as the plain file does: the directive words,
// the names of included files, continued lines and conditional blocks, with the same lines.
TEST(PreprocessorIncludes, CrLfLineEndsAndAByteOrderMarkReadAsPlainText) {
    const std::string dir = QZTemporaryDirectory() + "/qz-pp-editors-" + std::to_string(getpid());
    ASSERT_TRUE(QZCreateDirectories(dir));
    const std::string bom = "\xEF\xBB\xBF";
    ASSERT_FALSE(QZWriteFileAtomically(dir + "/Lib.qz", bom + "#define LIB 7\r\nu8 lib;\r\n").has_value());
    const std::string plain =
        "#use Lib\n#define SUM(a, b) \\\n  ((a) + (b))\n#ifdef LIB\nu8 x = SUM(LIB, 1);\n#else\n#error no\n#endif\n"
        "#if LIB == 7\nu8 y;\n#endif\n";
    std::string crlf;
    for (char c : plain) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    PPRun expected;
    expected.run(plain, dir + "/main.qz");
    ASSERT_TRUE(expected.diagnostics().empty()) << expected.diagnostics().front();
    EXPECT_NE(expected.output.find("u8 x = ((7) + (1));\n"), std::string::npos) << expected.output;
    // The included file's own CR and mark are gone too.
    EXPECT_NE(expected.output.find("\nu8 lib;\n"), std::string::npos) << expected.output;
    EXPECT_EQ(expected.output.find(bom), std::string::npos);
    for (const std::string& written : {crlf, bom + plain, bom + crlf}) {
        PPRun r;
        r.run(written, dir + "/main.qz");
        EXPECT_EQ(r.diagnostics(), expected.diagnostics());
        EXPECT_EQ(r.output, expected.output);
    }
    QZRemoveFile(dir + "/Lib.qz");
    QZRemoveFile(dir);
}

// A warning inside such an included file quotes its line as the file's plain text: neither the
// mark before the first line nor the CR before the line feed reaches the excerpt.
TEST(PreprocessorIncludes, ExcerptOfAnIncludedCrLfFileShowsItsPlainLine) {
    const std::string dir = QZTemporaryDirectory() + "/qz-pp-excerpt-" + std::to_string(getpid());
    ASSERT_TRUE(QZCreateDirectories(dir));
    const std::string bom = "\xEF\xBB\xBF";
    ASSERT_FALSE(QZWriteFileAtomically(dir + "/Warned.qz", bom + "#warning first line\r\n#warning second line\r\n")
                     .has_value());
    PPRun r;
    r.run("#include \"Warned.qz\"\n", dir + "/main.qz");
    ASSERT_EQ(r.engine->warningCount(), 2u) << r.engine->renderAll();
    const std::string rendered = r.engine->renderAll();
    EXPECT_NE(rendered.find("\n #warning first line\n"), std::string::npos) << rendered;
    EXPECT_NE(rendered.find("\n #warning second line\n"), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find('\r'), std::string::npos) << rendered;
    EXPECT_EQ(rendered.find(bom), std::string::npos) << rendered;
    QZRemoveFile(dir + "/Warned.qz");
    QZRemoveFile(dir);
}
