// Remembered logins against a real keyring (gnome-keyring-daemon on a bus of the test's own),
// the real browser engine and the portal's real form from a local server.
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "login/login_form_place.h"
#include "login/login_memory.h"
#include "login/login_window.h"
#include "login/test_keyring.h"
#include "platform/keyring_client.h"
#include "skin/background_window.h"
#include "support/answering_dialogs.h"
#include "support/local_http_server.h"
#include "support/page_driver.h"
#include "support/qt_wait.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPushButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace quorvane {
namespace {

// The portal's login form; a wrong login is answered with the form again (/refused).
constexpr const char* kLoginForm =
    "<html><body><form method=post action='/welcome'>"
    "<input id=account name=account type=text><input id=password name=password type=password>"
    "<input id=remember name=remember type=checkbox checked><button id=go type=submit>log in</button>"
    "</form></body></html>";
// An unusual text, so that a hit when searching files and logs for it means the password itself
// was written there.
constexpr const char* kPassword = "Pw-7f3c-only-in-the-keyring";

// Reads the file anew on each call, so a condition polled through WaitUntil sees lines added
// meanwhile.
std::string LogText() {
    return test::ReadFile(Profile().updateLogPath);
}

// Matches anywhere in the log. Start does not clear the log, so a line from an earlier start
// within the same test matches too.
bool LogHas(const std::string& text) {
    return LogText().find(text) != std::string::npos;
}

// Runs the real login window against two local servers. A test starts the keyring if it needs one,
// puts logins into it with Store, opens the window with Start, and then acts on the page through
// Field and TypeAndSubmit. The keyring is declared before the windows and TearDown drops the
// windows first, so the bus outlives its users.
struct RememberedLogins : ::testing::Test {
    test::LocalHttpServer portal;
    // A trusted host that is not the portal's (the content server).
    test::LocalHttpServer content;
    std::unique_ptr<test::TestKeyring> keyring;
    std::unique_ptr<BackgroundWindow> background;
    std::unique_ptr<LoginWindow> login;
    test::AnsweringDialogs dialogs;

    void SetUp() override {
        // Both servers serve the same pages, so a difference in behaviour between them can only
        // come from the host and not from the form.
        for (test::LocalHttpServer* s : {&portal, &content}) {
            s->Serve("/portal", kLoginForm, "text/html");
            s->Serve("/welcome", "<html><body>welcome</body></html>", "text/html");
            s->Serve("/refused", kLoginForm, "text/html");
            // A portal whose login button enters the game at once, its form staying behind.
            s->Serve(
                "/play",
                "<html><body><form id=f><input id=account type=text><input id=password type=password>"
                "<button id=go type=submit>log in</button></form><script>"
                "document.getElementById('f').addEventListener('submit',function(e){e.preventDefault();"
                "top.location.href='/fennic_gameboot.php?zoneid=3&uid='+"
                "encodeURIComponent(document.getElementById('account').value);});</script></body></html>",
                "text/html");
            // Where /play leads: for the account "ada" its script opens
            // /fennic_gameboot.php?zoneid=3&uid=ada. It cancels the form's own submit, so /welcome
            // is not requested on that path.
            s->Serve("/fennic_gameboot.php", "<html>game</html>", "text/html");
            // The frame loads /portal from the same server, so the form has the portal's origin
            // but is not in the top document. Being of one origin also lets the test's scripts
            // reach into it.
            s->Serve("/framed", "<html><body><iframe id=f src='/portal'></iframe></body></html>",
                     "text/html");
        }
        BuildProfile& p = StartUpProfile();
        p.portalUrl = portal.Url("/portal");
        p.loginPortalUrl = portal.Url("/portal");
        p.portalHost.clear();
        p.contentServerHost = HostEntryOf(content.Url("/"));
        // The log and the list of sites never to remember are files that outlast a window; left
        // from an earlier test they would satisfy or silence the checks of this one.
        std::filesystem::remove(p.updateLogPath);
        std::filesystem::remove(NeverRememberSitesPath());
        StartUpRuntime() = RuntimeValues{};
        SetDialogs(&dialogs);
    }
    void TearDown() override {
        // The login window was built with a pointer to the background window, so it goes first.
        login.reset();
        background.reset();
        // The dialogs object is a member of this fixture, so the global pointer to it must be
        // cleared before the fixture dies.
        SetDialogs(nullptr);
    }

