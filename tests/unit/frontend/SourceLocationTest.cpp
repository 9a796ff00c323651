#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "LexerTestSupport.h"
#include "frontend/SourceLocation.h"
#include "frontend/SourceLocationTable.h"

namespace {

constexpr uint64_t kLineLimit = uint64_t{1} << QZSourceLocation::kLineBits;
constexpr uint64_t kColumnLimit = uint64_t{1} << QZSourceLocation::kColumnBits;

TEST(SourceLocation, TextFormAndCopyOfFileName) {
    std::string name = "main.qz";
    QZSourceLocation location(name, 3, 14);
    name = "other.qz";
    EXPECT_EQ("main.qz:3:14", location.description());
    EXPECT_EQ("<sema>:0:0", QZSourceLocation("<sema>", 0, 0).description());
}

TEST(SourceLocation, CopiesShareTheNameWhichNoCallerCanChange) {
    std::string name = "/home/developer/projects/starfield/src/a-rather-long-name.qz";
    const QZSourceLocation location(name, 5, 9);
    name[0] = 'X';
    const QZSourceLocation copy = location;
    EXPECT_EQ("/home/developer/projects/starfield/src/a-rather-long-name.qz", copy.filename());
    EXPECT_EQ(&location.filename(), &copy.filename());
    EXPECT_EQ(5u, copy.line());
    EXPECT_EQ(9u, copy.column());

    // A location made from another's shared name shares it as well.
    const QZSourceLocation later(location.sharedFilename(), 6, 1);
    EXPECT_EQ(&location.filename(), &later.filename());
    EXPECT_EQ("/home/developer/projects/starfield/src/a-rather-long-name.qz:6:1",
              later.description());

    // Equal names are kept once for the whole run, however each location was made.
    const QZSourceLocation other = QZSourceLocation::locationWithFilename(copy.filename(), 1, 1);
    EXPECT_EQ(copy.filename(), other.filename());
    EXPECT_EQ(&copy.filename(), &other.filename());
}

TEST(SourceLocation, SharedNamesNotKeptByTheRunReadAsTheirText) {
    const QZSourceLocation kept("shared.qz", 1, 1);
    EXPECT_EQ(kept.sharedFilename(), QZSourceLocation::shareFilename("shared.qz"));

    // A name made elsewhere with the same text is found as the kept one.
    const auto foreign = std::make_shared<const std::string>("shared.qz");
    const QZSourceLocation fromForeign(foreign, 2, 3);
    EXPECT_EQ(kept.sharedFilename(), fromForeign.sharedFilename());
    EXPECT_EQ("shared.qz:2:3", fromForeign.description());

    // A pointer sharing the kept name's owner but pointing at another text reads as that text.
    static const std::string elsewhere = "elsewhere.qz";
    const QZSourceLocation::SharedFilename aliased(kept.sharedFilename(), &elsewhere);
    const QZSourceLocation fromAliased(aliased, 4, 5);
    EXPECT_EQ("elsewhere.qz:4:5", fromAliased.description());
    EXPECT_EQ(QZSourceLocation::shareFilename("elsewhere.qz"), fromAliased.sharedFilename());
}

TEST(SourceLocation, WithoutNameReadsAsEmpty) {
    const QZSourceLocation none;
    EXPECT_EQ("", none.filename());
    EXPECT_EQ(0u, none.line());
    EXPECT_EQ(0u, none.column());
    EXPECT_EQ(":0:0", none.description());
    const QZSourceLocation nullName(QZSourceLocation::SharedFilename(), 2, 3);
    EXPECT_EQ("", nullName.filename());
    EXPECT_EQ(":2:3", nullName.description());
    EXPECT_EQ(nullptr, nullName.sharedFilename());
}

TEST(SourceLocation, LinesAndColumnsAtAndPastEachFieldReadBackExactly) {
    constexpr uint64_t k4G = uint64_t{1} << 32;
    const struct {
        uint64_t line, column;
    } cases[] = {
        {0, 0},
        {kLineLimit - 1, kColumnLimit - 1},
        {kLineLimit, 1},
        {1, kColumnLimit},
        {kLineLimit, kColumnLimit},
        {kLineLimit + 1, kColumnLimit - 1},
        {kLineLimit - 1, kColumnLimit + 1},
        {2 * kLineLimit + 3, 5 * kColumnLimit + 7},
        {k4G - 1, k4G - 1},
        {k4G, 1},
        {1, k4G},
        {k4G + 7, 3 * k4G + 9},
        {UINT64_MAX, UINT64_MAX},
        {UINT64_MAX, 0},
        {0, UINT64_MAX},
        {(uint64_t{1} << 40) + 5, 12},
    };
    const QZSourceLocation start("wide.qz", 1, 1);
    const QZSourceLocation wideStart = start.movedTo(3 * kLineLimit, 9 * kColumnLimit);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.column));
        const QZSourceLocation made("wide.qz", c.line, c.column);
        const QZSourceLocation shared(start.sharedFilename(), c.line, c.column);
        const QZSourceLocation moved = start.movedTo(c.line, c.column);
        const QZSourceLocation movedFromWide = wideStart.movedTo(c.line, c.column);
        for (const QZSourceLocation& location : {made, shared, moved, movedFromWide}) {
            EXPECT_EQ(c.line, location.line());
            EXPECT_EQ(c.column, location.column());
            EXPECT_EQ(&start.filename(), &location.filename());
            EXPECT_EQ(start.sharedFilename(), location.sharedFilename());
            EXPECT_EQ("wide.qz:" + std::to_string(c.line) + ":" + std::to_string(c.column),
                      location.description());
        }
        // Back inside the fields from a wide location: the high parts do not stick.
        const QZSourceLocation back = moved.movedTo(2, 3);
        EXPECT_EQ("wide.qz:2:3", back.description());
    }
    const QZSourceLocation noName = QZSourceLocation().movedTo(k4G + 1, 2);
    EXPECT_EQ(":4294967297:2", noName.description());
    EXPECT_EQ(nullptr, noName.sharedFilename());
    EXPECT_EQ(":2:3", noName.movedTo(2, 3).description());
}

