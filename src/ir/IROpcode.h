// The IR opcode set, written once as data. Every other piece that needs an opcode's mnemonic,
// whether it ends a block or whether it touches memory derives it from QZ_IR_OPCODES below: the
// enumeration, the printer's mnemonics, the reader's name table and the verifier's memory rules.
#pragma once

#include <cstdint>
#include <string_view>

// X(name, number, isTerminator, touchesMemory)
#define QZ_IR_OPCODES(X)                 \
    X(Const, 0, false, false)            \
    X(Copy, 1, false, false)             \
    X(Add, 2, false, false)              \
    X(Sub, 3, false, false)              \
    X(Mul, 4, false, false)              \
    X(SDiv, 5, false, false)             \
    X(UDiv, 6, false, false)             \
    X(SRem, 7, false, false)             \
    X(URem, 8, false, false)             \
    X(Neg, 9, false, false)              \
    X(FAdd, 10, false, false)            \
    X(FSub, 11, false, false)            \
    X(FMul, 12, false, false)            \
    X(FDiv, 13, false, false)            \
    X(FNeg, 14, false, false)            \
    X(And, 15, false, false)             \
    X(Or, 16, false, false)              \
    X(Xor, 17, false, false)             \
    X(Not, 18, false, false)             \
    X(Shl, 19, false, false)             \
    X(LShr, 20, false, false)            \
    X(AShr, 21, false, false)            \
    X(Rol, 22, false, false)             \
    X(Ror, 23, false, false)             \
    X(SExt, 24, false, false)            \
    X(ZExt, 25, false, false)            \
    X(Trunc, 26, false, false)           \
    X(Bitcast, 27, false, false)         \
    X(IntToPtr, 28, false, false)        \
    X(PtrToInt, 29, false, false)        \
    X(FpToSI, 30, false, false)          \
    X(FpToUI, 31, false, false)          \
    X(SIToFp, 32, false, false)          \
    X(UIToFp, 33, false, false)          \
    X(FpExt, 34, false, false)           \
    X(FpTrunc, 35, false, false)         \
    X(ClassDowncast, 36, false, false)   \
    X(ClassDowncastFailable, 37, false, false) \
    X(ICmp, 38, false, false)            \
    X(FCmp, 39, false, false)            \
    X(Select, 40, false, false)          \
    X(Load, 41, false, true)             \
    X(Store, 42, false, true)            \
    X(LoadVolatile, 43, false, true)     \
    X(StoreVolatile, 44, false, true)    \
    X(MemCopy, 45, false, true)          \
    X(MemSet, 46, false, true)           \
    X(AddrOf, 47, false, false)          \
    X(AggBuild, 48, false, false)        \
    X(AggExtract, 49, false, false)      \
    X(AggInsert, 50, false, false)       \
    X(AggLoad, 51, false, true)          \
    X(AggStore, 52, false, true)         \
    X(FieldAddr, 53, false, false)       \
    X(ElementAddr, 54, false, false)     \
    X(Branch, 55, true, false)           \
    X(CondBranch, 56, true, false)       \
    X(Switch, 57, true, false)           \
    X(Return, 58, true, false)           \
    X(IndirectBranch, 59, true, false)   \
    X(Unreachable, 60, true, false)      \
    X(Call, 61, false, true)             \
    X(CallIndirect, 62, false, true)     \
    X(CallCloaked, 63, false, true)      \
    X(CallBanked, 64, false, true)       \
    X(CallBankedIndirect, 65, false, true) \
    X(VTblDispatch, 66, false, true)     \
    X(Phi, 67, false, false)             \
    X(Retain, 68, false, true)           \
    X(Release, 69, false, true)          \
    X(Autorelease, 70, false, true)      \
    X(WeakRegister, 71, false, true)     \
    X(WeakUnregister, 72, false, true)   \
    X(WeakLoad, 73, false, true)         \
    X(BankSave, 74, false, false)        \
    X(BankRestore, 75, false, false)     \
    X(BankSelectFor, 76, false, false)   \
    X(Asm, 77, false, true)              \
    X(DbgValue, 78, false, false)

