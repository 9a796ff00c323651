/*
 * Feeds small layout texts to QZLinkerScriptParser::parseFile and checks the memory model or the
 * error that comes back. The fixture writes each text into its scratch directory, so includes and
 * defaults that depend on the path resolve against real files. read() hands back the raw result,
 * while readOk() and readError() also check the outcome and return a default object when it is the
 * wrong one, so that the test can go on. A file that another one includes has to be written before
 * the read that reaches it.
 */
#include <functional>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "common/Files.h"
#include "target/LinkerScriptParser.h"

namespace {

class LayoutReader : public testing::Test {
protected:
    // Writes the text as x.lnk in the scratch directory and reads it.
    QZResult<std::shared_ptr<QZMemoryModel>> read(const std::string& text,
                                                   const std::string& name = "x.lnk") {
        return QZLinkerScriptParser::parseFile(dir.write(name, text));
    }
    // A failed read marks the test as failed but still returns an empty model, so callers can
    // dereference the pointer itself. Members such as banks() or zpVarsRanges() are null in that
    // model.
    std::shared_ptr<QZMemoryModel> readOk(const std::string& text) {
        auto result = read(text);
        EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message);
        return result.ok() ? result.value() : std::make_shared<QZMemoryModel>();
    }
    // An unexpected success returns a default QZError, so the caller's checks on code and message
    // run without touching an error that does not exist.
    QZError readError(const std::string& text, const std::string& name = "x.lnk") {
        auto result = read(text, name);
        EXPECT_FALSE(result.ok());
        return result.ok() ? QZError{} : result.error();
    }
    TempDir dir;
};

TEST_F(LayoutReader, CommentsOnlyFileNamedAfterItselfWithPlatformSymbols) {
    // Blank lines and comments, indented or not, set nothing, so the checks below see pure
    // defaults plus what the parser derives from the path.
    const std::string text = "# nothing here\n\n   # indented comment\n";
    auto atari = QZLinkerScriptParser::parseFile(dir.write("support/atari/layouts/tiny.lnk", text));
    ASSERT_TRUE(atari.ok());
    EXPECT_EQ(atari.value()->kind(), QZMemoryModelKind::XL);
    EXPECT_EQ(atari.value()->name(), "tiny");
    EXPECT_EQ(atari.value()->banks(), nullptr);
    EXPECT_TRUE(atari.value()->cloakedRegions().empty());
    EXPECT_EQ(atari.value()->symbolsFile(), "atari.sym");
    EXPECT_TRUE(atari.value()->loadedFromLinkerScript());
    EXPECT_EQ(atari.value()->lnkPath(), dir.file("support/atari/layouts/tiny.lnk"));
    EXPECT_FALSE(atari.value()->platform().has_value());  // the path's platform is not stored

    // The directories above the file choose the default symbols file: support/atari/layouts gives
    // atari.sym and support/commodore/layouts gives c64.sym. Without the layouts directory in
    // between, as in the third read, there is no default at all.
    auto c64 = QZLinkerScriptParser::parseFile(dir.write("support/commodore/layouts/tiny.lnk", text));
    EXPECT_EQ(c64.value()->symbolsFile(), "c64.sym");
    auto elsewhere = QZLinkerScriptParser::parseFile(dir.write("support/atari/tiny.lnk", text));
    EXPECT_FALSE(elsewhere.value()->symbolsFile().has_value());
}

// Pairs one layout text with a predicate over the model read from it. A predicate may combine
// several checks when one setting feeds several fields.
struct SettingCase {
    const char* text;
    std::function<bool(const QZMemoryModel&)> holds;
};

