#include "client_updater/update_flow.h"

#include "client_updater/digest_text.h"
#include "client_updater/invocation_args.h"
#include "client_updater/machine_key.h"
#include "client_updater/platform_params.h"
#include "client_updater/updater_texts.h"
#include "platform/http_client.h"
#include "signing/detached_signature.h"
#include "signing/release_date.h"
#include "signing/update_public_key.h"
#include "update/trust_record.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace quorvane::updater {

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}
QString q(const char* text) {
    return QString::fromUtf8(text);
}

std::string nowMs() {
    return std::to_string(QDateTime::currentMSecsSinceEpoch());
}

// The section of the kept answer (the version file; the platform data is never kept).
constexpr const char* kVersionListing = "version";

bool isWebScheme(const QUrl& url) {
    return url.scheme() == "http" || url.scheme() == "https";
}

} // namespace

UpdateFlow::UpdateFlow(UpdateView& view, QString appDir, QObject* parent)
    : QObject(parent), view_(view), appDir_(std::move(appDir)), logger_(appDir_), files_(appDir_),
      updateKey_(signing::kUpdatePublicKey), gameName_(q(texts::kDefaultGameName)) {
    view_.setWindowTitle(q(texts::kWindowTitle));
    logger_.clearLog();
    show(q(texts::kStarting));
}

UpdateFlow::~UpdateFlow() {
    cancelDownloads_ = true;
    for (std::thread& download : downloads_)
        download.join();
}

void UpdateFlow::start(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const auto& argument : arguments)
        args.push_back(argument.toStdString());
    if (auto parsed = parseInvocationArgs(args); !parsed) {
        stopWith(q(texts::kNoPlatformArgument));
    } else {
        try {
            checkForUpdate = parsed->checkForUpdate;
            if (parsed->gameName)
                gameName_ = q(*parsed->gameName);
            loadPlatformData(parsed->platformAddress, machineKey());
        } catch (const std::exception& e) {
            stopWith(q(texts::kStartException) + q(e.what()));
        }
    }
    view_.setWindowTitle(gameName_ + view_.windowTitle());
}

void UpdateFlow::loadPlatformData(const std::string& platformAddress, const std::string& machineKey) {
    platformAddress_ = substituteMachineKey(platformAddress, machineKey);
    log(q(texts::kLogStartAddress) + q(redactSecrets(platformAddress_)));
    setStage(Stage::LoadingPlatformData);
    fetchPlatformData();
}

// The platform data is asked for whole at every start and never kept: it carries the player's
// signed session ("time", "sign"), which stays off the disk.
void UpdateFlow::fetchPlatformData() {
    fetch(withVersionStamp(platformAddress_, QDateTime::currentMSecsSinceEpoch()), limits_.platformDataBytes,
          [this](const Fetched& answer) {
              if (!answer.ok)
                  return stopWith(q(texts::kPlatformLoadError));
              if (platformDataLoaded(answer.body.toStdString()))
                  loadVersionFile();
          });
}

bool UpdateFlow::platformDataLoaded(const std::string& response) {
    log(q(texts::kLogPlatformData) + q(redactSecrets(response)));
    PlatformParseResult parsed = parsePlatformResponse(response);
    if (!parsed.params) {
        log(q(texts::kLogBadDataStr) + q(redactSecrets(response)));
        if (parsed.decodedClientParam)
            log(q(texts::kLogBadTempStr) + q(redactSecrets(*parsed.decodedClientParam)));
        stopWith(q(texts::kBadPlatformParams));
        return false;
    }
    platform_ = std::move(*parsed.params);
    return true;
}

void UpdateFlow::loadVersionFile() {
    show(q(texts::kPrepareCheck));
    versionFolderUrl_ = platform_.clientUpdateUrl;
    checkTime_ = signing::CurrentSeconds();
    setStage(Stage::LoadingVersionFile);
    if (updateKey_.empty())
        log(q(texts::kLogUnsigned));
    const std::string address = versionFolderUrl_ + "/" + layout::kVersionFileName;
    std::optional<KeptAnswer> kept = listings_.read(kVersionListing, address);
    // A signed build asks conditionally only when the kept answer has its signature.
    if (kept && !updateKey_.empty() && !kept->signature)
        kept.reset();
    fetchVersionFile(address, kept);
}

