#pragma once

#include <QWidget>

#include <functional>

namespace dez {

class GlassCard;

// A kit card that reacts to a press anywhere on it.
class TapCard : public QWidget {
    Q_OBJECT
public:
    TapCard(QWidget *child, std::function<void()> onTap, QWidget *parent = nullptr);
    GlassCard *card() const { return m_card; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    GlassCard *m_card;
};

} // namespace dez