// In a registers list the first entry fills codeBankReg and the second dataBankReg, but a first
// entry with mask $0F or $0C leaves codeBankReg at 0. The list also decides the kind: $82 with $83
// gives QZ, while $D301:$0C gives XE with 128 KB.
TEST_F(LayoutReader, SettingsReachTheirFields) {
    // A value that cannot be read is ignored and the field keeps its default: 2000x leaves the
    // entry address at 0, 2^64 leaves the region span at 0, and 130-131 is no address range
    // because both ends need a '$'. A list drops its unreadable items and keeps the rest; if
    // nothing is left it is present but empty, not null. An unsupported pointer width such as 4
    // falls back to 2.
    const SettingCase cases[] = {
        {"[ZP]\nSP = $82-$83\n", [](auto& m) { return m.zpSPStart() == 0x82 && m.zpSPEnd() == 0x83; }},
        {"[zp]\nsp = 130-131\n", [](auto& m) { return m.zpSPStart() == 0 && m.zpSPEnd() == 0; }},
        {"[zp]\nsp = from $82 - $83 on\n", [](auto& m) { return m.zpSPStart() == 0x82 && m.zpSPEnd() == 0x83; }},
        {"[zp]\nvars = $8F-$9F, junk, $C0-$FF\n",
         [](auto& m) { return *m.zpVarsRanges() == QZRangeList{{0x8F, 0x9F}, {0xC0, 0xFF}}; }},
        {"[zp]\nvars = junk\n", [](auto& m) { return m.zpVarsRanges() && m.zpVarsRanges()->empty(); }},
        {"[entry]\naddress = 8192\n", [](auto& m) { return m.entryAddress() == 0x2000; }},
        {"[entry]\naddress = $2000   # start\n", [](auto& m) { return m.entryAddress() == 0x2000; }},
        {"[entry]\naddress = 2000x\n", [](auto& m) { return m.entryAddress() == 0; }},
        {"[banking]\nbogus = 1\n", [](auto& m) { return m.hasBanking(); }},
        {"[banking]\n", [](auto& m) { return !m.hasBanking(); }},
        {"[banking]\nregisters = $82:$0F, $83\n",
         [](auto& m) { return m.codeBankReg() == 0 && m.dataBankReg() == 0x83 && m.kind() == QZMemoryModelKind::QZ; }},
        {"[banking]\nregisters = $D301:$0C\n",
         [](auto& m) { return m.codeBankReg() == 0 && m.kind() == QZMemoryModelKind::XE && m.sizeKB() == 128; }},
        {"[banking]\nregisters = $82, $83, $84\n",
         [](auto& m) { return m.bankRegisters()->size() == 3 && m.codeBankReg() == 0x82 && m.dataBankReg() == 0x83; }},
        {"[banking]\nregisters = $82:$0F:$01\n", [](auto& m) { return m.bankRegisters()->empty(); }},
        {"[banking]\ncodeWindow = $4000-$5FFF\ndataWindow = $6000-$7FFF\ncodeReg = $82\ndataReg = $83\n",
         [](auto& m) {
             // The bank window covers both halves, from the code window's start $4000 to the data
             // window's end $7FFF. codeReg and dataReg are also gathered into the register list,
             // where a register given without a mask gets $FF.
             return m.hasSplitBanking() && m.bankWindowStart() == 0x4000 && m.bankWindowEnd() == 0x7FFF &&
                    *m.bankRegisters() == QZRegisterList{{0x82, 0xFF}, {0x83, 0xFF}} && m.banks()->size() == 2;
         }},
        {"[banking]\nregCReg = $84\n",
         [](auto& m) { return m.hasRegionCBanking() && m.regCBankRegLo() == 0x84 && m.regCBankRegHi() == 0; }},
        {"[banking]\nregCReg = $84-$85\n", [](auto& m) { return m.regCBankRegLo() == 0x84 && m.regCBankRegHi() == 0x85; }},
        {"[banking]\ncodeRegionSpan = 2097152\ndataRegion = $\n",
         [](auto& m) { return m.codeRegionSpan() == 2097152 && m.dataRegionSpan() == 0; }},
        {"[banking]\nregCRegion = 18446744073709551616\n", [](auto& m) { return m.regCRegionSpan() == 0; }},
        {"[heap]\npointer-width = 4\n", [](auto& m) { return m.heapPointerWidth() == 2; }},
        {"[heap]\npointer-width = 3\n", [](auto& m) { return m.heapPointerWidth() == 3; }},
        {"[heap]\nrange = $8000-$9FFF\nbank = 2-5\nregcbank = 7\ngrows = DOWN\n",
         [](auto& m) {
             // A single bank number fills both ends, so regcbank = 7 reads as 7 to 7, where bank =
             // 2-5 gives 2 and 5.
             return m.heapLow() == 0x8000 && m.heapTop() == 0x9FFF && m.heapBank() == 2 && m.heapBankEnd() == 5 &&
                    m.regCHeapBank() == 7 && m.regCHeapBankEnd() == 7 && m.heapGrowsDown();
         }},
        {"[stack]\ngrows = UP\n", [](auto& m) { return m.stackGrowsUp(); }},
        {"[stack]\ngrows = upward\n", [](auto& m) { return !m.stackGrowsUp(); }},
        {"[stack]\nbank = 0\nbase = after-code\n",
         [](auto& m) { return m.stackBankSet() && m.stackBank() == 0 && m.stackBase() == "after-code"; }},
        {"[shadow]\nregister = $D301:$FE\ntrampoline = $0600-$06FF\nstage = 2\n",
         [](auto& m) {
             return m.hasShadow() && m.shadowRegAddr() == 0xD301 && m.shadowRegMask() == 0xFE &&
                    m.trampolineStart() == 0x600 && m.shadowStage() == 2;
         }},
        {"[weak]\nentries = 32\n[output]\nformat = xex\n[symbols]\nfile = my.sym\n[library]\npath = lib\n",
         [](auto& m) {
             return m.weakTableEntries() == 32 && m.outputFormat() == "xex" && m.symbolsFile() == "my.sym" &&
                    m.libPath() == "lib";
         }},
        {"[ memory ]\nmain = $2000-$9FFF\n", [](auto& m) { return m.mainRegionRanges() == nullptr; }},
        {"[nonsense]\nmain = $2000-$9FFF\n", [](auto& m) { return m.mainRegionRanges() == nullptr; }},
        {"[memory]\r\nmain = $2000-$9FFF\r\nsystem = $0400-$04FF\r\n",
         [](auto& m) { return m.mainRegionRanges()->size() == 1 && m.systemEnd() == 0x04FF; }},
    };
    // The last cases cover section headers: a name with spaces inside the brackets is not
    // recognised, and its keys are dropped without an error just like those of an unknown section.
    // CRLF line endings do not disturb headers or values. The text is printed on failure because a
    // bare false would not show which case broke.
    for (const SettingCase& c : cases) {
        auto m = readOk(c.text);
        EXPECT_TRUE(c.holds(*m)) << c.text;
    }
}

