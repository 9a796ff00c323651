// The float and double host services on the staging area, and the assembly mirror of their
// numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "XexBuilder.h"
#include "frontend/FloatEncoding.h"
#include "qzs/FlatMachine.h"
#include "qzs/HostServiceRunner.h"
#include "qzs/HostServices.h"
#include "qzs/Ports.h"
#include "qzs/Simulator.h"

namespace {

using S = QZSHostService;

// Checks the floating-point host services by staging operands in memory from $B0, performing one
// service on a flat machine and reading the result back from the same place. Operands are encoded
// with QZFloatEncoding, and most results are compared as whole images, so a wrong byte fails even
// where the value looks close. A result lands on top of the left operand, so an operand has to be
// staged again before the next service unless the result itself is wanted. Later tests drive the
// services from 6502 code through the service port and compare the service table with the assembly
// include and the runtime routine names.
class HostServicesTest : public ::testing::Test {
protected:
    void stage(const QZFloatImage& image, size_t offset = 0) {
        for (size_t k = 0; k < image.size(); ++k) machine->poke(static_cast<uint16_t>(0xB0 + offset + k), image[k]);
    }
    // A float image takes five bytes, so the right operand starts at $B5, directly behind the left
    // one.
    void stageFloats(double left, double right) {
        stage(QZFloatEncoding::encodeDouble(left));
        stage(QZFloatEncoding::encodeDouble(right), 5);
    }
    void stageDoubles(double left, double right) {
        stage(QZFloatEncoding::encodeDoubleDouble(left));
        stage(QZFloatEncoding::encodeDoubleDouble(right), 8);
    }
    // Lowest byte first, as the 6502 keeps integers: 4000000000 is $EE6B2800 and is stored as 00
    // 28 6B EE from $B0 to $B3.
    void stageInteger(uint32_t value) {
        for (int k = 0; k < 4; ++k) machine->poke(static_cast<uint16_t>(0xB0 + k), static_cast<uint8_t>(value >> (8 * k)));
    }
    // The width selects the result format: 5 for a float image, 8 for a double image. Reading with
    // the wrong one compares stale or missing bytes.
    QZFloatImage staged(size_t width) {
        QZFloatImage image(width);
        for (size_t k = 0; k < width; ++k) image[k] = machine->peek(static_cast<uint16_t>(0xB0 + k));
        return image;
    }
    // The assertion here leaves only this helper, not the calling test, so after a refused service
    // the caller's own expectations still run and may report further failures.
    void perform(S service) {
        auto error = QZSHostServiceRunner::perform(static_cast<uint8_t>(service), *machine, regs);
        ASSERT_FALSE(error) << *error;
    }
    // Low byte at $85 and high byte at $86, so $3100 is stored as 00 31.
    void setTextPointer(uint16_t address) {
        machine->poke(0x85, static_cast<uint8_t>(address));
        machine->poke(0x86, static_cast<uint8_t>(address >> 8));
    }

    // The framework builds a new fixture for each test, so memory and registers do not carry over
    // between tests, but they do persist between services performed within one test.
    std::unique_ptr<QZSFlatMachine> machine = std::make_unique<QZSFlatMachine>();
    QZSRegisters regs;
};

struct FloatBinaryCase {
    S service;
    double left, right, expected;
};

TEST_F(HostServicesTest, FloatBinaryOperationsWriteTheFloatImageOfTheResult) {
    // Division by zero is an ordinary result here, not an error: perform must succeed and leave
    // whatever image the encoder gives for infinity.
    const FloatBinaryCase cases[] = {
        {S::fpAdd, 1.5, 2.25, 3.75}, {S::fpSub, 1.0, 3.0, -2.0}, {S::fpMul, 2.5, 4.0, 10.0},
        {S::fpDiv, 1.0, 4.0, 0.25},  {S::fpMod, 7.0, 3.0, 1.0},  {S::fpDiv, 1.0, 0.0, INFINITY},
    };
    for (const auto& c : cases) {
        stageFloats(c.left, c.right);
        perform(c.service);
        EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(c.expected)) << QZSHostServiceRunner::name(uint8_t(c.service));
    }
}

TEST_F(HostServicesTest, FloatResultIsRoundedToTheNearestImage) {
    stageFloats(1.0, 3.0);
    perform(S::fpDiv);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(1.0 / 3.0));
    // The five-byte image cannot hold 1/3 as exactly as a double does. The inequality proves that
    // rounding took place, without which the multiplication below would show nothing about it.
    const double third = QZFloatEncoding::decodeData(staged(5));
    EXPECT_NE(third, 1.0 / 3.0);
    // Truncated, a third times three would stay below 1.
    stageFloats(third, 3.0);
    perform(S::fpMul);
    EXPECT_EQ(QZFloatEncoding::decodeData(staged(5)), 1.0);
}

