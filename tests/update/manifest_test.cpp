#include "update/encode_uri.h"
#include "update/manifest.h"
#include "update/update_state.h"
#include "update_test_support.h"

#include <vector>

namespace quorvane::test {
namespace {

struct UriCase {
    std::string in;
    std::string out;
};

TEST(EncodeUri, FollowsTheEcmaScriptRule) {
    const std::vector<UriCase> cases = {
        {"http://h/a/b.exe", "http://h/a/b.exe"},
        {"AZaz09-_.!~*'()", "AZaz09-_.!~*'()"},
        {";/?:@&=+$,#", ";/?:@&=+$,#"},
        {"a b", "a%20b"},
        {"a%20b", "a%2520b"},
        {"100%", "100%25"},
        {"\"quoted\"", "%22quoted%22"},
        {"<>[]{}|\\^`", "%3C%3E%5B%5D%7B%7D%7C%5C%5E%60"},
        {"http://h/苇舟/新版.exe", "http://h/%E8%8B%87%E8%88%9F/%E6%96%B0%E7%89%88.exe"},
        {"é", "%C3%A9"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"}, // outside the basic plane: one 4-byte sequence
        {"tab\there\r\n", "tab%09here%0D%0A"},
        {"'); alert(1); ('", "');%20alert(1);%20('"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeUri(c.in), c.out) << c.in;
}

TEST(EncodeUri, UnrepresentableTextIsAnError) {
    for (std::string bad : {std::string("\xED\xA0\x80"), std::string("\xC0\xAF"), std::string("\xFF"),
                            std::string("abc\xE8\x8B")})
        EXPECT_THROW(EncodeUri(bad), std::runtime_error);
}

struct SplitCase {
    std::string body;
    std::vector<std::string> pieces;
};

TEST(Manifest, Pieces) {
    const std::vector<SplitCase> cases = {
        {"1.0.9|ABCDEF01|1|http://h/f.exe", {"1.0.9", "ABCDEF01", "1", "http://h/f.exe"}},
        {"\"1.0.9|abcdef01|1|http://h/f.exe\"", {"1.0.9", "abcdef01", "1", "http://h/f.exe"}},
        {"1.0.9|abcdef01|1|http://h/f.exe\r\n", {"1.0.9", "abcdef01", "1", "http://h/f.exe"}},
        {"1.0.9|abcdef01\r\n2|http://h/f.exe\n\nx|y", {"1.0.9", "abcdef01", "2", "http://h/f.exe", "x", "y"}},
        {"1.0.9||1|u", {"1.0.9", "1", "u"}},
        {"\"\"", {"\"\""}},
        {" a | b ", {" a ", " b "}},
        {"v|'a|b'|\"c|d\"|e", {"v", "'a|b'", "\"c|d\"", "e"}},
        {"v|'open|rest", {"v", "'open|rest"}},
        {"v|\"x\ny\"|z", {"v", "\"x\ny\"", "z"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        Manifest m = ParseManifest(c.body);
        EXPECT_EQ(m.pieces, c.pieces) << c.body;
    }
    EXPECT_FALSE(ParseManifest("1.0.9||1|u").WellFormed());
    EXPECT_FALSE(ParseManifest("\"\"").WellFormed());
    EXPECT_EQ(ParseManifest("\"\"").body, "\"\"");
    EXPECT_TRUE(ParseManifest("a|b|c|d").WellFormed());
}

// The whole text has to be a number: "2x" gives 0, not 2.
TEST(Manifest, RestartMode) {
    EXPECT_EQ(ParseRestartMode("2"), 2);
    EXPECT_EQ(ParseRestartMode("1"), 1);
    EXPECT_EQ(ParseRestartMode("x"), 0);
    EXPECT_EQ(ParseRestartMode(""), 0);
    EXPECT_EQ(ParseRestartMode("2x"), 0);
}

class StateFile : public UpdateFixture {};

TEST_F(StateFile, InitReadsTheSetupKeysAndLogsThem) {
    WriteFile(ParamPath(), "[param]\ngx=1\n[setup]\nforcecopy=1\nlastver=2.0.0\nlastmd5=0badf00d\n"
                           "lastsrcpath=/opt/q/quorvane\nlastupdatetmp=/tmp/aa_1.zor_test.fennic.tmp\n");
    const StoredUpdateState row = LoadUpdateState();
    EXPECT_EQ(row.forceCopy, 1);
    EXPECT_EQ(row.lastVersion, "2.0.0");
    EXPECT_EQ(row.lastChecksum, "0badf00d");
    EXPECT_EQ(row.lastProgramPath, "/opt/q/quorvane");
    EXPECT_EQ(row.lastSavedFile, "/tmp/aa_1.zor_test.fennic.tmp");
    EXPECT_EQ(CurrentLauncherVersion(), "2.0.0");
    std::string log = LogText();
    EXPECT_NE(log.find(" " + std::string(54, '=') + "\r\n"), std::string::npos);
    EXPECT_NE(log.find("initloaclparam(1):2.0.0:2.0.0:0badf00d:0badf00d:/tmp/aa_1.zor_test.fennic.tmp:"
                       "/opt/q/quorvane\r\n"),
              std::string::npos);
}

TEST_F(StateFile, MissingFileKeepsDefaultsAndStillLogs) {
    EXPECT_EQ(LoadUpdateState().forceCopy, 0);
    EXPECT_EQ(CurrentLauncherVersion(), "1.0.8.0");
    EXPECT_NE(LogText().find("initloaclparam(0)::1.0.8.0::::\r\n"), std::string::npos);
}

TEST_F(StateFile, PassedRowKeepsTheGeometrySection) {
    WriteFile(ParamPath(), "[param]\ngx=5\n[setup]\nforcecopy=1\nlastupdatetmp=/x\n");
    LoadUpdateState();
    WritePassedCheckRow("3.0", "abcdef01", "/opt/q/quorvane");
    EXPECT_EQ(IniReadInteger(ParamPath(), "param", "gx", 0), 5);
    // The default of 9, like the "?" below, differs from the expected value, so a missing key
    // cannot pass for one that was written.
    EXPECT_EQ(IniReadInteger(ParamPath(), "setup", "forcecopy", 9), 0);
    EXPECT_EQ(IniReadString(ParamPath(), "setup", "lastupdatetmp", "?"), "");
    EXPECT_EQ(IniReadString(ParamPath(), "setup", "lastver", ""), "3.0");
}

} // namespace
} // namespace quorvane::test
