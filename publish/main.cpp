// quorvane-publish: makes and checks the signed files the launcher, the resource helper and the client
// updater fetch from the content server.
#include "publish/client_release.h"
#include "publish/command_options.h"
#include "publish/helper_list.h"
#include "publish/key_listings.h"
#include "publish/launcher_patches.h"
#include "publish/launcher_release.h"
#include "publish/listing_validity.h"
#include "publish/rollout_listing.h"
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

// One entry per command: its words' usage lines, shown by "<command> --help" and in the whole usage.
const char kKeygenUsage[] = "  quorvane-publish keygen --private FILE\n";
const char kPublicKeyUsage[] = "  quorvane-publish public-key --key PRIVATE\n";
const char kLauncherUsage[] =
    "  quorvane-publish launcher --program FILE --version V --url URL [--mode N] [--server-info URL]\n"
    "                            [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n";
const char kHelperListUsage[] = "  quorvane-publish helper-list --dir CONTENT --out FILE\n";
const char kClientUsage[] =
    "  quorvane-publish client --dir CLIENTFILES --agent NAME --wgver W --cdn URL [--version V]\n"
    "                          [--mirrors URLS] [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n";
const char kSiteUsage[] =
    "  quorvane-publish site --base-url URL --program FILE --version V [--mode N] [--server-info URL]\n"
    "                        --client-dir CLIENTFILES --agent NAME --wgver W [--client-version V]\n"
    "                        --resources CONTENT [--share P] [--mirrors URLS]\n"
    "                        [--previous FILE[,FILE...] [--last N] [--max-share F]]\n"
    "                        [--keys KEYDIR [--public-key KEY]] [--client-key PRIVATE]\n"
    "                        [--released DATE] [--valid-days N] --key PRIVATE --out DIR\n";
// The defaults 3 and 0.5 are plain text here and repeat kDefaultPatchedReleases and
// kDefaultMaxPatchShare, so a change to those must be made here as well.
const char kPatchesUsage[] =
    "  quorvane-publish patches --dir RELEASE --previous FILE[,FILE...] [--last N] [--max-share F]\n"
    "                           [--released DATE] [--valid-days N] --key PRIVATE\n"
    "      adds small updates to a launcher release folder (RELEASE, or a site's launcher/; site\n"
    "      --previous does the same): a patch from each of the earlier programs named (newest first,\n"
    "      the first N, default 3) to the new one, listed in patches.ini only when at most F of the\n"
    "      program (default 0.5).\n";
const char kRolloutUsage[] =
    "  quorvane-publish rollout --dir DIR [--share P] [--critical 0|1] [--minimum-version V]\n"
    "                           [--channel stable|beta] [--mirrors URLS] [--released DATE]\n"
    "                           [--valid-days N] --key PRIVATE\n"
    "      writes DIR/release.ini (+ .sig) for the manifest in DIR: P percent of the launchers are\n"
    "      offered the release (0 to 100, two decimals; raise it over time); critical 1 offers it to\n"
    "      everyone and it must be taken; launchers below V must take it; URLS are download hosts\n"
    "      tried in order after the manifest's (\"https://m1.example.org,https://m2.example.org\",\n"
    "      \"\" none). What is not given stays as DIR's present listing has it. In a client folder\n"
    "      (SITE/client/wd<wgver>) it binds to update.ver instead, for the client updaters: the share,\n"
    "      critical and halt apply there; minimum version, channel and mirrors do not.\n";
const char kHaltUsage[] =
    "  quorvane-publish halt --dir DIR [--valid-days N] --key PRIVATE\n"
    "      share 0, not critical, no minimum version: no launcher is offered the release any more;\n"
    "      those that took it keep it. Every launcher sees the halt at its next check.\n";
const char kRenewUsage[] = "  quorvane-publish renew --listing FILE [--valid-days N] --key PRIVATE\n";
const char kKeysRotateReleaseUsage[] =
    "  quorvane-publish keys rotate-release --dir KEYDIR --release-keys KEY[,KEY...]\n"
    "                        --sign PRIVATE[,PRIVATE...] [--valid-days N] [--public-key KEY]\n"
    "      signs the next release-key listing with the threshold of the newest root's keys.\n";
