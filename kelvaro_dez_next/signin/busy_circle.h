#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace dez {

// A progress circle without a value: an arc that turns while the widget is shown.
class BusyCircle : public QWidget {
    Q_OBJECT
public:
    explicit BusyCircle(int diameter = 24, QColor colour = QColor::fromRgba(0xFF2864ED), QWidget *parent = nullptr);

    void setColour(const QColor &colour);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_diameter;
    QColor m_colour;
    QVariantAnimation *m_turn;
    qreal m_angle = 0;
};

} // namespace dez
