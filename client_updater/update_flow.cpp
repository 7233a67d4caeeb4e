#include "client_updater/update_flow.h"

#include "client_updater/digest_text.h"
#include "client_updater/invocation_args.h"
#include "client_updater/machine_key.h"
#include "client_updater/platform_params.h"
#include "client_updater/release_gate.h"
#include "client_updater/site_key_listings.h"
#include "client_updater/updater_texts.h"
#include "platform/http_client.h"
#include "signing/detached_signature.h"
#include "signing/release_date.h"
#include "signing/update_public_key.h"
#include "update/key_listing_walk.h"
#include "update/rollout_place.h"
#include "update/trust_record.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <filesystem>
#include <memory>

namespace quorvane::updater {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
QString Q(const char* text) {
    return QString::fromUtf8(text);
}

std::string NowMs() {
    return std::to_string(QDateTime::currentMSecsSinceEpoch());
}

// The section of the kept answer (the version file; the platform data is never kept).
constexpr const char* kVersionListing = "version";

bool IsWebScheme(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

} // namespace

UpdateFlow::UpdateFlow(UpdateView& view, QString appDir, QObject* parent)
    : QObject(parent), view_(view), appDir_(std::move(appDir)), logger_(appDir_), files_(appDir_),
      updateKey_(signing::kUpdatePublicKey), gameName_(Q(texts::kDefaultGameName)) {
    view_.SetWindowTitle(Q(texts::kWindowTitle));
    logger_.ClearLog();
    Show(Q(texts::kStarting));
}

// The workers use this object and its cancel flag, so they must end before the members are
// destroyed. Qt discards calls they have posted but that have not run yet, together with the
// receiver.
UpdateFlow::~UpdateFlow() {
    cancelDownloads_ = true;
    for (std::thread& download : downloads_)
        download.join();
}

void UpdateFlow::Start(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const auto& argument : arguments)
        args.push_back(argument.toStdString());
    if (auto parsed = ParseInvocationArgs(args); !parsed) {
        StopWith(Q(texts::kNoPlatformArgument));
    } else {
        try {
            checkForUpdate_ = parsed->checkForUpdate;
            if (parsed->gameName)
                gameName_ = Q(*parsed->gameName);
            LoadPlatformData(parsed->platformAddress, MachineKey());
        } catch (const std::exception& e) {
            StopWith(Q(texts::kStartException) + Q(e.what()));
        }
    }
    view_.SetWindowTitle(gameName_ + view_.WindowTitle());
}

void UpdateFlow::LoadPlatformData(const std::string& platformAddress, const std::string& machineKey) {
    platformAddress_ = SubstituteMachineKey(platformAddress, machineKey);
    Log(Q(texts::kLogStartAddress) + Q(RedactSecrets(platformAddress_)));
    SetStage(Stage::kLoadingPlatformData);
    FetchPlatformData();
}

// The platform data is asked for whole at every start and never kept: it carries the player's
// signed session ("time", "sign"), which stays off the disk.
void UpdateFlow::FetchPlatformData() {
    Fetch(WithVersionStamp(platformAddress_, QDateTime::currentMSecsSinceEpoch()), limits_.platformDataBytes,
          [this](const Fetched& answer) {
              if (!answer.ok)
                  return StopWith(Q(texts::kPlatformLoadError));
              if (PlatformDataLoaded(answer.body.toStdString()))
                  LoadVersionFile();
          });
}

bool UpdateFlow::PlatformDataLoaded(const std::string& response) {
    Log(Q(texts::kLogPlatformData) + Q(RedactSecrets(response)));
    PlatformParseResult parsed = ParsePlatformResponse(response);
    if (!parsed.params) {
        Log(Q(texts::kLogBadDataStr) + Q(RedactSecrets(response)));
        if (parsed.decodedClientParam)
            Log(Q(texts::kLogBadTempStr) + Q(RedactSecrets(*parsed.decodedClientParam)));
        StopWith(Q(texts::kBadPlatformParams));
        return false;
    }
    platform_ = std::move(*parsed.params);
    return true;
}