    void StartKeyring() {
        keyring = std::make_unique<test::TestKeyring>();
        // The ASSERT macros need a function returning void, which is why the helpers that use them
        // give nothing back.
        ASSERT_TRUE(keyring->Ready()) << "gnome-keyring-daemon did not answer";
    }

    // A start of the launcher's login window on `url`, waited for until the keyring answered.
    void Start(const std::string& url) {
        StartUpProfile().portalUrl = url;
        // The old login window must be gone before the next assignment destroys the background
        // window it points to.
        login.reset();
        background = std::make_unique<BackgroundWindow>();
        login = std::make_unique<LoginWindow>(background.get(), [] { return 2; });
        background->show();
        login->show();
        // Waits for one of the two settled states. Without this, a check that nothing is filled in
        // or offered could pass merely because the keyring had not answered yet.
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                const auto state = login->GetLoginMemory()->KeyringState();
                return state == KeyringThread::State::kOpen || state == KeyringThread::State::kOff;
            },
            20000));
        ASSERT_TRUE(test::WaitForLoad(login->LoginBrowser(), 15000));
    }

    BrowserView* Page() { return login->LoginBrowser(); }
    RememberLoginQuestion* Question() { return login->GetLoginMemory()->Question(); }
    // Logins are kept by origin and not by page, so /portal, /play and /framed of this server
    // share one set.
    std::string Origin() const { return OriginOf(portal.Url("/")); }

    QString Field(const QString& id, const QString& frame = {}) {
        // An empty frame name means the top document; otherwise the document inside the iframe
        // with that id.
        const QString doc =
            frame.isEmpty() ? "document" : "document.getElementById('" + frame + "').contentDocument";
        // Gives null while the document or the element is missing, so polling may begin before the
        // page is there.
        return test::EvalText(Page(), "(function(){var d=" + doc + ";var e=d&&d.getElementById('" + id +
                                          "');return e?e.value:null;})()");
    }
    // The person types a login and presses the form's button (in the frame `frame`, if named).
    void TypeAndSubmit(const std::string& account, const std::string& password, const QString& frame = {}) {
        const QString doc =
            frame.isEmpty() ? "document" : "document.getElementById('" + frame + "').contentDocument";
        // Returns false without touching anything until the button exists, and true once it has
        // clicked. Clicking the button, unlike calling the form's submit(), runs the page's submit
        // listeners, which /play relies on. JsString turns the values into script literals.
        const QString script =
            "(function(){var d=" + doc +
            ";if(!d||!d.getElementById('go'))return false;d.getElementById('account').value=" +
            test::JsString(QString::fromStdString(account)) +
            ";d.getElementById('password').value=" + test::JsString(QString::fromStdString(password)) +
            ";d.getElementById('go').click();return true;})()";
        // Polling ends at the first true, so the form is submitted once however long the page took
        // to appear.
        ASSERT_TRUE(test::WaitUntil([&] { return test::Eval(Page(), script).toBool(); }, 10000));
    }
    // Counts the portal's requests since the fixture was made, over all starts: a second login in
    // the same test needs times = 2. Requests to the content server are not counted.
    bool Welcomed(int times = 1) {
        return test::WaitUntil(
            [&] {
                int n = 0;
                for (const std::string& r : portal.RequestedTargets())
                    n += r == "/welcome";
                return n >= times;
            },
            10000);
    }

    // What the keyring holds for `origin`, read as another program would.
    std::vector<StoredLogin> Stored(const std::string& origin) {
        // A client of its own, apart from the launcher's, shows what really reached the keyring. A
        // failed Find is given back as an empty list.
        KeyringClient client;
        std::string why;
        EXPECT_TRUE(client.Open(&why)) << why;
        return client.Find(origin, &why).value_or(std::vector<StoredLogin>{});
    }
    void Store(const std::string& origin, const std::string& account, const std::string& password,
               std::int64_t usedMs) {
        // Writes straight to the keyring, so a test can begin with known logins without going
        // through the question. Of several logins for one origin, the one with the greatest usedMs
        // counts as the most recent.
        KeyringClient client;
        std::string why;
        ASSERT_TRUE(client.Open(&why)) << why;
        ASSERT_TRUE(client.Save(origin, {account, password, usedMs}, &why)) << why;
    }
};

