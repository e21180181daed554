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

// One worn name tag: a small pill with the tag's words, painted with the tag's effect. A halo or
// a glitch reaches past the pill, so those tags paint on a spill layer around it while the
// layout sees only the pill.
class FeedDecorTag : public QWidget {
    Q_OBJECT
public:
    // How far a halo or a glitch reaches past the pill.
    static constexpr int kSpill = 18;

    FeedDecorTag(FeedLook look, bool large, QWidget *parent = nullptr);
    ~FeedDecorTag() override;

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
    void changeEvent(QEvent *event) override;

private:
    FeedLook m_look;
    bool m_large;
    QString m_text;
    QString m_effect;
    FeedDecorClockBinding *m_binding;
    QPointer<FeedDecorSpill> m_spill;
    // The pill's measure: the layouts around ask for it at every pass.
    mutable std::optional<QSize> m_hint;
};

} // namespace dez