const char kKeysRotateRootUsage[] =
    "  quorvane-publish keys rotate-root --dir KEYDIR --root-keys KEY[,KEY...] --threshold T\n"
    "                        --sign PRIVATE[,PRIVATE...] [--release-keys KEY[,KEY...]] [--valid-days N]\n"
    "                        [--public-key KEY]\n"
    "      signs the next root with the threshold of the old root's keys and of the new one's, and a\n"
    "      release-key listing under it.\n";
const char kKeysCheckUsage[] =
    "  quorvane-publish keys check --dir KEYDIR [--key PRIVATE] [--public-key KEY]\n";
const char kVerifyLauncherUsage[] =
    "  quorvane-publish verify launcher --dir DIR [--public-key KEY] [--not-older-than V]\n";
const char kVerifyRolloutUsage[] = "  quorvane-publish verify rollout --dir DIR [--public-key KEY]\n";
const char kVerifyHelperListUsage[] = "  quorvane-publish verify helper-list --list FILE [--dir CONTENT]\n";
const char kVerifyClientUsage[] = "  quorvane-publish verify client --dir DIR [--public-key KEY]\n";
// Printed once, after the lines of all commands. The range 1 to 366 and the default 30 repeat
// kMaxValidDays and kDefaultValidDays by hand and must follow them.
const char kUsageNotes[] =
    "KEY is the base64 of the 32-byte Ed25519 public key; without --public-key the build's update key\n"
    "is used. DATE is the signed release date in UTC, YYYY-MM-DDTHH:MM:SSZ (default: now). N is how\n"
    "many days from now a listing's signature stays valid (1 to 366, default 30); the launcher and the\n"
    "updater refuse it after that, so renew each listing (loginver.html, release.ini, patches.ini,\n"
    "wd<wgver>/update.ver) before.\n"
    "KEYDIR holds the key listings served as <base>/launcher/keys/ (root.<n>.txt, release.txt); the\n"
    "build's update key (--public-key) is root 1. Key listings are valid 365 days by default (N up\n"
    "to 366): renew them with rotate-release before then.\n"
    "\"quorvane-publish COMMAND --help\" shows one command.\n"
    "Exit status: 0 done, 1 failed, 2 bad command line.\n";

// kUsageError is given by main alone, when no command is chosen or its options do not parse. An
// option value that a command itself turns down, such as a --mode of "x", ends with kFailed.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Writes to stderr, so stdout carries only results. It returns the exit status so a command can
// end with it; helpers that return an optional call it for the message alone.
int Failed(const std::string& error) {
    std::fprintf(stderr, "quorvane-publish: %s\n", error.c_str());
    return kFailed;
}

// Commands that publish call this after their other options have been understood, so a mistyped
// value is reported before the private key file is opened.
std::optional<signing::PrivateKey> LoadKey(const CommandOptions& options, std::string* error) {
    return signing::ReadPrivateKeyFile(options.Get("key"), error);
}

std::optional<signing::PublicKey> VerifyKey(const CommandOptions& options, std::string* error) {
    // A key given on the command line wins over the one built in.
    std::string text = options.Has("public-key") ? options.Get("public-key") : signing::kUpdatePublicKey;
    // Tested before parsing so that the operator is told which option to give, not merely that a
    // text is no key. `error` is written without a null test here, so callers must pass a string.
    if (text.empty()) {
        *error = "no public key: give --public-key (this build has no update key)";
        return std::nullopt;
    }
    return signing::PublicKey::FromText(text, error);
}

