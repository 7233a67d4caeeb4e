// The server-name lookup against a real local server: address, answer rules, hostile answers.
#include "answer_server.h"
#include "base/build_profile.h"
#include "base/runtime_values.h"
#include "login/server_info.h"

#include <future>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

// What one lookup reported. The name stays unset if the lookup showed nothing, which keeps that
// apart from showing an empty name; zone is filled along with it.
struct Outcome {
    bool ended = false;
    std::optional<std::string> name;
    std::string zone;
};

// Runs one lookup on its own thread and waits for it to end.
Outcome LookUp(ServerNameLookup::Input in) {
    // The callback holds its own share, so the result it writes to lives as long as the lookup's
    // thread may use it.
    auto outcome = std::make_shared<Outcome>();
    std::promise<void> done;
    ServerNameLookup::Start(
        std::move(in),
        [outcome](const std::string& zone, const std::string& name) {
            outcome->zone = zone;
            outcome->name = name;
        },
        [&] { done.set_value(); });
    // The name is reported before the end, and the promise passes those writes on to this thread,
    // so the fields can be read once the wait is over.
    outcome->ended = done.get_future().wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    return *outcome;
}

ServerNameLookup::Input Lookup(const std::string& zone, const std::string& format) {
    ServerNameLookup::Input in{zone, format, LookupHttpOptions()};
    // Stays below the 20 s wait in LookUp, so a hanging request ends by its own limit. The other
    // options are the program's.
    in.http.totalTimeoutMs = 10000;
    return in;
}

// Each entity repeats the one below it ten times, so lol9 stands for 10^9 copies of "lol", about 3
// GB of text. The code is 1, which fits any zone, so the answer is not refused for its code.
const char kBillionLaughs[] = R"(<?xml version="1.0"?>
<!DOCTYPE lolz [
 <!ENTITY lol "lol">
 <!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">
]>
<r><code>1</code><server_name>&lol9;</server_name></r>)";

TEST(ServerInfoLookup, AnswerRules) {
    struct Case {
        const char* what;
        std::string zone;
        std::string body;
        // Unset means that the name callback must not be called at all.
        std::optional<std::string> shown;
    };
    // A name is shown if the first code below the root is the zone or 1. The text is compared
    // untrimmed, so "1 " fails. In the depth-first case the nested 9 comes before the 7 and
    // decides, so zone 7 gets nothing. In the last case the entities become plain characters,
    // while the tab, the line feed and character 1 each become a blank.
    const std::vector<Case> cases = {
        {"code equals the zone", "7", "<r><code>7</code><server_name>双线七区</server_name></r>", "双线七区"},
        {"code of another zone", "8", "<r><code>7</code><server_name>S7</server_name></r>", std::nullopt},
        {"code 1 for any zone", "8", "<r><code>1</code><server_name>S</server_name></r>", "S"},
        {"code with a blank", "1", "<r><code>1 </code><server_name>S</server_name></r>", std::nullopt},
        {"code in words", "1", "<r><code>one</code><server_name>S</server_name></r>", std::nullopt},
        {"no code", "1", "<r><server_name>S</server_name></r>", std::nullopt},
        {"nested, upper case", "7",
         "<answer><meta><CODE>7</CODE></meta><data><zone><SERVER_NAME>深处</SERVER_NAME></zone></data></"
         "answer>",
         "深处"},
        {"first code depth first", "7",
         "<r><a><b><code>9</code></b></a><code>7</code><server_name>S</server_name></r>", std::nullopt},
        {"root element's own name ignored", "7", "<code>7<server_name>S</server_name></code>", std::nullopt},
        {"empty server name", "7", "<r><code>7</code><server_name></server_name></r>", std::nullopt},
        {"non-numeric zone only takes code 1", "abc", "<r><code>-1</code><server_name>S</server_name></r>",
         std::nullopt},
        {"not XML", "7", "server busy, try later", std::nullopt},
        {"empty body", "7", "", std::nullopt},
        {"truncated XML", "7", "<r><code>7</code><server_name>S</server_name>", std::nullopt},
        {"markup and control characters stay text", "7",
         "<r><code>7</code><server_name>&lt;b&gt;Z&lt;/b&gt;\tA\nB&#1;</server_name></r>", "<b>Z</b> A B "},
    };
    AnswerServer server;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A path for each case keeps the answers apart on the one server.
        std::string path = "/case" + std::to_string(i);
        server.Answer(path, cases[i].body);
        Outcome got = LookUp(Lookup(cases[i].zone, server.Url(path + "?zone=%s")));
        EXPECT_TRUE(got.ended) << cases[i].what;
        EXPECT_EQ(got.name, cases[i].shown) << cases[i].what;
        // The zone is reported only together with a name, so there is nothing to compare without
        // one.
        if (got.name) {
            EXPECT_EQ(got.zone, cases[i].zone) << cases[i].what;
        }
    }
}

TEST(ServerInfoLookup, ZoneFillsTheAddressAsData) {
    AnswerServer server;
    LookUp(Lookup("7", server.Url("/info?zone=%s&v=1")));
    // The zone is escaped before it is put in: "%" becomes %25, "&" %26, "=" %3D, the blank %20
    // and "#" %23. The "%s" inside the zone is therefore not filled in a second time, and the zone
    // cannot add a parameter or cut off "&v=2".
    LookUp(Lookup("7%s&x=1 #", server.Url("/info?zone=%s&v=2")));
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string>{"/info?zone=7&v=1", "/info?zone=7%25s%26x%3D1%20%23&v=2"}));
}

