#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace dez {

class FeedClock;
class FeedDecorClockBinding;

// A round face with its worn frame. Qt clips a child to its parent, so the box is the frame's
// whole painted square, 1.5 times the face, with the face centred in it.
class FeedDecorFrame : public QWidget {
    Q_OBJECT
public:
    FeedDecorFrame(std::optional<FeedLook> look, double size, QWidget *face, QWidget *parent = nullptr);

    QWidget *face() const { return m_face; }
    // The clock the frame repaints on; none for a still frame or outside a moving scope.
    FeedClock *clock() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::optional<FeedLook> m_look;
    QWidget *m_face;
    FeedDecorClockBinding *m_binding;
};

} // namespace dez
