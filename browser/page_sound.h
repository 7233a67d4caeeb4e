#pragma once
// PageSound: the boss key's silence. Mutes a set of pages at once and gives each its own
// earlier mute state back when the silence ends, so a page the player had muted stays muted.
#include <QList>
#include <QPointer>
#include <vector>

class QWebEnginePage;

namespace quorvane {

class PageSound {
public:
    // Mutes every page of `pages`; a page already silenced by this keeps the state it had
    // before the first call. Pages made while the silence lasts are added by a later call.
    void Silence(const QList<QWebEnginePage*>& pages);
    // Every silenced page that still exists gets its earlier mute state back.
    void Restore();
    bool Silenced() const { return silenced_; }

private:
    struct Earlier {
        QPointer<QWebEnginePage> page;
        bool muted = false;
    };
    std::vector<Earlier> earlier_;
    bool silenced_ = false;
};

// The pages of every browser control in the application's windows.
QList<QWebEnginePage*> ApplicationPages();

} // namespace quorvane
