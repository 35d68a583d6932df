#include "bench/support/pair_statistics.h"

#include <algorithm>

double Percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const double position = share * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    const size_t above = std::min(below + 1, values.size() - 1);
    const double weight = position - static_cast<double>(below);
    return values[below] * (1 - weight) + values[above] * weight;
}

void CPairTimes::Add(double measured, double baseline) {
    m_measured.push_back(measured);
    m_baseline.push_back(baseline);
}

SPairSummary CPairTimes::Summarise() const {
    std::vector<double> ratios;
    std::vector<double> differences;
    for (size_t i = 0; i < m_measured.size(); ++i) {
        if (m_baseline[i] > 0) {
            ratios.push_back(m_measured[i] / m_baseline[i]);
        }
        differences.push_back(m_measured[i] - m_baseline[i]);
    }
    SPairSummary summary;
    summary.pairs = static_cast<int>(m_measured.size());
    summary.measuredMedian = Percentile(m_measured, 0.5);
    summary.baselineMedian = Percentile(m_baseline, 0.5);
    summary.ratioMedian = Percentile(ratios, 0.5);
    summary.ratioLow = Percentile(ratios, 0.25);
    summary.ratioHigh = Percentile(ratios, 0.75);
    const double fastestBaseline = Percentile(m_baseline, 0);
    summary.fastestRatio = fastestBaseline > 0 ? Percentile(m_measured, 0) / fastestBaseline : 0;
    summary.differenceMedian = Percentile(differences, 0.5);
    summary.differenceLow = Percentile(differences, 0.25);
    summary.differenceHigh = Percentile(differences, 0.75);
    return summary;
}
