// bin/osx/qza end to end: the command line, its messages and statuses, the images it writes,
// the symbol-file search, and the example program under the simulator when that is built.
#include <gtest/gtest.h>

#include <filesystem>

#include "RunProgram.h"
#include "common/Files.h"

namespace {

// Loads at $2000, prints HELLO through the console port, exits through the exit port.
const char* kHelloSource =
    "CONSOLE = $D5F0\n"
    "EXIT = $D5F1\n"
    "        .org $2000\n"
    "start:  LDX #0\n"
    "loop:   LDA message,X\n"
    "        BEQ done\n"
    "        STA CONSOLE\n"
    "        INX\n"
    "        BNE loop\n"
    "done:   LDA #0\n"
    "        STA EXIT\n"
    "        RTS\n"
    "message: .byte $48, $45, $4C, $4C, $4F, $0A, 0\n";

const std::string kUsage =
    "qza — 6502 assembler\n"
    "Usage: qza [options] <input.asm ...>\n"
    "Options:\n"
    "  -D name[=value]  Define a symbol\n"
    "  -f <which>       Output format: xex (default), prg\n"
    "  -I path          Add include search path\n"
    "  -o path          Output file (default: input stem + .xex)\n"
    "  -l path          Output listing file\n"
    "  -b               Enable banked output mode (for qzc bank-switched targets)\n"
    "  --split-bank     qz Option B: segments at $6000-$7FFF get $83-only preloads,\n"
    "                   segments at $4000-$5FFF get $82-only preloads. Requires -b.\n"
    "  --data-window START:END  Data-window bounds for --split-bank (hex, e.g. $6000:$7FFF).\n"
    "  -L <layout.lnk>  Read banking windows + bank registers from a layout file\n"
    "                   (the same .lnk the qzc driver uses). Enables banked output\n"
    "                   when the layout declares a [banking] section.\n"
    "  -s path          Load platform symbol file (.sym)\n"
    "  -v, --version    Print version\n"
    "  -V               Verbose (show all warnings)\n"
    "  -h               Show this help\n"
    "\n"
    "The output format is auto-detected from the -o extension (.prg = PRG,\n"
    "anything else = XEX), or set explicitly with -f.\n";

class QzaProgram : public ::testing::Test {
protected:
    ProgramRun qza(const std::vector<std::string>& arguments,
                   const std::map<std::string, std::optional<std::string>>& environment = {}) {
        return runProgram(repositoryPath(kQza), arguments, dir.path(), environment);
    }
    std::string read(const std::string& name) {
        auto content = QZReadFile(dir.file(name));
        return content ? *content : "<missing>";
    }
    ScratchDirectory dir;
};

TEST_F(QzaProgram, VersionAndHelp) {
    ProgramRun version = qza({"-v"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "qza 0.12\n");
    EXPECT_EQ(version.err, "");
    EXPECT_EQ(qza({"--version"}).out, "qza 0.12\n");

    ProgramRun help = qza({"-h", "x.asm"});  // x.asm is never read
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.err, kUsage);
}

TEST_F(QzaProgram, WrongCommandLinesGiveTheirMessageAndStatusOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{}, "qza: no input files\n" + kUsage},
        {{"a.asm", "-o"}, "qza: option '-o' needs a value (qza -h lists them)\n"},
        {{"-x", "a.asm"}, "qza: unknown option '-x'\n"},
        {{"-Ipath", "a.asm"}, "qza: unknown option '-Ipath'\n"},
        {{"-", "a.asm"}, "qza: unknown option '-'\n"},
        {{"a.asm", "--data-window"}, "qza: option '--data-window' needs a value (qza -h lists them)\n"},
        {{"--data-window", "6000", "a.asm"}, "qza: --data-window expects START:END\n"},
        {{"--data-window", "1:2:3", "a.asm"}, "qza: --data-window expects START:END\n"},
        {{"--data-window", "6000:7G00", "a.asm"}, "qza: --data-window bad hex '7G00'\n"},
        {{"--data-window", "$:7000", "a.asm"}, "qza: --data-window bad hex ''\n"},
        {{"--data-window", "0x60 0:7000", "a.asm"}, "qza: --data-window bad hex '60 0'\n"},
        {{"missing.asm"}, "qza: cannot read 'missing.asm': No such file or directory\n"},
        {{"folder.asm"}, "qza: cannot read 'folder.asm': Is a directory\n"},
    };
    QZCreateDirectories(dir.file("folder.asm"));
    for (const Case& c : cases) {
        ProgramRun run = qza(c.arguments);
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(QzaProgram, HelloWorldImageBytes) {
    dir.write("hello.asm", kHelloSource);
    ProgramRun run = qza({"hello.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qza: assembled 'hello.asm' -> 'hello.xex' (26 bytes, 1 segment)\n");
    const std::string code = bytes({0xA2, 0x00,                          // LDX #0
                                     0xBD, 0x13, 0x20,                    // LDA message,X
                                     0xF0, 0x06,                          // BEQ done
                                     0x8D, 0xF0, 0xD5,                    // STA CONSOLE
                                     0xE8,                                // INX
                                     0xD0, 0xF5,                          // BNE loop
                                     0xA9, 0x00,                          // LDA #0
                                     0x8D, 0xF1, 0xD5,                    // STA EXIT
                                     0x60,                                // RTS
                                     'H', 'E', 'L', 'L', 'O', 0x0A, 0x00});  // message at $2013
    EXPECT_EQ(read("hello.xex"),
              bytes({0xFF, 0xFF, 0x00, 0x20, 0x19, 0x20}) + code + bytes({0xE0, 0x02, 0xE1, 0x02, 0x00, 0x20}));
}

TEST_F(QzaProgram, OutputFormatFromOptionOrExtension) {
    dir.write("prog.asm", "  .org $0801\n  .byte 1, 2\n");
    const std::string xex = bytes({0xFF, 0xFF, 0x01, 0x08, 0x02, 0x08, 1, 2, 0xE0, 0x02, 0xE1, 0x02, 0x01, 0x08});
    const std::string prg = bytes({0x01, 0x08, 1, 2});
    struct Case {
        std::vector<std::string> arguments;
        std::string output;
        std::string image;
    };
    for (const Case& c : std::vector<Case>{{{"prog.asm"}, "prog.xex", xex},
                                           {{"-f", "PRG", "prog.asm"}, "prog.prg", prg},
                                           {{"-o", "out.PRG", "prog.asm"}, "out.PRG", prg},
                                           {{"-f", "xex", "-o", "out.prg", "prog.asm"}, "out.prg", xex},
                                           {{"-b", "-f", "prg", "prog.asm"}, "prog.prg", prg}}) {
        QZRemoveFile(dir.file(c.output));
        ProgramRun run = qza(c.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read(c.output), c.image) << c.output;
    }
}

TEST_F(QzaProgram, InputsAreOneTextAndProgramsOfNoByteAreRefused) {
    dir.write("a.asm", "  .org $3000\nvalue = $42\n");
    dir.write("b.asm", "  LDA #value\n");
    ProgramRun run = qza({"a.asm", "b.asm", "-o", "ab.xex"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qza: assembled 'a.asm' -> 'ab.xex' (2 bytes, 1 segment)\n");
    EXPECT_EQ(read("ab.xex"), bytes({0xFF, 0xFF, 0x00, 0x30, 0x01, 0x30, 0xA9, 0x42, 0xE0, 0x02, 0xE1, 0x02, 0x00, 0x30}));

    // An image without a byte would run into whatever memory holds: nothing is written. A
    // macro body that runs to the end of the program (nothing in column 1 ended it) is the
    // usual way to get there, and is warned of at its ".macro" line.
    dir.write("empty.asm", "; nothing but a comment\n");
    ProgramRun empty = qza({"empty.asm"});
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err, "qza: error: 'empty.asm' assembles to no byte: there is nothing to write\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/empty.xex"));
    dir.write("open.asm", ".org $2000\n.macro body\n  NOP\n  RTS\n");
    ProgramRun open = qza({"open.asm"});
    EXPECT_EQ(open.status, 1);
    EXPECT_EQ(open.err,
              "qza: warning: open.asm:2: the body of macro 'body' runs to the end of the file: a macro body ends at the "
              "first line that starts in column 1\nqza: error: 'open.asm' assembles to no byte: there is nothing to "
              "write\n");
}

// Joined inputs are still files of their own in messages; a line that is nothing qza knows
// fails the run there.
TEST_F(QzaProgram, MessagesNameTheInputAndLineWhereTheTextStands) {
    dir.write("a.asm", "  .org $3000\nvalue = $42\n");
    dir.write("b.asm", "  LDA #value\n  .db 1,2\n  LDA zz\n");
    ProgramRun run = qza({"a.asm", "b.asm", "-o", "ab.xex"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: error: b.asm:2: not a label, instruction, directive, assignment or macro call: '.db 1,2'\n");
    EXPECT_FALSE(QZFileExists(dir.file("ab.xex")));
    dir.write("b.asm", "  LDA #value\n  LDA zz\n");
    run = qza({"a.asm", "b.asm", "-o", "ab.xex"});
    EXPECT_EQ(run.status, 1);
    // An error uses no value, and hand-written text draws no hint of a compiler fault.
    EXPECT_EQ(run.err, "qza: error: b.asm:2: undefined symbol 'zz'\n");
}

// The code generator's output keeps the hint that an undefined name there is the compiler's
// fault.
TEST_F(QzaProgram, UndefinedNameInGeneratedTextHintsAtTheCompiler) {
    dir.write("gen.asm", "; Generated by QZ6502Backend — DO NOT EDIT\n  .org $2000\n  LDA zz\n");
    ProgramRun run = qza({"gen.asm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: warning: gen.asm:3: LDA zz resolves to $0000 — probable undefined symbol (compiler "
                       "internal error?)\nqza: error: gen.asm:3: undefined symbol 'zz'\n");
}

// The run address a program writes itself is the one the image keeps.
TEST_F(QzaProgram, ProgramsOwnRunAddressIsKept) {
    dir.write("run.asm", "  .org $2000\nfirst: RTS\nmain: RTS\n  .org $02E0\n  .word main\n");
    ProgramRun run = qza({"run.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read("run.xex"), bytes({0xFF, 0xFF, 0x00, 0x20, 0x01, 0x20, 0x60, 0x60, 0xE0, 0x02, 0xE1, 0x02, 0x01, 0x20}));
}

TEST_F(QzaProgram, InputThatIsNotUtf8TextCannotBeRead) {
    dir.write("binary.asm", std::string("  .byte 1\n\xFF\xFE\n"));
    ProgramRun run = qza({"binary.asm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: cannot read 'binary.asm': the file is not valid UTF-8 text\n");
    EXPECT_FALSE(QZFileExists(dir.file("binary.xex")));
}

// A NUL byte is refused with its line; one in an included file reaches the messages, which are
// printed whole, each on its own line.
TEST_F(QzaProgram, NulBytesAreRefusedOrPrintedWhole) {
    dir.write("nul.asm", std::string("  .byte 1\n  LDA \0x\n", 18));
    ProgramRun run = qza({"nul.asm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: cannot read 'nul.asm': line 2: NUL byte in the text\n");
    EXPECT_FALSE(QZFileExists(dir.file("nul.xex")));

    dir.write("inc.asm", std::string("  .org $2000\n  BNE f\0a\n  BNE g\0b\n", 33));
    dir.write("main.asm", "  .include \"inc.asm\"\n");
    run = qza({"main.asm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(std::string("'f\0a'", 5)), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::string("'g\0b'", 5)), std::string::npos) << run.err;
    for (size_t at = run.err.find("qza: "); at != std::string::npos; at = run.err.find("qza: ", at + 1))
        EXPECT_TRUE(at == 0 || run.err[at - 1] == '\n') << run.err;
}

// Two init routines: INITAD is loaded twice, each time before the routine it names runs.
TEST_F(QzaProgram, TwoInitSegmentsMakeAnImage) {
    dir.write("init.asm",
              "  .org $2000\ninit1: RTS\ninit2: RTS\nstart: RTS\n"
              "  .org $02E2\n  .word init1\n  .org $02E2\n  .word init2\n  .org $02E0\n  .word start\n");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"init.asm"}, std::vector<std::string>{"-b", "init.asm"}}) {
        QZRemoveFile(dir.file("init.xex"));
        ProgramRun run = qza(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "qza: assembled 'init.asm' -> 'init.xex' (9 bytes, 4 segments)\n");
        const std::string image = read("init.xex");
        EXPECT_NE(image.find(bytes({0xE2, 0x02, 0xE3, 0x02, 0x00, 0x20, 0xE2, 0x02, 0xE3, 0x02, 0x01, 0x20})),
                  std::string::npos);
    }
}

TEST_F(QzaProgram, Definitions) {
    dir.write("d.asm", "  .org $2000\n  .byte FOO, BAR, BAZ\n");
    ProgramRun run = qza({"-DFOO", "-D", "BAR=$10", "-DBAZ=1", "-DBAZ=7", "d.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read("d.xex").substr(6, 3), bytes({0x01, 0x10, 0x07}));

    // A value is worked out from numbers before the text is read: a label of the text is not
    // known yet and is warned of (the value is 0).
    dir.write("e.asm", "  .org $2000\nstart: .byte X, Y\n");
    run = qza({"-D", "X=start+1", "-D", "Y=$10*3-1", "e.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "qza: warning: -D X=start+1: undefined symbol 'start', using 0 (a -D value is worked out from numbers "
              "alone, before the text is read)\n");
    EXPECT_EQ(read("e.xex").substr(6, 2), bytes({0x01, 0x2F}));
    // A value qza cannot read is an error.
    run = qza({"-D", "X=$FF&1", "e.asm"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qza: error: -D X=$FF&1: '&1' after '$FF': qza has no '&' operator (it knows + - * / and a "
                       "leading < or >)\n");
    // A name no line can write, or an '=' with nothing after it, defines nothing the user meant.
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } refused[] = {
        {{"-D", "1X=3"}, "qza: error: -D 1X=3: '1X' is not a name (a letter or '_', then letters, digits and '_')\n"},
        {{"-DX-1=2"}, "qza: error: -D X-1=2: 'X-1' is not a name (a letter or '_', then letters, digits and '_')\n"},
        {{"-D=5"}, "qza: error: -D =5: '' is not a name (a letter or '_', then letters, digits and '_')\n"},
        {{"-D", "X="}, "qza: error: -D X=: no value after the '=' (write -D X for 1)\n"},
    };
    for (const auto& c : refused) {
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("e.asm");
        run = qza(arguments);
        EXPECT_EQ(run.status, 1) << c.error;
        EXPECT_EQ(run.err, c.error);
    }
}

TEST_F(QzaProgram, AssemblyErrorsEndWithStatusOneAndNoImage) {
    struct Case {
        std::string source;
        std::string errorPart;
    };
    for (const Case& c : std::vector<Case>{
             {"  .org $2000\n  JMP nowhere\n", "nowhere"},
             {"  .org $2000\n  PSH #256\n", "immediate out of range"},
             {"  .code_regions $3000-$2000\n", "invalid .code_regions range '$3000-$2000'"},
             {"  .shadow_stage $10000\n", "invalid .shadow_stage address"},
         }) {
        QZRemoveFile(dir.file("bad.xex"));
        dir.write("bad.asm", c.source);
        ProgramRun run = qza({"bad.asm"});
        EXPECT_EQ(run.status, 1) << c.source;
        EXPECT_NE(run.err.find("qza: error: "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.errorPart), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("assembled"), std::string::npos) << run.err;
        EXPECT_FALSE(QZFileExists(dir.file("bad.xex"))) << c.source;
    }
}

// Bytes that no image can hold are refused at the lines that place them; "cannot write" is only
// for a file that could not be written. Bytes that end exactly at $FFFF leave the 16-bit counter
// at $0000: the next line to place bytes is the one that passes the top.
TEST_F(QzaProgram, BytesNoImageCanHoldAreRefusedAtTheirLines) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"  .org $FFF0\n  NOP\n  .org $FFFC\n  .word $1234\n  JMP $2000\n  RTS\n",
         "qza: error: top.asm:5: the location counter passes $FFFF here: 3 bytes from $FFFE run to $10000, past the "
         "top of memory\n"},
        {"  .org $FFFC\n  NOP\n  NOP\n  NOP\n  NOP\n  NOP\n",
         "qza: error: top.asm:6: the location counter passes $FFFF here: memory is full up to $FFFF before this "
         "line, whose 1 byte would start at $10000\n"},
        // Labels and assignments between place nothing; the counter is still past the top.
        {"  .org $FFFE\n  .word $1234\nnext:\nSIZE = 2\n  .byte 7, 8\n",
         "qza: error: top.asm:5: the location counter passes $FFFF here: memory is full up to $FFFF before this "
         "line, whose 2 bytes would start at $10000\n"},
    };
    for (const auto& c : cases) {
        dir.write("top.asm", c.source);
        for (const char* output : {"top.xex", "top.prg"}) {
            QZRemoveFile(dir.file(output));
            ProgramRun run = qza({"-o", output, "top.asm"});
            EXPECT_EQ(run.status, 1) << c.source << output;
            EXPECT_EQ(run.err, c.error) << output;
            EXPECT_FALSE(QZFileExists(dir.file(output)));
        }
    }
    // The last byte of memory is still memory, and a new origin after a full memory starts a
    // segment of its own there (a near one is not filled up to from the counter's $0000).
    dir.write("last.asm", "  .org $FFFA\n  .word 1, 2, 3\n");
    EXPECT_EQ(qza({"-o", "last.prg", "last.asm"}).status, 0);
    dir.write("again.asm", "  .org $FFFE\n  .word $1234\n  .org $0010\n  RTS\n");
    ProgramRun again = qza({"-o", "again.xex", "again.asm"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(read("again.xex").substr(0, 13), std::string("\xFF\xFF\xFE\xFF\xFF\xFF\x34\x12\x10\x00\x10\x00\x60", 13));
}

TEST_F(QzaProgram, WriterFailuresNameTheOutput) {
    dir.write("overlap.asm", "  .org $2000\n  .byte 1, 2, 3\n  .org $2001\n  .byte 4\n");
    ProgramRun overlap = qza({"-o", "overlap.prg", "overlap.asm"});
    EXPECT_EQ(overlap.status, 1);
    EXPECT_EQ(overlap.err,
              "qza: error: overlap.asm:4: bytes at $2001 overlap the bytes overlap.asm:2 placed there (segments "
              "$2000-$2002 and $2001-$2001); a PRG image holds one byte per address\n");
    EXPECT_FALSE(QZFileExists(dir.file("overlap.prg")));
    // An image of an earlier run stays as it was.
    dir.write("overlap.prg", "earlier");
    EXPECT_EQ(qza({"-o", "overlap.prg", "overlap.asm"}).status, 1);
    EXPECT_EQ(read("overlap.prg"), "earlier");

    dir.write("ok.asm", "  .org $2000\n  RTS\n");
    ProgramRun noDirectory = qza({"-o", "no/such/dir/ok.xex", "ok.asm"});
    EXPECT_EQ(noDirectory.status, 1);
    EXPECT_EQ(noDirectory.err, "qza: error: cannot write 'no/such/dir/ok.xex'\n");

    // A directory in the way: nothing is left behind, not even the temporary file.
    QZCreateDirectories(dir.file("taken.xex"));
    const size_t entries = QZListDirectory(dir.path())->size();
    ProgramRun directory = qza({"-o", "taken.xex", "ok.asm"});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.err, "qza: error: cannot write 'taken.xex'\n");
    ProgramRun listingDirectory = qza({"-o", "ok.xex", "-l", "taken.xex", "ok.asm"});
    EXPECT_EQ(listingDirectory.status, 1);
    EXPECT_EQ(listingDirectory.err, "qza: error: cannot write 'taken.xex'\n");
    EXPECT_EQ(QZListDirectory(dir.path())->size(), entries + 1) << "only ok.xex is new";
    EXPECT_TRUE(QZIsDirectory(dir.file("taken.xex")));

    dir.write("nothing.asm", "\n");
    ProgramRun emptyPrg = qza({"-f", "prg", "nothing.asm"});
    EXPECT_EQ(emptyPrg.status, 1);
    EXPECT_EQ(emptyPrg.err, "qza: error: 'nothing.asm' assembles to no byte: there is nothing to write\n");
}

TEST_F(QzaProgram, Listing) {
    dir.write("l.asm", "  .org $2000\n  LDA #1\n.include \"i.inc\"\nlabel:\n  RTS\n");
    dir.write("i.inc", "  NOP\n");
    ProgramRun run = qza({"-l", "l.lst", "l.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The line break that ends a file (the main one, an included one) starts no line.
    EXPECT_EQ(read("l.lst"),
              "       2000            .org $2000\n"
              "  2000                 LDA #1\n"
              "  2002                 NOP\n"
              "                     label:\n"
              "  2003                 RTS\n");

    // Every line is listed: comments with their lines, a line of several pieces piece by piece
    // with its comment after the last, a macro's definition where it stands and each call as
    // the body's lines.
    dir.write("c.asm", "; head\n.macro put v\n  LDA #v ; load\n.org $2000 ; start\n  LDA #1 : STA $80 ; both\n"
                       "  put 2\n  RTS");
    ProgramRun comments = qza({"-l", "c.lst", "c.asm"});
    ASSERT_EQ(comments.status, 0) << comments.err;
    EXPECT_EQ(read("c.lst"),
              "                     ; head\n"
              "                     .macro put v\n"
              "                       LDA #v ; load\n"
              "       2000          .org $2000 ; start\n"
              "  2000               LDA #1\n"
              "  2002               STA $80 ; both\n"
              "  2004                 LDA #2 ; load\n"
              "  2006                 RTS\n");

    // A macro library (nothing after its definitions) included twice: its lines are listed
    // where each include stands, not after the program's last line.
    dir.write("lib.inc", "; lib\n.macro put v\n  LDA #v");
    dir.write("d.asm", ".org $2000\n.include \"lib.inc\"\n  put 1\n.include \"lib.inc\"\n  RTS");
    ProgramRun library = qza({"-l", "d.lst", "d.asm"});
    ASSERT_EQ(library.status, 0) << library.err;
    EXPECT_EQ(read("d.lst"),
              "       2000          .org $2000\n"
              "                     ; lib\n"
              "                     .macro put v\n"
              "                       LDA #v\n"
              "  2000                 LDA #1\n"
              "                     ; lib\n"
              "                     .macro put v\n"
              "                       LDA #v\n"
              "  2002                 RTS\n");

    ProgramRun unwritable = qza({"-l", "no/such/dir/l.lst", "l.asm"});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_EQ(unwritable.err, "qza: error: cannot write 'no/such/dir/l.lst'\n");
}

TEST_F(QzaProgram, SymbolFileSearch) {
    dir.write("support/atari/symbols/b.sym", "FOO = $22\n");
    dir.write("support/atari/symbols/a.sym", "FOO = $11\nBAR = $01\n");
    dir.write("support/atari/symbols/X.SYM", "BAZ = $44\n");
    dir.write("support/generic/symbols/c.sym", "BAR = $33\nBAZ = $55\n");
    dir.write("s.asm", "  .org $2000\n  .byte FOO, BAR, BAZ\n");
    ProgramRun run = qza({"s.asm"}, {{"QZC_HOME", std::nullopt}});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(read("s.xex").substr(6, 3), bytes({0x22, 0x33, 0x55}));

    // QZC_HOME/support comes first; -s replaces the search.
    dir.write("home/support/generic/symbols/z.sym", "FOO = $66\nBAR = $77\nBAZ = $88\n");
    ProgramRun home = qza({"s.asm"}, {{"QZC_HOME", dir.file("home")}});
    ASSERT_EQ(home.status, 0) << home.err;
    EXPECT_EQ(read("s.xex").substr(6, 3), bytes({0x66, 0x77, 0x88}));

    dir.write("own.sym", "FOO = $01\nBAR = $02\nBAZ = $03\n");
    ProgramRun own = qza({"-s", "own.sym", "s.asm"}, {{"QZC_HOME", dir.file("home")}});
    ASSERT_EQ(own.status, 0) << own.err;
    EXPECT_EQ(read("s.xex").substr(6, 3), bytes({0x01, 0x02, 0x03}));

    // Decimal values are read as everywhere else; a file or a line qza cannot read is named,
    // where it would otherwise leave each of its names undefined at every use.
    dir.write("decimal.sym", "; the console\nFOO = 240 ; $F0\nBAR=$ 2a\nBAZ = 0\n\n");
    ProgramRun decimal = qza({"-s", "decimal.sym", "s.asm"});
    ASSERT_EQ(decimal.status, 0) << decimal.err;
    EXPECT_EQ(read("s.xex").substr(6, 3), bytes({0xF0, 0x2A, 0x00}));
    dir.write("bad.sym", "FOO = $01\nBAR = %101\nBAZ\nQUX = 4294967296\n");
    ProgramRun bad = qza({"-s", "bad.sym", "s.asm"});
    EXPECT_EQ(bad.status, 1);
    const std::string form = "' is no symbol: a line of a symbol file is NAME = VALUE, the value $ and hexadecimal "
                             "digits or decimal digits (at most 4294967295)\n";
    EXPECT_EQ(bad.err, "qza: error: bad.sym:2: 'BAR = %101" + form + "qza: error: bad.sym:3: 'BAZ" + form +
                           "qza: error: bad.sym:4: 'QUX = 4294967296" + form);
    ProgramRun missing = qza({"-s", "missing.sym", "s.asm"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "qza: error: symbol file: cannot open 'missing.sym': No such file or directory\n");
}

TEST_F(QzaProgram, BankedOutputWithSplitWindow) {
    dir.write("bank.asm", "  .org $2000\n  RTS\n  .org $6000\n  .byte 9\n");
    ProgramRun run = qza({"-b", "--split-bank", "--data-window", "0x6000:$6FFF", "bank.asm"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string image = read("bank.xex");
    EXPECT_NE(image.find(bytes({0xFD, 0x03, 0x01, 0x04, 0xA9, 0x01, 0x85, 0x83, 0x60})), std::string::npos);
    EXPECT_NE(image.find(bytes({0x00, 0x60, 0x00, 0x60, 0x09})), std::string::npos);
}

TEST_F(QzaProgram, LayoutSettings) {
    dir.write("p.asm", "  .org $2000\n  RTS\n  .org $6000\n  .byte 9\n");
    ProgramRun missing = qza({"-L", "missing.lnk", "p.asm"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("qza: cannot read layout 'missing.lnk': ", 0), 0u) << missing.err;

    dir.write("bad.lnk", "[memory]\nthis is not a setting\n");
    ProgramRun bad = qza({"-L", "bad.lnk", "p.asm"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err.rfind("qza: cannot read layout 'bad.lnk': ", 0), 0u) << bad.err;

    // Without a banking section the output stays a plain XEX.
    dir.write("flat.lnk", "[memory]\nmain = $2000-$9FFF\n");
    ProgramRun flat = qza({"-L", "flat.lnk", "p.asm"});
    ASSERT_EQ(flat.status, 0) << flat.err;
    EXPECT_EQ(read("p.xex"), bytes({0xFF, 0xFF, 0x00, 0x20, 0x00, 0x20, 0x60, 0x00, 0x60, 0x00, 0x60, 0x09, 0xE0,
                                    0x02, 0xE1, 0x02, 0x00, 0x20}));

    // A banking section switches the banked writer on, with the layout's window and registers.
    dir.write("banked.lnk", "[memory]\nmain = $A000-$CFFF\n[banking]\nwindow = $6000-$9FFF\nregisters = $D5C0, $D5C1\n");
    ProgramRun banked = qza({"-L", "banked.lnk", "p.asm"});
    ASSERT_EQ(banked.status, 0) << banked.err;
    const std::string stub = bytes({0xA9, 0x01, 0x8D, 0xC0, 0xD5, 0xA9, 0x00, 0x8D, 0xC1, 0xD5, 0x60});
    const std::string image = read("p.xex");
    EXPECT_EQ(image.find(stub), 6u) << "the select stub follows the header's stub segment address";
    EXPECT_NE(image.find(bytes({0x00, 0x60, 0x00, 0x60, 0x09})), std::string::npos);
}

TEST(QzaExample, RunsUnderTheSimulator) {
    if (!QZFileExists("bin/osx/qzs")) GTEST_SKIP() << "bin/osx/qzs is not built";
    ScratchDirectory dir;
    const std::string image = dir.file("hello.xex");
    ProgramRun assembled = runProgram(kQza, {"-o", image, "examples/hello.asm"});
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    ProgramRun run = runProgram("bin/osx/qzs", {"-d", image});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "HELLO, WORLD!\n");
}

}  // namespace
