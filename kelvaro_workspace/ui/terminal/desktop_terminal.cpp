/*
 * Lays out the desktop trading view: a drawing rail, the chart above a table of positions and
 * closed trades, and an order dock. DesktopTerminal::setInputs() stores its inputs, hands the
 * table its part and calls place(), which sets the columns' visibility and sizes from those inputs
 * and the window size. In DesktopPositionBlotter, new inputs and clicks change a few state flags,
 * and rebuild() then draws the table from them. The chart, rail and dock widgets are made
 * elsewhere and handed in through setters; a row's buttons report back through the PositionAction
 * callback.
 */
#include "kelvaro_workspace/ui/terminal/desktop_terminal.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kBlotterExpandGlyph = 0xE5CE;   // Material "expand_less"
constexpr char32_t kBlotterMinimizeGlyph = 0xE5CF; // Material "expand_more"
// Both are written as 0xAARRGGBB. QColor::fromRgba() ignores the alpha byte, and dezTone() gets
// the colour together with the dark flag before it is used.
constexpr quint32 kBlotterProfit = 0xFF087D74;
constexpr quint32 kBlotterLoss = 0xFFC3465B;
constexpr int kBlotterTableWidth = 840;
constexpr int kBlotterActionsWidth = 160;

// A plain surface with a border on one side, in the outline colour, painted rather than styled:
// a style sheet on a column would style every widget under it through the sheet's rules.
void paintDeskSurface(QWidget *widget, Qt::Edge edge)
{
    const DezTheme &theme = dezThemeOf(widget);
    // A QPainter on a widget works only while that widget is being painted, so this function may
    // be called only from the widget's own paintEvent().
    QPainter canvas(widget);
    const QRect area = widget->rect();
    canvas.fillRect(area, theme.surface());
    QRect line;
    switch (edge) {
    case Qt::TopEdge:
        line = QRect(area.left(), area.top(), area.width(), 1);
        break;
    case Qt::LeftEdge:
        line = QRect(area.left(), area.top(), 1, area.height());
        break;
    case Qt::RightEdge:
        // QRect::right() is left + width - 1, so the line falls on the last column inside: for a
        // width of 44 starting at 0 that is x = 43. bottom() works the same way below.
        line = QRect(area.right(), area.top(), 1, area.height());
        break;
    case Qt::BottomEdge:
        line = QRect(area.left(), area.bottom(), area.width(), 1);
        break;
    }
    canvas.fillRect(line, theme.outlineColour());
}

// A column of the desktop terminal on the plain surface, bordered on one side.
class DeskColumn : public QWidget {
public:
    DeskColumn(Qt::Edge edge, QWidget *parent)
        : QWidget(parent)
        , m_edge(edge)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override { paintDeskSurface(this, m_edge); }

private:
    Qt::Edge m_edge;
};

// A value written as the answer wrote it when its number is above 0, else "—".
QString blotterPositiveText(const QJsonValue &value)
{
    // The number only decides whether there is something to show; the text comes from the original
    // value, so its digits are not reformatted. 0, a negative or a missing value gives the dash.
    const std::optional<double> n = number(value);
    return n && *n > 0 ? textValue(value, QString()) : QStringLiteral("\u2014");
}

QJsonValue blotterEither(const QJsonObject &map, const char *first, const char *second)
{
    // A null under the first key counts as missing: {"volume":null,"lots":0.5} gives 0.5. A 0 or
    // an empty string there is kept and hides the second key.
    const QJsonValue value = map.value(QLatin1String(first));
    return value.isUndefined() || value.isNull() ? map.value(QLatin1String(second)) : value;
}

// Without a colour, the cell keeps the text widget's own.
struct BlotterCell {
    QString text;
    std::optional<QColor> colour;
};

