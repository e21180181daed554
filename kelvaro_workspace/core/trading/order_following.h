#pragma once

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace dez {

class AbortTrigger;
class DezApi;

// The stopwatch of one sent request, from just before the send to the broker's result. It only
// counts while the application stayed in the front.
class ExecutionClock {
public:
    ExecutionClock();

    qint64 elapsedMilliseconds() const;
    void stop();
    // No absence from the front since the start, and in the front now.
    bool valid() const;

private:
    QElapsedTimer m_stopwatch;
    std::optional<qint64> m_stoppedAt;
    qint64 m_startCount;
};

// The waits of a follow. Tests shrink them; the system uses the defaults.
struct OrderFollowTiming {
    qint64 deadlineMs = 35000; // on the device clock
    int wakeMs = 1000;
    qint64 readGapMs = 2500;   // between two reads of the execution state, on the device clock
};

// Follows one sent request until the broker's result is known, for at most 35 seconds, from the
// command channel's execution frames, the trading stream's and reads of the execution state;
// gives the order record in its state at the end. The result carries the device's measured time
// when the clock stayed valid. Fails with "Follow the existing broker result. The request was not
// resent." when the screen goes (cancellation triggered or destroyed), stops showing the request,
// or the account of the server client changes. Nothing is ever sent again.
QCoro::Task<QJsonObject> followTradingOrder(std::function<bool()> stillCurrent, DezApi *api, AbortTrigger *cancellation,
                                            std::optional<ExecutionClock> clock, QString instrument, QString login,
                                            QJsonObject order, QString server, QString symbol,
                                            std::function<void(const QJsonObject &)> onExecution = {},
                                            OrderFollowTiming timing = {});

} // namespace dez
