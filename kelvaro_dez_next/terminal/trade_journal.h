#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace dez::terminal {

// The one outstanding broker request of each member and account, kept on the device so that a
// request whose answer was lost is reconciled with the server before another order. Operations
// run one after another in the order they were called; a failed one does not stop the rest.
class FileTradeJournal {
public:
    static constexpr qsizetype kMaxBytes = 32768;
    static constexpr qsizetype kMaxEntries = 100;
    static const QString kFileName; // "quick-trade-requests-v1.json"

    FileTradeJournal() = default;
    FileTradeJournal(const FileTradeJournal &) = delete;
    FileTradeJournal &operator=(const FileTradeJournal &) = delete;

    // The entry, or none. Throws FormatError "The saved request needs review." for a malformed
    // entry. A file that cannot be read at all stays where it is and fails every operation, for
    // every account, with the same FormatError until it is repaired or removed.
    QCoro::Task<std::optional<QJsonObject>> read(QString memberId, QString accountId);
    // What is kept under the key in whatever form, valid or not, or none.
    QCoro::Task<std::optional<QJsonValue>> stored(QString memberId, QString accountId);
    // Refuses a malformed entry, and a journal that would grow past its limits, before storing.
    QCoro::Task<> write(QString memberId, QString accountId, QJsonObject entry);
    QCoro::Task<> clear(QString memberId, QString accountId);
    // Clears the entry only while it is still the one seen; gives whether it went. A request
    // written meanwhile stays.
    QCoro::Task<bool> clearIf(QString memberId, QString accountId, QJsonValue seen);

    // The journal file in the application-support folder (created first).
    static QString file();
    // The entry key: the compact JSON list [member id, account id].
    static QString key(const QString &memberId, const QString &accountId);
    // Whether an entry has exactly the four keys in their forms.
    static bool validEntry(const QJsonValue &entry);

private:
    WriteChain m_chain;
};

} // namespace dez::terminal
