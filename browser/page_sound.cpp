/*
 * Silence records each page's mute state in earlier_ before muting it, and Restore plays that list
 * back and empties it, so the next silence records afresh. Pages are held weakly: one deleted
 * meanwhile is skipped.
 */
#include "browser/page_sound.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QWidget>
#include <algorithm>

namespace quorvane {

void PageSound::Silence(const QList<QWebEnginePage*>& pages) {
    silenced_ = true;
    for (QWebEnginePage* page : pages) {
        // Recording a page twice would store our own mute as its earlier state.
        const bool known = std::any_of(earlier_.begin(), earlier_.end(),
                                       [page](const Earlier& e) { return e.page == page; });
        if (known)
            continue;
        earlier_.push_back({page, page->isAudioMuted()});
        page->setAudioMuted(true);
    }
}

void PageSound::Restore() {
    for (const Earlier& e : earlier_)
        if (e.page)
            e.page->setAudioMuted(e.muted);
    earlier_.clear();
    silenced_ = false;
}

QList<QWebEnginePage*> ApplicationPages() {
    QList<QWebEnginePage*> pages;
    for (QWidget* window : QApplication::topLevelWidgets())
        pages += window->findChildren<QWebEnginePage*>();
    return pages;
}

} // namespace quorvane
