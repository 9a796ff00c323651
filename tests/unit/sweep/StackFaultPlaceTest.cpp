#include <gtest/gtest.h>

#include "programs/corpus_sweep/StackFaultPlace.h"

namespace {

// A listing as qza writes it: the runtime in main memory, then the program's unbanked function,
// its data, two code banks at $6000, and a named bank of the runtime (whose lines the listing's
// counter does not follow).
const char* const kListing =
    "       2400          .org $2400\n"
    "                     _qcall:\n"
    "  2400               LDX qzrt_qcall_depth\n"
    "  2403               RTS\n"
    "                     _qz_main:\n"
    "                     .part function 'main' (m.qz:9:1)\n"
    "  2404               PSH #2\n"
    "                     .loop:\n"
    "  2406               JSR _qcall\n"
    "  2409               RTS\n"
    "  240A               _g: .byte $00\n"
    "                     \n"
    "       6000          .org $6000\n"
    "                     _down:\n"
    "  6000               PSH #4\n"
    "                     _down__bb_entry:\n"
    "  6002               JSR _qcall\n"
    "  6005               RTS\n"
    "       6000          .org $6000\n"
    "                     _Walker$step:\n"
    "  6000               PSH #0\n"
    "  6002               RTS\n"
    "                     .bank fpRuntime\n"
    "                     fpAdd:\n"
    "  6003               STA $D5F2\n";

bool isFunction(const std::string& name) { return name == "_qz_main" || name == "_down" || name == "_Walker$step"; }

}  // namespace

// qzs's line gives the address and, in the code window, the bank; the labels of the listing
// then name the function whose code holds the address, in that bank: also at a block's label
// (its function's label is further up), never a label of the runtime or of another bank.
TEST(StackFaultPlace, TheFunctionHoldingTheAddressInItsBank) {
    const auto program = readListing(kListing, 0x6000, 0x9FFF);
    struct Case {
        const char* simulatorLine;
        const char* function;  // null: none
    } cases[] = {
        {"qzs: hardware stack overflow at $2406 (JSR with S=$01)", "_qz_main"},
        {"qzs: hardware stack overflow at $2404 (PSH with S=$01)", "_qz_main"},
        {"qzs: hardware stack overflow at $6002 in code bank 1 (JSR with S=$00)", "_down"},
        {"qzs: hardware stack underflow at $6002 in code bank 2 (RTS with S=$FF)", "_Walker$step"},
        {"qzs: hardware stack overflow at $6000 in code bank 2 (PSH with S=$04)", "_Walker$step"},
        // An endless loop stopped by the instruction budget or by its time running out.
        {"qzs: instruction budget of 1000 exhausted at $6002 in code bank 1 (raise it with -l N)", "_down"},
        {"qzs: stopped by SIGXCPU (its processor time ran out) after 99 instructions at $2406", "_qz_main"},
        // The runtime's code, below every function of the program.
        {"qzs: hardware stack overflow at $2400 (LDX with S=$00)", nullptr},
        // The runtime's own bank (3), whose labels the listing cannot place.
        {"qzs: hardware stack overflow at $6003 in code bank 3 (PHA with S=$00)", nullptr},
        // Bank 0 of the window is main memory, where no function of this listing lies.
        {"qzs: hardware stack overflow at $6002 (JSR with S=$00)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.simulatorLine);
        const auto fault = stackFaultIn(std::string("first line\n") + c.simulatorLine + "\n");
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->line, c.simulatorLine);
        const auto label = functionLabelHolding(program, *fault, isFunction);
        EXPECT_EQ(label.value_or("<none>"), c.function ? c.function : "<none>");
    }
    EXPECT_FALSE(stackFaultIn("qzs: BRK at $6000 with no IRQ handler (vector $FFFE is $0000)\n"));
    EXPECT_FALSE(stackFaultIn(""));
}

