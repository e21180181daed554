#pragma once

#include "kelvaro_workspace/core/feed/feed_clock.h"

#include <QPointer>
#include <QWidget>

namespace dez {

// Whether animation is allowed at this place of the view tree: not when the platform asks for
// reduced motion, nor inside a part that is not shown (a page that is not on top).
bool feedMoves(const QWidget *context);

// The decoration motion scope: one resting clock for every decoration below it, handed out only
// while motion is allowed here.
class FeedDecorMotion : public QWidget {
    Q_OBJECT
public:
    explicit FeedDecorMotion(QWidget *parent = nullptr);
    ~FeedDecorMotion() override;

    FeedClock *clock() const { return m_clock; }
    bool moves() const { return m_moves; }
    // The clock of the nearest scope above the widget, or none.
    static FeedClock *clockOf(const QWidget *context);
    // Runs the check again after a change of the settings it depends on.
    void refresh();

Q_SIGNALS:
    // The handed-out clock is another object (motion switched on or off).
    void clockChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    FeedClock *m_clock;
    bool m_moves = false;
};

// Keeps a decoration on the clock of its nearest motion scope: bound again when the scope switches
// motion on or off, repainting the decoration on every tick.
class FeedDecorClockBinding : public QObject {
    Q_OBJECT
public:
    // `wants` false: a still decoration, which never takes a clock.
    FeedDecorClockBinding(QWidget *decoration, bool wants);

    FeedClock *clock() const { return m_clock; }
    // Looks the scope up again; the decoration calls it when it is shown.
    void bind();

Q_SIGNALS:
    void tick();

private:
    QWidget *m_decoration;
    const bool m_wants;
    QPointer<FeedClock> m_clock;
    QPointer<FeedDecorMotion> m_scope;
    QMetaObject::Connection m_tick;
};

} // namespace dez
