#include "update/update_worker.h"

#include "base/ascii_case.h"
#include "base/build_profile.h"
#include "base/diag_log.h"
#include "base/session_state.h"
#include "base/text_format.h"
#include "os/file_replacement.h"
#include "os/path_status.h"
#include "platform/http_client.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/resumable_download.h"
#include "signing/mapped_file.h"
#include "signing/release_date.h"
#include "signing/sha256_hex.h"
#include "update/crc32.h"
#include "update/crc32_text.h"
#include "update/download_buffer.h"
#include "update/encode_uri.h"
#include "update/launcher_trust.h"
#include "update/manifest.h"
#include "update/manifest_decision.h"
#include "update/patch_list.h"
#include "update/program_patch.h"
#include "update/release_decision.h"
#include "update/replace_script.h"
#include "update/resume_place.h"
#include "update/rollout_place.h"
#include "update/signed_download.h"
#include "update/stale_listing.h"
#include "update/update_state.h"
#include "update/written_crc32.h"

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace quorvane {

struct UpdateWorker::Shared {
    std::string manifestUrl;
    int updateMode = 0;
    std::string tempFile;
    UpdateSettings settings;
    // The state file's row as read at start; the worker's own copy.
    StoredUpdateState stored;
    SelfCrc32 self;
    // The worker thread's requests: the program usually lies on the manifest's server.
    HttpSession http;

    std::atomic<int> state{kUpdateCreated};
    std::atomic<bool> started{false};
    std::atomic<bool> cancel{false};

    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::string statusText = "启动版本检查";
    std::string currentUrl;
    std::int64_t workMax = -1;
    std::int64_t workPos = -1;
    bool finished = false;
    // The check refused a stale manifest for long enough that the person is to be told.
    bool staleNotice = false;
    // This check asks another channel than the last one did.
    bool channelChanged = false;
    // The release waiting must be applied (critical, or this version is below its minimum).
    bool mustUpdate = false;
    std::string mustUpdateBelow;
    // Left for whoever applies it; handed over once.
    std::optional<PendingUpdate> pending;

    void SetStatus(const std::string& text, int newState) {
        {
            std::lock_guard<std::mutex> guard(lock);
            statusText = text;
            state = newState;
        }
        if (settings.onStateChange)
            settings.onStateChange(newState);
    }
    void SetCurrentUrl(const std::string& url) {
        std::lock_guard<std::mutex> guard(lock);
        currentUrl = url;
    }
    void ResetProgress() {
        std::lock_guard<std::mutex> guard(lock);
        workMax = -1;
        workPos = -1;
    }

    // The three work events of a transfer.
    void WorkBegin(std::int64_t max) {
        {
            std::lock_guard<std::mutex> guard(lock);
            workMax = max;
            workPos = 0;
        }
        Log(FormatText("开始下载(IdHTTPWorkBegin):%d", {std::to_string(max)}));
    }
    void Work(std::int64_t count) {
        std::lock_guard<std::mutex> guard(lock);
        workPos = count;
    }
    void WorkEnd() {
        std::int64_t pos;
        {
            std::lock_guard<std::mutex> guard(lock);
            workPos = workMax;
            pos = workPos;
        }
        Log(FormatText("结束下载(IdHTTPWorkEnd):%d", {std::to_string(pos)}));
    }

    // Sleeps, but wakes at once when the worker is being freed. False when cancelled.
    bool Pause(int ms) {
        return PauseAround(ms, [] {});
    }

    // A pause with `work` done inside it: the work runs first and the rest of the pause is
    // slept, so the pause costs no time of its own when there is work to fill it. Only work
    // that nobody can see before the pause ends belongs here; then the sequence looks the
    // same from outside. A failure of the work surfaces when the pause is over.
    template <typename Work> bool PauseAround(int ms, Work&& work) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        std::exception_ptr failure;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        bool slept;
        {
            std::unique_lock<std::mutex> guard(lock);
            slept = !changed.wait_until(guard, end, [this] { return cancel.load(); });
        }
        if (failure)
            std::rethrow_exception(failure);
        return slept;
    }

    void Leave(PendingUpdate update) {
        std::lock_guard<std::mutex> guard(lock);
        pending = std::move(update);
    }
    std::optional<PendingUpdate> TakePending() {
        std::lock_guard<std::mutex> guard(lock);
        return std::exchange(pending, std::nullopt);
    }

    std::string Text() const {
        std::lock_guard<std::mutex> guard(lock);
        return statusText;
    }

    // The manifest request: its body comes back as text. With `conditional`, a 304 answer gives
    // NotModified and no body.
    HttpResult GetManifest(const std::string& url, const KeptAnswer* conditional);
    // The manifest and its signature: the kept answer when the server says it is unchanged (and
    // the trust rule still takes it), else a fresh one with a fresh signature, kept for next time.
    struct ManifestAnswer {
        std::string body;
        std::optional<std::string> signature;
        std::optional<KeptAnswer> toKeep;
    };
    ManifestAnswer FetchManifest(const LauncherUpdateTrust& trust, std::int64_t checkTime);
    // The download's options: its progress becomes the work events (`begun` once the first one
    // is out).
    ResumableOptions DownloadOptions(bool& begun);
    // Logs a resumed download and ends the work events.
    void EndDownload(const ResumableResult& result, bool& begun);
    // The download request: its body goes into `into`.
    void Get(const std::string& url, DownloadBuffer& into);
    // The download request into the file `complete`, through its partial file beside it that an
    // earlier run may have begun; `verify` checks it whole before it takes that name, `observe`
    // sees each piece as it is kept.
    ResumableResult GetFile(const std::string& url, const std::string& complete,
                            std::function<std::string(const std::string&)> verify,
                            std::function<void(std::uint64_t, const char*, std::size_t)> observe);
    HttpResult Request(const std::string& url, HttpOptions options);
    // The detached signature of what `url` serves, or nothing (logged) when it cannot be had:
    // the trust rule then refuses.
    std::optional<std::string> GetSignature(const std::string& url);
    // A key listing, conditionally on `kept` when given; no progress events (nothing to see).
    KeyListingAnswer GetKeyListing(const std::string& url, const KeptAnswer* kept);
    // Whether the download kept from an earlier run still has the signature the manifest's
    // download address vouches for.
    bool PendingCopyStillSigned(const LauncherUpdateTrust& trust, const std::string& downloadUrl);
    // Ends the run as refused: nothing is saved or replaced.
    void Refuse(const std::string& what, const std::string& reason, bool& endsFinished);
    // The sequence, along its steps (transport, decision, verification, saving); sets
    // `endsFinished` after a checksum mismatch or a refusal.
    void RunSteps(bool& endsFinished);
    // The manifest fetched and judged by the trust rule; nothing once refused (told).
    struct TakenManifest {
        Manifest manifest;
        std::string received; // its bytes as served, which the release listing names
        std::optional<std::string> signature;
        std::optional<KeptAnswer> toKeep;
    };
    // `leftBeta`: the last check asked the beta channel and this one the stable: a manifest older
    // than what was taken on beta is waited out, not refused. `takeKeys` takes this check's key
    // listings (true when it did so now, false when they were taken already).
    std::optional<TakenManifest> TakeManifest(const LauncherUpdateTrust& trust, std::int64_t checkTime,
                                              bool leftBeta, const std::function<bool()>& takeKeys,
                                              bool& endsFinished);
    // The manifest's judgement told as a refusal; false when refused.
    bool ManifestTrusted(const LauncherUpdateTrust& trust, const TrustDecision& listing,
                         std::int64_t checkTime, bool leftBeta, bool& endsFinished);
    // The release listing's request beside the manifest; a 404 is an answer too (the site has
    // none). With `conditional`, a 304 gives notModified and no body.
    HttpResult GetListing(const std::string& url, const KeptAnswer* conditional);
    // The listing, its signature and the rule's judgement: the kept answer when the server says it
    // is unchanged and the rule still takes it, else a fresh one (kept for next time once taken).
    // Nothing: the site has none.
    struct ListingAnswer {
        std::string body;
        std::optional<std::string> signature;
        TrustDecision judged;
        std::optional<KeptAnswer> toKeep;
    };
    std::optional<ListingAnswer> FetchListing(const LauncherUpdateTrust& trust, const RolloutRecord& record,
                                              const std::string& url, const std::string& version,
                                              const std::string& channel, std::int64_t checkTime);
    // Whether the offered release is taken here (its listing judged and decided); nothing when it
    // is not (told: kept back quietly, or refused).
    std::optional<ReleaseVerdict> JudgeRelease(const LauncherUpdateTrust& trust,
                                               const ManifestDecision& decision, const std::string& received,
                                               const std::string& channel, std::int64_t checkTime,
                                               bool& endsFinished);
    // The running program is the offered one: the check passes and its row is written.
    void PassCheck(const ManifestDecision& decision, const KeptAnswer* keep);
    // The offered program, on disk (waiting between runs, judged as it completes) or in memory.
    struct ProgramDownload {
        DownloadBuffer buffer; // the program, unless onDisk
        BufferChecksum sum;
        std::optional<TrustDecision> program; // judged already (a download on disk)
        std::optional<std::string> signature;
        bool onDisk = false;
        std::string keptPath; // the complete file on disk
    };
    // `mayPatch`: the small update is tried first (once per check: on the first host only).
    void DownloadProgram(const LauncherUpdateTrust& trust, const ManifestDecision& decision, bool mayApply,
                         std::int64_t checkTime, bool mayPatch, ProgramDownload& got);
    // The small update: the release's patch from the running program, applied in memory and
    // checked as the whole program would be (size, SHA-256, CRC-32, signature). False (logged, and
    // `got` as it was) whenever it cannot be had; the whole program is fetched then.
    bool TakePatch(const LauncherUpdateTrust& trust, const ManifestDecision& decision, std::int64_t checkTime,
                   ProgramDownload& got);
    // Why the patch was not taken, or "" when it was.
    std::string TryPatch(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                         std::int64_t checkTime, ProgramDownload& got);
    // Its checksum against the manifest's and its signature; false when refused (told).
    bool VerifyProgram(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                       ProgramDownload& got, bool& endsFinished);
    // What is wrong with a download ("" nothing): the checks of VerifyProgram, told by no state.
    std::string ProgramProblem(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                               ProgramDownload& got);
    // The offered program from the first host that gives the signed program; false when none did
    // (the last host's failure told as a single host's would be).
    bool DownloadFromHosts(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                           const std::vector<std::string>& hosts, bool mayApply, std::int64_t checkTime,
                           std::optional<ProgramDownload>& got, bool& endsFinished);
    // Under the update file's name, owner-only; false when it could not be (told).
    bool SaveProgram(ProgramDownload& got, bool mayApply);
    // The saved program handed over, its row written, and the restart the manifest asks for.
    void FinishSaved(const ManifestDecision& decision, const KeptAnswer* keep, bool& endsFinished);
    // The release waiting must be applied: the question asked then cannot be declined.
    void MarkMustUpdate(const ReleaseVerdict& verdict);
    void Execute();
};

