/*
 * Declares a widget that combines an embedded chart, play and step controls and practice order
 * entry around one NativeChartReplay. The replay comes in through Inputs as a shared pointer, so
 * its current candle and position can also be read outside the pane. Control normally goes from
 * choosing a start candle to stepping or timed playback, with orders placed against the current
 * candle. Indicator data is fetched separately by a coroutine and remembered per candle index, so
 * moving through the replay does not wait for it.
 */
#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_params.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/model/chart_replay.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolButton;

namespace dez {

class NativeChartCandidate;
class NativeChartCandidateController;
class NativeCompanyChartData;

// The bar-replay screen of the workspace chart: the member picks a start candle, reveals the next
// ones one at a time or at a chosen speed, and practises one position against them. Nothing here
// reaches a broker; the practice lives in the replay the terminal screen owns.
class NativeChartReplayPane : public QWidget {
    Q_OBJECT
public:
    // Completes with the maker's indicator data as known before that time, or none.
    using IndicatorRequest =
        std::function<QCoro::Task<std::shared_ptr<const NativeCompanyChartData>>(qint64 knownBefore, QList<Bar> bars)>;
    // The constructor demands the two values that have no usable default; the rest are set on the
    // object afterwards, before it is moved into the pane.
    struct Inputs {
        Inputs(std::shared_ptr<NativeChartReplay> replay, NativeChartIdentity identity)
            : replay(std::move(replay))
            , identity(std::move(identity))
        {
        }
        std::shared_ptr<NativeChartReplay> replay;
        NativeChartIdentity identity;
        bool dark = false;
        std::function<void()> exit;
        std::optional<NativeChartAppearance> appearance;
        QList<chart::NativeStudyConfiguration> studies;
        IndicatorRequest indicators;
    };

    // Throws what the embedded chart refuses.
    explicit NativeChartReplayPane(Inputs inputs, QWidget *parent = nullptr);
    ~NativeChartReplayPane() override;

    // True while a start candle is being chosen. The chart then holds the whole loaded history
    // instead of stopping at the current candle.
    bool picking() const;
    bool playing() const;
    double speed() const { return m_speed; }
    // Shrinks as the speed grows: 4 gives 250 and 0.5 gives 2000.
    int playInterval() const; // milliseconds
    const std::optional<QString> &error() const { return m_error; }
    NativeChartCandidate *chart() const { return m_chart; }
    // What the member does with the pane's controls.
    void choose(int index);
    // Reaching the last candle ends playback even when keepPlaying is true.
    void step(bool keepPlaying = false);
    void togglePlay();
    void setSpeed(double speed);
    void pause();
    void selectCandle();
    // Leaves picking with the current candle unchanged, the way back from selectCandle without
    // choosing anew.
    void keepCandle();
    void order(NativeReplaySide side);
    void updateProtection();
    void closePosition();

    static int priceDigits(const QString &instrument);
    static QString quoteCurrency(const QString &instrument);
    static QString signedAmount(double value);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void play();
    void stopTimer();
    void refresh();
    void syncIndicators();
    // Static with a QPointer because the coroutine can still be suspended when the widget is
    // destroyed. The QPointer then reads null, whereas a captured this would dangle. The other
    // arguments are taken by value so that they live in the coroutine frame across suspension.
    static QCoro::Task<> loadIndicators(QPointer<NativeChartReplayPane> self, IndicatorRequest request, int index,
                                        qint64 knownBefore, QList<Bar> bars);
    void indicatorsLoaded(int index, std::shared_ptr<const NativeCompanyChartData> data);
    std::shared_ptr<const NativeCompanyChartData> cached(int index) const;
    // An optional result lets a blank stop or target mean none, apart from text that is not a
    // number.
    std::optional<double> price(const QLineEdit *field) const; // throws FormatError
    QString timeText() const;
    QString indicatorNote() const;
    NativeChartCandidateParams chartParams();

    Inputs m_in;
    NativeChartAppearance m_appearance;
    NativeChartCandidateController *m_controller = nullptr;
    NativeChartCandidate *m_chart = nullptr;
    QTimer *m_play = nullptr;
    QTimer *m_retry = nullptr;
    double m_speed = 1.0;
    std::optional<QString> m_error;
    bool m_picking = false;
    std::shared_ptr<const NativeCompanyChartData> m_shown;
    std::optional<int> m_shownIndex;
    std::optional<int> m_failedIndex;
    bool m_loading = false;
    std::optional<qint64> m_lastRequestMs;
    // Pairs a candle index with its data, so returning to a recent candle needs no new request.
    QList<std::pair<int, std::shared_ptr<const NativeCompanyChartData>>> m_cache;

    QLabel *m_progress = nullptr;
    QWidget *m_controls = nullptr;
    QPushButton *m_keep = nullptr;
    QToolButton *m_playButton = nullptr;
    QToolButton *m_stepButton = nullptr;
    QComboBox *m_speedBox = nullptr;
    QPushButton *m_selectButton = nullptr;
    QLabel *m_practiceOnly = nullptr;
    QLabel *m_equity = nullptr;
    QLabel *m_positionLine = nullptr;
    QWidget *m_orders = nullptr;
    QPushButton *m_buy = nullptr;
    QPushButton *m_sell = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_apply = nullptr;
    QLineEdit *m_units = nullptr;
    QLineEdit *m_stop = nullptr;
    QLineEdit *m_target = nullptr;
    QLabel *m_errorLine = nullptr;
};

} // namespace dez
