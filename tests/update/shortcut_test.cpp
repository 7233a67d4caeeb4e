#include "platform/paths.h"
#include "update/desktop_shortcut.h"
#include "update_test_support.h"

#include <sys/stat.h>

namespace quorvane::test {
namespace {

class Shortcut : public UpdateFixture {};

TEST_F(Shortcut, LnkNameInAnyCaseWritesADesktopEntry) {
    for (std::string name :
         {std::string("苇舟星砂录极速登录器.lnk"), std::string("Launcher.LNK"), std::string("x.Lnk")}) {
        SCOPED_TRACE(name);
        std::string error;
        ASSERT_TRUE(CreateDesktopShortcut("/opt/my app/quorvane", "", name, "desc", &error)) << error;
        // Cuts the four bytes of the extension, so "Launcher.LNK" gives "Launcher.desktop". The
        // count is in bytes and also holds for the UTF-8 name, as the extension is ASCII.
        std::string entry = DesktopDirectory() + name.substr(0, name.size() - 4) + ".desktop";
        std::string text = ReadFile(entry);
        EXPECT_NE(text.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
        EXPECT_NE(text.find("\nName=" + name.substr(0, name.size() - 4) + "\n"), std::string::npos);
        EXPECT_NE(text.find("\nExec=\"/opt/my app/quorvane\"\n"), std::string::npos);
        EXPECT_NE(text.find("\nPath=/opt/my app/\n"), std::string::npos);
        EXPECT_NE(text.find("\nComment=desc\n"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(entry.c_str(), &st), 0);
        EXPECT_TRUE(st.st_mode & S_IXUSR);
    }
}

TEST_F(Shortcut, OtherExtensionFailsAndTouchesNothing) {
    std::string error;
    EXPECT_FALSE(CreateDesktopShortcut("/opt/q/quorvane", "", "Launcher.url", "d", &error));
    EXPECT_EQ(error, "快捷方式的扩展名必须是 'LNK'!");
    EXPECT_FALSE(CreateDesktopShortcut("/opt/q/quorvane", "", "Launcher", "d", &error));
    // Looked at after both refused calls, so neither may leave a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(DesktopDirectory()));
}

TEST(DesktopEntry, ExecQuotingAndSingleLines) {
    std::string text = DesktopEntryText("/a/$b \"c\"\\d%e", "x=1&y", "N\nHidden=true", "line1\nline2");
    // Quotes, dollars and backslashes are escaped twice, once for the quoted argument and once for
    // the string value: $ becomes \\$ and one backslash becomes four. A percent sign is doubled
    // because a single one starts a field code.
    EXPECT_NE(text.find("\nExec=\"/a/\\\\$b \\\\\"c\\\\\"\\\\\\\\d%%e\" \"x=1&y\"\n"), std::string::npos)
        << text;
    // A line break in the name must not start a key of its own.
    EXPECT_EQ(text.find("\nHidden=true"), std::string::npos);
    EXPECT_NE(text.find("\nComment=line1\\nline2\n"), std::string::npos);
}

} // namespace
} // namespace quorvane::test
