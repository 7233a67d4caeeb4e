// The first key or mouse button pressed in the watched window, in any widget of it, calls back once;
// input elsewhere, or events that are not a press, do not.
#include "app/first_input_watch.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quorvane {
namespace {

TEST(FirstInputWatch, CallsBackOnceAtTheFirstPressInItsWindow) {
    QWidget watched;
    auto* field = new QLineEdit(&watched);
    auto* layout = new QVBoxLayout(&watched);
    layout->addWidget(field);
    QWidget other;
    auto* otherField = new QLineEdit(&other);
    watched.show();
    other.show();

    struct Case {
        const char* name;
        std::function<void()> input;
        int calls;
    };
    int calls = 0;
    FirstInputWatch watch(&watched, [&calls] { ++calls; });
    const Case cases[] = {
        {"a key in another window", [&] { QTest::keyClick(otherField, Qt::Key_A); }, 0},
        {"the mouse moved over the window", [&] { QTest::mouseMove(field, QPoint(3, 3)); }, 0},
        {"a key released without its press", [&] { QTest::keyRelease(field, Qt::Key_A); }, 0},
        {"a click in a field of the window", [&] { QTest::mouseClick(field, Qt::LeftButton); }, 1},
        {"typing afterwards", [&] { QTest::keyClicks(field, "demo"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.input();
        EXPECT_EQ(calls, c.calls);
    }

    int keyCalls = 0;
    FirstInputWatch keys(&watched, [&keyCalls] { ++keyCalls; });
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(keyCalls, 1);
}

} // namespace
} // namespace quorvane