TEST(SourceLocation, AssignmentReplacesTheName) {
    QZSourceLocation location("first.qz", 1, 2);
    const QZSourceLocation second("second/with/a/long/directory/name.qz", 3, 4);
    location = second;
    EXPECT_EQ("second/with/a/long/directory/name.qz:3:4", location.description());
    location = QZSourceLocation("third.qz", 5, 6);
    EXPECT_EQ("third.qz:5:6", location.description());
    EXPECT_EQ("second/with/a/long/directory/name.qz:3:4", second.description());
}

TEST(SourceLocation, ManyNamesEachKeptOnce) {
    constexpr int kNames = 20000;  // several blocks of the table
    std::vector<QZSourceLocation> first;
    for (int i = 0; i < kNames; ++i)
        first.emplace_back("many/" + std::to_string(i) + ".qz", i + 1, i % 100 + 1);
    for (int i = 0; i < kNames; ++i) {
        const std::string name = "many/" + std::to_string(i) + ".qz";
        const QZSourceLocation again(name, 7, 8);
        ASSERT_EQ(name + ":" + std::to_string(i + 1) + ":" + std::to_string(i % 100 + 1),
                  first[i].description());
        ASSERT_EQ(&first[i].filename(), &again.filename()) << name;
    }
}

// Every other name is common to all threads, the rest are the thread's own.
std::string threadedName(int thread, int round) {
    return round % 2 ? "common/" + std::to_string(round % 50) + ".qz"
                     : "own/" + std::to_string(thread) + "/" + std::to_string(round) + ".qz";
}

// Threads make locations of common and of their own names, narrow and wide, all at once; each
// reads back exactly and every thread finds the same kept name for the same text.
TEST(SourceLocation, ThreadsMakingEntriesAtOnce) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 2000;
    std::vector<std::vector<QZSourceLocation>> made(kThreads);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i) {
                const std::string name = threadedName(t, i);
                const QZSourceLocation location(name, i + 1, t + 1);
                made[t].push_back(location);
                made[t].push_back(location.movedTo(i * kLineLimit + t, i * kColumnLimit + 1));
            }
        });
    }
    go = true;
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string name = threadedName(t, i);
            const QZSourceLocation& narrow = made[t][2 * i];
            const QZSourceLocation& wide = made[t][2 * i + 1];
            ASSERT_EQ(name + ":" + std::to_string(i + 1) + ":" + std::to_string(t + 1),
                      narrow.description());
            ASSERT_EQ(uint64_t(i) * kLineLimit + t, wide.line());
            ASSERT_EQ(uint64_t(i) * kColumnLimit + 1, wide.column());
            ASSERT_EQ(&narrow.filename(), &wide.filename());
            ASSERT_EQ(&QZSourceLocation(name, 1, 1).filename(), &narrow.filename());
        }
    }
}

