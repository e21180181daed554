#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

namespace dez::testing {

// Counts, while it lives, the moves of a T made whole to another parent (one still being made is
// not yet a T): a tree moved in after it was made is styled again from top to bottom.
template<typename T>
class WidgetMoves : public QObject {
public:
    WidgetMoves() { QCoreApplication::instance()->installEventFilter(this); }
    ~WidgetMoves() override { QCoreApplication::instance()->removeEventFilter(this); }
    void stop() { QCoreApplication::instance()->removeEventFilter(this); }
    int moves = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange && qobject_cast<T *>(watched))
            ++moves;
        return false;
    }
};

} // namespace dez::testing
