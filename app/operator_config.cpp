#include "app/operator_config.h"

#include "app/operator_config_keys.h"
#include "base/diag_log.h"
#include "base/failure_log.h"
#include "base/ini_file.h"
#include "base/text_format.h"
#include "os/file_replacement.h"
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

namespace quorvane {
namespace fs = std::filesystem;

namespace {

// Reads the four addresses from `doc`; with `override` each non-empty value replaces the
// build value, otherwise it only fills build values that are empty.
void ReadFourAddresses(BuildProfile& p, const IniDocument& doc, bool override) {
    for (const OperatorKey& key : kAddressKeys) {
        std::string& value = p.*key.address;
        if (!override && !value.empty())
            continue;
        std::string v = doc.ReadString(kOperatorSection, key.name, value);
        if (!v.empty())
            value = v;
    }
}

// Whether the file's addresses were written for this build's profile version.
bool FileMatchesProfileVersion(const BuildProfile& p, const IniDocument& doc) {
    return doc.ReadString(kOperatorSection, kProfileVersionKey.name, kProfileVersionKey.fallback) ==
           p.buildPmId;
}

// `ok` tells an empty file, which is read successfully, from one that is missing, not a regular
// file, over 1 MiB or impossible to open; all of these return empty text.
std::string ReadFileText(const std::string& path, bool& ok) {
    ok = false;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return {};
    auto size = fs::file_size(path, ec);
    if (ec || size > 1024 * 1024)
        return {};
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::string data(size, '\0');
    std::size_t n = std::fread(data.data(), 1, size, f);
    std::fclose(f);
    data.resize(n);
    ok = true;
    return data;
}

// The operator's file is the launcher's own to rewrite: a crash leaves the old or the new
// text, never half of it. A failure leaves the old file and is logged.
void WriteOperatorConfig(const std::string& path, const IniDocument& doc) {
    try {
        WriteFileReplacing(path, doc.Text(), 0644, Durability::kSynced);
    } catch (...) {
        LogCurrentFailure("writing back the operator configuration " + path);
    }
}

void WriteBackAddresses(const BuildProfile& p, IniDocument& doc) {
    doc.Set(kOperatorSection, kProfileVersionKey.name, p.buildPmId);
    for (const OperatorKey& key : kAddressKeys)
        if (key.writtenBack)
            doc.Set(kOperatorSection, key.name, p.*key.address);
}

// Reads the operator configuration file at `path` and writes it back with the addresses in
// force and the one-time portal address consumed.
void ReadOperatorConfig(BuildProfile& p, RuntimeValues& r, const std::string& path) {
    bool readOk = false;
    std::string text = ReadFileText(path, readOk);
    IniDocument doc(readOk ? std::string_view(text) : std::string_view{});
    ReadFourAddresses(p, doc, FileMatchesProfileVersion(p, doc));
    p.operatorGameHosts = doc.ReadString(kOperatorSection, kGameHostsKey.name, kGameHostsKey.fallback);
    r.pendingPm1 = doc.ReadString(kOperatorSection, kOneTimePortalKey.name, p.portalUrl);
    r.runPm1 = doc.ReadInteger(kOperatorSection, kRunOneTimePortalKey.name,
                               std::stoi(kRunOneTimePortalKey.fallback)) != 0;
    // An unreadable existing file (too large, no rights) is not replaced by a fresh one.
    if (readOk || !PathExists(path)) {
        WriteBackAddresses(p, doc);
        doc.Set(kOperatorSection, kRunOneTimePortalKey.name, "0");
        doc.Set(kOperatorSection, kOneTimePortalKey.name, r.pendingPm1);
        WriteOperatorConfig(path, doc);
    }
}

} // namespace

void DeriveNames(BuildProfile& p) {
    p.operatorConfigName = p.agentName + "_" + "pm_config.ini";
    p.updateLogNameFormat = FormatText(p.updateLogNameFormat, {p.agentName, p.gameCode});
    p.updateParamNameFormat = FormatText(p.updateParamNameFormat, {p.agentName, p.gameCode});
    p.versionManifestUrl = FormatText(p.versionManifestUrl, {p.agentName});
    p.titleFormat = FormatText(p.titleFormat, {p.agentTitleName});
    p.zoneTitleFormat = FormatText(p.zoneTitleFormat, {p.agentTitleName});
    p.launcherTitleFormat = FormatText(p.launcherTitleFormat, {p.agentTitleName});
}

void LoadOperatorConfig(BuildProfile& p, std::string_view layoutProfileText) {
    try {
        DeriveNames(p);
        if (layoutProfileText.empty())
            return;
        IniDocument doc(layoutProfileText);
        ReadFourAddresses(p, doc, true);
    } catch (...) {
        LogCurrentFailure("reading the layout profile's addresses");
    }
}

std::string FindGameDrive(BuildProfile& p, RuntimeValues& r, const std::vector<DriveInfo>& candidates) {
    r.gameDir.clear();
    const DriveInfo* best = nullptr;
    std::uint64_t bestFree = 0;
    for (const DriveInfo& d : candidates) {
        std::string dir = d.root + p.gameDirSuffix;
        std::error_code ec;
        if (fs::is_directory(dir, ec)) {
            Log(FormatText("check has dir:(%s)", {dir}));
            best = &d;
            bestFree = d.freeBytes;
            break;
        }
        if (d.freeBytes > bestFree) {
            best = &d;
            bestFree = d.freeBytes;
        }
    }
    long long freeMb = RoundHalfEven(static_cast<double>(bestFree) / 1048576.0);
    if (!best || freeMb <= 512) {
        p.useGameDir = false;
        return {};
    }
    r.gameDir = best->root + p.gameDirSuffix;
    return best->root;
}

void DecideGameDir(BuildProfile& p, RuntimeValues& r, const std::string& programDir,
                   const std::vector<DriveInfo>& candidates) {
    try {
        FindGameDrive(p, r, candidates);
        if (p.useGameDir) {
            for (const std::string* name :
                 {&p.updaterExeName, &p.operatorConfigName, &p.helper4ExeName, &p.helperExeName}) {
                if (PathExists(programDir + *name)) {
                    r.gameDir = programDir;
                    return;
                }
            }
            std::error_code ec;
            fs::create_directories(r.gameDir, ec);
        } else {
            r.gameDir = programDir;
        }
    } catch (...) {
        LogCurrentFailure("choosing the game directory");
    }
}

void OperatorConfigPass(BuildProfile& p, RuntimeValues& r) {
    r.runPm1 = false;
    try {
        std::string path = r.gameDir + p.operatorConfigName;
        // Without a game directory, or with a plain copy that has no file of its own, the build's
        // addresses stay as they are.
        bool hasConfigPlace = !r.gameDir.empty() && (p.useGameDir || PathExists(path));
        if (hasConfigPlace)
            ReadOperatorConfig(p, r, path);
    } catch (...) {
        LogCurrentFailure("the operator configuration pass");
    }
    auto substitute = [&](std::string& s) {
        s = ReplaceAllNoCase(s, "{@mac}", r.macAddress);
        s = ReplaceAllNoCase(s, "{@pmid}", p.promotionId);
    };
    for (const OperatorKey& key : kAddressKeys)
        if (key.hasPlaceholders)
            substitute(p.*key.address);
    if (kOneTimePortalKey.hasPlaceholders)
        substitute(r.pendingPm1);
    if (r.runPm1 && !r.pendingPm1.empty())
        p.portalUrl = r.pendingPm1;
}

void AirClientSecondPass(BuildProfile& p, const RuntimeValues& r, const std::string& programDir) {
    bool hasUpdater = PathExists(programDir + p.updaterExeName);
    if (!hasUpdater && !p.portalUrl.empty())
        return;
    try {
        std::string path = r.gameDir + p.operatorConfigName;
        if (hasUpdater && !r.gameDir.empty() && (p.useGameDir || PathExists(path))) {
            bool readOk = false;
            std::string text = ReadFileText(path, readOk);
            IniDocument doc(readOk ? std::string_view(text) : std::string_view{});
            ReadFourAddresses(p, doc, FileMatchesProfileVersion(p, doc));
            if (readOk || !PathExists(path)) {
                WriteBackAddresses(p, doc);
                WriteOperatorConfig(path, doc);
            }
        }
    } catch (...) {
        LogCurrentFailure("the air client's configuration pass");
    }
    p.portalUrl = p.portalUrlDoubled;
}

} // namespace quorvane