void UpdateFlow::LoadVersionFile() {
    Show(Q(texts::kPrepareCheck));
    versionFolderUrl_ = platform_.clientUpdateUrl;
    checkTime_ = signing::CurrentSeconds();
    SetStage(Stage::kLoadingVersionFile);
    releaseKeys_ = ReleaseKeys(updateKey_);
    if (updateKey_.empty()) {
        Log(Q(texts::kLogUnsigned));
        return AskForVersionFile();
    }
    // A key that is no key stays as it is: the rule refuses everything and says why.
    if (!signing::PublicKey::FromText(updateKey_))
        return AskForVersionFile();
    releaseKeys_ = KeptReleaseKeys(updateKey_);
    TakeKeyListings();
}

void UpdateFlow::TakeKeyListings() {
    const std::string folder = SiteKeyListingsFolder(platform_.contentBase);
    const HttpOptions options = RequestOptions(limits_.keyListingBytes);
    // The walk's requests follow each other (a root is asked for only when the release keys name
    // it), so it runs on one thread of its own and hands its outcome back to the window's thread.
    downloads_.emplace_back([this, folder, options, key = updateKey_, checkTime = checkTime_] {
        std::vector<std::string> lines;
        std::optional<ReleaseKeys> taken = WalkKeyListings(
            key, folder,
            [&options](const std::string& url, const KeptAnswer* kept) {
                HttpOptions asked = options;
                if (kept)
                    asked.headers = ConditionalHeaders(kept->etag, kept->lastModified);
                return KeyListingAnswerOf(url, HttpGet(url, asked));
            },
            checkTime, [&lines](const std::string& line) { lines.push_back(line); });
        QMetaObject::invokeMethod(
            this,
            [this, lines, taken] {
                for (const std::string& line : lines)
                    Log(line);
                if (taken)
                    releaseKeys_ = *taken;
                AskForVersionFile();
            },
            Qt::QueuedConnection);
    });
}

void UpdateFlow::AskForVersionFile() {
    const std::string address = versionFolderUrl_ + "/" + layout::kVersionFileName;
    std::optional<KeptAnswer> kept = listings_.Read(kVersionListing, address);
    // A signed build asks conditionally only when the kept answer has its signature.
    if (kept && !updateKey_.empty() && !kept->signature)
        kept.reset();
    FetchVersionFile(address, kept);
}

void UpdateFlow::FetchVersionFile(const std::string& address, const std::optional<KeptAnswer>& kept) {
    const std::string stamp = NowMs();
    Fetch(
        address + "?version=" + stamp, limits_.versionFileBytes,
        [this, address, kept, stamp](const Fetched& answer) {
            if (!answer.ok)
                return StopWith(Q(texts::kVersionFileError));
            if (answer.notModified && kept) {
                // Judged as a fresh one would be: the kept file and signature are only a copy.
                const VersionFileVerdict verdict =
                    JudgeVersionFile(releaseKeys_, kept->body, kept->signature, platform_.clientVersion,
                                     TrustRecord("client", updateKey_), checkTime_);
                if (verdict.trust.Usable() && verdict.remote && !verdict.wrongFolder) {
                    Log(Q("version file unchanged (304): the kept answer is used"));
                    return CompareWithLocalClient(*verdict.remote, kept->body);
                }
                Log("kept version file refused: " + verdict.trust.what + ": " + verdict.trust.reason);
                return FetchVersionFile(address, std::nullopt);
            }
            LoadVersionSignature(answer.body, stamp,
                                 {address, answer.etag, answer.lastModified, answer.body.toStdString(), {}});
        },
        {}, kept ? ConditionalHeaders(kept->etag, kept->lastModified) : std::vector<std::string>());
}

void UpdateFlow::LoadVersionSignature(const QByteArray& versionFile, const std::string& stamp,
                                      KeptAnswer fresh) {
    if (updateKey_.empty())
        return CheckVersionFile(versionFile, std::nullopt, std::move(fresh));
    const std::string address =
        signing::SignatureFileName(versionFolderUrl_ + "/" + layout::kVersionFileName) + "?version=" + stamp;
    Fetch(address, limits_.signatureBytes, [this, versionFile, fresh](const Fetched& answer) {
        std::optional<std::string> signature;
        if (answer.ok)
            signature = answer.body.toStdString();
        CheckVersionFile(versionFile, signature, fresh);
    });
}