// Empty text counts as not given and yields 1, the same default as LauncherRelease::restartMode.
std::optional<int> ParseMode(const std::string& text) {
    if (text.empty())
        return 1;
    try {
        std::size_t used = 0;
        // stoi stops at the first character that does not fit: "2x" gives 2 with `used` at 1, and
        // the comparison with the length 2 turns it away. Text without a number and a value too
        // large for int both throw and end in the catch.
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
    // The file is written before anything is printed, so a public key shown to the operator has
    // its private half stored. The private key itself is never printed.
    if (!key || !signing::WriteNewPrivateKeyFile(options.Get("private"), *key, &error))
        return Failed(error);
    std::printf("%s\n", key->Public().Text().c_str());
    return 0;
}

// Derives the public key from the private key file, so keygen's output can be had again without
// making a new key.
int PublicKeyOf(const CommandOptions& options) {
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key)
        return Failed(error);
    std::printf("%s\n", key->Public().Text().c_str());
    return 0;
}

// "a,b,,c" -> a, b, c.
std::vector<std::string> CommaList(const std::string& list) {
    std::vector<std::string> items;
    for (std::size_t at = 0; at < list.size();) {
        // Without a further comma find gives npos, and min turns that into the end of the list, so
        // the last item is cut like the others. For "a,,b" the rounds are 0 to 1 (a), 2 to 2
        // (empty, dropped) and 3 to 4 (b); `at` then becomes 5, past the size of 4, and the loop
        // ends.
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at)
            items.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return items;
}

// Prints its own message, so callers return kFailed without calling Failed a second time. An
// option not given comes back as the default and not as an error.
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
    // Filled by position, so this order must follow the fields of LauncherRelease. Most of them
    // are strings, and two swapped ones would still compile.
    LauncherRelease release{options.Get("program"),
                            options.Get("version"),
                            options.Get("url"),
                            *mode,
                            options.Get("server-info"),
                            options.Get("released"),
                            *days};
    std::string error;
    auto key = LoadKey(options, &error);
    // The short circuit keeps PublishLauncher from being called without a key, and whichever step
    // failed has left its reason in `error`.
    if (!key || !PublishLauncher(release, *key, options.Get("out"), &error))
        return Failed(error);
    return 0;
}

// Asks for no key and passes none on, unlike the launcher and client commands.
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
    // Filled by position as well, here and in Site: agent, wgver, cdn and version are neighbouring
    // strings, so a change in the order of ClientRelease's fields has to be followed in both
    // places.
    ClientRelease release{options.Get("dir"),
                          options.Get("agent"),
                          options.Get("wgver"),
                          options.Get("cdn"),
                          options.Get("version"),
                          options.Get("released"),
                          *days,
                          CommaList(options.Get("mirrors"))};
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key || !PublishClient(release, *key, options.Get("out"), &error))
        return Failed(error);
    return 0;
}

// "--previous", "--last", "--max-share" as given; nothing (told) when one is not understood.
std::optional<PatchRelease> PatchOptions(const CommandOptions& options, const std::string& releaseDir,
                                         int days) {
    // Starts from the struct's own defaults, 3 earlier programs and a share of 0.5; --last and
    // --max-share replace them only when given.
    PatchRelease release;
    release.releaseDir = releaseDir;
    release.releaseDate = options.Get("released");
    release.validDays = days;
    release.previous = CommaList(options.Get("previous"));
    try {
        std::size_t used = 0;
        // The value is stored first and then judged. "3x" gives 3 with `used` at 1 of 2 characters
        // and is refused; throwing here joins the path stoi takes on its own failures, so one
        // message serves all of them.
        if (options.Has("last") && ((release.last = std::stoi(options.Get("last"), &used)) < 1 ||
                                    used != options.Get("last").size()))
            throw std::invalid_argument("last");
        // Put as "not inside the range" so that a NaN, which stod reads from "nan", fails as well:
        // each comparison with it is false. 0.5 passes, 0 and 1 do not.
        if (options.Has("max-share") &&
            (!((release.maxShare = std::stod(options.Get("max-share"), &used)) > 0 && release.maxShare < 1) ||
             used != options.Get("max-share").size()))
            throw std::invalid_argument("max-share");
    } catch (const std::exception&) {
        Failed("--last must be a whole number from 1, --max-share a share between 0 and 1");
        return std::nullopt;
    }
    // Reached even when the option was given, since a value of nothing but commas leaves no items.
    if (release.previous.empty()) {
        Failed("--previous names no program");
        return std::nullopt;
    }
    return release;
}

