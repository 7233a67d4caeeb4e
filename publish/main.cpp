// quorvane-publish: makes and checks the signed files the launcher, the resource helper and the client
// updater fetch from the content server.
#include "publish/client_release.h"
#include "publish/command_options.h"
#include "publish/helper_list.h"
#include "publish/key_listings.h"
#include "publish/launcher_patches.h"
#include "publish/launcher_release.h"
#include "publish/listing_validity.h"
#include "publish/site_release.h"
#include "signing/key_files.h"
#include "signing/release_date.h"
#include "signing/update_public_key.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvane;
using namespace quorvane::publish;

namespace {

const char kUsage[] =
    "usage:\n"
    "  quorvane-publish keygen --private FILE\n"
    "  quorvane-publish public-key --key PRIVATE\n"
    "  quorvane-publish launcher --program FILE --version V --url URL [--mode N] [--server-info URL]\n"
    "                            [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n"
    "  quorvane-publish helper-list --dir CONTENT --out FILE\n"
    "  quorvane-publish client --dir CLIENTFILES --agent NAME --wgver W --cdn URL [--version V]\n"
    "                          [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n"
    "  quorvane-publish site --base-url URL --program FILE --version V [--mode N] [--server-info URL]\n"
    "                        --client-dir CLIENTFILES --agent NAME --wgver W [--client-version V]\n"
    "                        --resources CONTENT [--previous FILE[,FILE...] [--last N] [--max-share F]]\n"
    "                        [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n"
    "                        [--keys KEYDIR [--public-key KEY]] [--client-key PRIVATE]\n"
    "  quorvane-publish patches --dir RELEASE --previous FILE[,FILE...] [--last N] [--max-share F]\n"
    "                           [--released DATE] [--valid-days N] --key PRIVATE\n"
    "  quorvane-publish renew --listing FILE [--valid-days N] --key PRIVATE\n"
    "  quorvane-publish keys rotate-release --dir KEYDIR --release-keys KEY[,KEY...]\n"
    "                        --sign PRIVATE[,PRIVATE...] [--valid-days N] [--public-key KEY]\n"
    "  quorvane-publish keys rotate-root --dir KEYDIR --root-keys KEY[,KEY...] --threshold T\n"
    "                        --sign PRIVATE[,PRIVATE...] [--release-keys KEY[,KEY...]] [--valid-days N]\n"
    "                        [--public-key KEY]\n"
    "  quorvane-publish keys check --dir KEYDIR [--key PRIVATE] [--public-key KEY]\n"
    "  quorvane-publish verify launcher --dir DIR [--public-key KEY] [--not-older-than V]\n"
    "  quorvane-publish verify helper-list --list FILE [--dir CONTENT]\n"
    "  quorvane-publish verify client --dir DIR [--public-key KEY]\n"
    "KEY is the base64 of the 32-byte Ed25519 public key; without --public-key the build's update key\n"
    "is used. DATE is the signed release date in UTC, YYYY-MM-DDTHH:MM:SSZ (default: now). N is how\n"
    "many days from now a listing's signature stays valid (1 to 366, default 30); the launcher and the\n"
    "updater refuse it after that, so renew each listing (loginver.html, patches.ini,\n"
    "wd<wgver>/update.ver) before.\n"
    "patches (and site --previous) adds small updates to a launcher release folder (RELEASE, or a site's\n"
    "launcher/): a patch from each of the earlier programs named (newest first, the first N, default 3)\n"
    "to the new one, listed in patches.ini only when at most F of the program (default 0.5).\n"
    "KEYDIR holds the key listings served as <base>/launcher/keys/ (root.<n>.txt, release.txt); the\n"
    "build's update key (--public-key) is root 1. rotate-release signs the next release-key listing\n"
    "with the threshold of the newest root's keys; rotate-root the next root with the threshold of\n"
    "the old root's keys and of the new one's, and a release-key listing under it. Key listings are\n"
    "valid 365 days by default (N up to 366): renew them with rotate-release before then.\n"
    "--help after any command prints this text.\n"
    "Exit status: 0 done, 1 failed, 2 bad command line.\n";

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

int Failed(const std::string& error) {
    std::fprintf(stderr, "quorvane-publish: %s\n", error.c_str());
    return kFailed;
}

std::optional<signing::PrivateKey> LoadKey(const CommandOptions& options, std::string* error) {
    return signing::ReadPrivateKeyFile(options.Get("key"), error);
}

std::optional<signing::PublicKey> VerifyKey(const CommandOptions& options, std::string* error) {
    std::string text = options.Has("public-key") ? options.Get("public-key") : signing::kUpdatePublicKey;
    if (text.empty()) {
        *error = "no public key: give --public-key (this build has no update key)";
        return std::nullopt;
    }
    return signing::PublicKey::FromText(text, error);
}

std::optional<int> ParseMode(const std::string& text) {
    if (text.empty())
        return 1;
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
        // not a number: reported by the caller
    }
    return std::nullopt;
}