TEST_F(LayoutReader, BuffersGetANewDictionary) {
    auto base = dir.write("base.lnk", "[buffers]\nprintf = $0480-$04BF\n");
    // Buffer names are lowercased before they are stored, so PrintF replaces the included printf
    // entry instead of standing beside it.
    auto m = readOk("#include \"base.lnk\"\n[buffers]\nPrintF = $0400-$043F\nOther = $0500-$05FF\n");
    EXPECT_EQ(*m->buffers(), (QZBufferTable{{"printf", {0x0400, 0x043F}}, {"other", {0x0500, 0x05FF}}}));
    // Read on its own afterwards, the base file still gives $0480-$04BF, so the override must not
    // write into a table that belongs to the included model.
    auto included = QZLinkerScriptParser::parseFile(base);
    EXPECT_EQ(*included.value()->buffers(), (QZBufferTable{{"printf", {0x0480, 0x04BF}}}));
}

TEST_F(LayoutReader, CloakedSectionsExpandBankRanges) {
    // A bank range makes one region per bank with the number put in place of <n>: indexes 0 to 2
    // are ext2, ext3 and ext4. The second section has neither bank nor id, so it follows at index
    // 3 with bank -1 and the id lib.
    auto m = readOk("[cloaked]\nrange = $A000-$AFFF\nbank = 2-4\nid = ext<n>\n[zp]\nsp = $82-$83\n"
                    "[cloaked]\nrange = $B000-$B0FF\n");
    ASSERT_EQ(m->cloakedRegions().size(), 4u);
    EXPECT_EQ(m->cloakedRegions()[0], QZCloakedRegion::regionWithStart(0xA000, 0xAFFF, 2, "ext2"));
    EXPECT_EQ(m->cloakedRegions()[2], QZCloakedRegion::regionWithStart(0xA000, 0xAFFF, 4, "ext4"));
    EXPECT_EQ(m->cloakedRegions()[3], QZCloakedRegion::regionWithStart(0xB000, 0xB0FF, -1, "lib"));
    EXPECT_EQ(m->zpSPStart(), 0x82);  // the region ended at the zp header

    // A range that runs downwards counts as no bank at all. It is not treated as a range either,
    // which is why the default id without a placeholder raises no error here.
    auto descending = readOk("[cloaked]\nrange = $A000-$AFFF\nbank = 4-2\n");
    EXPECT_EQ(descending->cloakedRegions()[0].bankIndex(), -1);
    // The last bank line wins, and NONE in any case takes back the 3 set before it.
    auto none = readOk("[cloaked]\nbank = 3\nbank = NONE\n");
    EXPECT_EQ(none->cloakedRegions()[0].bankIndexEnd(), -1);
}