// A patch that was not listed is a result and not a failure, so it goes to stdout with its reason
// and the exit status stays 0. The cast fits %llu whatever type std::uint64_t is on the platform.
void PrintPatchOutcomes(const std::vector<PatchOutcome>& outcomes) {
    for (const PatchOutcome& outcome : outcomes) {
        if (outcome.listed)
            std::printf("%s: patch of %llu bytes listed\n", outcome.from.c_str(),
                        static_cast<unsigned long long>(outcome.patchBytes));
        else
            std::printf("%s: no patch listed: %s\n", outcome.from.c_str(), outcome.why.c_str());
    }
}

// Declared ahead because Site needs it, while its definition stands with the rollout commands
// below.
std::optional<RolloutChange> RolloutOptions(const CommandOptions& options);

// Gathers what the launcher, client, patches and rollout commands take into one SiteRelease, so a
// single --released and --valid-days hold for all of its parts. Everything is read and checked
// before the one call that publishes.
int Site(const CommandOptions& options) {
    auto mode = ParseMode(options.Get("mode"));
    if (!mode)
        return Failed("--mode must be a whole number: " + options.Get("mode"));
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    SiteRelease site;
    site.baseUrl = options.Get("base-url");
    // The download address stays empty, as does the client's cdn below: this command has no
    // options for them and takes --base-url instead.
    site.launcher = LauncherRelease{options.Get("program"),     options.Get("version"),  "",   *mode,
                                    options.Get("server-info"), options.Get("released"), *days};
    site.client = ClientRelease{options.Get("client-dir"),
                                options.Get("agent"),
                                options.Get("wgver"),
                                "",
                                options.Get("client-version"),
                                options.Get("released"),
                                *days,
                                {}}; // the rollout's mirrors, taken by the site
    site.resourcesDir = options.Get("resources");
    site.keysDir = options.Get("keys");
    // Without --previous, site.patches stays unset. The release folder is not an option of this
    // command, so PatchOptions gets an empty one.
    if (options.Has("previous") && !(site.patches = PatchOptions(options, {}, *days)))
        return kFailed;
    // Of the options that belong to a rollout alone, this command's row in Commands() allows just
    // --share and --mirrors, so critical, minimum version and channel remain unset in the result.
    auto rollout = RolloutOptions(options);
    if (!rollout)
        return kFailed;
    site.rollout = *rollout;
    std::string error;
    // The build's public key is needed only together with key listings; without --keys neither
    // --public-key nor the built-in key is looked at. The assignment inside the condition is what
    // fills site.buildKey.
    if (!site.keysDir.empty() && !(site.buildKey = VerifyKey(options, &error)))
        return Failed(error);
    // A second private key, read only when named; otherwise site.clientKey stays unset and --key
    // is the only private key handed over.
    if (options.Has("client-key") &&
        !(site.clientKey = signing::ReadPrivateKeyFile(options.Get("client-key"), &error)))
        return Failed(error);
    auto key = LoadKey(options, &error);
    if (!key || !PublishSite(site, *key, options.Get("out"), &error))
        return Failed(error);
    // Nothing above fills patchOutcomes, so it has something to tell only after PublishSite has
    // succeeded.
    PrintPatchOutcomes(site.patchOutcomes);
    return 0;
}

// Works on a release folder that is already there, named by --dir, where Site makes patches as
// part of a whole new site. It ends with 0 even when none of the patches was worth listing.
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

