// The remembered-login question and the boss key: out of sight while the launcher is hidden,
// back unanswered when it shows again, never brought back once answered or withdrawn.
#include "login/remember_login_question.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(RememberLoginQuestion, ConcealedWithTheLauncherAndBackOnlyWhileUnanswered) {
    RememberLoginQuestion question;
    question.Ask("ann", false, {400, 100});
    ASSERT_TRUE(question.isVisible());

    question.SetConcealed(true);
    EXPECT_FALSE(question.isVisible());
    question.SetConcealed(false);
    EXPECT_TRUE(question.isVisible()) << "still unanswered: it comes back";

    question.SetConcealed(true);
    question.Ask("bob", true, {400, 100});
    EXPECT_FALSE(question.isVisible()) << "asked while hidden: it waits for the launcher";
    question.SetConcealed(false);
    EXPECT_TRUE(question.isVisible());
    EXPECT_NE(question.Text().indexOf("bob"), -1);

    question.NotNowButton()->click();
    EXPECT_FALSE(question.isVisible());
    question.SetConcealed(true);
    question.SetConcealed(false);
    EXPECT_FALSE(question.isVisible()) << "answered: nothing comes back";

    question.Ask("ann", false, {400, 100});
    question.Withdraw();
    question.SetConcealed(true);
    question.SetConcealed(false);
    EXPECT_FALSE(question.isVisible()) << "withdrawn: nothing comes back";
}

} // namespace
} // namespace quorvane
