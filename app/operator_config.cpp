#include "app/operator_config.h"

#include "app/diag_log.h"
#include "app/ini_file.h"
#include "app/text_format.h"

#include <cmath>
#include <filesystem>
#include <system_error>

namespace quorvane {
namespace fs = std::filesystem;

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the four addresses from `doc`; with `override` each non-empty value replaces the
// build value, otherwise it only fills build values that are empty.
void ReadFourAddresses(BuildProfile& p, const IniDocument& doc, bool override) {
    struct Pair {
        const char* key;
        std::string* value;
    };
    const Pair pairs[] = {{"pm", &p.PortalUrl},
                          {"airpm", &p.PortalUrlDoubled},
                          {"adurl", &p.AdReportUrl},
                          {"pmid", &p.PromotionId}};
    for (const Pair& pair : pairs) {
        if (!override && !pair.value->empty())
            continue;
        std::string v = doc.ReadString("setup", pair.key, *pair.value);
        if (!v.empty())
            *pair.value = v;
    }
}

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

bool WriteFileText(const std::string& path, const std::string& text) {
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path.c_str()) == 0)
        return true;
    std::remove(tmp.c_str());
    return false;
}

void WriteBackAddresses(const BuildProfile& p, IniDocument& doc) {
    doc.Set("setup", "pmver", p.BuildPmId);
    doc.Set("setup", "pm", p.PortalUrl);
    doc.Set("setup", "airpm", p.PortalUrlDoubled);
    doc.Set("setup", "adurl", p.AdReportUrl);
    doc.Set("setup", "pmid", p.PromotionId);
}

} // namespace

void DeriveNames(BuildProfile& p) {
    p.OperatorConfigName = p.AgentName + "_" + "pm_config.ini";
    p.UpdateLogNameFormat = FormatText(p.UpdateLogNameFormat, {p.AgentName, p.GameCode});
    p.UpdateParamNameFormat = FormatText(p.UpdateParamNameFormat, {p.AgentName, p.GameCode});
    p.VersionManifestUrl = FormatText(p.VersionManifestUrl, {p.AgentName});
    p.TitleFormat = FormatText(p.TitleFormat, {p.AgentTitleName});
    p.ZoneTitleFormat = FormatText(p.ZoneTitleFormat, {p.AgentTitleName});
    p.LauncherTitleFormat = FormatText(p.LauncherTitleFormat, {p.AgentTitleName});
}

void LoadOperatorConfig(BuildProfile& p, std::string_view layoutProfileText) {
    try {
        DeriveNames(p);
        if (layoutProfileText.empty())
            return;
        IniDocument doc(layoutProfileText);
        ReadFourAddresses(p, doc, true);
    } catch (...) {
    }
}

LayoutProfile ReadLayoutProfile(std::string_view text) {
    IniDocument doc(text);
    auto get = [&](const char* key) { return doc.ReadInteger("iesetup", key, 0); };
    LayoutProfile l;
    l.x = get("x");
    l.y = get("y");
    l.w = get("w");
    l.h = get("h");
    l.verx = get("verx");
    l.very = get("very");
    l.closex = get("closex");
    l.closey = get("closey");
    l.minx = get("minx");
    l.miny = get("miny");
    return l;
}

LayoutPlan PlanLayout(const LayoutProfile& l) {
    LayoutPlan plan;
    if (l.x != 0 && l.y != 0 && l.w != 0 && l.h != 0)
        plan.browser = Rect{l.x, l.y, l.w, l.h};
    if (l.verx != 0 && l.very != 0) {
        if (l.verx < 0 || l.very < 0)
            plan.hideVersionLabel = true;
        else
            plan.versionLabel = Point{l.verx, l.very};
    }
    if (l.closex != 0 && l.closey != 0)
        plan.closeButton = Point{l.closex, l.closey};
    if (l.minx != 0 && l.miny != 0)
        plan.minimiseButton = Point{l.minx, l.miny};
    return plan;
}

long long RoundHalfEven(double v) {
    double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    return static_cast<long long>(r);
}