TEST_F(HostServicesTest, DoubleOperationsUseTheEightByteImageAndItsSecondOperandAtB8) {
    stageDoubles(0.1, 0.2);
    perform(S::dpAdd);
    // The expected sum starts from the decoded images, not from 0.1 and 0.2 themselves, because
    // the service sees only what survived the encoding.
    EXPECT_EQ(staged(8), QZFloatEncoding::encodeDoubleDouble(QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(0.1)) +
                                                             QZFloatEncoding::decodeDoubleData(QZFloatEncoding::encodeDoubleDouble(0.2))));
    stageDoubles(10.0, 4.0);
    perform(S::dpMod);
    EXPECT_EQ(staged(8), QZFloatEncoding::encodeDoubleDouble(2.0));
    // The square root takes only the left operand; the 0.0 at $B8 must have no influence on it.
    stageDoubles(2.0, 0.0);
    perform(S::dpSqrt);
    EXPECT_EQ(staged(8), QZFloatEncoding::encodeDoubleDouble(std::sqrt(2.0)));
}

TEST_F(HostServicesTest, ComparesAnswerInA) {
    struct Case {
        S service;
        double left, right;
        uint8_t answer;
    };
    // A is $FF for less, $00 for equal, $01 for greater and $02 as soon as either operand is NaN.
    // Two NaNs also give $02, so they never compare as equal.
    const Case cases[] = {{S::fpCmp, 1.0, 2.0, 0xFF}, {S::fpCmp, 2.0, 2.0, 0x00}, {S::fpCmp, 3.0, -2.0, 0x01},
                          {S::dpCmp, -1.0, 1.0, 0xFF}, {S::dpCmp, 0.5, 0.5, 0x00}, {S::dpCmp, 1e30, 1e29, 0x01},
                          {S::fpCmp, NAN, 1.0, 0x02}, {S::dpCmp, 1.0, NAN, 0x02}, {S::dpCmp, NAN, NAN, 0x02}};
    for (const auto& c : cases) {
        if (c.service == S::fpCmp)
            stageFloats(c.left, c.right);
        else
            stageDoubles(c.left, c.right);
        // $55 is none of the four answers, so a compare that left A untouched would fail.
        regs.a = 0x55;
        perform(c.service);
        EXPECT_EQ(regs.a, c.answer) << c.left << " vs " << c.right;
        EXPECT_EQ(regs.status() & 0x02, c.answer == 0 ? 0x02 : 0x00);  // Z follows A
    }
}

TEST_F(HostServicesTest, IntegerConversionsReadTheirWidthAndSignedness) {
    struct Case {
        S service;
        int bytes;
        // The integer's bit pattern, of which only the low bytes are staged. Signedness comes from
        // the service alone: $80 is -128 for i8ToDp and 128 for u8ToDp.
        uint32_t raw;
        double value;
        size_t width;
    };
    const Case cases[] = {
        {S::u8ToFp, 1, 0xC8, 200.0, 5},           {S::i8ToFp, 1, 0xFF, -1.0, 5},
        {S::u16ToFp, 2, 0xFFFF, 65535.0, 5},      {S::i16ToFp, 2, 0xFED4, -300.0, 5},
        {S::u32ToFp, 4, 4000000000u, 4e9, 5},     {S::i32ToFp, 4, 0x80000000u, -2147483648.0, 5},
        {S::i8ToDp, 1, 0x80, -128.0, 8},          {S::i16ToDp, 2, 0x7FFF, 32767.0, 8},
        {S::i32ToDp, 4, 0xFFFFFFFEu, -2.0, 8},    {S::u8ToDp, 1, 0x80, 128.0, 8},
        {S::u16ToDp, 2, 0x8000, 32768.0, 8},      {S::u32ToDp, 4, 0xFFFFFFFFu, 4294967295.0, 8},
    };
    for (const auto& c : cases) {
        // Bytes above the integer's width hold junk that must not leak into it.
        stageInteger(0xA5A5A5A5u);
        // For i16ToFp the area becomes D4 FE A5 A5: $FED4 is 65236, and less 65536 that is -300.
        // Reading a third byte would change the value.
        for (int k = 0; k < c.bytes; ++k) machine->poke(static_cast<uint16_t>(0xB0 + k), static_cast<uint8_t>(c.raw >> (8 * k)));
        perform(c.service);
        QZFloatImage expected = c.width == 5 ? QZFloatEncoding::encodeDouble(c.value) : QZFloatEncoding::encodeDoubleDouble(c.value);
        EXPECT_EQ(staged(c.width), expected) << QZSHostServiceRunner::name(uint8_t(c.service));
    }
}

