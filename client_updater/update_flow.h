#pragma once

#include "client_updater/app_files.h"
#include "client_updater/client_layout.h"
#include "client_updater/download_hosts.h"
#include "client_updater/download_limits.h"
#include "client_updater/download_queue.h"
#include "client_updater/kept_listings.h"
#include "client_updater/platform_params.h"
#include "client_updater/update_view.h"
#include "client_updater/updater_log.h"
#include "client_updater/updater_texts.h"
#include "client_updater/version_check.h"
#include "client_updater/version_signature.h"
#include "platform/resumable_download.h"
#include "update/update_trust.h"

#include <QObject>
#include <QStringList>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace quorvane::updater {

// The update sequence: platform data, version file, download and verification of what differs, start
// of the client. Each stage that fails leaves its text in the window and stops; only a started client
// ends the program.
class UpdateFlow : public QObject {
    Q_OBJECT
public:
    enum class Stage {
        kStarted,
        kLoadingPlatformData,
        kLoadingVersionFile,
        kDownloading,
        kClientStarted,
        kFailed, // stopped with a failure text or title; the window stays open
    };

    // Sets the window title, clears the previous log and shows the start text. The version file must be
    // signed with a current release key (when the build has an update key): the build's own, or those
    // the key listings name (the chain the launcher keeps, brought up to date from the site's
    // listings before each check).
    UpdateFlow(UpdateView& view, QString appDir, QObject* parent = nullptr);
    // Cancels the client downloads still running and waits for them.
    ~UpdateFlow() override;

    // Arguments without the program name.
    void Start(const QStringList& arguments);

    Stage GetStage() const { return stage_; }

    // Seconds of silence after which a request counts as failed.
    void SetTransferTimeout(int milliseconds) { transferTimeoutMs_ = milliseconds; }
    void SetDownloadLimits(const DownloadLimits& limits) { limits_ = limits; }
    // The pause before a client file's second request after a failed one (each later one doubles).
    void SetFirstRetryPause(std::chrono::milliseconds pause) { firstRetryPause_ = pause; }
    // Base64 of the Ed25519 key the version file must be signed with; empty: unsigned updates.
    void SetUpdatePublicKey(const std::string& base64) { updateKey_ = base64; }

signals:
    void stageChanged(Stage stage);

private:
    void LoadPlatformData(const std::string& platformAddress, const std::string& machineKey);
    // Asks for the platform data, on the condition that it changed since `kept` when there is one.
    void FetchPlatformData();
    // False when the platform data cannot be used (the stage then stops, unless `quiet`).
    bool PlatformDataLoaded(const std::string& body);
    void LoadVersionFile();
    // Brings the release keys up to date from the site's key listings (update/key_listing_walk.h),
    // then asks for the version file.
    void TakeKeyListings();
    void AskForVersionFile();
    // Asks for the version file, on the condition that it changed since `kept` when there is one;
    // a 304 reuses the kept file and signature once the trust rule takes them again.
    void FetchVersionFile(const std::string& address, const std::optional<KeptAnswer>& kept);
    void LoadVersionSignature(const QByteArray& versionFile, const std::string& stamp, KeptAnswer fresh);
    void CheckVersionFile(const QByteArray& versionFile, const std::optional<std::string>& signature,
                          KeptAnswer fresh);
    // `versionFile`: the bytes the release listing must name.
    void CompareWithLocalClient(const RemoteVersion& remote, const std::string& versionFile);
    // Asks for the release listing beside the version file and its signature; the update goes on
    // only when the listing lets it (client_updater/release_gate.h).
    void AskForReleaseListing();
    void TakeReleaseGate(const std::optional<std::string>& listing,
                         const std::optional<std::string>& signature);
    // The version file was refused for its validity, or the release listing holds the update back:
    // the installed client starts as it is, with
    // `notice` left in the window when the person is to be told (the window then stays open).
    // Without an installed client, `missingText` stays in the window.
    void StartInstalledClient(const QString& notice, const char* missingText = texts::kVersionFileStaleError);
    void StartDownloads();
    void DownloadItem(size_t index);
    void ItemFinished(size_t index, const ResumableResult& result);
    // Whether a client file that arrived whole from a host before the last has the version file's
    // digest (the last host's is checked where the file is put in place, as with a single host).
    bool StagedDigestMatches(size_t index);
    // The item's host failed (`problem`, logged with the host): the item is asked of the next host,
    // from the start.
    void TryNextHost(size_t index, const std::string& problem);
    // Where an item's file waits, whole but unchecked, between its download and its check
    // (relative to the application directory); its partial form lies beside it.
    QString StagedPath(size_t index) const;
    void ShowProgress();
    void VerifyAndStartClient();
    bool VerifyDownloaded(size_t index, const QString& relativePath, const std::string& remoteDigest,
                          bool isExe);
    void ReportFailedDownloads();
    // "download hosts: ..." once the files are settled, when there is more than one host.
    void LogHostSummary();
    // With a `notice`, the window keeps it on show after the client has started and stays open.
    void StartClient(const QString& relativePath, const QString& notice = {});
    static QString ClientPath(const char* fileName);

