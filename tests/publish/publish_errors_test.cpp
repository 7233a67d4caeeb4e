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
        ASSERT_EQ(RunPublish({"keygen", "--private", dir.file("good.pem")}, dir.path()).exitCode, 0);
        WriteFile(dir.file("bad.pem"), "-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
        WriteFile(dir.file("program"), "program");
        std::filesystem::create_directories(dir.file("client"));
        WriteFile(dir.file("client/Rwp Client.exe"), "exe");
        std::filesystem::create_directories(dir.file("content"));
        WriteFile(dir.file("content/a"), "a");
    }
    std::vector<std::string> launcher(const std::string& program, const std::string& key,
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
                dir.file("out/release")};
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
        {"missing program", [](auto& t) { return t.launcher(t.dir.file("absent"), t.dir.file("good.pem")); },
         "absent: No such file or directory"},
        {"program is a folder",
         [](auto& t) { return t.launcher(t.dir.file("content"), t.dir.file("good.pem")); }, "is a folder"},
        {"bad key", [](auto& t) { return t.launcher(t.dir.file("program"), t.dir.file("bad.pem")); },
         "bad.pem: not a PEM private key"},
        {"missing key", [](auto& t) { return t.launcher(t.dir.file("program"), t.dir.file("none.pem")); },
         "none.pem: No such file or directory"},
        {"public key as key",
         [](auto& t) { return t.launcher(t.dir.file("program"), t.dir.file("program")); },
         "not a PEM private key"},
        {"version not a release version",
         [](auto& t) { return t.launcher(t.dir.file("program"), t.dir.file("good.pem"), "1.0|9"); },
         "version must be dotted decimal numbers"},
        {"url without a file name",
         [](auto& t) {
             return t.launcher(t.dir.file("program"), t.dir.file("good.pem"), "1.0", "http://h/");
         },
         "url must end in a plain file name"},
        {"url with a separator",
         [](auto& t) {
             return t.launcher(t.dir.file("program"), t.dir.file("good.pem"), "1.0", "http://h/a|b");
         },
         "must not contain |"},
        {"mode not a number",
         [](auto& t) {
             auto args = t.launcher(t.dir.file("program"), t.dir.file("good.pem"));
             args.insert(args.end(), {"--mode", "two"});
             return args;
         },
         "--mode must be a whole number"},
        {"unreadable content folder",
         [](auto& t) {
             return std::vector<std::string>{"helper-list", "--dir", t.dir.file("absent"), "--out",
                                             t.dir.file("out/updatelist.dat")};
         },
         "absent: not a readable folder"},
        {"content folder is a file",
         [](auto& t) {
             return std::vector<std::string>{"helper-list", "--dir", t.dir.file("program"), "--out",
                                             t.dir.file("out/updatelist.dat")};
         },
         "not a readable folder"},
        {"client movie missing",
         [](auto& t) {
             return std::vector<std::string>{"client",
                                             "--dir",
                                             t.dir.file("client"),
                                             "--agent",
                                             "a",
                                             "--wgver",
                                             "1",
                                             "--cdn",
                                             "http://h/cdn",
                                             "--key",
                                             t.dir.file("good.pem"),
                                             "--out",
                                             t.dir.file("out/c")};
         },
         "gameroot.swf: No such file or directory"},
        {"client bad wgver",
         [](auto& t) {
             return std::vector<std::string>{"client",
                                             "--dir",
                                             t.dir.file("client"),
                                             "--agent",
                                             "a",
                                             "--wgver",
                                             "../x",
                                             "--cdn",
                                             "http://h/cdn",
                                             "--key",
                                             t.dir.file("good.pem"),
                                             "--out",
                                             t.dir.file("out/c")};
         },
         "wgver must be"},
        {"keygen over an existing key",
         [](auto& t) {
             return std::vector<std::string>{"keygen", "--private", t.dir.file("good.pem")};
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
        const auto before = Snapshot(dir.path());
        auto run = RunPublish(c.args(*this), dir.path());
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        }
        EXPECT_EQ(run.err.rfind("quorvane-publish: ", 0), 0u) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
}

