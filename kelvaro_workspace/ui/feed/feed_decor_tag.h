#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

class FeedClock;
class FeedDecorClockBinding;

// One worn name tag: a small pill with the tag's words, painted with the tag's effect.
class FeedDecorTag : public QWidget {
    Q_OBJECT
public:
    FeedDecorTag(FeedLook look, bool large, QWidget *parent = nullptr);

    QString text() const { return m_text; }
    FeedClock *clock() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The tag's picture over `area` at animation time t (none: the still pose).
    static void paintTag(QPainter &painter, const QRectF &area, const QString &effect, const FeedLook &look,
                         bool large, std::optional<double> t);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    FeedLook m_look;
    bool m_large;
    QString m_text;
    QString m_effect;
    FeedDecorClockBinding *m_binding;
};

} // namespace dez
