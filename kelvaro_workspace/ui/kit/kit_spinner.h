#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QWidget>

#include <functional>

namespace dez {

// Reads a changed sentence out to screen readers, as a live region does: the member hears it
// without moving to it. Nothing is sent for an empty text or while no reader listens.
void kitAnnounce(QWidget *region);
// Hears every region kitAnnounce reads out, also while no reader listens (a test's ear); an
// empty function stops it.
void setKitAnnounceObserver(std::function<void(QWidget *region)> observer);

// A progress circle: an arc of a quarter turn and more that turns while it is shown. `diameter`
// and `stroke` are logical pixels; the colour is the theme's primary unless one is given, read when
// it paints so a theme switch reaches it.
class KitSpinner : public QWidget {
    Q_OBJECT
public:
    explicit KitSpinner(double diameter = 22, double stroke = 2.4, QWidget *parent = nullptr);
    void setColour(QColor colour);
    double diameter() const { return m_diameter; }
    double stroke() const { return m_stroke; }
    bool spinning() const { return m_timer.isActive(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    double m_diameter;
    double m_stroke;
    QColor m_colour;
    int m_step = 0;
    QBasicTimer m_timer;
};

} // namespace dez
