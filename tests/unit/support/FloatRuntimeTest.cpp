// The float and double runtime (support/6502/asm/float, support/6502/asm/double) reached the
// way the corpus reaches it: through the thunks into the banks fpRuntime and dpRuntime. Every
// service is checked against the host's own arithmetic on the same target images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FloatImageText.h"
#include "RuntimeProgram.h"
#include "common/Format.h"
#include "frontend/FloatEncoding.h"
#include "qzs/HostServices.h"

namespace {

// These sizes do double duty: they count the bytes of an image, and they select the format
// wherever a width is passed on.
constexpr size_t kF = QZFloatEncoding::kFloatSize;
constexpr size_t kD = QZFloatEncoding::kDoubleSize;

// The target image of a value in the 5-byte or 8-byte format, and back.
QZFloatImage encode(double value, size_t width) {
    // A width other than kF is taken as the double format, so callers must pass kF or kD.
    return width == kF ? QZFloatEncoding::encodeDouble(value) : QZFloatEncoding::encodeDoubleDouble(value);
}
double decode(const QZFloatImage& image, size_t width) {
    return width == kF ? QZFloatEncoding::decodeData(image) : QZFloatEncoding::decodeDoubleData(image);
}

const std::vector<std::string> kFloatBase = {"u32ToFp", "i32ToFp", "i16ToFp", "i8ToFp", "u16ToFp",
                                             "u8ToFp",  "fpToI32", "fpToU32", "fpAdd",  "fpSub",
                                             "fpMul",   "fpDiv",   "fpCmp",   "fp2Asc", "asc2fp"};
// These names get a thunk each but not a file each: the four trigonometric entries are not among
// the files included for the float bank, which takes fpTrig and fpTrigReduce instead. A new name
// here therefore also needs its file in the include list of withRuntime.
const std::vector<std::string> kFloatExtras = {"fpSin", "fpCos", "fpTan", "fpAtan", "fpSqrt", "fpAbs",
                                               "fpMod", "fpLn",  "fpExp", "fpPow"};
const std::vector<std::string> kDouble = {"dpAdd",   "dpSub",   "dpMul",   "dpDiv",   "dpCmp",   "dp2Asc", "dpToFp",
                                          "fpToDp",  "i8ToDp",  "i16ToDp", "i32ToDp", "u8ToDp",  "u16ToDp", "u32ToDp",
                                          "dpSqrt",  "dpMod",   "asc2dp",  "dpToU32", "dpLn",    "dpExp",   "dpPow",
                                          "dpToI32"};

// The corpus text around a body: thunks before it, the two runtime banks after it.
std::string withRuntime(const std::string& body) {
    std::string thunks;
    // A thunk stores the routine's address and bank, then leaves with JMP rather than JSR. It adds
    // no return address of its own, so _qcall returns straight to the code that called the thunk.
    auto thunk = [&](const std::string& name, const char* bank) {
        thunks += QZFormat("_%s:\n    LDA #<%s\n    STA _qcall_vec\n    LDA #>%s\n    STA _qcall_vec+1\n    LDA #%s\n"
                           "    STA _qc_bank\n    JMP _qcall\n",
                           name, name, name, bank);
    };
    for (const auto& name : kFloatBase) thunk(name, "__bank_fpRuntime");
    for (const auto& name : kFloatExtras) thunk(name, "__bank_fpRuntime");
    for (const auto& name : kDouble) thunk(name, "__bank_dpRuntime");
    std::string banks = "\n.bank fpRuntime\n";
    for (const auto& name : kFloatBase) banks += QZFormat(".include \"support/6502/asm/float/%s.asm\"\n", name);
    for (const char* name : {"fpTrig", "fpTrigReduce", "fpSqrt", "fpAbs", "fpMod", "fpLn", "fpExp", "fpPow"})
        banks += QZFormat(".include \"support/6502/asm/float/%s.asm\"\n", name);
    banks += ".bank dpRuntime\n";
    for (const auto& name : kDouble) banks += QZFormat(".include \"support/6502/asm/double/%s.asm\"\n", name);
    return corpusProgram("", thunks + body + banks);
}

std::string stage(const QZFloatImage& bytes, size_t at) {
    std::string text;
    // Operands lie one after the other from $B0. With a second operand staged at its width, two
    // floats fill $B0-$B4 and $B5-$B9, and two doubles fill $B0-$B7 and $B8-$BF.
    for (size_t k = 0; k < bytes.size(); ++k) text += QZFormat("    LDA #$%02X\n    STA $%02X\n", bytes[k], 0xB0 + at + k);
    return text;
}

QZFloatImage integerBytes(int64_t value, size_t bytes) {
    QZFloatImage image;
    // Low byte first, in two's complement, with the bytes above the requested size dropped: -128
    // in two bytes gives 80 FF, and 65535 in one byte gives FF. The shift works on the unsigned
    // value so that negative numbers keep their bit pattern.
    for (size_t k = 0; k < bytes; ++k) image.push_back(uint8_t(uint64_t(value) >> (8 * k)));
    return image;
}

// One case: the code that stages and calls, and the line it must print.
struct Check {
    // The code must print exactly one line and end it with a line feed; the wanted text leaves the
    // line feed out, because runChecks adds it.
    std::string code;
    std::string want;
};

void runChecks(const std::vector<Check>& checks) {
    // All cases go into one program, so the assembler and the simulator run once for the whole
    // list. The output is compared as one text, which means the cases must print in list order and
    // a case that stops the program fails the list. The assembler's status is tested first, since
    // the run's figures mean nothing without a program.
    std::string body = "_qz_main:\n";
    std::string want;
    for (const Check& c : checks) {
        body += c.code;
        want += c.want + "\n";
    }
    RuntimeRun run = runBanked(withRuntime(body + "    RTS\n"));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

// Besides plain values the pairs hold a negative zero, operands with no exact binary form, and a
// zero divisor. On the host 2.0 / 0.0 is infinity and fmod(2.0, 0.0) is NaN, so Div and Mod are
// also compared on the images of those results.
const std::vector<std::pair<double, double>> kPairs = {
    {1.5, 2.25}, {-3.0, 0.5}, {1e10, -7.125}, {0.1, 0.2}, {-0.0, 5.0}, {123456.789, 1e-3}, {7.0, -2.0}, {2.0, 0.0}};

Check binary(const std::string& routine, size_t w, double a, double b, const std::function<double(double, double)>& op) {
    const QZFloatImage ia = encode(a, w), ib = encode(b, w);
    // The host works on the decoded images, not on a and b themselves. A value such as 0.1 is
    // rounded when it is encoded, and the routine sees only the rounded one; starting from the
    // unrounded value could give a different last digit.
    const double host = op(decode(ia, w), decode(ib, w));
    return {stage(ia, 0) + stage(ib, w) + "    JSR _" + routine + "\n" + printStaged(w),
            hexText(encode(host, w))};
}

// The operation is a plain function pointer, which picks the double overload when a caller passes
// std::sqrt or std::sin by name. Lambdas fit as long as they capture nothing.
Check unary(const std::string& routine, size_t w, double a, double (*op)(double)) {
    const QZFloatImage ia = encode(a, w);
    return {stage(ia, 0) + "    JSR _" + routine + "\n" + printStaged(w),
            hexText(encode(op(decode(ia, w)), w))};
}

// The parameter is the image width, kF or kD; the tests derive the routine prefix, fp or dp, from
// it.
class Arithmetic : public ::testing::TestWithParam<size_t> {};

TEST_P(Arithmetic, BinaryServicesMatchTheHost) {
    const size_t w = GetParam();
    const std::string p = w == kF ? "fp" : "dp";
    std::vector<Check> checks;
    for (const auto& [a, b] : kPairs) {
        checks.push_back(binary(p + "Add", w, a, b, [](double x, double y) { return x + y; }));
        checks.push_back(binary(p + "Sub", w, a, b, [](double x, double y) { return x - y; }));
        checks.push_back(binary(p + "Mul", w, a, b, [](double x, double y) { return x * y; }));
        checks.push_back(binary(p + "Div", w, a, b, [](double x, double y) { return x / y; }));
        checks.push_back(binary(p + "Mod", w, a, b, [](double x, double y) { return std::fmod(x, y); }));
    }
    runChecks(checks);
}

TEST_P(Arithmetic, ComparesAnswerInA) {
    const size_t w = GetParam();
    const std::string routine = w == kF ? "_fpCmp" : "_dpCmp";
    std::vector<Check> checks;
    const double nan = NAN, inf = INFINITY;
    // A NaN on either side is unordered ($02), even against itself or an infinity.
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{
             {1.0, 2.0}, {2.0, 1.0}, {-4.5, -4.5}, {0.0, -0.0}, {nan, 1.0}, {1.0, nan}, {nan, nan}, {nan, inf}, {-inf, 1.0}}) {
        const QZFloatImage ia = encode(a, w), ib = encode(b, w);
        const double x = decode(ia, w), y = decode(ib, w);
        // The routine's answer is printed straight from A. The last branch is reached only when
        // all three comparisons are false, which happens just when a NaN takes part. Zero and
        // negative zero compare equal, so that pair wants 00, while 1.0 against 2.0 wants FF.
        checks.push_back({stage(ia, 0) + stage(ib, w) + "    JSR " + routine + "\n    JSR qzt_hex\n    JSR qzt_newline\n",
                          x == y ? "00" : x < y ? "FF" : x > y ? "01" : "02"});
    }
    runChecks(checks);
}

TEST_P(Arithmetic, SquareRootMatchesTheHost) {
    const size_t w = GetParam();
    std::vector<Check> checks;
    for (double a : {2.0, 0.25, 1e6, 0.0}) checks.push_back(unary(w == kF ? "fpSqrt" : "dpSqrt", w, a, std::sqrt));
    runChecks(checks);
}

TEST_P(Arithmetic, LogarithmExponentialAndPowerMatchTheHost) {
    const size_t w = GetParam();
    const std::string p = w == kF ? "fp" : "dp";
    std::vector<Check> checks;
    // Zero and -1.0 lie outside the logarithm's domain: the host gives minus infinity and NaN, and
    // the routine must return the images of those. The same values are ordinary arguments for the
    // exponential.
    for (double a : {1.0, 2.5, 1e-3, 0.0, -1.0}) {
        checks.push_back(unary(p + "Ln", w, a, [](double x) { return std::log(x); }));
        checks.push_back(unary(p + "Exp", w, a, [](double x) { return std::exp(x); }));
    }
    // A negative base with a whole exponent has a real result, -8 to the power 3 being -512, and
    // the host's pow gives 1 for zero to the power zero.
    for (const auto& [a, b] : std::vector<std::pair<double, double>>{{2.0, 10.0}, {2.0, 0.5}, {10.0, -3.0}, {-8.0, 3.0}, {0.0, 0.0}})
        checks.push_back(binary(p + "Pow", w, a, b, [](double x, double y) { return std::pow(x, y); }));
    runChecks(checks);
}

// Unsigned truncation: the whole u32 range; 0 for negatives, NaN and anything past the top (a
// value that does not fit gives 0, as on the reference backend).
TEST_P(Arithmetic, TruncatesToUnsigned32) {
    const size_t w = GetParam();
    std::vector<Check> checks;
    for (double a : {3000000000.0, 2147483648.0, 4294967295.0, 4294967295.75, 4294967296.0, 1e12, 2.75, -2.75, -1e12, 0.0, double(NAN)}) {
        const QZFloatImage image = encode(a, w);
        const double x = decode(image, w);
        // The limits are tested on the decoded value, because encoding may round a number near the
        // top. They also keep the host's own conversion defined: anything above -1 and below
        // 4294967296 truncates into range, so a double 4294967295.75 wants 4294967295, whereas
        // -2.75 is sent to 0 before the cast.
        const uint32_t want = std::isnan(x) || x <= -1.0 || x >= 4294967296.0 ? 0u : uint32_t(x);
        checks.push_back({stage(image, 0) + "    JSR _" + (w == kF ? "fpToU32" : "dpToU32") + "\n" + printStaged(4),
                          hexText(integerBytes(want, 4))});
    }
    runChecks(checks);
}

// Signed truncation: 0 for NaN and beyond the i32 range. A double keeps every digit of a large
// integer (123456789 and 2147483647.9 have no float image close enough).
TEST_P(Arithmetic, TruncatesToSigned32) {
    const size_t w = GetParam();
    std::vector<Check> checks;
    for (double a : {123456789.0, 2147483647.9, 2147483648.0, -2147483648.0, -2147483649.5, -123456789.75, 2.75,
                     -2.75, 0.0, 1e12, double(NAN)}) {
        const double x = decode(encode(a, w), w);
        // The lower limit is -2147483649 and not -2147483648, since every value between the two
        // truncates to -2147483648, which still fits. So -2147483648.0 is kept and -2147483649.5
        // gives 0.
        const int64_t want = std::isnan(x) || x >= 2147483648.0 || x <= -2147483649.0 ? 0 : int64_t(x);
        checks.push_back({stage(encode(a, w), 0) + "    JSR _" + (w == kF ? "fpToI32" : "dpToI32") + "\n" +
                              printStaged(4),
                          hexText(integerBytes(want, 4))});
    }
    runChecks(checks);
}

// Each TEST_P above runs twice, once for every format.
INSTANTIATE_TEST_SUITE_P(FloatRuntime, Arithmetic, ::testing::Values(kF, kD));

// The double list has no counterpart for these services, so they stand outside the parameterised
// tests.
TEST(FloatRuntime, FloatOnlyServicesMatchTheHost) {
    std::vector<Check> checks;
    for (double a : {0.5, -1.25, 3.0, 100.0}) {
        checks.push_back(unary("fpSin", kF, a, std::sin));
        checks.push_back(unary("fpCos", kF, a, std::cos));
        checks.push_back(unary("fpTan", kF, a, std::tan));
        checks.push_back(unary("fpAtan", kF, a, std::atan));
        checks.push_back(unary("fpAbs", kF, a, std::fabs));
    }
    runChecks(checks);
}

TEST(FloatRuntime, IntegersConvertToBothFormats) {
    struct Row {
        const char* type;
        size_t bytes;
        bool isSigned;
    };
    std::vector<Check> checks;
    for (Row row : {Row{"u8", 1, false}, Row{"i8", 1, true}, Row{"u16", 2, false}, Row{"i16", 2, true},
                    Row{"u32", 4, false}, Row{"i32", 4, true}})
        for (int64_t value : {int64_t(0), int64_t(1), int64_t(-1), int64_t(-128), int64_t(200), int64_t(-30000),
                              int64_t(65535), int64_t(3000000000LL), int64_t(-2147483647)})
            for (size_t w : {kF, kD}) {
                // Each value is cut to the size of the row's type, so one list serves all six
                // types and also yields wrapped values. The number the routine should see is
                // rebuilt from the staged bytes.
                const QZFloatImage bytes = integerBytes(value, row.bytes);
                uint64_t raw = 0;
                for (size_t k = 0; k < row.bytes; ++k) raw |= uint64_t(bytes[k]) << (8 * k);
                const int bits = int(8 * row.bytes);
                // With the top bit set, a signed type stands for the raw value less two to the
                // power of its bits. For example, 200 as i8 is staged as C8 and wants 200 - 256 =
                // -56, while the same byte as u8 wants 200. The sum is done in 64 bits, so the
                // 32-bit case does not overflow.
                const double host = row.isSigned && (raw >> (bits - 1)) ? double(int64_t(raw) - (int64_t(1) << bits))
                                                                        : double(raw);
                checks.push_back({stage(bytes, 0) + QZFormat("    JSR _%s%s\n", row.type, w == kF ? "ToFp" : "ToDp") +
                                      printStaged(w),
                                  hexText(encode(host, w))});
            }
    runChecks(checks);
}

TEST(FloatRuntime, FloatsTruncateToInt32AndChangeFormat) {
    std::vector<Check> checks;
    for (double a : {2.75, -2.75, 0.0, 1e12, -1e12, 65536.5}) {
        const QZFloatImage image = encode(a, kF);
        const double x = decode(image, kF);
        // The bounds match those of the signed truncation test: 1e12 and -1e12 want 0, and 65536.5
        // wants 65536, printed as 00000100 with the low byte first.
        const int64_t truncated = x >= 2147483648.0 || x <= -2147483649.0 ? 0 : int64_t(x);
        std::string want;
        for (int k = 0; k < 4; ++k) want += QZFormat("%02X", uint8_t(uint64_t(truncated) >> (8 * k)));
        checks.push_back({stage(image, 0) + "    JSR _fpToI32\n" + printStaged(4), want});
        checks.push_back({stage(image, 0) + "    JSR _fpToDp\n" + printStaged(kD), hexText(encode(x, kD))});
        // Dividing by three gives the nonzero cases an endless binary fraction, so narrowing the
        // double has digits to round off instead of copying a value that fits.
        const QZFloatImage wide = encode(a / 3.0, kD);
        checks.push_back({stage(wide, 0) + "    JSR _dpToFp\n" + printStaged(kF),
                          hexText(encode(decode(wide, kD), kF))});
    }
    runChecks(checks);
}

// Text conversions: the text goes to or comes from the buffer whose address is in $85/$86.
TEST(FloatRuntime, TextConversionsRoundTrip) {
    std::string code;
    std::string want;
    const char* const setBuffer = "    LDA #<qzt_text\n    STA $85\n    LDA #>qzt_text\n    STA $86\n";
    // Copies characters to the output port up to the zero byte. Y is eight bits wide, so the BNE
    // falls through when it wraps and the loop ends after 256 characters even without a zero. The
    // text is a format string whose four numbers are all the case's label, which keeps the branch
    // targets of different cases apart.
    const char* const printText = "    LDY #$00\n.print%d:\n    LDA qzt_text,Y\n    BEQ .printed%d\n    STA $D5F0\n"
                                  "    INY\n    BNE .print%d\n.printed%d:\n    JSR qzt_newline\n";
    int label = 0;
    for (const auto& [routine, w, value, text] :
         std::vector<std::tuple<const char*, size_t, double, const char*>>{
             {"fp2Asc", kF, 2.5, "2.5"}, {"fp2Asc", kF, -0.125, "-0.125"}, {"dp2Asc", kD, 1234.5678, "1234.5678"}}) {
        code += setBuffer + stage(encode(value, w), 0) + QZFormat("    JSR _%s\n", routine);
        code += QZFormat(printText, label, label, label, label);
        ++label;
        want += std::string(text) + "\n";
    }
    for (const auto& [routine, w, literal] :
         std::vector<std::tuple<const char*, size_t, const char*>>{{"asc2fp", kF, "qzt_literal_f"}, {"asc2dp", kD, "qzt_literal_d"}}) {
        code += QZFormat("    LDA #<%s\n    STA $85\n    LDA #>%s\n    STA $86\n    JSR _%s\n", literal, literal, routine);
        code += printStaged(w);
        // These values must agree with the two literals assembled below: "-42.5" for the float and
        // "0.1" for the double.
        want += hexText(encode(w == kF ? -42.5 : 0.1, w)) + "\n";
    }
    // The buffer and the literals follow the RTS, so they are never run as code.
    RuntimeRun run = runBanked(withRuntime("_qz_main:\n" + code + "    RTS\nqzt_text: .space 40\n"
                                           "qzt_literal_f: .string \"-42.5\"\nqzt_literal_d: .string \"0.1\"\n"));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

// Generated code banks (".org" into the window) come before the runtime banks in the combined
// program: the runtime's bank symbols must still name the banks the image loads them into.
TEST(FloatRuntime, RuntimeBanksFollowGeneratedCodeBanks) {
    // Two calls nest here: main enters qzt_banked in bank 1 through _qcall, and that routine calls
    // the _fpAdd thunk, which switches on to the float bank. The operands wait in zero page
    // meanwhile. A bank symbol that left the two generated banks out of its count would send the
    // thunk to the wrong code; the right sum is 3.75.
    const QZFloatImage a = encode(1.25, kF), b = encode(2.5, kF);
    std::string body = "_qz_main:\n" + stage(a, 0) + stage(b, kF) +
                       "    LDA #<qzt_banked\n    STA _qcall_vec\n    LDA #>qzt_banked\n    STA _qcall_vec+1\n"
                       "    LDA #$01\n    STA _qc_bank\n    JSR _qcall\n" +
                       printStaged(kF) + "    RTS\n    .org $6000\nqzt_banked:\n    JSR _fpAdd\n    RTS\n"
                       "    .org $6000\nqzt_other_bank:\n    RTS\n";
    RuntimeRun run = runBanked(withRuntime(body));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, hexText(encode(decode(a, kF) + decode(b, kF), kF)) + "\n");
}

// Every routine file asks for the service of its own name, with the number the simulator uses.
TEST(FloatRuntime, EachRoutineFileNamesItsService) {
// The service list is a macro that applies its argument to each row; this one turns a row into its
// name as text and its number, and drops the equate.
#define QZT_SERVICE_ROW(name, number, equate) {#name, number},
    const std::vector<std::pair<std::string, int>> services = {QZS_HOST_SERVICES(QZT_SERVICE_ROW)};
#undef QZT_SERVICE_ROW
    const std::string trig = treeFile("support/6502/asm/float/fpTrig.asm");
    for (const auto& [name, number] : services) {
        const bool isTrig = name == "fpSin" || name == "fpCos" || name == "fpTan" || name == "fpAtan";
        // The file's directory is worked out from the name. "Dp" inside it catches conversions
        // such as i8ToDp, the leading "dp" catches dpAdd and dpToFp, and asc2dp matches neither,
        // so it is named outright.
        const bool isDouble = name.find("Dp") != std::string::npos || name.rfind("dp", 0) == 0 || name == "asc2dp";
        const std::string text =
            isTrig ? trig : treeFile(QZFormat("support/6502/asm/%s/%s.asm", isDouble ? "double" : "float", name));
        // The match is exact: the load of the number must be the line right after the label, with
        // four spaces and two upper-case hex digits. Anything put between them in a routine file,
        // even a comment, fails this test.
        const std::string entry = QZFormat("%s:\n    LDA #$%02X\n", name, number);
        EXPECT_NE(text.find(entry), std::string::npos) << name;
    }
}

}  // namespace