// The cells of one position or trade, left to right.
QList<BlotterCell> blotterCells(const QJsonObject &row, bool dark)
{
    // The order must match the titles in rebuild() and the shares in kBlotterShares, seven in
    // each; a cell added here needs an entry in both.
    QList<BlotterCell> cells;
    cells.append({textValue(row.value(u"symbol"), QString()), std::nullopt});
    const QString side = textValue(row.value(u"side"), QString());
    // Case does not matter, so "BUY" and "buy" look the same. Whatever is not a buy, an empty side
    // included, takes the loss colour.
    const bool buy = side.compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
    cells.append({side.toUpper(), dezTone(dark, QColor::fromRgba(buy ? kBlotterProfit : kBlotterLoss))});
    const QJsonValue lots = blotterEither(row, "volume", "lots");
    const QString lotsText = textValue(lots, QString());
    // Only an empty text becomes a dash here; unlike the prices below, the volume is not tested
    // for being above 0.
    cells.append({lotsText.isEmpty() ? QStringLiteral("\u2014") : lotsText, std::nullopt});
    cells.append({blotterPositiveText(blotterEither(row, "openPrice", "price")), std::nullopt});
    cells.append({blotterPositiveText(row.value(u"stopLoss")), std::nullopt});
    cells.append({blotterPositiveText(row.value(u"takeProfit")), std::nullopt});
    const std::optional<double> result = number(blotterEither(row, "profit", "pnl"));
    if (!result) {
        cells.append({QStringLiteral("\u2014"), std::nullopt});
    } else {
        // Only the plus has to be added, as QString::number() writes the minus itself: 12.5 in USD
        // reads "+12.50 USD" and -3 reads "-3.00 USD". A result of 0 counts as a gain and reads
        // "+0.00".
        const QString text = (*result >= 0 ? QStringLiteral("+") : QString()) + QString::number(*result, 'f', 2) + u' '
            + textValue(row.value(u"currency"), QString());
        cells.append({text, dezTone(dark, QColor::fromRgba(*result >= 0 ? kBlotterProfit : kBlotterLoss))});
    }
    return cells;
}

// Stretch factors of the seven columns, nine parts in all. At the minimum table width the 160
// pixels for the actions leave 680, so one part is about 75 pixels and the symbol and result
// columns get about 151 each.
const QList<int> kBlotterShares{2, 1, 1, 1, 1, 1, 2};

DezText *blotterCellText(const QString &text, std::optional<QColor> colour, QWidget *parent)
{
    auto *cell = new DezText(text, TextRole::bodySmall, parent);
    cell->setSize(11);
    // Header and body cells both come from here, so long texts are cut short and the columns keep
    // their widths instead of growing with one row.
    cell->setFit(DezText::Fit::elide);
    cell->setContentsMargins(10, 0, 10, 0);
    if (colour)
        cell->setColour(*colour);
    return cell;
}

