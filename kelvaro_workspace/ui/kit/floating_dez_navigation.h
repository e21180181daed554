#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

namespace dez {

// One place of the hosted shell's phone dock.
struct DezDockItem {
    QString label;
    char32_t icon = 0;  // Lucide code point
    QColor tone;
    int unread = 0;
};

// The unread badge text: the count, "99+" from 100; empty for none.
QString dockBadgeText(int unread);
// The bar's height at a text scale: 57 + ⌈1.3 × 10 × scale⌉.
int floatingBarHeight(double textScale);

// How the bar's glass is drawn at a level.
struct DockGlass {
    bool solid = false;
    double blur = 0;
    double opacity = 1;
};
DockGlass dockGlassFor(const QWidget *context, bool dark);

// The floating five-place tab bar of the hosted shell on phones; the middle place floats above it.
class FloatingDezNavigation : public QWidget {
    Q_OBJECT
public:
    FloatingDezNavigation(QList<DezDockItem> items, int selectedIndex, std::function<void(int)> onSelect,
                          QWidget *parent = nullptr);

    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    int barHeight() const;
    QRectF barRect() const;
    QRectF highlightRect() const;
    bool highlightShown() const;
    QList<QAbstractButton *> places() const { return m_places; }
    QAbstractButton *middleButton() const { return m_middle; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF slotRect(int slot) const;
    QRectF middleLabelRect() const;
    void placeChildren();
    void animateTo(int index);

    QList<DezDockItem> m_items;
    int m_selected;
    std::function<void(int)> m_onSelect;
    QList<QAbstractButton *> m_places;
    QAbstractButton *m_middle;
    double m_highlightSlot = 0;
    double m_highlightOpacity = 0;
    bool m_labelPressed = false;
    QVariantAnimation *m_slide;
    QVariantAnimation *m_fade;
};

// The "Live" mark of the feed.
class FeedLiveMark : public QWidget {
    Q_OBJECT
public:
    explicit FeedLiveMark(bool onBanner, QWidget *parent = nullptr);
    QColor markColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_onBanner;
};

} // namespace dez