// Every regular file under `folder` that holds `text`.
std::vector<std::string> FilesHolding(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        // The check for a regular file comes first, so that sockets, pipes and folders are not
        // opened for reading.
        if (it->is_regular_file(ec) && test::ReadFile(it->path().string()).find(text) != std::string::npos)
            found.push_back(it->path().string());
    }
    return found;
}

TEST_F(RememberedLogins, RememberedOnceThePortalTookItAndFilledInAtTheNextStart) {
    StartKeyring();
    Start(portal.Url("/portal"));
    EXPECT_FALSE(Question()->isVisible());
    // No question may come from typing alone: it is expected only after the form has been sent and
    // the portal has moved on to /welcome.
    TypeAndSubmit("ada", kPassword);
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    EXPECT_TRUE(Welcomed()) << "the question comes once the portal took the login";
    EXPECT_NE(Question()->Text().indexOf("ada"), -1);
    Question()->RememberButton()->click();
    // The log line tells that the save is done. Reading the keyring right after the click could
    // come too early.
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("login remembered for " + Origin()); }, 10000))
        << LogText();
    const std::vector<StoredLogin> stored = Stored(Origin());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].account, "ada");
    EXPECT_EQ(stored[0].password, kPassword);

    // The next start: the form is filled before anyone types, and one press logs in.
    Start(portal.Url("/portal"));
    // Start built a new window, so the values in the form can only have come from the keyring.
    ASSERT_TRUE(test::WaitUntil([&] { return Field("password") == kPassword; }, 10000)) << LogText();
    EXPECT_EQ(Field("account"), "ada");
    ASSERT_TRUE(test::ClickElement(Page(), "#go"));
    // The first login's /welcome is still in the count, so the second login makes it 2.
    EXPECT_TRUE(Welcomed(2));
    EXPECT_TRUE(test::WaitUntil([&] { return Page()->url().path() == "/welcome"; }, 10000));
    EXPECT_FALSE(Question()->isVisible()) << "a remembered login is not offered again";

    // Closes the windows before the search, so that whatever is written on closing is searched as
    // well.
    login.reset();
    background.reset();
    EXPECT_EQ(FilesHolding(std::getenv("HOME"), kPassword), std::vector<std::string>{})
        << "the secret is in the keyring and nowhere else";
    EXPECT_EQ(FilesHolding(keyring->DataFolder(), kPassword), std::vector<std::string>{})
        << "the keyring keeps it encrypted";
    EXPECT_EQ(LogText().find(kPassword), std::string::npos);
}

TEST_F(RememberedLogins, APortalThatEntersTheGameAtItsLoginButtonIsAskedWhileTheGameRuns) {
    StartKeyring();
    Start(portal.Url("/play"));
    TypeAndSubmit("ada", kPassword);
    // Here the form never leaves by being posted: the script takes the whole page to the game
    // address, and that alone must count as a login that was taken.
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    // The form's going and the hand-off are two reports of the page: either may come first.
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("fix login stop jumpurl:"); }, 10000)) << "handed off";
    EXPECT_TRUE(Question()->isVisible()) << "still asking while the game runs";
    // The hand-off hides the login window, so the question must be able to stay on screen without
    // it.
    EXPECT_FALSE(login->isVisible());
    Question()->RememberButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("login remembered for " + Origin()); }, 10000))
        << LogText();
    EXPECT_EQ(Stored(Origin()).size(), 1u);
}

TEST_F(RememberedLogins, ALoginThePortalRefusedIsNotOffered) {
    StartKeyring();
    Start(portal.Url("/portal"));
    // Sends this one form to /refused, which answers with the same form again. That new page
    // carries the original action, so the second login goes to /welcome without undoing anything.
    test::Eval(Page(), "document.forms[0].action='/refused'");
    TypeAndSubmit("ada", "mistyped");
    // The address is awaited before the load, so that the load waited for is that of the new page
    // and not of the one being left.
    ASSERT_TRUE(test::WaitUntil([&] { return Page()->url().path() == "/refused"; }, 10000));
    ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
    // Waits the full 1.5 s for a question that must not come; a single look could miss a late one.
    EXPECT_FALSE(test::WaitUntil([&] { return Question()->isVisible(); }, 1500))
        << "offered while the form stays";
    // The right one, taken by the portal, is the one offered.
    TypeAndSubmit("ada", kPassword);
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    Question()->RememberButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("login remembered for " + Origin()); }, 10000));
    const std::vector<StoredLogin> stored = Stored(Origin());
    // One entry with the right password shows that the mistyped one was not kept on the way.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].password, kPassword);
}