// Each enumerator takes its written number, so the enum and the raw uint16_t an instruction stores
// convert without a lookup. The reader tests for calls by the range Call to CallBankedIndirect, 61
// to 65: a change of numbers must keep those five together with nothing else between them.
enum class QZIROpcode : uint16_t {
#define QZ_IR_OPCODE_ENUM(name, number, term, mem) name = number,
    QZ_IR_OPCODES(QZ_IR_OPCODE_ENUM)
#undef QZ_IR_OPCODE_ENUM
};

// The mnemonic views a string literal, so a copy of the entry can be kept freely.
struct QZIROpcodeInfo {
    std::string_view mnemonic;
    bool isTerminator;
    bool touchesMemory;
};

// Filled in list order; the written number is not used here. That is why density is checked below:
// entry 41 is Load only because forty-one entries precede it. Its row is "Load", false, true.
inline constexpr QZIROpcodeInfo QZIROpcodeTable[] = {
#define QZ_IR_OPCODE_INFO(name, number, term, mem) {#name, term, mem},
    QZ_IR_OPCODES(QZ_IR_OPCODE_INFO)
#undef QZ_IR_OPCODE_INFO
};

// One past the highest opcode: with 79 entries, 78 is the last valid number and the lookups below
// treat 79 as outside the set.
inline constexpr uint16_t QZIROpcodeCount = sizeof(QZIROpcodeTable) / sizeof(QZIROpcodeTable[0]);

// The table is indexed by opcode number; the numbers must run densely from 0.
constexpr bool QZIROpcodeTableIsDense() {
    // Walks the list at compile time, comparing each number with its position. Were Copy numbered
    // 2, the second check would compare 2 with 1 and return false; gaps, repeats and swapped lines
    // fail the same way.
    uint16_t expected = 0;
#define QZ_IR_OPCODE_CHECK(name, number, term, mem) \
    if (number != expected++) return false;
    QZ_IR_OPCODES(QZ_IR_OPCODE_CHECK)
#undef QZ_IR_OPCODE_CHECK
    return true;
}
// The count is tested as well because a list that lost its last entry would still be dense. Adding
// an opcode at the end means changing 79 here too.
static_assert(QZIROpcodeTableIsDense() && QZIROpcodeCount == 79);

constexpr uint16_t QZIROpcodeNumber(QZIROpcode opcode) { return static_cast<uint16_t>(opcode); }

// The range test comes first and guards the table access, so a number outside the set is not a
// terminator. Numbers 55 to 60 give true.
constexpr bool QZIROpcodeIsTerminator(uint16_t opcode) {
    return opcode < QZIROpcodeCount && QZIROpcodeTable[opcode].isTerminator;
}

// True for calls, Retain, Release and Asm as well as for loads and stores. AddrOf, FieldAddr and
// ElementAddr give false, as does a number outside the set.
constexpr bool QZIROpcodeTouchesMemory(uint16_t opcode) {
    return opcode < QZIROpcodeCount && QZIROpcodeTable[opcode].touchesMemory;
}

// The opcode's mnemonic, or "?" for a number outside the set.
constexpr std::string_view QZIROpcodeMnemonic(uint16_t opcode) {
    return opcode < QZIROpcodeCount ? QZIROpcodeTable[opcode].mnemonic : std::string_view("?");
}

// Compare predicates, carried by ICmp and FCmp.
enum class QZIRICmpPredicate : uint8_t { EQ = 0, NE, SLT, SGT, SLE, SGE, ULT, UGT, ULE, UGE };
// Shares its numbers with the integer set: 2 is SLT there and OLT here. A stored predicate has a
// meaning only together with its opcode, and the 0 an instruction starts with reads as EQ or OEQ.
enum class QZIRFCmpPredicate : uint8_t { OEQ = 0, ONE, OLT, OGT, OLE, OGE };

// Listed in the enum's order, so that a predicate's value is the index of its name: SLT is 2. A
// new predicate goes to the same place in both.
inline constexpr std::string_view QZIRICmpPredicateNames[] = {"EQ",  "NE",  "SLT", "SGT", "SLE",
                                                              "SGE", "ULT", "UGT", "ULE", "UGE"};
inline constexpr std::string_view QZIRFCmpPredicateNames[] = {"OEQ", "ONE", "OLT",
                                                              "OGT", "OLE", "OGE"};