// "--share", "--critical", ... as given; nothing (told) when one cannot be read.
std::optional<RolloutChange> RolloutOptions(const CommandOptions& options) {
    // A field is set only when its option was given; what stays unset keeps the present listing's
    // value. That is why Has is asked and not whether the text is empty: an empty --mirrors sets
    // an empty list and so removes the mirrors.
    RolloutChange change;
    if (options.Has("share")) {
        change.shareSteps = ParseSharePercent(options.Get("share"));
        // The field is optional, so an unreadable share left in place would look the same as one
        // not given and the old share would stay without a word.
        if (!change.shareSteps) {
            Failed("--share must be a percentage from 0 to 100 (up to two decimals): " +
                   options.Get("share"));
            return std::nullopt;
        }
    }
    if (options.Has("critical")) {
        // Only the two exact texts are taken. Without this test the comparison below would turn
        // "true" or "yes" into not critical.
        if (options.Get("critical") != "0" && options.Get("critical") != "1") {
            Failed("--critical must be 0 or 1: " + options.Get("critical"));
            return std::nullopt;
        }
        change.critical = options.Get("critical") == "1";
    }
    if (options.Has("minimum-version"))
        change.minimumVersion = options.Get("minimum-version");
    if (options.Has("channel"))
        change.channel = options.Get("channel");
    if (options.Has("mirrors"))
        change.mirrors = CommaList(options.Get("mirrors"));
    // Set even when --valid-days is absent, unlike the fields above: the listing is signed anew
    // with each change and needs a span of its own.
    auto days = ValidDays(options);
    if (!days)
        return std::nullopt;
    change.validDays = *days;
    change.releaseDate = options.Get("released");
    return change;
}

// The common end of rollout and halt, which differ only in how `change` was put together.
int WriteRollout(const CommandOptions& options, const RolloutChange& change) {
    std::string error;
    auto key = LoadKey(options, &error);
    if (!key)
        return Failed(error);
    auto listing = PublishRollout(options.Get("dir"), change, *key, &error);
    if (!listing)
        return Failed(error);
    // Describes the listing that PublishRollout returned and not `change`, which holds only what
    // was asked for.
    std::printf("%s/release.ini: release %s: %s\n", options.Get("dir").c_str(), listing->version.c_str(),
                DescribeListing(*listing).c_str());
    return 0;
}

int Rollout(const CommandOptions& options) {
    auto change = RolloutOptions(options);
    // RolloutOptions has already printed what was wrong, so the bare status is enough.
    return change ? WriteRollout(options, *change) : kFailed;
}

int Halt(const CommandOptions& options) {
    // Starts from the ready-made halt and alters only the valid days. The command's row allows
    // neither --share nor --critical, so no option can turn a halt into something milder.
    RolloutChange change = HaltChange();
    auto days = ValidDays(options);
    if (!days)
        return kFailed;
    change.validDays = *days;
    return WriteRollout(options, change);
}

// The suffix keeps this function apart from VerifyRollout, which the using-directive brings into
// the same scope; the other verify commands are named the same way.
int VerifyRolloutCommand(const CommandOptions& options) {
    std::string error;
    auto key = VerifyKey(options, &error);
    if (!key)
        return Failed(error);
    auto check = VerifyRollout(options.Get("dir"), *key, &error);
    if (!check)
        return Failed(error);
    std::printf("release listing %s: %s: signature good, released %s, valid until %s\n",
                check->listing.version.c_str(), DescribeListing(check->listing).c_str(),
                check->releaseDate.c_str(), check->validUntil.c_str());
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
    // There is no --released for this command, because RenewListing takes the release date from
    // the present signature.
    auto dates = RenewListing(options.Get("listing"), *days, *key, signing::CurrentSeconds(), &error);
    if (!dates)
        return Failed(error);
    // Names the signature file and not the listing, since that is the file that was replaced.
    std::printf("%s: released %s, valid until %s\n",
                signing::SignatureFileName(options.Get("listing")).c_str(), dates->released.c_str(),
                dates->validUntil.c_str());
    return 0;
}

std::optional<std::vector<signing::PublicKey>> PublicKeys(const CommandOptions& options,
                                                          const std::string& name, std::string* error) {
    // An option that was not given leads to an empty vector and not to a failure. rotate-root
    // relies on this, as its --release-keys may be left out.
    std::vector<signing::PublicKey> keys;
    for (const std::string& text : CommaList(options.Get(name))) {
        auto key = signing::PublicKey::FromText(text, error);
        // The option's name and the offending text are put before the parser's reason, since one
        // bad key among several would be hard to find otherwise.
        if (!key) {
            *error = "--" + name + ": " + text + ": " + *error;
            return std::nullopt;
        }
        keys.push_back(*key);
    }
    return keys;
}