    void Show(const QString& text);
    void Show(const std::string& text) { Show(QString::fromStdString(text)); }
    void Log(const QString& text) { logger_.Log(text); }
    void Log(const std::string& text) { logger_.Log(QString::fromStdString(text)); }
    void StopWith(const QString& text);
    void SetStage(Stage stage);

    // The outcome of one GET: the body, or ok = false on any failure (transport error, an answer other
    // than 2xx, an address that is neither http nor https, an answer larger than its limit).
    struct Fetched {
        bool ok = false;
        bool tooLarge = false;
        QByteArray body;
        // A 304 to a conditional request: ok, with no body.
        bool notModified = false;
        long status = 0; // 0 when no answer arrived
        std::string etag;
        std::string lastModified;
    };
    // The options of every request: its silence timeout, its size limit, redirects, cancellation.
    HttpOptions RequestOptions(qint64 maxBytes);
    // GET with progress; an answer longer than maxBytes is cut off, logged, and fails. `headers`
    // ("Name: value") go with the request.
    void Fetch(const std::string& url, qint64 maxBytes, std::function<void(const Fetched&)> done,
               std::function<void(qint64 received, qint64 total)> progress = {},
               const std::vector<std::string>& headers = {});

    UpdateView& view_;
    QString appDir_;
    UpdaterLog logger_;
    AppFiles files_;
    std::string platformAddress_; // with the machine key in place
    PlatformParams platform_;     // empty until the platform data is loaded
    int transferTimeoutMs_ = 30000;
    std::chrono::milliseconds firstRetryPause_ = ResumableOptions().firstRetryPause;
    DownloadLimits limits_;
    std::string updateKey_;
    ReleaseKeys releaseKeys_; // the keys the version file is judged by, set at each check
    KeptListings listings_;
    Stage stage_ = Stage::kStarted;

    // The version check's one moment (seconds since 1970, UTC), for the kept and the fresh file alike.
    std::int64_t checkTime_ = 0;
    std::string versionFolderUrl_;
    RemoteVersion remote_;
    std::string versionFile_; // the taken version file's bytes
    UpdateNeed need_;
    bool checkForUpdate_ = true;
    QString gameName_;
    DownloadQueue queue_;
    size_t exeItem_ = SIZE_MAX;
    size_t swfItem_ = SIZE_MAX;
    DownloadHosts hosts_{"", {}};
    // Per queue item: its address on the first host, and the host it is asked of now.
    std::vector<std::string> itemUrls_;
    std::vector<size_t> itemHosts_;
    // The client files download on threads of their own, resuming after a dropped connection.
    std::atomic<bool> cancelDownloads_{false};
    std::vector<std::thread> downloads_;
};

} // namespace quorvane::updater
