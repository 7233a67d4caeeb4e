#pragma once
// StoppedPage: the launcher's own page over a browser whose renderer process ended, in the
// skin's colours: what stopped and why, and the buttons that lead on. It is a widget of the
// launcher, not a web page, so no page of any origin can reach, click or imitate its buttons.
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace quorvane {

class StoppedPage : public QWidget {
public:
    using Button = std::pair<QString, std::function<void()>>;

    explicit StoppedPage(QWidget* parent);

    // Covers `area` of the parent with `text` and `buttons` (their labels and what a click does),
    // above the browser it stands for.
    void ShowOver(const QRect& area, const QString& text, std::vector<Button> buttons);
    QString Text() const;
    // The buttons shown now, in order.
    std::vector<QPushButton*> Buttons() const { return buttons_; }

private:
    QLabel* text_ = nullptr;
    QHBoxLayout* row_ = nullptr;
    std::vector<QPushButton*> buttons_;
};

} // namespace quorvane
