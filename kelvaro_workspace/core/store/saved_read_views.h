#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace dez {

// One read view as the store hands it over: when it was loaded and its data as JSON text.
struct SavedReadView {
    QDateTime at;
    QString text;
};

// Views in the order they are taken: key and view.
using SavedReadViewList = QList<std::pair<QString, SavedReadView>>;

// One view read back from disk.
struct SavedReadViewData {
    QDateTime at;
    QJsonObject data;
};

// The result of a read: the views of one member and account, by resource key.
struct SavedReadViewSet {
    QString owner;
    QString account;
    QList<std::pair<QString, SavedReadViewData>> views;
};

// The disk copies of a member's recent history and home views, one gzip file per member and
// account in "dez-read-views-v1" of the application-support folder.
//
// A file is written to a ".tmp" side file, flushed and moved over the ".gz" file. clear() counts
// up a process-wide write generation; a write carries the generation its store noted when it was
// created and gives up (before writing, and again before the move) once it no longer matches, so
// a cleared folder is never filled again by a store of the old session.
class SavedReadViews {
public:
    using Directory = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    static const QString kFolder;     // "dez-read-views-v1"
    static const QStringList kKeptKeys; // the data keys a saved view keeps
    static constexpr int kMostViews = 3;
    static constexpr int kMostFiles = 6;
    static constexpr qint64 kMostViewChars = 12000000;
    static constexpr qint64 kMostTotalChars = 16000000;
    static constexpr qint64 kEstimatedCharsPerRow = 120;
    static constexpr qint64 kMostAgeSeconds = 259200; // 3 days
    static constexpr qint64 kMostFileBytes = 16065536;
    static constexpr qint64 kDirectPackChars = 200000;
    static constexpr qint64 kDirectUnpackBytes = 20000;
    static constexpr qint64 kLargeWriteChars = 300000;

    // Empty functions stand for the application-support folder and the device clock.
    SavedReadViews(Directory directory, Clock clock);

    // Counted up by clear(): a store created before it never writes again.
    static qint64 writeGeneration();

    // A history or home key of that (non-empty) account.
    static bool holds(const QString &key, const QString &account);
    // The views a file takes, in the given order: held ones within the size bounds, at most 3.
    static SavedReadViewList fitting(const QString &account, const SavedReadViewList &views);
    // The kept keys of a view's data.
    static QJsonObject keptData(const QJsonObject &data);
    // The file name of a member's account: base64url of "owner\naccount" without "=", ".gz".
    static QString fileName(const QString &owner, const QString &account);
    QString folder() const;

    // Writes the file of the owner and account, or deletes it when no view fits. Throws StateError
    // when the disk refuses.
    QCoro::Task<> write(QString owner, QString account, SavedReadViewList views, qint64 generation);
    // Never fails: anything unreadable gives an empty set.
    QCoro::Task<SavedReadViewSet> read(QString owner, QString account);
    // Deletes every file but those of the owner's given accounts.
    QCoro::Task<> retain(QString owner, QStringList accountIds);
    // Stops the writes of every store created before it and deletes the folder.
    QCoro::Task<> clear();

private:
    QDateTime now() const;

    Directory m_directory;
    Clock m_clock;
};

} // namespace dez
