#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

class QPainter;

namespace dez {

// The count of the badge: the number, or "99+" from 100.
QString kitCountText(qint64 count);
// The badge's size for a count: 18 high, as wide as its text needs and never narrower than high.
QSize kitCountBadgeSize(qint64 count);
// Paints the badge into `box`; a painter that draws the badge inside its own picture gives it
// `kitCountBadgeSize` at a whole-pixel place, so it looks as the widget does.
void paintKitCountBadge(QPainter &painter, const QRectF &box, qint64 count);

// The one unread badge of the workspace: a red pill with rounded ends holding the count in white,
// or "99+" from 100. Its owner hides it while there is nothing to count.
class KitCountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kRed = 0xFFD64545;

    explicit KitCountBadge(qint64 count = 0, QWidget *parent = nullptr);

    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    QString text() const { return kitCountText(m_count); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count;
};

} // namespace dez
