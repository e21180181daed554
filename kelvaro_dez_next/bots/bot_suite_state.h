#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <optional>

namespace dez {

// The Dez app's verified snapshot of one account's hosted Bot suite, from the bots, trading and
// Tressane answers read together. It is only built when the answers belong to the account, are
// recent and prove the shared connector installed, paired, connected, paused and applied; every
// decision of the settings and selection page is read from it. It never changes once built.
class BotSuiteState {
public:
    static constexpr qint64 kServerWindowMs = 30000;
    static constexpr int kFreshSeconds = 25;
    static constexpr int kMaxItems = 400;

    // The module ids with their titles, in the order the page lists them.
    static const QList<QPair<QString, QString>> &titles();
    static bool known(const QString &product);

    // Throws FormatError with the refusal sentence (or an empty one).
    static BotSuiteState parse(DezAccountRef account, const QJsonObject &bots, const QJsonObject &trading,
                               const QJsonObject &tressane);

    const DezAccountRef &account() const { return m_account; }
    const QJsonObject &engine() const { return m_engine; }
    const QMap<QString, QJsonObject> &profiles() const { return m_profiles; }
    const QJsonObject &tradingAnswer() const { return m_trading; }
    const QJsonObject &tressaneAnswer() const { return m_tressane; }
    const QDateTime &capturedAt() const { return m_capturedAt; }

    QJsonObject suite() const;
    // The suite's last settings or selection command, none when absent or null.
    std::optional<QJsonObject> command() const;
    QString engineId() const;
    QString generation() const;
    QString selected() const;
    bool fresh() const;
    // The first reason no change may be sent now, or none.
    std::optional<QString> blocker() const;

    // "tressane" answers with the shared engine's profile.
    std::optional<QJsonObject> profile(const QString &product) const;
    bool saved(const QString &product) const { return profile(product).has_value(); }
    std::optional<QJsonObject> draft(const QString &product) const;
    qint64 revision(const QString &product) const;
    // The connector runs exactly this module at exactly its saved revision, entries paused.
    bool matches(const QString &product) const;

private:
    BotSuiteState() = default;

    DezAccountRef m_account;
    QJsonObject m_engine;
    QMap<QString, QJsonObject> m_profiles;
    QJsonObject m_trading;
    QJsonObject m_tressane;
    QDateTime m_capturedAt;
};

} // namespace dez
