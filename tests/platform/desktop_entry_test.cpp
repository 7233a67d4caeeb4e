#include "platform/desktop_entry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace quorvane {
namespace {

struct AwkwardValue {
    const char* what;
    std::string value;
    std::string written; // as it stands after "Name=" in the file
};

const AwkwardValue kAwkward[] = {
    {"plain", "Launcher", "Launcher"},
    {"empty", "", ""},
    {"newline cannot start a key", "a\nHidden=true", "a\\nHidden=true"},
    {"carriage return", "a\r\nb", "a\\r\\nb"},
    {"tab", "a\tb", "a\\tb"},
    {"backslash stays a backslash", "C:\\n\\x", "C:\\\\n\\\\x"},
    {"leading blank", " lead", "\\slead"},
    {"non-ASCII", "苇舟星砂录 é", "苇舟星砂录 é"},
    {"group header", "[Other]\n[Desktop Entry]", "[Other]\\n[Desktop Entry]"},
};

TEST(DesktopEntry, AwkwardValuesStayOneLineAndReadBackExactly) {
    test::TempDir dir;
    for (const AwkwardValue& c : kAwkward) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("entry.desktop");
        WriteDesktopEntry(path, {{"Type", "Application"}, {"Name", c.value}, {"Exec", "\"/bin/true\""}},
                          0644);
        EXPECT_EQ(test::ReadFile(path),
                  "[Desktop Entry]\nType=Application\nName=" + c.written + "\nExec=\"/bin/true\"\n");
        EXPECT_EQ(ReadDesktopEntryValue(path, "Name"), c.value);
        EXPECT_EQ(ReadDesktopEntryValue(path, "Hidden"), std::nullopt);
        EXPECT_EQ(ReadDesktopEntryValue(path, "Exec"), "\"/bin/true\"");
    }
}

TEST(DesktopEntry, ExecArgumentsSurviveQuotingAndEscaping) {
    test::TempDir dir;
    const std::vector<std::string> argv{"/opt/my \"q\" $HOME/100%/`x`\\y", "a\nb", ""};
    const std::string path = dir.File("entry.desktop");
    WriteDesktopEntry(path, {{"Exec", DesktopExecLine(argv)}}, 0755);
    EXPECT_EQ(test::ReadFile(path), "[Desktop Entry]\nExec=\"/opt/my \\\\\"q\\\\\" "
                                    "\\\\$HOME/100%%/\\\\`x\\\\`\\\\\\\\y\" \"a\\nb\" \"\"\n");
    EXPECT_EQ(ReadDesktopEntryValue(path, "Exec"), DesktopExecLine(argv));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST(DesktopEntry, ReadingFindsOnlyKeysOfTheMainGroup) {
    test::TempDir dir;
    const std::string path = dir.File("entry.desktop");
    EXPECT_EQ(ReadDesktopEntryValue(path, "Exec"), std::nullopt) << "no file";
    test::WriteFile(path, "[Other]\nExec=other\n[Desktop Entry]\r\nName =  x\\sy\r\n");
    EXPECT_EQ(ReadDesktopEntryValue(path, "Exec"), std::nullopt);
    EXPECT_EQ(ReadDesktopEntryValue(path, "Name"), "x y");
}

} // namespace
} // namespace quorvane
