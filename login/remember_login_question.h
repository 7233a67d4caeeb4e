#pragma once
// The launcher's own small question after a login: "remember", "not now", "never for this
// site", drawn in the skin's colours, a window of its own above the portal's place. It asks
// without stopping anything and takes no keys: a portal that hands the game off at its login
// button hides the login window, and the question stays above the game until answered.
#include <QFrame>

class QLabel;
class QPushButton;

namespace quorvane {

class RememberLoginQuestion : public QFrame {
    Q_OBJECT
public:
    enum class Answer { kRemember, kNotNow, kNever };

    // The window's fixed size; its buttons sit at fixed places in it, so a person (and a desk
    // test) finds them where they were.
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 40;

    RememberLoginQuestion();

    // Shows the question about `account` (an update of its password when `update`) with its
    // top edge centred on `topCentre` (screen coordinates).
    void Ask(const QString& account, bool update, const QPoint& topCentre);
    // Out of sight while the boss key hides the launcher, and back, still unanswered, after.
    void SetConcealed(bool concealed);
    // Taken back unanswered (the logins it is about were forgotten).
    void Withdraw();

    QPushButton* RememberButton() const { return remember_; }
    QPushButton* NotNowButton() const { return notNow_; }
    QPushButton* NeverButton() const { return never_; }
    QString Text() const;

signals:
    void answered(quorvane::RememberLoginQuestion::Answer answer);

private:
    QLabel* text_ = nullptr;
    QPushButton* remember_ = nullptr;
    QPushButton* notNow_ = nullptr;
    QPushButton* never_ = nullptr;
    bool asking_ = false;
    bool concealed_ = false;
};

} // namespace quorvane
