// qza's argument parsing: values the program cannot show through its output alone.
#include <gtest/gtest.h>

#include "programs/qza/CommandLine.h"

namespace {

// Parses arguments that must not end parsing early. An engaged result from parse() means the
// program would stop there, so its error text becomes the failure message. The check is EXPECT
// because gtest's ASSERT macros need a void function; after a failure the caller still gets
// whatever options were filled in.
QzaOptions parsed(const std::vector<std::string>& arguments) {
    QzaOptions options;
    auto early = QzaCommandLine::parse(arguments, options);
    EXPECT_FALSE(early) << (early ? early->standardError : "");
    return options;
}

TEST(QzaCommandLine, Definitions) {
    // "-D" takes its text attached or from the next argument, and a name without "=" gets "1". The
    // value stays text, so "$10" is not converted here, and the later BAZ wins.
    QzaOptions options = parsed({"-DFOO", "-D", "BAR=$10", "-DBAZ=1", "-DBAZ=2", "-D=5", "x.asm", "-D"});
    const std::map<std::string, std::string> expected = {{"FOO", "1"}, {"BAR", "$10"}, {"BAZ", "2"}, {"", "1"}};
    EXPECT_EQ(options.definitions, expected);  // "-D" last: the empty name; "-D=5" was replaced by it
    EXPECT_EQ(options.inputs, std::vector<std::string>{"x.asm"});
}

TEST(QzaCommandLine, DataWindowBounds) {
    struct Case {
        std::string value;
        uint16_t start, end;
    };
    // Both bounds are read as hexadecimal, with "$", "0x", "0X" or no prefix. A wider value keeps
    // its low 16 bits, so $12345 gives 0x2345, and an end below the start is accepted.
    for (const Case& c : {Case{"0x6000:$7FFF", 0x6000, 0x7FFF}, Case{"6000:0X7fff", 0x6000, 0x7FFF},
                          Case{"$12345:0", 0x2345, 0}}) {
        QzaOptions options = parsed({"--data-window", c.value, "a.asm"});
        EXPECT_EQ(options.dataWindowStart, c.start) << c.value;
        EXPECT_EQ(options.dataWindowEnd, c.end) << c.value;
    }
}

TEST(QzaCommandLine, RepeatedIncludesAndInputsKeepTheirOrder) {
    QzaOptions options = parsed({"-I", "b", "one.asm", "-I", "a", "two.asm", "-V", "-b", "--split-bank"});
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(options.includePaths, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(options.inputs, (std::vector<std::string>{"one.asm", "two.asm"}));
    EXPECT_TRUE(options.verbose && options.banked && options.splitBank);
}

TEST(QzaCommandLine, HelpAndVersionEndParsingAtOnce) {
    QzaOptions options;
    // Parsing returns at "-v", so "-x" after it can cause no error; "-h" below hides "--bogus" the
    // same way, even after an input.
    auto version = QzaCommandLine::parse({"-v", "-x"}, options);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->status, 0);
    EXPECT_EQ(version->standardOutput, "qza 0.12\n");
    auto help = QzaCommandLine::parse({"a.asm", "-h", "--bogus"}, options);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->status, 0);
    EXPECT_EQ(help->standardOutput, "");
}

// An option that takes a value, written last without one, is named as incomplete, not unknown.
TEST(QzaCommandLine, OptionWithoutItsValueIsNamed) {
    // "-D" is not in this list because it is accepted as the last argument, defining the empty
    // name.
    for (const std::string option : {"-o", "-l", "-s", "-f", "-I", "-L", "--data-window"}) {
        QzaOptions options;
        auto early = QzaCommandLine::parse({"a.asm", option}, options);
        ASSERT_TRUE(early) << option;
        EXPECT_EQ(early->status, 1);
        EXPECT_EQ(early->standardError, "qza: option '" + option + "' needs a value (qza -h lists them)\n");
    }
}

// Any other format would be written as an XEX under a name that says otherwise.
TEST(QzaCommandLine, UnknownFormatIsRefused) {
    QzaOptions options;
    auto early = QzaCommandLine::parse({"-f", "bin", "a.asm"}, options);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->status, 1);
    EXPECT_EQ(early->standardError, "qza: unknown output format 'bin' (-f takes xex or prg)\n");
}

TEST(QzaCommandLine, OutputPathAndFormat) {
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        bool prg;
    };
    // Without -o the input's extension is replaced, or added if it has none. Without -f the output
    // name's extension picks the format in either case, so "out.Prg" is a PRG; an explicit "-f
    // xex" wins over "out.prg".
    for (const Case& c : std::vector<Case>{{{"dir/prog.asm"}, "dir/prog.xex", false},
                                           {{"-f", "PRG", "prog.s"}, "prog.prg", true},
                                           {{"noext"}, "noext.xex", false},
                                           {{"-o", "out.Prg", "prog.asm"}, "out.Prg", true},
                                           {{"-f", "xex", "-o", "out.prg", "prog.asm"}, "out.prg", false}}) {
        QzaOptions options = parsed(c.arguments);
        // The default path applies only when -o left outputPath unset.
        const std::string output = options.outputPath ? *options.outputPath : QzaCommandLine::defaultOutputPath(options);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(options.writesPrg(output), c.prg) << c.output;
    }
}

}  // namespace