// The items are paths of private key files. One that cannot be read fails the whole list, so a
// rotation does not start with fewer signers than were named.
std::optional<std::vector<signing::PrivateKey>> Signers(const CommandOptions& options, std::string* error) {
    std::vector<signing::PrivateKey> keys;
    for (const std::string& path : CommaList(options.Get("sign"))) {
        auto key = signing::ReadPrivateKeyFile(path, error);
        if (!key)
            return std::nullopt;
        keys.push_back(*key);
    }
    return keys;
}

// Shared by both rotate commands; `keysOption` names the option whose keys are to be rotated in. A
// failure comes back in two ways: with a reason in `error`, or, for a bad --valid-days, with the
// message already printed and `error` still empty. Callers must tell the two apart or they would
// print an empty reason.
std::optional<KeyRotation> Rotation(const CommandOptions& options, const std::string& keysOption,
                                    std::string* error) {
    // The empty build key only fills the field; the real one replaces it below before the rotation
    // is returned.
    KeyRotation rotation{.folder = options.Get("dir"), .buildKey = {}};
    auto buildKey = VerifyKey(options, error);
    // Each step runs only when the one before it gave a value, so `error` holds the first failure
    // and the single test of `signers` proves that all four are there to be dereferenced.
    auto keys = buildKey ? PublicKeys(options, keysOption, error) : std::nullopt;
    auto releaseKeys = keys ? PublicKeys(options, "release-keys", error) : std::nullopt;
    auto signers = releaseKeys ? Signers(options, error) : std::nullopt;
    if (!signers)
        return std::nullopt;
    rotation.buildKey = *buildKey;
    rotation.keys = *keys;
    // For rotate-release, `keysOption` is "release-keys" itself, so this list and rotation.keys
    // hold the same keys.
    rotation.releaseKeys = *releaseKeys;
    rotation.signers = *signers;
    rotation.now = signing::CurrentSeconds();
    // Key listings have a default of their own. ValidDays would turn a missing option into the 30
    // days of the other listings, so it is asked only when the option is there.
    rotation.validDays = kDefaultKeyListingValidDays;
    if (options.Has("valid-days")) {
        auto days = ValidDays(options);
        if (!days)
            return std::nullopt;
        rotation.validDays = *days;
    }
    return rotation;
}

// Joined by commas without spaces, the form CommaList splits, so printed keys can be pasted into
// --root-keys or --release-keys.
std::string KeyList(const std::vector<signing::PublicKey>& keys) {
    std::string text;
    for (const signing::PublicKey& key : keys)
        text += (text.empty() ? "" : ",") + key.Text();
    return text;
}

int KeysRotateRelease(const CommandOptions& options) {
    std::string error;
    auto rotation = Rotation(options, "release-keys", &error);
    // An empty `error` means that Rotation has already printed its message.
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
    // Digits alone and at most three of them, so the stoi further down cannot throw. It is checked
    // before any key file is read.
    if (threshold.empty() || threshold.size() > 3 ||
        threshold.find_first_not_of("0123456789") != std::string::npos)
        return Failed("--threshold must be a whole number: " + threshold);
    auto rotation = Rotation(options, "root-keys", &error);
    if (!rotation)
        return error.empty() ? kFailed : Failed(error);
    // Rotation does not know this option, so the threshold has to be filled in before
    // RotateRootKeys is called.
    rotation->threshold = std::stoi(threshold);
    auto written = RotateRootKeys(*rotation, &error);
    if (!written)
        return Failed(error);
    std::printf("%s: root keys %s, threshold %d, with a new release-key listing\n", written->c_str(),
                KeyList(rotation->keys).c_str(), rotation->threshold);
    return 0;
}

