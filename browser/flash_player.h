#pragma once
// The bundled Flash player (an emulator running in the page as WebAssembly) for the
// operator's own pages: <object>/<embed> SWF content of those pages plays without the page
// knowing, and pages that look for a Flash plug-in find one ("Shockwave Flash 32.0 r0").
//
// Use:
//   int main(int argc, char** argv) {
//       quorvane::RegisterFlashPlayerScheme();      // before the application object
//       QApplication app(argc, argv);
//       quorvane::FlashPlayerSettings flash;
//       flash.allowedHosts = {"portal.example:80", "content.example"};
//       flash.socketProxies = {quorvane::HelperSocketProxy(8485, secret)};
//       quorvane::EnableFlashPlayer(quorvane::BrowserView::ApplicationProfile(), flash);
//
// The player's files are served by the launcher itself from a folder of its installation
// (FlashPlayerDefaultDir()), through the "quorvane-flash" scheme, only to documents of the
// allowed hosts; nothing is downloaded at run time. All calls belong to the GUI thread.
#include "browser/flash_player_script.h"

#include <QString>
#include <QStringList>
#include <vector>

class QWebEngineProfile;

namespace quorvane {

struct FlashPlayerSettings {
    // "host" or "host:port" of every site whose pages get the player: the portal, the content
    // server, the hosts the game boot hands off to.
    QStringList allowedHosts;
    // TCP destinations the movies may reach with flash.net.Socket, each through its WebSocket.
    std::vector<FlashSocketProxy> socketProxies;
    // Folder of the player's files; empty: FlashPlayerDefaultDir().
    QString playerDir;
};

// Scheme of the player's files. Must be registered before the application object exists.
inline constexpr char kFlashPlayerScheme[] = "quorvane-flash";

// Registers the scheme with the browser engine. Call once, before QApplication.
void RegisterFlashPlayerScheme();

// The player's folder: "<private files folder>/flashplayer" for an installed program
// (/usr/lib/quorvane/flashplayer), else "<program folder>/../share/quorvane/flashplayer" (a build
// tree or an unpacked copy), never inside the program's folder, which may be the game directory.
QString FlashPlayerDefaultDir();

// Installs the player into every page of `profile` whose host is allowed. Returns false when
// the player's files are missing or unreadable (logged; pages then see no Flash player and
// take their own fallback). A second call for the same profile replaces the settings.
bool EnableFlashPlayer(QWebEngineProfile* profile, const FlashPlayerSettings& settings);

} // namespace quorvane
