#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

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
    // `written`: how the text of the document's "strongLevels" wrote its numbers, places counted
    // from that object; a whole number asked for and written as a real (12.0) is a fault.
    static FlowStrongContext read(const QJsonObject &document, const JsonNumberTokens &written = {});
    bool isUnavailable() const { return *this == unavailable(); }
    friend bool operator==(const FlowStrongContext &, const FlowStrongContext &) = default;
};

// M5, M15, H1 and the like.
QString flowContextLabel(int seconds);

} // namespace dez::flow
