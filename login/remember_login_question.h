#pragma once
// The launcher's own small question over the portal after a login: "remember", "not now",
// "never for this site", drawn in the skin's colours. It asks without stopping anything: the
// portal stays usable while it shows.
#include <QFrame>

class QLabel;
class QPushButton;

namespace quorvane {

class RememberLoginQuestion : public QFrame {
    Q_OBJECT
public:
    enum class Answer { Remember, NotNow, Never };

    explicit RememberLoginQuestion(QWidget* parent);

    // Shows the question about `account` (an update of its password when `update`) at the top
    // of `area`, in the parent's coordinates.
    void Ask(const QString& account, bool update, const QRect& area);

    QPushButton* rememberButton() const { return remember_; }
    QPushButton* notNowButton() const { return notNow_; }
    QPushButton* neverButton() const { return never_; }
    QString text() const;

signals:
    void answered(quorvane::RememberLoginQuestion::Answer answer);

private:
    QLabel* text_ = nullptr;
    QPushButton* remember_ = nullptr;
    QPushButton* notNow_ = nullptr;
    QPushButton* never_ = nullptr;
};

} // namespace quorvane
