/*
 * Checks the path, UTF and file helpers against literal results. The path and text checks work on
 * strings alone, while the file checks make a directory under the temporary directory, write, read
 * and list there, then take it down again. The last test changes HOME for the whole process, so it
 * saves the old value first and puts it back at the end.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "common/Files.h"
#include "common/Paths.h"
#include "common/Utf.h"

namespace {

TEST(Paths, PlainStringSemantics) {
    // An absolute second part does not replace the first: its slash serves as the separator, and a
    // slash already there is not doubled.
    EXPECT_EQ("dir/abs", QZPathJoin("dir", "/abs"));
    EXPECT_EQ("dir/a", QZPathJoin("dir/", "a"));
    EXPECT_EQ("a", QZPathJoin("", "a"));
    EXPECT_EQ("/a", QZPathJoin("/", "a"));
    EXPECT_EQ("dir", QZPathLastComponent("dir/"));
    EXPECT_EQ("c.qz", QZPathLastComponent("a/b/c.qz"));
    EXPECT_EQ("a/b", QZPathDeletingLastComponent("a/b/c.qz"));
    // Without a slash nothing is left, not even ".", but the root slash of "/main.qz" is kept.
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
    // The units are 1 + 1 + 2 + 1, so the round trip covers sequences of one, two and four bytes.
    std::string mixed = "a\xC3\xA9\xF0\x9F\x98\x80z";
    EXPECT_EQ(mixed, QZUtf16ToUtf8(QZUtf8ToUtf16(mixed)));
}

TEST(Files, AtomicWriteThenReadBack) {
    // The process id keeps test processes running at the same time out of each other's directory.
    std::string dir = QZTemporaryDirectory() + "/qz-files-test-" + std::to_string(::getpid());
    ASSERT_TRUE(QZCreateDirectories(dir + "/nested"));
    std::string path = dir + "/nested/out.bin";
    // The length must be given: 5 + 1 + 8 bytes, where a plain literal would end at the nul after
    // "bytes".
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
    // rmdir() takes only empty directories, so the file goes first, then the inner directory, then
    // the outer one.
    QZRemoveFile(path);
    ::rmdir((dir + "/nested").c_str());
    ::rmdir(dir.c_str());
}

// Without $HOME the home comes from the password file, read as text: the entry whose user id is
// the whole third field (not one that starts with it), the first of two, none for a short line.
TEST(Files, HomeWithoutTheEnvironmentIsThePasswordFileEntry) {
    const std::string passwords = "root:x:0:0:root:/root:/bin/bash\n"
                                  "broken:x:7\n"
                                  "wide:x:1000:1000:Wide,,,:/home/wide:/bin/sh\n"
                                  "again:x:1000:1000::/home/again:/bin/sh\n"
                                  "narrow:x:100:100::/home/narrow:/bin/sh";
    EXPECT_EQ("/root", QZPasswordFileHome(passwords, 0));
    EXPECT_EQ("/home/wide", QZPasswordFileHome(passwords, 1000));
    EXPECT_EQ("/home/narrow", QZPasswordFileHome(passwords, 100));
    EXPECT_EQ("", QZPasswordFileHome(passwords, 7));
    EXPECT_EQ("", QZPasswordFileHome(passwords, 10));
    EXPECT_EQ("", QZPasswordFileHome("", 0));

    // The same home the C library's lookup gives, with HOME unset or empty.
    const char* kept = std::getenv("HOME");
    // A copy is needed because changing HOME may invalidate the pointer that getenv() returned.
    const std::string saved = kept ? kept : "";
    const struct passwd* entry = ::getpwuid(::getuid());
    const std::string expected = entry && entry->pw_dir ? entry->pw_dir : "";
    ::unsetenv("HOME");
    EXPECT_EQ(expected, QZHomeDirectory());
    ::setenv("HOME", "", 1);
    EXPECT_EQ(expected, QZHomeDirectory());
    ::setenv("HOME", "/somewhere/else", 1);
    EXPECT_EQ("/somewhere/else", QZHomeDirectory());
    if (kept) {
        ::setenv("HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

}  // namespace
