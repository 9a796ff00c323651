#include <gtest/gtest.h>

#include <string>

#include "frontend/SourceLocation.h"

namespace {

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

TEST(SourceLocation, WithoutNameReadsAsEmpty) {
    const QZSourceLocation none;
    EXPECT_EQ("", none.filename());
    EXPECT_EQ(0u, none.line());
    EXPECT_EQ(0u, none.column());
    EXPECT_EQ(":0:0", none.description());
    const QZSourceLocation nullName(QZSourceLocation::SharedFilename(), 2, 3);
    EXPECT_EQ("", nullName.filename());
    EXPECT_EQ(":2:3", nullName.description());
}

TEST(SourceLocation, LinesAndColumnsPastThirtyTwoBitsReadBackExactly) {
    constexpr uint64_t k4G = uint64_t{1} << 32;
    const struct {
        uint64_t line, column;
    } cases[] = {
        {0, 0},          {k4G - 1, k4G - 1}, {k4G, 1},
        {1, k4G},        {k4G + 7, 3 * k4G + 9}, {UINT64_MAX, UINT64_MAX},
        {(uint64_t{1} << 40) + 5, 12},
    };
    const QZSourceLocation start("wide.qz", 1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const QZSourceLocation made("wide.qz", c.line, c.column);
        const QZSourceLocation moved = start.movedTo(c.line, c.column);
        for (const QZSourceLocation& location : {made, moved}) {
            EXPECT_EQ(c.line, location.line());
            EXPECT_EQ(c.column, location.column());
            EXPECT_EQ(&start.filename(), &location.filename());
            EXPECT_EQ(start.sharedFilename(), location.sharedFilename());
        }
        // Back below 32 bits from a wide location: the high parts do not stick.
        const QZSourceLocation back = moved.movedTo(2, 3);
        EXPECT_EQ("wide.qz:2:3", back.description());
    }
    const QZSourceLocation noName = QZSourceLocation().movedTo(k4G + 1, 2);
    EXPECT_EQ(":4294967297:2", noName.description());
    EXPECT_EQ(nullptr, noName.sharedFilename());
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

}  // namespace
