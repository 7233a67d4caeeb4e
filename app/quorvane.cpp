/*
 * Hands the process's arguments to RunLauncher and returns its exit code.
 */
#include "app/launcher_main.h"

int main(int argc, char** argv) {
    return quorvane::RunLauncher(argc, argv);
}