// The placeholder and the bank range need each other: a range without <n> is code 4, and <n>
// without a range is code 3. Code 5 means two regions ended up with the same id, and code 8 means
// an id is too long once expanded.
TEST_F(LayoutReader, CloakedErrors) {
    // This is the name readError() writes to by default, so every expected message can start with
    // it.
    const std::string path = dir.file("x.lnk");
    QZError noPlaceholder = readError("[cloaked]\nbank = 2-4\nid = ext\n");
    EXPECT_EQ(noPlaceholder.domain, "QZLinkerScript");
    EXPECT_EQ(noPlaceholder.code, 4);
    EXPECT_EQ(noPlaceholder.message, path + ": [cloaked] bank = 2-4 (range) needs '<n>' placeholder in id "
                                            "(e.g. `id = ext<n>`); got 'ext'");
    QZError notRange = readError("[cloaked]\nbank = 3\nid = ext<n>\n");
    EXPECT_EQ(notRange.code, 3);
    EXPECT_EQ(notRange.message, path + ": [cloaked] id 'ext<n>' contains '<n>' but bank is not a range — "
                                       "placeholder is only valid with `bank = N-M`");
    // Neither section sets an id, so both take the default lib and collide.
    QZError twoLibs = readError("[cloaked]\n[cloaked]\n");
    EXPECT_EQ(twoLibs.code, 5);
    EXPECT_EQ(twoLibs.message, path + ": duplicate [cloaked] id 'lib' (check for overlapping `bank = N-M` "
                                      "ranges or repeated `id = ` lines)");
    // Ids are compared after expansion: the first section yields x1, x2 and x3, and the literal x3
    // of the second repeats the last of them.
    QZError overlap = readError("[cloaked]\nbank = 1-3\nid = x<n>\n[cloaked]\nbank = 3\nid = x3\n");
    EXPECT_EQ(overlap.code, 5);
    EXPECT_NE(overlap.message.find("'x3'"), std::string::npos);

    // An id is measured with every "<n>" holding the widest bank number, before any region is
    // made: 600 placeholders over 65536 banks once took half a gigabyte.
    std::string placeholders;
    for (int i = 0; i < 600; ++i) placeholders += "<n>";
    QZError huge = readError("[cloaked]\nrange = $A000-$AFFF\nbank = 0-$FFFF\nid = " + placeholders + "\n");
    EXPECT_EQ(huge.code, 8);
    // The message quotes only the beginning of the id, so an oversized id does not produce an
    // oversized message.
    EXPECT_EQ(huge.message, path + ": [cloaked] id '<n><n><n><n><n><n><n><n><n><n><n...' is longer than 64 "
                                   "characters once '<n>' holds the bank number");
    // Sixty letters plus the five digits of 10001 make 65 characters, one over the limit. The
    // range 9998-9999 below needs only four digits and comes to exactly 64, which is still
    // accepted.
    EXPECT_EQ(readError("[cloaked]\nbank = 10000-10001\nid = " + std::string(60, 'x') + "<n>\n").code, 8);
    EXPECT_EQ(readError("[cloaked]\nid = " + std::string(65, 'x') + "\n").code, 8);
    auto longest = readOk("[cloaked]\nbank = 9998-9999\nid = " + std::string(60, 'x') + "<n>\n");
    EXPECT_EQ(longest->cloakedRegions().back().regionId().size(), 64u);
}

