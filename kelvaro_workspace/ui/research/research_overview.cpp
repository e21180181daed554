/*
 * Turns a back-test report into cards of formatted figures, in a narrow form and a desktop form.
 * Both read the report's JSON by key, pass the values through the same small formatters and stack
 * the resulting widgets in a column; the desktop form also takes the months from the surrounding
 * result. Some counts are shown as the server spelled them, which needs the number tokens next to
 * the parsed JSON, looked up by a path that starts at the report. The widgets are filled once
 * while being built, so a new report needs a new overview.
 */
#include "kelvaro_workspace/ui/research/research_overview.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/research_report.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/research/outlined_box.h"
#include "kelvaro_workspace/ui/research/research_equity_painter.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace dez {

namespace {

// Shown for a side of the trades that has no win rate.
const QString kNone = QStringLiteral("\u2014");
// A fixed colour, not one looked up in the theme.
constexpr quint32 kSecondary = 0xFF7184A4;

// Icons of the twelve metrics (Lucide).
constexpr char32_t kNetIcon = 0xE191;
constexpr char32_t kRateIcon = 0xE180;
constexpr char32_t kCountIcon = 0xE038;
constexpr char32_t kDrawdownIcon = 0xE190;
constexpr char32_t kTimeIcon = 0xE087;

// A missing or non-numeric figure reaches money() as an empty optional and isn't turned into 0
// here, so it stays distinct from a real zero.
QString moneyOf(const QJsonValue &value)
{
    return money(number(value));
}

QString percentOf(const QJsonValue &value)
{
    return percent(number(value));
}

// Zero, and a figure that is missing, count as profit.
QColor resultColour(const QJsonValue &value)
{
    return argb(number(value).value_or(0) >= 0 ? tone::gainGreen : tone::lossRed);
}

// JSON has no number for infinity, so the report marks it with a flag of its own. Only the boolean
// true counts: a 1 or a text in its place falls through to the plain figure.
QString profitFactor(const QJsonObject &report)
{
    return report.value(QStringLiteral("profitFactorInfinite")) == QJsonValue(true) ? QStringLiteral("\u221E")
                                                                                     : researchNum(report.value(QStringLiteral("profitFactor")));
}

// The name is set only if one is given, so unnamed texts can't be found by object name.
DezText *text(const QString &value, TextStyle style, const QString &name = {})
{
    auto *t = new DezText(value, style);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

DezText *heading(const QString &value)
{
    return text(value, TextStyle{16, 700}, QStringLiteral("research-heading"));
}

DezText *secondary(const QString &value, double size = 12, const QString &name = {})
{
    DezText *t = text(value, TextStyle{size, 400}, name);
    t->setColour(argb(kSecondary));
    return t;
}

GlassCard *card(const QList<QWidget *> &children, const QString &name = {})
{
    auto *c = new GlassCard(kitColumn(children));
    if (!name.isEmpty())
        c->setObjectName(name);
    return c;
}

// The two forms differ in the note's text style and in the height the caller passes, 190 for the
// narrow one and 270 for the desktop.
QWidget *equityCard(const QJsonObject &report, int height, bool desktop)
{
    DezText *note = desktop ? secondary(QStringLiteral("Account equity at completed candle closes"))
                            : text(QStringLiteral("Account equity at completed candle closes"), TextStyle{12, 400, 0, 0, true});
    // An empty widget of fixed height serves as the gap, because card() takes widgets only and no
    // layout spacing.
    auto *gap = new QWidget;
    gap->setFixedHeight(12);
    // The curve puts the points in a list of its own, so it doesn't depend on the report living
    // on.
    return card({heading(QStringLiteral("Equity curve")), note, gap,
                 new ResearchEquityCurve(objects(report.value(QStringLiteral("equity"))), height)},
                QStringLiteral("research-equity-card"));
}

// The optional is tested and not the rate, so a side that lost every trade shows its rate of 0 and
// only a missing rate shows the dash.
QString sideRate(const QJsonObject &side)
{
    const std::optional<double> rate = number(side.value(QStringLiteral("winRate")));
    return rate ? percent(rate) : kNone;
}

// A month's tile: its name and its result, in a thin rounded outline.
class MonthTile : public OutlinedBox {
public:
    explicit MonthTile(const QJsonObject &month)
        : OutlinedBox(10)
    {
        setObjectName(QStringLiteral("research-month-tile"));
        const QJsonValue net = month.value(QStringLiteral("net"));
        // The net result goes before the pnl, and the pnl steps in only if net is missing or null.
        // A month with net 0 and pnl 5 shows 0; one with net null and pnl 5 shows 5.
        const QJsonValue shown = !net.isUndefined() && !net.isNull() ? net : month.value(QStringLiteral("pnl"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(14, 14, 14, 14);
        layout->setSpacing(8);
        // The month's text is shown as it comes from the server, with no conversion to a month
        // name.
        layout->addWidget(secondary(textValue(month.value(QStringLiteral("month"))), 12, QStringLiteral("research-month-name")));
        DezText *value = text(moneyOf(shown), TextStyle{16, 700}, QStringLiteral("research-month-value"));
        value->setColour(resultColour(shown), true);
        layout->addWidget(value);
    }
};

QWidget *statCard(const QString &label, const QString &value, QColor colour, const QString &note)
{
    DezText *top = secondary(label, 11, QStringLiteral("research-stat-label"));
    top->setWeight(600);
    top->setLetterSpacing(0.8);
    DezText *figure = text(value, TextStyle{26, 700}, QStringLiteral("research-stat-value"));
    figure->setColour(colour, true);
    // At size 26 a long amount can be wider than its card, so the figure is set to shrink.
    figure->setFit(DezText::Fit::shrink);
    auto *c = new GlassCard(kitColumn({top, figure, secondary(note, 12, QStringLiteral("research-stat-note"))}, 8));
    // The label becomes part of the object name, as in "research-stat:WIN RATE", so rewording a
    // label also changes the name it is found by.
    c->setObjectName(QStringLiteral("research-stat:") + label);
    return c;
}

// The key is the report's field, the end of the object name and the choice of title at once. It
// has to be "long" or "short"; anything else would be titled as short trades.
QWidget *sideSummary(const QJsonObject &report, const QString &key, bool desktop, const JsonNumberTokens &reals)
{
    const QJsonObject side = object(report.value(key));
    const QString title = key == u"long" ? QStringLiteral("Long trades") : QStringLiteral("Short trades");
    const QString net = moneyOf(side.value(QStringLiteral("net")));
    // On the desktop each side is a card of its own with three rows. The narrow form returns a
    // plain column led by a divider, because it stands inside the execution card, and puts count
    // and win rate into one row.
    if (desktop) {
        GlassCard *c = card({heading(title), researchDetail(QStringLiteral("Closed trades"), textValue(side.value(QStringLiteral("count")))),
                             researchDetail(QStringLiteral("Win rate"), sideRate(side)), researchDetail(QStringLiteral("Net result"), net)},
                            QStringLiteral("research-side-") + key);
        return c;
    }
    DezText *bold = text(title, TextStyle{14, 700});
    // The token path repeats the way the value was read: the empty root is the report, then the
    // side, then its count, so "long" leads to the report's long.count. If the two differ, the
    // spelling looked up belongs to another figure.
    QWidget *summary = kitColumn({new KitDivider(KitInk::text, 17), bold,
                                  researchDetail(QStringLiteral("Closed / win rate"),
                                                 researchRawAt(side.value(QStringLiteral("count")), reals,
                                                               JsonNumberTokens::child(JsonNumberTokens::child(QString(), key), QStringLiteral("count")))
                                                     + QStringLiteral(" / ") + sideRate(side)),
                                  researchDetail(QStringLiteral("Net result"), net)});
    summary->setObjectName(QStringLiteral("research-side-") + key);
    return summary;
}

// A raw figure of the report as the server wrote it.
QString rawFigure(const QJsonObject &report, const char *key, const JsonNumberTokens &reals)
{
    // One name serves for both the value and its token path, so the two can't drift apart. The
    // tokens are needed because the parsed value no longer tells 4.0 from 4.
    const QString name = QLatin1String(key);
    return researchRawAt(report.value(name), reals, JsonNumberTokens::child(QString(), name));
}

// With raw set, both figures keep the server's spelling and the caller has to pass the tokens; the
// empty default is meant for calls with raw false, which don't look at them.
QString pair(const QJsonObject &report, const char *a, const char *b, bool raw, const JsonNumberTokens &reals = {})
{
    const auto show = [&report, raw, &reals](const char *key) {
        return raw ? rawFigure(report, key, reals) : textValue(report.value(QLatin1String(key)));
    };
    return show(a) + QStringLiteral(" / ") + show(b);
}

// The order has to match the label "Wins / Losses / Break-even" that both overviews put beside it.
// Wins of 3.0, one loss and no break-even give "3.0 / 1 / 0".
QString outcomes(const QJsonObject &report, const JsonNumberTokens &reals)
{
    return rawFigure(report, "wins", reals) + QStringLiteral(" / ") + rawFigure(report, "losses", reals) + QStringLiteral(" / ")
        + rawFigure(report, "breakeven", reals);
}

} // namespace

QWidget *researchDetail(const QString &label, const QString &value)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("research-detail-row"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto *left = new DezText(label, TextStyle{12, 400});
    left->setObjectName(QStringLiteral("research-detail-label"));
    auto *right = new DezText(value, TextStyle{12, 600});
    // The value is found by its label, as in "research-detail:Open P&L". Labels can occur twice in
    // one overview: "Net result" stands once for each side, so such a row has to be searched from
    // within its side's widget.
    right->setObjectName(QStringLiteral("research-detail:") + label);
    right->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Equal stretch gives label and value half of the row each, so the values line up at the right
    // from row to row.
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

QWidget *researchOverview(const QJsonObject &report, const JsonNumberTokens &reals)
{
    // A missing key gives an undefined value and no error, so an incomplete report still builds
    // every tile; its net result is then coloured as a profit.
    const auto v = [&report](const char *key) { return report.value(QLatin1String(key)); };
    const QColor blue = argb(tone::accentBlue);
    const QColor violet = argb(tone::violet);
    const QColor red = argb(tone::lossRed);
    // Only the net result takes its colour from its sign. The others keep theirs whatever the
    // figure: drawdown and average loss are red even at zero, and an open loss stays violet.
    auto *metrics = new MetricGrid({
        {resultColour(v("net")), kNetIcon, QStringLiteral("Net result"), moneyOf(v("net"))},
        {blue, kRateIcon, QStringLiteral("Return"), percentOf(v("returnPercent"))},
        {blue, kRateIcon, QStringLiteral("Win rate"), percentOf(v("winRate"))},
        {violet, kNetIcon, QStringLiteral("Profit factor"), profitFactor(report)},
        {blue, kCountIcon, QStringLiteral("Closed trades"), textValue(v("closedCount"))},
        {violet, kRateIcon, QStringLiteral("Expectancy"), researchNum(v("expectancy")) + QStringLiteral(" R")},
        {red, kDrawdownIcon, QStringLiteral("Max drawdown"), moneyOf(v("maxDrawdown"))},
        {red, kDrawdownIcon, QStringLiteral("Drawdown \u00B7 %"), percentOf(v("maxDrawdownPercent"))},
        {argb(tone::gainGreen), kNetIcon, QStringLiteral("Average winner"), moneyOf(v("averageWin"))},
        {red, kDrawdownIcon, QStringLiteral("Average loss"), moneyOf(v("averageLoss"))},
        {blue, kNetIcon, QStringLiteral("Realized balance"), moneyOf(v("balance"))},
        {violet, kTimeIcon, QStringLiteral("Open P&L"), moneyOf(v("unrealized"))},
    });
    metrics->setObjectName(QStringLiteral("research-metrics"));

    // The two sides come last in this card, each bringing its own divider to set it off from the
    // rows above.
    GlassCard *execution = card({
        heading(QStringLiteral("Execution & exits")),
        researchDetail(QStringLiteral("Transaction costs"), moneyOf(v("costs"))),
        researchDetail(QStringLiteral("Partial closes"), textValue(v("partialCloses"))),
        researchDetail(QStringLiteral("Partial realized P&L"), moneyOf(v("partialRealized"))),
        researchDetail(QStringLiteral("Break-even moves / exits"), pair(report, "breakevenMoves", "breakevenExits", false)),
        researchDetail(QStringLiteral("Wins / Losses / Break-even"), outcomes(report, reals)),
        researchDetail(QStringLiteral("Longest win / loss run"), pair(report, "maxWinStreak", "maxLossStreak", true, reals)),
        researchDetail(QStringLiteral("Ambiguous closed trades"), textValue(v("ambiguous"))),
        researchDetail(QStringLiteral("Skipped setups"), textValue(v("skipped"))),
        researchDetail(QStringLiteral("Average holding time"), researchNum(v("averageBars")) + QStringLiteral(" candles")),
        sideSummary(report, QStringLiteral("long"), false, reals),
        sideSummary(report, QStringLiteral("short"), false, reals),
    }, QStringLiteral("research-execution"));

    QWidget *overview = kitColumn({metrics, equityCard(report, 190, false), execution}, 16);
    overview->setObjectName(QStringLiteral("research-overview"));
    return overview;
}

// The months stand beside the report in the result and not inside it, hence the second object. The
// tokens are still looked up from the report as root.
QWidget *researchDesktopOverview(const QJsonObject &report, const QJsonObject &result, const JsonNumberTokens &reals)
{
    const auto v = [&report](const char *key) { return report.value(QLatin1String(key)); };
    // The small notes carry the figures that have no card of their own: return, closed trades,
    // expectancy and drawdown in percent. The closed trades keep the server's spelling.
    auto *stats = new StudioCardGrid(
        {statCard(QStringLiteral("NET REALIZED P&L"), moneyOf(v("net")), resultColour(v("net")),
                  percentOf(v("returnPercent")) + QStringLiteral(" simulated return")),
         statCard(QStringLiteral("WIN RATE"), percentOf(v("winRate")), argb(tone::accentBlue),
                  rawFigure(report, "closedCount", reals) + QStringLiteral(" closed trades")),
         statCard(QStringLiteral("PROFIT FACTOR"), profitFactor(report), argb(tone::violet),
                  researchNum(v("expectancy")) + QStringLiteral(" R expectancy")),
         statCard(QStringLiteral("MAX DRAWDOWN"), moneyOf(v("maxDrawdown")), argb(tone::lossRed), percentOf(v("maxDrawdownPercent")))},
        230, 4);
    stats->setObjectName(QStringLiteral("research-stats"));

    // Covers what the four cards above leave out. Both combined rows of counts are asked for raw
    // here, so they need the tokens.
    GlassCard *details = card({
        heading(QStringLiteral("Performance details")),
        researchDetail(QStringLiteral("Realized balance"), moneyOf(v("balance"))),
        researchDetail(QStringLiteral("Open P&L"), moneyOf(v("unrealized"))),
        researchDetail(QStringLiteral("Average winner"), moneyOf(v("averageWin"))),
        researchDetail(QStringLiteral("Average loss"), moneyOf(v("averageLoss"))),
        researchDetail(QStringLiteral("Wins / Losses / Break-even"), outcomes(report, reals)),
        researchDetail(QStringLiteral("Transaction costs"), moneyOf(v("costs"))),
        researchDetail(QStringLiteral("Partial closes"), textValue(v("partialCloses"))),
        researchDetail(QStringLiteral("Break-even moves / exits"), pair(report, "breakevenMoves", "breakevenExits", true, reals)),
        researchDetail(QStringLiteral("Ambiguous / skipped"), pair(report, "ambiguous", "skipped", true, reals)),
    }, QStringLiteral("research-details"));
    auto *split = new DesktopSplitPane(equityCard(report, 270, true), details, 360);

    // As cards of their own, the sides can be placed by the grid and need no divider.
    auto *sides = new StudioCardGrid({sideSummary(report, QStringLiteral("long"), true, reals), sideSummary(report, QStringLiteral("short"), true, reals)},
                                     360, 3);

    // The tiles keep the order of the server's list; nothing sorts them here. Without months the
    // card still appears, with its heading over an empty grid.
    QList<QWidget *> tiles;
    for (const QJsonObject &month : objects(result.value(QStringLiteral("months"))))
        tiles.append(new MonthTile(month));
    auto *gap = new QWidget;
    gap->setFixedHeight(14);
    GlassCard *months = card({heading(QStringLiteral("Month by month")), gap, new StudioCardGrid(tiles, 230, 3)},
                             QStringLiteral("research-months"));

    // The column's order is the reading order: key figures, curve with details, the two sides,
    // then the months.
    QWidget *overview = kitColumn({stats, split, sides, months}, 20);
    overview->setObjectName(QStringLiteral("research-desktop-overview"));
    return overview;
}

} // namespace dez
