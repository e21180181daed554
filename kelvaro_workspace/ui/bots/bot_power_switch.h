#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace dez {

// Marks a region whose power switches are drawn slim (the desktop workspace header).
class BotPowerSwitchDensity : public QWidget {
    Q_OBJECT
public:
    explicit BotPowerSwitchDensity(QWidget *parent = nullptr);
    // A marker encloses the widget.
    static bool slim(const QWidget *context);
};

// The one on/off control of every bot power control: it draws a state and reports a press; the
// owner decides the state, the word and what a press does. Without a press it is inert and
// reports itself disabled.
class BotPowerSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr quint32 kBusy = 0xFFBF7B13;
    static constexpr quint32 kOn = 0xFF158363;
    static constexpr quint32 kOff = 0xFF2864ED;

    explicit BotPowerSwitch(QWidget *parent = nullptr);

    void setState(bool on, bool busy, const QString &label, const QString &tooltip, std::function<void()> press);
    bool on() const { return m_on; }
    bool busy() const { return m_busy; }
    QString label() const { return m_label; }
    // The colour of the state: amber while busy, else green when on, else blue.
    QColor colour() const;
    // Where the knob ends up (left edge, logical pixels) and how large it is.
    double knobLeft() const;
    double knobDiameter() const;
    // Where the label is drawn now (left edge).
    double shownLabelLeft() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override {} // the owner sets the state
    bool event(QEvent *event) override;

private:
    void animateTo();
    void fitSize();
    bool slim() const;

    bool m_on = false;
    bool m_busy = false;
    QString m_label;
    std::function<void()> m_press;
    // Shown values, moving toward the state.
    double m_shownKnob = -1;
    QColor m_shownColour;
    double m_fromKnob = 0;
    QColor m_fromColour;
    QVariantAnimation *m_move = nullptr;
    QVariantAnimation *m_spin = nullptr;
    double m_spinAngle = 0;
};

} // namespace dez