namespace {

// The download is kept in memory until verified; a dropped connection resumes into it.
class BufferStore : public ResumableStore {
public:
    explicit BufferStore(DownloadBuffer& buffer) : buffer_(buffer) {}
    std::uint64_t Kept() const override { return buffer_.Size(); }
    std::string Validator() const override { return validator_; }
    bool Restart(const std::string& validator) override {
        buffer_.Release();
        validator_ = validator;
        return true;
    }
    bool Reserve(std::uint64_t wholeLength) override { return buffer_.Reserve(wholeLength); }
    bool Append(const char* bytes, std::size_t length) override { return buffer_.Append(bytes, length); }
    void Drop() override {
        buffer_.Release();
        validator_.clear();
    }
    std::string Error() const override { return "out of memory for the answer"; }

private:
    DownloadBuffer& buffer_;
    std::string validator_;
};

// The manifest answer alone, for a check that writes no row; losing it only costs the next
// check the whole manifest.
void KeepManifestAnswer(const KeptAnswer* keep) {
    if (!keep)
        return;
    try {
        WriteKeptManifest(*keep);
    } catch (const std::exception& e) {
        Log(FormatText("manifest answer not kept: %s", {e.what()}));
    }
}

} // namespace

HttpResult UpdateWorker::Shared::Request(const std::string& url, HttpOptions options) {
    options.connectTimeoutMs = settings.connectTimeoutMs;
    options.lowSpeedSeconds = settings.stallTimeoutSeconds;
    options.lowSpeedBytes = 1;
    options.cancel = &cancel;
    options.session = &http;
    bool begun = false;
    options.progress = [&](std::uint64_t received, std::uint64_t total) {
        if (!begun && (total > 0 || received > 0)) {
            begun = true;
            WorkBegin(total > 0 ? static_cast<std::int64_t>(total) : -1);
        }
        if (begun)
            Work(static_cast<std::int64_t>(received));
        return true;
    };
    HttpResult result = HttpGet(url, options);
    if (result.ok && !begun) {
        begun = true;
        WorkBegin(static_cast<std::int64_t>(result.bodyBytes));
    }
    if (begun)
        WorkEnd();
    if (!result.ok)
        throw std::runtime_error(result.error);
    return result;
}

