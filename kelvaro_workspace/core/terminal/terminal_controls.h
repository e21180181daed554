#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// One timeframe the terminal offers: its code and its label.
struct TerminalTimeframe {
    QString code;
    QString label;
};

// The timeframe menu's entries, in order; the custom entry follows them.
const QList<TerminalTimeframe> &terminalMenuTimeframes();
// The seven buttons of the wide desktop header.
const QList<TerminalTimeframe> &terminalHeaderTimeframes();
// The four instruments of the picker, in order.
const QStringList &terminalInstruments();

// "1D" for "D", "2h" for "H2", "7m" for "M7".
QString terminalTimeframeLabel(const QString &code);
// The code of a custom timeframe answer in minutes (1 to 1440), none for anything else.
std::optional<QString> customTimeframeCode(const QString &answer);
// The chart price of an instrument: 3 decimals for gold and the yen, 5 for the others, "—" for none.
QString terminalPriceText(const QString &instrument, std::optional<double> price);
int terminalPricePrecision(const QString &instrument);

// The workspace document "preferences" as the terminal saves it: the working copy with the
// current account's quick-trade settings folded into the stored per-account map.
struct TerminalPreferencesInputs {
    QJsonObject prefs;  // the working copy
    QJsonObject stored; // the document as the store holds it now
    QString accountId;
    QString instrument;
    QString timeframe;
    bool dark = false;
    QList<QJsonObject> nativeDrawings;
};
QJsonObject terminalPreferencesDocument(const TerminalPreferencesInputs &inputs);

// --- Options menu ---

struct TerminalOptionInputs {
    bool identity = false; // the page has a chart identity (native chart)
    bool olderLoading = false;
    bool olderExhausted = false;
    bool hasOpenPositions = false;
    bool tradeDockVisible = true;
    QJsonObject manual; // the current account's quick-trade settings
};

struct TerminalOption {
    QString value;
    QString label;
    bool enabled = true;
    friend bool operator==(const TerminalOption &, const TerminalOption &) = default;
};

QList<TerminalOption> terminalOptions(const TerminalOptionInputs &inputs);
// "showPositions" and "showHistory" are on unless false.
bool manualShows(const QJsonObject &manual, const QString &key);
// A copy of the settings with the switch turned.
QJsonObject manualFlipped(const QJsonObject &manual, const QString &key);

// --- Indicator families ---

struct TerminalIndicatorFamily {
    QString key;
    QString title;
    QString description;
    bool alerts = false; // the alert sheet has indicator alerts for it
    bool core = false;   // on and shown unless switched off
};

// The six switchable families in the sheet's order.
const QList<TerminalIndicatorFamily> &terminalIndicatorFamilies();
// The same six in the legend's order.
const QList<TerminalIndicatorFamily> &terminalLegendFamilies();
const TerminalIndicatorFamily *terminalIndicatorFamily(const QString &key);

QString onChartKey(const QString &family);
QString shownKey(const QString &family);
// The family is on the chart: a core family unless false, another only when true.
bool familyOnChart(const QJsonObject &prefs, const QString &family);
// The controls' reading of the shown switch: only false hides.
bool familyShown(const QJsonObject &prefs, const QString &family);
// The displayed snapshot was computed with the family on, shown and with these settings.
bool familyCalculated(const QJsonObject &chartInputs, const QJsonObject &wanted, const QString &family);
// The width of the indicator controls over a chart area of that width.
int indicatorControlsWidth(double chartWidth);

} // namespace dez
