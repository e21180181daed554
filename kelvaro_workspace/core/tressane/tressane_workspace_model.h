#pragma once

#include "kelvaro_workspace/core/base/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// Readings of one account's Tressane answer as the hosted Tressane page shows it. `status` is the
// whole answer; none means no answer yet (it then reads as an empty map).
struct TressaneWorkspaceView {
    std::optional<QJsonObject> answer;

    explicit TressaneWorkspaceView(std::optional<QJsonObject> status)
        : answer(std::move(status))
    {
    }

    QJsonObject status() const { return answer.value_or(QJsonObject()); }
    QJsonObject configuration() const;
    QJsonObject customDez() const;
    QJsonObject preferences() const;
    // The configuration's own rules when it has them, else the saved research rules.
    QJsonObject shownRules() const;
    QJsonObject strategy() const;
    bool enabled() const;
    bool pending() const;
    bool ready() const;
    bool is(QStringView key) const; // the answer's value is exactly true
    QString currency() const;
    QString riskBasis() const;
    QString connectionState() const;
    QString strategyName() const;

    QString accountLine() const;
    QString stateLine() const;
    QString rulesHeading() const;
    // The eight rule rows: label and value.
    QList<QPair<QString, QString>> ruleRows() const;
    QString botConnection() const;
    QString signalLine() const;
    // What the member must do next, or the empty text.
    QString connectionHelp() const;
    bool offersMt5Connection() const;
    bool offersRetry() const;
    // The start review's message, line by line.
    QString startMessage() const;
    // Whether "Review & start" may be pressed on this answer (nothing in flight).
    bool startable() const;
    QStringList strategyChanges() const;
};

// The body of a hosted Tressane action, from the status the member acted on, keys in the order the
// server reads them (the configuration keeps its own).
OrderedJson tressaneActionBody(const QString &action, const QJsonObject &status,
                               const std::optional<OrderedJson> &config = std::nullopt);
// Whether the workspace client may send this action body at all.
bool tressaneActionBodyAllowed(const QJsonObject &body);

// The paused configuration the member edits on the Tressane page's settings card.
struct TressaneSettingsForm {
    QString riskMode = QStringLiteral("percent");
    QString dailyLossMode = QStringLiteral("amount");
    QString risk = QStringLiteral("1");
    QString dailyLoss = QStringLiteral("30");
    QString symbol;
    QString maxSpread = QStringLiteral("500");
    QString deviation = QStringLiteral("20");
    QString maxDrift = QStringLiteral("0.25");
    QString commission = QStringLiteral("0");

    enum class Advanced { symbol, maxSpread, deviation, maxDrift, commission };

    // Sets the modes and texts from an answer.
    void fill(const QJsonObject &answer);
    std::optional<QString> riskError(const QString &currency) const;
    std::optional<QString> dailyError() const;
    std::optional<QString> advancedError(Advanced field) const;
    QString advancedText(Advanced field) const;
    bool valid(const QString &currency) const;
    // What "Save settings" sends, keys in the order the server reads them; only meaningful when valid.
    OrderedJson payload(const QJsonObject &status, const QString &currency) const;
};

// What "Apply latest rules to this account" sends; none when the typed risk of a non-USD account
// is not a number.
std::optional<OrderedJson> latestTressaneConfiguration(const QJsonObject &configuration, const QJsonObject &savedStrategy,
                                                       const QString &currency, const TressaneSettingsForm &form);

// A number of an answer in its shortest text form; text stays as it is, anything else is "—".
QString tressaneValueText(const QJsonValue &value);

} // namespace dez