QPushButton *blotterButton(const QString &label, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// --- Position table ---

DesktopPositionBlotter::DesktopPositionBlotter(PositionAction action, QWidget *parent)
    : QWidget(parent)
    , m_action(std::move(action))
{
    setObjectName(QStringLiteral("desktop-position-blotter"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setFixedHeight(37);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 6, 0);
    barRow->setSpacing(0);
    // A scroll area with both bars off lets the tab row be narrower than its texts. Placed
    // directly in the bar, the tabs' minimum width would also keep the chart column from
    // shrinking.
    auto *tabs = new QScrollArea(bar);
    tabs->setFrameShape(QFrame::NoFrame);
    tabs->setWidgetResizable(true);
    tabs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tabs->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *tabRowWidget = new QWidget(tabs);
    auto *tabRow = new QHBoxLayout(tabRowWidget);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    // Both tabs start without text, because rebuild() writes the counts into them.
    m_positionsButton = blotterButton(QString(), QStringLiteral("desktop-positions-tab"), tabRowWidget);
    m_historyButton = blotterButton(QString(), QStringLiteral("desktop-history-tab"), tabRowWidget);
    for (QPushButton *tab : {m_positionsButton, m_historyButton}) {
        tab->setMinimumHeight(36);
        tabRow->addWidget(tab);
    }
    m_sampleLabel = new DezText(QStringLiteral("Sample data"), TextRole::bodySmall, tabRowWidget);
    m_sampleLabel->setObjectName(QStringLiteral("desktop-positions-sample"));
    m_sampleLabel->setSize(10);
    m_sampleLabel->setMuted(true);
    m_sampleLabel->setContentsMargins(8, 0, 0, 0);
    tabRow->addWidget(m_sampleLabel, 0, Qt::AlignVCenter);
    tabRow->addStretch();
    tabs->setWidget(tabRowWidget);
    barRow->addWidget(tabs, 1);
    m_minimize = new QToolButton(bar);
    m_minimize->setObjectName(QStringLiteral("desktop-positions-minimize"));
    m_minimize->setAutoRaise(true);
    m_minimize->setIconSize(QSize(15, 15));
    barRow->addWidget(m_minimize);
    column->addWidget(bar);

    m_divider = new KitDivider(KitInk::outline, 1, this);
    column->addWidget(m_divider);
    // The body is filled the first time the table is open (buildBody()): under the native chart it
    // starts minimised.
    m_body = new QWidget(this);
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    column->addWidget(m_body, 1);

    connect(m_positionsButton, &QPushButton::clicked, this, [this] { selectTab(false); });
    connect(m_historyButton, &QPushButton::clicked, this, [this] { selectTab(true); });
    connect(m_minimize, &QToolButton::clicked, this, &DesktopPositionBlotter::flipCollapsed);
    // Drawn from the first inputs, which say whether it starts minimised.
}

void DesktopPositionBlotter::buildBody()
{
    // m_empty and m_sideways are made together, so testing one tells whether both exist. Later
    // calls do nothing, which lets rebuild() call this each time it draws an open table.
    if (m_empty)
        return;
    // The cast relies on the constructor having given m_body a QVBoxLayout.
    auto *body = static_cast<QVBoxLayout *>(m_body->layout());
    m_empty = new DezText(QString(), TextRole::bodySmall, m_body);
    m_empty->setObjectName(QStringLiteral("desktop-positions-empty"));
    m_empty->setSize(11);
    m_empty->setMuted(true);
    m_empty->setAlignment(Qt::AlignCenter);
    // Both widgets get stretch 1, and rebuild() shows one of them at a time, so the one shown
    // fills the body.
    body->addWidget(m_empty, 1);
    // The table scrolls sideways rather than squeezing its columns into a narrow chart area.
    m_sideways = new QScrollArea(m_body);
    m_sideways->setObjectName(QStringLiteral("desktop-positions-scroll"));
    m_sideways->setFrameShape(QFrame::NoFrame);
    m_sideways->setWidgetResizable(true);
    m_sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->addWidget(m_sideways, 1);
}

void DesktopPositionBlotter::setInputs(Inputs inputs)
{
    // The first inputs set the minimised state. Later ones change it only when startsCollapsed
    // itself changes and the member has not yet used a tab or the minimise button. Going from true
    // to false thus opens an untouched table but leaves one the member has minimised as it is.
    if (!m_inputsGiven) {
        m_collapsed = inputs.startsCollapsed;
    } else if (!m_memberChose && inputs.startsCollapsed != m_in.startsCollapsed) {
        m_collapsed = inputs.startsCollapsed;
    }
    // Compared before m_in is overwritten. Equal inputs cannot have changed the minimised state
    // either, so skipping rebuild() loses nothing and spares the rows, with their buttons and
    // scroll position, from being made anew.
    const bool same = m_inputsGiven && inputs.positions == m_in.positions && inputs.history == m_in.history
        && inputs.sample == m_in.sample && inputs.startsCollapsed == m_in.startsCollapsed;
    m_inputsGiven = true;
    m_in = std::move(inputs);
    if (!same)
        rebuild();
}

int DesktopPositionBlotter::wantedHeight() const
{
    // The tab bar takes 37 of these 38 pixels.
    if (m_collapsed)
        return 38;
    const QWidget *host = window();
    // The bar and divider take 38 and the column titles 30. Of 184 that leaves 116, room for three
    // rows of 36; of 148 it leaves 80, room for two. A sideways scroll bar, where one is shown,
    // takes its height from this.
    return host && host->height() >= 780 ? 184 : 148;
}

void DesktopPositionBlotter::selectTab(bool history)
{
    // Picking a tab also opens a minimised table, even when that tab was already the current one.
    m_historyTab = history;
    m_collapsed = false;
    m_memberChose = true;
    rebuild();
}

void DesktopPositionBlotter::flipCollapsed()
{
    m_collapsed = !m_collapsed;
    // From here on, changes of startsCollapsed no longer move the table; nothing in this class
    // sets the flag back.
    m_memberChose = true;
    rebuild();
}

QString DesktopPositionBlotter::emptyText() const
{
    // isVisibleTo() asks whether the label would show if this table did, so the answer holds even
    // while the window is not on screen. The label does not exist until the table has first been
    // open.
    return m_empty && m_empty->isVisibleTo(this) ? m_empty->text() : QString();
}

QList<QStringList> DesktopPositionBlotter::rowTexts() const
{
    // The first list is the row of column titles; the entries follow in drawing order. A minimised
    // or empty table gives no lists at all.
    return m_sideways && m_sideways->isVisibleTo(this) ? m_rowTexts : QList<QStringList>();
}

void DesktopPositionBlotter::paintEvent(QPaintEvent *)
{
    paintDeskSurface(this, Qt::TopEdge);
}

void DesktopPositionBlotter::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A new parent can mean another window, and its height picks between the two open heights.
    if (event->type() == QEvent::ParentChange)
        relayoutHeight();
}

void DesktopPositionBlotter::relayoutHeight()
{
    setFixedHeight(wantedHeight());
}

void DesktopPositionBlotter::rebuild()
{
    // The tab bar is brought up to date first, since it shows in both states. After that come two
    // early exits, for a minimised and for an empty table, before the rows are built.
    const DezTheme &theme = dezThemeOf(this);
    const bool dark = theme.dark;
    auto styleTab = [&theme](QPushButton *tab, bool selected) {
        tab->setStyleSheet(QStringLiteral("QPushButton{padding:0 14px;border:none;font-size:11px;font-weight:%1;color:%2;}")
                               .arg(selected ? 600 : 400)
                               .arg((selected ? theme.primary() : theme.mutedColour()).name()));
    };
    m_positionsButton->setText(QStringLiteral("Positions (") + QString::number(m_in.positions.size()) + u')');
    m_historyButton->setText(QStringLiteral("History (") + QString::number(m_in.history.size()) + u')');
    // Restyled and drawn again only when the tab, the minimised state or the theme changed.
    const QString looks = QString::number(m_historyTab) + QString::number(m_collapsed) + theme.primary().name()
        + theme.mutedColour().name() + theme.textColour().name();
    if (looks != m_looks) {
        m_looks = looks;
        styleTab(m_positionsButton, !m_historyTab);
        styleTab(m_historyButton, m_historyTab);
        m_minimize->setIcon(
            glyphIcon(m_collapsed ? kBlotterExpandGlyph : kBlotterMinimizeGlyph, 15, theme.textColour(), IconFont::material));
    }
    m_sampleLabel->setVisible(m_in.sample);
    m_minimize->setToolTip(m_collapsed ? QStringLiteral("Expand positions") : QStringLiteral("Minimize positions"));
    m_divider->setVisible(!m_collapsed);
    m_body->setVisible(!m_collapsed);
    relayoutHeight();
    // Cleared ahead of both early exits, so texts of an earlier drawing do not outlive it.
    m_rowTexts.clear();
    // Minimised, the table shows no rows; opening it builds them from what it holds then.
    if (m_collapsed)
        return;
    // Past this call m_empty and m_sideways exist, which the code below relies on.
    buildBody();

    const QList<QJsonObject> &rows = m_historyTab ? m_in.history : m_in.positions;
    if (rows.isEmpty()) {
        m_empty->setText(m_historyTab ? QStringLiteral("Closed trades for this symbol will appear here.")
                                      : QStringLiteral("Open positions for this symbol will appear here."));
        // The earlier table, if there was one, stays inside the hidden scroll area until rows are
        // drawn again.
        m_empty->show();
        m_sideways->hide();
        return;
    }
    m_empty->hide();
    m_sideways->show();
    // The row list keeps its place while the same tab refreshes.
    const int keptScroll = m_table ? m_table->findChild<QScrollArea *>()->verticalScrollBar()->value() : 0;
    // The table is made anew for each drawing. It has no parent until setWidget() below hands it
    // to m_sideways, which owns the old one up to that moment; overwriting the pointer here
    // therefore loses nothing.
    m_table = new QWidget;
    m_table->setObjectName(QStringLiteral("desktop-positions-table"));
    m_table->setMinimumWidth(kBlotterTableWidth);
    auto *table = new QVBoxLayout(m_table);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(0);

    auto addCells = [](QHBoxLayout *line, const QList<DezText *> &cells) {
        // Titles and rows pass through the same shares, which keeps the columns in line. A cell
        // beyond the list would get a share of 1.
        for (qsizetype i = 0; i < cells.size(); ++i)
            line->addWidget(cells.at(i), kBlotterShares.value(i, 1));
    };
    auto *header = new QWidget(m_table);
    header->setFixedHeight(30);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(0);
    const QStringList titles{QStringLiteral("Symbol"), QStringLiteral("Side"), QStringLiteral("Lots"),
                             QStringLiteral("Entry"), QStringLiteral("SL"), QStringLiteral("TP"), QStringLiteral("P&L")};
    QList<DezText *> headerCells;
    for (const QString &title : titles) {
        headerCells.append(blotterCellText(title, std::nullopt, header));
    }
    addCells(headerRow, headerCells);
    // Takes the place of the buttons in the header; without it the titles would spread over the
    // full width and stand out of line with the cells.
    auto *blank = new QWidget(header);
    blank->setFixedWidth(kBlotterActionsWidth);
    headerRow->addWidget(blank);
    table->addWidget(header);
    m_rowTexts.append(titles);

    // The rows scroll in an area of their own inside the table, so the titles stay in view while
    // the list moves up and down.
    auto *list = new QScrollArea(m_table);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *listBody = new QWidget(list);
    auto *listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    const QColor border = withOpacity(theme.outlineColour(), 0.35);
    for (const QJsonObject &entry : rows) {
        auto *row = new QWidget(listBody);
        row->setObjectName(QStringLiteral("desktop-position-row"));
        row->setFixedHeight(36);
        row->setAttribute(Qt::WA_StyledBackground);
        // The rule names the row, so the border is not drawn around its cells and buttons as well.
        // The colour is written with its alpha, because the plain #rrggbb form would lose the 0.35
        // opacity.
        row->setStyleSheet(QStringLiteral("#desktop-position-row{border-top:1px solid %1;}").arg(border.name(QColor::HexArgb)));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(0);
        QList<DezText *> cells;
        QStringList texts;
        for (const BlotterCell &cell : blotterCells(entry, dark)) {
            cells.append(blotterCellText(cell.text, cell.colour, row));
            texts.append(cell.text);
        }
        addCells(line, cells);
        // Closed trades get this strip too, left empty, so both tabs share one column layout.
        auto *actions = new QWidget(row);
        actions->setFixedWidth(kBlotterActionsWidth);
        auto *actionRow = new QHBoxLayout(actions);
        actionRow->setContentsMargins(4, 0, 4, 0);
        actionRow->setSpacing(4);
        if (!m_historyTab) {
            // The buttons work only for a real position that can be named to the action; sample
            // rows and rows without an identifier show them disabled.
            const bool enabled = !m_in.sample && !textValue(entry.value(u"identifier"), QString()).isEmpty();
            QPushButton *protect = blotterButton(QStringLiteral("SL / TP"), QStringLiteral("desktop-position-modify"), actions);
            QPushButton *close = blotterButton(QStringLiteral("Close"), QStringLiteral("desktop-position-close"), actions);
            for (QPushButton *button : {protect, close}) {
                button->setEnabled(enabled);
                actionRow->addWidget(button);
            }
            const PositionAction action = m_action;
            // The row's object is captured by value. entry refers into m_in, which the next
            // setInputs() replaces, while the click has to report the row that was drawn.
            connect(protect, &QPushButton::clicked, this, [action, entry] {
                if (action)
                    action(entry, QStringLiteral("modify"));
            });
            connect(close, &QPushButton::clicked, this, [action, entry] {
                if (action)
                    action(entry, QStringLiteral("close"));
            });
        }
        line->addWidget(actions);
        listColumn->addWidget(row);
        m_rowTexts.append(texts);
    }
    // Takes up the spare height, so a few rows stay together at the top instead of spreading out.
    listColumn->addStretch();
    list->setWidget(listBody);
    table->addWidget(list, 1);
    const int keptSideways = m_sideways->horizontalScrollBar()->value();
    m_sideways->setWidget(m_table); // the old table goes with it
    m_sideways->horizontalScrollBar()->setValue(keptSideways);
    list->verticalScrollBar()->setValue(keptScroll);
}

// --- Desktop terminal ---

int DesktopTerminal::dockWidth(int windowWidth)
{
    // The width meant is the whole window's, not this widget's: 1150 gives 296 and 1149 gives 264.
    return windowWidth >= 1150 ? 296 : 264;
}

DesktopTerminal::DesktopTerminal(QWidget *chartPane, PositionAction action, QWidget *parent)
    : DesktopTerminal(std::move(action), parent)
{
    // The delegated constructor has to run first, as it makes the chart host that the pane goes
    // into.
    setChartPane(chartPane);
}

// Leaves the chart's place empty. A pane can then be made inside chartHost() and handed to
// setChartPane() later.
DesktopTerminal::DesktopTerminal(PositionAction action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-terminal"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_railColumn = new DeskColumn(Qt::RightEdge, this);
    m_railColumn->setObjectName(QStringLiteral("desktop-drawing-rail"));
    m_railColumn->setFixedWidth(44);
    auto *rail = new QVBoxLayout(m_railColumn);
    rail->setContentsMargins(0, 0, 0, 0);
    m_railColumn->hide();
    row->addWidget(m_railColumn);

    auto *middle = new QWidget(this);
    // Holds the chart and the table in one column; setChartPane() puts the pane in above the
    // table.
    m_chartHost = middle;
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_blotter = new DesktopPositionBlotter(std::move(action), middle);
    column->addWidget(m_blotter);
    row->addWidget(middle, 1);

    m_dockColumn = new DeskColumn(Qt::LeftEdge, this);
    m_dockColumn->setObjectName(QStringLiteral("desktop-order-dock"));
    auto *dock = new QVBoxLayout(m_dockColumn);
    dock->setContentsMargins(0, 0, 0, 0);
    dock->setSpacing(0);
    auto *caption = new DezText(QStringLiteral("ORDER TICKET"), TextRole::labelSmall, m_dockColumn);
    caption->setObjectName(QStringLiteral("desktop-order-caption"));
    caption->setSize(10);
    caption->setWeight(600);
    caption->setLetterSpacing(1.1);
    caption->setMuted(true);
    caption->setContentsMargins(16, 17, 16, 12);
    dock->addWidget(caption);
    dock->addWidget(new KitDivider(KitInk::outline, 1, m_dockColumn));
    // A layout of its own for the ticket, so setOrderDock() can add to it and look in it without
    // touching the caption and divider above.
    m_dockSlot = new QVBoxLayout;
    m_dockSlot->setContentsMargins(0, 0, 0, 0);
    dock->addLayout(m_dockSlot, 1);
    m_dockColumn->hide();
    row->addWidget(m_dockColumn);
    // Applies the initial m_in, so sizes and visibility are set before the first setInputs().
    place();
}

void DesktopTerminal::setInputs(Inputs inputs)
{
    m_in = std::move(inputs);
    DesktopPositionBlotter::Inputs table;
    table.positions = m_in.positions;
    table.history = m_in.history;
    table.sample = m_in.sample;
    table.startsCollapsed = m_in.nativeChartInUse;
    // The table gets its inputs before place() runs, because place() asks for its wanted height,
    // which depends on the minimised state these inputs may change.
    m_blotter->setInputs(std::move(table));
    place();
}

void DesktopTerminal::setChartPane(QWidget *pane)
{
    // A pane made in chartHost() stays where it was made.
    if (pane->parentWidget() != m_chartHost)
        pane->setParent(m_chartHost);
    // Index 0 puts the pane above the table. The table has a fixed height, so the pane's stretch
    // takes the rest. The pane must not be null, as it is used without a test.
    static_cast<QVBoxLayout *>(m_chartHost->layout())->insertWidget(0, pane, 1);
}

void DesktopTerminal::setDrawingRail(QWidget *rail)
{
    // The same rail again needs no work, so callers may repeat the call without adding it to the
    // layout twice.
    if (m_rail == rail)
        return;
    // The old rail is only hidden, not deleted or taken out of the column.
    if (m_rail)
        m_rail->hide();
    m_rail = rail;
    // A null rail is allowed; place() then hides the whole column.
    if (rail)
        m_railColumn->layout()->addWidget(rail);
    place();
}

void DesktopTerminal::setOrderDock(QWidget *dock)
{
    m_dock = dock;
    // The narrow layout lends the dock to the floating panel; it comes back here. One made in
    // the column stays where it is.
    if (dock && (dock->parentWidget() != m_dockColumn || m_dockSlot->indexOf(dock) < 0)) {
        // Parent and layout are separate questions: a dock created as a child of the column has
        // the right parent but is not in the slot yet. It skips this step and is only added to the
        // layout.
        if (dock->parentWidget() != m_dockColumn)
            dock->setParent(m_dockColumn);
        m_dockSlot->addWidget(dock, 1);
    }
    place();
}

void DesktopTerminal::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // window() may give another widget after a move, and both the dock's width and the table's
    // height come from it.
    if (event->type() == QEvent::ParentChange)
        place();
}

bool DesktopTerminal::event(QEvent *event)
{
    // The window's size picks the dock's width and the table's height.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
        place();
    // The event goes on to QWidget in each case; placing the columns does not use it up.
    return QWidget::event(event);
}

void DesktopTerminal::place()
{
    const QWidget *host = window();
    const bool wide = m_in.wide;
    // The rail needs all three: the wide layout, a painted chart and a rail to show. Focus is not
    // asked here, so the rail stays while the table and the dock go.
    m_railColumn->setVisible(wide && m_in.paintedChart && m_rail);
    // Hidden, not removed: the table keeps its tab and its minimised state through focus.
    m_blotter->setVisible(wide && !m_in.focus);
    // Set here as well as in the table itself, because a change of window height reaches this
    // widget without giving the table new inputs: growing from 700 to 800 takes an open table from
    // 148 to 184.
    m_blotter->setFixedHeight(m_blotter->wantedHeight());
    m_dockColumn->setFixedWidth(dockWidth(host ? host->width() : width()));
    // Focus overrides dockVisible, so leaving focus brings back the dock only if it was wanted
    // before.
    m_dockColumn->setVisible(wide && !m_in.focus && m_in.dockVisible);
}

} // namespace dez

#include "moc_desktop_terminal.cpp"