TEST_F(LayoutReader, LineErrorsNameThePathAndLine) {
    const std::string path = dir.file("x.lnk");
    QZError outside = readError("# heading\n\nMain = $2000-$9FFF\n");
    EXPECT_EQ(outside.code, 2);
    EXPECT_EQ(outside.message, path + ":3: key 'main' outside any section");
    QZError noEquals = readError("[memory]\nmain $2000-$9FFF\n");
    EXPECT_EQ(noEquals.code, 1);
    EXPECT_EQ(noEquals.message, path + ":2: expected 'key = value'");
}

// A number that reads well but does not fit its field stops the read with code 6. This differs
// from unreadable text, which is skipped and leaves the default, so a layout with a mistyped width
// cannot load with a cut-off address.
TEST_F(LayoutReader, NumbersThatDoNotFitTheirFieldAreRejected) {
    // The key is given in lower case because that is how messages print it, and the line counts
    // from 1 at the section header.
    struct Case { const char* text; const char* key; int line; const char* problem; };
    // In a list, one number that is too wide fails the whole key even when the items before it are
    // fine, as with $C0-$1FFFF after $8F-$9F. Masks have their own limit of 8 bits, so $1FF is
    // rejected although it would fit an address.
    const Case cases[] = {
        {"[entry]\naddress = $12000\n", "address", 2, "wider than 16 bits"},
        {"[entry]\naddress = 65536\n", "address", 2, "wider than 16 bits"},
        {"[entry]\naddress = -1\n", "address", 2, "negative"},
        {"[zp]\n\nsp = $82-$10083\n", "sp", 3, "wider than 16 bits"},
        {"[zp]\nvars = $8F-$9F, $C0-$1FFFF\n", "vars", 2, "wider than 16 bits"},
        {"[banking]\nregisters = $82:$1FF\n", "registers", 2, "a mask wider than 8 bits"},
        {"[banking]\nregisters = $82, $1D301:$0C\n", "registers", 2, "wider than 16 bits"},
        {"[banking]\ncodeReg = $10082\n", "codereg", 2, "wider than 16 bits"},
        {"[shadow]\nregister = $D301:-2\n", "register", 2, "a mask negative"},
        {"[heap]\nbank = 2-70000\n", "bank", 2, "wider than 16 bits"},
        {"[weak]\nentries = -5\n", "entries", 2, "negative"},
    };
    for (const Case& c : cases) {
        QZError error = readError(c.text);
        EXPECT_EQ(error.domain, "QZLinkerScript") << c.text;
        EXPECT_EQ(error.code, 6) << c.text;
        // Path, line and key are matched as one piece of text, so the right key reported at the
        // wrong line still fails.
        EXPECT_NE(error.message.find(dir.file("x.lnk") + ":" + std::to_string(c.line) + ": key '" + c.key + "'"), std::string::npos)
            << error.message;
        EXPECT_NE(error.message.find(c.problem), std::string::npos) << error.message;
    }
    // Leading zeros and the largest values still fit.
    auto m = readOk("[entry]\naddress = $0000FFFF\n[banking]\nregisters = $D301:$FF\n");
    EXPECT_EQ(m->entryAddress(), 0xFFFF);
}

TEST_F(LayoutReader, UnreadableFileGivesTheFileSystemError) {
    auto result = QZLinkerScriptParser::parseFile(dir.file("missing.lnk"));
    ASSERT_FALSE(result.ok());
    // The expected error comes from reading the same path directly, which shows that the parser
    // passes the file error on unchanged and keeps the system's wording out of the test.
    EXPECT_EQ(result.error(), QZReadFile(dir.file("missing.lnk")).error());
}

