#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::flow {

// The history behind the strong levels at one timeframe.
struct FlowLevelCoverage {
    int timeframeSeconds = 0;
    int completedBars = 0;
    QString state;
    friend bool operator==(const FlowLevelCoverage &, const FlowLevelCoverage &) = default;
};

// One strong supply (bull false) or demand zone of a higher timeframe.
struct FlowStrongLevel {
    QString id;
    double from = 0; // ms
    double confirmedAt = 0; // ms
    double top = 0;
    double bottom = 0;
    bool bull = false;
    int timeframeSeconds = 0;
    QList<int> confluenceTimeframes;
    QList<QString> reasons;
    friend bool operator==(const FlowStrongLevel &, const FlowStrongLevel &) = default;
};

// The strong levels that the server adds to the order-flow document, validated as a whole: one
// fault anywhere gives the unavailable context, never a part of the levels.
struct FlowStrongContext {
    QString state = QStringLiteral("unavailable");
    QString mode;
    QList<FlowStrongLevel> levels;
    QList<FlowLevelCoverage> coverage;

    static const FlowStrongContext &unavailable();
    static FlowStrongContext read(const QJsonObject &document);
    bool isUnavailable() const { return *this == unavailable(); }
    friend bool operator==(const FlowStrongContext &, const FlowStrongContext &) = default;
};

// M5, M15, H1 and the like.
QString flowContextLabel(int seconds);

} // namespace dez::flow
