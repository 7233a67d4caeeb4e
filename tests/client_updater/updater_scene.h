#pragma once
// A complete world for the updater: a temporary home and application directory with a fake client,
// a platform server and a content server on 127.0.0.1.
#include "client_updater/digest_text.h"
#include "client_updater/machine_key.h"
#include "signing/detached_signature.h"
#include "signing/key_files.h"
#include "support/listing_signatures.h"
#include "support/local_http_server.h"
#include "support/temp_dir.h"

#include <QApplication>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::test {

// The build's bin directory and the source tree, from the test environment or the build's defaults.
inline std::string BinDir() {
    const char* dir = std::getenv("QUORVANE_BIN_DIR");
    return dir ? dir : UPDATER_TEST_BIN_DIR;
}
inline std::string SourceFile(const std::string& relative) {
    const char* dir = std::getenv("QUORVANE_SOURCE_DIR");
    return std::string(dir ? dir : UPDATER_TEST_SOURCE_DIR) + "/" + relative;
}

inline std::string PercentEncode(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A client that writes its arguments, NUL-separated, beside the application directory's "game" folder.
inline std::string FakeClient(const std::string& build) {
    return "#!/bin/sh\n# build " + build +
           "\nout=\"$(dirname \"$0\")/..\"\nprintf '%s\\0' \"$@\" > \"$out/args.tmp\" && mv "
           "\"$out/args.tmp\" "
           "\"$out/client-args\"\n";
}

// The demo-only key pair: the content server of these tests signs with it, as the demo server does.
inline const signing::PrivateKey& DemoSigningKey() {
    static const signing::PrivateKey kKey = [] {
        auto loaded =
            signing::ReadPrivateKeyFile(SourceFile("demo/demo-only-signing-key/DEMO_ONLY_private_key.pem"));
        if (!loaded)
            throw std::runtime_error("demo signing key not readable");
        return *loaded;
    }();
    return kKey;
}

inline constexpr const char* kReleaseDate = "2024-05-01T12:00:00Z";

// A version file's signature with its release date, as the publishing tool makes it (valid for years).
inline std::string SignatureOf(const std::string& bytes, const signing::PrivateKey& key = DemoSigningKey(),
                               const std::string& date = kReleaseDate) {
    return LongValidListingSignature(key, bytes, date);
}

// An answer sent in chunks without a length, so the client learns the size only as it reads.
inline HttpReply ChunkedAnswer(std::string body) {
    HttpReply reply;
    reply.body = std::move(body);
    reply.chunkSize = 4096;
    return reply;
}

class UpdaterScene {
public:
    static constexpr const char* kSign = "SIGN-5ecret-77";
    const std::string wgver = "7";
    const std::string machineKey = updater::MachineKey();
    std::string localExe = FakeClient("1");
    std::string localSwf = "local movie 1";

    UpdaterScene() {
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            savedEnv_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", dir.Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir.Path() + "share").c_str(), 1);
        ::setenv("TMPDIR", dir.Path().c_str(), 1);
        ::unsetenv("XDG_STATE_HOME");
        std::filesystem::create_directories(AppDir() + "game");
        std::filesystem::create_directories(dir.Path() + "share");
        // Both answer as a static web server does: an entity tag on every answer (unless a test
        // says otherwise), a 304 to a request naming it, and a body with a 404.
        for (LocalHttpServer* server : {&platform, &content}) {
            server->ValidateWith(LocalHttpServer::Validator::kEntityTag);
            HttpReply notFound;
            notFound.status = 404;
            notFound.body = "not found";
            server->Otherwise(notFound);
        }
        platform.Serve(PlatformPath(), PlatformResponse());
    }
    ~UpdaterScene() {
        for (const auto& [name, value] : savedEnv_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    std::string AppDir() const { return dir.Path() + "app/"; }
    std::string ExePath() const { return AppDir() + "game/Rwp Client.exe"; }
    std::string SwfPath() const { return AppDir() + "game/gameroot.swf"; }
    std::string Trashed(const std::string& name) const { return dir.Path() + "share/Trash/files/" + name; }
    std::string ContentDir() const { return "/cdn/wd" + wgver + "/"; }
    // The key listings beside the launcher's manifest on the same site as the "/cdn" folder.
    static constexpr const char* kKeyListingsPath = "/launcher/keys/";
    // The markers sit in the path: the test server (like many) refuses a second "?" in a request line.
    std::string PlatformAddress() const { return platform.Url("") + "/platform/{@cm}/{@cm}"; }
    std::string PlatformPath() const { return "/platform/" + machineKey + "/{@cm}"; }

    std::string ClientParamJson() const {
        return R"({"agent":"qa-agent","wgver":")" + wgver + R"(","cdn":")" + content.Url("") +
               R"(/cdn","extra":"中文 a+b"})";
    }
    std::string PlatformResponse() const {
        return R"({"clientparam":")" + PercentEncode(ClientParamJson()) +
               R"(","time":"1700000000","sign":")" + kSign + R"("})";
    }

    void InstallLocalClient(bool withExe = true) {
        if (withExe) {
            WriteFile(ExePath(), localExe);
            std::filesystem::permissions(ExePath(), std::filesystem::perms::owner_all);
        }
        WriteFile(SwfPath(), localSwf);
    }
    std::string VersionFileOf(const std::string& exeDigest, const std::string& swfDigest,
                              const std::string& version = "7.0") const {
        return R"({"version":")" + version + R"(","wgver":")" + wgver + R"(","exe_sha256":")" + exeDigest +
               R"(","swf_sha256":")" + swfDigest + R"("})";
    }
    // Publishes files on the content server; the version file lists the given digests and is signed
    // with the demo key.
    void Publish(const std::string& exeDigest, const std::string& swfDigest,
                 const std::string& version = "7.0", const std::string& date = kReleaseDate) {
        const std::string versionFile = VersionFileOf(exeDigest, swfDigest, version);
        content.Serve(ContentDir() + "update.ver", versionFile);
        content.Serve(ContentDir() + "update.ver.sig", SignatureOf(versionFile, DemoSigningKey(), date));
    }
    std::string PublicKeyText() const { return DemoSigningKey().Public().Text(); }
    void ServeFiles(const std::string& exe, const std::string& swf) {
        content.Serve(ContentDir() + "Rwp Client.exe", exe);
        content.Serve(ContentDir() + "gameroot.swf.bin", swf);
    }

    // Paths fetched from the content server besides the version file, its release listing and the
    // site's key listings. A
    // set: an HTTP client may send a request again on a fresh connection when the server closed the
    // kept-alive one.
    std::set<std::string> ContentDownloads() const {
        std::set<std::string> paths;
        for (const auto& path : content.RequestedPaths()) {
            if (path.find("update.ver") == std::string::npos &&
                path.find("release.ini") == std::string::npos && !path.starts_with(kKeyListingsPath))
                paths.insert(path);
        }
        return paths;
    }

    // The fake client's arguments, or nothing if it did not run within the wait.
    std::optional<std::vector<std::string>> ClientArgs(std::chrono::milliseconds wait) const {
        auto file = AppDir() + "client-args";
        auto until = std::chrono::steady_clock::now() + wait;
        while (!std::filesystem::exists(file)) {
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::string all = ReadFile(file);
        std::vector<std::string> args;
        size_t start = 0;
        for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1)
            args.push_back(all.substr(start, end - start));
        return args;
    }

    // Whether the fake client was started at all, without waiting. Starting a program returns
    // only once it was executed, so a started client is either still running (its interpreter's
    // command line names it) or done (its arguments written before it ends). The processes are
    // read first: one that ends meanwhile has written its file by the time that is looked at.
    bool ClientStarted() const {
        std::error_code ec;
        const auto exe = std::filesystem::weakly_canonical(ExePath(), ec);
        const std::string name = exe.filename().string();
        for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
            std::ifstream in(entry.path() / "cmdline", std::ios::binary);
            // A process that ends between the open and the read fails the read (ESRCH): the
            // stream's own reads end the stream then, where a buffer iterator would throw.
            for (std::string arg; std::getline(in, arg, '\0');)
                if (arg.find(name) != std::string::npos && std::filesystem::weakly_canonical(arg, ec) == exe)
                    return true;
        }
        return std::filesystem::exists(AppDir() + "client-args");
    }

    std::string Log() const { return ReadFile(AppDir() + "debug.txt"); }
    // Where the update rule keeps the client's floor and stale spell.
    std::string TrustRecord() const { return dir.Path() + ".local/state/quorvane/update-trust.ini"; }
    std::string TrustSection() const { return "client " + PublicKeyText(); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;

public:
    TempDir dir;
    LocalHttpServer platform;
    LocalHttpServer content;
};

inline std::string Upper(std::string text) {
    for (auto& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string Digest(const std::string& text) {
    return updater::Sha256Hex(text);
}

} // namespace quorvane::test
