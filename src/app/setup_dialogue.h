#pragma once

#include <string>

#include "console/sequential_file.h"
#include "estimation/model_values.h"
#include "input/frequency_file.h"

/// The files a run names in its dialogue.
struct RunFiles {
    DataFile data;            ///< open from its question until the counts are read
    std::string resultsName;  ///< the answer to the second question
    SequentialFile results;   ///< open from the dialogue until the report is written
};

/// What the dialogue settles: the run's title, table and design.
struct RunSetup {
    std::string title;   ///< line 1 of the data file
    ScoreTable table;    ///< the counts of the N trials
    ClassDesign design;  ///< the classes and what a constraint file fixes
};

/// The title box, then "Press any key to continue...".
void showTitleBox();
/// The whole setup dialogue: files, design, constraints, then the fixed part
/// of the iteration screen. False on the quiet end (an answer below 1).
bool runSetupDialogue(RunFiles& files, RunSetup& setup);