// Without --key it reports on the key listings alone; with it, it also answers whether that
// private key may sign releases now. A key that is not current fails the command, so a script can
// ask before it publishes.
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
        // Compares the public half only, and the message shows that half, so nothing of the
        // private key is printed.
        if (!IsCurrentReleaseKey(*check, key->Public()))
            return Failed(key->Public().Text() + " is not a current release key");
    }
    // The text built for the valid-until is a temporary that lives until the end of this
    // statement, so the pointer from c_str() still holds while printf reads it. An empty
    // valid-until marks the root that is the build's own key.
    std::printf("root %llu: threshold %d of %s%s\n", static_cast<unsigned long long>(check->rootVersion),
                check->threshold, KeyList(check->rootKeys).c_str(),
                check->rootValidUntil.empty() ? " (the build's)"
                                              : (", valid until " + check->rootValidUntil).c_str());
    // Version 0 stands for no release-key listing, in which case there are no release keys or
    // dates to print.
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
    // Without --not-older-than the text is empty, and VerifyLauncher then leaves out the
    // comparison of versions.
    auto check = VerifyLauncher(options.Get("dir"), *key, options.Get("not-older-than"), &error);
    if (!check)
        return Failed(error);
    std::printf("launcher %s: crc-32 %s, restart mode %d, %s: signatures good, released %s, valid until %s\n",
                check->version.c_str(), check->checksum.c_str(), check->restartMode,
                check->downloadUrl.c_str(), check->releaseDate.c_str(), check->validUntil.c_str());
    // A folder without a patch list is complete as it is, so nothing is said about patches there.
    // The wording can claim good patches because VerifyLauncher fails on the first one that
    // differs.
    if (check->hasPatchList)
        std::printf("patches.ini: %zu patches, signature good and valid, each patch as listed\n",
                    check->patches);
    return 0;
}

