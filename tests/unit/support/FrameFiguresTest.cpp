// The 6502 frame figures a user reads: the frame a function takes (its ADD SP line), the size a
// refusal gives, and the note at each function on a cycle of calls. A value some call outlives
// takes one frame slot whether a loop carries it round the call or not, so a refusal's size
// goes on the series of the frames that fit; one level of a recursion through several functions
// is one trip round their cycle.
#include <gtest/gtest.h>

#include <string>

#include "CompileFor6502.h"

namespace {

// `count` accumulators of `type`, next to a u16 parameter, updated after a call: in a loop that
// also carries its u16 counter, or once, between two calls.
std::string accumulators(int count, const std::string& type, bool inLoop) {
    std::string text = "u32 ticks;\nvoid tick(u16 i) {\n    ticks = ticks + i;\n}\n" + type + " run(u16 n) {\n";
    std::string sum;
    for (int k = 0; k < count; ++k) {
        text += "    " + type + " a" + std::to_string(k) + " = 0;\n";
        sum += (k ? " + a" : "a") + std::to_string(k);
    }
    const std::string indent = inLoop ? "        " : "    ";
    const std::string step = inLoop ? "i" : "n";
    text += inLoop ? "    for (u16 i = 0; i < n; i++) {\n        tick(i);\n" : "    tick(n);\n";
    for (int k = 0; k < count; ++k)
        text += indent + "a" + std::to_string(k) + " = a" + std::to_string(k) + " + (" + type + ")" + step + " * " +
                std::to_string(k + 1) + ";\n";
    text += inLoop ? "    }\n" : "    tick(n);\n";
    return text + "    return " + sum + ";\n}\nvoid main() {\n    ticks = (u32)run(3);\n}\n";
}

// The bytes of the function's frame: the count of the ADD SP line right after its label, 0 when
// it has none.
int frameOf(const std::string& assembly, const std::string& function) {
    const std::string head = "\n_" + function + ":\n    ADD SP, #-";
    const size_t at = assembly.find(head);
    return at == std::string::npos ? 0 : std::stoi(assembly.substr(at + head.size()));
}

struct FrameCase {
    const char* what;
    std::string source;
    int frame;                // when it compiles
    const char* refusal;      // else the code generator's message
};

TEST(FrameFigures, AValueSomeCallOutlivesTakesOneSlotInALoopAsOutsideIt) {
    const char* remedy = " exceeds 119-byte budget; make some of its locals globals, pass fewer parameter bytes, or "
                         "split the function into smaller functions";
    const std::string tooManyU32 = std::string("qz6502: function 'run' SP frame 118 + params 2 = 120") + remedy;
    const std::string tooManyDoubles = std::string("qz6502: function 'run' SP frame 122 + params 2 = 124") + remedy;
    const FrameCase cases[] = {
        // Four bytes an accumulator, two for the loop's counter.
        {"14 u32 in a loop", accumulators(14, "u32", true), 58, nullptr},
        {"15 u32 in a loop", accumulators(15, "u32", true), 62, nullptr},
        {"15 u32 between two calls", accumulators(15, "u32", false), 60, nullptr},
        {"28 u32 in a loop", accumulators(28, "u32", true), 114, nullptr},
        {"28 u32 between two calls", accumulators(28, "u32", false), 112, nullptr},
        {"29 u32 in a loop", accumulators(29, "u32", true), 0, tooManyU32.c_str()},
        // Eight bytes a double.
        {"8 doubles in a loop", accumulators(8, "double", true), 66, nullptr},
        {"8 doubles between two calls", accumulators(8, "double", false), 64, nullptr},
        {"14 doubles in a loop", accumulators(14, "double", true), 114, nullptr},
        {"15 doubles in a loop", accumulators(15, "double", true), 0, tooManyDoubles.c_str()},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Compiled compiled = compileFor6502(c.source);
        if (c.refusal) {
            EXPECT_TRUE(compiled.assembly.empty());
            EXPECT_EQ(compiled.problem, std::string("code generator: ") + c.refusal);
            continue;
        }
        ASSERT_FALSE(compiled.assembly.empty()) << compiled.problem;
        EXPECT_EQ(frameOf(compiled.assembly, "run"), c.frame);
    }
}

// A recursive-descent parser: expr -> sum -> term -> atom -> expr, one trip a bracket.
const char* const kParser =
    "u8 text[40];\n"
    "u16 at;\n"
    "u16 atom() {\n"
    "    if (text[at] == 40) {\n"
    "        at = at + 1;\n"
    "        u16 inner = expr();\n"
    "        at = at + 1;\n"
    "        return inner;\n"
    "    }\n"
    "    u16 digit = text[at] - 48;\n"
    "    at = at + 1;\n"
    "    return digit;\n"
    "}\n"
    "u16 term() {\n"
    "    u16 value = atom();\n"
    "    while (text[at] == 42) {\n"
    "        at = at + 1;\n"
    "        value = value * atom();\n"
    "    }\n"
    "    return value;\n"
    "}\n"
    "u16 sum() {\n"
    "    u16 value = term();\n"
    "    while (text[at] == 43) {\n"
    "        at = at + 1;\n"
    "        value = value + term();\n"
    "    }\n"
    "    return value;\n"
    "}\n"
    "u16 expr() {\n"
    "    return sum();\n"
    "}\n"
    "void main() {\n"
    "    at = expr();\n"
    "}\n";

// A visitor: accept -> eval -> visitAdd -> accept through a method table, and a function that
// calls itself twice a level (fib), beside one (walk) that lies on two cycles: itself, and
// walk -> hop -> walk, the costlier, which its note names.
const char* const kVisitorAndFib =
    "class Node {\n"
    "    u16 value;\n"
    "    Node@ left;\n"
    "    Node@ right;\n"
    "    u16 accept(Visitor@ v) {\n"
    "        return v.visitLeaf(self);\n"
    "    }\n"
    "}\n"
    "class Add : Node {\n"
    "    u16 accept(Visitor@ v) {\n"
    "        return v.visitAdd(self);\n"
    "    }\n"
    "}\n"
    "class Visitor {\n"
    "    u16 visitLeaf(Node@ n) {\n"
    "        return n.value;\n"
    "    }\n"
    "    u16 visitAdd(Node@ n) {\n"
    "        u16 l = n.left.accept(self);\n"
    "        return l + n.right.accept(self);\n"
    "    }\n"
    "}\n"
    "u16 fib(u16 n) {\n"
    "    if (n < 2) {\n"
    "        return n;\n"
    "    }\n"
    "    return fib(n - 1) + fib(n - 2);\n"
    "}\n"
    "u32 hop(u32 a, u32 b) {\n"
    "    return walk(a - 1) + b;\n"
    "}\n"
    "u32 walk(u32 n) {\n"
    "    if (n == 0) {\n"
    "        return 0;\n"
    "    }\n"
    "    if (n % 2 == 0) {\n"
    "        return walk(n - 1);\n"
    "    }\n"
    "    return hop(n, n);\n"
    "}\n"
    "void main() {\n"
    "    Node@ leaf = new Node();\n"
    "    Add@ add = new Add();\n"
    "    add.left = leaf;\n"
    "    add.right = leaf;\n"
    "    Visitor@ v = new Visitor();\n"
    "    u16 total = add.accept(v) + fib(5) + (u16)walk(5);\n"
    "    leaf.value = total;\n"
    "}\n";

TEST(FrameFigures, EachFunctionOnACycleOfCallsIsToldWhatOneTripRoundItTakes) {
    const Compiled parser = compileFor6502(kParser);
    ASSERT_FALSE(parser.assembly.empty()) << parser.problem;
    // atom: its return address; expr: its return address; sum and term: theirs and the 2-byte
    // value kept across their calls.
    EXPECT_EQ(parser.remarks,
              "3: note: each trip round the cycle of calls atom -> expr -> sum -> term -> atom takes 12 bytes of the "
              "256-byte hardware stack\n"
              "14: note: each trip round the cycle of calls term -> atom -> expr -> sum -> term takes 12 bytes of the "
              "256-byte hardware stack\n"
              "22: note: each trip round the cycle of calls sum -> term -> atom -> expr -> sum takes 12 bytes of the "
              "256-byte hardware stack\n"
              "30: note: each trip round the cycle of calls expr -> sum -> term -> atom -> expr takes 12 bytes of the "
              "256-byte hardware stack\n");

    const Compiled visitor = compileFor6502(kVisitorAndFib);
    ASSERT_FALSE(visitor.assembly.empty()) << visitor.problem;
    // A level of walk alone takes its return address and argument (6 bytes); the trip through
    // hop takes more, and is the one named.
    EXPECT_EQ(visitor.remarks,
              "10: note: each trip round the cycle of calls Add.accept -> Visitor.visitAdd -> Add.accept takes 23 "
              "bytes of the 256-byte hardware stack\n"
              "18: note: each trip round the cycle of calls Visitor.visitAdd -> Add.accept -> Visitor.visitAdd takes "
              "23 bytes of the 256-byte hardware stack\n"
              "23: note: each level of 'fib' takes 6 bytes of the 256-byte hardware stack\n"
              "29: note: each trip round the cycle of calls hop -> walk -> hop takes 16 bytes of the 256-byte "
              "hardware stack\n"
              "32: note: each trip round the cycle of calls walk -> hop -> walk takes 16 bytes of the 256-byte "
              "hardware stack\n");
}

}  // namespace