int Keygen(const CommandOptions& options) {
    std::string error;
    auto key = signing::PrivateKey::Generate(&error);
    if (!key || !signing::WriteNewPrivateKeyFile(options.Get("private"), *key, &error))
        return Failed(error);
    std::printf("%s\n", key->Public().Text().c_str());
    return 0;
}

int PublicKeyOf(const CommandOptions& options) {
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key)
        return Failed(error);
    std::printf("%s\n", key->Public().Text().c_str());
    return 0;
}

std::optional<int> ValidDays(const CommandOptions& options) {
    auto days = ParseValidDays(options.Get("valid-days"));
    if (!days)
        Failed("--valid-days must be a whole number of days from 1 to " + std::to_string(kMaxValidDays) +
               ": " + options.Get("valid-days"));
    return days;
}

int Launcher(const CommandOptions& options) {
    auto mode = ParseMode(options.Get("mode"));
    if (!mode)
        return Failed("--mode must be a whole number: " + options.Get("mode"));
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    LauncherRelease release{options.Get("program"),
                            options.Get("version"),
                            options.Get("url"),
                            *mode,
                            options.Get("server-info"),
                            options.Get("released"),
                            *days};
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key || !PublishLauncher(release, *key, options.Get("out"), &error))
        return Failed(error);
    return 0;
}

int HelperList(const CommandOptions& options) {
    std::string error;
    if (!PublishHelperList(options.Get("dir"), options.Get("out"), &error))
        return Failed(error);
    return 0;
}

int Client(const CommandOptions& options) {
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    ClientRelease release{options.Get("dir"),
                          options.Get("agent"),
                          options.Get("wgver"),
                          options.Get("cdn"),
                          options.Get("version"),
                          options.Get("released"),
                          *days};
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key || !PublishClient(release, *key, options.Get("out"), &error))
        return Failed(error);
    return 0;
}

// "--previous", "--last", "--max-share" as given; nothing (told) when one is not understood.
std::optional<PatchRelease> PatchOptions(const CommandOptions& options, const std::string& releaseDir,
                                         int days) {
    PatchRelease release;
    release.releaseDir = releaseDir;
    release.releaseDate = options.Get("released");
    release.validDays = days;
    const std::string previous = options.Get("previous");
    for (std::size_t at = 0; at <= previous.size();) {
        const std::size_t comma = std::min(previous.find(',', at), previous.size());
        if (comma > at)
            release.previous.push_back(previous.substr(at, comma - at));
        at = comma + 1;
    }
    try {
        std::size_t used = 0;
        if (options.Has("last") && ((release.last = std::stoi(options.Get("last"), &used)) < 1 ||
                                    used != options.Get("last").size()))
            throw std::invalid_argument("last");
        if (options.Has("max-share") &&
            (!((release.maxShare = std::stod(options.Get("max-share"), &used)) > 0 && release.maxShare < 1) ||
             used != options.Get("max-share").size()))
            throw std::invalid_argument("max-share");
    } catch (const std::exception&) {
        Failed("--last must be a whole number from 1, --max-share a share between 0 and 1");
        return std::nullopt;
    }
    if (release.previous.empty()) {
        Failed("--previous names no program");
        return std::nullopt;
    }
    return release;
}

