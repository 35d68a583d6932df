#pragma once

#include <vector>

// Times of the server and the bare loop, measured in pairs one right after the
// other, so that a load that comes and goes hits both sides of a pair alike.
struct SPairSummary {
    int pairs = 0;
    double serverMedian = 0;  // of the server's times
    double bareMedian = 0;    // of the bare loop's times
    double ratioMedian = 0;   // of the pairs' ratios, server over bare loop
    double ratioLow = 0;      // 25th percentile of the pairs' ratios
    double ratioHigh = 0;     // 75th percentile of the pairs' ratios
    // The server's fastest time over the bare loop's: what is left when the
    // machine's other work disturbed neither at least once.
    double fastestRatio = 0;
};

class CPairTimes {
public:
    void Add(double server, double bare);
    SPairSummary Summarise() const;

private:
    std::vector<double> m_server;
    std::vector<double> m_bare;
};

// The value below which the fraction `share` of the values lie (linear
// interpolation between neighbours); 0 for no values.
double Percentile(std::vector<double> values, double share);
