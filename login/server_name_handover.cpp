#include "login/server_name_handover.h"

#include <QLabel>
#include <QMetaObject>
#include <QWidget>
#include <mutex>

namespace quorvane {

// Shared between the instance and every sink handed out. The instance clears `target`
// under the lock when it dies, so a sink either posts to a living object (Qt drops events
// still queued for an object when it is destroyed) or posts nothing.
struct ServerNameHandOver::Gate {
    std::mutex lock;
    ServerNameHandOver* target = nullptr;
};

ServerNameHandOver::ServerNameHandOver(QObject* parent) : QObject(parent), gate_(std::make_shared<Gate>()) {
    gate_->target = this;
}

ServerNameHandOver::~ServerNameHandOver() {
    {
        std::lock_guard<std::mutex> guard(gate_->lock);
        gate_->target = nullptr;
    }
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
            [target, zone = QString::fromStdString(zone), name = QString::fromStdString(name)] {
                emit target->serverNameArrived(zone, name);
            },
            Qt::QueuedConnection);
    };
}

void ServerNameHandOver::StartLookup(const std::string& zone) {
    ServerNameLookup::Start(ServerNameLookup::FromProgram(zone), Sink());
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
