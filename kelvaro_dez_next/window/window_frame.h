#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace dez {

// Colours of the caption, read from the palette of the theme in force:
// QPalette::Base is the surface, QPalette::WindowText the text on it, QPalette::Mid the outline.
QColor captionSurface(const QWidget *widget);
QColor captionOnSurface(const QWidget *widget);
QColor captionOutline(const QWidget *widget);

// The logo of the brand ("assets/kelvaro-dez-logo.png" in the packaged assets).
void setWindowLogoFile(const QString &path);
QPixmap windowLogo(int logicalSize, qreal devicePixelRatio);

// The product's logo and, when asked, its name. Without an action it takes no pointer input at
// all, so it never starts a drag; with one it reacts to a click and shows a tooltip.
class WindowBrand : public QWidget {
    Q_OBJECT
public:
    explicit WindowBrand(std::function<void()> action = {}, QString tooltip = {}, bool showName = true,
                         QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_action;
    bool m_showName;
};

// The free width of the caption: a press and move starts the window's move, a double click
// maximises or restores. Does nothing while the caption is off.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPointF m_pressAt;
    bool m_pressed = false;
    bool m_dragSent = false;
};

// One caption button, 46 by 40, with its glyph centred.
class CaptionButton : public QWidget {
    Q_OBJECT
public:
    enum class Glyph { Minimize, Maximize, Restore, Close };

    CaptionButton(Glyph glyph, std::function<void()> action, QWidget *parent = nullptr);
    void setGlyph(Glyph glyph);
    Glyph glyph() const { return m_glyph; }
    bool hovered() const { return m_hovered; }
    bool isClose() const { return m_glyph == Glyph::Close; }
    QSize sizeHint() const override { return {46, 40}; }

    static QString label(Glyph glyph);
    static int iconSize(Glyph glyph);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Glyph m_glyph;
    std::function<void()> m_action;
    bool m_hovered = false;
};

// Minimise, maximise or restore, and close to the tray; nothing while the caption is off.
class WindowCaptionButtons : public QWidget {
    Q_OBJECT
public:
    explicit WindowCaptionButtons(QWidget *parent = nullptr);
    CaptionButton *button(int index) const { return m_buttons.value(index); }

private:
    void follow();
    QList<CaptionButton *> m_buttons;
};

// The 40-pixel caption: brand, drag area, caption buttons, over the surface colour with a
// 1-pixel outline at the bottom; colour changes fade over 200 ms.
class WindowTitleBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit WindowTitleBar(QWidget *parent = nullptr);
    QColor background() const { return m_background; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QColor m_background;
    QVariantAnimation *m_fade = nullptr;
};

// Wraps the application's whole route stack once. While the caption is on, the caption bar sits
// above the child; the child is the same widget in both layouts, so it keeps its state. Bars
// pinned by a WindowBarOverride lie above the caption, in the frame's own layer.
class WindowFrame : public QWidget {
    Q_OBJECT
public:
    explicit WindowFrame(QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    void setChild(QWidget *child);
    WindowTitleBar *titleBar() const { return m_titleBar; }

    // Places a bar over the top 40 pixels of the frame, above its caption; the frame keeps it
    // sized. The bar's owner deletes it.
    void pinBar(QWidget *bar);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    void placePinned();

    QWidget *m_child = nullptr;
    WindowTitleBar *m_titleBar = nullptr;
    QList<QPointer<QWidget>> m_pinned;
};

// Lets a full-window page pin a caption of its own look over the frame's caption while the
// caption is on. The bar is built for this widget, so it takes the palette of the page.
class WindowBarOverride : public QWidget {
    Q_OBJECT
public:
    using BarBuilder = std::function<QWidget *(QWidget *scope)>;

    WindowBarOverride(BarBuilder barBuilder, QWidget *child, QWidget *parent = nullptr);
    ~WindowBarOverride() override;

    QWidget *bar() const { return m_bar; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void follow();

    BarBuilder m_barBuilder;
    QPointer<QWidget> m_bar;
};

} // namespace dez
