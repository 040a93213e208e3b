#pragma once

#include "console/sequential_file.h"
#include "estimation/model_values.h"

/// Reads 2C values (C of 1..MAX_CLASSES) from the open file (first the C prevalences, then the C
/// probabilities; a negative value leaves its parameter free) into the design
/// of C classes with its fixed values and counts, and closes the file (also
/// when it is refused); the design derives the last prevalence when C - 1 are
/// fixed. Refused: a value above 1 (as soon as it is read),
/// fixed prevalences summing to more than 1, all C prevalences given and
/// summing to less than 1, and the failures of reading a number. FIDELITY 7
Reading<ClassDesign> readConstraintFile(SequentialFile& file, int classes);