void UpdateFlow::fetchVersionFile(const std::string& address, const std::optional<KeptAnswer>& kept) {
    const std::string stamp = nowMs();
    fetch(
        address + "?version=" + stamp, limits_.versionFileBytes,
        [this, address, kept, stamp](const Fetched& answer) {
            if (!answer.ok)
                return stopWith(q(texts::kVersionFileError));
            if (answer.notModified && kept) {
                // Judged as a fresh one would be: the kept file and signature are only a copy.
                const VersionFileVerdict verdict =
                    judgeVersionFile(updateKey_, kept->body, kept->signature, platform_.clientVersion,
                                     TrustRecord("client", updateKey_), checkTime_);
                if (verdict.trust.Usable() && verdict.remote && !verdict.wrongFolder) {
                    log(q("version file unchanged (304): the kept answer is used"));
                    return compareWithLocalClient(*verdict.remote);
                }
                log("kept version file refused: " + verdict.trust.what + ": " + verdict.trust.reason);
                return fetchVersionFile(address, std::nullopt);
            }
            loadVersionSignature(answer.body, stamp,
                                 {address, answer.etag, answer.lastModified, answer.body.toStdString(), {}});
        },
        {}, kept ? ConditionalHeaders(kept->etag, kept->lastModified) : std::vector<std::string>());
}

void UpdateFlow::loadVersionSignature(const QByteArray& versionFile, const std::string& stamp,
                                      KeptAnswer fresh) {
    if (updateKey_.empty())
        return checkVersionFile(versionFile, std::nullopt, std::move(fresh));
    const std::string address =
        signing::SignatureFileName(versionFolderUrl_ + "/" + layout::kVersionFileName) + "?version=" + stamp;
    fetch(address, limits_.signatureBytes, [this, versionFile, fresh](const Fetched& answer) {
        std::optional<std::string> signature;
        if (answer.ok)
            signature = answer.body.toStdString();
        checkVersionFile(versionFile, signature, fresh);
    });
}

void UpdateFlow::checkVersionFile(const QByteArray& versionFile, const std::optional<std::string>& signature,
                                  KeptAnswer fresh) {
    const std::string bytes(versionFile.constData(), static_cast<size_t>(versionFile.size()));
    const TrustRecord record("client", updateKey_);
    const VersionFileVerdict verdict =
        judgeVersionFile(updateKey_, bytes, signature, platform_.clientVersion, record, checkTime_);
    if (!verdict.trust.Usable()) {
        switch (verdict.trust.refusal) {
        case TrustRefusal::Signature:
            log(q(texts::kLogSignatureRefused) + q(verdict.trust.reason));
            return stopWith(q(texts::kVersionFileSignatureError));
        case TrustRefusal::Validity: {
            log(q(texts::kLogVersionFileRefused) + q(verdict.trust.what + ": " + verdict.trust.reason));
            const bool tell = record.NoteStale(checkTime_);
            if (tell)
                log(q(texts::kLogStaleNoticeShown));
            return startInstalledClient(tell ? q(texts::kVersionFileStaleNotice) : QString());
        }
        default:
            log(q(texts::kLogVersionFileRefused) + q(verdict.trust.what + ": " + verdict.trust.reason));
            return stopWith(q(texts::kVersionFileOutdatedError));
        }
    }
    if (!verdict.remote) {
        // Comparing against a version file we cannot read would download and then reject every file.
        log(q(verdict.readError));
        return stopWith(q(texts::kVersionFileError));
    }
    if (verdict.wrongFolder) {
        log(q(texts::kLogVersionFileRefused) +
            q("names wgver " + verdict.remote->wgver + ", the platform data " + platform_.clientVersion));
        return stopWith(q(texts::kVersionFileOutdatedError));
    }
    // Kept only once taken: a refused file is asked for whole next time.
    fresh.signature = signature;
    if (fresh.Usable() && !listings_.keep(kVersionListing, fresh))
        log(q("version file answer not kept"));
    compareWithLocalClient(*verdict.remote);
}

void UpdateFlow::compareWithLocalClient(const RemoteVersion& remote) {
    show(q(texts::kBeginCheck));
    remote_ = remote;

    QString localExeDigest;
    QString localSwfDigest;
    try {
        localExeDigest = files_.sha256Of(clientPath(layout::kClientName));
        localSwfDigest = files_.sha256Of(clientPath(layout::kClientSwfName));
    } catch (const std::exception& e) {
        log(q(e.what()));
        show(q(texts::kLocalFileError));
    }
    need_ = compareVersions(remote_, localExeDigest.toStdString(), localSwfDigest.toStdString());

    if (!checkForUpdate || !need_.any()) {
        show(q(need_.any() ? texts::kSkipUpdate : texts::kVersionMatch));
        return startClient(clientPath(layout::kClientName));
    }
    log(q(texts::kLogFoundNewVersion));
    show(texts::foundNewVersionText(need_.exeDiffers, need_.swfDiffers));
    startDownloads();
}

