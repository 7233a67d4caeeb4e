// quorvane-publish's key listings through the real program: each rotation signed with the
// thresholds it needs or refused with the folder left as it was, the folder checked as a launcher
// with only the build's key would take it, and a site served with them only when its release is
// signed by a current release key.
#include "publish/run_program.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>

using namespace quorvane::test;

namespace {

std::string Publish(TempDir& dir, const std::vector<std::string>& args, ProgramRun* run = nullptr) {
    ProgramRun done = RunPublish(args, dir.Path());
    if (run)
        *run = done;
    return done.out;
}

std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (!std::filesystem::exists(folder))
        return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

TEST(PublishKeys, RotationsNeedTheirThresholdsAndTheCheckFollowsTheLauncher) {
    TempDir dir;
    std::map<std::string, std::string> pub; // name -> public key text
    for (const char* name : {"build", "a", "b", "c", "r1", "r2"}) {
        ProgramRun run;
        std::string out = Publish(dir, {"keygen", "--private", dir.File(std::string(name) + ".pem")}, &run);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        pub[name] = out.substr(0, out.find('\n'));
    }
    const std::string keys = dir.File("keys");
    auto pem = [&](std::initializer_list<const char*> names) {
        std::string list;
        for (const char* n : names)
            list += (list.empty() ? "" : ",") + dir.File(std::string(n) + ".pem");
        return list;
    };
    auto rotateRelease = [&](const std::string& releaseKeys, const std::string& signers) {
        return std::vector<std::string>{"keys",           "rotate-release", "--dir",  keys,
                                        "--release-keys", releaseKeys,      "--sign", signers,
                                        "--public-key",   pub["build"]};
    };
    auto rotateRoot = [&](const std::string& signers) {
        return std::vector<std::string>{"keys",         "rotate-root",
                                        "--dir",        keys,
                                        "--root-keys",  pub["a"] + "," + pub["b"] + "," + pub["c"],
                                        "--threshold",  "2",
                                        "--sign",       signers,
                                        "--public-key", pub["build"]};
    };
    auto check = [&](const std::string& key = {}) {
        std::vector<std::string> args{"keys", "check", "--dir", keys, "--public-key", pub["build"]};
        if (!key.empty())
            args.insert(args.end(), {"--key", dir.File(key + ".pem")});
        return args;
    };
    std::filesystem::create_directories(keys);

    struct Step {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string said; // a part of standard output (done) or standard error (failed)
    };
    const std::vector<Step> steps = {
        {"nothing yet: the build's key signs", check(), 0,
         "no release-key listing: the root keys sign releases"},
        {"release keys signed by a key that is no root key", rotateRelease(pub["r1"], pem({"r1"})), 1,
         "is not a key of root 1"},
        {"release keys signed by the build's root", rotateRelease(pub["r1"], pem({"build"})), 0,
         "release.txt"},
        {"the check names them", check("r1"), 0, "release keys 1: " + pub["r1"]},
        {"a new root below its own threshold", rotateRoot(pem({"build", "a"})), 1,
         "not signed by its own keys: 1 of the 2"},
        {"a new root the old one did not sign", rotateRoot(pem({"a", "b"})), 1, "is not signed by root 1"},
        {"a new root signed by the old one and two of its own", rotateRoot(pem({"build", "a", "b"})), 0,
         "root.2.txt"},
        {"the release keys stay, now under root 2", check("r1"), 0, "release keys 2: " + pub["r1"]},
        {"release keys below the new root's threshold", rotateRelease(pub["r2"], pem({"a"})), 1,
         "is not signed by root 2: 1 of the 2"},
        {"the build's key no longer signs release keys", rotateRelease(pub["r2"], pem({"build", "a"})), 1,
         "is not a key of root 2"},
        {"release keys rotated by two root keys", rotateRelease(pub["r2"], pem({"a", "c"})), 0,
         "release.txt"},
        {"the retired key is no current release key", check("r1"), 1, "is not a current release key"},
        {"the new one is", check("r2"), 0, "root 2: threshold 2"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto before = Files(keys);
        ProgramRun run;
        Publish(dir, step.args, &run);
        EXPECT_EQ(run.exitCode, step.status) << run.err;
        EXPECT_NE((step.status == 0 ? run.out : run.err).find(step.said), std::string::npos)
            << run.out << run.err;
        if (step.status != 0)
            EXPECT_EQ(Files(keys), before); // a refused rotation writes nothing
    }
    EXPECT_EQ(Files(keys).size(), 2u); // root.2.txt, release.txt

    // A listing changed on the server is caught by the check, as a launcher would refuse it.
    const std::string release = ReadFile(keys + "/release.txt");
    std::string changed = release;
    changed.replace(changed.find(pub["r2"]), pub["r2"].size(), pub["r1"]);
    WriteFile(keys + "/release.txt", changed);
    ProgramRun run;
    Publish(dir, check(), &run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is not signed by root 2: 0 of the 2"), std::string::npos) << run.err;
    WriteFile(keys + "/release.txt", release);

    // A site takes the listings along only with a release signed by a current release key.
    WriteSiteInputs(dir.Path());
    WriteFile(dir.File("program"), "program");
    auto site = [&](const std::string& key, const std::string& out) {
        return SiteArgs(dir.Path(), dir.File("program"), "1.0.9.0", dir.File(key + ".pem"), out,
                        {"--keys", keys, "--public-key", pub["build"]});
    };
    Publish(dir, site("r1", dir.File("site-old")), &run);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(pub["r1"] + " is not a current release key"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("site-old")));
    // The client updater checks its version file against the build's key alone: signed with it.
    std::vector<std::string> good = site("r2", dir.File("site"));
    good.insert(good.end(), {"--client-key", dir.File("build.pem")});
    Publish(dir, good, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Files(dir.File("site/launcher/keys")), Files(keys));
    Publish(dir, {"verify", "client", "--dir", dir.File("site/client"), "--public-key", pub["build"]}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    Publish(dir, {"verify", "launcher", "--dir", dir.File("site/launcher"), "--public-key", pub["r2"]}, &run);
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

} // namespace
