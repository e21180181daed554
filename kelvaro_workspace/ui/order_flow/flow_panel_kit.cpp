/*
 * Provides reusable panel widgets: a title row, a menu button, value boxes, a text table row and a
 * scrolling list that paints its rows instead of holding a widget for each. The list keeps the row
 * count, the scroll position and the focused row, while callbacks given to it paint, describe and
 * act on a row by its index. Mouse, keyboard and screen readers all end in the same tap callback.
 * Two accessible classes present the painted rows as children of the list, through a factory that
 * the first list installs. The count has to be set before rows can be painted, focused or tapped.
 */
#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_settings.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionToolButton>
#include <QStylePainter>

#include <cmath>

namespace dez::flow {

namespace {

// One painted row as a screen reader sees it: a list item named by the texts it shows, that can
// be focused and pressed. It asks the list afresh each time, so a row that went is no longer valid.
class FlowRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    FlowRowAccessible(FlowRowList *list, int index) : m_list(list), m_index(index) {}

    // The pointer clears itself when the list is destroyed, and the index can fall outside a list
    // that shrank. The other methods rely on this test before they ask about the row.
    bool isValid() const override { return m_list && m_index < m_list->count(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const FlowRowList::RowText row = m_list->describeRow(m_index);
        if (t == QAccessible::Name) {
            // Empty texts are left out so that no stray commas are read: "12:00", "" and "5"
            // become "12:00, 5".
            QStringList said;
            for (const QString &text : row.texts) {
                if (!text.isEmpty())
                    said << text;
            }
            return said.join(QStringLiteral(", "));
        }
        // The key is for tools and tests; no reader speaks this text.
        return t == QAccessible::UserText ? row.key : QString();
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        // The row's rectangle is relative to the viewport, while a reader expects screen
        // coordinates.
        const QRect row = m_list->rowRect(m_index);
        return QRect(m_list->viewport()->mapToGlobal(row.topLeft()), row.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        // The list takes focus only when it has a tap callback, so rows of a display-only list are
        // not focusable and offer no actions.
        state.focusable = m_list->focusPolicy() != Qt::NoFocus;
        state.focused = m_list->hasFocus() && m_list->focusedRow() == m_index;
        state.offscreen = !m_list->rowRect(m_index).intersects(m_list->viewport()->rect());
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the result is a void pointer, and with two base classes the action
        // part lies at another address than the object's first base.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        if (!isValid() || m_list->focusPolicy() == Qt::NoFocus)
            return {};
        return {pressAction(), setFocusAction()};
    }
    void doAction(const QString &name) override
    {
        if (!isValid())
            return;
        // Both actions go through the list's own methods, which check the index again.
        if (name == pressAction())
            m_list->tap(m_index);
        else if (name == setFocusAction())
            m_list->setFocusedRow(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<FlowRowList> m_list;
    int m_index;
};

// The list with its rows as children, in place of the scroll area's bars and viewport.
class FlowRowListAccessible : public QAccessibleWidget {
public:
    explicit FlowRowListAccessible(FlowRowList *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~FlowRowListAccessible() override
    {
        // The rows have no QObject whose end would remove them from Qt's registry, so the list's
        // interface has to delete them itself.
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return list()->count(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= list()->count())
            return nullptr;
        // A reader keeps the interfaces it was given: each row's is made once and kept.
        if (const auto known = m_rows.constFind(index); known != m_rows.constEnd())
            return QAccessible::accessibleInterface(*known);
        // Registering hands the object to Qt's registry, and only the id is kept here. The index
        // never changes, so if the list shrinks and grows again the same interface becomes valid
        // again.
        auto *row = new FlowRowAccessible(list(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Looks only among the interfaces made so far. One whose row has gone is still kept, but
        // answers -1.
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < list()->count() ? it.key() : -1;
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint inside = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // The viewport is tested first because rowAt looks at the height alone and would accept a
        // point beside the list.
        const int index = list()->viewport()->rect().contains(inside) ? list()->rowAt(inside) : -1;
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessibleInterface *focusChild() const override
    {
        return list()->hasFocus() && list()->focusedRow() >= 0 ? child(list()->focusedRow()) : nullptr;
    }

private:
    FlowRowList *list() const { return static_cast<FlowRowList *>(widget()); }

    // Ids by row index. Mutable because child() is const in Qt's interface, yet creates rows on
    // demand.
    mutable QHash<int, QAccessible::Id> m_rows;
};

// Qt passes the class name, so the text must match the class and its namespace exactly; after a
// rename the list would lose its rows for screen readers. Null leaves other classes to other
// factories.
QAccessibleInterface *flowRowListAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("dez::flow::FlowRowList") && object && object->isWidgetType())
        return new FlowRowListAccessible(static_cast<FlowRowList *>(object));
    return nullptr;
}

// Sends an event for one row. The child index makes Qt look the row up through the list's
// interface. Nothing is built when no reader is active.
void tellReaders(FlowRowList *list, int row, QAccessible::Event type)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(list, type);
    event.setChild(row);
    QAccessible::updateAccessibility(&event);
}

} // namespace

QColor flowPanelSide(bool buy, const FlowSettings &settings, bool dark)
{
    return QColor::fromRgba(flowSideColor(buy ? settings.buyColor : settings.sellColor, dark));
}

QString flowDecimal(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// Falls back to the normal text colour when the scheme has no value for the muted one.
QColor flowSecondaryText(const DezTheme &theme)
{
    return theme.scheme.onSurfaceVariant ? theme.mutedColour() : theme.textColour();
}

// The row is returned without a parent, so the caller has to place it in a layout or own it. A
// trailing widget becomes a child of the row; null leaves the title the full width.
QWidget *flowPanelTitle(const QString &text, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 6, 2);
    layout->setSpacing(6);
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("flow-panel-title"));
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    layout->addWidget(title, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

FlowMenuButton::FlowMenuButton(QWidget *parent) : QToolButton(parent)
{
    constexpr char32_t kDropGlyph = 0xE5C5; // arrow_drop_down
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 2, 2);
    row->setSpacing(0);
    TextStyle style;
    style.weight = 500;
    m_face = new DezText(QString(), style, this);
    m_face->setObjectName(QStringLiteral("flow-menu-label-text"));
    m_face->setFit(DezText::Fit::elide);
    // The label and the arrow lie on top of the button. Without this they would take the clicks
    // meant to open the menu.
    m_face->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *arrow = new DezIcon(kDropGlyph, 18, IconFont::material, this);
    arrow->setObjectName(QStringLiteral("flow-menu-label-arrow"));
    arrow->setMuted(true);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_face, 0, Qt::AlignVCenter);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
}

// Keeps the visible face and the button's own text the same, then fixes the button to the size its
// layout now asks for. Unchanged input returns early and causes no new layout.
void FlowMenuButton::setLabel(const QString &text, double size)
{
    if (m_face->text() == text && m_size == size)
        return;
    m_size = size;
    m_face->setSize(size);
    m_face->setText(text);
    setText(text);
    setFixedSize(layout()->sizeHint());
}

void FlowMenuButton::paintEvent(QPaintEvent *)
{
    // The panel only: the face lies over it.
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // Text, icon and menu mark are removed from the option so that the style draws only the
    // button's panel; otherwise the text and the arrow would appear twice.
    option.text.clear();
    option.icon = QIcon();
    option.features &= ~QStyleOptionToolButton::HasMenu;
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
}

void flowFillValueBox(QComboBox *box, const QList<double> &values, double current,
                      const std::function<QString(double)> &textOf)
{
    QList<double> all = values;
    // A current value that isn't offered is added at the end, so the index lookup below always
    // finds it: 1, 2, 5 with current 3 becomes 1, 2, 5, 3 with index 3.
    if (!all.contains(current))
        all.append(current);
    // Clearing and refilling change the current index several times; blocked signals keep
    // listeners from taking that for a choice.
    const QSignalBlocker quiet(box);
    box->clear();
    for (double value : std::as_const(all))
        box->addItem(textOf(value), value);
    box->setCurrentIndex(int(all.indexOf(current)));
}

QComboBox *flowValueBox(const QString &key, const QList<double> &values, double current,
                        const std::function<QString(double)> &textOf, std::function<void(double)> onChoose,
                        double textSize)
{
    auto *box = new QComboBox;
    box->setObjectName(key);
    box->setStyleSheet(QStringLiteral("QComboBox{font-size:%1px;padding:0 4px;min-height:20px;}").arg(textSize));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    flowFillValueBox(box, values, current, textOf);
    // This signal comes only from the user, also when the same entry is picked again, so setting
    // the index in code never calls onChoose. The number is read from the item's data, not from
    // its text.
    QObject::connect(box, &QComboBox::activated, box, [box, onChoose = std::move(onChoose)](int index) {
        onChoose(index < 0 ? 0 : box->itemData(index).toDouble());
    });
    return box;
}

void flowPaintTableRow(QPainter &painter, const QRectF &rect, const QStringList &cells, bool header,
                       const DezTheme &theme, const QList<QColor> &colours)
{
    if (cells.isEmpty())
        return;
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setLogicalPixelSize(font, header ? 9 : 10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // All columns share the width equally, which keeps a header and its rows aligned as long as
    // both have the same number of cells and the same width.
    const double w = rect.width() / double(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRectF cell(rect.left() + double(i) * w, rect.top(), w, rect.height());
        // A valid colour given for the cell wins, even in a header. The list may be shorter than
        // the cells, and an invalid entry means the default.
        const QColor colour = i < colours.size() && colours.at(i).isValid() ? colours.at(i)
                              : header                                       ? flowSecondaryText(theme)
                                                                             : theme.textColour();
        painter.setPen(colour);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(cells.at(i), Qt::ElideRight, std::max(0.0, cell.width() - 4)));
    }
}

FlowTableHeader::FlowTableHeader(QStringList cells, QWidget *parent) : QWidget(parent), m_cells(std::move(cells))
{
    setFixedHeight(20);
}

void FlowTableHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    flowPaintTableRow(painter, QRectF(rect()), m_cells, true, dezThemeOf(this));
}

FlowRowList::FlowRowList(int rowHeight, PaintRow paintRow, std::function<void(int)> onTap, QWidget *parent)
    : QAbstractScrollArea(parent), m_rowHeight(rowHeight), m_paintRow(std::move(paintRow)), m_onTap(std::move(onTap))
{
    // A static initialiser runs once per process, so further lists don't install the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(flowRowListAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(rowHeight);
    // Without a tap callback the list is for display only: no focus, no hand cursor, and keys are
    // left to the base class.
    setFocusPolicy(m_onTap ? Qt::StrongFocus : Qt::NoFocus);
    if (m_onTap)
        viewport()->setCursor(Qt::PointingHandCursor);
}

// Negative counts become 0. If the focused row is gone, focus moves to the new last row: going
// from 10 rows to 4 with row 7 focused gives row 3. An empty list gives -1, which stands for no
// row.
void FlowRowList::setCount(int count)
{
    m_count = std::max(0, count);
    if (m_focused >= m_count)
        m_focused = m_count - 1;
    updateRange();
    viewport()->update();
}

FlowRowList::RowText FlowRowList::describeRow(int index) const
{
    return m_describe && index >= 0 && index < m_count ? m_describe(index) : RowText();
}

// In viewport coordinates, so a row scrolled out of view has a position outside it. With rows of
// 20 px and a scroll of 60, row 5 lies at 40.
QRect FlowRowList::rowRect(int index) const
{
    return QRect(0, index * m_rowHeight - verticalScrollBar()->value(), viewport()->width(), m_rowHeight);
}

void FlowRowList::setFocusedRow(int index)
{
    if (index < 0 || index >= m_count)
        return;
    m_focused = index;
    // The focused row is brought into view, at the nearer edge.
    const int top = index * m_rowHeight;
    // Scrolls only as far as needed. With rows of 20 px in a view of 100, row 6 ends at 140, so
    // the scroll goes to 40.
    const int view = verticalScrollBar()->value();
    if (top < view)
        verticalScrollBar()->setValue(top);
    else if (top + m_rowHeight > view + viewport()->height())
        verticalScrollBar()->setValue(top + m_rowHeight - viewport()->height());
    viewport()->update();
    // Without keyboard focus nothing is announced now; focusInEvent tells readers about the row
    // once focus arrives.
    if (hasFocus())
        tellReaders(this, index, QAccessible::Focus);
}

void FlowRowList::tap(int index)
{
    if (index >= 0 && index < m_count && m_onTap)
        m_onTap(index);
}

// The scroll bar counts in pixels, so this has to run after each change of the row count or the
// viewport's height. A list shorter than the view gets the range 0 to 0.
void FlowRowList::updateRange()
{
    const int whole = m_count * m_rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, whole - viewport()->height()));
}

int FlowRowList::rowAt(QPointF point) const
{
    // Rounding down matters above the first row: at y = -5 with rows of 20 px, floor gives -1,
    // where a plain cast would give row 0.
    const int index = int(std::floor((point.y() + verticalScrollBar()->value()) / m_rowHeight));
    return index >= 0 && index < m_count ? index : -1;
}

void FlowRowList::scrollTo(double offset)
{
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

double FlowRowList::offset() const
{
    return verticalScrollBar()->value();
}

void FlowRowList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const int first = top / m_rowHeight;
    // Only rows in view are painted, including those partly cut off. With a scroll of 50, rows of
    // 20 px and a view of 100, these are rows 2 to 7. An empty list gives -1, so nothing is
    // painted.
    const int last = std::min(m_count - 1, (top + viewport()->height()) / m_rowHeight);
    for (int i = first; i <= last; ++i)
        m_paintRow(painter, QRectF(0, double(i * m_rowHeight - top), viewport()->width(), m_rowHeight), i);
    // Drawn after the rows so that they don't cover it, and moved in by 1 px so that the 2 px pen
    // stays inside the row.
    if (hasFocus() && m_focused >= first && m_focused <= last) {
        painter.setPen(QPen(dezThemeOf(this).primary(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rowRect(m_focused)).adjusted(1, 1, -1, -1));
    }
}

void FlowRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void FlowRowList::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    const int index = rowAt(event->position());
    if (index >= 0 && m_onTap) {
        // Set directly rather than by setFocusedRow, so a click on a half-visible row doesn't
        // scroll the list. It comes before the callback, which may change the count and so correct
        // the focus.
        m_focused = index;
        m_onTap(index);
    }
}

void FlowRowList::keyPressEvent(QKeyEvent *event)
{
    if (!m_onTap || m_count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // From no row yet, either key starts at the first row in view.
    const int first = std::min(m_count - 1, verticalScrollBar()->value() / m_rowHeight);
    switch (event->key()) {
    case Qt::Key_Down:
        // At the last row, Down stays there instead of wrapping round, and Up does the same at the
        // first.
        setFocusedRow(m_focused < 0 ? first : std::min(m_count - 1, m_focused + 1));
        break;
    case Qt::Key_Up:
        setFocusedRow(m_focused < 0 ? first : std::max(0, m_focused - 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focused >= 0)
            tap(m_focused);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        // Returns before the accept below, so the base class decides about keys that are not
        // handled here.
        return;
    }
    event->accept();
}

void FlowRowList::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The outline depends on the focus, so the rows have to be painted again when it arrives, and
    // likewise when it leaves.
    viewport()->update();
    if (m_focused >= 0)
        tellReaders(this, m_focused, QAccessible::Focus);
}

void FlowRowList::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

} // namespace dez::flow

#include "moc_flow_panel_kit.cpp"
