// A new object stored straight into a weak place: nothing keeps it alive, so the store warns at
// its line; a weak place given an object something else holds stays quiet.
#include <gtest/gtest.h>

#include "AnalyzeSource.h"

namespace {

const std::string kNode = "class Node { weak:Node@ peer; void init() { } }\nweak:Node@ seen;\n";
const std::string kWarning =
    "nothing keeps the new object alive: a weak place holds no reference, so the object is freed at the end of "
    "this statement; keep it in a strong place first";

}  // namespace

TEST(WeakStores, NewObjectIntoWeakPlaceWarnsAtTheStore) {
    struct Case {
        std::string body;
        size_t warnings;
        uint64_t line;
    };
    const std::vector<Case> cases = {
        {"weak:Node@ w = new Node();", 1, 4},
        {"weak:Node@ w;\nw = new Node();", 1, 5},
        {"seen = new Node();", 1, 4},
        {"Node@ k = new Node();\nk.peer = new Node();", 1, 5},
        {"weak:Node@ w = (Node@) new Node();", 1, 4},
        // An arm of a conditional is stored as the value written alone: a new one goes as soon.
        {"weak:Node@ w = seen != 0 ? seen : new Node();", 1, 4},
        {"seen = seen == 0 ? (seen != 0 ? seen : new Node()) : seen;", 1, 4},
        {"Node@ k = new Node();\nk.peer = k.peer == 0 ? k : k.peer;", 0, 0},
        // Held by a strong place, the object lives on: the weak place may point at it.
        {"Node@ k = new Node();\nweak:Node@ w = k;\nk.peer = k;\nseen = k;", 0, 0},
        {"Node@ k = new Node();", 0, 0},
    };
    for (const auto& c : cases) {
        QZAnalyzedSource a = analyzeSource(kNode + "void f() {\n" + c.body + "\n}\n");
        ASSERT_TRUE(a.analyzer) << c.body;
        EXPECT_TRUE(a.errors().empty()) << c.body << a.engine->renderAll();
        ASSERT_EQ(a.warnings().size(), c.warnings) << c.body << a.engine->renderAll();
        if (c.warnings == 0) continue;
        EXPECT_EQ(a.warnings()[0], kWarning);
        for (const QZDiagnostic& d : a.diagnostics()) {
            if (d.level() == QZDiagnosticLevel::Warning) {
                EXPECT_EQ(d.location().line(), c.line) << c.body;
            }
        }
    }
}

// A dealloc's own object is freed when the dealloc returns: a strong place outside its locals
// that takes `self` is refused at the store; weak places, locals and calls that read it are not.
TEST(WeakStores, DeallocStoringItsOwnObjectIsRefusedAtTheStore) {
    const std::string kRefusal =
        "a dealloc cannot keep its own object: 'self' is freed when the dealloc returns, and this place would "
        "hold the freed block; store it in a weak place (which then holds 0) or leave the store out";
    struct Case {
        std::string body;
        uint64_t line;  // 0: no refusal
    };
    const std::vector<Case> cases = {
        {"kept = self;", 4},
        {"other.next = self;", 4},
        {"u8 x = 1;\nslots[1] = (Doc@) self;", 5},
        {"next = self;", 4},
        {"seen = self;\nother.peer = self;", 0},
        {"Doc@ me = self;\nme = self;\nread(self);", 0},
        {"kept = other;", 0},
        // the dealloc's own array and struct die with it; a global one, or one reached through a
        // pointer, does not
        {"Doc@[2] mine;\nmine[1] = self;\nPair pair;\npair.a = self;\npair.both[0] = self;", 0},
        {"shared.a = self;", 4},
        {"Pair@ p = &shared;\np.both[1] = self;", 5},
    };
    for (const auto& c : cases) {
        QZAnalyzedSource a = analyzeSource(
            "struct Pair { Doc@ a; Doc@[2] both; } Pair shared; "
            "Doc@ kept; weak:Doc@ seen; Doc@[2] slots; Doc@ other;\nvoid read(Doc@ d) { }\n"
            "class Doc { Doc@ next; weak:Doc@ peer; void dealloc() {\n" + c.body + "\n} }\n");
        ASSERT_TRUE(a.analyzer) << c.body;
        std::vector<uint64_t> lines;
        for (const QZDiagnostic& d : a.diagnostics()) {
            if (d.message() == kRefusal) lines.push_back(d.location().line());
        }
        EXPECT_EQ(lines, c.line ? std::vector<uint64_t>{c.line} : std::vector<uint64_t>{}) << c.body
                                                                                          << a.engine->renderAll();
    }
}
