#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace dez {

// Thrown when a page would take the archive past its quota; nothing was written.
class ChartArchiveFull : public Failure {
public:
    ChartArchiveFull();
    static const QString kSentence;
};

// One stored page as the index lists it.
struct ChartArchivePage {
    QString file;   // <n>.json
    double first = 0;
    double last = 0;
    qint64 count = 0;
    qint64 bytes = 0; // UTF-8 length of the page text
    friend bool operator==(const ChartArchivePage &, const ChartArchivePage &) = default;
};

// Candles later than `until` and earlier than `before` are known to be missing.
struct ChartArchiveGap {
    double before = 0;
    double until = 0;
    friend bool operator==(const ChartArchiveGap &, const ChartArchiveGap &) = default;
};

// The candle history of one chart on disk, page by page, so that history downloaded once can be
// browsed again without the server, and the screen knows which stretches are still missing.
// One archive per directory in the process; pages are chart documents stored as JSON text.
//
// Every file is written to a ".tmp" side file, flushed and moved into place, the index included,
// so a crash leaves either the old or the new file. Opening removes pages that the index does not
// name (and left-over side files), so pages the index lost cannot pile up past the quota.
class ChartArchive : public std::enable_shared_from_this<ChartArchive> {
public:
    static constexpr qint64 kQuota = 536870912; // 512 MiB of page text
    static constexpr int kMostCandlesPerPage = 10000;
    static const QString kInvalidPage;
    static const QString kIndexFile;

    // The folder "dez-chart-history" of the temporary folder, where the screens keep their archives;
    // throws AppFolderFailure when the temporary folder cannot be made.
    static QString rootFolder();

    // The opened archive of a directory; the same object for the same directory while registered.
    // `quota` applies when the archive is created (tests make it small).
    static QCoro::Task<std::shared_ptr<ChartArchive>> acquire(QString directory, qint64 quota = kQuota);
    // Removes the registry entry of a directory (before the screen deletes it).
    static void forget(const QString &directory);
    // Whether some screen still holds the archive of a directory.
    static bool inUse(const QString &directory);

    ChartArchive(const ChartArchive &) = delete;
    ChartArchive &operator=(const ChartArchive &) = delete;

    // Stores the candles of a document that are new to the archive as one page and gives how many
    // were stored. `requestedBefore` is the "before" of the history request that brought it.
    // Throws FormatError(kInvalidPage) or ChartArchiveFull; runs after the writes queued before it.
    QCoro::Task<int> add(QJsonObject document, std::optional<double> requestedBefore = std::nullopt);
    // Stores a fresh chart answer and records the gap between it and the stored history.
    QCoro::Task<> seed(QJsonObject document);
    // The server has no candles before `before` (or none at all older than what is stored).
    QCoro::Task<> finish(std::optional<double> before = std::nullopt);

    // The stored document of the page holding the time / of the newest page starting before it.
    QCoro::Task<std::optional<QJsonObject>> at(double time) const;
    QCoro::Task<std::optional<QJsonObject>> before(double time) const;

    std::optional<double> oldest() const;
    std::optional<double> newest() const;
    bool complete() const; // the oldest history was reached and no gap remains
    qint64 bytes() const;
    qint64 quota() const { return m_quota; }
    const QList<ChartArchivePage> &pages() const { return m_pages; } // newest first
    const QList<ChartArchiveGap> &gaps() const { return m_gaps; }    // newest first
    const QString &directory() const { return m_directory; }

private:
    ChartArchive(QString directory, qint64 quota);

    void open();
    void writeIndex() const;
    QString pageName(double firstTime) const;
    QCoro::Task<std::optional<QJsonObject>> read(ChartArchivePage page) const;

    static QCoro::Task<int> store(std::shared_ptr<ChartArchive> self, QJsonObject document,
                                  std::optional<double> requestedBefore);
    static QCoro::Task<> seedStep(std::shared_ptr<ChartArchive> self, QJsonObject document);
    static QCoro::Task<> finishStep(std::shared_ptr<ChartArchive> self, std::optional<double> before);
    void advanceGap(std::optional<double> requestedBefore, std::optional<double> firstTime);

    QString m_directory;
    qint64 m_quota;
    bool m_opened = false;
    std::exception_ptr m_openFailure;
    QList<ChartArchivePage> m_pages;
    WriteChain m_chain;
    bool m_complete = false;
    QList<ChartArchiveGap> m_gaps;
};

} // namespace dez