// Layouts are UTF-8 text: bytes that are not UTF-8 make the file unreadable (a read error naming
// the path), while real UTF-8 anywhere in it, comments included, reads normally.
TEST_F(LayoutReader, FilesThatAreNotUtf8AreUnreadable) {
    using namespace std::string_literals;
    // The s suffix keeps the full length of each literal. The UTF-16 sample contains zero bytes,
    // and a plain C string would end at the first one.
    const std::string broken[] = {
        "[zp]\n# caf\xE9\n"s,             // a Latin-1 byte
        "[zp]\nsp = $82-$83 \xC0\xAF\n"s,  // an overlong encoding of "/"
        "[zp]\n# \xED\xA0\x80\n"s,         // an encoded surrogate
        "[zp]\n# \xF4\x90\x80\x80\n"s,     // above U+10FFFF
        "[zp]\n# \xE2\x94"s,               // cut off at the end of the file
        "\xFF\xFE[\0z\0p\0]\0\n\0"s,       // UTF-16
    };
    for (const std::string& text : broken) {
        QZError error = readError(text);
        // The domain is that of file errors and not QZLinkerScript. Several samples have their bad
        // bytes inside a comment, so the check has to cover the whole text before comments are
        // dropped.
        EXPECT_EQ(error.domain, QZFileErrorDomain) << text;
        EXPECT_NE(error.message.find(dir.file("x.lnk")), std::string::npos) << error.message;
    }
    // The characters take two, three and four bytes in UTF-8. One of them sits in a comment behind
    // a value, which must still be cut off at the '#'.
    auto m = readOk("# \u250C\u2500 caf\u00E9 \U0001F600\n[zp]\nsp = $82-$83  # \u2014\n");
    EXPECT_EQ(m->zpSPStart(), 0x82);
}

TEST_F(LayoutReader, IncludesFillWhatTheFileLeavesUnset) {
    dir.write("first.lnk", "[entry]\naddress = $3000\n[stack]\nrange = $0500-$07FF\n[heap]\ntop = $9FFF\n");
    dir.write("second.lnk", "[entry]\naddress = $4000\n[memory]\nsystem = $2000-$3FFF\n");
    // The indented include line counts as well. Both files set the entry address, but only the
    // second sets the system region, so the two are merged field by field and not file by file.
    auto m = readOk("#include \"first.lnk\"\n  #include \"second.lnk\"\n[zp]\nsp = $82-$83\n");
    EXPECT_EQ(m->entryAddress(), 0x3000);  // first include wins
    EXPECT_EQ(m->systemStart(), 0x2000);
    EXPECT_TRUE(m->stackRangeSet());
    EXPECT_EQ(m->name(), "x");

    auto own = readOk("[entry]\naddress = $5000\n#include \"first.lnk\"\n");
    EXPECT_EQ(own->entryAddress(), 0x5000);  // includes are merged first, the file overrides

    // A [stack] section in the including file clears the inherited stack fields as a group, so
    // setting only the direction also drops the range $0500-$07FF. The heap top from the same
    // include stays, because the reset covers stack fields alone.
    auto restacked = readOk("#include \"first.lnk\"\n[stack]\ngrows = up\n");
    EXPECT_FALSE(restacked->stackRangeSet());
    EXPECT_EQ(restacked->stackRangeStart(), 0);
    EXPECT_EQ(restacked->heapTop(), 0x9FFF);

    // Without quotes the line is taken as an ordinary comment: nothing is included and no error is
    // raised.
    auto unquoted = readOk("#include first.lnk\n[zp]\n");
    EXPECT_EQ(unquoted->entryAddress(), 0);
}

TEST_F(LayoutReader, IncludesFallBackToTheSiblingLayoutsDirectory) {
    dir.write("support/atari/layouts/base.lnk", "[entry]\naddress = $2400\n");
    // There is no base.lnk beside custom.lnk in internal, so the lookup goes on to layouts, the
    // directory next to internal.
    auto path = dir.write("support/atari/internal/custom.lnk", "#include \"base.lnk\"\n");
    auto m = QZLinkerScriptParser::parseFile(path);
    ASSERT_TRUE(m.ok()) << m.error().message;
    EXPECT_EQ(m.value()->entryAddress(), 0x2400);
    EXPECT_EQ(m.value()->symbolsFile(), "atari.sym");  // inherited from the atari layout
    EXPECT_EQ(m.value()->name(), "custom");
}

