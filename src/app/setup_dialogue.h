#pragma once

#include <string>

#include "console/sequential_file.h"
#include "input/frequency_file.h"

/// The files a run names in its dialogue.
struct RunFiles {
    DataFile data;            ///< open from its question until the counts are read
    std::string resultsName;  ///< the answer to the second question
    SequentialFile results;   ///< open from the dialogue until the report is written
};

/// The title box, then "Press any key to continue...".
void showTitleBox();
/// The whole setup dialogue: files, design, constraints, then the fixed part
/// of the iteration screen. False on the quiet end (an answer below 1).
bool runSetupDialogue(RunFiles& files);