std::string FindGameDrive(BuildProfile& p, RuntimeValues& r, const std::vector<DriveInfo>& candidates) {
    r.GameDir.clear();
    const DriveInfo* best = nullptr;
    std::uint64_t bestFree = 0;
    for (const DriveInfo& d : candidates) {
        std::string dir = d.root + p.GameDirSuffix;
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
        p.UseGameDir = false;
        return {};
    }
    r.GameDir = best->root + p.GameDirSuffix;
    return best->root;
}

void DecideGameDir(BuildProfile& p, RuntimeValues& r, const std::string& programDir,
                   const std::vector<DriveInfo>& candidates) {
    try {
        FindGameDrive(p, r, candidates);
        if (p.UseGameDir) {
            for (const std::string* name :
                 {&p.UpdaterExeName, &p.OperatorConfigName, &p.Helper4ExeName, &p.HelperExeName}) {
                if (Exists(programDir + *name)) {
                    r.GameDir = programDir;
                    return;
                }
            }
            std::error_code ec;
            fs::create_directories(r.GameDir, ec);
        } else {
            r.GameDir = programDir;
        }
    } catch (...) {
    }
}

std::string ReplaceAllNoCase(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool match = i + from.size() <= text.size();
        for (std::size_t k = 0; match && k < from.size(); ++k)
            match = LowerAscii(text[i + k]) == LowerAscii(from[k]);
        if (match) {
            out.append(to);
            i += from.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

void OperatorConfigPass(BuildProfile& p, RuntimeValues& r) {
    r.RunPm1 = false;
    try {
        if (r.GameDir.empty())
            throw 0;
        std::string path = r.GameDir + p.OperatorConfigName;
        if (!p.UseGameDir && !Exists(path))
            throw 0;
        bool readOk = false;
        std::string text = ReadFileText(path, readOk);
        IniDocument doc(readOk ? std::string_view(text) : std::string_view{});
        std::string pmver = doc.ReadString("setup", "pmver", "20140221");
        ReadFourAddresses(p, doc, pmver == p.BuildPmId);
        r.PendingPm1 = doc.ReadString("setup", "pm_1", p.PortalUrl);
        r.RunPm1 = doc.ReadInteger("setup", "run_1", 1) != 0;
        // An unreadable existing file (too large, no rights) is not replaced by a fresh one.
        if (readOk || !Exists(path)) {
            WriteBackAddresses(p, doc);
            doc.Set("setup", "run_1", "0");
            doc.Set("setup", "pm_1", r.PendingPm1);
            WriteFileText(path, doc.Text());
        }
    } catch (...) {
    }
    for (std::string* s : {&p.AdReportUrl, &p.PortalUrl, &p.PortalUrlDoubled, &r.PendingPm1}) {
        *s = ReplaceAllNoCase(*s, "{@mac}", r.MacAddress);
        *s = ReplaceAllNoCase(*s, "{@pmid}", p.PromotionId);
    }
    if (r.RunPm1 && !r.PendingPm1.empty())
        p.PortalUrl = r.PendingPm1;
}

void AirClientSecondPass(BuildProfile& p, const RuntimeValues& r, const std::string& programDir) {
    bool hasUpdater = Exists(programDir + p.UpdaterExeName);
    if (!hasUpdater && !p.PortalUrl.empty())
        return;
    try {
        std::string path = r.GameDir + p.OperatorConfigName;
        if (hasUpdater && !r.GameDir.empty() && (p.UseGameDir || Exists(path))) {
            bool readOk = false;
            std::string text = ReadFileText(path, readOk);
            IniDocument doc(readOk ? std::string_view(text) : std::string_view{});
            std::string pmver = doc.ReadString("setup", "pmver", "20140221");
            ReadFourAddresses(p, doc, pmver == p.BuildPmId);
            if (readOk || !Exists(path)) {
                WriteBackAddresses(p, doc);
                WriteFileText(path, doc.Text());
            }
        }
    } catch (...) {
    }
    p.PortalUrl = p.PortalUrlDoubled;
}

} // namespace quorvane