TEST_F(HostServicesTest, FloatToInt32TruncatesTowardZeroAndGivesZeroBeyondItsRange) {
    // Rounding down would turn -3.75 into -4 ($FFFFFFFC) instead of -3 ($FFFFFFFD). The lower
    // limit -2147483648 still converts, while 2147483648 is one past the upper limit and gives 0.
    // The low 32 bits of 1e12 are not zero, so mere wrapping would fail too.
    const std::pair<double, uint32_t> cases[] = {{-3.75, 0xFFFFFFFDu}, {3.75, 3u},         {1e12, 0u},
                                                 {-1e12, 0u},          {-2147483648.0, 0x80000000u},
                                                 {2147483648.0, 0u},   {0.0, 0u}};
    for (const auto& [value, expected] : cases) {
        stage(QZFloatEncoding::encodeDouble(value));
        perform(S::fpToI32);
        uint32_t got = 0;
        for (int k = 0; k < 4; ++k) got |= uint32_t(machine->peek(static_cast<uint16_t>(0xB0 + k))) << (8 * k);
        EXPECT_EQ(got, expected) << value;
    }
}

TEST_F(HostServicesTest, WideningNarrowingAndUnaryFunctions) {
    stage(QZFloatEncoding::encodeDouble(-1.5));
    perform(S::fpToDp);
    EXPECT_EQ(staged(8), QZFloatEncoding::encodeDoubleDouble(-1.5));
    // Narrowing must end at the same image as encoding 3.14 directly to five bytes, although the
    // value passes through the double format first.
    stage(QZFloatEncoding::encodeDoubleDouble(3.14));
    perform(S::dpToFp);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(3.14));
    stage(QZFloatEncoding::encodeDouble(-2.0));
    perform(S::fpAbs);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(2.0));
    stage(QZFloatEncoding::encodeDouble(0.0));
    perform(S::fpSin);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(0.0));
    stage(QZFloatEncoding::encodeDouble(0.0));
    perform(S::fpCos);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(1.0));
    stage(QZFloatEncoding::encodeDouble(1.0));
    perform(S::fpAtan);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(std::atan(1.0)));
    stage(QZFloatEncoding::encodeDouble(16.0));
    perform(S::fpSqrt);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(4.0));
}

TEST_F(HostServicesTest, TextConversionsGoThroughThePointerAt85) {
    setTextPointer(0x3000);
    stage(QZFloatEncoding::encodeDouble(-2.5));
    perform(S::fp2Asc);
    // A returns the text length without the terminating zero: "-2.5" has four characters.
    EXPECT_EQ(regs.a, 4);
    std::string text;
    for (uint16_t a = 0x3000; machine->peek(a) != 0; ++a) text.push_back(static_cast<char>(machine->peek(a)));
    EXPECT_EQ(text, "-2.5");

    const char input[] = " 0.125";
    // sizeof counts the terminating zero, so seven bytes go to $3100-$3106 and the text has an end
    // in memory. The leading space has to be skipped by the conversion.
    for (size_t k = 0; k < sizeof input; ++k) machine->poke(static_cast<uint16_t>(0x3100 + k), static_cast<uint8_t>(input[k]));
    setTextPointer(0x3100);
    perform(S::asc2dp);
    EXPECT_EQ(staged(8), QZFloatEncoding::encodeDoubleDouble(0.125));
    // The pointer is not set again, so this also requires asc2dp to have left both the pointer and
    // the text usable.
    perform(S::asc2fp);
    EXPECT_EQ(staged(5), QZFloatEncoding::encodeDouble(0.125));
}

TEST_F(HostServicesTest, UnknownNumberIsRefused) {
    // Calls the runner directly because the fixture's perform treats any error as a failure.
    auto error = QZSHostServiceRunner::perform(0x00, *machine, regs);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "unknown host service $00");
    EXPECT_EQ(QZSHostServiceRunner::name(0x00), nullptr);
    EXPECT_STREQ(QZSHostServiceRunner::name(0x08), "fpAdd");
}

