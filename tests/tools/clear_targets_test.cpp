// The folders the cache cleaner clears when nothing is injected: the launcher's own answers,
// computed from a home folder of the test's own, must be where the engine really writes.
#include "app/flash_wiring.h"
#include "app/launcher_session.h"
#include "browser/browser_view.h"
#include "platform/paths.h"
#include "support/local_http_server.h"
#include "support/page_driver.h"
#include "tools/clear_cache_script.h"

#include <QApplication>
#include <filesystem>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

namespace fs = std::filesystem;

bool HoldsFiles(const std::string& dir) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec))
            return true;
    return false;
}

// Inside `home`, and neither `home` itself nor one of its parents.
bool StrictlyBelow(const std::string& dir, const std::string& home) {
    const fs::path d = fs::path(dir).lexically_normal();
    const fs::path h = fs::path(home).lexically_normal();
    const std::string rel = d.lexically_relative(h).string();
    return !rel.empty() && rel != "." && rel.rfind("..", 0) != 0;
}

TEST(CleanerTargets, AreWhereTheEngineWritesBelowTheUsersHome) {
    const std::string home = qEnvironmentVariable("HOME").toStdString() + "/";
    ASSERT_EQ(HomeDirectory(), home);
    EXPECT_EQ(DefaultFlashStorageDir(HomeDirectory()), home + ".macromedia");

    FlashWiring flash(NewSocketSecret());
    LauncherSession session(flash);
    const std::vector<std::string> caches = session.BrowserCacheDirs();
    const std::vector<std::string> storage = session.EngineStorageDirs();
    ASSERT_EQ(caches.size(), 1u);
    ASSERT_EQ(storage.size(), 1u);
    for (const std::string& dir : {caches[0], storage[0]})
        EXPECT_TRUE(StrictlyBelow(dir, home)) << dir << " is not inside " << home;

    // A page of the launcher's own browser profile that may be cached and keeps a save of its
    // own: both must land in the folders the cleaner was given.
    test::LocalHttpServer server;
    test::HttpReply page =
        test::HttpReply::Page("<html><body><script>localStorage.setItem('save', 'x'.repeat(4096));</script>"
                              "<img src='/picture.png'></body></html>");
    page.contentType = "text/html";
    page.headers = {{"Cache-Control", "max-age=3600"}};
    server.Reply("/page", page);
    test::HttpReply picture;
    picture.body = std::string(20000, 'p');
    picture.contentType = "image/png";
    picture.headers = {{"Cache-Control", "max-age=3600"}};
    server.Reply("/picture.png", picture);
    {
        BrowserView view;
        view.resize(320, 240);
        view.show();
        view.Navigate(QString::fromStdString(server.Url("/page")));
        EXPECT_TRUE(test::WaitForLoad(&view, 20000));
        EXPECT_EQ(test::EvalText(&view, "String(localStorage.getItem('save').length)"), "4096");
        EXPECT_TRUE(test::WaitUntil([&] { return HoldsFiles(caches[0]); }, 20000))
            << "the engine cached nothing in " << caches[0];
        EXPECT_TRUE(test::WaitUntil([&] { return HoldsFiles(storage[0]); }, 20000))
            << "the page's save is not in " << storage[0];
    }
}

} // namespace
} // namespace quorvane