void UpdateFlow::startInstalledClient(const QString& notice) {
    // Without a client there is nothing to go on with: the reason stays in the window.
    if (!files_.exists(clientPath(layout::kClientName)))
        return stopWith(q(texts::kVersionFileStaleError));
    show(q(texts::kSkipUpdate));
    startClient(clientPath(layout::kClientName), notice);
}

void UpdateFlow::startDownloads() {
    const std::string stamp = nowMs();
    queue_.clear();
    exeItem_ = swfItem_ = SIZE_MAX;
    if (need_.exeDiffers)
        exeItem_ = queue_.add(versionFolderUrl_ + "/" + layout::kClientName + "?version=" + stamp);
    if (need_.swfDiffers)
        swfItem_ =
            queue_.add(versionFolderUrl_ + "/" + layout::kClientSwfName + ".bin" + "?version=" + stamp);
    setStage(Stage::Downloading);
    for (size_t i = 0; i < queue_.items().size(); ++i)
        downloadItem(i);
}

QString UpdateFlow::stagedPath(size_t index) const {
    return clientPath(index == exeItem_ ? layout::kClientName : layout::kClientSwfName) + ".download";
}

void UpdateFlow::downloadItem(size_t index) {
    if (!queue_.beginTry(index))
        return;
    const QUrl address(q(queue_.item(index).url));
    // As sent: the client's name holds a space.
    const std::string url = address.toEncoded().toStdString();
    if (!address.isValid() || !isWebScheme(address)) {
        ResumableResult refused;
        refused.permanent = true;
        return itemFinished(index, refused);
    }
    const QString staged = files_.resolve(stagedPath(index));
    QDir().mkpath(QFileInfo(staged).absolutePath());
    ResumableOptions options;
    options.http.connectTimeoutMs = transferTimeoutMs_;
    options.http.lowSpeedSeconds = std::max(1, (transferTimeoutMs_ + 999) / 1000);
    options.http.lowSpeedBytes = 1;
    options.http.maxBodyBytes = static_cast<std::size_t>(limits_.clientFileBytes);
    options.http.maxRedirects = 5; // on to other web addresses only
    options.http.receiveBufferBytes = 512 * 1024;
    options.http.cancel = &cancelDownloads_;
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
                if (stage_ != Stage::Downloading || index >= queue_.items().size())
                    return;
                queue_.progress(index, static_cast<std::int64_t>(received),
                                total > 0 ? static_cast<std::int64_t>(total) : -1);
                showProgress();
            },
            Qt::QueuedConnection);
        return true;
    };
    downloads_.emplace_back([this, index, url, staged = staged.toStdString(), options] {
        ResumableResult result = DownloadResumableFile(url, staged, options);
        QMetaObject::invokeMethod(
            this, [this, index, result] { itemFinished(index, result); }, Qt::QueuedConnection);
    });
}

void UpdateFlow::itemFinished(size_t index, const ResumableResult& result) {
    if (stage_ != Stage::Downloading || index >= queue_.items().size())
        return;
    if (result.ok) {
        queue_.complete(index, stagedPath(index).toStdString(), static_cast<std::int64_t>(result.fileBytes));
    } else if (result.tooLarge) {
        log(texts::tooLargeLog(redactSecrets(queue_.item(index).url), limits_.clientFileBytes));
        queue_.giveUp(index); // the same answer again would be just as large
    } else if (queue_.fail(index)) {
        return downloadItem(index);
    }
    showProgress();
    if (!queue_.settled())
        return;
    if (queue_.failedUrls().empty())
        verifyAndStartClient();
    else
        reportFailedDownloads();
}

void UpdateFlow::showProgress() {
    view_.setProgress(queue_.weightedRatio());
}

void UpdateFlow::verifyAndStartClient() {
    show(q(texts::kDownloaded));
    view_.setProgress(1.0);
    bool failed = false;
    if (exeItem_ != SIZE_MAX)
        failed |= !verifyDownloaded(exeItem_, clientPath(layout::kClientName), remote_.exeSha256, true);
    if (swfItem_ != SIZE_MAX)
        failed |= !verifyDownloaded(swfItem_, clientPath(layout::kClientSwfName), remote_.swfSha256, false);
    if (failed) {
        view_.setWindowTitle(q(texts::kVerifyFailedTitle));
        return setStage(Stage::Failed);
    }
    startClient(clientPath(layout::kClientName));
}

