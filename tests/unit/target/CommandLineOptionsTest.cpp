/*
 * Feeds argument lists to the command-line parser and checks the resulting options and the console
 * text. The parser returns null both when it rejects the arguments and when -h or --list-layouts
 * ends the run; the captured errors and exit status tell the two apart. The fixture's capture
 * keeps growing through a test, so tests that parse several times clear it, use a local one or
 * count on the earlier parses being silent. The last test covers the driver that receives the
 * options.
 */
#include <initializer_list>

#include <gtest/gtest.h>

#include "CaptureHooks.h"
#include "EnvironmentGuard.h"
#include "TempDir.h"
#include "target/CommandLineOptions.h"
#include "target/CompilerDriver.h"

namespace {

class CommandLine : public testing::Test {
protected:
    // Puts the program name in front as argv[0]. The pointers are taken after owned is complete,
    // since a later insert could move the strings and leave them dangling. argv has no closing
    // null, so the parser must go by the count, and it must copy what it keeps, because both
    // vectors end with this call.
    std::shared_ptr<QZCommandLineOptions> parse(std::initializer_list<std::string> args) {
        std::vector<std::string> owned{"qzc"};
        owned.insert(owned.end(), args);
        std::vector<const char*> argv;
        for (const std::string& arg : owned) argv.push_back(arg.c_str());
        return QZCommandLineOptions::parseArgc(int(argv.size()), argv.data(), capture.hooks);
    }
    // Uses a capture of its own, so that asking for the text doesn't add it to the one under test.
    std::string usage() {
        CaptureHooks usageCapture;
        QZCommandLineOptions::printUsage(usageCapture.hooks);
        return usageCapture.errors;
    }

    // QZC_HOME ranks above the working directory in the support search, so its value would affect
    // which layouts the tests find.
    EnvironmentGuard env{"QZC_HOME", std::nullopt};
    CaptureHooks capture;
};

TEST_F(CommandLine, NoInputFiles) {
    EXPECT_EQ(parse({}), nullptr);
    EXPECT_EQ(capture.errors, "qzc: error: no input files\n" + usage());
    EXPECT_EQ(usage().rfind("Usage: qzc [options] <input.qz ...>\n\nOptions:\n", 0), 0u);

    // With -dl an empty input list is accepted.
    auto dumpOnly = parse({"-dl"});
    ASSERT_NE(dumpOnly, nullptr);
    EXPECT_TRUE(dumpOnly->dumpLayout());
    EXPECT_TRUE(dumpOnly->inputFiles().empty());
}

// Looks for pieces instead of the whole text, so descriptions can be reworded. The newline and two
// blanks in front tie an option to the start of its line, and the blanks after it show that the
// name ends there.
TEST_F(CommandLine, UsageListsEverySectionAndOption) {
    const std::string text = usage();
    const std::string expected[] = {
        "\n\nOptions:\n", "\n\nPlatform options:\n", "\n\nWarning options (-Wno-<category> to suppress):\n",
        "\n\nFunction annotations (after params, comma-separated):\n",
        "\n\nOutput format (determined by -o extension or [output] in .lnk):\n",
        "\n\nSupport file search order:\n  -H > $QZC_HOME > cwd > ~/qzc > /usr/local/qzc > /opt/qzc\n",
        "\n\nEnvironment variables (set to any non-empty value to enable):\n",
        "\n  -a, --assemble-only  ", "\n  -D <name[=value]>  ", "\n  -E, --preprocessed <path>  ",
        "\n  -fauto-cloak=never|auto|always\n" + std::string(29, ' '), "\n  -falloc=bump|heap  ",
        "\n  -farc[=on|off]  ", "\n  -Fli, --fn-leaf-inline <n> ", "\n  -Flu, --fn-loop-unroll <n> ",
        "\n  -Fmb, --fn-min-banked <n>  ", "\n  -H, --qzc-home <path>  ", "\n  -h, --help  ", "\n  -I <path>  ",
        "\n  -O0  ", "\n  -O, -O1  ", "\n  -O2  ", "\n  -O3  ", "\n  -o, --output <path>  ",
        "\n  -Q, --quit-style <which>  ", "\n  -q, --quiet  ", "\n  -S, --qzc-stack  ", "\n  --emit-ir  ",
        "\n  --emit-ir-opt  ", "\n  --emit-asm-from-ir  ", "\n  -V, --verbose  ", "\n  -v, --version  ",
        "\n  -ss, --stack-size <n>  ", "\n  -dl, --dump-layout  ", "\n  -dp, --dump-placement  ",
        "\n  -du, --dump-usage  ", "\n  --list-layouts, -ll  ", "\n  -m <layout>  ", "\n  asm-clobbers  ",
        "\n  class-init  ", "\n  escape  ", "\n  new-in-loop  ", "\n  unknown-annotation  ",
        "\n  unknown-pragma  ", "Calling convention / prologue:", ": hwStack", ": naked", ": qzcStack",
        "Interrupt handlers (mutually exclusive with :naked):", ": irq", ": vbi",
        "Placement (where in the memory map the function lives):", ": banked", ": main", ": shadow",
        "Shadow-target helpers:", ": needsOS", "case-insensitive", "\n  .asm  ", "\n  .prg  ",
        "\n  .xex .exe .bin .com  ", "\n  QZC_HOME  ", "\n  QZC_DEBUG_STATIC_FRAME  ", "\n  QZC_DEBUG_SPILL  ",
        "\n  QZC_DEBUG_CLOAK_INFER  "};
    for (const std::string& piece : expected) EXPECT_NE(text.find(piece), std::string::npos) << piece;
    // The -Wno- parser knows both categories, as SuppressedWarnings shows, but the help leaves
    // them out.
    EXPECT_EQ(text.find("printf-format"), std::string::npos);
    EXPECT_EQ(text.find("cloaked-transitive"), std::string::npos);
    // Descriptions start in column 29; continuation lines are indented to it.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Takes option lines with a gap of two blanks before index 29, which means that the name
        // fits its column. -fauto-cloak=never|auto|always is too long for that and is passed over;
        // its description starts on the next line.
        if (line.rfind("  -", 0) == 0 && line.size() > 29 && line.find("  ", 2) < 29) {
            EXPECT_NE(line[29], ' ') << line;
            EXPECT_EQ(line[28], ' ') << line;
        }
    }
}