TEST_F(PublishErrors, FailedRepublishKeepsTheEarlierReleaseWhole) {
    ASSERT_EQ(RunPublish(launcher(dir.file("program"), dir.file("good.pem")), dir.path()).exitCode, 0);
    const auto before = Snapshot(dir.path());
    EXPECT_EQ(RunPublish(launcher(dir.file("program"), dir.file("bad.pem")), dir.path()).exitCode, 1);
    EXPECT_EQ(RunPublish(launcher(dir.file("program"), dir.file("good.pem"), "x"), dir.path()).exitCode, 1);
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(PublishErrors, UnreadableFileInsideTheContentFolderFailsTheList) {
    UnprivilegedDir own;
    QV_EXPECT_UNPRIVILEGED(own, [&](ChildChecks& checks) {
        std::filesystem::create_directories(own.file("content"));
        WriteFile(own.file("content/a"), "a");
        WriteFile(own.file("content/locked"), "x");
        checks.Expect(::chmod(own.file("content/locked").c_str(), 0) == 0, "chmod");
        auto run = RunPublish({"helper-list", "--dir", own.file("content"), "--out", own.file("out/l.dat")},
                              own.path());
        checks.Expect(run.exitCode == 1, "exit code " + std::to_string(run.exitCode));
        checks.Expect(run.err.find("locked: Permission denied") != std::string::npos,
                      "error output: " + run.err);
        checks.Expect(!std::filesystem::exists(own.file("out")), "an output folder was made");
    });
}

TEST_F(PublishErrors, OutputOverAFileIsRefused) {
    WriteFile(dir.file("taken"), "mine");
    auto args = launcher(dir.file("program"), dir.file("good.pem"));
    args.back() = dir.file("taken");
    auto run = RunPublish(args, dir.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("taken: not a folder"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir.file("taken")), "mine");
}

TEST(StagedOutput, UncommittedFilesAndTheFoldersMadeForThemVanish) {
    TempDir dir;
    {
        quorvane::publish::StagedOutput out(dir.file("a/b/c"));
        std::string error;
        ASSERT_TRUE(out.Add("one", "1", &error)) << error;
        ASSERT_TRUE(out.Add("two", "2", &error)) << error;
        EXPECT_FALSE(out.Add("../three", "3", &error));
        EXPECT_TRUE(std::filesystem::exists(dir.file("a/b/c")));
        EXPECT_FALSE(std::filesystem::exists(dir.file("a/b/c/one")));
    }
    EXPECT_TRUE(Snapshot(dir.path()).empty());

    std::filesystem::create_directories(dir.file("kept"));
    WriteFile(dir.file("kept/one"), "old");
    {
        quorvane::publish::StagedOutput out(dir.file("kept"));
        std::string error;
        ASSERT_TRUE(out.Add("one", "new", &error));
        ASSERT_TRUE(out.Add("two", "2", &error));
        ASSERT_TRUE(out.Commit(&error)) << error;
    }
    EXPECT_EQ(Snapshot(dir.path()), (std::map<std::string, std::string>{
                                        {"kept", "<dir>"}, {"kept/one", "new"}, {"kept/two", "2"}}));
}

} // namespace

// A site is one release or nothing: a part that fails after others were written leaves no tree, and
// a folder holding something already is never written into.
TEST_F(PublishErrors, SiteThatFailsLeavesNoTree) {
    auto site = [&](const std::string& out) {
        return std::vector<std::string>{"site",
                                        "--base-url",
                                        "http://h:8080",
                                        "--program",
                                        dir.file("program"),
                                        "--version",
                                        "1.0.9.0",
                                        "--client-dir",
                                        dir.file("client"),
                                        "--agent",
                                        "a",
                                        "--wgver",
                                        "7",
                                        "--resources",
                                        dir.file("content"),
                                        "--key",
                                        dir.file("good.pem"),
                                        "--out",
                                        out};
    };
    struct Case {
        const char* name;
        std::string out;
        const char* reason;
    };
    std::filesystem::create_directories(dir.file("used"));
    WriteFile(dir.file("used/mine"), "mine");
    for (const Case& c : {Case{"the client lacks its movie (after the launcher part was written)",
                               dir.file("out/site"), "gameroot.swf"},
                          Case{"a folder in use", dir.file("used"), "must be missing or empty"}}) {
        SCOPED_TRACE(c.name);
        const auto before = Snapshot(dir.path());
        auto run = RunPublish(site(c.out), dir.path());
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(Snapshot(dir.path()), before);
    }
    WriteFile(dir.file("client/gameroot.swf"), "swf");
    ASSERT_EQ(RunPublish(site(dir.file("out/site")), dir.path()).exitCode, 0);
    for (const char* file :
         {"launcher/loginver.html", "launcher/loginver.html.sig", "launcher/program", "launcher/program.sig",
          "launcher/release.ini", "launcher/release.ini.sig", "client/platform.json", "client/wd7/update.ver",
          "client/wd7/update.ver.sig", "client/wd7/Rwp Client.exe", "client/wd7/gameroot.swf.bin",
          "resources/a", "resources/updatelist.dat"})
        EXPECT_TRUE(std::filesystem::exists(dir.file("out/site/") + file)) << file;
    EXPECT_NE(ReadFile(dir.file("out/site/launcher/loginver.html")).find("|http://h:8080/launcher/program"),
              std::string::npos);
}
