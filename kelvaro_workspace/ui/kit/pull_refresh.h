#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QScrollArea;

namespace dez {

class PullIndicator;

// Pull-down refresh of a scroll area, in its desktop form: scrolling upward with the wheel or the
// touchpad while the list is at its top pulls an indicator down from the top edge; a full pull
// runs the action, and the indicator spins until the action's task has ended. A pull that stops
// short lets go after a moment. Only one run at a time: a pull while one runs changes nothing.
class PullRefresh : public QObject {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;

    // How far upward past the top a pull must go, in pixels of scrolling (one wheel notch is 48).
    static constexpr double kFullPull = 96;
    static constexpr int kLetGoMs = 450;

    PullRefresh(QScrollArea *area, Action action);
    ~PullRefresh() override;

    bool running() const { return m_running; }
    // How far the current pull has gone, 0 to 1.
    double pull() const;
    // Runs the action as a full pull does.
    void trigger();
    // Where the indicator stands below the area's top edge, for a list under a raised header.
    void setTopOffset(int offset);

Q_SIGNALS:
    void finished();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> run(QPointer<PullRefresh> self);
    void letGo();
    void place();

    QPointer<QScrollArea> m_area;
    Action m_action;
    PullIndicator *m_indicator = nullptr;
    QTimer m_letGo;
    double m_pulled = 0;
    int m_topOffset = 10;
    bool m_running = false;
};

} // namespace dez