TEST_F(CommandLine, Defaults) {
    auto o = parse({"a.qz"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->targetName(), "xl");
    EXPECT_EQ(o->memoryModel()->name(), "xl");
    EXPECT_EQ(o->optimisationLevel(), 3);
    EXPECT_EQ(o->loopUnrollMax(), 5);
    EXPECT_EQ(o->maxLeafInlineSize(), 100);
    EXPECT_EQ(o->allocator(), "bump");
    EXPECT_EQ(o->autoCloakMode(), "auto");
    EXPECT_TRUE(o->arc());
    // 0 means that no size was given; it can't be asked for, since -ss=0 is an error.
    EXPECT_EQ(o->stackSize(), 0);
    EXPECT_EQ(o->inputFiles(), (QZStringList{"a.qz"}));
    EXPECT_EQ(capture.errors, "");
}

TEST_F(CommandLine, LoopUnrollFollowsTheOptimisationLevel) {
    // Levels 2 and 3 default to 5, levels 0 and 1 to 0, and an explicit -Flu wins over either. Its
    // value is read leniently: " +7x" counts as 7, whereas -ss refuses such trailing text.
    struct Case { std::initializer_list<std::string> args; int64_t unroll; int64_t level; };
    const Case cases[] = {
        {{"-O2", "a.qz"}, 5, 2}, {{"-O2", "-Flu", "0", "a.qz"}, 0, 2}, {{"a.qz"}, 5, 3},
        {{"-O1", "a.qz"}, 0, 1}, {{"-O", "a.qz"}, 0, 1},             {{"-O0", "a.qz"}, 0, 0},
        {{"-O0", "--fn-loop-unroll", " +7x", "a.qz"}, 7, 0},
    };
    for (const Case& c : cases) {
        auto o = parse(c.args);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->loopUnrollMax(), c.unroll);
        EXPECT_EQ(o->optimisationLevel(), c.level);
    }
}