HttpResult UpdateWorker::Shared::GetManifest(const std::string& url, const KeptAnswer* conditional) {
    HttpOptions options;
    options.totalTimeoutMs = settings.manifestTimeoutMs;
    options.maxBodyBytes = settings.maxManifestBytes;
    if (conditional)
        options.headers = ConditionalHeaders(conditional->etag, conditional->lastModified);
    return Request(url, options);
}

UpdateWorker::Shared::ManifestAnswer UpdateWorker::Shared::FetchManifest(const LauncherUpdateTrust& trust,
                                                                         std::int64_t checkTime) {
    const KeptAnswer& kept = stored.manifest;
    // A signed build asks conditionally only when the kept answer has its signature; a kept answer
    // of the other channel's manifest is no validator for this one (two files written in one second
    // with one size share nginx's ETag).
    const bool ask = kept.Usable() && (settings.updatePublicKey.empty() || kept.signature) && !channelChanged;
    HttpResult answer = GetManifest(manifestUrl, ask ? &kept : nullptr);
    if (answer.notModified) {
        const Manifest manifest = ParseManifest(kept.body);
        const TrustDecision decision = trust.JudgeManifest(
            kept.body, kept.signature,
            manifest.WellFormed() ? std::optional<std::string>(manifest.pieces[0]) : std::nullopt, checkTime);
        if (decision.Usable()) {
            Log("manifest unchanged (304): the kept answer is used");
            return {kept.body, kept.signature, std::nullopt};
        }
        // Someone changed the kept answer in the shared folder, or its signature has run out (a
        // renewed one changes the signature alone, so the manifest is unchanged): ask for the
        // whole manifest and its signature again.
        Log(FormatText("kept manifest refused: %s: %s", {decision.what, decision.reason}));
        answer = GetManifest(manifestUrl, nullptr);
    }
    ManifestAnswer fresh{std::move(answer.body), trust.SignatureOf(manifestUrl), std::nullopt};
    if (!answer.etag.empty() || !answer.lastModified.empty())
        fresh.toKeep = KeptAnswer{.etag = answer.etag,
                                  .lastModified = answer.lastModified,
                                  .body = fresh.body,
                                  .signature = fresh.signature};
    return fresh;
}

ResumableOptions UpdateWorker::Shared::DownloadOptions(bool& begun) {
    ResumableOptions options;
    options.http.connectTimeoutMs = settings.connectTimeoutMs;
    options.http.lowSpeedSeconds = settings.stallTimeoutSeconds;
    options.http.lowSpeedBytes = 1;
    options.http.cancel = &cancel;
    options.http.session = &http;
    options.http.maxBodyBytes = settings.maxDownloadBytes;
    options.http.receiveBufferBytes = 512 * 1024;
    options.maxTries = settings.downloadTries;
    options.firstRetryPause = std::chrono::milliseconds(settings.firstRetryPauseMs);
    options.maxRetryPause = std::chrono::milliseconds(8000);
    options.http.progress = [this, &begun](std::uint64_t received, std::uint64_t total) {
        if (!begun && (total > 0 || received > 0)) {
            begun = true;
            WorkBegin(total > 0 ? static_cast<std::int64_t>(total) : -1);
        }
        if (begun)
            Work(static_cast<std::int64_t>(received));
        return true;
    };
    return options;
}

void UpdateWorker::Shared::EndDownload(const ResumableResult& result, bool& begun) {
    // Fewer bytes than the file: the rest of one an earlier run began.
    if (result.requests > 1 || (result.ok && result.fetchedBytes != result.fileBytes))
        Log(FormatText("download resumed: %d requests, %d bytes fetched for %d",
                       {std::to_string(result.requests), std::to_string(result.fetchedBytes),
                        std::to_string(result.fileBytes)}));
    if (result.ok && !begun) {
        begun = true;
        WorkBegin(static_cast<std::int64_t>(result.fileBytes));
    }
    if (begun)
        WorkEnd();
}

void UpdateWorker::Shared::Get(const std::string& url, DownloadBuffer& into) {
    BufferStore store(into);
    bool begun = false;
    const ResumableResult result = DownloadResumable(url, store, DownloadOptions(begun));
    EndDownload(result, begun);
    if (!result.ok)
        throw std::runtime_error(result.error);
}

ResumableResult
UpdateWorker::Shared::GetFile(const std::string& url, const std::string& complete,
                              std::function<std::string(const std::string&)> verify,
                              std::function<void(std::uint64_t, const char*, std::size_t)> observe) {
    bool begun = false;
    ResumableOptions options = DownloadOptions(begun);
    options.verify = std::move(verify);
    options.observe = std::move(observe);
    const ResumableResult result = DownloadResumableFile(url, complete, options);
    if (!result.busy)
        EndDownload(result, begun);
    return result;
}

std::optional<std::string> UpdateWorker::Shared::GetSignature(const std::string& url) {
    std::string sigUrl = SignatureUrl(url);
    try {
        HttpOptions options;
        options.totalTimeoutMs = settings.manifestTimeoutMs;
        options.maxBodyBytes = 4096;
        return std::move(Request(sigUrl, options).body);
    } catch (const std::exception& e) {
        Log(FormatText("signature not fetched: %s", {"no signature at " + sigUrl + ": " + e.what()}));
        return std::nullopt;
    }
}

