#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

#include <optional>

class QTimer;

namespace dez {

// Colours of the update screens, from the application's light theme.
namespace updates_colours {
inline const QColor kAccent = QColor::fromRgba(0xFF2864ED);
inline const QColor kText = QColor::fromRgba(0xFF131722);
inline const QColor kMuted = QColor::fromRgba(0xFF5B6475);
inline const QColor kDivider = QColor::fromRgba(0xFFE4E8EE);
inline const QColor kOutline = QColor::fromRgba(0xFFCEDAEF);
inline const QColor kError = QColor::fromRgba(0xFFBA1A1A);
inline const QColor kCard = QColor::fromRgba(0xF7FFFFFF);
inline const QColor kCardEdge = QColor::fromRgba(0xFFDCE2EF);
} // namespace updates_colours

// A thin bar: filled to its value, or a moving segment while the value is unknown.
class UpdateProgressBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 4;

    explicit UpdateProgressBar(QWidget *parent = nullptr);
    void setValue(std::optional<double> value); // 0 to 1; none moves
    std::optional<double> value() const { return m_value; }
    bool moving() const { return !m_value; }
    QSize sizeHint() const override { return {200, kHeight}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateTimer();

    std::optional<double> m_value;
    QTimer *m_timer;
    double m_phase = 0;
};

// Drawn glyphs of the update screens.
class UpdateIcon : public QWidget {
    Q_OBJECT
public:
    enum class Kind { systemUpdate, download };
    explicit UpdateIcon(Kind kind, int size, QColor colour, QWidget *parent = nullptr);
    Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {m_size, m_size}; }
    static void paintGlyph(QPainter &painter, Kind kind, const QRectF &box, const QColor &colour);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
    int m_size;
    QColor m_colour;
};

// The filled and outlined buttons of the theme: at least 44 by 44, padding 18 by 13, radius 10.
class UpdateButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Style { filled, outlined };
    UpdateButton(const QString &text, Style style, QWidget *parent = nullptr);
    void setIcon(std::optional<UpdateIcon::Kind> icon);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Style m_style;
    std::optional<UpdateIcon::Kind> m_icon;
};

// A light translucent card with a fine edge.
class UpdateCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPadding = 16;
    static constexpr int kRadius = 8;
    explicit UpdateCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace dez