void UpdateFlow::CheckVersionFile(const QByteArray& versionFile, const std::optional<std::string>& signature,
                                  KeptAnswer fresh) {
    const std::string bytes(versionFile.constData(), static_cast<size_t>(versionFile.size()));
    const TrustRecord record("client", updateKey_);
    const VersionFileVerdict verdict =
        JudgeVersionFile(releaseKeys_, bytes, signature, platform_.clientVersion, record, checkTime_);
    if (!verdict.trust.Usable()) {
        switch (verdict.trust.refusal) {
        case TrustRefusal::kSignature:
            Log(Q(texts::kLogSignatureRefused) + Q(verdict.trust.reason));
            return StopWith(Q(texts::kVersionFileSignatureError));
        case TrustRefusal::kValidity: {
            Log(Q(texts::kLogVersionFileRefused) + Q(verdict.trust.what + ": " + verdict.trust.reason));
            const bool tell = record.NoteStale(checkTime_);
            if (tell)
                Log(Q(texts::kLogStaleNoticeShown));
            return StartInstalledClient(tell ? Q(texts::kVersionFileStaleNotice) : QString());
        }
        default:
            Log(Q(texts::kLogVersionFileRefused) + Q(verdict.trust.what + ": " + verdict.trust.reason));
            return StopWith(Q(texts::kVersionFileOutdatedError));
        }
    }
    if (!verdict.remote) {
        // Comparing against a version file we cannot read would download and then reject every file.
        Log(Q(verdict.readError));
        return StopWith(Q(texts::kVersionFileError));
    }
    if (verdict.wrongFolder) {
        Log(Q(texts::kLogVersionFileRefused) +
            Q("names wgver " + verdict.remote->wgver + ", the platform data " + platform_.clientVersion));
        return StopWith(Q(texts::kVersionFileOutdatedError));
    }
    // Kept only once taken: a refused file is asked for whole next time.
    fresh.signature = signature;
    if (fresh.Usable() && !listings_.Keep(kVersionListing, fresh))
        Log(Q("version file answer not kept"));
    CompareWithLocalClient(*verdict.remote, bytes);
}

void UpdateFlow::CompareWithLocalClient(const RemoteVersion& remote, const std::string& versionFile) {
    Show(Q(texts::kBeginCheck));
    remote_ = remote;
    versionFile_ = versionFile;

    QString localExeDigest;
    QString localSwfDigest;
    try {
        localExeDigest = files_.Sha256Of(ClientPath(layout::kClientName));
        localSwfDigest = files_.Sha256Of(ClientPath(layout::kClientSwfName));
    } catch (const std::exception& e) {
        Log(Q(e.what()));
        Show(Q(texts::kLocalFileError));
    }
    need_ = CompareVersions(remote_, localExeDigest.toStdString(), localSwfDigest.toStdString());

    if (!checkForUpdate_ || !need_.Any()) {
        Show(Q(need_.Any() ? texts::kSkipUpdate : texts::kVersionMatch));
        return StartClient(ClientPath(layout::kClientName));
    }
    AskForReleaseListing();
}

void UpdateFlow::AskForReleaseListing() {
    const std::string address = versionFolderUrl_ + "/" + kReleaseListingFileName;
    const std::string stamp = NowMs();
    Fetch(
        address + "?version=" + stamp, limits_.releaseListingBytes,
        [this, address, stamp](const Fetched& answer) {
            if (answer.status == 404)
                return TakeReleaseGate(std::nullopt, std::nullopt);
            if (!answer.ok) {
                // Whether a halt stands cannot be told: the installed client is the safe side.
                Log("release listing not to be had (" +
                    (answer.status ? "answered " + std::to_string(answer.status) : std::string("no answer")) +
                    "): the installed client is kept");
                return StartInstalledClient({}, texts::kReleaseHeldBackError);
            }
            const std::string listing = answer.body.toStdString();
            if (updateKey_.empty())
                return TakeReleaseGate(listing, std::nullopt);
            Fetch(signing::SignatureFileName(address) + "?version=" + stamp, limits_.signatureBytes,
                  [this, listing](const Fetched& signature) {
                      TakeReleaseGate(listing, signature.ok
                                                   ? std::optional<std::string>(signature.body.toStdString())
                                                   : std::nullopt);
                  });
        });
}

