#include "kelvaro_workspace/core/terminal/terminal_controls.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace dez {

const QList<TerminalTimeframe> &terminalMenuTimeframes()
{
    static const QList<TerminalTimeframe> frames{
        {QStringLiteral("M1"), QStringLiteral("1m")},   {QStringLiteral("M3"), QStringLiteral("3m")},
        {QStringLiteral("M5"), QStringLiteral("5m")},   {QStringLiteral("M10"), QStringLiteral("10m")},
        {QStringLiteral("M15"), QStringLiteral("15m")}, {QStringLiteral("M30"), QStringLiteral("30m")},
        {QStringLiteral("H1"), QStringLiteral("1h")},   {QStringLiteral("H4"), QStringLiteral("4h")},
        {QStringLiteral("D"), QStringLiteral("1D")}};
    return frames;
}

const QList<TerminalTimeframe> &terminalHeaderTimeframes()
{
    static const QList<TerminalTimeframe> frames{
        {QStringLiteral("M1"), QStringLiteral("1m")},   {QStringLiteral("M3"), QStringLiteral("3m")},
        {QStringLiteral("M5"), QStringLiteral("5m")},   {QStringLiteral("M15"), QStringLiteral("15m")},
        {QStringLiteral("H1"), QStringLiteral("1H")},   {QStringLiteral("H4"), QStringLiteral("4H")},
        {QStringLiteral("D"), QStringLiteral("D")}};
    return frames;
}

const QStringList &terminalInstruments()
{
    static const QStringList instruments{QStringLiteral("XAU_USD"), QStringLiteral("EUR_USD"),
                                         QStringLiteral("GBP_USD"), QStringLiteral("USD_JPY")};
    return instruments;
}

QString terminalTimeframeLabel(const QString &code)
{
    if (code == u"D")
        return QStringLiteral("1D");
    if (code.startsWith(u'H'))
        return code.mid(1) + u'h';
    return code.mid(1) + u'm';
}

