#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;

namespace dez {

class FeedDecorClockBinding;

// A post card in its worn skin: the glow behind it, the card, and the border over it in a layer of
// its own that lets every pointer event through. The skin takes the card's size; the glow reaches
// past it on a spill layer beneath.
class FeedDecorSkin : public QWidget {
    Q_OBJECT
public:
    FeedDecorSkin(std::optional<FeedLook> look, QWidget *card, double radius, QWidget *parent = nullptr);
    ~FeedDecorSkin() override;

    QWidget *card() const { return m_card; }
    QWidget *edge() const { return m_edge; }
    // The glow behind the card; none unless the skin is "ember" or "neon".
    FeedDecorSpill *around() const { return m_around; }
    // The inside glow for the card to place as the lowest layer of its content; none unless the
    // skin is "ember" or "ice".
    static QWidget *inside(const std::optional<FeedLook> &look, double radius, QWidget *card);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    std::optional<FeedLook> m_look;
    QString m_effect;
    QWidget *m_card;
    double m_radius;
    QWidget *m_edge = nullptr;
    void paintAround(QPainter &painter, const QRectF &box) const;

    FeedDecorClockBinding *m_aroundClock = nullptr;
    QPointer<FeedDecorSpill> m_around;
};

} // namespace dez