// qzs's second line lists the JSRs whose return addresses were on the stack, innermost first,
// each with its bank; each names the function that made the call, a trampoline of the runtime
// none. A malformed list gives no calls, and the fault still stands.
TEST(StackFaultPlace, TheCallsOnTheStackNameTheirCallers) {
    const auto program = readListing(kListing, 0x6000, 0x9FFF);
    const auto fault = stackFaultIn(
        "qzs: hardware stack overflow at $6000 in code bank 2 (PSH with S=$04)\n"
        "qzs: calls on the stack: $6002 in code bank 1, $2400, $2406\n");
    ASSERT_TRUE(fault);
    ASSERT_EQ(fault->calls.size(), 3u);
    std::vector<std::string> callers;
    for (const auto& call : fault->calls)
        callers.push_back(functionLabelHolding(program, call, isFunction).value_or("<none>"));
    EXPECT_EQ(callers, (std::vector<std::string>{"_down", "<none>", "_qz_main"}));
    EXPECT_EQ(fault->calls[0].bank, 1u);
    EXPECT_EQ(fault->calls[2].address, 0x2406);
    for (const char* malformed : {"qzs: calls on the stack: $60", "qzs: calls on the stack: $6002 in code bank x",
                                  "qzs: calls on the stack: $6002 $2400"}) {
        const auto withBadList =
            stackFaultIn(std::string("qzs: hardware stack overflow at $6000 (PSH with S=$04)\n") + malformed + "\n");
        ASSERT_TRUE(withBadList) << malformed;
        EXPECT_TRUE(withBadList->calls.empty()) << malformed;
    }
}

// A stop of the runtime: its own line, then qzs's list of the calls; the innermost call (into the
// runtime's routine) is the place, made by the qz function that stopped. Without a list, or with
// a fault line, it is no runtime stop.
TEST(StackFaultPlace, ARuntimeStopStandsAtItsInnermostCall) {
    const auto program = readListing(kListing, 0x6000, 0x9FFF);
    const auto stop = runtimeStopIn(
        "qz: 'Shape.area' called on a null pointer\n"
        "qzs: calls on the stack: $6002 in code bank 1, $2406\n");
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->line, "qz: 'Shape.area' called on a null pointer");
    EXPECT_EQ(functionLabelHolding(program, *stop, isFunction).value_or("<none>"), "_down");
    ASSERT_EQ(stop->calls.size(), 1u);
    EXPECT_EQ(stop->calls[0].address, 0x2406);
    EXPECT_FALSE(runtimeStopIn("qz: heap out of memory\n"));
    EXPECT_FALSE(runtimeStopIn("qzs: hardware stack overflow at $6000 (PSH with S=$04)\n"
                               "qzs: calls on the stack: $6002 in code bank 1\n"));
}

// The chain of callers is condensed wherever calls repeat: one function in a row (a recursion),
// and a round of two or more functions calling each other, shown outermost first as the calls
// go round. A round that covers more calls wins over a shorter one inside it; the calls before
// and after a round keep their places.
TEST(StackFaultPlace, RepeatedCallsAndRoundsAreShownOnceWithTheirCount) {
    auto repeated = [](std::vector<std::string> round, size_t times) {
        std::vector<std::string> calls;
        for (size_t k = 0; k < times; ++k) calls.insert(calls.end(), round.begin(), round.end());
        return calls;
    };
    auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        std::vector<std::string> callers;
        std::string chain;
    } cases[] = {
        {{}, ""},
        {{"'main'"}, " called from 'main'"},
        {joined(repeated({"'fib'"}, 40), {"'main'"}), " called from 'fib' 40 times <- 'main'"},
        // isEven's innermost call came from isOdd, which isEven called, and so on
        {joined(repeated({"'isOdd'", "'isEven'"}, 30), {"'main'"}),
         " called from round 'isEven' -> 'isOdd' 30 times <- 'main'"},
        // the round is taken from the innermost caller on; the call left over keeps its place
        {joined(joined({"'c'"}, repeated({"'a'", "'b'", "'c'"}, 5)), {"'run'", "'main'"}),
         " called from round 'b' -> 'a' -> 'c' 5 times <- 'c' <- 'run' <- 'main'"},
        // a round of one function called twice in a row each time: the longer round covers more
        {joined(repeated({"'f'", "'f'", "'g'"}, 4), {"'main'"}), " called from round 'g' -> 'f' -> 'f' 4 times <- 'main'"},
        {{"'a'", "'b'", "'a'", "'main'"}, " called from 'a' <- 'b' <- 'a' <- 'main'"},
    };
    for (const auto& c : cases) EXPECT_EQ(callerChainText(c.callers), c.chain);
}
