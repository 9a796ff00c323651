// _qcall and __qz_indcall: a callee in a code bank reached through the trampoline sees the same
// argument bytes as through a direct JSR, its registers come back unchanged, and the caller's
// code bank is selected again on return, also after nested cross-bank calls.
#include <gtest/gtest.h>

#include <string>

#include "RuntimeProgram.h"

namespace {

// Bank 1: prints its four argument bytes, its code bank and "/", returns A=$11 X=$22 Y=$33 and
// $89=$44. Bank 2: prints its arguments and bank, calls the bank-1 probe through _qcall with
// its own arguments, prints its bank again and returns A=$55 X=$66 Y=$77.
const char* const kProbes = R"(
    .org $6000
qzt_probe1:
    LDA +3,SP
    JSR qzt_hex
    LDA +4,SP
    JSR qzt_hex
    LDA +5,SP
    JSR qzt_hex
    LDA +6,SP
    JSR qzt_hex
    JSR qzt_space
    LDA __bank_code_reg
    JSR qzt_hex
    LDA #$2F
    STA $D5F0
    LDA #$44
    STA $89
    LDA #$11
    LDX #$22
    LDY #$33
    RTS

    .org $6000
qzt_probe2:
    LDA +3,SP
    JSR qzt_hex
    JSR qzt_space
    LDA __bank_code_reg
    JSR qzt_hex
    JSR qzt_space
    LDA +6,SP
    PHA
    LDA +6,SP
    PHA
    LDA +6,SP
    PHA
    LDA +6,SP
    PHA
    LDA #<qzt_probe1
    STA _qcall_vec
    LDA #>qzt_probe1
    STA _qcall_vec+1
    LDA #$01
    STA _qc_bank
    JSR _qcall
    PLA
    PLA
    PLA
    PLA
    JSR qzt_space
    LDA __bank_code_reg
    JSR qzt_hex
    LDA #$55
    LDX #$66
    LDY #$77
    RTS
)";

// Prints A, X, Y and $89 after a call, then the code bank.
const char* const kPrintResult = R"(
qzt_result:
    STX $C0
    STY $C1
    PHA
    JSR qzt_space
    PLA
    JSR qzt_hex
    LDA $C0
    JSR qzt_hex
    LDA $C1
    JSR qzt_hex
    LDA $89
    JSR qzt_hex
    JSR qzt_space
    LDA __bank_code_reg
    JSR qzt_hex
    JMP qzt_newline
)";

const char* const kPushArguments = "    LDA #$D4\n    PHA\n    LDA #$C3\n    PHA\n    LDA #$B2\n    PHA\n    LDA #$A1\n    PHA\n";
const char* const kDropArguments = "    PLA\n    PLA\n    PLA\n    PLA\n";

// _qz_main with the result printer and the probes after it.
RuntimeRun runAmongProbes(const std::string& main) {
    return runBankedMain(main, "", std::string(kPrintResult) + kProbes);
}

TEST(BankTrampoline, TheCalleeReadsTheSameArgumentsAsThroughADirectJsr) {
    std::string main = kPushArguments;
    main += "    LDA #<qzt_probe1\n    STA _qcall_vec\n    LDA #>qzt_probe1\n    STA _qcall_vec+1\n"
            "    LDA #$01\n    STA _qc_bank\n    JSR _qcall\n    JSR qzt_result\n";
    main += "    LDA #$00\n    STA $89\n    LDA #$01\n    STA __bank_code_reg\n    JSR qzt_probe1\n"
            "    PHA\n    LDA #$00\n    STA __bank_code_reg\n    PLA\n    JSR qzt_result\n";
    main += kDropArguments;
    RuntimeRun run = runAmongProbes(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "A1B2C3D4 01/ 11223344 00\nA1B2C3D4 01/ 11223344 00\n");
}

TEST(BankTrampoline, ANestedCrossBankCallReturnsToItsCallersBank) {
    std::string main = kPushArguments;
    main += "    LDA #<qzt_probe2\n    STA _qcall_vec\n    LDA #>qzt_probe2\n    STA _qcall_vec+1\n"
            "    LDA #$02\n    STA _qc_bank\n    JSR _qcall\n    JSR qzt_result\n";
    main += kDropArguments;
    RuntimeRun run = runAmongProbes(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "A1 02 A1B2C3D4 01/ 02 55667744 00\n");
}

TEST(BankTrampoline, IndirectCallsTakeTheirTargetFromZeroPage) {
    std::string main = kPushArguments;
    main += "    LDA #<qzt_probe1\n    STA $85\n    LDA #>qzt_probe1\n    STA $86\n"
            "    LDA #$01\n    STA _qc_bank\n    JSR __qz_indcall\n    JSR qzt_result\n";
    // bank 0: a target in main memory, called without touching the code bank
    main += "    LDA #<qzt_plain\n    STA $85\n    LDA #>qzt_plain\n    STA $86\n"
            "    LDA #$00\n    STA _qc_bank\n    JSR __qz_indcall\n    JSR qzt_result\n";
    main += kDropArguments;
    main += "    RTS\nqzt_plain:\n    LDA +6,SP\n    JSR qzt_hex\n    LDA #$01\n    LDX #$02\n    LDY #$03\n";
    RuntimeRun run = runAmongProbes(main);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "A1B2C3D4 01/ 11223344 00\nD4 01020344 00\n");
}

TEST(BankTrampoline, RunawayCrossBankRecursionStopsWithAMessage) {
    // a banked routine that calls itself through the trampoline without end
    std::string main = "    LDA #<qzt_forever\n    STA _qcall_vec\n    LDA #>qzt_forever\n    STA _qcall_vec+1\n"
                       "    LDA #$03\n    STA _qc_bank\n    JSR _qcall\n";
    std::string body = "_qz_main:\n" + main + "    RTS\n" + kPrintResult + kProbes +
                       "\n    .org $6000\nqzt_forever:\n    LDA #<qzt_forever\n    STA _qcall_vec\n"
                       "    LDA #>qzt_forever\n    STA _qcall_vec+1\n    LDA #$03\n    STA _qc_bank\n"
                       "    JSR _qcall\n    RTS\n";
    RuntimeRun run = runBanked(corpusProgram("", body));
    ASSERT_EQ(run.assemblerStatus, 0) << run.assemblerErrors;
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qz: cross-bank calls nested too deep\n");
}

}  // namespace