std::optional<QString> customTimeframeCode(const QString &answer)
{
    static const QRegularExpression whole(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    const QString text = answer.trimmed();
    if (!whole.match(text).hasMatch() || text.size() > 6)
        return std::nullopt;
    const int n = text.toInt();
    if (n < 1 || n > 1440)
        return std::nullopt;
    if (n == 1440)
        return QStringLiteral("D");
    if (n % 60 != 0)
        return u'M' + QString::number(n);
    const int hours = n / 60;
    if (hours == 1 || hours == 2 || hours == 3 || hours == 4 || hours == 6 || hours == 8 || hours == 12)
        return u'H' + QString::number(hours);
    return u'M' + QString::number(n);
}

int terminalPricePrecision(const QString &instrument)
{
    return instrument == u"XAU_USD" || instrument == u"USD_JPY" ? 3 : 5;
}

QString terminalPriceText(const QString &instrument, std::optional<double> price)
{
    if (!price || !std::isfinite(*price))
        return QStringLiteral("\u2014");
    return QString::number(*price, 'f', terminalPricePrecision(instrument));
}

QJsonObject terminalPreferencesDocument(const TerminalPreferencesInputs &in)
{
    QJsonObject document = in.prefs;
    document.remove(QStringLiteral("chart"));
    document.insert(QStringLiteral("tressaneOnChart"), in.prefs.value(u"tressaneOnChart") == QJsonValue(true));
    QJsonObject accounts = object(in.stored.value(u"manualAccounts"));
    accounts.insert(in.accountId, object(in.prefs.value(u"manual")));
    document.insert(QStringLiteral("manualAccounts"), accounts);
    document.insert(QStringLiteral("instrument"), in.instrument);
    document.insert(QStringLiteral("timeframe"), in.timeframe);
    document.insert(QStringLiteral("theme"), in.dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QJsonObject chart = object(in.prefs.value(u"chart"));
    QJsonArray drawings;
    for (const QJsonObject &drawing : in.nativeDrawings)
        drawings.append(drawing);
    chart.insert(QStringLiteral("nativeDrawings"), drawings);
    document.insert(QStringLiteral("chart"), chart);
    return document;
}

bool manualShows(const QJsonObject &manual, const QString &key)
{
    return manual.value(key) != QJsonValue(false);
}

QJsonObject manualFlipped(const QJsonObject &manual, const QString &key)
{
    QJsonObject copy = manual;
    copy.insert(key, manual.value(key) == QJsonValue(false));
    return copy;
}

QList<TerminalOption> terminalOptions(const TerminalOptionInputs &in)
{
    QList<TerminalOption> entries;
    const bool without = !in.identity;
    if (in.identity)
        entries.append({QStringLiteral("chart-settings"), QStringLiteral("Chart settings")});
    if (without) {
        entries.append({QStringLiteral("undo-drawing"), QStringLiteral("Undo drawing")});
        entries.append({QStringLiteral("reset-chart"), QStringLiteral("Reset chart view")});
    }
    entries.append({QStringLiteral("older-candles"), QStringLiteral("Load older candles"),
                    !in.olderLoading && !in.olderExhausted});
    if (without)
        entries.append({QStringLiteral("focus-trades"), QStringLiteral("Focus open trades"), in.hasOpenPositions});
    entries.append({QStringLiteral("trading"), in.tradeDockVisible ? QStringLiteral("Hide Quick Trade panel")
                                                                   : QStringLiteral("Show Quick Trade panel")});
    entries.append({QStringLiteral("trade-position"), QStringLiteral("Reset trade panel position")});
    entries.append({QStringLiteral("positions"), manualShows(in.manual, QStringLiteral("showPositions"))
                                                     ? QStringLiteral("Hide open trades")
                                                     : QStringLiteral("Show open trades")});
    entries.append({QStringLiteral("trades"), manualShows(in.manual, QStringLiteral("showHistory"))
                                                  ? QStringLiteral("Hide history trades on chart")
                                                  : QStringLiteral("Show history trades on chart")});
    if (without) {
        entries.append({QStringLiteral("history-date"), QStringLiteral("Go to chart date")});
        entries.append({QStringLiteral("layouts"), QStringLiteral("Saved layouts")});
    }
    entries.append({QStringLiteral("alerts"), QStringLiteral("Chart alerts")});
    entries.append({QStringLiteral("fullscreen"), QStringLiteral("Full chart")});
    return entries;
}

const QList<TerminalIndicatorFamily> &terminalIndicatorFamilies()
{
    static const QList<TerminalIndicatorFamily> families{
        {QStringLiteral("kelvaro"), QStringLiteral("Kelvaro Concept 2.0"),
         QStringLiteral("Structure, order blocks, liquidity and market context"), true, true},
        {QStringLiteral("velmora"), QStringLiteral("Velmora Order Flow"), QStringLiteral("Order flow and volume context"),
         true, true},
        {QStringLiteral("darevid"), QStringLiteral("Kelvaro Darevid 2.0"),
         QStringLiteral("Bollinger/RSI reversals, ATR targets and market structure"), true, false},
        {QStringLiteral("toolkit"), QStringLiteral("Kelvaro Toolkits"),
         QStringLiteral("Session profiles, pivots, ADR and readiness dashboards"), false, false},
        {QStringLiteral("sideway"), QStringLiteral("Kelvaro Sideway Detector"),
         QStringLiteral("Dashboard with ADX cycle, ADR and higher timeframe context"), true, false},
        {QStringLiteral("oscillator"), QStringLiteral("Velmora Oscillator"),
         QStringLiteral("WaveTrend, smart reversals, divergences and ZVWAP \u00B7 separate pane"), true, false},
    };
    return families;
}

const QList<TerminalIndicatorFamily> &terminalLegendFamilies()
{
    static const QList<TerminalIndicatorFamily> legend = [] {
        QList<TerminalIndicatorFamily> ordered;
        for (const char *key : {"kelvaro", "velmora", "darevid", "toolkit", "oscillator", "sideway"})
            ordered.append(*terminalIndicatorFamily(QString::fromLatin1(key)));
        return ordered;
    }();
    return legend;
}

const TerminalIndicatorFamily *terminalIndicatorFamily(const QString &key)
{
    const QList<TerminalIndicatorFamily> &all = terminalIndicatorFamilies();
    auto found = std::find_if(all.cbegin(), all.cend(), [&key](const TerminalIndicatorFamily &f) { return f.key == key; });
    return found == all.cend() ? nullptr : &*found;
}

QString onChartKey(const QString &family)
{
    return family + QStringLiteral("OnChart");
}

QString shownKey(const QString &family)
{
    return family + QStringLiteral("Enabled");
}

namespace {

bool coreFamily(const QString &family)
{
    return family == u"kelvaro" || family == u"velmora";
}

bool switchCounts(const QJsonObject &map, const QString &key, bool core)
{
    const QJsonValue value = map.value(key);
    return core ? value != QJsonValue(false) : value == QJsonValue(true);
}

QByteArray familyJsonText(const QJsonValue &value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

} // namespace

bool familyOnChart(const QJsonObject &prefs, const QString &family)
{
    return switchCounts(prefs, onChartKey(family), coreFamily(family));
}

bool familyShown(const QJsonObject &prefs, const QString &family)
{
    return prefs.value(shownKey(family)) != QJsonValue(false);
}

bool familyCalculated(const QJsonObject &chartInputs, const QJsonObject &wanted, const QString &family)
{
    const bool core = coreFamily(family);
    if (!switchCounts(chartInputs, shownKey(family), core) || !switchCounts(chartInputs, onChartKey(family), core))
        return false;
    // The texts are compared: the same settings in another key order count as a change.
    return familyJsonText(chartInputs.value(family)) == familyJsonText(wanted.value(family));
}

int indicatorControlsWidth(double chartWidth)
{
    return int(std::clamp(chartWidth - 16, 100.0, 360.0));
}

} // namespace dez
