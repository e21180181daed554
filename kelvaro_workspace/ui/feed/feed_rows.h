#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>

#include <functional>
#include <optional>

class QBoxLayout;

namespace dez {

// A thin line in the feed's line colour: 1 high, or 1 wide when vertical.
QWidget *feedDivider(Qt::Orientation orientation = Qt::Horizontal);

// A button that repaints when the pointer comes and goes, for a hover highlight.
class FeedHoverButton : public QAbstractButton {
    Q_OBJECT
public:
    using QAbstractButton::QAbstractButton;
    bool hovered() const { return m_hover; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

// A rounded square of a tone holding a glyph: solid with a white glyph, or a faint tint with the
// glyph in the tone (through the theme's tone mapping).
class FeedGlyphBox : public QWidget {
    Q_OBJECT
public:
    FeedGlyphBox(char32_t glyph, QColor tone, int side, double radius, double glyphSize, bool solid, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_glyph;
    QColor m_tone;
    double m_radius;
    double m_glyphSize;
    bool m_solid;
};

// A row or column that is one button: it highlights while pressed or hovered and calls its action;
// without an action it is shown but inactive.
class FeedTapArea : public FeedHoverButton {
    Q_OBJECT
public:
    // `radius` rounds the highlight; none makes it a circle.
    FeedTapArea(Qt::Orientation orientation, std::function<void()> action, std::optional<double> radius = 10,
                QWidget *parent = nullptr);

    QBoxLayout *box() const { return m_box; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QBoxLayout *m_box;
    std::optional<double> m_radius;
};

} // namespace dez