void UpdateFlow::TakeReleaseGate(const std::optional<std::string>& listing,
                                 const std::optional<std::string>& signature) {
    TrustDecision trust;
    int place = 0;
    if (listing) {
        // A record of its own: the listing's release date only rises, as the version file's does.
        const TrustRecord record("client release listing", updateKey_);
        trust = JudgeSignedOffer(releaseKeys_,
                                 {SignedOffer::Kind::kListing, *listing, signature, remote_.version},
                                 record.Read(""), checkTime_);
        if (trust.Usable() && !trust.newFloorVersion.empty())
            record.Keep(trust);
        place = RolloutRecord("client").Place();
    }
    const ReleaseGate gate = JudgeReleaseGate(listing, trust, versionFile_, remote_, place);
    Log(gate.logLine);
    if (!gate.take) {
        // Outside the share with no client to keep: the release is all there is to start.
        if (!gate.outsideShare || files_.Exists(ClientPath(layout::kClientName)))
            return StartInstalledClient({}, texts::kReleaseHeldBackError);
        Log(Q("no installed client to keep: the release is taken"));
    }
    Log(Q(texts::kLogFoundNewVersion));
    Show(texts::FoundNewVersionText(need_.exeDiffers, need_.swfDiffers));
    StartDownloads();
}

void UpdateFlow::StartInstalledClient(const QString& notice, const char* missingText) {
    // Without a client there is nothing to go on with: the reason stays in the window.
    if (!files_.Exists(ClientPath(layout::kClientName)))
        return StopWith(Q(missingText));
    Show(Q(texts::kSkipUpdate));
    StartClient(ClientPath(layout::kClientName), notice);
}

void UpdateFlow::StartDownloads() {
    const std::string stamp = NowMs();
    queue_.Clear();
    exeItem_ = swfItem_ = SIZE_MAX;
    if (need_.exeDiffers)
        exeItem_ = queue_.Add(versionFolderUrl_ + "/" + layout::kClientName + "?version=" + stamp);
    if (need_.swfDiffers)
        swfItem_ =
            queue_.Add(versionFolderUrl_ + "/" + layout::kClientSwfName + ".bin" + "?version=" + stamp);
    hosts_ = DownloadHosts(versionFolderUrl_, remote_.mirrors);
    itemUrls_.clear();
    for (const DownloadQueue::Item& item : queue_.Items())
        itemUrls_.push_back(item.url);
    itemHosts_.assign(queue_.Items().size(), 0);
    SetStage(Stage::kDownloading);
    for (size_t i = 0; i < queue_.Items().size(); ++i)
        DownloadItem(i);
}

QString UpdateFlow::StagedPath(size_t index) const {
    return ClientPath(index == exeItem_ ? layout::kClientName : layout::kClientSwfName) + ".download";
}

void UpdateFlow::DownloadItem(size_t index) {
    if (!queue_.BeginTry(index))
        return;
    const QUrl address(Q(queue_.ItemAt(index).url));
    // As sent: the client's name holds a space.
    const std::string url = address.toEncoded().toStdString();
    if (!address.isValid() || !IsWebScheme(address)) {
        ResumableResult refused;
        refused.permanent = true;
        return ItemFinished(index, refused);
    }
    const QString staged = files_.Resolve(StagedPath(index));
    QDir().mkpath(QFileInfo(staged).absolutePath());
    ResumableOptions options;
    options.http = RequestOptions(limits_.clientFileBytes);
    options.http.receiveBufferBytes = 512 * 1024;
    options.firstRetryPause = firstRetryPause_;
    // The bar moves in the window's thread; a step of 1/256 of the file (or 64 KiB) is enough.
    auto shown = std::make_shared<std::uint64_t>(0);
    options.http.progress = [this, index, shown](std::uint64_t received, std::uint64_t total) {
        const std::uint64_t step = std::max<std::uint64_t>(total / 256, 64 * 1024);
        if (received != total && received < *shown + step)
            return true;
        *shown = received;
        QMetaObject::invokeMethod(
            this,
            [this, index, received, total] {
                if (stage_ != Stage::kDownloading || index >= queue_.Items().size())
                    return;
                queue_.Progress(index, static_cast<std::int64_t>(received),
                                total > 0 ? static_cast<std::int64_t>(total) : -1);
                ShowProgress();
            },
            Qt::QueuedConnection);
        return true;
    };
    downloads_.emplace_back([this, index, url, staged = staged.toStdString(), options] {
        ResumableResult result = DownloadResumableFile(url, staged, options);
        QMetaObject::invokeMethod(
            this, [this, index, result] { ItemFinished(index, result); }, Qt::QueuedConnection);
    });
}

