#include "browser/flash_player.h"

#include "browser/flash_player_scheme.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>

namespace quorvane {

namespace {
Q_LOGGING_CATEGORY(flashLog, "quorvane.flash")

constexpr char kScriptName[] = "quorvane-flash-player";
constexpr char kHandlerName[] = "quorvaneFlashHandler";

QWebEngineScript DocumentStartScript(const QString& name, const std::string& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The player must see the page's own objects (its ExternalInterface calls reach them).
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QString::fromStdString(source));
    return script;
}

void RemoveScripts(QWebEngineScriptCollection* scripts, const QString& name) {
    for (const auto& script : scripts->find(name))
        scripts->remove(script);
}
} // namespace

void RegisterFlashPlayerScheme() {
    QWebEngineUrlScheme scheme(kFlashPlayerScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Secure: pages on https may load it; CORS: the player's scripts may fetch its files;
    // CSP ignored: an operator's content policy does not block the player.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled |
                    QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QString FlashPlayerDefaultDir() {
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    const std::string privateDir = PrivateFilesDirectoryFor(program);
    if (privateDir != DirectoryOf(program))
        return QString::fromStdString(privateDir) + "flashplayer";
    // Not beside the program: a build or an unpacked copy can be its own game directory, which
    // the resource helper writes.
    return QDir::cleanPath(QString::fromStdString(DirectoryOf(program)) + "../share/quorvane/flashplayer");
}

bool EnableFlashPlayer(QWebEngineProfile* profile, const FlashPlayerSettings& settings) {
    const QString dir = settings.playerDir.isEmpty() ? FlashPlayerDefaultDir() : settings.playerDir;
    // Pages fetch the loader only when they show a movie; a missing one is found here, so
    // that pages then see no player at all and take their own fallback.
    QFile loader(dir + "/ruffle.js");
    if (!loader.open(QIODevice::ReadOnly)) {
        qCWarning(flashLog) << "no Flash player at" << loader.fileName() << ":" << loader.errorString();
        return false;
    }
    loader.close();

    FlashPageConfig config;
    for (const auto& host : settings.allowedHosts)
        config.allowedHosts.push_back(host.toStdString());
    config.publicPath = std::string(kFlashPlayerScheme) + "://player/";

    auto* old = profile->findChild<FlashPlayerSchemeHandler*>(kHandlerName);
    if (old) {
        profile->removeUrlSchemeHandler(old);
        delete old;
    }
    auto* handler = new FlashPlayerSchemeHandler(
        dir, settings.allowedHosts,
        {{QString("/") + kFlashSocketProxiesFile,
          QByteArray::fromStdString(FlashSocketProxiesScript(settings.socketProxies))}},
        profile);
    handler->setObjectName(kHandlerName);
    profile->installUrlSchemeHandler(kFlashPlayerScheme, handler);

    // A game's sound starts with its movie, as it did with the plug-in.
    profile->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);

    auto* scripts = profile->scripts();
    RemoveScripts(scripts, kScriptName);
    scripts->insert(DocumentStartScript(kScriptName, FlashPlayerPageScript(config)));
    return true;
}

} // namespace quorvane
