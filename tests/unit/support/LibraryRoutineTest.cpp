// The 6502 side of the qz library's host functions: _qzc_pf, _qzc_pd6 and _qzc_pd print as the
// reference harness's printf "%.6f" and "%.10f" do, the _qm_ math functions answer as the host's C
// library on the same values, and _qz_exit ends the run with its status.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "FloatImageText.h"
#include "RuntimeProgram.h"
#include "common/Format.h"
#include "frontend/FloatEncoding.h"

namespace {

// Pushes the image as a call's argument (most significant byte first), calls the routine and
// drops the argument.
std::string callWith(const std::string& routine, const QZFloatImage& image) {
    std::string code;
    for (size_t k = image.size(); k-- > 0;) code += QZFormat("    LDA #$%02X\n    PHA\n", image[k]);
    code += "    JSR " + routine + "\n";
    for (size_t k = 0; k < image.size(); ++k) code += "    PLA\n";
    return code;
}

std::string printed(const char* format, double value) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

const std::vector<double> kValues = {0.0,     -0.0,       1.5,       -2.25,  3.14159265358979, 1234567.891,
                                     0.1,     1e10,       123.456,   2.5e-7, 0.0000004,        -99.9999999,
                                     65535.5, 4294967296.0, 1e14,    -1e-12};

TEST(LibraryRoutines, FloatsPrintWithSixDecimals) {
    std::string main, want;
    for (double v : kValues) {
        const QZFloatImage image = QZFloatEncoding::encodeDouble(v);
        main += callWith("__qzc_pf", image) + "    JSR qzt_newline\n";
        want += printed("%.6f", QZFloatEncoding::decodeData(image)) + "\n";
    }
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

// "%lf" prints a double with ten decimals and "%f" with six (a float comes to printf as a
// double): a double's digits past a float's precision show in both.
TEST(LibraryRoutines, DoublesPrintWithTenOrSixDecimals) {
    for (const auto& [routine, format] : {std::pair{"__qzc_pd", "%.10f"}, std::pair{"__qzc_pd6", "%.6f"}}) {
        std::string main, want;
        for (double v : kValues) {
            const QZFloatImage image = QZFloatEncoding::encodeDoubleDouble(v);
            main += callWith(routine, image) + "    JSR qzt_newline\n";
            want += printed(format, QZFloatEncoding::decodeDoubleData(image)) + "\n";
        }
        RuntimeRun run = runBankedMain(main);
        EXPECT_EQ(run.status, 0) << routine << run.err;
        EXPECT_EQ(run.out, want) << routine;
    }
}

// A value past the range is an infinity whichever mark its image carries: the infinity's, or the
// overflow's that a float's or a double's own arithmetic leaves (and a float widened to a double
// keeps), each with its sign.
TEST(LibraryRoutines, NotANumberAndInfinitiesPrintAsWords) {
    auto marked = [](uint8_t flags, size_t size) {
        QZFloatImage image(size, 0);
        image[0] = flags;
        return image;
    };
    using E = QZFloatEncoding;
    for (const auto& [routine, size] : {std::pair{"__qzc_pf", E::kFloatSize}, std::pair{"__qzc_pd6", E::kDoubleSize},
                                        std::pair{"__qzc_pd", E::kDoubleSize}}) {
        std::string main;
        for (uint8_t flags : {E::kNaNFlag, E::kInfinityFlag, uint8_t(E::kInfinityFlag | E::kSignFlag), E::kOverflowFlag,
                              uint8_t(E::kOverflowFlag | E::kSignFlag)})
            main += callWith(routine, marked(flags, size)) + "    JSR qzt_newline\n";
        RuntimeRun run = runBankedMain(main);
        EXPECT_EQ(run.status, 0) << routine << run.err;
        EXPECT_EQ(run.out, "nan\ninf\n-inf\ninf\n-inf\n") << routine;
    }
}

// The double printers let their own calls use the argument's bytes once they are copied out: the
// caller finds its stack as it left it, the argument's place and the bytes above it, and the
// printing takes no byte below the argument and the return address (printf's deepest conversion).
TEST(LibraryRoutines, DoublePrintersLeaveTheCallersStackAsItWas) {
    // Below the byte the caller pushed: the argument's 8 bytes and the return address's 2.
    constexpr int kBelowTheCall = 1 + 8 + 2;
    for (const char* routine : {"__qzc_pd6", "__qzc_pd"}) {
        std::string main = "    LDA #$A7\n    PHA\n";
        main += "    TSX\n    STX $C8\n";
        // Six bytes of the page below the call, marked; none may change.
        std::string marked, checked;
        for (int below = kBelowTheCall; below < kBelowTheCall + 6; ++below) {
            marked += QZFormat("    STA $0101-%d,X\n", below);
            checked += QZFormat("    CMP $0101-%d,X\n    BNE .wrong\n", below);
        }
        main += "    LDA #$5A\n" + marked;
        main += callWith(routine, QZFloatEncoding::encodeDoubleDouble(-2.5));
        main += "    LDX $C8\n    LDA #$5A\n" + checked + "    JSR qzt_newline\n";
        // S is where it was before the argument went on, and the byte above it is the caller's.
        main += "    TSX\n    TXA\n    CMP $C8\n    BNE .wrong\n    PLA\n    CMP #$A7\n    BNE .wrong\n";
        main += "    LDA #$6F\n    STA $D5F0\n    JMP .checked\n.wrong:\n    LDA #$78\n    STA $D5F0\n.checked:\n";
        RuntimeRun run = runBankedMain(main);
        EXPECT_EQ(run.status, 0) << routine << run.err;
        EXPECT_EQ(run.out, std::string(std::strcmp(routine, "__qzc_pd") == 0 ? "-2.5000000000" : "-2.500000") + "\no")
            << routine;
    }
}

TEST(LibraryRoutines, MathFunctionsMatchTheHost) {
    struct Row {
        const char* name;
        double (*host)(double);
        bool isDouble;
    };
    const std::vector<Row> rows = {{"__qm_sqrtf", std::sqrt, false}, {"__qm_sinf", std::sin, false},
                                   {"__qm_cosf", std::cos, false},   {"__qm_tanf", std::tan, false},
                                   {"__qm_atanf", std::atan, false}, {"__qm_sqrt", std::sqrt, true},
                                   {"__qm_lnf", std::log, false},    {"__qm_expf", std::exp, false},
                                   {"__qm_ln", std::log, true},      {"__qm_exp", std::exp, true},
                                   {"__qm_sin", std::sin, true},     {"__qm_cos", std::cos, true},
                                   {"__qm_tan", std::tan, true},     {"__qm_atan", std::atan, true}};
    std::string main, want;
    for (const Row& row : rows)
        for (double v : {0.5, 2.0, 10.0}) {
            if (row.isDouble) {
                const QZFloatImage image = QZFloatEncoding::encodeDoubleDouble(v);
                main += callWith(row.name, image) + printStaged(8);
                want += hexText(QZFloatEncoding::encodeDoubleDouble(row.host(QZFloatEncoding::decodeDoubleData(image)))) +
                        "\n";
            } else {
                const QZFloatImage image = QZFloatEncoding::encodeDouble(v);
                main += callWith(row.name, image) + printStaged(5);
                want += hexText(QZFloatEncoding::encodeDouble(row.host(QZFloatEncoding::decodeData(image)))) + "\n";
            }
        }
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

// The double forms keep double precision: sin(1) is 0.841470984807897, which a detour through
// the 5-byte float would give as 0.84147096.., and sin^2 + cos^2 comes back as exactly 1.
TEST(LibraryRoutines, DoubleTrigonometryKeepsDoublePrecision) {
    const QZFloatImage one = QZFloatEncoding::encodeDoubleDouble(1.0);
    RuntimeRun run =
        runBankedMain(callWith("__qm_sin", one) + printStaged(8) + callWith("__qm_cos", one) + printStaged(8));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, hexText(QZFloatEncoding::encodeDoubleDouble(std::sin(1.0))) + "\n" +
                           hexText(QZFloatEncoding::encodeDoubleDouble(std::cos(1.0))) + "\n");
}

// pow(x, y): x is the first argument (nearest the return address), y follows it.
TEST(LibraryRoutines, PowerTakesBothArgumentsInOrder) {
    std::string main, want;
    for (const auto& [x, y] : std::vector<std::pair<double, double>>{{2.0, 10.0}, {10.0, -2.0}, {9.0, 0.5}}) {
        QZFloatImage floats = QZFloatEncoding::encodeDouble(x), floatY = QZFloatEncoding::encodeDouble(y);
        floats.insert(floats.end(), floatY.begin(), floatY.end());
        main += callWith("__qm_powf", floats) + printStaged(5);
        want += hexText(QZFloatEncoding::encodeDouble(std::pow(x, y))) + "\n";
        QZFloatImage doubles = QZFloatEncoding::encodeDoubleDouble(x), doubleY = QZFloatEncoding::encodeDoubleDouble(y);
        doubles.insert(doubles.end(), doubleY.begin(), doubleY.end());
        main += callWith("__qm_pow", doubles) + printStaged(8);
        want += hexText(QZFloatEncoding::encodeDoubleDouble(std::pow(x, y))) + "\n";
    }
    RuntimeRun run = runBankedMain(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, want);
}

TEST(LibraryRoutines, ExitEndsTheRunWithItsStatus) {
    RuntimeRun run = runBankedMain("    LDA #$07\n    PHA\n    JSR __qz_exit\n    LDA #$21\n    STA $D5F0\n");
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.out, "");
}

}  // namespace
