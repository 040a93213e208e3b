#include "estimation/case_cells.h"

#include <algorithm>

int largestTrials(const std::vector<CasesCell>& cells) {
    int largest = 0;
    for (const CasesCell& cell : cells) {
        largest = std::max(largest, cell.trials);
    }
    return largest;
}

double totalCases(const std::vector<CasesCell>& cells) {
    double total = 0;
    for (const CasesCell& cell : cells) {
        total += cell.cases;
    }
    return total;
}
