#pragma once

// The results report of the example run (N = 4, C = 2, the counts
// 30 20 15 20 15, 42 passes), as lines without their line ends. The class
// rows of section 2 are left to each test: they carry the standard errors,
// which the tests set or estimate differently.

#include <string>
#include <vector>

/// The lines of the example report.
using ReportLines = std::vector<std::string>;

/// The title lines, up to the date line.
inline const ReportLines EXAMPLE_REPORT_TITLE = {
    "               TALVEN -- ESTIMATE A MIXTURE OF BINOMIALS     ",
    "",
    "",
    "Run title:  Four raters, clinic sample",
    "            2 Latent Class Model",
    "",
    "",
};

/// Section 1 and the two empty lines after it.
inline const ReportLines EXAMPLE_REPORT_SECTION_1 = {
    "1.  Observed and Expected Frequencies and Proportions",
    "",
    "     Number",
    "     of pos      Obs       Obs        Exp        Exp ",
    "    outcomes     freq      prop       freq       prop",
    "    --------    -----     -----     --------    -----",
    "      ( 0)         30     .3000        29.88    .2988",
    "      ( 1)         20     .2000        20.28    .2028",
    "      ( 2)         15     .1500        14.50    .1450",
    "      ( 3)         20     .2000        20.64    .2064",
    "      ( 4)         15     .1500        14.70    .1470",
    "",
    "     Cases =       100",
    "     Iterations =   42",
    "",
    "",
};

/// Section 2 up to its first class row.
inline const ReportLines EXAMPLE_REPORT_SECTION_2_HEADING = {
    "2.  Parameter Estimates and Standard Errors",
    "",
    "     Latent    Preva     Std      Prob -     Std      Prob +     Std ",
    "      class    lence    error    outcome    error    outcome    error",
    "     ------   ------   ------    -------   ------    -------   ------",
};

/// Section 3 and the two empty lines after it.
inline const ReportLines EXAMPLE_REPORT_SECTION_3 = {
    "3.  Model Fit Information",
    "",
    "     Total number of model parameters:         3",
    "     Number of independent, free parameters:   3",
    "",
    "     Degrees of freedom:                       1",
    "     Pearson chi-square:                       0.048 (0.827)",
    "     LR chi-square:                            0.048 (0.827)",
    "",
    "     Null model LR chi-square:                66.007",
    "     Normed fit index:                         0.999",
    "",
    "     Log likelihood:                        -157.434",
    "     -2 * Log likelihood:                    314.9",
    "     AIC:                                    320.9",
    "     SBC:                                    328.7",
    "",
    "",
};

/// Section 4 and the two empty lines that end the report.
inline const ReportLines EXAMPLE_REPORT_SECTION_4 = {
    "4.  Classification Probabilities",
    "",
    "                                   Probability case belongs to ",
    "     Number of positive                   latent class:        ",
    "         outcomes                  1        2",
    "     ------------------         ------   ------  ",
    "             0                  0.9931   0.0069",
    "             1                  0.8815   0.1185",
    "             2                  0.2785   0.7215",
    "             3                  0.0196   0.9804",
    "             4                  0.0010   0.9990",
    "",
    "",
};
