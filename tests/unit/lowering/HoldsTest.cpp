// The references a caller holds so that an object outlives the place it was read from: the
// receiver of a method call, an object argument and the objects of a struct argument read from a
// global, a field, an element, through a pointer or a cast, or from a local whose address was
// handed on; the value of an inner assignment that an outer target takes
// too; the collection object a for-in walks. Each row lowers a program and reads the IR of `f`:
// the object passed to the call (or stored, or walked) is retained before and released after,
// and a row beside it whose place the callee cannot clear takes no such reference.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "LoweringTestSupport.h"

namespace {

// `run` has a stack receiver somewhere (`st.run()` in `s`), so it does not hold `self` itself and
// every caller that reads its receiver from a shared place must hold it.
const std::string kHead =
    "class Obj { u8 v; void run() { v = 1; } }\n"
    "void take(Obj@ o) { }\n"
    "void s() { Obj st; st.run(); }\n"
    "class Box { Obj@ o; }\n"
    "Obj@ g;\nObj@ ga[2];\nBox@ gb;\n";

// The lines of function `name` in the printed module.
std::vector<std::string> functionLines(const std::string& text, const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("  function " + name + "(", 0) == 0) inside = true;
        else if (inside && line == "  }") break;
        else if (inside) lines.push_back(line);
    }
    return lines;
}

size_t lineWith(const std::vector<std::string>& lines, const std::string& text, size_t from = 0) {
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].find(text) != std::string::npos) return i;
    return lines.size();
}

// Whether an argument of the first call of `callee` is retained before the call and released
// after it.
bool heldAroundCall(const std::vector<std::string>& lines, const std::string& callee) {
    const size_t call = lineWith(lines, "= Call @" + callee + ", [");
    if (call == lines.size()) return false;
    static const std::regex argument(R"(%\d+)");
    const std::string& text = lines[call];
    const std::string args = text.substr(text.find('['), text.find(']') - text.find('['));
    for (std::sregex_iterator it(args.begin(), args.end(), argument), end; it != end; ++it) {
        const std::string value = it->str();
        bool retained = false, released = false;
        for (size_t i = 0; i < call; ++i) retained |= lines[i].find("= Retain " + value + ",") != std::string::npos;
        for (size_t i = call + 1; i < lines.size(); ++i)
            released |= lines[i].find("= Release " + value + ",") != std::string::npos;
        if (retained && released) return true;
    }
    return false;
}

struct HoldCase {
    const char* what;
    const char* body;  // the program after kHead, defining f
    const char* callee;
    bool held;
};

const HoldCase kCallHolds[] = {
    {"a receiver read from a global", "void f() { g.run(); }\n", "Obj$run", true},
    {"a receiver read from an element", "void f() { ga[1].run(); }\n", "Obj$run", true},
    {"a receiver read from a field", "void f() { gb.o.run(); }\n", "Obj$run", true},
    {"a receiver read from a local whose address was handed on",
     "void f() { Obj@ l = new Obj(); Obj@@ pl = &l; l.run(); }\n", "Obj$run", true},
    {"a receiver in a plain local", "void f() { Obj@ l = new Obj(); l.run(); }\n", "Obj$run", false},
    {"an argument read from a global", "void f() { take(g); }\n", "take", true},
    {"an argument read from an element", "void f() { take(ga[0]); }\n", "take", true},
    {"an argument read from a field", "void f() { take(gb.o); }\n", "take", true},
    {"an argument read from a local whose address was handed on",
     "void f() { Obj@ l = new Obj(); Obj@@ pl = &l; take(l); }\n", "take", true},
    {"an argument in a plain local or parameter", "void f(Obj@ p) { Obj@ l = new Obj(); take(l); take(p); }\n",
     "take", false},
    {"a receiver read through a pointer", "void f(Obj@@ slot) { (@slot).run(); }\n", "Obj$run", true},
    {"a receiver cast from an untyped pointer", "void f(pointer p) { ( (Obj@)p).run(); }\n", "Obj$run", true},
    {"an argument read through a pointer", "void f(Obj@@ slot) { take(@slot); }\n", "take", true},
    {"an argument cast from an untyped pointer", "void f(pointer p) { take((Obj@)p); }\n", "take", true},
    {"an argument cast from a global", "void f() { take((Obj@)g); }\n", "take", true},
    {"an argument cast from a plain parameter", "void f(Obj@ p) { take((Obj@)p); }\n", "take", false},
};

}  // namespace

TEST(Holds, ACallHoldsWhatItsCalleeCouldFreeThroughThePlaceItWasReadFrom) {
    for (const auto& c : kCallHolds) {
        const auto lowered = lowerAnalysedSource(kHead + c.body);
        EXPECT_TRUE(lowered.verifierErrors.empty()) << c.what;
        EXPECT_EQ(c.held, heldAroundCall(functionLines(lowered.text, "f"), c.callee)) << c.what << "\n" << lowered.text;
    }
}