KeyListingAnswer UpdateWorker::Shared::GetKeyListing(const std::string& url, const KeptAnswer* kept) {
    HttpOptions options;
    options.connectTimeoutMs = settings.connectTimeoutMs;
    options.lowSpeedSeconds = settings.stallTimeoutSeconds;
    options.totalTimeoutMs = settings.manifestTimeoutMs;
    options.maxBodyBytes = 64 * 1024;
    options.cancel = &cancel;
    options.session = &http;
    if (kept)
        options.headers = ConditionalHeaders(kept->etag, kept->lastModified);
    return KeyListingAnswerOf(url, HttpGet(url, options));
}

bool UpdateWorker::Shared::PendingCopyStillSigned(const LauncherUpdateTrust& trust,
                                                  const std::string& downloadUrl) {
    const TrustDecision decision = trust.JudgeKeptProgram(stored.lastSavedFile, EncodeUri(downloadUrl));
    if (decision.Usable())
        return true;
    Log(FormatText("pending copy not reused: %s: %s", {decision.what, decision.reason}));
    return false;
}

void UpdateWorker::Shared::Refuse(const std::string& what, const std::string& reason, bool& endsFinished) {
    Log(FormatText("update refused: %s: %s", {what, reason}));
    SetStatus(FormatText("版本更新异常:%s:%s", {what, reason}), kUpdateFailed);
    endsFinished = true;
}

std::optional<UpdateWorker::Shared::TakenManifest>
UpdateWorker::Shared::TakeManifest(const LauncherUpdateTrust& trust, std::int64_t checkTime, bool leftBeta,
                                   const std::function<bool()>& takeKeys, bool& endsFinished) {
    ManifestAnswer answer = FetchManifest(trust, checkTime);
    TakenManifest taken;
    PauseAround(settings.requestPauseMs, [&] {
        taken.manifest = ParseManifest(answer.body);
        // The comparison after it reads the program file; reading it during the pause saves
        // that time, and the checksum is read again should the file change meanwhile.
        if (taken.manifest.WellFormed())
            self.Prefetch();
    });
    const auto judge = [&] {
        return trust.JudgeManifest(
            answer.body, answer.signature,
            taken.manifest.WellFormed() ? std::optional<std::string>(taken.manifest.pieces[0]) : std::nullopt,
            checkTime);
    };
    TrustDecision listing = judge();
    // Refused by the keys taken before: a rotated key, or a renewed key listing, may be why.
    if (!listing.Usable() && takeKeys())
        listing = judge();
    if (!ManifestTrusted(trust, listing, checkTime, leftBeta, endsFinished))
        return std::nullopt;
    Log(FormatText("获得版本信息:%s", {answer.body}));
    taken.received = answer.body;
    taken.signature = answer.signature;
    taken.toKeep = std::move(answer.toKeep);
    return taken;
}

bool UpdateWorker::Shared::ManifestTrusted(const LauncherUpdateTrust& trust, const TrustDecision& listing,
                                           std::int64_t checkTime, bool leftBeta, bool& endsFinished) {
    if (!listing.Usable()) {
        // Back on stable after beta: the stable release is older than the beta one taken, and is
        // waited out; it is never taken over the newer program.
        if (leftBeta &&
            (listing.refusal == TrustRefusal::kVersion || listing.refusal == TrustRefusal::kReleaseDate)) {
            Log(FormatText(
                "left the beta channel: waiting for a stable release at least as new as this one: %s",
                {listing.reason}));
            SetStatus("版本检查通过", kUpdateCurrent);
            return false;
        }
        if (listing.refusal == TrustRefusal::kValidity && trust.NoteStaleManifest(checkTime)) {
            Log("stale manifest told to the user: refused for " +
                std::to_string(kStaleReportAfterSeconds / 3600) + " hours or more");
            std::lock_guard<std::mutex> guard(lock);
            staleNotice = true;
        }
        Refuse("manifest " + listing.what, listing.reason, endsFinished);
        return false;
    }
    return true;
}

HttpResult UpdateWorker::Shared::GetListing(const std::string& url, const KeptAnswer* conditional) {
    HttpOptions options;
    options.totalTimeoutMs = settings.manifestTimeoutMs;
    options.maxBodyBytes = 64 * 1024;
    options.connectTimeoutMs = settings.connectTimeoutMs;
    options.lowSpeedSeconds = settings.stallTimeoutSeconds;
    options.lowSpeedBytes = 1;
    options.cancel = &cancel;
    options.session = &http;
    if (conditional)
        options.headers = ConditionalHeaders(conditional->etag, conditional->lastModified);
    HttpResult result = HttpGet(url, options);
    if (!result.ok && result.status != 404)
        throw std::runtime_error("release listing " + url + ": " + result.error);
    return result;
}

std::optional<UpdateWorker::Shared::ListingAnswer>
UpdateWorker::Shared::FetchListing(const LauncherUpdateTrust& trust, const RolloutRecord& record,
                                   const std::string& url, const std::string& version,
                                   const std::string& channel, std::int64_t checkTime) {
    const KeptAnswer kept = record.KeptListing(url);
    const bool ask = kept.Usable() && (settings.updatePublicKey.empty() || kept.signature);
    HttpResult answer = GetListing(url, ask ? &kept : nullptr);
    if (answer.notModified) {
        TrustDecision judged =
            trust.JudgeReleaseListing(kept.body, kept.signature, version, channel, checkTime);
        if (judged.Usable())
            return ListingAnswer{kept.body, kept.signature, std::move(judged), std::nullopt};
        // Changed in the state folder, or its signature ran out (a renewal changes the signature
        // alone): the whole listing and its signature again.
        Log(FormatText("kept release listing refused: %s: %s", {judged.what, judged.reason}));
        answer = GetListing(url, nullptr);
    }
    if (answer.status == 404)
        return std::nullopt;
    ListingAnswer fresh{std::move(answer.body), trust.SignatureOf(url), {}, std::nullopt};
    fresh.judged = trust.JudgeReleaseListing(fresh.body, fresh.signature, version, channel, checkTime);
    if (fresh.judged.Usable() && (!answer.etag.empty() || !answer.lastModified.empty()))
        fresh.toKeep = KeptAnswer{.address = url,
                                  .etag = answer.etag,
                                  .lastModified = answer.lastModified,
                                  .body = fresh.body,
                                  .signature = fresh.signature};
    return fresh;
}

