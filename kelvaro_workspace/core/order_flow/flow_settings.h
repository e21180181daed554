#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"
#include "kelvaro_workspace/core/order_flow/flow_readers.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace dez::flow {

// Every option of one order-flow chart: what the server is asked to compute, how the chart looks,
// which overlays are on, and the trading style. The screen edits the fields directly.
struct FlowSettings {
    static const QList<qint64> kTimeframes;

    qint64 timeframe = 5000;
    qint64 group = 10;
    qint64 ratio = 300;
    qint64 stack = 3;
    qint64 minQuantity = 1;
    qint64 barCount = 40;
    qint64 depthGroup = 10;
    qint64 heatGroup = 2;
    qint64 secondaryA = 15000;
    qint64 secondaryB = 60000;
    double fontSize = 10;
    double rowHeight = 14;
    double intensity = 1;
    double contrast = 1;
    double minDepth = 0;
    double bubbleMinimum = 0;
    double barWidth = 96;
    double tapeMinimum = 0;
    double leftWidth = 180;
    double rightWidth = 300;
    qint64 buyColor = 0xFF26B9A4;
    qint64 sellColor = 0xFFEE7286;
    qint64 valueArea = 70;
    QString mode = QStringLiteral("heatmap");
    QString numbers = QStringLiteral("bidAsk");
    QString profile = QStringLiteral("session");
    QString timezone = QStringLiteral("local");
    QString preset = QStringLiteral("Scalping");
    bool ladder = false;
    bool tape = true;
    bool split = true;
    bool linked = false;
    bool triptych = false;
    bool strongLevels = true;
    bool fitStrongLevels = false;
    QList<qint64> levelTimeframes{300000, 900000};
    double largeTrade = 20;
    bool largeTradeSound = false;
    bool imbalance = false;
    bool bubbles = true;
    bool vwap = false;
    bool sessionLevels = false;
    bool zones = false;
    bool nakedPoc = false;
    bool profileLines = false;
    bool walls = true;
    bool volumeProfile = false;
    bool cvd = true;
    bool hunt = true;
    bool setups = true;
    QString bubbleFilter = QStringLiteral("large");
    double bubbleLarge = 0;
    double heatWidth = 10;

    QString levelMode() const;
    // The chart's document, keys in their fixed order.
    OrderedJson toJson() const;
    // The stored layout: toJson with the large-trade and view keys and their format marks.
    OrderedJson toStored() const;
    // What the server is asked to compute; the controller adds the chart size.
    OrderedJson serverOptions() const;

    // Sets every field from a stored layout, with bounds and defaults; never fails.
    void restore(const QJsonObject &stored);
    void applyView(const QString &name);
    // The trading style: its name, its three timeframes and its level timeframes ("Intraday", or
    // scalping for any other name).
    void applyPreset(const QString &name);
    // "Hunt", "Simple", "Scalper", "Full", or "Custom" when the toggles match none of them.
    QString view() const;
    double widthFor(const QString &mode) const;
    void setWidthFor(const QString &mode, double width);

    friend bool operator==(const FlowSettings &, const FlowSettings &) = default;

private:
    QString signature() const;
};

} // namespace dez::flow