TEST_F(RememberedLogins, TheMostRecentlyUsedIsFilledInAndTheAccountFieldOffersTheOther) {
    StartKeyring();
    // Times of use 1000 and 2000 make "newer" the one filled in and the first in the list, giving
    // "newer,older".
    Store(Origin(), "older", "older-secret", 1000);
    Store(Origin(), "newer", "newer-secret", 2000);
    Start(portal.Url("/portal"));
    ASSERT_TRUE(test::WaitUntil([&] { return Field("account") == "newer"; }, 10000)) << LogText();
    EXPECT_EQ(Field("password"), "newer-secret");
    // The input's list property is the datalist tied to it, or null if there is none; its options
    // are joined in their order.
    EXPECT_EQ(test::EvalText(Page(), "(function(){var a=document.getElementById('account');"
                                     "var l=a.list;return l?Array.prototype.map.call(l.options,function(o)"
                                     "{return o.value;}).join(','):null;})()"),
              "newer,older");
    // The person picks the other account from the field's list.
    test::Eval(Page(), "(function(){var a=document.getElementById('account');a.value='older';"
                       "a.dispatchEvent(new Event('input',{bubbles:true}));})()");
    // Setting a value from script raises no input event, so the event was sent by hand. The
    // password must follow the account named in it.
    EXPECT_TRUE(test::WaitUntil([&] { return Field("password") == "older-secret"; }, 5000));

    // Logging in with it makes it the one filled in next time; nothing is asked.
    ASSERT_TRUE(test::ClickElement(Page(), "#go"));
    ASSERT_TRUE(Welcomed());
    // No button was pressed, so this line reports a save made without asking. It has to raise the
    // time of use of "older" above the 2000 of "newer", or the next start would fill in "newer"
    // again.
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("login remembered for " + Origin()); }, 10000));
    EXPECT_FALSE(Question()->isVisible());
    Start(portal.Url("/portal"));
    EXPECT_TRUE(test::WaitUntil([&] { return Field("account") == "older"; }, 10000)) << LogText();
    // Still two entries: logging in again renewed one and neither added a copy nor dropped the
    // other.
    EXPECT_EQ(Stored(Origin()).size(), 2u);
}

TEST_F(RememberedLogins, AChangedPasswordIsOfferedForUpdateInPlaceOfTheOldOne) {
    StartKeyring();
    Store(Origin(), "ada", "old-secret", 1000);
    Start(portal.Url("/portal"));
    ASSERT_TRUE(test::WaitUntil([&] { return Field("password") == "old-secret"; }, 10000)) << LogText();
    // The account is already stored and only the password differs, which is what turns the
    // question into one about an update.
    TypeAndSubmit("ada", "new-secret");
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    EXPECT_NE(Question()->Text().indexOf("Update"), -1) << Question()->Text().toStdString();
    Question()->RememberButton()->click();
    ASSERT_TRUE(test::WaitUntil([&] { return LogHas("login remembered for " + Origin()); }, 10000));
    const std::vector<StoredLogin> stored = Stored(Origin());
    ASSERT_EQ(stored.size(), 1u) << "the old password is replaced, not kept beside";
    EXPECT_EQ(stored[0].password, "new-secret");
}

