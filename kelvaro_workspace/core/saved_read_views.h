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
class SavedReadViews {
public:
    using Directory = std::function<QString()>;
    using Clock = std::function<QDateTime()>;

    SavedReadViews(Directory directory, Clock clock);

    // Counted up by clear(): a store created before it never writes again.
    static qint64 writeGeneration();

    static bool holds(const QString &key, const QString &account);
    static SavedReadViewList fitting(const QString &account, const SavedReadViewList &views);

    QCoro::Task<> write(QString owner, QString account, SavedReadViewList views, qint64 generation);
    // Never fails: anything unreadable gives an empty set.
    QCoro::Task<SavedReadViewSet> read(QString owner, QString account);
    QCoro::Task<> retain(QString owner, QStringList accountIds);
    QCoro::Task<> clear();

private:
    Directory m_directory;
    Clock m_clock;
};

} // namespace dez