bool UpdateFlow::verifyDownloaded(size_t index, const QString& relativePath, const std::string& remoteDigest,
                                  bool isExe) {
    const QString staged = q(queue_.item(index).file);
    try {
        files_.discard(relativePath);
        files_.moveFile(staged, relativePath);
        std::string localDigest = files_.sha256Of(relativePath).toStdString();
        if (!digestsEqual(localDigest, remoteDigest)) {
            show(q(isExe ? texts::kExeMismatch : texts::kSwfMismatch));
            log(isExe ? texts::exeMismatchLog(localDigest, remoteDigest)
                      : texts::swfMismatchLog(localDigest, remoteDigest));
            files_.discard(relativePath);
            return false;
        }
        // Only a program whose digest matched the version file becomes runnable.
        if (isExe)
            files_.makeExecutable(relativePath);
        return true;
    } catch (const std::exception& e) {
        show(q(isExe ? texts::kExeVerifyException : texts::kSwfVerifyException) + q(e.what()));
        // A half-written or unchecked file must not stay where the client is started from.
        try {
            files_.discard(relativePath);
        } catch (const std::exception& left) {
            log(q("unchecked file left in place: ") + q(left.what()));
        }
        return false;
    }
}

void UpdateFlow::reportFailedDownloads() {
    QString reason = q(texts::downloadErrorText(queue_.failedUrls()));
    show(reason);
    log(reason);
    setStage(Stage::Failed);
}

void UpdateFlow::startClient(const QString& relativePath, const QString& notice) {
    queue_.clear();
    exeItem_ = swfItem_ = SIZE_MAX;
    show(q(texts::kStartingClient));
    log(q(texts::kLogStartClient));
    QStringList arguments;
    if (!platform_.clientParamJson.empty()) {
        arguments << q(platform_.clientParamJson) << q(platformAddress_);
        log(q(texts::kLogStartArguments) + q(redactSecrets(platform_.clientParamJson)));
    } else {
        show(q(texts::kMissingPlatformParams));
    }
    QString program = files_.resolve(relativePath);
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(program).absolutePath());
    if (!process.startDetached()) {
        QString text = q(texts::kClientStartFailed) + process.errorString();
        show(text);
        log(text);
        return setStage(Stage::Failed);
    }
    setStage(Stage::ClientStarted);
    if (!notice.isEmpty())
        return show(notice);
    view_.quitApplication();
}

QString UpdateFlow::clientPath(const char* fileName) {
    return q(layout::kClientDir) + q(fileName);
}

void UpdateFlow::show(const QString& text) {
    view_.showInfo(text);
}

void UpdateFlow::stopWith(const QString& text) {
    show(text);
    setStage(Stage::Failed);
}

void UpdateFlow::setStage(Stage stage) {
    stage_ = stage;
    emit stageChanged(stage);
}

void UpdateFlow::fetch(const std::string& address, qint64 maxBytes, std::function<void(const Fetched&)> done,
                       std::function<void(qint64, qint64)> progress,
                       const std::vector<std::string>& headers) {
    const QUrl url(q(address));
    if (!url.isValid() || !isWebScheme(url)) {
        QTimer::singleShot(0, this, [done] { done(Fetched{}); });
        return;
    }
    HttpOptions options;
    options.connectTimeoutMs = transferTimeoutMs_;
    options.lowSpeedSeconds = std::max(1, (transferTimeoutMs_ + 999) / 1000);
    options.lowSpeedBytes = 1;
    // The announced length is refused before any of the body is read; an answer without one (or
    // one that lies) is cut off as soon as it grows past the limit.
    options.maxBodyBytes = static_cast<std::size_t>(std::max<qint64>(0, maxBytes));
    // On to other web addresses only: the client's files never come from anywhere else.
    options.maxRedirects = 5;
    options.headers = headers;
    options.cancel = &cancelDownloads_;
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
        if (result.ok && !result.notModified) {
            answer.body = QByteArray::fromStdString(result.body);
            answer.etag = result.etag;
            answer.lastModified = result.lastModified;
        }
        QMetaObject::invokeMethod(
            this,
            [this, address, maxBytes, done, answer] {
                if (answer.tooLarge)
                    log(texts::tooLargeLog(redactSecrets(address), maxBytes));
                done(answer);
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorvane::updater
