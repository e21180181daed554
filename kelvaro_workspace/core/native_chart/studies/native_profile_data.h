#pragma once

#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/native_chart/studies/native_calculation_queue.h"

#include <QCoroTask>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

namespace dez::chart {

// Exactly which one-minute bars a volume profile wants: the chart's owner, account and broker
// login, the source and its data revision, and an inclusive range of epoch seconds.
class NativeProfileDataRequest {
public:
    static constexpr qint64 kLatestSecond = 9007199254740991; // 2^53 - 1
    static constexpr qint64 kBarSeconds = 60;

    // Throws NativeStudyArgumentError "Exact identity, revision and lower-bar range required".
    NativeProfileDataRequest(QString owner, QString accountId, QString login, QString server, QString instrument,
                             QString revision, qint64 start, qint64 end);

    const QString &owner() const { return m_owner; }
    const QString &accountId() const { return m_accountId; }
    const QString &login() const { return m_login; }
    const QString &server() const { return m_server; }
    const QString &source() const { return m_source; } // always "fictional"
    const QString &instrument() const { return m_instrument; }
    const QString &revision() const { return m_revision; }
    qint64 start() const { return m_start; }
    qint64 end() const { return m_end; }
    qint64 barSeconds() const { return kBarSeconds; }

    // The same identity over another range; throws like the constructor.
    NativeProfileDataRequest withRange(qint64 start, qint64 end) const;
    // Lower-case hexadecimal SHA-256 of the JSON array of every field and "tick".
    const QString &key() const { return m_key; }

    friend bool operator==(const NativeProfileDataRequest &a, const NativeProfileDataRequest &b)
    {
        return a.m_key == b.m_key;
    }

private:
    QString m_owner, m_accountId, m_login, m_server, m_source, m_instrument, m_revision;
    qint64 m_start = 0;
    qint64 m_end = 0;
    QString m_key;
};

// The one-minute bars a source has for a request, with the span the source vouches for.
class NativeProfileBarWindow {
public:
    static constexpr int kMostBars = 120000;
    static const QString kIncomplete;  // "Lower-bar coverage is incomplete"
    static const QString kUnconfirmed; // "An empty lower-bar range has not been confirmed"

    // Throws NativeStudyArgumentError "Bounded lower-bar coverage required" or "Unique ordered
    // non-overlapping OHLCV bars required".
    NativeProfileBarWindow(NativeProfileDataRequest request, std::vector<Bar> bars, qint64 coverageStart,
                           qint64 coverageEnd, bool covered, bool confirmedEmpty);

    const NativeProfileDataRequest &request() const { return m_request; }
    const std::vector<Bar> &bars() const { return *m_bars; }
    qint64 coverageStart() const { return m_coverageStart; }
    qint64 coverageEnd() const { return m_coverageEnd; }
    bool covered() const { return m_covered; }
    bool confirmedEmpty() const { return m_confirmedEmpty; }

    // None when a profile can be calculated from the window, else why not.
    std::optional<QString> incompleteReason() const;
    bool canCalculate() const { return !incompleteReason(); }
    // Throws StateError with the incomplete reason.
    const std::vector<Bar> &requireCompleteBars() const;

private:
    NativeProfileDataRequest m_request;
    std::shared_ptr<const std::vector<Bar>> m_bars; // shared read-only between copies
    qint64 m_coverageStart;
    qint64 m_coverageEnd;
    bool m_covered;
    bool m_confirmedEmpty;
};

// Asked, never pushed: a read consults it whenever it likes.
class NativeProfileReadCancellation {
public:
    explicit NativeProfileReadCancellation(std::function<bool()> cancelled)
        : m_cancelled(std::move(cancelled))
    {
    }
    bool cancelled() const { return m_cancelled(); }
    // Throws StateError "Lower-bar read identity expired" once cancelled.
    void check() const;

private:
    std::function<bool()> m_cancelled;
};

using NativeProfileReader =
    std::function<QCoro::Task<NativeProfileBarWindow>(NativeProfileDataRequest, NativeProfileReadCancellation)>;

// A reader that answers from fixed sample bars (at least two, one-minute, oldest first): it vouches
// for the first bar's time to the last bar's time plus 59 seconds, is covered when the range lies
// inside that span, confirms an empty range wholly outside it, and checks its cancellation first.
NativeProfileReader nativeSampleProfileReader(std::vector<Bar> sample);

// Recent lower-bar windows (8 windows, 120,000 bars in all), shared reads under way (at most 10,
// two at once on its own queue) and a cancellation for every read. Lives on the user-interface thread.
class NativeProfileDataCache {
public:
    static constexpr int kWindowLimit = 8;
    static constexpr int kBarLimit = 120000;
    static constexpr int kReadLimit = 10;

    explicit NativeProfileDataCache(NativeProfileReader reader);
    ~NativeProfileDataCache();
    NativeProfileDataCache(const NativeProfileDataCache &) = delete;
    NativeProfileDataCache &operator=(const NativeProfileDataCache &) = delete;

    // Every failure comes as the task's failure, never at the call.
    QCoro::Task<NativeProfileBarWindow> load(const NativeProfileDataRequest &request);
    void clear();
    void dispose();

    int windowCount() const { return int(m_state->windows.size()); }
    qint64 barsHeld() const { return m_state->barsHeld; }
    bool holds(const QString &key) const;

private:
    struct State {
        explicit State(NativeProfileReader r)
            : reader(std::move(r))
            , queue(8)
        {
        }
        NativeProfileReader reader;
        NativeCalculationQueue queue;
        std::list<NativeProfileBarWindow> windows; // least recently used first
        QHash<QString, SharedTask<NativeProfileBarWindow>> pending;
        quint64 generation = 0;
        qint64 barsHeld = 0;
        bool disposed = false;
    };

    static QCoro::Task<NativeProfileBarWindow> loadIn(std::shared_ptr<State> state, NativeProfileDataRequest request);
    static QCoro::Task<NativeProfileBarWindow> keptIn(std::shared_ptr<State> state, quint64 generation,
                                                      NativeProfileBarWindow window);
    static QCoro::Task<NativeProfileBarWindow> readIn(std::shared_ptr<State> state, quint64 generation,
                                                      NativeProfileDataRequest request);
    static QCoro::Task<NativeProfileBarWindow> startIn(std::shared_ptr<State> state,
                                                       NativeProfileDataRequest request,
                                                       NativeProfileReadCancellation cancellation);

    std::shared_ptr<State> m_state;
};

} // namespace dez::chart
