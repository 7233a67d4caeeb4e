#pragma once
// The GUI test programs' one main (`gui_test_main.cpp`, linked by `quorvane_add_test(... GUI_MAIN)`):
// gtest, the offscreen platform and no engine sandbox unless the environment says otherwise, home,
// caches and temporary files in a fresh folder, and one application object for the whole program,
// made after every test is known and destroyed after the last. Listing the tests needs no display
// and makes none of it.
//
// A program that needs more before its application object exists (a URL scheme or switches the
// browser engine reads once, a known screen, values of its own) says so with a namespace-scope
// object in one of its sources:
//     const quorvane::test::BeforeApplication kScheme{[](const QString&) { RegisterFlashPlayerScheme(); }};
// and one whose application object is of another kind than QApplication with an ApplicationKind.
#include <QApplication>
#include <QString>
#include <functional>
#include <memory>

namespace quorvane::test {

// Run in the order of their objects' construction, after the fresh folder is in place; `home` is
// that folder, without a trailing slash.
using BeforeApplicationStep = std::function<void(const QString& home)>;
using ApplicationFactory = std::function<std::unique_ptr<QApplication>(int& argc, char** argv)>;

class BeforeApplication {
public:
    explicit BeforeApplication(BeforeApplicationStep step);
};

class ApplicationKind {
public:
    explicit ApplicationKind(ApplicationFactory make);
};

// Set by a test that starts its own program as a child with a HOME and TMPDIR of the child's own:
// the child keeps them (and still gets fresh caches and data).
inline constexpr char kOwnHomeVariable[] = "QUORVANE_TEST_OWN_HOME";

} // namespace quorvane::test