// `g1 = g2 = new Obj()`: g2 takes the new object's reference and g1 one of its own, so clearing
// either leaves the object to the other; `a = b = g` takes two references to a borrowed object.
TEST(Holds, EachTargetOfAnAssignmentChainTakesItsOwnReference) {
    const auto owned = lowerAnalysedSource(kHead + "Obj@ g2;\nvoid f() { g = g2 = new Obj(); }\n");
    const auto lines = functionLines(owned.text, "f");
    const size_t made = lineWith(lines, "= Call @_qzc_new_Obj");
    ASSERT_LT(made, lines.size()) << owned.text;
    const std::string value = lines[made].substr(lines[made].find('%'), lines[made].find(':') - lines[made].find('%'));
    size_t retains = 0;
    for (const auto& line : lines) retains += line.find("= Retain " + value + ",") != std::string::npos;
    EXPECT_EQ(1u, retains) << owned.text;

    const auto borrowed = lowerAnalysedSource(kHead + "void f() { Obj@ a; Obj@ b; a = b = g; }\n");
    size_t borrowedRetains = 0;
    for (const auto& line : functionLines(borrowed.text, "f")) borrowedRetains += line.find("= Retain ") != std::string::npos;
    EXPECT_EQ(2u, borrowedRetains) << borrowed.text;
}

// A for-in over an object read from a global keeps that object until the loop ends, though the
// body clears the global; over a local the body leaves alone it takes no reference.
TEST(Holds, AForInHoldsTheObjectItWalks) {
    const std::string bag =
        "class Bag { Obj@ a; u8 enumLength() { return 1; } Obj@ enumAt(u8 i) { return a; } }\nBag@ kept;\n";
    const auto global = lowerAnalysedSource(kHead + bag + "void f() { for (Obj@ it in kept) { kept = 0; } }\n");
    const auto lines = functionLines(global.text, "f");
    const size_t load = lineWith(lines, "= Load ");
    ASSERT_LT(load, lines.size()) << global.text;
    const std::string walked = lines[load].substr(lines[load].find('%'), lines[load].find(':') - lines[load].find('%'));
    const size_t held = lineWith(lines, "= Retain " + walked + ",");
    EXPECT_LT(held, lineWith(lines, "forin_body:")) << global.text;
    EXPECT_LT(lineWith(lines, "forin_exit:"), lineWith(lines, "= Release " + walked + ",")) << global.text;

    const auto local = lowerAnalysedSource(kHead + bag + "void f(Bag@ b) { for (Obj@ it in b) { } }\n");
    // (the loop variable takes a reference to each element; the parameter %0 is the collection)
    for (const auto& line : functionLines(local.text, "f")) EXPECT_EQ(std::string::npos, line.find("= Retain %0,")) << local.text;
}

// A struct argument holding objects is copied where it is read, and when its source is a place a
// later argument may store over, the objects taken out of that copy are retained before the call
// and released after it; a struct parameter of the caller's own is passed as it is (its objects
// are held by the parameter, on entry, not by the call).
TEST(Holds, AStructArgumentHoldsItsObjectsWhenItsSourceIsShared) {
    const std::string pair = "struct P { Obj@ a; u8 n; }\nP gp;\nvoid sumP(P p, u8 k) { }\n";
    const struct {
        const char* what;
        const char* body;
        bool held;
    } cases[] = {
        {"a global struct", "void f() { sumP(gp, 1); }\n", true},
        {"a struct read through a pointer", "void f(P@ pp) { sumP(@pp, 1); }\n", true},
        {"a local struct whose address was handed on", "void f() { P q; P@ pq = &q; sumP(q, 1); }\n", true},
        {"a struct parameter", "void f(P q) { sumP(q, 1); }\n", false},
    };
    for (const auto& c : cases) {
        const auto lowered = lowerAnalysedSource(kHead + pair + c.body);
        EXPECT_TRUE(lowered.verifierErrors.empty()) << c.what;
        const auto lines = functionLines(lowered.text, "f");
        const size_t call = lineWith(lines, "= Call @sumP, [");
        ASSERT_LT(call, lines.size()) << c.what << "\n" << lowered.text;
        // The struct the call is given, and whether a part taken out of it is retained before
        // the call and a part taken out of it released after.
        const std::string& callLine = lines[call];
        const size_t open = callLine.find('[') + 1;
        const std::string copy = callLine.substr(open, callLine.find(',', open) - open);
        auto countsPart = [&](const std::string& count, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                if (lines[i].find("= AggExtract " + copy + ",") == std::string::npos) continue;
                const std::string part = lines[i].substr(lines[i].find('%'), lines[i].find(':') - lines[i].find('%'));
                if (lineWith(lines, "= " + count + " " + part + ",", i) < to) return true;
            }
            return false;
        };
        const bool held = countsPart("Retain", 0, call) && countsPart("Release", call, lines.size());
        EXPECT_EQ(c.held, held) << c.what << "\n" << lowered.text;
    }
}
