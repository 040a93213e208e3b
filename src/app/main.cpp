/*
 * Hands control to runProgram and returns its result as exit status.
 */
#include "app/program_driver.h"

int main() {
    return runProgram();
}
