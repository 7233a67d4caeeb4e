/*
 * Makes compressed patches that turn earlier launcher programs into the one in a release folder,
 * and signs a list of them. PublishPatches has the release verified first, tells programs apart by
 * digest, and keeps the patches that are small enough. The list is composed and signed after the
 * last patch, and both outputs are committed at the end, so an earlier failure commits nothing.
 */
#include "publish/launcher_patches.h"

#include "publish/launcher_release.h"
#include "publish/staged_output.h"
#include "signing/detached_signature.h"
#include "signing/mapped_file.h"
#include "signing/release_date.h"
#include "signing/sha256_hex.h"
#include "update/patch_list.h"

#include <memory>
#include <set>
#include <zstd.h>

namespace quorvane::publish {
namespace {

bool Fail(std::string* error, std::string reason) {
    if (error)
        *error = std::move(reason);
    return false;
}

// Lets unique_ptr release the zstd context on every early return.
struct CContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// What zstd --patch-from does at level 19: a window over both programs, long-distance matching.
int WindowLogFor(std::uint64_t bytes) {
    // Finds the smallest power of two that covers the given size, within the limits zstd reports.
    // For 130,000,000 bytes, 2^26 is 67,108,864 and too small, while 2^27 is 134,217,728, so the
    // result is 27. Sizes beyond the upper limit get that limit.
    const ZSTD_bounds bounds = ZSTD_cParam_getBounds(ZSTD_c_windowLog);
    int log = bounds.lowerBound;
    while (log < bounds.upperBound && (std::uint64_t{1} << log) < bytes)
        ++log;
    return log;
}

} // namespace

// Compresses the new program with the old one as a prefix, so matching stretches become references
// to it. Decompressing therefore needs exactly the same old bytes. zstd refers to the prefix
// without copying it, so oldProgram must stay valid until the compression is done.
std::optional<std::string> MakeProgramPatch(std::string_view oldProgram, std::string_view newProgram,
                                            std::string* error) {
    std::unique_ptr<ZSTD_CCtx, CContextFree> context(ZSTD_createCCtx());
    if (!context) {
        Fail(error, "out of memory for the compressor");
        return std::nullopt;
    }
    const auto set = [&](ZSTD_cParameter parameter, int value) {
        return !ZSTD_isError(ZSTD_CCtx_setParameter(context.get(), parameter, value));
    };
    // The window spans both programs because a match in the old one can lie as far back as their
    // joint length. The checksum lets a decoder notice a wrong result.
    if (!set(ZSTD_c_compressionLevel, 19) ||
        !set(ZSTD_c_windowLog, WindowLogFor(oldProgram.size() + newProgram.size())) ||
        !set(ZSTD_c_enableLongDistanceMatching, 1) || !set(ZSTD_c_contentSizeFlag, 1) ||
        !set(ZSTD_c_checksumFlag, 1) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(context.get(), oldProgram.data(), oldProgram.size()))) {
        Fail(error, "the compressor refuses its settings");
        return std::nullopt;
    }
    // ZSTD_compressBound gives the worst-case size, so the buffer suffices even when nothing
    // matches; it is cut to the real length afterwards.
    std::string patch(ZSTD_compressBound(newProgram.size()), '\0');
    const std::size_t made =
        ZSTD_compress2(context.get(), patch.data(), patch.size(), newProgram.data(), newProgram.size());
    if (ZSTD_isError(made)) {
        Fail(error, std::string("cannot make the patch: ") + ZSTD_getErrorName(made));
        return std::nullopt;
    }
    patch.resize(made);
    return patch;
}

std::optional<std::vector<PatchOutcome>> PublishPatches(const PatchRelease& release,
                                                        const signing::PrivateKey& key, std::string* error) {
    const auto refuse = [error](std::string reason) {
        Fail(error, std::move(reason));
        return std::optional<std::vector<PatchOutcome>>();
    };
    if (release.last < 1)
        return refuse("--last must be at least 1");
    // Written as a negated range so that NaN, which fails every comparison, is refused too.
    if (!(release.maxShare > 0 && release.maxShare < 1))
        return refuse("--max-share must lie between 0 and 1");
    // The release as the launcher will read it: its signed manifest and program.
    auto check = VerifyLauncher(release.releaseDir, key.Public(), {}, error);
    if (!check)
        return std::nullopt;
    auto program = signing::MappedFile::Open(check->programFile, error);
    if (!program)
        return std::nullopt;
    PatchList list;
    list.version = check->version;
    list.sha256 = signing::Sha256Hex(program->Bytes());
    list.size = program->Bytes().size();

    std::vector<PatchOutcome> outcomes;
    StagedOutput patches(release.releaseDir + "/" + kPatchFolder);
    std::set<std::string> seen;
    // Takes programs from the front of `previous`, so their order decides which are tried. Skipped
    // ones use up a place: with `last` at 3 and one duplicate among the first three, at most two
    // patches are made.
    const std::size_t count = std::min(release.previous.size(), static_cast<std::size_t>(release.last));
    for (std::size_t i = 0; i < count; ++i) {
        PatchOutcome& outcome = outcomes.emplace_back();
        outcome.from = release.previous[i];
        auto old = signing::MappedFile::Open(outcome.from, error);
        if (!old)
            return std::nullopt;
        const std::string fromSha256 = signing::Sha256Hex(old->Bytes());
        if (fromSha256 == list.sha256) {
            outcome.why = "it is the new program";
            continue;
        }
        if (!seen.insert(fromSha256).second) {
            outcome.why = "the same program as one before";
            continue;
        }
        auto patch = MakeProgramPatch(old->Bytes(), program->Bytes(), error);
        if (!patch)
            return std::nullopt;
        // Recorded before the size test, so the outcome shows the size of a rejected patch as
        // well.
        outcome.patchBytes = patch->size();
        // With a share of 0.5 and a program of 80,000,000 bytes, a patch of 40,000,000 is still
        // listed and one byte more is not.
        if (static_cast<double>(patch->size()) > release.maxShare * static_cast<double>(list.size)) {
            outcome.why =
                "over " + std::to_string(static_cast<int>(release.maxShare * 100)) + "% of the program";
            continue;
        }
        // Named by both programs: a patch never changes under its name, so caches may keep it.
        const std::string name = fromSha256.substr(0, 16) + "-" + list.sha256.substr(0, 16) + ".zst";
        if (!patches.Add(name, *patch, error))
            return std::nullopt;
        list.patches.push_back(
            {fromSha256, std::string(kPatchFolder) + "/" + name, patch->size(), signing::Sha256Hex(*patch)});
        outcome.listed = true;
    }
    // The list is written and signed even when no patch qualified; it then names the new program
    // and no patches.
    const std::string text = ComposePatchList(list);
    auto dates = ListingDatesAt(release.releaseDate, release.validDays, signing::CurrentSeconds(), error);
    if (!dates)
        return std::nullopt;
    auto signature = signing::DatedSignatureText(key, text, *dates, error);
    if (!signature)
        return std::nullopt;
    StagedOutput listing(release.releaseDir);
    // The patches first: a list never names a file that is not there yet.
    if (!listing.Add(kPatchListFileName, text, error) ||
        !listing.Add(signing::SignatureFileName(kPatchListFileName), *signature, error) ||
        (!list.patches.empty() && !patches.Commit(error)) || !listing.Commit(error))
        return std::nullopt;
    return outcomes;
}

} // namespace quorvane::publish