// What one thread makes once the table is full, checked where it is made and again after all
// threads are done.
struct LateLocations {
    std::vector<QZSourceLocation> made;
    std::vector<std::string> expected;
    std::vector<const std::string*> names;
    void add(const QZSourceLocation& location, const std::string& name, uint64_t line,
             uint64_t column) {
        made.push_back(location);
        expected.push_back(name + ":" + std::to_string(line) + ":" + std::to_string(column));
        names.push_back(&location.filename());
        EXPECT_EQ(expected.back(), location.description());
        EXPECT_EQ(line, location.line());
        EXPECT_EQ(column, location.column());
    }
};

void makeLateLocations(int thread, const QZSourceLocation& early, LateLocations& out) {
    constexpr uint64_t k4G = uint64_t{1} << 32;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "late/" + threadedName(thread, i);
        const QZSourceLocation late(name, i + 1, thread + 1);
        out.add(late, name, i + 1, thread + 1);
        EXPECT_EQ(&late.filename(), &QZSourceLocation(name, 9, 9).filename());
        EXPECT_EQ(late.sharedFilename(), QZSourceLocation::shareFilename(name));
        const auto foreign = std::make_shared<const std::string>(name);
        EXPECT_EQ(late.sharedFilename(), QZSourceLocation(foreign, 1, 1).sharedFilename());

        const uint64_t farLine = (i + 7) * kLineLimit + thread, farColumn = i * kColumnLimit + 3;
        const QZSourceLocation moved = late.movedTo(farLine, farColumn);
        out.add(moved, name, farLine, farColumn);
        out.add(moved.movedTo(2, 5), name, 2, 5);
        out.add(QZSourceLocation(moved.sharedFilename(), k4G + i, 7), name, k4G + i, 7);
        // Names kept before the table filled: new high parts, known ones, and back in the fields.
        const QZSourceLocation earlyFar = early.movedTo(farLine, UINT64_MAX - i);
        out.add(earlyFar, early.filename(), farLine, UINT64_MAX - i);
        out.add(earlyFar.movedTo(4, 6), early.filename(), 4, 6);
        out.add(early.movedTo(kLineLimit + 1, 2), early.filename(), kLineLimit + 1, 2);
        const QZSourceLocation noName = QZSourceLocation().movedTo(farLine, 1);
        out.add(noName, "", farLine, 1);
        EXPECT_EQ(nullptr, noName.sharedFilename());
    }
}

// Filling the table stops nothing: names and far-off positions met later go to records of
// their own, and every location, early or late, reads back exactly from any thread.
void fillTheTableThenMakeLocations() {
    const QZSourceLocation early("early.qz", 3, 4);
    const QZSourceLocation earlyWide = early.movedTo(kLineLimit + 1, 2);
    // Each new pair of high parts takes an entry: more pairs than entry numbers fill the table.
    const QZSourceLocation start("full.qz", 1, 1);
    for (uint64_t i = 1; i <= QZSourceLocation::kEntryLimit; ++i)
        (void)start.movedTo(i * kLineLimit, 1);
    EXPECT_EQ("full.qz:" + std::to_string(5 * kLineLimit) + ":1",
              start.movedTo(5 * kLineLimit, 1).description());

    constexpr int kThreads = 8;
    std::vector<LateLocations> late(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { makeLateLocations(t, early, late[t]); });
    for (auto& thread : threads) thread.join();
    for (const LateLocations& one : late) {
        for (size_t i = 0; i < one.made.size(); ++i) {
            EXPECT_EQ(one.expected[i], one.made[i].description());
            EXPECT_EQ(one.names[i], &one.made[i].filename());
        }
    }
    // A name kept late by one thread is the same kept name for every other.
    EXPECT_EQ(&late[0].made[1 * 8].filename(), &late[1].made[1 * 8].filename());
    EXPECT_EQ("early.qz:3:4", early.description());
    EXPECT_EQ("early.qz:" + std::to_string(kLineLimit + 1) + ":2", earlyWide.description());
    std::exit(::testing::Test::HasFailure() ? 1 : 0);
}

