// The main of the test programs without a GUI: Google Test's own, in a working folder of the
// program's own.
#include "support/own_working_directory.h"

#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    quorvane::test::OwnWorkingDirectory workingDirectory(argc, argv);
    if (!workingDirectory.Ready()) {
        std::perror("no working folder of the test program's own");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
