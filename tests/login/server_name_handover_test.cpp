// Server names reach the GUI thread through the hand-over, and never a destroyed one.
#include "answer_server.h"
#include "base/build_profile.h"
#include "base/session_state.h"
#include "login/server_name_handover.h"
#include "support/qt_wait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace quorvane {
namespace {

using test::Spin;

bool SpinUntil(const std::function<bool()>& condition) {
    return test::WaitUntil(condition, 15000);
}

struct Received {
    std::vector<std::pair<std::string, std::string>> names;
    bool onGuiThread = true;
};

void Record(ServerNameHandOver& handOver, const std::shared_ptr<Received>& got) {
    QObject::connect(&handOver, &ServerNameHandOver::serverNameArrived, &handOver,
                     [got](const QString& zone, const QString& name) {
                         got->onGuiThread = got->onGuiThread && QThread::currentThread() == qApp->thread();
                         got->names.emplace_back(zone.toStdString(), name.toStdString());
                     });
}

TEST(ServerNameHandOver, DeliversOnTheGuiThreadInArrivalOrder) {
    ServerNameHandOver handOver;
    auto got = std::make_shared<Received>();
    Record(handOver, got);
    ServerNameSink sink = handOver.Sink();
    std::thread([sink] {
        sink("7", "First");
        sink("8", "Later");
    }).join();
    EXPECT_TRUE(got->names.empty()); // nothing happens outside the event loop
    ASSERT_TRUE(SpinUntil([&] { return got->names.size() == 2; }));
    EXPECT_EQ(got->names[0], (std::pair<std::string, std::string>{"7", "First"}));
    EXPECT_EQ(got->names[1], (std::pair<std::string, std::string>{"8", "Later"}));
    EXPECT_TRUE(got->onGuiThread);
}

TEST(ServerNameHandOver, LookupStartedFromTheProgramReachesTheHandOver) {
    AnswerServer server;
    server.Answer("/info", "<r><code>7</code><server_name>Seven</server_name></r>");
    BuildProfile saved = Profile();
    StartUpProfile().serverInfoUrlFormat = server.Url("/info?zone=%s");
    ResetSessionValues();

    ServerNameHandOver handOver;
    auto got = std::make_shared<Received>();
    Record(handOver, got);
    handOver.StartLookup("7");
    handOver.StartLookup("8"); // code 7 is not for zone 8: nothing more arrives
    EXPECT_TRUE(SpinUntil([&] { return server.Requests().size() == 2 && !got->names.empty(); }));
    Spin(200);
    EXPECT_EQ(got->names, (std::vector<std::pair<std::string, std::string>>{{"7", "Seven"}}));

    StartUpProfile() = saved;
}

TEST(ServerNameHandOver, LateAnswerAfterTheHandOverIsGoneIsDropped) {
    AnswerServer server;
    server.Stall("/info", "<r><code>1</code><server_name>Late</server_name></r>");
    auto got = std::make_shared<Received>();
    std::promise<void> done;
    {
        auto handOver = std::make_unique<ServerNameHandOver>();
        Record(*handOver, got);
        ServerNameLookup::Input in{"1", server.Url("/info?zone=%s"), LookupHttpOptions()};
        ServerNameLookup::Start(in, handOver->Sink(), [&] { done.set_value(); });
        Spin(50);
    }
    server.Release();
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    Spin(100);
    EXPECT_TRUE(got->names.empty());

    // An answer already queued when the hand-over dies is dropped as well.
    got->names.clear();
    auto handOver = std::make_unique<ServerNameHandOver>();
    Record(*handOver, got);
    handOver->Sink()("1", "Queued");
    handOver.reset();
    Spin(100);
    EXPECT_TRUE(got->names.empty());
}

TEST(ServerNameHandOver, TitleIsPlainText) {
    QWidget window;
    QLabel label;
    label.setTextFormat(Qt::RichText);
    ApplyServerNameTitle(&window, &label, "<b>Zone</b> 七");
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("<b>Zone</b> 七"));
    EXPECT_EQ(label.text(), QString::fromUtf8("<b>Zone</b> 七"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    ApplyServerNameTitle(nullptr, nullptr, "x"); // no game window yet
}

} // namespace
} // namespace quorvane
