// quorvane-publish's failures: one line on standard error, a non-zero status, and the output as it
// was before (no new folder, no temporary file, no half-replaced release).
#include "publish/run_program.h"
#include "publish/staged_output.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

using namespace quorvane::test;

namespace {

// Every file below `root` with its content.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string relative = std::filesystem::relative(entry.path(), root).string();
        files[relative] = entry.is_regular_file() ? ReadFile(entry.path().string()) : "<dir>";
    }
    return files;
}

class PublishErrors : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_EQ(RunPublish({"keygen", "--private", dir.File("good.pem")}, dir.Path()).exitCode, 0);
        WriteFile(dir.File("bad.pem"), "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
        WriteFile(dir.File("program"), "program");
        WriteSiteInputs(dir.Path());
        // The client's movie is missing until a test gives it: the cases of a client without it.
        std::filesystem::remove(dir.File("client/gameroot.swf"));
    }
    std::vector<std::string> Launcher(const std::string& program, const std::string& key,
                                      const std::string& version = "1.0.9.0",
                                      const std::string& url = "http://h/d/q") {
        return {"launcher",
                "--program",
                program,
                "--version",
                version,
                "--url",
                url,
                "--key",
                key,
                "--out",
                dir.File("out/release")};
    }

    TempDir dir;
};

struct ErrorCase {
    const char* name;
    std::function<std::vector<std::string>(PublishErrors&)> args;
    const char* reason;
    int status = 1;
};