void PrintPatchOutcomes(const std::vector<PatchOutcome>& outcomes) {
    for (const PatchOutcome& outcome : outcomes) {
        if (outcome.listed)
            std::printf("%s: patch of %llu bytes listed\n", outcome.from.c_str(),
                        static_cast<unsigned long long>(outcome.patchBytes));
        else
            std::printf("%s: no patch listed: %s\n", outcome.from.c_str(), outcome.why.c_str());
    }
}

int Site(const CommandOptions& options) {
    auto mode = ParseMode(options.Get("mode"));
    if (!mode)
        return Failed("--mode must be a whole number: " + options.Get("mode"));
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    SiteRelease site;
    site.baseUrl = options.Get("base-url");
    site.launcher = LauncherRelease{options.Get("program"),     options.Get("version"),  "",   *mode,
                                    options.Get("server-info"), options.Get("released"), *days};
    site.client = ClientRelease{options.Get("client-dir"),
                                options.Get("agent"),
                                options.Get("wgver"),
                                "",
                                options.Get("client-version"),
                                options.Get("released"),
                                *days};
    site.resourcesDir = options.Get("resources");
    site.keysDir = options.Get("keys");
    if (options.Has("previous") && !(site.patches = PatchOptions(options, {}, *days)))
        return kFailed;
    std::string error;
    if (!site.keysDir.empty() && !(site.buildKey = VerifyKey(options, &error)))
        return Failed(error);
    if (options.Has("client-key") &&
        !(site.clientKey = signing::ReadPrivateKeyFile(options.Get("client-key"), &error)))
        return Failed(error);
    auto key = LoadKey(options, &error);
    if (!key || !PublishSite(site, *key, options.Get("out"), &error))
        return Failed(error);
    PrintPatchOutcomes(site.patchOutcomes);
    return 0;
}

int Patches(const CommandOptions& options) {
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    auto release = PatchOptions(options, options.Get("dir"), *days);
    if (!release)
        return kFailed;
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key)
        return Failed(error);
    auto outcomes = PublishPatches(*release, *key, &error);
    if (!outcomes)
        return Failed(error);
    PrintPatchOutcomes(*outcomes);
    return 0;
}

int Renew(const CommandOptions& options) {
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key)
        return Failed(error);
    auto dates = RenewListing(options.Get("listing"), *days, *key, signing::CurrentSeconds(), &error);
    if (!dates)
        return Failed(error);
    std::printf("%s: released %s, valid until %s\n",
                signing::SignatureFileName(options.Get("listing")).c_str(), dates->released.c_str(),
                dates->validUntil.c_str());
    return 0;
}

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

std::optional<std::vector<signing::PublicKey>> PublicKeys(const CommandOptions& options,
                                                          const std::string& name, std::string* error) {
    std::vector<signing::PublicKey> keys;
    for (const std::string& text : SplitList(options.Get(name))) {
        auto key = signing::PublicKey::FromText(text, error);
        if (!key) {
            *error = "--" + name + ": " + text + ": " + *error;
            return std::nullopt;
        }
        keys.push_back(*key);
    }
    return keys;
}