std::optional<ReleaseVerdict> UpdateWorker::Shared::JudgeRelease(const LauncherUpdateTrust& trust,
                                                                 const ManifestDecision& decision,
                                                                 const std::string& received,
                                                                 const std::string& channel,
                                                                 std::int64_t checkTime, bool& endsFinished) {
    const std::string listingUrl = BesideManifest(manifestUrl, kReleaseListingFileName);
    const RolloutRecord record = LauncherRolloutRecord();
    const std::optional<ListingAnswer> answer =
        FetchListing(trust, record, listingUrl, decision.version, channel, checkTime);
    std::optional<ReleaseListing> listing;
    if (!answer) {
        Log("release listing: none at " + listingUrl + ": the release is offered to every launcher");
    } else {
        if (answer->toKeep)
            record.KeepListing(*answer->toKeep);
        const ParsedReleaseListing parsed = ParseReleaseListing(answer->body);
        const TrustDecision& judged = answer->judged;
        if (!judged.Usable()) {
            Refuse("release listing " + judged.what, judged.reason, endsFinished);
            return std::nullopt;
        }
        if (parsed.LaterFormat()) {
            Log(FormatText("release listing of format %d, later than this launcher reads (%d): "
                           "this version is kept",
                           {std::to_string(parsed.format), std::to_string(kReleaseListingFormat)}));
            SetStatus("版本检查通过", kUpdateCurrent);
            return std::nullopt;
        }
        if (!parsed.listing) {
            Refuse("release listing", parsed.error, endsFinished);
            return std::nullopt;
        }
        listing = parsed.listing;
    }
    const ReleaseFacts facts{Profile().launcherVersion, record.Place(), channel, decision.version,
                             signing::Sha256Hex(received)};
    ReleaseVerdict verdict = DecideRelease(listing, facts, decision.downloadUrl);
    const std::string share = listing ? SharePercentText(listing->shareSteps) + "%" : std::string("100%");
    switch (verdict.outcome) {
    case ReleaseOutcome::kOffered:
        if (verdict.mustUpdate)
            Log(verdict.critical ? "release " + decision.version + " is critical: it must be taken"
                                 : "release " + decision.version + " must be taken: this version is below " +
                                       verdict.belowMinimum);
        else if (listing)
            Log("release " + decision.version + " offered here: place inside the share of " + share);
        return verdict;
    case ReleaseOutcome::kHalted:
        Log("release " + decision.version + " is halted (share 0): this version is kept");
        break;
    case ReleaseOutcome::kNotInShare:
        Log("release " + decision.version + " not offered here yet: place beyond the share of " + share);
        break;
    case ReleaseOutcome::kWaitForStable:
        Log("release " + decision.version + " is older than this version " + Profile().launcherVersion +
            ": waiting for a release at least as new");
        break;
    case ReleaseOutcome::kUnbound:
        Refuse("release listing",
               "it names another manifest than the one served (version " +
                   (listing ? listing->version : std::string()) + ")",
               endsFinished);
        return std::nullopt;
    case ReleaseOutcome::kWrongChannel:
        Refuse("release listing",
               "it is for the " + (listing ? listing->channel : std::string()) +
                   " channel, this launcher asked " + channel,
               endsFinished);
        return std::nullopt;
    }
    SetStatus("版本检查通过", kUpdateCurrent);
    return std::nullopt;
}

void UpdateWorker::Shared::MarkMustUpdate(const ReleaseVerdict& verdict) {
    if (!verdict.mustUpdate)
        return;
    std::lock_guard<std::mutex> guard(lock);
    mustUpdate = true;
    mustUpdateBelow = verdict.belowMinimum;
}

void UpdateWorker::Shared::PassCheck(const ManifestDecision& decision, const KeptAnswer* keep) {
    SetStatus("版本检查通过", kUpdateCurrent);
    DiscardResumableDownload(tempFile);
    // The check has passed whatever the file says; a row that cannot be kept only costs the next
    // start a fresh check.
    try {
        WritePassedCheckRow(decision.version, decision.checksum, RunningProgramPath(), keep);
    } catch (const std::exception& e) {
        Log(FormatText("版本检查通过,配置文件未修改:%s", {e.what()}));
    }
    Log(FormatText("版本检查通过,并且修改配置文件:%s:%s", {decision.checksum, self.Text(false)}));
}

std::string UpdateWorker::Shared::TryPatch(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                                           std::int64_t checkTime, ProgramDownload& got) {
    const std::string listUrl = PatchListUrl(EncodeUri(decision.downloadUrl));
    HttpOptions listOptions;
    listOptions.totalTimeoutMs = settings.manifestTimeoutMs;
    listOptions.maxBodyBytes = kMaxPatchListBytes;
    std::string body;
    try {
        body = std::move(Request(listUrl, listOptions).body);
    } catch (const std::exception& e) {
        return std::string("no patch list: ") + e.what();
    }
    const TrustDecision judged = trust.JudgePatchList(body, trust.SignatureOf(listUrl), checkTime);
    if (!judged.Usable())
        return "patch list " + judged.what + ": " + judged.reason;
    std::string error;
    const std::optional<PatchList> list = ParsePatchList(body, &error);
    if (!list)
        return "patch list not read: " + error;
    const std::string basePath =
        settings.patchBasePath.empty() ? RunningProgramPath() : settings.patchBasePath;
    std::optional<signing::MappedFile> base = signing::MappedFile::Open(basePath, &error);
    const std::string runningSha256 = base ? signing::Sha256Hex(base->Bytes()) : std::string();
    const PatchChoice choice = ChoosePatch(*list, decision.version, runningSha256, settings.maxDownloadBytes);
    if (!choice.patch)
        return choice.reason;
    const std::string patchUrl = PatchUrl(listUrl, choice.patch->file);
    Log(FormatText("small update: %s (%d bytes for %d)",
                   {patchUrl, std::to_string(choice.patch->size), std::to_string(list->size)}));
    HttpOptions patchOptions;
    patchOptions.maxBodyBytes = static_cast<std::size_t>(choice.patch->size);
    std::string patch;
    try {
        patch = std::move(Request(patchUrl, patchOptions).body);
    } catch (const std::exception& e) {
        return std::string("patch not fetched: ") + e.what();
    }
    // Checked against the signed list before a byte of it is decoded.
    if (patch.size() != choice.patch->size || signing::Sha256Hex(patch) != choice.patch->sha256)
        return "the patch is not the one listed";
    if (!ApplyProgramPatch(base->Bytes(), patch, list->size, settings.maxDownloadBytes, got.buffer, &error))
        return error;
    const std::string_view made(got.buffer.Data(), got.buffer.Size());
    if (signing::Sha256Hex(made) != list->sha256)
        return "the patched program is not the one listed";
    if (got.buffer.Size() == 0 || ChecksumText(got.buffer.Crc32()) != decision.checksum)
        return "the patched program's checksum differs";
    TrustDecision program = trust.JudgeProgram(made, got.signature);
    if (!program.Usable())
        return "the patched program's " + program.what + ": " + program.reason;
    got.program = std::move(program);
    got.sum = {true, got.buffer.Crc32()};
    return {};
}

