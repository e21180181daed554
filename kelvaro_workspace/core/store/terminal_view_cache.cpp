#include "kelvaro_workspace/core/store/terminal_view_cache.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace dez {

const QStringList TerminalViewCache::kViewKeys = {
    QStringLiteral("candles"),        QStringLiteral("shapes"),           QStringLiteral("overlays"),
    QStringLiteral("e69"),            QStringLiteral("e200"),             QStringLiteral("rsi"),
    QStringLiteral("atr"),            QStringLiteral("companyPanes"),     QStringLiteral("companyBarColors"),
    QStringLiteral("companyTables"),  QStringLiteral("customStudies"),    QStringLiteral("customPanels"),
    QStringLiteral("customLayoutRevision"),
};

namespace {

QJsonObject keptView(const QJsonObject &view)
{
    QJsonObject kept;
    for (const QString &key : TerminalViewCache::kViewKeys) {
        const auto found = view.constFind(key);
        if (found != view.constEnd())
            kept.insert(key, found.value());
    }
    return kept;
}

// A length the value's compact text stays within, found without writing it: a number is at most 24
// characters as written, a character of a text at most six (\uXXXX), each with its quotes.
qint64 mostTextBytes(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        qint64 bytes = 2 + 2 * qint64(object.size()); // braces, a colon and a comma a member
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            bytes += 2 + 6 * qint64(it.key().size()) + mostTextBytes(it.value());
        return bytes;
    }
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        qint64 bytes = 2 + array.size(); // brackets and a comma an item
        for (const QJsonValue &item : array)
            bytes += mostTextBytes(item);
        return bytes;
    }
    case QJsonValue::String:
        return 2 + 6 * qint64(value.toString().size());
    default:
        return 24; // a number, true, false or null
    }
}

} // namespace

void TerminalViewCache::remember(const QString &owner, const QString &account, const QString &key, const QJsonObject &view)
{
    if (owner.isEmpty() || objects(view.value(QStringLiteral("candles"))).isEmpty())
        return;
    // The view is held as the value it is, read back without parsing; its text only bounds its size
    // (the same length in any order of its keys).
    QJsonObject kept = keptView(view);
    // The text is written only for a view that may be past the bound.
    if (mostTextBytes(kept) > kMostBytes && QJsonDocument(kept).toJson(QJsonDocument::Compact).size() > kMostBytes)
        return;
    m_entries.removeIf([&](const Entry &e) { return e.owner == owner && e.account == account && e.key == key; });
    m_entries.append(Entry{owner, account, key, deviceNow(), std::move(kept)});
    while (m_entries.size() > kLimit)
        m_entries.removeFirst();
}

std::optional<TerminalViewSnapshot> TerminalViewCache::readSnapshot(const QString &owner, const QString &account,
                                                                    const QString &key)
{
    if (owner.isEmpty())
        return std::nullopt;
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        return e.owner == owner && e.account == account && e.key == key;
    });
    if (found == m_entries.end())
        return std::nullopt;
    const Entry entry = *found;
    m_entries.erase(found);
    const QDateTime now = deviceNow();
    const qint64 ageMs = entry.at.msecsTo(now);
    if (ageMs < 0 || ageMs > kMaxAgeSeconds * 1000)
        return std::nullopt;
    m_entries.append(entry);
    return TerminalViewSnapshot{entry.view, entry.at};
}

std::optional<QJsonObject> TerminalViewCache::read(const QString &owner, const QString &account, const QString &key)
{
    auto snapshot = readSnapshot(owner, account, key);
    if (!snapshot)
        return std::nullopt;
    return snapshot->view;
}

TerminalViewCache TerminalViewCache::copyFor(const QString &owner, const QString &account) const
{
    TerminalViewCache copy;
    copy.restoreFrom(*this, owner, account);
    return copy;
}

void TerminalViewCache::restoreFrom(const TerminalViewCache &other, const QString &owner, const QString &account)
{
    if (owner.isEmpty()) {
        m_entries.clear();
        return;
    }
    if (&other == this)
        return;
    const QDateTime now = deviceNow();
    m_entries.clear();
    for (const Entry &entry : other.m_entries) {
        // Views dated after now are taken too: only age shuts a view out.
        if (entry.owner == owner && entry.account == account && entry.at.msecsTo(now) <= kMaxAgeSeconds * 1000)
            m_entries.append(entry);
    }
    while (m_entries.size() > kLimit)
        m_entries.removeFirst();
}

void TerminalViewCache::clear()
{
    m_entries.clear();
}

} // namespace dez
