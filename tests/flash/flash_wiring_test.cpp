// The game window with the launcher's Flash wiring, the bundled player and the real resource
// helper: the demo movie resizes the window, restarts the helper and reads a file through the
// helper's WebSocket; pages of another origin or without the secret are refused.
#include "app/flash_wiring.h"
#include "app/helper_port_watch.h"
#include "browser/flash_player.h"
#include "game/game_window_fixture.h"
#include "platform/process.h"
#include "support/free_port.h"

#include <QFile>
#include <arpa/inet.h>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace quorvane::test {
namespace {

// The movie's first frame waits for the player's WebAssembly to compile. The waits of one test
// add up to less than its time limit, so that a failure says why.
constexpr int kMovieTimeoutMs = 25000;

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

bool Accepts(int port) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

class FlashWiringTest : public GameWindowTest {
protected:
    std::unique_ptr<FlashWiring> wiring_;
    std::unique_ptr<HelperPortWatch> portWatch_;
    int clientPort_ = FreePort();
    const std::string secret_ = NewSocketSecret();
    const std::string content_ = "zone list\n1,2,3\n";

    void SetUp() override {
        GameWindowTest::SetUp();
        // A name of this test's own: the helper's single-instance rule, and the ending of
        // running helpers, go by name, and test cases run in parallel.
        StartUpProfile().activeHelperExeName = "fwhelper" + std::to_string(::getpid()) + ".exe";
        const std::string helper = Runtime().gameDir + Profile().activeHelperExeName;
        std::filesystem::copy_file(std::string(std::getenv("QUORVANE_BIN_DIR")) + "/zorhelper", helper);
        wiring_ = std::make_unique<FlashWiring>(secret_, FlashPlayerDefaultDir());
        wiring_->SetHelperPorts(clientPort_, FreePort());
        wiring_->AddHostsOf(Profile());
        portWatch_ = std::make_unique<HelperPortWatch>(*wiring_);
        ASSERT_TRUE(wiring_->Enable(BrowserView::ApplicationProfile()));
        // As the launcher wires it: the movie's restart request starts the helper with this
        // run's secret.
        windows_.onRestartHelper = [this] {
            wiring_->HelperRestarted(StartHelper(Profile(), Runtime(), wiring_->HelperAccess()));
            portWatch_->Start();
        };
        site_.Page("/res/zones.txt", content_);
        site_.Page("/game.html", GamePage());
    }
    void TearDown() override {
        EndRunningHelpers(Profile());
        GameWindowTest::TearDown();
    }

    void StartHelperAtLaunch() {
        EndRunningHelpers(Profile());
        const long pid = StartHelper(Profile(), Runtime(), wiring_->HelperAccess());
        ASSERT_GT(pid, 0);
        wiring_->HelperStarted(pid);
        ASSERT_TRUE(portWatch_->WaitNow(std::chrono::seconds(5))) << "the started helper never held its port";
    }

    std::string GamePage() const {
        const std::string movie = ReadAll(QUORVANE_DEMO_MOVIE ".b64");
        return "<html><body style='margin:0'><script>window.resource='';"
               "function quorvaneResource(key,length,crc){window.resource=key+'|'+length+'|'+crc;}"
               "function quorvaneSocketError(type){window.resource='error '+type;}</script>"
               "<embed id='game' src='data:application/x-shockwave-flash;base64," +
               movie.substr(0, movie.find_last_not_of("\r\n") + 1) +
               "' type='application/x-shockwave-flash' width='640' height='100' allowScriptAccess='always'"
               " flashvars='zoneid=25&player=abc&cmdurl=" +
               site_.Url("/game/client_command.html") +
               "&portalurl=/micro&helperport=" + std::to_string(clientPort_) +
               "&resfile=res/zones.txt&resbase=" + site_.Url("/") + "'></body></html>";
    }

