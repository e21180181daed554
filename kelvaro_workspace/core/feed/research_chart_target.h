#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// The chart a research post of the feed opens.
struct ResearchChartTarget {
    QString instrument;
    QString timeframe;
    friend bool operator==(const ResearchChartTarget &, const ResearchChartTarget &) = default;
};

// The post's chart when its instrument is one the chart serves and its timeframe is a valid one
// ("D", an hour frame, or "M" and whole minutes 1 to 1439); none otherwise.
std::optional<ResearchChartTarget> dezResearchChartTarget(const QJsonObject &post);

} // namespace dez