TEST_F(PublishErrors, EachFailureIsOneLineAndLeavesNothingBehind) {
    const std::vector<ErrorCase> cases = {
        {"missing program", [](auto& t) { return t.Launcher(t.dir.File("absent"), t.dir.File("good.pem")); },
         "absent: No such file or directory"},
        {"program is a folder",
         [](auto& t) { return t.Launcher(t.dir.File("content"), t.dir.File("good.pem")); }, "is a folder"},
        {"bad key", [](auto& t) { return t.Launcher(t.dir.File("program"), t.dir.File("bad.pem")); },
         "bad.pem: not a PEM private key"},
        {"missing key", [](auto& t) { return t.Launcher(t.dir.File("program"), t.dir.File("none.pem")); },
         "none.pem: No such file or directory"},
        {"public key as key",
         [](auto& t) { return t.Launcher(t.dir.File("program"), t.dir.File("program")); },
         "not a PEM private key"},
        {"version not a release version",
         [](auto& t) { return t.Launcher(t.dir.File("program"), t.dir.File("good.pem"), "1.0|9"); },
         "version must be dotted decimal numbers"},
        {"url without a file name",
         [](auto& t) {
             return t.Launcher(t.dir.File("program"), t.dir.File("good.pem"), "1.0", "http://h/");
         },
         "url must end in a plain file name"},
        {"url with a separator",
         [](auto& t) {
             return t.Launcher(t.dir.File("program"), t.dir.File("good.pem"), "1.0", "http://h/a|b");
         },
         "must not contain |"},
        {"mode not a number",
         [](auto& t) {
             auto args = t.Launcher(t.dir.File("program"), t.dir.File("good.pem"));
             args.insert(args.end(), {"--mode", "two"});
             return args;
         },
         "--mode must be a whole number"},
        {"unreadable content folder",
         [](auto& t) {
             return std::vector<std::string>{"helper-list", "--dir", t.dir.File("absent"), "--out",
                                             t.dir.File("out/updatelist.dat")};
         },
         "absent: not a readable folder"},
        {"content folder is a file",
         [](auto& t) {
             return std::vector<std::string>{"helper-list", "--dir", t.dir.File("program"), "--out",
                                             t.dir.File("out/updatelist.dat")};
         },
         "not a readable folder"},
        {"client movie missing",
         [](auto& t) {
             return std::vector<std::string>{"client",
                                             "--dir",
                                             t.dir.File("client"),
                                             "--agent",
                                             "a",
                                             "--wgver",
                                             "1",
                                             "--cdn",
                                             "http://h/cdn",
                                             "--key",
                                             t.dir.File("good.pem"),
                                             "--out",
                                             t.dir.File("out/c")};
         },
         "gameroot.swf: No such file or directory"},
        {"client bad wgver",
         [](auto& t) {
             return std::vector<std::string>{"client",
                                             "--dir",
                                             t.dir.File("client"),
                                             "--agent",
                                             "a",
                                             "--wgver",
                                             "../x",
                                             "--cdn",
                                             "http://h/cdn",
                                             "--key",
                                             t.dir.File("good.pem"),
                                             "--out",
                                             t.dir.File("out/c")};
         },
         "wgver must be"},
        {"keygen over an existing key",
         [](auto& t) {
             return std::vector<std::string>{"keygen", "--private", t.dir.File("good.pem")};
         },
         "exists already"},
        {"missing option",
         [](auto&) {
             return std::vector<std::string>{"launcher", "--program", "x"};
         },
         "is required", 2},
        {"unknown option",
         [](auto&) {
             return std::vector<std::string>{"helper-list", "--directory", "x"};
         },
         "unknown option: --directory", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(dir.Path());
        auto run = RunPublish(c.args(*this), dir.Path());
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(run.err.rfind("quorvane-publish: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST_F(PublishErrors, FailedRepublishKeepsTheEarlierReleaseWhole) {
    ASSERT_EQ(RunPublish(Launcher(dir.File("program"), dir.File("good.pem")), dir.Path()).exitCode, 0);
    const auto before = Snapshot(dir.Path());
    EXPECT_EQ(RunPublish(Launcher(dir.File("program"), dir.File("bad.pem")), dir.Path()).exitCode, 1);
    EXPECT_EQ(RunPublish(Launcher(dir.File("program"), dir.File("good.pem"), "x"), dir.Path()).exitCode, 1);
    EXPECT_EQ(Snapshot(dir.Path()), before);
}

TEST_F(PublishErrors, UnreadableFileInsideTheContentFolderFailsTheList) {
    UnprivilegedDir own;
    QV_EXPECT_UNPRIVILEGED(own, [&](ChildChecks& checks) {
        std::filesystem::create_directories(own.File("content"));
        WriteFile(own.File("content/a"), "a");
        WriteFile(own.File("content/locked"), "x");
        checks.Expect(::chmod(own.File("content/locked").c_str(), 0) == 0, "chmod");
        auto run = RunPublish({"helper-list", "--dir", own.File("content"), "--out", own.File("out/l.dat")},
                              own.Path());
        checks.Expect(run.exitCode == 1, "exit code " + std::to_string(run.exitCode));
        checks.Expect(run.err.find("locked: Permission denied") != std::string::npos,
                      "error output: " + run.err);
        checks.Expect(!std::filesystem::exists(own.File("out")), "an output folder was made");
    });
}

TEST_F(PublishErrors, OutputOverAFileIsRefused) {
    WriteFile(dir.File("taken"), "mine");
    auto args = Launcher(dir.File("program"), dir.File("good.pem"));
    args.back() = dir.File("taken");
    auto run = RunPublish(args, dir.Path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("taken: not a folder"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.File("taken")), "mine");
}

TEST(StagedOutput, UncommittedFilesAndTheFoldersMadeForThemVanish) {
    TempDir dir;
    {
        quorvane::publish::StagedOutput out(dir.File("a/b/c"));
        std::string error;
        ASSERT_TRUE(out.Add("one", "1", &error)) << error;
        ASSERT_TRUE(out.Add("two", "2", &error)) << error;
        EXPECT_FALSE(out.Add("../three", "3", &error));
        EXPECT_TRUE(std::filesystem::exists(dir.File("a/b/c")));
        EXPECT_FALSE(std::filesystem::exists(dir.File("a/b/c/one")));
    }
    EXPECT_TRUE(Snapshot(dir.Path()).empty());

    std::filesystem::create_directories(dir.File("kept"));
    WriteFile(dir.File("kept/one"), "old");
    {
        quorvane::publish::StagedOutput out(dir.File("kept"));
        std::string error;
        ASSERT_TRUE(out.Add("one", "new", &error));
        ASSERT_TRUE(out.Add("two", "2", &error));
        ASSERT_TRUE(out.Commit(&error)) << error;
    }
    EXPECT_EQ(Snapshot(dir.Path()), (std::map<std::string, std::string>{
                                        {"kept", "<dir>"}, {"kept/one", "new"}, {"kept/two", "2"}}));
}

} // namespace

// A site is one release or nothing: a part that fails after others were written leaves no tree, and
// a folder holding something already is never written into.
TEST_F(PublishErrors, SiteThatFailsLeavesNoTree) {
    auto site = [&](const std::string& out) {
        return SiteArgs(dir.Path(), dir.File("program"), "1.0.9.0", dir.File("good.pem"), out);
    };
    struct Case {
        const char* name;
        std::string out;
        const char* reason;
    };
    std::filesystem::create_directories(dir.File("used"));
    WriteFile(dir.File("used/mine"), "mine");
    for (const Case& c : {Case{"the client lacks its movie (after the launcher part was written)",
                               dir.File("out/site"), "gameroot.swf"},
                          Case{"a folder in use", dir.File("used"), "must be missing or empty"}}) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(dir.Path());
        auto run = RunPublish(site(c.out), dir.Path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
    WriteFile(dir.File("client/gameroot.swf"), "swf");
    ASSERT_EQ(RunPublish(site(dir.File("out/site")), dir.Path()).exitCode, 0);
    for (const char* file :
         {"launcher/loginver.html", "launcher/loginver.html.sig", "launcher/program", "launcher/program.sig",
          "launcher/release.ini", "launcher/release.ini.sig", "client/platform.json", "client/wd7/update.ver",
          "client/wd7/update.ver.sig", "client/wd7/Rwp Client.exe", "client/wd7/gameroot.swf.bin",
          "resources/a", "resources/updatelist.dat"})
        EXPECT_TRUE(std::filesystem::exists(dir.File("out/site/") + file)) << file;
    EXPECT_NE(ReadFile(dir.File("out/site/launcher/loginver.html")).find("|http://h:8080/launcher/program"),
              std::string::npos);
}
