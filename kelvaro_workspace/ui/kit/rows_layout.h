#pragma once

#include <QLayout>
#include <QList>

#include <array>
#include <functional>

namespace dez {

// One placed child: its left edge and width within the row.
struct RowCell {
    QWidget *widget = nullptr;
    double x = 0;
    double width = 0;
};

struct LayoutRow {
    QList<RowCell> cells;
    double gapBefore = 0;
    // Every card of the row takes the height of the tallest; otherwise each keeps its own, top-aligned.
    bool equalHeights = false;
};

// The width-driven layouts of the kit: a planner turns the width into rows of cells, and this
// layout places them, with heights for their widths. Children left out of the plan are hidden.
class RowsLayout : public QLayout {
public:
    using Planner = std::function<QList<LayoutRow>(double width)>;

    explicit RowsLayout(QWidget *parent = nullptr);
    ~RowsLayout() override;

    void setPlanner(Planner planner) { m_planner = std::move(planner); invalidate(); }
    // For a planner that reads nothing but its children's size hints: the height for a width is
    // kept until the layout is invalidated (a child's hint change does that), as a box layout
    // keeps its own, instead of being planned again for every pass of the layouts around it.
    void setKeepsHeights(bool keeps) { m_keepsHeights = keeps; invalidate(); }
    QList<LayoutRow> plan(double width) const { return m_planner ? m_planner(width) : QList<LayoutRow>{}; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    void invalidate() override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

    // The height a child takes at a width.
    static int childHeight(QWidget *widget, int width);

private:
    int place(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    Planner m_planner;
    struct KeptHeight {
        int width = -1;
        int height = 0;
    };
    bool m_keepsHeights = false;
    mutable std::array<KeptHeight, 4> m_kept;
    mutable int m_nextKept = 0;
};

} // namespace dez
