/*
 * Gathers set-up steps and an optional application factory while static objects are built, then
 * runs headless defaults, fresh folders, the steps, the application and the tests in that order,
 * because environment values must stand before the application reads them.
 */
#include "support/gui_test_main.h"

#include "support/fresh_home.h"
#include "support/own_working_directory.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace quorvane::test {
namespace {

std::vector<BeforeApplicationStep>& Steps() {
    // Built on first use, so objects in other sources can register whatever the order of static
    // construction.
    static std::vector<BeforeApplicationStep> steps;
    return steps;
}

ApplicationFactory& Factory() {
    static ApplicationFactory make;
    return make;
}

} // namespace

BeforeApplication::BeforeApplication(BeforeApplicationStep step) {
    Steps().push_back(std::move(step));
}

ApplicationKind::ApplicationKind(ApplicationFactory make) {
    Factory() = std::move(make);
}

} // namespace quorvane::test

int main(int argc, char** argv) {
    return quorvane::test::RunTestsInOwnWorkingDirectory(argc, argv, [&] {
        if (GTEST_FLAG_GET(list_tests))
            return RUN_ALL_TESTS();
        quorvane::test::UseHeadlessDefaults();
        QTemporaryDir home;
        quorvane::test::UseFreshHome(home.path(),
                                     !qEnvironmentVariableIsSet(quorvane::test::kOwnHomeVariable));
        for (const auto& step : quorvane::test::Steps())
            step(home.path());
        const auto& make = quorvane::test::Factory();
        // Declared after the folder, so destroyed before it is removed.
        std::unique_ptr<QApplication> app =
            make ? make(argc, argv) : std::make_unique<QApplication>(argc, argv);
        return RUN_ALL_TESTS();
    });
}
