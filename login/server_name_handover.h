#pragma once
// Carries server names from lookup threads to the GUI thread. One instance lives on the
// GUI thread for the launcher's lifetime; the game window sets OnServerName. A lookup that
// answers after the instance is gone is dropped without touching anything.
#include "login/server_info.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace quorvane {

class ServerNameHandOver : public QObject {
public:
    explicit ServerNameHandOver(QObject* parent = nullptr);
    ~ServerNameHandOver() override;

    // Called on the GUI thread with the zone the lookup was made for and the name (one
    // line of plain text). Answers arrive in the order the lookups finish: the later wins.
    std::function<void(const std::string& zone, const std::string& name)> OnServerName;

    // A sink for TGetServerInfo, safe to call from any thread for as long as it is held.
    ServerNameSink Sink() const;

    // The instance made last and still alive (GUI thread only), or nullptr.
    static ServerNameHandOver* Instance();

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

// Starts one lookup for `zone` (by default `CurrentZone`) whose answer goes to the live
// hand-over instance. GUI thread only.
void StartServerNameLookup();
void StartServerNameLookup(const std::string& zone);

// Shows `name` as the window's caption and as the label's text, always as plain text.
// Either pointer may be null.
void ApplyServerNameTitle(QWidget* window, QLabel* titleLabel, const std::string& name);

} // namespace quorvane
