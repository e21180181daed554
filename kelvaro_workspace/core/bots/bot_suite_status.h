#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez {

// Readings of one account's Bot suite (the "suites" entry of the bots answer, or a suite answer).
// None of them fails: a missing or mistyped value counts as not matching.

// The module ids of the suite.
inline constexpr const char *kManualEngine = "dar-udada-ziredo";
inline constexpr const char *kQuickScalp = "tavio-quick-scalp";
inline constexpr const char *kSemiAuto = "tavio-semi-auto";
inline constexpr const char *kTressane = "tressane";

bool isTavioBot(const QString &product);
// The long name of a module on buttons and sheets: "TAVIO Rarur Uzore", … , "Bot".
QString suiteModuleTitle(const QString &product);
// The short name of a module in sentences: "Rarur Uzore", … , "Another Bot".
QString suiteModuleName(const QString &product);
// "Running", "Stopped", "New trades paused", "Stopping", else the mode as it stands.
QString suiteModeWord(const QString &mode);

struct SuiteDisplay {
    bool connected = false;
    bool attention = false;
    QString attentionSentence;
    QString connectorLine;
    QString headline;
};
// Judges the connector's "lastSeen" (server clock) by the server-corrected clock.
SuiteDisplay suiteDisplay(const QJsonObject &suite);

// The module's status line on the suite; `tressane` is the account's Tressane progress, when read.
QString suiteModuleStatus(const QJsonObject &suite, const QString &product,
                          const std::optional<QJsonObject> &tressane = std::nullopt);

// While a Stop is not confirmed: how long ago it was sent, or that MT5 did not confirm it.
std::optional<QString> suiteStopProgressText(const QJsonObject &suite);
bool suiteOwnTradesOnly(const QJsonObject &suite, const QString &product);
// The reason of the last refusal in words.
QString suiteRefusalText(const QJsonObject &suite);
bool suiteRefusedDraft(const QJsonObject &suite, qint64 revision);
bool suiteSettingsConfirmed(const QJsonObject &suite, const QString &product, const QString &profileId,
                            qint64 revision);
// The revision a resume would run, when MT5 keeps one for this module and profile.
std::optional<qint64> suiteAppliedResume(const QJsonObject &suite, const QString &product, const QString &profileId);

// A polled suite may replace the shown one: another engine, a later command, or the same command
// seen no earlier.
bool suiteNewer(const QJsonObject &incoming, const QJsonObject &shown);
// The command or the selection moved: the last outcome sentence no longer applies.
bool suiteControlChanged(const QJsonObject &before, const QJsonObject &after);
// The change is one the card's owner must read the bots answer again for.
bool suiteNeedsReload(const QJsonObject &before, const QJsonObject &after);

// The status word of a Bot licence.
QString botDisplayStatus(const QJsonObject &profile);

} // namespace dez