bool UpdateWorker::Shared::TakePatch(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                                     std::int64_t checkTime, ProgramDownload& got) {
    std::string reason;
    try {
        reason = TryPatch(trust, decision, checkTime, got);
    } catch (const std::exception& e) {
        reason = e.what();
    }
    if (reason.empty()) {
        Log("small update applied: the patched program is verified");
        return true;
    }
    got.buffer.Release();
    got.program.reset();
    Log(FormatText("small update not taken: %s; the whole program is fetched", {reason}));
    return false;
}

void UpdateWorker::Shared::DownloadProgram(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                                           bool mayApply, std::int64_t checkTime, bool mayPatch,
                                           ProgramDownload& got) {
    const std::string& downloadUrl = decision.downloadUrl;
    const std::optional<std::string> programSignature = trust.SignatureOf(EncodeUri(downloadUrl));
    got.signature = programSignature;
    ResetProgress();
    SetCurrentUrl(downloadUrl);
    SetStatus("下载新版本", kUpdateDownloading);
    Log(FormatText("开始下载:%s", {downloadUrl}));
    // Any failure of the small update falls through to the whole program, in this same check.
    if (mayPatch && settings.smallUpdates && TakePatch(trust, decision, checkTime, got)) {
        Log(FormatText("下载结束:%s", {downloadUrl}));
        Pause(settings.requestPauseMs);
        return;
    }
    // A download that may be saved waits on disk between runs; one that may not, or that finds no
    // private folder or another launcher's download in its place, stays in memory.
    got.keptPath = mayApply ? ResumableDownloadPath(tempFile) : std::string();
    if (!got.keptPath.empty()) {
        std::string refusal;
        WrittenFileCrc32 written;
        // Checked whole before it takes its name; refused, the partial file goes with it.
        const auto verify = [&](const std::string& path) {
            const std::optional<FileIdentity> identity = IdentityOfFile(path);
            if (!identity)
                return refusal = "cannot read " + path;
            // Summed as it was written; a download continued from an earlier run's bytes is read
            // back (read, not mapped: mapping 8 MiB costs thousands of page faults).
            std::optional<std::uint32_t> value = written.Of(identity->size);
            if (!value && !Crc32OfFile(path, value.emplace()))
                return refusal = "cannot read " + path;
            got.sum = {identity->size > 0, *value}; // none made for an empty file, as in memory
            // Only a signature needs the whole file in hand.
            std::optional<signing::MappedFile> file;
            std::string error;
            if (!settings.updatePublicKey.empty() && !(file = signing::MappedFile::Open(path, &error)))
                return refusal = "cannot read " + path + ": " + error;
            got.program = trust.JudgeProgram(file ? file->Bytes() : std::string_view(), programSignature);
            if ((got.sum.made ? ChecksumText(got.sum.value) : std::string()) != decision.checksum)
                return refusal = "checksum differs";
            if (!got.program->Usable())
                return refusal = "program " + got.program->what + ": " + got.program->reason;
            return refusal;
        };
        const ResumableResult result = GetFile(
            EncodeUri(downloadUrl), got.keptPath, verify,
            [&](std::uint64_t at, const char* bytes, std::size_t length) { written.Add(at, bytes, length); });
        if (result.busy) {
            Log(FormatText("download kept in memory: %s", {result.error}));
        } else {
            // A refusal of the checks is told by the verification, as for a download in memory.
            if (!result.ok && (refusal.empty() || !got.program))
                throw std::runtime_error(result.error);
            got.onDisk = true;
        }
    }
    if (!got.onDisk) {
        Get(EncodeUri(downloadUrl), got.buffer);
        // Summed as it arrived: the same value as over the whole buffer now.
        got.sum = {got.buffer.Size() > 0, got.buffer.Crc32()};
    }
    Log(FormatText("下载结束:%s", {downloadUrl}));
    Pause(settings.requestPauseMs);
}

bool UpdateWorker::Shared::VerifyProgram(const LauncherUpdateTrust& trust, const ManifestDecision& decision,
                                         ProgramDownload& got, bool& endsFinished) {
    SetStatus("新版本下载完成", kUpdateDownloaded);
    const std::string downloadChecksum = Crc32TextOfBuffer(got.sum);
    Log(FormatText("新版本下载完成:%s:%s", {decision.checksum, downloadChecksum}));
    if (downloadChecksum != decision.checksum) {
        SetStatus("版本更新异常:下载后文件校验失败", kUpdateFailed);
        endsFinished = true;
        return false;
    }
    if (!got.program)
        got.program = trust.JudgeProgram(
            std::string_view(static_cast<const char*>(got.buffer.Data()), got.buffer.Size()), got.signature);
    if (!got.program->Usable()) {
        Refuse("program " + got.program->what, got.program->reason, endsFinished);
        return false;
    }
    if (got.program->verdict == TrustVerdict::kTrusted)
        Log("program signature verified");
    return true;
}

std::string UpdateWorker::Shared::ProgramProblem(const LauncherUpdateTrust& trust,
                                                 const ManifestDecision& decision, ProgramDownload& got) {
    const std::string downloadChecksum = Crc32TextOfBuffer(got.sum);
    if (downloadChecksum != decision.checksum)
        return "checksum " + downloadChecksum + " differs from " + decision.checksum;
    if (!got.program)
        got.program = trust.JudgeProgram(
            std::string_view(static_cast<const char*>(got.buffer.Data()), got.buffer.Size()), got.signature);
    if (!got.program->Usable())
        return "program " + got.program->what + ": " + got.program->reason;
    return {};
}

