#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

// One device journal of automation requests whose outcome is not known yet, keyed by member and
// account. Each entry is written before its request leaves the device, so a request whose answer
// was lost is never sent twice from here. Every operation reads the whole file afresh and runs
// after the ones called before it.
class FileTressaneJournal {
public:
    static constexpr int kMaxEntries = 40;
    static constexpr qint64 kMaxBytes = 32768;
    static const QString kActivationFile;
    static const QString kSignalTestFile;
    static const QString kFullSentence;
    static const QString kNeedsReviewSentence;

    // The folder is the application-support folder when empty.
    explicit FileTressaneJournal(QString fileName, QString folder = {});
    FileTressaneJournal(const FileTressaneJournal &) = delete;
    FileTressaneJournal &operator=(const FileTressaneJournal &) = delete;

    QString path() const;

    // Adds or replaces the entry of the member and account. Throws StateError kFullSentence when a
    // new entry would pass kMaxEntries. Every operation throws FormatError for a damaged file:
    // kNeedsReviewSentence when it is too long, an empty sentence when it is malformed.
    QCoro::Task<> record(QString memberId, QString accountId, qint64 revision, QString generation,
                         std::optional<QString> requestId = std::nullopt);
    // The entry, or none.
    QCoro::Task<std::optional<QJsonObject>> pending(QString memberId, QString accountId);
    // Removes the entry; the file is written even when there was none. Nothing else ever removes
    // one: an entry stays until its owner clears it, whatever happens to its account meanwhile.
    QCoro::Task<> clear(QString memberId, QString accountId);

    static QString key(const QString &memberId, const QString &accountId);

private:
    struct Entry {
        QString key;
        QJsonObject value;
    };
    using Entries = QList<Entry>;
    // What a step needs of the journal, copied, so a step never reaches back into the object.
    struct Place {
        QString path;
    };

    Place place() const;
    static Entries read(const Place &place);
    static void write(const Place &place, const Entries &entries);

    static QCoro::Task<> recordStep(Place place, QString key, QJsonObject entry);
    static QCoro::Task<std::optional<QJsonObject>> pendingStep(Place place, QString key);
    static QCoro::Task<> clearStep(Place place, QString key);

    QString m_fileName;
    QString m_folder;
    std::shared_ptr<WriteChain> m_chain;
};

} // namespace dez
