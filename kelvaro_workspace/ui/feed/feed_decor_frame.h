#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

class FeedClock;
class FeedDecorClockBinding;

// A round face with its worn frame. The box is the face's own; the frame's square, half as large
// again and centred on the face, lies beneath it on a spill layer.
class FeedDecorFrame : public QWidget {
    Q_OBJECT
public:
    FeedDecorFrame(std::optional<FeedLook> look, double size, QWidget *face, QWidget *parent = nullptr);
    ~FeedDecorFrame() override;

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
    void paintFrame(QPainter &painter, const QRectF &area) const;

    FeedDecorClockBinding *m_binding;
    QPointer<FeedDecorSpill> m_spill;
};

} // namespace dez