    QString Eval(const QString& script) { return EvalText(game_->GameBrowser(), script, 5000); }
    std::string ExpectedResource() const {
        char crc[9];
        std::snprintf(crc, sizeof crc, "%lx",
                      crc32(0L, reinterpret_cast<const Bytef*>(content_.data()), uInt(content_.size())));
        return "res/zones.txt|" + std::to_string(content_.size()) + "|" + crc;
    }
};

TEST_F(FlashWiringTest, MovieReadsAFileThroughTheHelperAndResizesTheGameWindow) {
    StartHelperAtLaunch();
    ShowGame("/game.html");
    ASSERT_TRUE(WaitUntil([&] { return !Eval("window.resource").isEmpty(); }, kMovieTimeoutMs));
    EXPECT_EQ(Eval("window.resource").toStdString(), ExpectedResource());

    Eval("document.getElementById('game').sendScreen('1024*768')");
    ASSERT_TRUE(WaitUntil([&] { return game_->size() == QSize(1024, 768); }, 10000))
        << game_->width() << "x" << game_->height();
}

TEST_F(FlashWiringTest, MoviesRestartStartsTheHelperWithThisRunsSecret) {
    // No helper yet: the movie plays, its socket finds nobody.
    ShowGame("/game.html");
    ASSERT_TRUE(
        WaitUntil([&] { return Eval("typeof document.getElementById('game').sendScreen") == "function"; },
                  kMovieTimeoutMs));
    EXPECT_NE(Eval("window.resource").toStdString(), ExpectedResource());
    ASSERT_TRUE(ProcessesNamed(Profile().activeHelperExeName).empty());

    // Its "Restart helper" button (stage 466, 82).
    // A second click while the first is only slow restarts once more: sent again after 3 s.
    ASSERT_TRUE(ClickUntilSeen(
        game_->GameBrowser(), QPoint(466, 82), [&] { return Accepts(clientPort_); }, 15000, 3000))
        << "the helper was not started";
    EXPECT_EQ(ProcessesNamed(Profile().activeHelperExeName).size(), 1u);
    // The pages get the helper's socket once the port is known to be the started helper's: a page
    // loaded before that has no way to it.
    ASSERT_TRUE(WaitUntil([&] { return wiring_->HelperPortConfirmed(); }, 10000))
        << "the restarted helper's port was never confirmed";

    // The game page again: the movie now reaches the restarted helper.
    game_->NavigateGame(QString::fromStdString(site_.Url("/game.html")));
    ASSERT_TRUE(WaitUntil([&] { return Eval("window.resource").toStdString() == ExpectedResource(); },
                          kMovieTimeoutMs))
        << Eval("window.resource").toStdString();
}

// The helper writes beneath the game directory: a player folder there, even a link to the real
// one, is never read.
TEST_F(FlashWiringTest, APlayerFolderInsideTheGameDirectoryIsRefused) {
    const std::string linked = Runtime().gameDir + "flashplayer";
    std::filesystem::create_directory_symlink(FlashPlayerDefaultDir().toStdString(), linked);
    std::filesystem::create_directories(Runtime().gameDir + "sub/flashplayer");
    std::filesystem::copy_file(FlashPlayerDefaultDir().toStdString() + "/ruffle.js",
                               Runtime().gameDir + "sub/flashplayer/ruffle.js");
    for (const std::string& dir : {linked, Runtime().gameDir + "sub/flashplayer"}) {
        FlashWiring inside(secret_, QString::fromStdString(dir));
        EXPECT_FALSE(inside.Enable(BrowserView::ApplicationProfile())) << dir;
    }
    EXPECT_NE(LogText().find("the Flash player at " + linked + " is inside the game directory"),
              std::string::npos)
        << LogText();
    EXPECT_TRUE(wiring_->Enable(BrowserView::ApplicationProfile())) << "the installed player is read";
}

// From a page, straight WebSocket connections: only this run's secret from an allowed origin
// is let in.
TEST_F(FlashWiringTest, OtherOriginsAndWrongSecretsAreRefused) {
    StartHelperAtLaunch();
    const std::string probe =
        "<html><body><script>window.results={};"
        "function probe(name,url){var w=new WebSocket(url);"
        "w.onopen=function(){window.results[name]='open';w.close();};"
        "w.onerror=function(){if(!window.results[name])window.results[name]='refused';};}"
        "</script></body></html>";
    site_.Page("/probe.html", probe);
    const std::string base = "ws://127.0.0.1:" + std::to_string(clientPort_) + "/ws/";
    int loads = 0;
    auto probeSocket = [&](const std::string& page, const std::string& url) {
        const QString address = QString::fromStdString(page + "?n=" + std::to_string(++loads));
        game_->GameBrowser()->Navigate(address);
        EXPECT_TRUE(
            WaitUntil([&] { return Eval("typeof probe=='function'?location.href:''") == address; }, 10000));
        Eval(QString::fromStdString("probe('x','" + url + "')"));
        EXPECT_TRUE(WaitUntil([&] { return !Eval("window.results.x||''").isEmpty(); }, 10000));
        return Eval("window.results.x").toStdString();
    };
    game_->show();
    EXPECT_EQ(probeSocket(site_.Url("/probe.html"), base + secret_), "open");
    EXPECT_EQ(probeSocket(site_.Url("/probe.html"), base + NewSocketSecret()), "refused");
    // The same server under another name is another origin.
    const std::string otherOrigin = "http://localhost:" + site_.Host().substr(site_.Host().find(':') + 1);
    EXPECT_EQ(probeSocket(otherOrigin + "/probe.html", base + secret_), "refused");
    const std::string log = ReadAll(Runtime().gameDir + "debugLog.txt");
    EXPECT_EQ(log.find(secret_), std::string::npos);
    EXPECT_NE(log.find("WebSocket upgrade refused"), std::string::npos) << log;
}

} // namespace
} // namespace quorvane::test