TEST(SourceLocation, FullTableStopsNothing) {
    // In a child process: the filled table would stay with the tests that follow.
    EXPECT_EXIT(fillTheTableThenMakeLocations(), ::testing::ExitedWithCode(0), "");
}

// A line longer than the column field: every token still gets its exact column.
TEST(SourceLocation, LexerColumnsPastTheColumnFieldAreExact) {
    const uint64_t terms = kColumnLimit / 2 + 1000;  // "a+" per term: past the field
    std::string line;
    for (uint64_t i = 0; i < terms; ++i) line += "a+";
    line += "b\nc";
    const auto result = lexText(line, "long.qz");
    ASSERT_EQ(2 * terms + 3, result.tokens.size());
    for (const uint64_t i : {uint64_t{0}, kColumnLimit - 2, kColumnLimit - 1, kColumnLimit,
                             2 * terms - 1, 2 * terms}) {
        EXPECT_EQ("long.qz:1:" + std::to_string(i + 1), result.tokens[i].location().description());
    }
    EXPECT_EQ("long.qz:2:1", result.tokens[2 * terms + 1].location().description());
}

// The table the locations keep their entries, late names and records in.
struct Counted {
    static inline int alive = 0;
    explicit Counted(int value) : value(value) { ++alive; }
    ~Counted() { --alive; }
    int value;
};

// Readers check the newest entries while one thread appends `count` of them.
template <class Table>
void expectReadersNeedNoLock(Table& table, uint64_t count) {
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<uint64_t> mismatches{0};
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            while (!done.load()) {
                const uint64_t size = table.size();
                for (uint64_t i = size > 64 ? size - 64 : 0; i < size; ++i)
                    if (table[i] != i * 7) ++mismatches;
            }
        });
    }
    while (table.size() < count) table.append(uint64_t{table.size()} * 7);
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(0u, mismatches.load());
}

// Blocks of 2, 4, 8, ... entries: numbers on both sides of every block's edge.
TEST(GrowingTable, EntriesNeverMoveAcrossDoublingBlocksAndAreFreedOnceAtTheEnd) {
    {
        qz::location::GrowingTable<Counted, 1> table;
        EXPECT_EQ(0u, table.size());
        std::vector<const Counted*> addresses;
        for (int i = 0; i < 1000; ++i) {
            EXPECT_EQ(uint64_t(i), table.append(100 + i));
            addresses.push_back(&table[i]);
            for (int j = 0; j <= i; ++j) {
                ASSERT_EQ(addresses[j], &table[j]);
                ASSERT_EQ(100 + j, table[j].value);
            }
        }
        // Each block is one allocation: entries of a block lie side by side.
        for (const int edge : {2, 6, 14, 30, 62, 126, 254, 510}) {
            EXPECT_EQ(addresses[edge - 2] + 1, addresses[edge - 1]) << edge;
            EXPECT_EQ(addresses[edge] + 1, addresses[edge + 1]) << edge;
        }
        EXPECT_EQ(1000u, table.size());
        EXPECT_EQ(1000, Counted::alive);
    }
    EXPECT_EQ(0, Counted::alive);
    for (const int filled : {1, 2, 3, 6, 7}) {
        {
            qz::location::GrowingTable<Counted, 1> table;
            for (int i = 0; i < filled; ++i) table.append(i);
            EXPECT_EQ(filled, Counted::alive);
        }
        EXPECT_EQ(0, Counted::alive) << filled;
    }
    { qz::location::GrowingTable<Counted, 1> empty; }
    EXPECT_EQ(0, Counted::alive);
}

TEST(GrowingTable, ReadersNeedNoLockWhileOneThreadAppends) {
    qz::location::GrowingTable<uint64_t, 2> table;
    expectReadersNeedNoLock(table, 1 << 16);
    EXPECT_EQ(uint64_t{1} << 16, table.size());
}

}  // namespace
