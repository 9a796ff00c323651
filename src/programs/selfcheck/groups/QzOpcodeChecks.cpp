// qz CPU opcode checks: the assembler's encoding of the extended processor's instructions
// (stack-relative modes, PSH/PLL, ADD SP, PHX/PHY/PLX/PLY, BRA) and the range errors for
// operands that do not fit, each case a short source assembled in-process by a fresh assembler.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../CheckGroups.h"
#include "../CheckReport.h"
#include "assembler/Assembler.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The bytes of the first segment, or nothing when no segment came back.
std::optional<Bytes> assemble(const std::string& source) {
    // A fresh assembler for each case keeps symbols and errors of one source out of the next.
    QAAssembler assembler;
    const auto segments = assembler.assembleSource(source, "test.asm");
    // Both tests are needed: the result may hold no list at all, or an empty one on which front()
    // would be undefined.
    if (!segments || segments->empty()) return std::nullopt;
    // Later segments are ignored, which suits the table: each encoding source has a single .org.
    return segments->front().data;
}

std::vector<std::string> assembleErrors(const std::string& source) {
    QAAssembler assembler;
    // The returned segments are dropped on purpose, as a range case is judged by its messages
    // alone.
    assembler.assembleSource(source, "test.asm");
    return assembler.errors();
}

// An encoding case expects bytes; a range case expects its first error to say "out of range"
// (and, where given, a second phrase too).
struct OpcodeCase {
    // Table rows fill these fields by position and mostly stop after the label, leaving the last
    // two at their defaults. A new field therefore belongs at the end, with a default of its own.
    const char* source;
    Bytes expected;
    const char* label;
    // Selects the runner: true sends the case to runRangeCase, which never reads the expected
    // bytes.
    bool rangeError = false;
    const char* alsoInFirstError = nullptr;
};

// Builds a rejected case with an empty byte list, so that a table row needs only its source, its
// label and perhaps a second phrase.
OpcodeCase range(const char* source, const char* label, const char* alsoInFirstError = nullptr) {
    return {source, {}, label, true, alsoInFirstError};
}

