// The main of the test programs without a GUI: Google Test's own, in a working folder of the
// program's own.
#include "support/own_working_directory.h"

int main(int argc, char** argv) {
    return quorvane::test::RunTestsInOwnWorkingDirectory(argc, argv, [] { return RUN_ALL_TESTS(); });
}
