#pragma once

#include <QString>

namespace quorvane::updater {

// What the update sequence needs of its window. The real window is UpdateWindow; tests record.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual QString WindowTitle() const = 0;
    virtual void SetWindowTitle(const QString& title) = 0;
    // The text field under the bar.
    virtual void ShowInfo(const QString& text) = 0;
    // Completion between 0 and 1; the window turns it into the bar mask's width.
    virtual void SetProgress(double ratio) = 0;
    virtual void QuitApplication() = 0;
};

} // namespace quorvane::updater
