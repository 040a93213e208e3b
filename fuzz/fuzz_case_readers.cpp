// The ratings and trials table readers over arbitrary text. The first byte
// chooses the reader, the id column (none, a number or a name) and the
// separator (the first line's, or one forced); the rest is the file. A table read holds only cells
// a file could give (and, of ratings, the rows that add up to them); a refusal says what was wrong.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz_support.h"
#include "input/ratings_file.h"
#include "input/trials_limit.h"
#include "input/trials_table_file.h"

namespace {

/// The id columns the first byte chooses from.
const char* const ID_COLUMNS[] = {"", "1", "2", "id", "a"};

/// The separators the first byte chooses from; none: the first line's.
const std::optional<FieldSeparator> SEPARATORS[] = {std::nullopt, FieldSeparator::COMMA,
                                                    FieldSeparator::SEMICOLON, FieldSeparator::TAB,
                                                    FieldSeparator::BLANKS};

/// Cells in order of trials, then positives, each pair once, as a file can give them.
void checkTable(const CasesTable& table, bool ratings) {
    FUZZ_CHECK(!table.cells.empty());
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
        const CasesCell& cell = table.cells[i];
        FUZZ_CHECK(cell.trials >= 1 && cell.positives >= 0 && cell.positives <= cell.trials);
        FUZZ_CHECK(cell.trials <= MOST_TRIALS);
        FUZZ_CHECK(cell.cases >= 0 && std::isfinite(cell.cases));
        if (i > 0) {
            const CasesCell& last = table.cells[i - 1];
            FUZZ_CHECK(last.trials < cell.trials ||
                       (last.trials == cell.trials && last.positives < cell.positives));
        }
        if (ratings) {
            FUZZ_CHECK(cell.trials <= table.trialColumns && cell.cases >= 1);
        }
    }
    FUZZ_CHECK(table.casesWithoutRating >= 0);
    FUZZ_CHECK(ratings || table.casesWithoutRating == 0);
    // Every row of ratings keeps its own (n, k), and they add up to the
    // cells: the cases with trials, and the rows without a rating.
    FUZZ_CHECK(ratings || table.cases.empty());
    FUZZ_CHECK(table.caseIds.empty() || table.caseIds.size() == table.cases.size());
    long unrated = 0;
    double rated = 0;
    for (const RatedCase& row : table.cases) {
        FUZZ_CHECK(row.trials >= 0 && row.trials <= table.trialColumns);
        FUZZ_CHECK(row.positives >= 0 && row.positives <= row.trials);
        unrated += row.trials == 0 ? 1 : 0;
        rated += row.trials > 0 ? 1 : 0;
    }
    FUZZ_CHECK(!ratings || unrated == table.casesWithoutRating);
    FUZZ_CHECK(!ratings || rated == totalCases(table));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool ratings = data[0] % 2 == 0;
    ReadOptions options;
    options.idColumn = ID_COLUMNS[(data[0] / 2) % 5];
    options.separator = SEPARATORS[(data[0] / 10) % 5];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const Reading<CasesTable> reading =
        ratings ? readRatingsText("f", text, options) : readTrialsTableText("f", text, options);
    if (reading.ok()) {
        checkTable(reading.value, ratings);
    } else {
        FUZZ_CHECK(!readFailureLine(reading.failure).empty() &&
                   reading.failure.context.fileName == "f");
        FUZZ_CHECK(reading.failure.context.line >= 0);
    }
    return 0;
}