// Pushing and popping a software-stack frame costs each call about a hundred cycles: the warning
// stands where that adds up, at a function called in a loop or by one so called, or a recursive
// one, and at a frame of more than 256 bytes; not at a `main` that hands out the address of a
// local, nor at a function it calls once.
TEST(FrameFigures, TheSoftwareStackWarningStandsWhereItsCostAddsUp) {
    const std::string helpers = "void mark(u8@ p) {\n    p[0] = 1;\n}\n"
                                "void once() {\n    u8 used = 0;\n    mark(&used);\n}\n"
                                "void again() {\n    u8 used = 0;\n    mark(&used);\n}\n"
                                "void inner() {\n    u8 used = 0;\n    mark(&used);\n}\n"
                                "void outer() {\n    inner();\n}\n";
    const std::string down = "u8 down(u8 n) {\n    u8 used = n;\n    mark(&used);\n    if (n == 0) {\n"
                             "        return used;\n    }\n    return down(n - 1);\n}\n";
    // main runs once, and so does what it calls outside a loop: only main's large frame is told.
    const Compiled once = compileFor6502(helpers +
                                         "void main() {\n    u8 used = 0;\n    mark(&used);\n    once();\n"
                                         "    u8 wide[300];\n    mark(&wide[0]);\n}\n");
    ASSERT_FALSE(once.assembly.empty()) << once.problem;
    EXPECT_EQ(once.remarks, "19: warning: qz6502: function 'main' uses a software stack (301 bytes of locals kept in "
                            "memory don't fit ZP, and it calls other functions): each call pushes and pops that frame "
                            "in the [stack] region; a local that need not be one per call can be a global instead\n");
    const Compiled repeated = compileFor6502(helpers + down + "void main() {\n    for (u8 i = 0; i < 3; i++) {\n"
                                                       "        again();\n        outer();\n    }\n    down(3);\n}\n");
    ASSERT_FALSE(repeated.assembly.empty()) << repeated.problem;
    const std::string warning = " uses a software stack (1 bytes of locals kept in memory don't fit ZP, and it calls "
                                "other functions): each call pushes and pops that frame in the [stack] region; a local "
                                "that need not be one per call can be a global instead\n";
    EXPECT_EQ(repeated.remarks, "8: warning: qz6502: function 'again'" + warning +
                                    "12: warning: qz6502: function 'inner'" + warning +
                                    "19: warning: qz6502: function 'down'" + warning +
                                    "19: note: each level of 'down' takes 3 bytes of the 256-byte hardware stack\n");
}
