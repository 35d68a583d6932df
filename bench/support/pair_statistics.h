#pragma once

#include <vector>

// Times of a program and its baseline, measured in pairs one right after the
// other, so that a load that comes and goes hits both sides of a pair alike.
struct SPairSummary {
    int pairs = 0;
    double measuredMedian = 0;  // of the measured program's times
    double baselineMedian = 0;  // of the baseline's times
    double ratioMedian = 0;     // of the pairs' ratios, measured over baseline
    double ratioLow = 0;        // 25th percentile of the pairs' ratios
    double ratioHigh = 0;       // 75th percentile of the pairs' ratios
    // The measured program's fastest time over the baseline's: what is left
    // when the machine's other work disturbed neither at least once.
    double fastestRatio = 0;
    double differenceMedian = 0;  // of the pairs' differences, measured minus baseline
    double differenceLow = 0;     // 25th percentile of the differences
    double differenceHigh = 0;    // 75th percentile of the differences
};

class CPairTimes {
public:
    void Add(double measured, double baseline);
    SPairSummary Summarise() const;

private:
    std::vector<double> m_measured;
    std::vector<double> m_baseline;
};

// The value below which the fraction `share` of the values lie (linear
// interpolation between neighbours); 0 for no values.
double Percentile(std::vector<double> values, double share);
