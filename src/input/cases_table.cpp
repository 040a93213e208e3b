/*
 * Scans a table's cells for their largest trials and their summed cases.
 */
#include "input/cases_table.h"

#include <algorithm>

int largestTrials(const CasesTable& table) {
    int largest = 0;
    for (const CasesCell& cell : table.cells) {
        // Trials of 3, 7 and 5 leave 7, whatever their order.
        largest = std::max(largest, cell.trials);
    }
    return largest;
}

double totalCases(const CasesTable& table) {
    double total = 0;
    for (const CasesCell& cell : table.cells) {
        total += cell.cases;
    }
    return total;
}
