#pragma once

// The counts of a bundled data file (examples/), read as the frequency file
// reader takes them: the title line, then the counts of scores 0..N as
// numbers separated by blanks and line ends. For tests of the core, which
// reads no files.

#include <fstream>
#include <string>
#include <vector>

/// The counts of examples/<name>; empty when the file cannot be read.
inline std::vector<double> exampleCounts(const std::string& name) {
    std::ifstream file(std::string(TALVEN_EXAMPLES_DIR) + "/" + name);
    std::string title;
    std::getline(file, title);
    std::vector<double> counts;
    double count = 0;
    while (file >> count) {
        counts.push_back(count);
    }
    return counts;
}

/// A maximum of the log likelihood of a bundled data file, by class count.
struct KnownMaximum {
    int classes;
    double logLikelihood;
};

/// The maxima of twelve_items.dat for four and five classes (checked by
/// their gradient); each has a class of probability 0, which EM from the
/// usual start only approaches.
inline constexpr KnownMaximum TWELVE_ITEMS_MAXIMA[] = {{4, -996.9406152972}, {5, -996.9216120171}};
