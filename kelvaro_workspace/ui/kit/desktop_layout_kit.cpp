/*
 * Arranges kit widgets in one or two columns according to the width at hand. Each container gives
 * its RowsLayout a planner that turns a width into rows of cells, and forwards heightForWidth and
 * sizeHint to that layout. The choice between the arrangements sits in desktopSectionsRows,
 * sideBySide and wide, which the planners share with the public rows() and key() queries, so what
 * those report agrees with what is laid out. All three choices also require desktop mode, not
 * width alone.
 */
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/rows_layout.h"

#include <QLayout>
#include <QVBoxLayout>

namespace dez {

namespace {

QSizePolicy heightForWidthPolicy()
{
    // The height is marked as depending on the width, because these containers grow taller when
    // their cells stack.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    return policy;
}

// A column of views stretched to the full width, each below the last.
QList<LayoutRow> columnRows(const QList<QWidget *> &views, double width, double gap = 0)
{
    QList<LayoutRow> rows;
    for (QWidget *view : views) {
        LayoutRow row;
        row.gapBefore = rows.isEmpty() ? 0 : gap;
        row.cells << RowCell{view, 0, width};
        rows << row;
    }
    return rows;
}

} // namespace

DezGap::DezGap(int height, std::optional<int> width, QWidget *parent)
    : QWidget(parent)
    , m_width(width)
{
    setFixedHeight(height);
    // A gap without a width leaves its width free and counts as a spacer; one with a width is
    // treated like any other view.
    if (width)
        setFixedWidth(*width);
}

DesktopFullWidth::DesktopFullWidth(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}


void markPlainCard(QWidget *card)
{
    // isDesktopPanel reads this property back by name, so both spellings must stay the same.
    card->setProperty("dezPlainCard", true);
}

bool isDesktopPanel(const QWidget *view)
{
    // This test comes before the wrapper rule below: a DesktopFullWidth around one card would
    // otherwise pass as a panel and be paired.
    if (!view || qobject_cast<const DesktopFullWidth *>(view))
        return false;
    if (qobject_cast<const GlassCard *>(view) || view->property("dezPlainCard").toBool())
        return true;
    // A wrapper: its layout holds exactly one view, and that view is a panel.
    const QLayout *layout = view->layout();
    if (!layout || layout->count() != 1)
        return false;
    // The item may be a nested layout or a stretch, whose widget() is null; the null test at the
    // top then ends the recursion with false.
    return isDesktopPanel(layout->itemAt(0)->widget());
}

bool isSpacer(const QWidget *view)
{
    const auto *gap = qobject_cast<const DezGap *>(view);
    return gap && gap->isSpacer();
}

// Collects neighbouring panels in a run and writes the run out in pairs once another child or the
// end of the list closes it. Panels A, B, C followed by a text T give pair(A, B), gap, single(C),
// other(T).
QList<SectionRow> desktopSectionsRows(const QList<QWidget *> &children, double width, bool desktop)
{
    QList<SectionRow> out;
    // Two panels of 410 and the 16 between them need 836; below that, each child keeps a row of
    // its own, spacers included.
    if (!desktop || width < 2 * DesktopSections::kMinPanelWidth + 16) {
        for (QWidget *child : children)
            out << SectionRow{SectionRow::Kind::other, QString(), {child}};
        return out;
    }
    QList<QWidget *> run;
    auto flush = [&] {
        for (int i = 0; i < run.size(); i += 2) {
            if (i > 0)
                out << SectionRow{SectionRow::Kind::gap, QString(), {}};
            SectionRow row;
            // The number is the row's index in the output, with gaps and other children counted:
            // the second pair of a leading run gets 2, not 1.
            row.key = QStringLiteral("desktop-panel-row:") + QString::number(out.size());
            if (i + 1 < run.size()) {
                row.kind = SectionRow::Kind::pair;
                row.views = {run[i], run[i + 1]};
            } else {
                row.kind = SectionRow::Kind::single;
                row.views = {run[i]};
            }
            out << row;
        }
        run.clear();
    };
    for (int i = 0; i < children.size(); ++i) {
        QWidget *child = children[i];
        if (isDesktopPanel(child)) {
            run << child;
            continue;
        }
        // A lone spacer between two panels is dropped so that it doesn't break up the run; the
        // pairs bring their own gap. Two spacers in a row do end the run, as the first is not
        // followed by a panel.
        if (isSpacer(child) && !run.isEmpty() && i + 1 < children.size() && isDesktopPanel(children[i + 1]))
            continue;
        flush();
        out << SectionRow{SectionRow::Kind::other, QString(), {child}};
    }
    // Panels at the end of the list have no later child to close their run.
    flush();
    return out;
}

DesktopSections::DesktopSections(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent)
    , m_children(std::move(children))
{
    m_layout = new RowsLayout(this);
    for (QWidget *child : std::as_const(m_children))
        m_layout->addWidget(child);
    m_layout->setPlanner([this](double width) {
        QList<LayoutRow> rows;
        double pendingGap = 0;
        for (const SectionRow &section : this->rows(width)) {
            if (section.kind == SectionRow::Kind::gap) {
                // A gap makes no layout row; its 16 is carried over to the next row as the space
                // before it.
                pendingGap += 16;
                continue;
            }
            LayoutRow row;
            row.gapBefore = pendingGap;
            pendingGap = 0;
            if (section.kind == SectionRow::Kind::pair) {
                // At a width of 836 each half is 410, and the second cell starts at 426.
                const double half = (width - 16) / 2;
                row.cells << RowCell{section.views[0], 0, half} << RowCell{section.views[1], half + 16, half};
            } else {
                row.cells << RowCell{section.views[0], 0, width};
            }
            rows << row;
        }
        return rows;
    });
    setSizePolicy(heightForWidthPolicy());
}

QList<SectionRow> DesktopSections::rows(double width) const
{
    return desktopSectionsRows(m_children, width, nativeDesktop());
}

int DesktopSections::heightForWidth(int width) const { return m_layout->heightForWidth(width); }
QSize DesktopSections::sizeHint() const { return m_layout->sizeHint(); }

DesktopSplitPane::DesktopSplitPane(QWidget *main, QWidget *side, double sideWidth, bool sideFirst, QWidget *parent)
    : QWidget(parent)
    , m_main(main)
    , m_side(side)
    , m_sideWidth(sideWidth)
    , m_sideFirst(sideFirst)
{
    m_layout = new RowsLayout(this);
    m_layout->addWidget(main);
    m_layout->addWidget(side);
    m_layout->setPlanner([this](double width) {
        if (sideBySide(width)) {
            LayoutRow row;
            // With a side of 340 the split begins at 910, which leaves the main view 910 - 24 -
            // 340 = 546.
            const double mainWidth = width - 24 - m_sideWidth;
            row.cells << RowCell{m_main, 0, mainWidth} << RowCell{m_side, mainWidth + 24, m_sideWidth};
            return QList<LayoutRow>{row};
        }
        // sideFirst only matters when stacked; side by side, the side view is at the right either
        // way.
        return m_sideFirst ? columnRows({m_side, m_main}, width, 18) : columnRows({m_main, m_side}, width, 18);
    });
    setSizePolicy(heightForWidthPolicy());
}

bool DesktopSplitPane::sideBySide(double width) const
{
    return nativeDesktop() && width >= 570 + m_sideWidth;
}

QString DesktopSplitPane::key(double width) const
{
    return sideBySide(width) ? QStringLiteral("desktop-split-pane") : QString();
}

int DesktopSplitPane::heightForWidth(int width) const { return m_layout->heightForWidth(width); }
QSize DesktopSplitPane::sizeHint() const { return m_layout->sizeHint(); }

DesktopSettingsSections::DesktopSettingsSections(QList<QWidget *> mainSections, QList<QWidget *> sideSections, QWidget *parent)
    : DesktopSplitPane(kitColumn(mainSections), kitColumn(sideSections), 340, true, parent)
{
}

DesktopFormGrid::DesktopFormGrid(QList<QWidget *> children, QWidget *parent)
    : QWidget(parent)
    , m_children(std::move(children))
{
    m_layout = new RowsLayout(this);
    for (QWidget *child : std::as_const(m_children))
        m_layout->addWidget(child);
    m_layout->setPlanner([this](double width) {
        // Stacked, the spacers stay in as rows and provide the distance between fields, so no gap
        // is passed.
        if (!wide(width))
            return columnRows(m_children, width);
        // In two columns a spacer would take up a cell and shift the fields after it, so only the
        // fields are placed.
        QList<QWidget *> fields;
        for (QWidget *child : std::as_const(m_children)) {
            if (!isSpacer(child))
                fields << child;
        }
        if (fields.size() == 1)
            return columnRows(fields, width);
        QList<LayoutRow> rows;
        // At a width of 620 each half is 300 and the second column starts at 320. With an odd
        // number of fields the last one keeps to the left half.
        const double half = (width - 20) / 2;
        for (int i = 0; i < fields.size(); i += 2) {
            LayoutRow row;
            row.gapBefore = i == 0 ? 0 : 8;
            row.cells << RowCell{fields[i], 0, half};
            if (i + 1 < fields.size())
                row.cells << RowCell{fields[i + 1], half + 20, half};
            rows << row;
        }
        return rows;
    });
    setSizePolicy(heightForWidthPolicy());
}

bool DesktopFormGrid::wide(double width) const
{
    return nativeDesktop() && width >= 620;
}

QString DesktopFormGrid::key(double width) const
{
    if (!wide(width))
        return QString();
    int fields = 0;
    for (QWidget *child : m_children)
        fields += isSpacer(child) ? 0 : 1;
    // A single field is laid out at full width even when there is room for two columns, so the key
    // is empty for it too.
    return fields == 1 ? QString() : QStringLiteral("desktop-form-grid");
}

int DesktopFormGrid::heightForWidth(int width) const { return m_layout->heightForWidth(width); }
QSize DesktopFormGrid::sizeHint() const { return m_layout->sizeHint(); }

DesktopSummary::DesktopSummary(const QString &label, const QString &value, const QString &note, std::optional<QColor> tone,
                               QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new DezText(label, TextStyle{11}));
    column->addSpacing(10);
    m_value = new DezText(value, TextStyle{24, 700, -0.5});
    m_value->setObjectName(QStringLiteral("summary-value"));
    if (tone)
        m_value->setColour(*tone, true);
    column->addWidget(m_value);
    // Without a note its spacing goes too, so the card doesn't end in an empty strip.
    if (!note.isEmpty()) {
        column->addSpacing(7);
        column->addWidget(new DezText(note, TextStyle{11}));
    }
    m_card = new GlassCard(body);
    m_card->setPadding(QMarginsF(18, 18, 18, 18));
    m_card->setRadius(8);
    // The card was made without a parent; adding it to this layout makes it a child of the
    // summary, which then deletes it.
    outer->addWidget(m_card);
}

} // namespace dez

#include "moc_desktop_layout_kit.cpp"