// A program stages two floats, adds them through the port, compares the sum with 3.75 through
// the port and exits with the answer left in A.
TEST(HostServicesProgram, ServicePortRunsServiceAndProgramContinues) {
    std::vector<uint8_t> code;
    auto stageBytes = [&](const QZFloatImage& image, uint8_t at) {
        for (size_t k = 0; k < image.size(); ++k) {
            // LDA #byte / STA zero page, four bytes of code for each image byte.
            code.insert(code.end(), {0xA9, image[k], 0x85, static_cast<uint8_t>(at + k)});
        }
    };
    stageBytes(QZFloatEncoding::encodeDouble(1.5), 0xB0);
    stageBytes(QZFloatEncoding::encodeDouble(2.25), 0xB5);
    // LDA #number / STA $D5F2: the store to the port runs the service, and the program goes on
    // with the next instruction.
    code.insert(code.end(), {0xA9, uint8_t(S::fpAdd), 0x8D, 0xF2, 0xD5});
    // Only the right operand is staged again; the sum still lies at $B0 and serves as the left
    // operand of the compare.
    stageBytes(QZFloatEncoding::encodeDouble(3.75), 0xB5);
    code.insert(code.end(), {0xA9, uint8_t(S::fpCmp), 0x8D, 0xF2, 0xD5});
    // CLC / ADC #7 / STA $D5F1. Equal gives 7, less would wrap from $FF to 6 and greater would
    // give 8. The offset also keeps success apart from the status 0 of a plain return.
    code.insert(code.end(), {0x18, 0x69, 0x07, 0x8D, 0xF1, 0xD5});  // exit with A + 7
    auto result = QZSSimulator::run(makeSegments({{0x2000, code}}, 0x2000), QZSRunOptions{});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitStatus, 7);  // equal: A was $00
}

TEST(HostServicesMirror, AssemblyIncludeMatchesTheHeader) {
    std::ifstream file("support/6502/asm/qzs_services.inc");
    ASSERT_TRUE(file) << "run from the repository root";
    std::map<std::string, int> equates;
    std::regex line(R"(^([A-Z0-9_]+) = \$([0-9A-F]+)\s*$)");
    for (std::string text; std::getline(file, text);) {
        std::smatch m;
        // Lines of another shape are passed over silently, so an equate written with lowercase hex
        // digits, for instance, shows up below as missing.
        if (std::regex_match(text, m, line)) equates[m[1]] = std::stoi(m[2], nullptr, 16);
    }
    // The maps are compared whole, so an equate that exists only in the include fails just like
    // one that is absent from it.
    std::map<std::string, int> expected = {
        {"QZS_CONSOLE_PORT", QZSPorts::kConsole},
        {"QZS_EXIT_PORT", QZSPorts::kExit},
        {"QZS_SERVICE_PORT", QZSPorts::kService},
        {"QZS_ERROR_PORT", QZSPorts::kErrorConsole}};
// Expands once per row of the service table, using the equate's spelling as the key.
#define QZS_EXPECT_EQUATE(name, number, equate) expected[#equate] = number;
    QZS_HOST_SERVICES(QZS_EXPECT_EQUATE)
#undef QZS_EXPECT_EQUATE
    EXPECT_EQ(equates, expected);
}

}  // namespace

namespace {

// The float and double runtime routines that generated programs call; each needs exactly one
// service, and the service carries the routine's own name.
TEST(HostServicesMirror, OneServicePerRuntimeRoutine) {
    const std::set<std::string> routines = {
        "u32ToFp", "i32ToFp", "i16ToFp", "i8ToFp", "u16ToFp", "u8ToFp", "fpToI32", "fpAdd", "fpSub", "fpMul",
        "fpDiv",   "fpCmp",   "fp2Asc",  "asc2fp", "fpSin",   "fpCos",  "fpTan",   "fpAtan", "fpSqrt", "fpAbs",
        "fpMod",   "dpAdd",   "dpSub",   "dpMul",  "dpDiv",   "dpCmp",  "dp2Asc",  "dpToFp", "fpToDp", "i8ToDp",
        "i16ToDp", "i32ToDp", "u8ToDp",  "u16ToDp", "u32ToDp", "dpSqrt", "dpMod",  "asc2dp", "fpToU32", "dpToU32",
        "fpLn",    "fpExp",   "fpPow",   "dpLn",    "dpExp",   "dpPow",   "dpToI32", "dpSin",  "dpCos",   "dpTan",
        "dpAtan"};
    std::set<std::string> services;
    // A set drops repeated numbers, so two services sharing one make it smaller than the list of
    // routines.
    std::set<int> numbers;
#define QZS_COLLECT_SERVICE(name, number, equate) \
    services.insert(#name);                       \
    numbers.insert(number);
    QZS_HOST_SERVICES(QZS_COLLECT_SERVICE)
#undef QZS_COLLECT_SERVICE
    EXPECT_EQ(services, routines);
    EXPECT_EQ(numbers.size(), routines.size()) << "a number is used twice";
    EXPECT_EQ(numbers.count(0), 0u) << "0 must stay unused: an unset A must not run a service";
    for (const auto& routine : routines) {
        bool named = false;
        // Checks the way back from number to name: some number in the table must yield exactly
        // this routine's name.
        for (int number : numbers) named |= QZSHostServiceRunner::name(static_cast<uint8_t>(number)) == routine;
        EXPECT_TRUE(named) << routine;
    }
}

}  // namespace
