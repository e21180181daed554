#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace dez {

// A stretch among the items of a row or column, taking the room the widgets leave.
struct KitStretch {
    int factor = 1;
};
inline constexpr KitStretch kitStretch{};

// One item of a row or column: a widget, or a stretch. A null widget is a fault, not a stretch.
class KitItem {
public:
    KitItem(QWidget *widget);
    template <typename T>
    KitItem(const QPointer<T> &widget) : KitItem(static_cast<QWidget *>(widget.data())) {}
    KitItem(KitStretch stretch);
    QWidget *widget() const { return m_widget; }
    int stretch() const { return m_stretch; }

private:
    QWidget *m_widget = nullptr;
    int m_stretch = 0;
};

// The items of a box: listed in place, or widgets made at run time (to which stretches can be added).
class KitItems : public QList<KitItem> {
public:
    KitItems(std::initializer_list<KitItem> items) : QList<KitItem>(items) {}
    KitItems(const QList<QWidget *> &widgets) : QList<KitItem>(widgets.begin(), widgets.end()) {}
    KitItems(QList<KitItem> items) : QList<KitItem>(std::move(items)) {}
};

// A new holder with its items one under the other, or side by side, `spacing` apart and without
// margins; `alignment` places each widget in its cell.
QWidget *kitColumn(const KitItems &items, int spacing = 0, Qt::Alignment alignment = {});
QWidget *kitRow(const KitItems &items, int spacing = 0, Qt::Alignment alignment = {});

// Widgets in reading order, wrapping onto further lines when the width runs out; with `spread`,
// a line of two or more widgets pushes its first and last widget to the two ends.
QWidget *kitWrapRow(const QList<QWidget *> &widgets, double gap, double lineGap, bool spread = false);

// What a divider takes its colour from when it is not given one: the theme's outline, or the
// window text, as a plain frame line draws.
enum class KitInk { outline, text };

// A 1 px rule across the width, drawn in the middle of its `thickness`: 3 unless told, a pixel of
// air on each side as a frame line keeps; a vertical one runs down the height instead. The colour
// is read when it paints, so it follows the theme of the window it is shown in.
class KitDivider : public QWidget {
    Q_OBJECT
public:
    explicit KitDivider(KitInk ink = KitInk::outline, int thickness = 3, QWidget *parent = nullptr,
                        Qt::Orientation orientation = Qt::Horizontal);
    explicit KitDivider(QColor colour, int thickness = 3, QWidget *parent = nullptr);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KitInk m_ink = KitInk::outline;
    QColor m_colour;
    Qt::Orientation m_orientation = Qt::Horizontal;
};

} // namespace dez
