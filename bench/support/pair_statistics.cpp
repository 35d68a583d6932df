#include "bench/server/pair_statistics.h"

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

void CPairTimes::Add(double server, double bare) {
    m_server.push_back(server);
    m_bare.push_back(bare);
}

SPairSummary CPairTimes::Summarise() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < m_server.size(); ++i) {
        if (m_bare[i] > 0) {
            ratios.push_back(m_server[i] / m_bare[i]);
        }
    }
    SPairSummary summary;
    summary.pairs = static_cast<int>(m_server.size());
    summary.serverMedian = Percentile(m_server, 0.5);
    summary.bareMedian = Percentile(m_bare, 0.5);
    summary.ratioMedian = Percentile(ratios, 0.5);
    summary.ratioLow = Percentile(ratios, 0.25);
    summary.ratioHigh = Percentile(ratios, 0.75);
    const double fastestBare = Percentile(m_bare, 0);
    summary.fastestRatio = fastestBare > 0 ? Percentile(m_server, 0) / fastestBare : 0;
    return summary;
}
