#pragma once

#include "kelvaro_workspace/core/shop/feed_look.h"

#include <QWidget>

#include <optional>

namespace dez {

class FeedDecorClockBinding;

// A post card in its worn skin: the glow behind it (with room around the card, as Qt clips a
// widget's painting to its box), the card, and the border over it in a layer of its own that lets
// every pointer event through.
class FeedDecorSkin : public QWidget {
    Q_OBJECT
public:
    FeedDecorSkin(std::optional<FeedLook> look, QWidget *card, double radius, QWidget *parent = nullptr);

    QWidget *card() const { return m_card; }
    QWidget *edge() const { return m_edge; }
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
    FeedDecorClockBinding *m_aroundClock = nullptr;
};

} // namespace dez