void UpdateFlow::ItemFinished(size_t index, const ResumableResult& result) {
    if (stage_ != Stage::kDownloading || index >= queue_.Items().size())
        return;
    const bool lastHost = hosts_.IsLast(itemHosts_[index]);
    if (result.ok) {
        if (!lastHost && !StagedDigestMatches(index))
            return TryNextHost(index, "digest does not match the version file's");
        queue_.Complete(index, StagedPath(index).toStdString(), static_cast<std::int64_t>(result.fileBytes));
    } else if (result.tooLarge) {
        Log(texts::TooLargeLog(RedactSecrets(queue_.ItemAt(index).url), limits_.clientFileBytes));
        if (!lastHost)
            return TryNextHost(index, "larger than the limit");
        queue_.GiveUp(index); // the same answer again would be just as large
        hosts_.CountFailure(itemHosts_[index]);
    } else if (!lastHost && !cancelDownloads_ && !result.busy) {
        // The download's own requests are this host's tries; the next host is a better one than the
        // same again. (A partial file another updater is writing is left to it, whatever the host.)
        return TryNextHost(index, result.status ? "answered " + std::to_string(result.status) : result.error);
    } else if (queue_.Fail(index)) {
        return DownloadItem(index);
    } else {
        hosts_.CountFailure(itemHosts_[index]);
    }
    ShowProgress();
    if (!queue_.Settled())
        return;
    if (queue_.FailedUrls().empty())
        VerifyAndStartClient();
    else
        ReportFailedDownloads();
}

bool UpdateFlow::StagedDigestMatches(size_t index) {
    try {
        const std::string digest = files_.Sha256Of(StagedPath(index)).toStdString();
        return DigestsEqual(digest, index == exeItem_ ? remote_.exeSha256 : remote_.swfSha256);
    } catch (const std::exception& e) {
        Log(Q(e.what()));
        return false;
    }
}

void UpdateFlow::TryNextHost(size_t index, const std::string& problem) {
    hosts_.CountFailure(itemHosts_[index]);
    Log("download host failed: " + hosts_.Host(itemHosts_[index]) + ": " + RedactSecrets(problem) +
        ": the next host is tried");
    // Nothing of one host's file is resumed from another: its copy may be another file.
    const std::string staged = files_.Resolve(StagedPath(index)).toStdString();
    std::error_code ignored;
    std::filesystem::remove(staged, ignored);
    RemovePartialFile(staged);
    ++itemHosts_[index];
    queue_.MoveTo(index, hosts_.AddressOn(itemUrls_[index], itemHosts_[index]));
    DownloadItem(index);
}

void UpdateFlow::ShowProgress() {
    view_.SetProgress(queue_.WeightedRatio());
}

void UpdateFlow::VerifyAndStartClient() {
    Show(Q(texts::kDownloaded));
    view_.SetProgress(1.0);
    bool failed = false;
    if (exeItem_ != SIZE_MAX)
        failed |= !VerifyDownloaded(exeItem_, ClientPath(layout::kClientName), remote_.exeSha256, true);
    if (swfItem_ != SIZE_MAX)
        failed |= !VerifyDownloaded(swfItem_, ClientPath(layout::kClientSwfName), remote_.swfSha256, false);
    LogHostSummary();
    if (failed) {
        view_.SetWindowTitle(Q(texts::kVerifyFailedTitle));
        return SetStage(Stage::kFailed);
    }
    StartClient(ClientPath(layout::kClientName));
}

bool UpdateFlow::VerifyDownloaded(size_t index, const QString& relativePath, const std::string& remoteDigest,
                                  bool isExe) {
    const QString staged = Q(queue_.ItemAt(index).file);
    try {
        files_.Discard(relativePath);
        files_.MoveFile(staged, relativePath);
        std::string localDigest = files_.Sha256Of(relativePath).toStdString();
        if (!DigestsEqual(localDigest, remoteDigest)) {
            hosts_.CountFailure(itemHosts_[index]);
            Show(Q(isExe ? texts::kExeMismatch : texts::kSwfMismatch));
            Log(isExe ? texts::ExeMismatchLog(localDigest, remoteDigest)
                      : texts::SwfMismatchLog(localDigest, remoteDigest));
            files_.Discard(relativePath);
            return false;
        }
        // Only a program whose digest matched the version file becomes runnable.
        if (isExe)
            files_.MakeExecutable(relativePath);
        return true;
    } catch (const std::exception& e) {
        Show(Q(isExe ? texts::kExeVerifyException : texts::kSwfVerifyException) + Q(e.what()));
        // A half-written or unchecked file must not stay where the client is started from.
        try {
            files_.Discard(relativePath);
        } catch (const std::exception& left) {
            Log(Q("unchecked file left in place: ") + Q(left.what()));
        }
        return false;
    }
}