bool UpdateWorker::Shared::DownloadFromHosts(const LauncherUpdateTrust& trust,
                                             const ManifestDecision& decision,
                                             const std::vector<std::string>& hosts, bool mayApply,
                                             std::int64_t checkTime, std::optional<ProgramDownload>& got,
                                             bool& endsFinished) {
    std::vector<int> failed(hosts.size(), 0);
    const auto tell = [&](std::size_t took) {
        if (hosts.size() < 2)
            return;
        std::string line = "download hosts:";
        for (std::size_t i = 0; i < hosts.size(); ++i)
            line += (i ? ", " : " ") + hosts[i] + " " + std::to_string(failed[i]) + " failed" +
                    (i == took ? " (taken)" : "");
        Log(line);
    };
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        ManifestDecision onHost = decision;
        if (i > 0)
            onHost.downloadUrl = OnHost(decision.downloadUrl, hosts[i]);
        got.emplace();
        if (i + 1 == hosts.size()) {
            // The last host: its failure ends the check as a single host's always did.
            try {
                DownloadProgram(trust, onHost, mayApply, checkTime, i == 0, *got);
            } catch (...) {
                tell(hosts.size());
                throw;
            }
            const bool good = VerifyProgram(trust, onHost, *got, endsFinished);
            if (!good)
                ++failed[i];
            tell(good ? i : hosts.size());
            return good;
        }
        std::string problem;
        try {
            DownloadProgram(trust, onHost, mayApply, checkTime, i == 0, *got);
            problem = ProgramProblem(trust, onHost, *got);
        } catch (const std::exception& e) {
            if (cancel)
                throw;
            problem = e.what();
        }
        if (problem.empty()) {
            VerifyProgram(trust, onHost, *got, endsFinished);
            tell(i);
            return true;
        }
        ++failed[i];
        Log("download host failed: " + hosts[i] + ": " + problem + ": the next host is tried");
    }
    return false;
}

bool UpdateWorker::Shared::SaveProgram(ProgramDownload& got, bool mayApply) {
    // Owner-only and never written through a name someone else placed there. The file is
    // written under a temporary name during the pause and takes its own name after it; one
    // downloaded to disk is already complete under a name of its own and is moved there.
    std::optional<FileReplacement> file;
    PauseAround(settings.requestPauseMs, [&] {
        if (mayApply && !got.onDisk)
            file.emplace(LoggedUpdateFile(tempFile), got.buffer.Data(), got.buffer.Size(), 0600);
    });
    bool saved = false;
    if (got.onDisk) {
        const std::string& target = LoggedUpdateFile(tempFile);
        if (std::rename(got.keptPath.c_str(), target.c_str()) != 0) {
            const int err = errno;
            ::unlink(got.keptPath.c_str());
            throw std::runtime_error("cannot replace " + target + ": " + std::strerror(err));
        }
        saved = true;
    } else if (file) {
        file->Commit();
        saved = true;
    }
    PauseAround(settings.requestPauseMs, [&] { got.buffer.Release(); });
    if (!saved)
        SetStatus("版本更新异常:更新源文件不能覆盖", kUpdateFailed);
    return saved;
}

void UpdateWorker::Shared::FinishSaved(const ManifestDecision& decision, const KeptAnswer* keep,
                                       bool& endsFinished) {
    Leave({tempFile, updateMode});
    SetStatus("新版本更新完成,检查是否重启", kUpdateSaved);
    WriteSavedDownloadRow(decision.version, decision.checksum, RunningProgramPath(),
                          LoggedUpdateFile(tempFile), keep);
    if (decision.restartMode == 2) {
        SetStatus("新版本更新完成,立即重启", kUpdateRestarting);
        // A worker freed meanwhile leaves the copy to the shutdown path.
        if (Pause(settings.restartPauseMs)) {
            std::optional<PendingUpdate> update = TakePending();
            std::string failure =
                update ? ApplyUpdateNow(*update, ScriptFailureReport::kLogOnly) : std::string();
            if (!failure.empty()) {
                // Not replaced now: the verified copy stays for the shutdown or the next start.
                Leave(std::move(*update));
                SetStatus("版本更新异常:不能重启:" + failure, kUpdateFailed);
                endsFinished = true;
            }
        }
    } else if (decision.restartMode == 1 || mustUpdate) {
        SetStatus("新版本更新完成,需要立即重启", kUpdateAskApplyNow);
    } else {
        SetStatus("新版本更新完成", kUpdateAskRunNew);
    }
}