TEST_F(RememberedLogins, NotNowAsksNoMoreThisRunAndNeverForThisSiteHoldsAcrossStarts) {
    StartKeyring();
    Start(portal.Url("/portal"));
    TypeAndSubmit("ada", kPassword);
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    Question()->NotNowButton()->click();
    // The page now stands at /welcome, so the form has to be opened again for the next login. The
    // window stays the same, and with it the run in which "not now" holds.
    login->LoginWeb(portal.Url("/portal"));
    ASSERT_TRUE(test::WaitUntil([&] { return Page()->url().path() == "/portal"; }, 10000));
    ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
    TypeAndSubmit("ada", kPassword);
    // Logins are counted over the whole test: ada makes 1 and 2, bob 3 and carol 4.
    ASSERT_TRUE(Welcomed(2));
    ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
    // Another account of the same site is still offered, and answered "never".
    login->LoginWeb(portal.Url("/portal"));
    ASSERT_TRUE(test::WaitUntil([&] { return Page()->url().path() == "/portal"; }, 10000));
    ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
    // A question wrongly shown for ada's second login would still carry her name, which the check
    // of the text for "bob" would catch.
    TypeAndSubmit("bob", kPassword);
    ASSERT_TRUE(test::WaitUntil([&] { return Question()->isVisible(); }, 10000)) << LogText();
    EXPECT_NE(Question()->Text().indexOf("bob"), -1) << "no question about ada after not now";
    Question()->NeverButton()->click();
    EXPECT_TRUE(LogHas("logins never remembered for " + Origin())) << LogText();

    Start(portal.Url("/portal"));
    // Carol has not been asked about before, so the silence can only come from the answer given
    // for the whole site, read back after a new start.
    TypeAndSubmit("carol", kPassword);
    ASSERT_TRUE(Welcomed(4));
    ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
    EXPECT_FALSE(test::WaitUntil([&] { return Question()->isVisible(); }, 1000));
    EXPECT_TRUE(Stored(Origin()).empty());
    const std::string settings = test::ReadFile(NeverRememberSitesPath());
    EXPECT_NE(settings.find(Origin()), std::string::npos) << "kept in the launcher's settings";
    EXPECT_EQ(settings.find(kPassword), std::string::npos);
}

TEST_F(RememberedLogins, ForgetAsksFirstAndForgetsOnlyThePortalsLogins) {
    StartKeyring();
    // The same account and password are stored for both origins, so only the origin can decide
    // which of the two is forgotten.
    const std::string elsewhere = OriginOf(content.Url("/"));
    Store(Origin(), "ada", kPassword, 1000);
    Store(elsewhere, "ada", kPassword, 1000);
    Start(portal.Url("/portal"));
    // The action is not enabled from the first moment, and triggering a disabled action does
    // nothing, so the test waits for it.
    ASSERT_TRUE(test::WaitUntil([&] { return login->ForgetLoginsAction()->isEnabled(); }, 5000));

    // The answer has to be set before the trigger, because the dialog is asked and answered while
    // trigger() runs.
    dialogs.answer = DialogResult::kCancel;
    login->ForgetLoginsAction()->trigger();
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].buttons, DialogButtons::kOkCancel);
    // Cancel is the default button, so pressing Enter without reading does not delete anything.
    EXPECT_TRUE(dialogs.asked[0].style.negativeIsDefault);
    EXPECT_EQ(Stored(Origin()).size(), 1u) << "Cancel keeps it";

    dialogs.answer = DialogResult::kOk;
    login->ForgetLoginsAction()->trigger();
    // Unlike the dialog, the deletion is not finished when trigger() returns; the log line marks
    // its end.
    ASSERT_TRUE(
        test::WaitUntil([&] { return LogHas("remembered logins forgotten for " + Origin()); }, 10000));
    EXPECT_TRUE(Stored(Origin()).empty());
    EXPECT_EQ(Stored(elsewhere).size(), 1u) << "another site's login is not the portal's";
}

