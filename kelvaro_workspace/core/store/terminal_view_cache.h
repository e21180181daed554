#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// One remembered chart view of the terminal screen and when it was remembered.
struct TerminalViewSnapshot {
    QJsonObject view;
    QDateTime savedAt;
};

// The last computed chart views of the terminal screen, in memory only, so that reopening a chart
// shows its last view at once while fresh data loads. At most 6 views of at most 1,500,000 bytes
// of JSON text each, given out for 300 seconds, keyed by owner, account and the screen's chart key.
// Every operation completes at once; times are the device clock.
class TerminalViewCache {
public:
    static constexpr int kLimit = 6;
    static constexpr qint64 kMaxAgeSeconds = 300;
    static constexpr qint64 kMostBytes = 1500000;
    // The view keys kept, in this order.
    static const QStringList kViewKeys;

    // Keeps the view's kept keys; nothing without an owner, without candles or above the size
    // (an older view of the key then stays).
    void remember(const QString &owner, const QString &account, const QString &key, const QJsonObject &view);
    // A fresh view becomes the most recent; an old one is forgotten and gives none.
    std::optional<TerminalViewSnapshot> readSnapshot(const QString &owner, const QString &account, const QString &key);
    std::optional<QJsonObject> read(const QString &owner, const QString &account, const QString &key);
    // A new cache with this cache's fresh views of that owner and account.
    TerminalViewCache copyFor(const QString &owner, const QString &account) const;
    // Replaces this cache's views with the fresh views of that owner and account of another cache.
    void restoreFrom(const TerminalViewCache &other, const QString &owner, const QString &account);
    void clear();

    int size() const { return int(m_entries.size()); }

private:
    struct Entry {
        QString owner;
        QString account;
        QString key;
        QDateTime at;
        QJsonObject view; // its kept keys
    };

    QList<Entry> m_entries; // least recently remembered or read first
};

} // namespace dez