// Takes no public key, unlike the other verify commands: the list is read from --list and, when
// --dir is given, held against that folder.
int VerifyHelperListCommand(const CommandOptions& options) {
    std::string error;
    auto list = VerifyHelperList(options.Get("list"), options.Get("dir"), &error);
    if (!list)
        return Failed(error);
    // The match with the folder is claimed only when a folder was named, so the output does not
    // promise more than was looked at.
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

// One row of the command table: main picks it by its words, ParseOptions is steered by its two
// sets, and `run` does the work. Rows are filled by position, and as both sets have the same type,
// swapping them would compile.
struct Command {
    // One word or, for the keys and verify groups, two; they must be the first arguments, in this
    // order.
    std::vector<std::string> words;
    std::set<std::string> allowed;
    // In each row a subset of `allowed`. The run functions read these options without asking
    // whether they are there.
    std::set<std::string> required;
    // Its result becomes the exit status of the program.
    std::function<int(const CommandOptions&)> run;
    const char* usage;
};

// A new option has to be added in three places: in the command's `allowed` set here, in its usage
// text and in the function that reads it.
std::vector<Command> Commands() {
    return {
        {{"keygen"}, {"private"}, {"private"}, Keygen, kKeygenUsage},
        {{"public-key"}, {"key"}, {"key"}, PublicKeyOf, kPublicKeyUsage},
        {{"launcher"},
         {"program", "version", "url", "mode", "server-info", "released", "valid-days", "key", "out"},
         {"program", "version", "url", "key", "out"},
         Launcher,
         kLauncherUsage},
        {{"helper-list"}, {"dir", "out"}, {"dir", "out"}, HelperList, kHelperListUsage},
        {{"client"},
         {"dir", "agent", "wgver", "cdn", "version", "mirrors", "released", "valid-days", "key", "out"},
         {"dir", "agent", "wgver", "cdn", "key", "out"},
         Client,
         kClientUsage},
        {{"site"},
         {"base-url",  "program",        "version",    "mode",       "server-info", "client-dir", "agent",
          "wgver",     "client-version", "resources",  "share",      "mirrors",     "previous",   "last",
          "max-share", "keys",           "public-key", "client-key", "released",    "valid-days", "key",
          "out"},
         {"base-url", "program", "version", "client-dir", "agent", "wgver", "resources", "key", "out"},
         Site,
         kSiteUsage},
        {{"patches"},
         {"dir", "previous", "last", "max-share", "released", "valid-days", "key"},
         {"dir", "previous", "key"},
         Patches,
         kPatchesUsage},
        {{"rollout"},
         {"dir", "share", "critical", "minimum-version", "channel", "mirrors", "released", "valid-days",
          "key"},
         {"dir", "key"},
         Rollout,
         kRolloutUsage},
        {{"halt"}, {"dir", "valid-days", "key"}, {"dir", "key"}, Halt, kHaltUsage},
        {{"renew"}, {"listing", "valid-days", "key"}, {"listing", "key"}, Renew, kRenewUsage},
        {{"keys", "rotate-release"},
         {"dir", "release-keys", "sign", "valid-days", "public-key"},
         {"dir", "release-keys", "sign"},
         KeysRotateRelease,
         kKeysRotateReleaseUsage},
        {{"keys", "rotate-root"},
         {"dir", "root-keys", "threshold", "sign", "release-keys", "valid-days", "public-key"},
         {"dir", "root-keys", "threshold", "sign"},
         KeysRotateRoot,
         kKeysRotateRootUsage},
        {{"keys", "check"}, {"dir", "key", "public-key"}, {"dir"}, KeysCheck, kKeysCheckUsage},
        {{"verify", "launcher"},
         {"dir", "public-key", "not-older-than"},
         {"dir"},
         VerifyLauncherCommand,
         kVerifyLauncherUsage},
        {{"verify", "rollout"}, {"dir", "public-key"}, {"dir"}, VerifyRolloutCommand, kVerifyRolloutUsage},
        {{"verify", "helper-list"},
         {"list", "dir"},
         {"list"},
         VerifyHelperListCommand,
         kVerifyHelperListUsage},
        {{"verify", "client"}, {"dir", "public-key"}, {"dir"}, VerifyClientCommand, kVerifyClientUsage},
    };
}

// Commands appear in the order of the table, with the shared notes once at the end.
std::string Usage(const std::vector<Command>& commands) {
    std::string text = "usage:\n";
    for (const Command& command : commands)
        text += command.usage;
    return text + kUsageNotes;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::vector<Command> commands = Commands();
    const std::string usage = Usage(commands);
    // The same text serves both cases: asked for, it is a result on stdout with status 0; shown
    // because no command was given, it goes to stderr with status 2.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage.c_str(), args.empty() ? stderr : stdout);
        return args.empty() ? kUsageError : 0;
    }
    for (const auto& command : commands) {
        // The size test must come first, because std::equal reads as many arguments as the command
        // has words. "keys" alone therefore matches no row and ends as an unknown command. No
        // row's words begin another row's, so the order of the table does not affect the choice.
        if (args.size() < command.words.size() ||
            !std::equal(command.words.begin(), command.words.end(), args.begin()))
            continue;
        const std::vector<std::string> rest(args.begin() + static_cast<long>(command.words.size()),
                                            args.end());
        // Looked for before the options are parsed, so that help can be had without the required
        // options and from any place behind the command.
        if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
            std::printf("usage:\n%s", command.usage);
            return 0;
        }
        std::string error;
        // The row's own sets are applied here, once for all commands, so the run functions need
        // not check for missing or unknown options themselves.
        auto options = ParseOptions(rest, command.allowed, command.required, &error);
        if (!options) {
            std::fprintf(stderr, "quorvane-publish: %s\n%s", error.c_str(), usage.c_str());
            return kUsageError;
        }
        // The first matching row ends the loop, and the command's status is passed on unchanged.
        return command.run(*options);
    }
    // Reached when no row matched. Only the first word is named, also when it was the second word
    // of a group that was not known.
    std::fprintf(stderr, "quorvane-publish: unknown command: %s\n%s", args[0].c_str(), usage.c_str());
    return kUsageError;
}