// Where the secret must not go and where nothing is offered, each with a login remembered for
// the page's own origin, so that only the refusal keeps it out.
TEST_F(RememberedLogins, NeitherFilledNorOfferedInAFrameOrOnAPageThatIsNotThePortals) {
    StartKeyring();
    struct Case {
        const char* name;
        std::string url;
        QString frame;
        // The server that delivers the form, and so the one its relative action /welcome is posted
        // to.
        test::LocalHttpServer* server;
    };
    // Each case breaks one condition only: the first has the portal's origin but sits in a frame,
    // the second is a top page but of another host.
    const std::vector<Case> cases = {
        {"a frame of the portal's own page", portal.Url("/framed"), "f", &portal},
        {"a page of the content server", content.Url("/portal"), {}, &content},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Store(OriginOf(c.url), "ada", "kept-secret", 1000);
        // Starts on a page without a form and opens the tested page afterwards. The keyring is
        // settled by then, so an empty password field is not just a matter of timing.
        Start(portal.Url("/welcome"));
        login->LoginWeb(c.url);
        ASSERT_TRUE(test::WaitUntil([&] { return Page()->url().toString().toStdString() == c.url; }, 10000));
        ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
        // A checkbox without a value attribute has the value "on", so this shows that the form is
        // in the document before its password field is expected to stay empty.
        ASSERT_TRUE(test::WaitUntil([&] { return Field("remember", c.frame) == "on"; }, 10000))
            << "the form is there";
        EXPECT_FALSE(test::WaitUntil([&] { return Field("password", c.frame) != ""; }, 1500))
            << "filled in: " << LogText();
        // Uses an account that is not stored, so the lack of a question cannot be put down to the
        // login being known already.
        TypeAndSubmit("bob", kPassword, c.frame);
        EXPECT_TRUE(test::WaitUntil(
            [&] {
                // Welcomed looks at the portal only, so the requests of the case's own server are
                // searched here.
                for (const std::string& r : c.server->RequestedTargets())
                    if (r == "/welcome")
                        return true;
                return false;
            },
            10000));
        EXPECT_FALSE(test::WaitUntil([&] { return Question()->isVisible(); }, 1500)) << "offered";
    }
}

TEST_F(RememberedLogins, WithoutABusOrAServiceOrAnUnlockedKeyringTheFeatureIsOffAndAsksNothing) {
    struct Case {
        const char* name;
        // A function and not a finished keyring, because the keyring may only be made once the
        // environment has been cleared for its case.
        std::function<std::unique_ptr<test::TestKeyring>()> make;
        const char* logged;
    };
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const std::string oldRuntime = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    test::TempDir emptyRuntime;
    // The first message is matched with its line end, so that a longer message beginning with the
    // same words does not pass for it.
    const std::vector<Case> cases = {
        // The bus library would start a bus of its own where there is none.
        {"no session bus", [] { return std::unique_ptr<test::TestKeyring>(); },
         "remembered logins off: no session bus\r\n"},
        {"no Secret Service on the bus", [] { return std::make_unique<test::TestKeyring>(false); },
         "remembered logins off: no Secret Service"},
        {"a locked keyring nobody unlocks",
         [] {
             // Starts a working keyring and then locks its login collection through the Secret
             // Service's own Lock call, so the service is present and only the unlocking is
             // missing.
             auto k = std::make_unique<test::TestKeyring>();
             // A named connection of its own, closed again by that name below, keeps the call
             // apart from the connections of the launcher.
             QDBusConnection bus =
                 QDBusConnection::connectToBus(QString::fromStdString(k->Address()), "locker");
             QDBusMessage lock =
                 QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                "org.freedesktop.Secret.Service", "Lock");
             lock << QVariant::fromValue(
                 QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
             // EXPECT and not ASSERT, since the lambda returns a value.
             EXPECT_EQ(bus.call(lock).type(), QDBusMessage::ReplyMessage);
             QDBusConnection::disconnectFromBus("locker");
             return k;
         },
         "remembered logins off: the keyring stays locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case looks for its own reason in the log, so the lines of the case before are
        // removed.
        std::filesystem::remove(Profile().updateLogPath);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", emptyRuntime.Path().c_str(), 1);
        keyring = c.make();
        Start(portal.Url("/portal"));
        EXPECT_EQ(login->GetLoginMemory()->KeyringState(), KeyringThread::State::kOff);
        EXPECT_TRUE(LogHas(c.logged)) << LogText();
        EXPECT_FALSE(login->ForgetLoginsAction()->isEnabled());
        TypeAndSubmit("ada", kPassword);
        // Looks at the page's address and not at Welcomed, whose count would already be met by the
        // first case. The login itself must work without a keyring.
        ASSERT_TRUE(test::WaitUntil([&] { return Page()->url().path() == "/welcome"; }, 10000));
        ASSERT_TRUE(test::WaitForLoad(Page(), 10000));
        EXPECT_FALSE(test::WaitUntil([&] { return Question()->isVisible(); }, 1000));
        // The window goes before the keyring, so that the bus is not taken away from under it.
        login.reset();
        keyring.reset();
    }
    ::setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
}

} // namespace
} // namespace quorvane
