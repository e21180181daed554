// The store's device preferences: one map, written whole after every change.
#include "kelvaro_workspace/core/dez_store.h"

#include "kelvaro_workspace/core/detached.h"
#include "kelvaro_workspace/core/device_preferences.h"
#include "kelvaro_workspace/core/json_readers.h"

namespace dez {

namespace {

QCoro::Task<> writePreferences(std::shared_ptr<DevicePreferences> preferences, QJsonObject map)
{
    auto writing = preferences->write(std::move(map));
    co_await std::move(writing);
}

} // namespace

QJsonObject DezStore::memberPreferences() const
{
    const QString who = owner();
    if (who.isEmpty())
        return QJsonObject();
    return object(object(m_preferenceMap.value(QStringLiteral("members"))).value(who));
}

QCoro::Task<> DezStore::queuePreferenceWrite(QJsonObject map)
{
    // The map is a value: later changes of the store's map never reach this write.
    auto preferences = m_preferences;
    auto queued = m_preferenceWrite.run<void>([preferences, map] { return writePreferences(preferences, map); });
    co_await std::move(queued);
}

void DezStore::persistPreferences()
{
    m_preferenceMap.insert(QStringLiteral("dark"), m_dark);
    m_preferenceMap.insert(QStringLiteral("glassLevel"), m_glassLevel);
    m_preferenceMap.insert(QStringLiteral("sounds"), m_sounds);
    m_preferenceMap.insert(QStringLiteral("soundVoice"), m_soundVoice);
    const QString who = owner();
    if (!who.isEmpty()) {
        QJsonObject members = object(m_preferenceMap.value(QStringLiteral("members")));
        QJsonObject entry = object(members.value(who));
        entry.insert(QStringLiteral("accountId"), m_accountId);
        entry.insert(QStringLiteral("assistantLanguage"), m_assistantLanguage);
        entry.insert(QStringLiteral("period"), reviewPeriodName(m_homePeriod));
        entry.insert(QStringLiteral("selectedBot"), m_selectedBot);
        QJsonObject accountBots = object(entry.value(QStringLiteral("accountBots")));
        if (!m_accountId.isEmpty())
            accountBots.insert(m_accountId, m_selectedBot);
        entry.insert(QStringLiteral("accountBots"), accountBots);
        entry.insert(QStringLiteral("month"), m_month.toString(Qt::ISODate));
        members.insert(who, entry);
        m_preferenceMap.insert(QStringLiteral("members"), members);
    }
    // A failed write is dropped on purpose: the next change writes the whole map again.
    startDetached(queuePreferenceWrite(m_preferenceMap));
}

} // namespace dez
