#include <gtest/gtest.h>
#include <unistd.h>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Utf.h"

namespace {

TEST(Paths, PlainStringSemantics) {
    EXPECT_EQ("dir/abs", QZPathJoin("dir", "/abs"));
    EXPECT_EQ("dir/a", QZPathJoin("dir/", "a"));
    EXPECT_EQ("a", QZPathJoin("", "a"));
    EXPECT_EQ("/a", QZPathJoin("/", "a"));
    EXPECT_EQ("dir", QZPathLastComponent("dir/"));
    EXPECT_EQ("c.qz", QZPathLastComponent("a/b/c.qz"));
    EXPECT_EQ("a/b", QZPathDeletingLastComponent("a/b/c.qz"));
    EXPECT_EQ("", QZPathDeletingLastComponent("main.qz"));
    EXPECT_EQ("/", QZPathDeletingLastComponent("/main.qz"));
    EXPECT_EQ("gz", QZPathExtension("x/a.tar.gz"));
    EXPECT_EQ("", QZPathExtension("x/.hidden"));
    EXPECT_EQ("x/a", QZPathDeletingExtension("x/a.qz"));
    EXPECT_EQ("x/a.xex", QZPathAppendingExtension("x/a", "xex"));
}

TEST(Utf, CountsUtf16CodeUnits) {
    EXPECT_EQ(3u, QZUtf16Length("abc"));
    EXPECT_EQ(1u, QZUtf16Length("\xC3\xA9"));          // é
    EXPECT_EQ(2u, QZUtf16Length("\xF0\x9F\x98\x80"));  // an emoji: a surrogate pair
    EXPECT_EQ(1u, QZUtf16Length("\xFF"));              // an invalid byte counts once
    std::string mixed = "a\xC3\xA9\xF0\x9F\x98\x80z";
    EXPECT_EQ(mixed, QZUtf16ToUtf8(QZUtf8ToUtf16(mixed)));
}

TEST(Files, AtomicWriteThenReadBack) {
    std::string dir = QZTemporaryDirectory() + "/qz-files-test-" + std::to_string(::getpid());
    ASSERT_TRUE(QZCreateDirectories(dir + "/nested"));
    std::string path = dir + "/nested/out.bin";
    std::string content("bytes\0with nul", 14);
    ASSERT_FALSE(QZWriteFileAtomically(path, content).has_value());
    auto read = QZReadFile(path);
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(content, read.value());
    auto listing = QZListDirectory(dir + "/nested");
    ASSERT_TRUE(listing.has_value());
    EXPECT_EQ(std::vector<std::string>{"out.bin"}, *listing);  // no temporary left behind

    EXPECT_FALSE(QZReadFile(dir + "/missing").ok());
    EXPECT_TRUE(QZWriteFileAtomically(dir + "/no/such/dir/file", "x").has_value());
    QZRemoveFile(path);
    ::rmdir((dir + "/nested").c_str());
    ::rmdir(dir.c_str());
}

}  // namespace
