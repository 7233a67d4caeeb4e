#include "login/server_name_handover.h"

#include "base/failure_log.h"
#include "base/runtime_values.h"

#include <QLabel>
#include <QMetaObject>
#include <QWidget>
#include <mutex>

namespace quorvane {
namespace {
ServerNameHandOver* current = nullptr;
}

// Shared between the instance and every sink handed out. The instance clears `target`
// under the lock when it dies, so a sink either posts to a living object (Qt drops events
// still queued for an object when it is destroyed) or posts nothing.
struct ServerNameHandOver::Gate {
    std::mutex lock;
    ServerNameHandOver* target = nullptr;
};

ServerNameHandOver::ServerNameHandOver(QObject* parent) : QObject(parent), gate_(std::make_shared<Gate>()) {
    gate_->target = this;
    current = this;
}

ServerNameHandOver::~ServerNameHandOver() {
    {
        std::lock_guard<std::mutex> guard(gate_->lock);
        gate_->target = nullptr;
    }
    if (current == this)
        current = nullptr;
}

ServerNameSink ServerNameHandOver::Sink() const {
    std::shared_ptr<Gate> gate = gate_;
    return [gate](const std::string& zone, const std::string& name) {
        std::lock_guard<std::mutex> guard(gate->lock);
        ServerNameHandOver* target = gate->target;
        if (!target)
            return;
        QMetaObject::invokeMethod(
            target,
            [target, zone, name] {
                try {
                    if (target->OnServerName)
                        target->OnServerName(zone, name);
                } catch (...) {
                    LogCurrentFailure("showing the server name");
                }
            },
            Qt::QueuedConnection);
    };
}

ServerNameHandOver* ServerNameHandOver::Instance() {
    return current;
}

void StartServerNameLookup() {
    StartServerNameLookup(Runtime().CurrentZone);
}

void StartServerNameLookup(const std::string& zone) {
    TGetServerInfo::Input input = TGetServerInfo::FromProgram();
    input.zone = zone;
    ServerNameHandOver* handOver = ServerNameHandOver::Instance();
    TGetServerInfo::Start(std::move(input), handOver ? handOver->Sink() : ServerNameSink{});
}

void ApplyServerNameTitle(QWidget* window, QLabel* titleLabel, const std::string& name) {
    QString text = QString::fromStdString(name);
    if (window)
        window->setWindowTitle(text);
    if (titleLabel) {
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setText(text);
    }
}

} // namespace quorvane