void UpdateFlow::LogHostSummary() {
    if (const std::string summary = hosts_.Summary(); !summary.empty())
        Log(summary);
}

void UpdateFlow::ReportFailedDownloads() {
    LogHostSummary();
    QString reason = Q(texts::DownloadErrorText(queue_.FailedUrls()));
    Show(reason);
    Log(reason);
    SetStage(Stage::kFailed);
}

void UpdateFlow::StartClient(const QString& relativePath, const QString& notice) {
    queue_.Clear();
    exeItem_ = swfItem_ = SIZE_MAX;
    Show(Q(texts::kStartingClient));
    Log(Q(texts::kLogStartClient));
    QStringList arguments;
    if (!platform_.clientParamJson.empty()) {
        arguments << Q(platform_.clientParamJson) << Q(platformAddress_);
        Log(Q(texts::kLogStartArguments) + Q(RedactSecrets(platform_.clientParamJson)));
    } else {
        Show(Q(texts::kMissingPlatformParams));
    }
    QString program = files_.Resolve(relativePath);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    if (!process.startDetached()) {
        QString text = Q(texts::kClientStartFailed) + process.errorString();
        Show(text);
        Log(text);
        return SetStage(Stage::kFailed);
    }
    SetStage(Stage::kClientStarted);
    if (!notice.isEmpty())
        return Show(notice);
    view_.QuitApplication();
}

QString UpdateFlow::ClientPath(const char* fileName) {
    return Q(layout::kClientDir) + Q(fileName);
}

void UpdateFlow::Show(const QString& text) {
    view_.ShowInfo(text);
}

void UpdateFlow::StopWith(const QString& text) {
    Show(text);
    SetStage(Stage::kFailed);
}

void UpdateFlow::SetStage(Stage stage) {
    stage_ = stage;
    emit stageChanged(stage);
}

HttpOptions UpdateFlow::RequestOptions(qint64 maxBytes) {
    HttpOptions options;
    options.connectTimeoutMs = transferTimeoutMs_;
    options.lowSpeedSeconds = std::max(1, (transferTimeoutMs_ + 999) / 1000);
    options.lowSpeedBytes = 1;
    // The announced length is refused before any of the body is read; an answer without one (or
    // one that lies) is cut off as soon as it grows past the limit.
    options.maxBodyBytes = static_cast<std::size_t>(std::max<qint64>(0, maxBytes));
    // On to other web addresses only: the client's files never come from anywhere else.
    options.maxRedirects = 5;
    options.cancel = &cancelDownloads_;
    return options;
}

void UpdateFlow::Fetch(const std::string& address, qint64 maxBytes, std::function<void(const Fetched&)> done,
                       std::function<void(qint64, qint64)> progress,
                       const std::vector<std::string>& headers) {
    const QUrl url(Q(address));
    if (!url.isValid() || !IsWebScheme(url)) {
        QTimer::singleShot(0, this, [done] { done(Fetched{}); });
        return;
    }
    HttpOptions options = RequestOptions(maxBytes);
    options.headers = headers;
    if (progress)
        options.progress = [this, progress](std::uint64_t received, std::uint64_t total) {
            QMetaObject::invokeMethod(
                this,
                [progress, received, total] {
                    progress(static_cast<qint64>(received), static_cast<qint64>(total));
                },
                Qt::QueuedConnection);
            return true;
        };
    // The request runs on a thread of its own, as the downloads do; its answer comes back to the
    // window's thread.
    downloads_.emplace_back([this, address, maxBytes, done, options] {
        const HttpResult result = HttpGet(address, options);
        Fetched answer;
        answer.tooLarge = result.overCap;
        answer.ok = result.ok;
        answer.notModified = result.ok && result.notModified;
        answer.status = result.status;
        if (result.ok && !result.notModified) {
            answer.body = QByteArray::fromStdString(result.body);
            answer.etag = result.etag;
            answer.lastModified = result.lastModified;
        }
        QMetaObject::invokeMethod(
            this,
            [this, address, maxBytes, done, answer] {
                if (answer.tooLarge)
                    Log(texts::TooLargeLog(RedactSecrets(address), maxBytes));
                done(answer);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorvane::updater
