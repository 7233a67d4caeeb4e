#pragma once
// Carries server names from lookup threads to the GUI thread. The launcher session owns one
// instance for its lifetime and shows what it emits. A lookup that answers after the instance
// is gone is dropped without touching anything.
#include "login/server_info.h"

#include <QObject>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QWidget;

namespace quorvane {

class ServerNameHandOver : public QObject {
    Q_OBJECT
public:
    explicit ServerNameHandOver(QObject* parent = nullptr);
    ~ServerNameHandOver() override;

    // A sink for ServerNameLookup, safe to call from any thread for as long as it is held.
    ServerNameSink Sink() const;

    // Starts one lookup for `zone` whose answer comes back through this instance.
    void StartLookup(const std::string& zone);

signals:
    // On the GUI thread with the zone the lookup was made for and the name (one line of plain
    // text). Answers arrive in the order the lookups finish: the later wins.
    void serverNameArrived(const QString& zone, const QString& name);

private:
    struct Gate;
    std::shared_ptr<Gate> gate_;
};

// Shows `name` as the window's caption and as the label's text, always as plain text.
// Either pointer may be null.
void ApplyServerNameTitle(QWidget* window, QLabel* titleLabel, const std::string& name);

} // namespace quorvane
