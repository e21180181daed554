#pragma once

#include "kelvaro_workspace/core/native_chart/drawings/market_drawings_repository.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace dez {

class NativeDrawing;

// One chart view's market drawing set, kept on this device and synced with the server: a save
// is sent a while after the last change; a revision conflict pulls, merges by id with the last
// synced set as the base and writes again, three attempts at most. A sync that fails for want of
// a connection ends quietly: the set stays in the kept copy and the next change, refresh, flush or
// dispose sends it.
// Everything runs on the chart's thread; nothing blocks. The work of a disposed session still
// finishes in the background, without callbacks.
class NativeMarketDrawingsSession {
public:
    static const QString kTooLarge;  // the set is over the server's bound
    static const QString kNewer;     // the server's set was written by a newer app
    static QString limitReached(int dropped);

    NativeMarketDrawingsSession(std::shared_ptr<NativeMarketDrawingsRepository> repository, QString owner, QString symbol,
                                NativeMarketDrawingsRepository::OnDrawings onDrawings,
                                NativeMarketDrawingsRepository::OnMessage onMessage,
                                NativeMarketDrawingsRepository::IsBusy isBusy);
    ~NativeMarketDrawingsSession();
    NativeMarketDrawingsSession(const NativeMarketDrawingsSession &) = delete;
    NativeMarketDrawingsSession &operator=(const NativeMarketDrawingsSession &) = delete;

    // Reads the kept copy, then syncs; started by the repository's open.
    void start();

    // The chart's new market drawing list.
    void save(const QList<NativeDrawing> &drawings);
    // The drawings of a chart layout that predates the market set.
    void adopt(const QList<NativeDrawing> &drawings);
    // The server reported this drawings revision for the market.
    void refresh(qint64 serverRevision);
    // Sends a change still waiting for its timer without waiting for the server, and tells whether
    // the newest set is in the kept copy on this device.
    QCoro::Task<bool> flush();
    void dispose();

    bool isOpened() const;
    // Called once the kept copy has been read (at once when it has been), whatever it held.
    void whenOpened(std::function<void()> opened);
    // A sync with the server is under way.
    bool isSyncing() const;
    QList<QJsonObject> drawings() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace dez