const std::vector<OpcodeCase>& cases() {
    // SP offsets and the ADD SP operand are signed bytes in two's complement: -1 is $FF, -128 is
    // $80, and -12 is 256 - 12 = 244 = $F4. That is why ADD SP, #200 is refused while PSH #255 is
    // accepted and only #300 is too large. BRA counts from the address after its two bytes: the
    // backward case has BRA at $2001, so start at $2000 lies $2000 - $2003 = -3, or $FD, away.
    // Forward, four one-byte NOPs separate $2002 from tgt at $2006, giving +4.
    static const std::vector<OpcodeCase> table = {
        {".org $2000\nLDA +5,SP\n", {0xB2, 0x05}, "LDA +5,SP → B2 05"},
        {".org $2000\nLDA -1,SP\n", {0xB2, 0xFF}, "LDA -1,SP → B2 FF"},
        {".org $2000\nLDA +127,SP\n", {0xB2, 0x7F}, "LDA +127,SP → B2 7F (max pos)"},
        {".org $2000\nLDA -128,SP\n", {0xB2, 0x80}, "LDA -128,SP → B2 80 (max neg)"},
        {".org $2000\nSTA +5,SP\n", {0x92, 0x05}, "STA +5,SP → 92 05"},
        {".org $2000\nLDX +3,SP\n", {0x42, 0x03}, "LDX +3,SP → 42 03"},
        {".org $2000\nSTX +4,SP\n", {0x02, 0x04}, "STX +4,SP → 02 04"},
        {".org $2000\nLDY +5,SP\n", {0x52, 0x05}, "LDY +5,SP → 52 05"},
        {".org $2000\nSTY +6,SP\n", {0x12, 0x06}, "STY +6,SP → 12 06"},
        {".org $2000\nADC +7,SP\n", {0x72, 0x07}, "ADC +7,SP → 72 07"},
        {".org $2000\nSBC +8,SP\n", {0xF2, 0x08}, "SBC +8,SP → F2 08"},
        {".org $2000\nCMP +9,SP\n", {0xD2, 0x09}, "CMP +9,SP → D2 09"},
        {".org $2000\nADD SP, #12\n", {0x22, 0x0C}, "ADD SP,#12 → 22 0C"},
        {".org $2000\nADD SP, #-12\n", {0x22, 0xF4}, "ADD SP,#-12 → 22 F4 (two's complement)"},
        {".org $2000\nPSH #12\n", {0x32, 0x0C}, "PSH #12 → 32 0C"},
        {".org $2000\nPLL #12\n", {0x62, 0x0C}, "PLL #12 → 62 0C"},
        {".org $2000\nPSH #255\n", {0x32, 0xFF}, "PSH #255 → 32 FF (max immediate)"},
        {".org $2000\nPHX\n", {0x44}, "PHX → 44"},
        {".org $2000\nPHY\n", {0x54}, "PHY → 54"},
        {".org $2000\nPLX\n", {0x64}, "PLX → 64"},
        {".org $2000\nPLY\n", {0x74}, "PLY → 74 (resolved from doc duplicate)"},
        {".org $2000\nBRA tgt\nNOP\nNOP\nNOP\nNOP\ntgt: NOP\n",
         {0x80, 0x04, 0xEA, 0xEA, 0xEA, 0xEA, 0xEA},
         "BRA tgt forward → 80 04 (offset = +4)"},
        {".org $2000\nstart: NOP\nBRA start\n", {0xEA, 0x80, 0xFD}, "BRA backward → 80 FD (offset = -3)"},
        {".org $2000\nLDA (+5,SP),Y\n", {0x03, 0x05}, "LDA (+5,SP),Y → 03 05"},
        {".org $2000\nSTA (+5,SP),Y\n", {0x13, 0x05}, "STA (+5,SP),Y → 13 05"},
        {".org $2000\nLDA (-1,SP),Y\n", {0x03, 0xFF}, "LDA (-1,SP),Y → 03 FF"},
        {".org $2000\nLDA +5,SP,X\n", {0x23, 0x05}, "LDA +5,SP,X → 23 05"},
        {".org $2000\nSTA +5,SP,X\n", {0x33, 0x05}, "STA +5,SP,X → 33 05"},
        {".org $2000\nLDA -1,SP,X\n", {0x23, 0xFF}, "LDA -1,SP,X → 23 FF"},
        {"N = 12\n.org $2000\nLDA (+(N + 7),SP),Y\n", {0x03, 0x13}, "LDA (+(N+7),SP),Y with N=12 → 03 13"},
        range(".org $2000\nLDA (+200,SP),Y\n", "LDA (+200,SP),Y rejected as out of range"),
        range(".org $2000\nLDA +200,SP\n", "LDA +200,SP rejected with signed-8-bit-out-of-range diagnostic",
              "signed-8-bit"),
        range(".org $2000\nLDA -200,SP\n", "LDA -200,SP rejected as out of range"),
        range(".org $2000\nADD SP, #200\n", "ADD SP,#200 rejected as out of range"),
        range(".org $2000\nPSH #300\n", "PSH #300 rejected as out of range"),
        range(".org $2000\nPLL #300\n", "PLL #300 rejected as out of range"),
        {"N = 12\n.org $2000\nLDA +(N + 7),SP\n", {0xB2, 0x13}, "LDA +(N+7),SP with N=12 → B2 13 (N+7=19=$13)"},
        {".org $2000\nmy_func:\n  PSH #4\n  LDA #$42\n  STA +6,SP\n  LDA +6,SP\n  PLL #4\n  RTS\n",
         {0x32, 0x04, 0xA9, 0x42, 0x92, 0x06, 0xB2, 0x06, 0x62, 0x04, 0x60},
         "complete PSH/SP-relative/PLL/RTS frame"},
    };
    return table;
}

// Every byte brings its own leading space, so {0xB2, 0x05} becomes " B2 05" and can follow
// "expected:" directly. An empty list gives an empty string.
std::string hexBytes(const Bytes& bytes) {
    std::string text;
    for (uint8_t b : bytes) text += QZFormat(" %02X", b);
    return text;
}

bool runEncodingCase(const OpcodeCase& c) {
    const auto produced = assemble(c.source);
    // The whole segment must match, length included, so an extra trailing byte fails the case. A
    // missing segment fails as well, before the comparison is reached.
    if (produced && *produced == c.expected) {
        QZCheckPrintf("  PASS: %s\n", c.label);
        return true;
    }
    // When no segment came back the actual line is printed without bytes.
    QZCheckPrintf("  FAIL: %s\n    expected:%s\n    actual:  %s\n", c.label, hexBytes(c.expected),
                  hexBytes(produced.value_or(Bytes{})));
    return false;
}

bool runRangeCase(const OpcodeCase& c) {
    const auto errors = assembleErrors(c.source);
    // Only the first error is read, so a different message reported ahead of the range error fails
    // the case. The empty test must come first because front() needs an element, and the null test
    // keeps find() from receiving a null pointer.
    const bool passed = !errors.empty() && errors.front().find("out of range") != std::string::npos &&
                        (!c.alsoInFirstError || errors.front().find(c.alsoInFirstError) != std::string::npos);
    QZCheckPrintf(passed ? "  PASS: %s\n" : "  FAIL: %s\n", c.label);
    return passed;
}

int32_t runQzOpcodeTests() {
    QZCheckPrint("\n  ── qz CPU opcodes ────────────────────────\n");
    int32_t failures = 0;
    // A failed case is counted and the loop goes on, so one run reports on the whole table.
    for (const auto& c : cases())
        if (!(c.rangeError ? runRangeCase(c) : runEncodingCase(c))) ++failures;
    return failures;
}

}  // namespace

QZ_CHECK_GROUP(QzOpcode, runQzOpcodeTests);