std::optional<std::vector<signing::PrivateKey>> Signers(const CommandOptions& options, std::string* error) {
    std::vector<signing::PrivateKey> keys;
    for (const std::string& path : SplitList(options.Get("sign"))) {
        auto key = signing::ReadPrivateKeyFile(path, error);
        if (!key)
            return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

std::optional<KeyRotation> Rotation(const CommandOptions& options, const std::string& keysOption,
                                    std::string* error) {
    KeyRotation rotation{.folder = options.Get("dir"), .buildKey = {}};
    auto buildKey = VerifyKey(options, error);
    auto keys = buildKey ? PublicKeys(options, keysOption, error) : std::nullopt;
    auto releaseKeys = keys ? PublicKeys(options, "release-keys", error) : std::nullopt;
    auto signers = releaseKeys ? Signers(options, error) : std::nullopt;
    if (!signers)
        return std::nullopt;
    rotation.buildKey = *buildKey;
    rotation.keys = *keys;
    rotation.releaseKeys = *releaseKeys;
    rotation.signers = *signers;
    rotation.now = signing::CurrentSeconds();
    rotation.validDays = kDefaultKeyListingValidDays;
    if (options.Has("valid-days")) {
        auto days = ValidDays(options);
        if (!days)
            return std::nullopt;
        rotation.validDays = *days;
    }
    return rotation;
}

std::string KeyList(const std::vector<signing::PublicKey>& keys) {
    std::string text;
    for (const signing::PublicKey& key : keys)
        text += (text.empty() ? "" : ",") + key.Text();
    return text;
}

int KeysRotateRelease(const CommandOptions& options) {
    std::string error;
    auto rotation = Rotation(options, "release-keys", &error);
    if (!rotation)
        return error.empty() ? kFailed : Failed(error);
    auto written = RotateReleaseKeys(*rotation, &error);
    if (!written)
        return Failed(error);
    std::printf("%s: release keys %s\n", written->c_str(), KeyList(rotation->keys).c_str());
    return 0;
}

int KeysRotateRoot(const CommandOptions& options) {
    std::string error;
    const std::string threshold = options.Get("threshold");
    if (threshold.empty() || threshold.size() > 3 ||
        threshold.find_first_not_of("0123456789") != std::string::npos)
        return Failed("--threshold must be a whole number: " + threshold);
    auto rotation = Rotation(options, "root-keys", &error);
    if (!rotation)
        return error.empty() ? kFailed : Failed(error);
    rotation->threshold = std::stoi(threshold);
    auto written = RotateRootKeys(*rotation, &error);
    if (!written)
        return Failed(error);
    std::printf("%s: root keys %s, threshold %d, with a new release-key listing\n", written->c_str(),
                KeyList(rotation->keys).c_str(), rotation->threshold);
    return 0;
}

int KeysCheck(const CommandOptions& options) {
    std::string error;
    auto buildKey = VerifyKey(options, &error);
    if (!buildKey)
        return Failed(error);
    auto check = CheckKeyListings(options.Get("dir"), *buildKey, signing::CurrentSeconds(), &error);
    if (!check)
        return Failed(error);
    if (options.Has("key")) {
        auto key = LoadKey(options, &error);
        if (!key)
            return Failed(error);
        if (std::find(check->releaseKeys.begin(), check->releaseKeys.end(), key->Public()) ==
            check->releaseKeys.end())
            return Failed(key->Public().Text() + " is not a current release key");
    }
    std::printf("root %llu: threshold %d of %s%s\n", static_cast<unsigned long long>(check->rootVersion),
                check->threshold, KeyList(check->rootKeys).c_str(),
                check->rootValidUntil.empty() ? " (the build's)"
                                              : (", valid until " + check->rootValidUntil).c_str());
    if (check->releaseVersion == 0)
        std::printf("no release-key listing: the root keys sign releases\n");
    else
        std::printf("release keys %llu: %s, valid until %s\n",
                    static_cast<unsigned long long>(check->releaseVersion),
                    KeyList(check->releaseKeys).c_str(), check->releaseValidUntil.c_str());
    return 0;
}

int VerifyLauncherCommand(const CommandOptions& options) {
    std::string error;
    auto key = VerifyKey(options, &error);
    if (!key)
        return Failed(error);
    auto check = VerifyLauncher(options.Get("dir"), *key, options.Get("not-older-than"), &error);
    if (!check)
        return Failed(error);
    std::printf("launcher %s: crc-32 %s, restart mode %d, %s: signatures good, released %s, valid until %s\n",
                check->version.c_str(), check->checksum.c_str(), check->restartMode,
                check->downloadUrl.c_str(), check->releaseDate.c_str(), check->validUntil.c_str());
    if (check->hasPatchList)
        std::printf("patches.ini: %zu patches, signature good and valid, each patch as listed\n",
                    check->patches);
    return 0;
}

int VerifyHelperListCommand(const CommandOptions& options) {
    std::string error;
    auto list = VerifyHelperList(options.Get("list"), options.Get("dir"), &error);
    if (!list)
        return Failed(error);
    std::printf("helper list: %zu entries%s\n", list->size(),
                options.Has("dir") ? ", matching the folder" : "");
    return 0;
}

int VerifyClientCommand(const CommandOptions& options) {
    std::string error;
    auto key = VerifyKey(options, &error);
    if (!key)
        return Failed(error);
    auto check = VerifyClient(options.Get("dir"), *key, &error);
    if (!check)
        return Failed(error);
    std::printf("client %s at %s: exe %s, swf %s: signature good, released %s, valid until %s\n",
                check->version.c_str(), check->updateUrl.c_str(), check->exeSha256.c_str(),
                check->swfSha256.c_str(), check->releaseDate.c_str(), check->validUntil.c_str());
    return 0;
}

struct Command {
    std::vector<std::string> words;
    std::set<std::string> allowed;
    std::set<std::string> required;
    std::function<int(const CommandOptions&)> run;
};

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (std::find(args.begin(), args.end(), "--help") != args.end()) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.empty() || args[0] == "-h") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : 0;
    }
    const std::vector<Command> commands = {
        {{"keygen"}, {"private"}, {"private"}, Keygen},
        {{"public-key"}, {"key"}, {"key"}, PublicKeyOf},
        {{"launcher"},
         {"program", "version", "url", "mode", "server-info", "released", "valid-days", "key", "out"},
         {"program", "version", "url", "key", "out"},
         Launcher},
        {{"helper-list"}, {"dir", "out"}, {"dir", "out"}, HelperList},
        {{"client"},
         {"dir", "agent", "wgver", "cdn", "version", "released", "valid-days", "key", "out"},
         {"dir", "agent", "wgver", "cdn", "key", "out"},
         Client},
        {{"site"},
         {"base-url", "program", "version", "mode", "server-info", "client-dir", "agent", "wgver",
          "client-version", "resources", "previous", "last", "max-share", "released", "valid-days", "key",
          "out", "keys", "public-key", "client-key"},
         {"base-url", "program", "version", "client-dir", "agent", "wgver", "resources", "key", "out"},
         Site},
        {{"patches"},
         {"dir", "previous", "last", "max-share", "released", "valid-days", "key"},
         {"dir", "previous", "key"},
         Patches},
        {{"renew"}, {"listing", "valid-days", "key"}, {"listing", "key"}, Renew},
        {{"keys", "rotate-release"},
         {"dir", "release-keys", "sign", "valid-days", "public-key"},
         {"dir", "release-keys", "sign"},
         KeysRotateRelease},
        {{"keys", "rotate-root"},
         {"dir", "root-keys", "threshold", "sign", "release-keys", "valid-days", "public-key"},
         {"dir", "root-keys", "threshold", "sign"},
         KeysRotateRoot},
        {{"keys", "check"}, {"dir", "key", "public-key"}, {"dir"}, KeysCheck},
        {{"verify", "launcher"}, {"dir", "public-key", "not-older-than"}, {"dir"}, VerifyLauncherCommand},
        {{"verify", "helper-list"}, {"list", "dir"}, {"list"}, VerifyHelperListCommand},
        {{"verify", "client"}, {"dir", "public-key"}, {"dir"}, VerifyClientCommand},
    };
    for (const auto& command : commands) {
        if (args.size() < command.words.size() ||
            !std::equal(command.words.begin(), command.words.end(), args.begin()))
            continue;
        if (args.size() == command.words.size() + 1 && args.back() == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string error;
        auto options = ParseOptions({args.begin() + static_cast<long>(command.words.size()), args.end()},
                                    command.allowed, command.required, &error);
        if (!options) {
            std::fprintf(stderr, "quorvane-publish: %s\n%s", error.c_str(), kUsage);
            return kUsageError;
        }
        return command.run(*options);
    }
    std::fprintf(stderr, "quorvane-publish: unknown command: %s\n%s", args[0].c_str(), kUsage);
    return kUsageError;
}