void UpdateWorker::Shared::RunSteps(bool& endsFinished) {
    // One moment for every listing of this check: a clock that moves during the check (or is
    // moved) cannot make a kept answer and a fresh one meet different rules.
    const std::int64_t checkTime = signing::CurrentSeconds();
    LauncherUpdateTrust trust(settings.updatePublicKey,
                              [this](const std::string& url) { return GetSignature(url); });
    // The beta channel's manifest lies in "beta/" beside the stable one. The person's choice wins
    // over the operator configuration's (which start-up leaves "stable" or "beta").
    const RolloutRecord channels = LauncherRolloutRecord();
    const std::string chosen = channels.ChosenChannel();
    const std::string channel = !settings.channel.empty() ? settings.channel
                                : !chosen.empty()         ? chosen
                                                          : Profile().updateChannel;
    // The key listings are one for both channels, beside the stable manifest.
    const std::string keyListingsBeside = manifestUrl;
    manifestUrl = ChannelManifestUrl(manifestUrl, channel);
    const bool leftBeta = channel == "stable" && channels.LastChannel() == "beta";
    channelChanged = !channels.LastChannel().empty() && channels.LastChannel() != channel;
    ResetProgress();
    SetCurrentUrl(manifestUrl);
    SetStatus("获得版本信息", kUpdateFetchingManifest);
    Log(FormatText("启动自动升级:%s", {manifestUrl}));
    // The key listings are taken once a check, but off the way to the portal when they cannot
    // matter: a manifest the keys taken before refuse is judged again after them, one that offers
    // another program is judged again before anything of it is fetched, and one that offers
    // nothing lets the portal show first.
    bool keysTaken = false;
    const auto takeKeys = [&] {
        if (std::exchange(keysTaken, true))
            return false;
        trust.TakeKeyListings(
            keyListingsBeside,
            [this](const std::string& url, const KeptAnswer* kept) { return GetKeyListing(url, kept); },
            checkTime);
        return true;
    };
    const std::optional<TakenManifest> taken =
        TakeManifest(trust, checkTime, leftBeta, takeKeys, endsFinished);
    if (!taken) {
        takeKeys();
        return;
    }
    channels.KeepChannel(channel);
    // Kept with the row the check writes, in the same replacement of the state file.
    const KeptAnswer* keep = taken->toKeep ? &*taken->toKeep : nullptr;
    const ManifestDecision decision = DecideAfterManifest(
        taken->manifest, taken->manifest.WellFormed() ? self.Text(true) : std::string(), stored.rolledBack);
    switch (decision.outcome) {
    case ManifestOutcome::kMalformed:
        SetStatus(FormatText("版本检查异常:参数错误:%s", {taken->manifest.body}), kUpdateFailed);
        return;
    case ManifestOutcome::kRolledBackHere:
        Log(FormatText("update not taken: %s (%s) was rolled back here",
                       {decision.version, decision.checksum}));
        SetStatus("版本检查通过", kUpdateCurrent);
        KeepManifestAnswer(keep);
        takeKeys();
        return;
    case ManifestOutcome::kCurrent:
        SetLauncherVersion(decision.version);
        PassCheck(decision, keep);
        takeKeys();
        return;
    case ManifestOutcome::kDiffers:
        break;
    }
    // Another program is offered: the keys must be this check's before anything of it is used,
    // so that a key retired since is refused.
    if (takeKeys() && !ManifestTrusted(trust,
                                       trust.JudgeManifest(taken->received, taken->signature,
                                                           taken->manifest.pieces[0], checkTime),
                                       checkTime, leftBeta, endsFinished))
        return;
    // A release kept back here leaves the version shown as it is: this program is not it.
    const std::optional<ReleaseVerdict> release =
        JudgeRelease(trust, decision, taken->received, channel, checkTime, endsFinished);
    if (!release) {
        KeepManifestAnswer(keep);
        return;
    }
    MarkMustUpdate(*release);
    SetLauncherVersion(decision.version);
    Log(FormatText("版本检查有差异:%s:%s", {decision.checksum, self.Text(false)}));
    if (decision.serverInfoUrl)
        SetManifestServerInfoUrl(*decision.serverInfoUrl);

    if (PendingCopyReusable(stored, decision.checksum) &&
        PendingCopyStillSigned(trust, decision.downloadUrl)) {
        Log("上次下载的是最新版本并且文件还存在,目标程序也不是最新版本");
        KeepManifestAnswer(keep);
        Leave({stored.lastSavedFile, updateMode});
        SetStatus("新版本更新完成,需要立即重启", kUpdateAskApplyNow);
        return;
    }
    if (state < 0)
        return;

    const bool mayApply = PendingUpdate{tempFile, updateMode}.MayApply();
    std::optional<ProgramDownload> got;
    if (!DownloadFromHosts(trust, decision, release->hosts, mayApply, checkTime, got, endsFinished) ||
        !SaveProgram(*got, mayApply))
        return;
    FinishSaved(decision, keep, endsFinished);
}

void UpdateWorker::Shared::Execute() {
    Log("启动线程");
    if (settings.lowestPriority)
        LowerCurrentThreadPriority(); // the worker's thread only
    started = true;
    bool endsFinished = false;
    try {
        RunSteps(endsFinished);
    } catch (const std::exception& e) {
        SetStatus(std::string("版本检查异常:") + e.what(), kUpdateFailed);
        endsFinished = true;
    } catch (...) {
        SetStatus("版本检查异常:", kUpdateFailed);
        endsFinished = true;
    }
    Log(FormatText("版本更新结果:%d:%s", {std::to_string(state.load()), Text()}));
    if (endsFinished)
        SetStatus(Text(), kUpdateFailedFinished);
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    changed.notify_all();
}

UpdateWorker::UpdateWorker(std::string manifestUrl, int updateMode, std::string tempFileName,
                           StoredUpdateState stored, UpdateSettings settings)
    : manifestUrl(manifestUrl), shared_(std::make_shared<Shared>()), state(shared_->state),
      started(shared_->started) {
    shared_->manifestUrl = std::move(manifestUrl);
    shared_->updateMode = updateMode;
    shared_->tempFile = std::move(tempFileName);
    shared_->self = SelfCrc32(stored.lastChecksum);
    shared_->stored = std::move(stored);
    shared_->settings = std::move(settings);
}

UpdateWorker::~UpdateWorker() {
    Stop();
}

std::optional<PendingUpdate> UpdateWorker::TakePendingUpdate() {
    return shared_->TakePending();
}

void UpdateWorker::Stop() {
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        shared_->cancel = true;
        shared_->changed.notify_all();
    }
    if (WaitFinished(std::chrono::milliseconds(shared_->settings.freeWaitMs)))
        thread_.join();
    else
        thread_.detach(); // it owns its share of the state and ends on its own
}

void UpdateWorker::Start() {
    if (thread_.joinable() || started)
        return;
    std::shared_ptr<Shared> shared = shared_;
    thread_ = std::thread([shared] { shared->Execute(); });
}

void UpdateWorker::MarkCheckSkipped() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->state = kUpdateCurrent;
    shared_->started = true;
}

bool UpdateWorker::WaitFinished(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(shared_->lock);
    return shared_->changed.wait_for(guard, limit, [this] { return shared_->finished; });
}

UpdateSnapshot UpdateWorker::Snapshot() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return {shared_->started.load(), shared_->state.load(), shared_->statusText, shared_->workMax,
            shared_->workPos,        shared_->staleNotice,  shared_->mustUpdate, shared_->mustUpdateBelow};
}

std::string UpdateWorker::StatusText() const {
    return shared_->Text();
}

std::string UpdateWorker::CurrentUrl() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->currentUrl;
}

std::int64_t UpdateWorker::WorkMax() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->workMax;
}

std::int64_t UpdateWorker::WorkPos() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->workPos;
}

} // namespace quorvane
