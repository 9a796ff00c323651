// Fixtures whose run is meant to stop: the status and standard error they expect, read from
// NAME.expected.stop, against how a run ended.
#include <gtest/gtest.h>

#include "SweepTestSupport.h"
#include "programs/corpus_sweep/ExpectedStop.h"

TEST(ExpectedStop, ReadsTheStatusLineAndTheStandardErrorAfterIt) {
    QZScratchTree tree;
    tree.write("tests/fixtures/stops.expected.stop", "3\nqz: heap out of memory\n");
    tree.write("tests/fixtures/nostatus.expected.stop", "qz: heap out of memory\n");
    tree.write("tests/fixtures/zero.expected.stop", "0\n");
    tree.write("tests/fixtures/crlf.expected.stop", "3\r\nqz: heap out of memory\r\n");

    // The last part of the work directory's path is the fixture's name: build/corpus/stops leads
    // to tests/fixtures/stops.expected.stop.
    const auto stops = expectedStopFor("build/corpus/stops");
    ASSERT_TRUE(stops.stop);
    EXPECT_EQ(stops.stop->status, 3);
    // The status line is taken off, and the rest keeps its final line feed, because a missing one
    // counts as a mismatch.
    EXPECT_EQ(stops.stop->standardError, "qz: heap out of memory\n");
    // No stop file was written for 'runs'. That is no error: both members stay empty, which tells
    // it apart from a file that exists but cannot be used.
    EXPECT_FALSE(expectedStopFor("build/corpus/runs").stop);
    EXPECT_FALSE(expectedStopFor("build/corpus/runs").unreadable);
    // A stop is a status other than 0, written first.
    for (const char* name : {"build/corpus/nostatus", "build/corpus/zero"}) {
        const auto read = expectedStopFor(name);
        EXPECT_FALSE(read.stop) << name;
        ASSERT_TRUE(read.unreadable) << name;
        EXPECT_NE(read.unreadable->message->find("must hold the exit status on its first line"), std::string::npos);
        // These files have plain LF ends, so the advice about CR LF would mislead.
        EXPECT_EQ(read.unreadable->message->find("CR LF"), std::string::npos) << name;
    }
    // CR LF line ends are named, since an editor does not show them.
    const auto crlf = expectedStopFor("build/corpus/crlf");
    ASSERT_TRUE(crlf.unreadable);
    EXPECT_NE(crlf.unreadable->message->find("(its lines end in CR LF: save it with LF line ends)"), std::string::npos);
}

// A stop file that differs from what the run said only by the final line feed says so.
TEST(ExpectedStop, ALastLineFeedMissingOnEitherSideIsNamed) {
    const std::string said = "qz: heap out of memory\n";
    const auto fileLacksIt = stopMismatchForText(QZExpectedStop{3, "qz: heap out of memory"}, 3, said);
    ASSERT_TRUE(fileLacksIt);
    EXPECT_EQ(fileLacksIt->message.value_or(""),
              "expected the run to stop with status 3 and 'qz: heap out of memory', but what it said ends line 1 "
              "('qz: heap out of memory') with a newline the .expected.stop lacks");
    const auto runLacksIt = stopMismatchForText(QZExpectedStop{3, said + "x\n"}, 3, said + "x");
    ASSERT_TRUE(runLacksIt);
    EXPECT_NE(runLacksIt->message.value_or("").find("ends line 2 ('x') without the newline the .expected.stop has"),
              std::string::npos)
        << runLacksIt->message.value_or("");
}

TEST(ExpectedStop, ARunPassesOnlyWhenItStopsWithTheStatusAndTheText) {
    QZScratchTree tree;
    tree.write("said.txt", "qz: delete of an address that is not a live heap block\n");
    tree.write("other.txt", "qz: heap out of memory\n");
    tree.write("empty.txt", "");
    const QZExpectedStop expected{3, "qz: delete of an address that is not a live heap block\n"};
    // The message quotes the expected text without its final line feed.
    const std::string wanted = "expected the run to stop with status 3 and 'qz: delete of an address that is not a "
                               "live heap block'";
    struct Case {
        int status;
        const char* standardError;
        std::string message;  // empty: the run stopped as expected
    };
    // Status and text must both match: the right text with status 5 fails, and so does status 3
    // with other text. Status 0 is told as running to the end. absent.txt is deliberately not
    // written, and its text is reported as empty.
    const Case cases[] = {
        {3, "said.txt", ""},
        {0, "empty.txt", wanted + ", but it ran to its end"},
        {5, "said.txt", wanted + ", but it stopped with status 5 and 'qz: delete of an address that is not a live heap block'"},
        {3, "other.txt", wanted + ", but it stopped with status 3 and 'qz: heap out of memory'"},
        {3, "absent.txt", wanted + ", but it stopped with status 3 and ''"},
    };
    for (const Case& c : cases) {
        // The third argument is the path of a file holding the standard error, whereas
        // stopMismatchForText takes the text itself.
        const auto mismatch = stopMismatch(expected, c.status, c.standardError);
        if (c.message.empty()) {
            EXPECT_FALSE(mismatch) << c.standardError;
            // A matching run yields no mismatch, so there is nothing to dereference below.
            continue;
        }
        ASSERT_TRUE(mismatch) << c.message;
        EXPECT_EQ(mismatch->outcome, QZCorpusOutcome::Runtime);
        EXPECT_EQ(mismatch->message.value_or(""), c.message);
    }
}

// The line that says where a run stopped is compared when the expected stop holds one, and left
// out when it holds none; a run whose place differs is told by that line.
TEST(ExpectedStop, ThePlaceLineIsComparedWhenTheFixtureWritesIt) {
    const std::string stop = "qz: delete of an address that is not a live heap block\n";
    const std::string place = "qz: in 'drop' (d.qz:4) called from 'main' (d.qz:9)\n";
    const std::string said = stop + place;
    EXPECT_FALSE(namesStopPlace(stop));
    EXPECT_TRUE(namesStopPlace(said));
    EXPECT_TRUE(namesStopPlace(place));
    // The quote comes before the word here, so this is a stop reason and not a place line, which
    // reads "qz: in '...'".
    EXPECT_FALSE(namesStopPlace("qz: 'in' called on a null pointer\n"));
    EXPECT_EQ(withoutStopPlaceLines(said), stop);
    // The overflow line names a function and a place too, but it is the reason for the stop and
    // stays. The place line goes even from the middle, and the text after it moves up.
    EXPECT_EQ(withoutStopPlaceLines("qz: stack overflow in 'f' (f.qz:1)\n" + place + "after\n"),
              "qz: stack overflow in 'f' (f.qz:1)\nafter\n");

    const QZExpectedStop withPlace{3, said};
    EXPECT_FALSE(stopMismatchForText(withPlace, 3, said));
    const auto elsewhere = stopMismatchForText(withPlace, 3, stop + "qz: in 'keep' (d.qz:2) called from 'main' (d.qz:9)\n");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->message.value_or(""),
              "expected the run to stop with status 3 and 'qz: delete of an address that is not a live heap block', but "
              "line 2 of what it said is 'qz: in 'keep' (d.qz:2) called from 'main' (d.qz:9)' where 'qz: in 'drop' "
              "(d.qz:4) called from 'main' (d.qz:9)' was expected");
    const auto nowhere = stopMismatchForText(withPlace, 3, stop);
    ASSERT_TRUE(nowhere);
    EXPECT_NE(nowhere->message.value_or("").find("line 2 of what it said is '<end>'"), std::string::npos)
        << nowhere->message.value_or("");
}