TEST_F(LayoutReader, MissingIncludeFailsWithTheErrorForThePathBesideTheFile) {
    auto result = read("#include \"nowhere.lnk\"\n[zp]\n");
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), QZReadFile(dir.file("nowhere.lnk")).error());
}

TEST_F(LayoutReader, AnIncludedFilesErrorEndsTheRead) {
    dir.write("bad.lnk", "[zp]\nsp $82\n");
    QZError error = readError("#include \"bad.lnk\"\n");
    EXPECT_EQ(error.code, 1);
    // The error names the included file and the line within it, not x.lnk and its include line.
    EXPECT_EQ(error.message, dir.file("bad.lnk") + ":2: expected 'key = value'");
}

TEST_F(LayoutReader, IncludeCyclesStopWithAnErrorNamingTheFile) {
    // The text has to be written as self.lnk, not under the default name, so that the file
    // includes itself.
    QZError self = readError("#include \"self.lnk\"\n[zp]\n", "self.lnk");
    EXPECT_EQ(self.domain, "QZLinkerScript");
    EXPECT_EQ(self.code, 7);
    EXPECT_NE(self.message.find(dir.file("self.lnk") + ":1: include 'self.lnk'"), std::string::npos)
        << self.message;

    // Each file looks harmless alone, but a.lnk leads to b.lnk and back again, and only the depth
    // limit ends the chain. The include in a.lnk stands below a section header, so includes are
    // followed there too.
    dir.write("a.lnk", "[zp]\n#include \"b.lnk\"\n");
    dir.write("b.lnk", "#include \"a.lnk\"\n");
    auto result = QZLinkerScriptParser::parseFile(dir.file("a.lnk"));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, 7);
    EXPECT_NE(result.error().message.find("nested more than 16 levels deep"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(LayoutReader, AWideBankRangeExpandsInLinearTime) {
    // Both ends count, so 0-65535 makes 65536 regions and the last one is ext65535.
    auto m = readOk("[cloaked]\nrange = $A000-$AFFF\nbank = 0-65535\nid = ext<n>\n");
    ASSERT_EQ(m->cloakedRegions().size(), 65536u);
    EXPECT_EQ(m->cloakedRegions().back().regionId(), "ext65535");
    // The repeated id equals the very last expanded one. Comparing all ids pairwise would take
    // about two billion comparisons here, so the duplicate check needs a lookup that does not grow
    // with the number of regions.
    QZError repeat = readError("[cloaked]\nbank = 0-65535\nid = x<n>\n[cloaked]\nbank = 65535\nid = x65535\n");
    EXPECT_EQ(repeat.code, 5);
}

}  // namespace

namespace {

// Every level includes the next one twice: without reading each file once per call this would
// take 2^15 reads.
TEST_F(LayoutReader, ALatticeOfIncludesReadsEachFileOnce) {
    // Levels 0 to 14 each include their successor twice, and level15 ends the chain without an
    // include. That depth is still within the nesting limit, so the read has to succeed.
    for (int level = 0; level < 15; ++level) {
        std::string next = "level" + std::to_string(level + 1) + ".lnk";
        dir.write("level" + std::to_string(level) + ".lnk",
                  "#include \"" + next + "\"\n#include \"" + next + "\"\n[zp]\n");
    }
    dir.write("level15.lnk", "[entry]\naddress = $2400\n");
    auto read = QZLinkerScriptParser::parseFile(dir.file("level0.lnk"));
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Only level15 sets the address, so the value has to pass through the merges of all fifteen
    // levels above it.
    EXPECT_EQ(read.value()->entryAddress(), 0x2400);
    EXPECT_EQ(read.value()->name(), "level0");
}

}  // namespace
