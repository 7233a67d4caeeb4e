/*
 * Checks INI reading and writing at three levels: a document parsed from memory, the strict
 * integer parser, and the calls that take a file path. The path calls are tested by comparing the
 * whole file after each group of writes, which shows that comments, blank lines and other sections
 * survive.
 */
#include "base/ini_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quorvane {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(IniDocument, ReadsWithClassicProfileRules) {
    IniDocument doc("; comment\r\n[IESetup]\r\n  X = 299 \r\nw=\"quoted\"\r\n[other]\r\nx=1\r\n");
    EXPECT_EQ(doc.ReadString("iesetup", "x", "d"), "299");
    // Section and key match in any case, and the enclosing quotes are not part of the value.
    EXPECT_EQ(doc.ReadString("IESETUP", "W", "d"), "quoted");
    EXPECT_EQ(doc.ReadString("iesetup", "missing", "d"), "d");
    EXPECT_EQ(doc.ReadString("nosection", "x", "d"), "d");
    EXPECT_EQ(doc.ReadInteger("iesetup", "x", 0), 299);
    // "quoted" is no number, so the caller's default 7 comes back instead of 0.
    EXPECT_EQ(doc.ReadInteger("iesetup", "w", 7), 7);
    EXPECT_EQ(doc.ReadInteger("other", "x", 0), 1);
}

TEST(IniDocument, IntegerParsingIsWholeDecimal) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+5", 5},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"1 ", std::nullopt},
        {"one", std::nullopt},
        {"", std::nullopt},
        {"0x10", std::nullopt},
        {"-", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ParseDecimalInt(text), expected) << text;
}

TEST(IniFile, KeyByKeyWritesKeepEverythingElse) {
    TempDir dir;
    std::string path = dir.File("state.ini");
    ASSERT_TRUE(IniWriteString(path, "setup", "a", "1"));
    EXPECT_EQ(ReadFile(path), "[setup]\r\na=1\r\n");
    WriteFile(path, "; keep me\r\n[Setup]\r\nA=old\r\nb=2\r\n\r\n[other]\r\nz=9\r\n");
    ASSERT_TRUE(IniWriteString(path, "setup", "a", "new"));
    ASSERT_TRUE(IniWriteString(path, "SETUP", "c", "3"));
    ASSERT_TRUE(IniWriteString(path, "third", "k", "v"));
    // The section header keeps its spelling while the replaced key takes the caller's, so "A=old"
    // becomes "a=new". The new key c goes after b, ahead of the blank line, and an unknown section
    // is added at the end.
    EXPECT_EQ(ReadFile(path),
              "; keep me\r\n[Setup]\r\na=new\r\nb=2\r\nc=3\r\n\r\n[other]\r\nz=9\r\n[third]\r\nk=v\r\n");
    EXPECT_EQ(IniReadString(path, "setup", "B", ""), "2");
    EXPECT_EQ(IniReadInteger(path, "other", "z", 0), 9);
}

TEST(IniFile, DamagedOrMissingFilesGiveDefaults) {
    TempDir dir;
    EXPECT_EQ(IniReadString(dir.File("none.ini"), "s", "k", "def"), "def");
    std::string binary = dir.File("binary.ini");
    std::string junk;
    // 131 is odd, so every 256 steps produce each byte value once, including NUL, line ends and
    // brackets.
    for (int i = 0; i < 4096; ++i)
        junk += static_cast<char>((i * 131) & 0xff);
    WriteFile(binary, junk);
    EXPECT_EQ(IniReadString(binary, "setup", "pm", "def"), "def");
    ASSERT_TRUE(IniWriteString(binary, "setup", "pm", "x"));
    EXPECT_EQ(IniReadString(binary, "setup", "pm", "def"), "x");
    EXPECT_FALSE(IniWriteString(dir.File("no/such/dir/x.ini"), "s", "k", "v"));
}

} // namespace
} // namespace quorvane
