#pragma once

#include <QJsonObject>
#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace dez {

class TraderCard;

// A counter's number: grouped below 10000 (1,234), the English short form from there on (10K, 1.2M).
QString profileCount(qint64 n);
// "—" for none, else rounded half away from zero and "%" (63.5 gives 64%).
QString profilePercent(std::optional<double> value);
// The colour a profile's `avatar` names behind its picture and painted cover.
quint32 profileAvatarColour(const QJsonObject &profile);
// A `photo` or `cover` of the profile map that may be shown: a text path that stays under the
// creators' media folder, else empty.
QString profileMediaPath(const QJsonObject &profile, const QString &key);
// Initials of a profile name; the product's initial when the name gives none.
QString profileInitials(const QString &name);

// Where the collapsing top of a profile puts its layers at a scroll offset into the header.
struct ProfileTopGeometry {
    double topPadding = 0;
    bool wide = false;
    double pictureSize = 84;
    bool framed = false;

    double coverBottom() const { return topPadding + (wide ? 172 : 128); }
    double band() const { return (framed ? 24 : 10) + pictureSize / 2; }
    double maxExtent() const { return coverBottom() + band(); }
    double minExtent() const { return topPadding + 48; }
    double range() const { return maxExtent() - minExtent(); }
    double collapsed(double offset) const;
    // The title fades in over the last 26 pixels of the collapse.
    double titleOpacity(double offset) const;
    double coverVisible(double offset) const;
    double pictureTop(double offset) const { return coverBottom() - pictureSize / 2 - collapsed(offset); }
    bool pictureShown(double offset) const { return pictureSize * 1.3 + pictureTop(offset) > minExtent(); }
    double actionTop(double offset) const { return coverBottom() + 9 - collapsed(offset); }
    double sideInset() const { return wide ? 24 : 16; }
};

// The painted cover: the seed of a text, and one rising row of candles over a box.
int traderCoverNumber(const QString &text);
struct CoverCandle {
    QRectF body;
    QLineF wick;
    bool rising = false;
};
QList<CoverCandle> traderCoverCandles(int seed, QSizeF box);

// The texts of a trader card that depend on its figures only.
namespace trader_card_texts {
// Who the published card was read from.
QString readByDez(const TraderCard *card);
QString winRateHeadline(std::optional<double> winRate);
QString busiestHours(std::optional<int> hour);
// "About 2.5 trades on a trading day", "No trading day yet".
QString tradesPerDay(int trades, int tradingDays);
// The rounded left share of a split row (0.625 gives 63).
int splitPercent(double share);
// "1 trade", "2 trades".
QString tradeCount(int trades);
} // namespace trader_card_texts

// Badge tiles across a width: at least two columns of about 188 pixels, 12 apart.
struct BadgeGrid {
    int columns = 2;
    double tileWidth = 0;
    bool compact() const { return tileWidth < 150; }
    static BadgeGrid forWidth(double width);
};

// The month calendar of a card: empty cells before the first day (weeks start on Monday), and
// the opacity of a day's cell given the busiest day.
int calendarLeadingCells(int firstDayOfWeek);
double calendarCellOpacity(int trades, int busiest);

// The result curve: values mapped into the height less 4 pixels at top and bottom.
struct SparkShape {
    QList<QPointF> points;
    double zeroY = 0;
    static SparkShape of(const QList<double> &values, QSizeF box);
};

// The trading hours: one bar per hour standing on the bottom edge, with its opacity (none: empty).
struct HourBar {
    QRectF rect;
    std::optional<double> opacity;
};
QList<HourBar> traderHourBars(const QList<int> &counts, QSizeF box);

} // namespace dez
