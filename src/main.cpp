#include "app/program_driver.h"
#include "cli/command_dispatch.h"

// With no arguments the interactive program; anything else is the command line.
int main(int argc, char** argv) {
    if (argc > 1) {
        return runCommandLine(argc, argv);
    }
    return runProgram();
}