TEST_F(CommandLine, ValueOptionsAtTheEnd) {
    // -Flu without a value falls through to the unknown-option warning and the parse goes on,
    // while the options in the loop below make it fail.
    auto o = parse({"a.qz", "-Flu"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(capture.errors, "qzc: warning: unknown option '-Flu'\n");
    EXPECT_FALSE(o->loopUnrollMaxExplicit());

    for (const char* option : {"-I", "-m", "-o", "-D", "--include", "--output"}) {
        CaptureHooks local;
        const char* argv[] = {"qzc", "a.qz", option};
        EXPECT_EQ(QZCommandLineOptions::parseArgc(3, argv, local.hooks), nullptr);
        std::string shortForm = std::string(option) == "--include" ? "-I"
                                : std::string(option) == "--output" ? "-o"
                                                                    : option;
        EXPECT_EQ(local.errors, "qzc: error: " + shortForm + " requires an argument\n");
    }
}

TEST_F(CommandLine, Defines) {
    // The split is at the first equals sign, so X gets a=b; without one the value is 1. -DEBUG
    // reads as -D with the name EBUG.
    auto o = parse({"-DNAME", "-D", "OTHER", "-DX=a=b", "-DEBUG", "a.qz"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->defines(), (QZDefineTable{{"NAME", "1"}, {"OTHER", "1"}, {"X", "a=b"}, {"EBUG", "1"}}));
}

TEST_F(CommandLine, ReferenceCounting) {
    EXPECT_FALSE(parse({"-farc=OFF", "a.qz"})->arc());
    EXPECT_FALSE(parse({"-farc=no", "a.qz"})->arc());
    // The last -farc wins, and the bare form means on.
    EXPECT_TRUE(parse({"-farc=off", "-farc", "a.qz"})->arc());
    EXPECT_TRUE(parse({"-farc=Yes", "a.qz"})->arc());
    EXPECT_EQ(capture.errors, "");
    EXPECT_EQ(parse({"-farc=Maybe", "a.qz"}), nullptr);
    // The value is lower-cased before it is compared, which is why the message shows maybe.
    EXPECT_EQ(capture.errors, "qzc: -farc= expects 'on|yes|1' or 'off|no|0', got 'maybe'\n");
}

// Decimal and hexadecimal with $ or 0x are accepted, here all for 256, and blanks around the
// number are ignored. The range is 1 to 65535, and the number must fill the whole value, so 12ab
// and a bare prefix fail.
TEST_F(CommandLine, StackSizes) {
    for (auto args : {std::initializer_list<std::string>{"--stack-size=$100", "a.qz"},
                      {"-ss", "0x100", "a.qz"},
                      {"-ss", "256", "a.qz"},
                      {"-ss= 256 ", "a.qz"},
                      {"--stack-size", "0X100", "a.qz"}}) {
        auto o = parse(args);
        ASSERT_NE(o, nullptr) << capture.errors;
        EXPECT_EQ(o->stackSize(), 256);
    }
    EXPECT_EQ(parse({"-ss", "65535", "a.qz"})->stackSize(), 65535);
    for (const char* bad : {"0", "65536", "-5", "12ab", "$", "0x", ""}) {
        // A local capture keeps these errors out of the fixture's, which has to hold nothing but
        // the last message below.
        CaptureHooks local;
        std::string arg = std::string("-ss=") + bad;
        const char* argv[] = {"qzc", arg.c_str(), "a.qz"};
        EXPECT_EQ(QZCommandLineOptions::parseArgc(3, argv, local.hooks), nullptr) << bad;
        EXPECT_EQ(local.errors,
                  std::string("qzc: --stack-size expects a positive integer up to 65535, got '") + bad + "'\n");
    }
    EXPECT_EQ(parse({"a.qz", "-ss"}), nullptr);
    EXPECT_EQ(capture.errors, "qzc: error: -ss requires an argument\n");
}

TEST_F(CommandLine, SuppressedWarnings) {
    // Categories are case-sensitive, unlike the values of -farc or -Q: Escape draws a warning and
    // is dropped, but parsing goes on.
    auto o = parse({"-Wno-escape", "-Wno-printf-format", "-Wno-Escape", "a.qz"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->suppressedWarnings(), (QZStringList{"escape", "printf-format"}));
    EXPECT_EQ(capture.errors,
              "qzc: warning: unknown warning category 'Escape' \u2014 known: new-in-loop, escape, class-init, "
              "asm-clobbers, unknown-annotation, unknown-pragma, printf-format, cloaked-transitive\n");
}

TEST_F(CommandLine, ChoiceOptionsAreLowerCased) {
    auto o = parse({"-Q", "LOOP", "-fauto-cloak=Never", "-falloc=BUMP", "a.qz"});
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->quitLoop());
    EXPECT_EQ(o->autoCloakMode(), "never");
    EXPECT_EQ(o->allocator(), "bump");
    EXPECT_TRUE(o->allocatorExplicit());

    struct Case { std::initializer_list<std::string> args; const char* message; };
    const Case failures[] = {
        {{"a.qz", "-Q"}, "qzc: -Q requires 'rts' or 'loop'\n"},
        {{"-Q", "Loops", "a.qz"}, "qzc: -Q expects 'rts' or 'loop', got 'loops'\n"},
        {{"-falloc=Big", "a.qz"}, "qzc: -falloc= expects 'bump' or 'heap', got 'big'\n"},
        {{"-fauto-cloak=sometimes", "a.qz"}, "qzc: -fauto-cloak= expects 'never|auto|always', got 'sometimes'\n"},
    };
    for (const Case& c : failures) {
        // Without this the messages of earlier cases would still be in front.
        capture.errors.clear();
        EXPECT_EQ(parse(c.args), nullptr);
        EXPECT_EQ(capture.errors, c.message);
    }
}

TEST_F(CommandLine, AllocatorAndHeapRegion) {
    EXPECT_EQ(parse({"-falloc=heap", "a.qz"}), nullptr);
    EXPECT_EQ(capture.errors, "qzc: -falloc=heap requires a target with a dedicated heap region (currently "
                              "xl-shadow or xe-nobank); target 'xl' has none\n");

    TempDir dir;
    std::string layout = dir.write("heapy.lnk", "[heap]\nlow = $8000\ntop = $9FFF\n");
    // No -falloc is given: a layout with a heap region turns the heap allocator on by itself, and
    // the explicit bump below overrides that.
    auto o = parse({"-m", layout, "a.qz"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->allocator(), "heap");
    EXPECT_EQ(o->targetName(), layout);
    EXPECT_EQ(o->memoryModel()->heapLow(), 0x8000);
    EXPECT_EQ(parse({"-m", layout, "-falloc=bump", "a.qz"})->allocator(), "bump");
}

TEST_F(CommandLine, MemoryModels) {
    auto xe = parse({"-m", "xe:128:0C", "a.qz"});
    ASSERT_NE(xe, nullptr);
    EXPECT_EQ(xe->targetName(), "xe:128:0C");
    EXPECT_EQ(xe->memoryModel()->kind(), QZMemoryModelKind::XE);

    // The tree's own support home: "qz" finds the shipped layout before the built-in model.
    auto qz = parse({"-m", "qz", "a.qz"});
    ASSERT_NE(qz, nullptr);
    EXPECT_TRUE(qz->memoryModel()->loadedFromLinkerScript());
    EXPECT_EQ(qz->memoryModel()->entryAddress(), 0x2400);

    TempDir dir;
    std::string broken = dir.write("broken.lnk", "[memory]\nmain\n");
    EXPECT_EQ(parse({"-m", broken, "a.qz"}), nullptr);
    EXPECT_EQ(capture.errors, "qzc: " + broken + ":2: expected 'key = value'\n" +
                                  "qzc: error: unknown memory model '" + broken +
                                  "' (expected xl, qz, xe, xe:<size>:<mask>, or a named alias such as rambo192)\n");
}

TEST_F(CommandLine, TheFirstHomeOptionChoosesTheHome) {
    TempDir first, second;
    first.write("support/atari/layouts/custom.lnk", "[entry]\naddress = $3000\n");
    // A second home that exists but lacks the custom layout, so finding it proves that the first
    // -H was searched, even though qzcHome() gives the last.
    std::filesystem::create_directories(second.file("support"));
    auto o = parse({"-H", first.path(), "-H", second.path(), "-m", "custom", "a.qz"});
    ASSERT_NE(o, nullptr) << capture.errors;
    EXPECT_EQ(o->qzcHome(), second.path());
    EXPECT_EQ(o->memoryModel()->entryAddress(), 0x3000);
}

TEST_F(CommandLine, HelpAndListExitThroughTheHook) {
    // -h ends the parse where it stands: the -o after it has no value and would otherwise be an
    // error. The hook merely records the status and returns, so the parser must return null
    // itself.
    EXPECT_EQ(parse({"-O2", "-h", "-o"}), nullptr);
    EXPECT_EQ(capture.exitStatus, 0);
    EXPECT_EQ(capture.errors, usage());

    CaptureHooks list;
    TempDir home;
    // An empty file is enough, as the listing shows the names of platform and layout, not the
    // contents.
    home.write("support/atari/layouts/qz.lnk", "");
    std::string homePath = home.path();
    const char* argv[] = {"qzc", "-H", homePath.c_str(), "--list-layouts", "-Q"};
    EXPECT_EQ(QZCommandLineOptions::parseArgc(5, argv, list.hooks), nullptr);
    EXPECT_EQ(list.exitStatus, 0);
    EXPECT_EQ(list.errors, "Available layouts (use with -m <platform>/<layout>):\n\n  atari:\n    -m atari/qz\n\n");
}

TEST_F(CommandLine, UnknownOptionsWarnAndGoOn) {
    // -E comes last and so has no value; like -Flu it is then taken for an unknown option.
    // Followed by a path, as below, it sets the preprocessed output.
    auto o = parse({"-v", "-x", "a.qz", "-E"});
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(capture.errors, "qzc: warning: unknown option '-v'\nqzc: warning: unknown option '-x'\n"
                              "qzc: warning: unknown option '-E'\n");
    auto withValue = parse({"-E", "out.i", "-o", "out.asm", "-I", "inc", "-S", "-a", "-q", "-V", "a.qz"});
    EXPECT_EQ(withValue->preprocessedOutputPath(), "out.i");
    EXPECT_EQ(withValue->outputPath(), "out.asm");
    EXPECT_EQ(withValue->includePaths(), (QZStringList{"inc"}));
    EXPECT_TRUE(withValue->useQzcStack() && withValue->assembleOnly() && withValue->quiet() && withValue->verbose());
}

TEST_F(CommandLine, ViewsAreCopies) {
    auto o = parse({"a.qz"});
    QZStringList view = o->inputFiles();
    o->mutableInputFiles().push_back("b.qz");
    EXPECT_EQ(view, (QZStringList{"a.qz"}));
    EXPECT_EQ(o->inputFiles().size(), 2u);
}

TEST(CompilerDriver, CompileAllReportsThatCodeGenerationIsNotAvailable) {
    auto driver = QZCompilerDriver::initWithOptions(std::make_shared<QZCommandLineOptions>());
    CaptureHooks capture;
    // Callers must go by the return value: the text goes to the hooks, and diagnostics() holds no
    // fatal error even though nothing was compiled.
    EXPECT_EQ(driver->compileAll(capture.hooks), 1);
    EXPECT_EQ(capture.errors, "qzc: codegen not implemented yet (new-IR work in progress).\n"
                              "qzc: see ir.new/PROMPT.md and the taskboard for status.\n");
    EXPECT_FALSE(driver->diagnostics().hasFatalError());
    EXPECT_NE(driver->options(), nullptr);
}

}  // namespace
