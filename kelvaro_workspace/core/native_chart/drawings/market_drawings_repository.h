#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/native_chart/drawings/market_drawings.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// A market's drawings as this device last kept them.
struct NativeMarketDrawingsKept {
    QList<QJsonObject> drawings;
    std::optional<QList<QJsonObject>> synced; // none: this device never synced the market
    qint64 revision = 0;                      // the server revision of `synced`
    QSet<QString> adopted;                    // drawing ids already taken over from chart layouts
};

class NativeDrawing;
class NativeMarketDrawingsSession;

// The market drawing sets on this device and the sessions that sync them with the server: one kept
// copy per owner and market in
// "native-chart-drawings-v1" of the application-support folder, named by the SHA-256 of
// [owner, market]. Writes run one at a time in call order through a side file; a failed one stops
// none after it. Links, copies over 6,000,000 bytes and copies of another owner or market count as
// no copy.
class NativeMarketDrawingsRepository : public std::enable_shared_from_this<NativeMarketDrawingsRepository> {
public:
    using OnDrawings = std::function<void(const QList<NativeDrawing> &)>;
    using OnMessage = std::function<void(const QString &)>;
    using IsBusy = std::function<bool()>;

    struct Timing {
        int syncDelayMs = 2000; // after the last change
    };

    static constexpr qint64 kMostKeptBytes = 6000000;
    static const QString kFolder; // "native-chart-drawings-v1"

    // `supportFolder` gives the application-support folder; the application's own when empty.
    explicit NativeMarketDrawingsRepository(std::function<QString()> supportFolder = {});
    // Sessions sync through `server`; without one they keep the set on this device only.
    NativeMarketDrawingsRepository(std::shared_ptr<DezMarketDrawings> server, Timing timing,
                                   std::function<QString()> supportFolder = {});

    // A session for one chart view and market, opening in the background (the repository must be
    // held by a shared pointer).
    std::shared_ptr<NativeMarketDrawingsSession> open(QString owner, QString symbol, OnDrawings onDrawings,
                                                      OnMessage onMessage, IsBusy isBusy);
    const std::shared_ptr<DezMarketDrawings> &server() const { return m_server; }
    const Timing &timing() const { return m_timing; }

    // The workers that read the kept copies: the application's pool unless given (a test holds
    // its own to stand for a disk slow to answer).
    void setReaders(QThreadPool *readers) { m_readers = readers; }

    static QString fileName(const QString &owner, const QString &symbol);
    // None for no copy or an unreadable one. Read in a worker, after the writes queued before it.
    QCoro::Task<std::optional<NativeMarketDrawingsKept>> readKept(QString owner, QString symbol);
    // The set is taken as it is now; its text is made, written and flushed in a worker, in call
    // order with the other writes. `isCurrent` is asked before the file is touched and before the
    // rename. Ends when this write has ended; throws its failure. Without a place to keep it the
    // write is skipped and counts as finished.
    QCoro::Task<> writeKept(QString owner, QString symbol, NativeMarketDrawingsKept kept, std::function<bool()> isCurrent);

private:
    QString supportFolder() const;

    std::shared_ptr<DezMarketDrawings> m_server;
    Timing m_timing;
    std::function<QString()> m_supportFolder;
    QPointer<QThreadPool> m_readers;
    std::shared_ptr<WriteChain> m_writes = std::make_shared<WriteChain>();
    std::shared_ptr<qint64> m_tempCounter = std::make_shared<qint64>(0);
};

} // namespace dez