TEST(ServerInfoLookup, ManifestAddressReplacesTheBuildFormatAndBothEmptyMakeNoRequest) {
    AnswerServer server;
    server.Answer("/manifest", "<r><code>1</code><server_name>M</server_name></r>");
    // The profile and the session values are shared by the whole process, so the test puts both
    // back at its end.
    BuildProfile saved = Profile();
    ResetSessionValues();

    StartUpProfile().serverInfoUrlFormat = "";
    // A blank counts as no address, just like the empty build format.
    SetManifestServerInfoUrl(" ");
    EXPECT_FALSE(LookUp(ServerNameLookup::FromProgram("5")).name);
    EXPECT_TRUE(server.Requests().empty());

    StartUpProfile().serverInfoUrlFormat = server.Url("/build?zone=%s");
    SetManifestServerInfoUrl(server.Url("/manifest?zone=%s"));
    Outcome got = LookUp(ServerNameLookup::FromProgram("5"));
    // Only /manifest has an answer on this server, so the name "M" also shows which of the two
    // addresses was used.
    EXPECT_EQ(got.name, "M");
    EXPECT_EQ(got.zone, "5");
    // The manifest's address stays in force for the rest of the run.
    SetManifestServerInfoUrl("");
    LookUp(ServerNameLookup::FromProgram("5"));
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/manifest?zone=5", "/manifest?zone=5"}));

    StartUpProfile() = saved;
    ResetSessionValues();
}

TEST(ServerInfoLookup, SlowServerNeitherBlocksTheCallerNorOutlivesItsTimeOut) {
    AnswerServer server;
    server.Stall("/slow", "<r><code>1</code><server_name>Late</server_name></r>");

    // Start returns at once; the answer arrives when the server finally gives it.
    auto late = std::make_shared<std::promise<std::string>>();
    // The promise is shared with the callback, which runs on the lookup's thread. The callback for
    // the end is left out here, as it is optional.
    ServerNameLookup::Start(Lookup("3", server.Url("/slow?zone=%s")),
                            [late](const std::string&, const std::string& name) { late->set_value(name); });
    auto future = late->get_future();
    // The answer is held back until Release, so nothing may have been shown after 300 ms.
    EXPECT_EQ(future.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    server.Release();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(future.get(), "Late");

    // A server that never answers ends the lookup at its time-out, showing nothing.
    AnswerServer stalled;
    stalled.Stall("/slow", "<r><code>1</code><server_name>Never</server_name></r>");
    ServerNameLookup::Input in = Lookup("3", stalled.Url("/slow?zone=%s"));
    // Far shorter than the 20 s that LookUp waits, so the end seen there comes from the time-out.
    in.http.totalTimeoutMs = 300;
    Outcome got = LookUp(in);
    EXPECT_TRUE(got.ended);
    EXPECT_FALSE(got.name);
}

TEST(ServerInfoLookup, HostileAnswersAreHarmless) {
    AnswerServer server;
    server.Answer("/laughs", kBillionLaughs);
    // Well-formed and with a code that fits any zone, so only its size of 8 MiB can be the reason
    // for refusing it.
    std::string huge =
        "<r><code>1</code><server_name>" + std::string(8 * 1024 * 1024, 'x') + "</server_name></r>";
    server.Answer("/huge", huge);
    // Well-formed and deep: the walk below the root needs no recursion.
    std::string deep;
    for (int i = 0; i < 6000; ++i)
        deep += "<a>";
    // The code and the name sit at the innermost of 6000 levels, so the walk has to reach the
    // bottom to find them.
    deep += "<code>1</code><server_name>Deep</server_name>";
    for (int i = 0; i < 6000; ++i)
        deep += "</a>";
    server.Answer("/deep", "<r>" + deep + "</r>");

    Outcome laughs = LookUp(Lookup("1", server.Url("/laughs")));
    // Showing nothing and showing a short text are both accepted; what counts is that the lookup
    // ends and that the name has not grown.
    EXPECT_TRUE(laughs.ended);
    // The entity is not expanded: at most its own reference text is shown.
    if (laughs.name) {
        EXPECT_LT(laughs.name->size(), 64u);
    }

    Outcome tooBig = LookUp(Lookup("1", server.Url("/huge")));
    EXPECT_TRUE(tooBig.ended);
    EXPECT_FALSE(tooBig.name);

    Outcome nested = LookUp(Lookup("1", server.Url("/deep")));
    EXPECT_TRUE(nested.ended);
    EXPECT_EQ(nested.name, "Deep");
}

TEST(ServerInfoLookup, ServerErrorShowsNothing) {
    AnswerServer server; // every path answers 404
    Outcome got = LookUp(Lookup("1", server.Url("/missing?zone=%s")));
    // The end must be reported after an error status too, though no name is.
    EXPECT_TRUE(got.ended);
    EXPECT_FALSE(got.name);
}

} // namespace
} // namespace quorvane
