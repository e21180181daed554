/*
 * Gives a chart on a phone its toolbar along the bottom edge and the sheets that toolbar opens. A
 * tap on the toolbar starts one of the chart's show functions, which puts up a sheet through
 * showDezPanel and waits for it as a coroutine. A sheet runs no action itself: it closes its panel
 * with a value, the number of a tile or the id of a drawing tool, and the waiting function acts on
 * that value once it knows the chart is still the one that asked. Palette switches and favourite
 * stars are the exception, for they reach the chart at once while the sheet stays open. The
 * chart's state is the shared source for all of it, and the toolbar shows a change there when
 * placeMobileToolbar() next refreshes it.
 */
#include "kelvaro_workspace/ui/native_chart/native_mobile_chart.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"
#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/core/native_chart/model/price_transform.h"
#include "kelvaro_workspace/core/native_chart/view/chart_canvas_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
constexpr double kTileGap = 8;
constexpr double kTileMaxWidth = 142;
constexpr char32_t kMoreHorizontal = 0xE5D3;
// This and the three below go on tiles, which look their icon up in IconFont::material, so each
// has to be a code point of that font.
constexpr char32_t kGraph = 0xE6E1;           // show chart
constexpr char32_t kBell = 0xE7F4;            // notifications
constexpr char32_t kStackedLineChart = 0xF22B;
constexpr char32_t kClock = 0xE8B5;           // schedule

// The tiles of one section, laid out in as many columns as the sheet's width allows.
class TileGrid : public QWidget {
public:
    explicit TileGrid(QWidget *parent)
        : QWidget(parent)
    {
        // The grid has no layout of its own, so it must tell the layout around it that its height
        // depends on its width. The policy and hasHeightForWidth() say the same thing and should
        // be kept in step.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only notes the tile; nothing is placed until the next resize. The caller makes the tile a
    // child of the grid and adds all of them before the grid is laid out.
    void add(QWidget *tile) { m_tiles.append(tile); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // The same column count as in resizeEvent(), or the height promised here would not fit the
        // rows laid out there. Five tiles at a width of 320 get 3 columns, so (5 + 2) / 3 = 2
        // rows, and the height is two tiles and one gap of 8.
        const int columns = nativeMobileTileColumns(m_tiles.size(), width);
        const int rows = int((m_tiles.size() + columns - 1) / columns);
        // An empty grid has no rows and takes no height; without the test the gap term would make
        // it -8.
        return rows <= 0 ? 0 : int(rows * NativeMobileChartTile::kHeight + (rows - 1) * kTileGap);
    }
    // The width of 320 is nominal, there to give a height that matches some width; the real one
    // comes from heightForWidth().
    QSize sizeHint() const override { return QSize(320, heightForWidth(320)); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        const int columns = nativeMobileTileColumns(m_tiles.size(), width());
        // The gaps lie between columns only, so there is one fewer than columns: at 320 with 3
        // columns a tile is (320 - 16) / 3, about 101.3 wide. The division needs the column count
        // to be at least 1, which nativeMobileTileColumns() guarantees.
        const double tileWidth = (width() - kTileGap * (columns - 1)) / columns;
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            const qsizetype row = i / columns, column = i % columns;
            // Each place is worked out from the row and column in fractions and rounded only at
            // the end, so rounding errors do not add up across a row.
            m_tiles[i]->setGeometry(QRectF(column * (tileWidth + kTileGap), row * (NativeMobileChartTile::kHeight + kTileGap),
                                           tileWidth, NativeMobileChartTile::kHeight)
                                        .toRect());
        }
    }

private:
    // In reading order, left to right and then down. The list does not own the tiles; they go with
    // the grid as its children.
    QList<QWidget *> m_tiles;
};

// The scroll area both sheets put their body in. The body is kept as wide as the viewport, which
// is what lets a TileGrid choose its columns by the sheet's width, and so scrolling is up and down
// only.
QScrollArea *sheetScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    return scroll;
}

QLabel *sectionHeading(const QString &text, QWidget *parent)
{
    auto *heading = new QLabel(text, parent);
    // A QLabel guesses at rich text by default; a heading handed in by a host must be shown letter
    // for letter, even with angle brackets in it.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(nativeChartFont(13, 700));
    return heading;
}

QToolButton *toolbarButton(char32_t glyph, const QString &tooltip, QColor colour, std::function<void()> action, QWidget *parent)
{
    QToolButton *button = nativeDrawingIconButton(glyph, std::move(action), tooltip, colour, 20, parent);
    // The size is fixed both ways here, so a button that shows text has to have its width freed
    // again, as placeLeading() does.
    button->setFixedSize(44, 44);
    return button;
}
} // namespace

// The fewest columns that keep a tile near its widest, a tile and its gap counting as 142 + 8 =
// 150. A width of 150 gives one column, 151 gives two and 320 gives three. The result is never
// below 1, even for a width of zero or less, so callers may divide by it.
int nativeMobileTileColumns(qsizetype tiles, double width)
{
    // A pair stands side by side at every width; by the rule below it would leave empty columns on
    // a wide sheet and stack on a narrow one.
    if (tiles == 2)
        return 2;
    return std::max(1, int(std::ceil(std::max(width, 0.0) / (kTileMaxWidth + kTileGap))));
}

// The top line shared by the sheets: icon, small overline above the title, and the close button.
// It closes the panel it sits in with an empty QVariant, so it needs to know nothing of the sheet
// around it.
NativeMobileChartSheetHeading::NativeMobileChartSheetHeading(const QString &title, const QString &overline,
                                                             const QString &closeTooltip, char32_t icon, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobile-chart-sheet-heading"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 8, 8, 8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(glyphIcon(icon, 22, QColor::fromRgba(kDrawingAccent), IconFont::material).pixmap(22, 22));
    line->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *small = new QLabel(overline, this);
    small->setTextFormat(Qt::PlainText);
    small->setFont(nativeChartFont(10, 600));
    texts->addWidget(small);
    auto *big = new QLabel(title, this);
    big->setObjectName(QStringLiteral("mobile-chart-sheet-title"));
    big->setTextFormat(Qt::PlainText);
    big->setFont(nativeChartFont(17, 700));
    texts->addWidget(big);
    // The texts take all spare width, which keeps the close button at the far edge.
    line->addLayout(texts, 1);
    QToolButton *close = nativeDrawingIconButton(chart_glyph::close, [this] { closeDezPanel(this, QVariant()); },
                                                 closeTooltip, QColor(), 20, this);
    close->setObjectName(QStringLiteral("mobile-chart-sheet-close"));
    line->addWidget(close);
}

// A tile with no tap is still shown, but disabled, so a sheet keeps the same tiles in the same
// places whatever can be done at the moment.
NativeMobileChartTile::NativeMobileChartTile(const QString &label, char32_t icon, std::function<void()> tap, bool selected,
                                             QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(u"mobile-chart-tile:" + label);
    setText(label);
    setToolTip(label);
    setAccessibleName(label);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(20, 20));
    setIcon(glyphIcon(icon, 20, selected ? QColor::fromRgba(kDrawingAccent) : nativeChartControlInk(false), IconFont::material));
    // Only a selected tile is checkable; the others can never be left looking checked by a tap.
    setCheckable(selected);
    setChecked(selected);
    setFixedHeight(kHeight);
    // Frees the width, so that the grid may set any; only the height is fixed.
    setMaximumWidth(QWIDGETSIZE_MAX);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setEnabled(bool(tap));
    // An empty std::function throws when called, so it is never connected. The lambda keeps its
    // own copy, as the parameter ends with the constructor.
    if (tap)
        connect(this, &QToolButton::clicked, this, [tap] { tap(); });
}

// Lists the sections under one another and closes the panel with the number of the tile tapped.
// The functions in the actions are looked at only to see whether they are set;
// showMobileChartActions() keeps them and runs the chosen one after the sheet has closed.
NativeMobileChartActionsSheet::NativeMobileChartActionsSheet(const QString &title,
                                                             const QList<NativeMobileChartSection> &sections,
                                                             int maxHeight, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("mobile-chart-actions-sheet"));
    setMaximumHeight(maxHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new NativeMobileChartSheetHeading(title, QStringLiteral("CHART WORKSPACE"),
                                                        QStringLiteral("Close chart panel"), chart_glyph::tune, this));
    QScrollArea *scroll = sheetScroll(this);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 0, 16, 16);
    list->setSpacing(8);
    // Runs on through all sections and does not start again at each. With sections of 3, 3 and 6
    // actions, the first tile of the third section is number 6.
    int index = 0;
    for (const NativeMobileChartSection &section : sections) {
        if (section.heading)
            list->addWidget(sectionHeading(*section.heading, body));
        auto *grid = new TileGrid(body);
        for (const NativeMobileChartAction &action : section.actions) {
            std::function<void()> tap;
            if (action.run) {
                // The number is captured by value, as it stands for this tile, before it goes up
                // below.
                tap = [this, index] { closeDezPanel(this, QVariant(index)); };
            }
            auto *tile = new NativeMobileChartTile(action.label, action.icon, std::move(tap), false, grid);
            grid->add(tile);
            // Counted for a disabled tile too. showMobileChartActions() numbers its list the same
            // way, and skipping one here would make every later tile run its neighbour's action.
            ++index;
        }
        list->addWidget(grid);
    }
    // Takes up the height left over, so that a short list stays at the top.
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// Works on its own copy of the palette, which each switch and star replaces through change().
// Picking a tool closes the panel with the tool's id, while switches and stars leave it open. The
// active tool is the one at the time of opening and is not followed afterwards.
NativeMobileDrawingSheet::NativeMobileDrawingSheet(NativeDrawingPalette palette, QString activeTool,
                                                   std::function<void(const NativeDrawingPalette &)> paletteChanged,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_palette(std::move(palette))
    , m_activeTool(std::move(activeTool))
    , m_paletteChanged(std::move(paletteChanged))
{
    setObjectName(QStringLiteral("mobile-drawing-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new NativeMobileChartSheetHeading(QStringLiteral("Drawing tools"), QStringLiteral("CHART WORKSPACE"),
                                                        QStringLiteral("Close drawing tools"), chart_glyph::edit, this));
    QScrollArea *scroll = sheetScroll(this);
    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(16, 0, 16, 16);
    list->setSpacing(8);

    // The palette's switches, as the desktop toolbar's menu has them.
    const auto addSwitch = [this, body, list](const QString &key, const QString &label, bool on,
                                              std::function<NativeDrawingPalette::Changes(bool)> changes) {
        auto *box = new QCheckBox(label, body);
        box->setObjectName(key);
        // Set before the signal is connected, so showing the present state does not count as a
        // change by the user.
        box->setChecked(on);
        // The copy is taken from m_palette at the moment of the toggle, not from the palette the
        // sheet opened with, so turning on the magnet and then the lock keeps both.
        connect(box, &QCheckBox::toggled, this, [this, changes](bool checked) { change(m_palette.copyWith(changes(checked))); });
        list->addWidget(box);
    };
    addSwitch(QStringLiteral("drawing-switch:magnet"), QStringLiteral("Magnet"), m_palette.magnet(), [](bool on) {
        NativeDrawingPalette::Changes c;
        c.magnet = on;
        return c;
    });
    addSwitch(QStringLiteral("drawing-switch:stay"), QStringLiteral("Stay in drawing mode"), m_palette.stayInDrawingMode(),
              [](bool on) {
                  NativeDrawingPalette::Changes c;
                  c.stayInDrawingMode = on;
                  return c;
              });
    addSwitch(QStringLiteral("drawing-switch:lock"), QStringLiteral("Lock all drawings"), m_palette.lockDrawings(), [](bool on) {
        NativeDrawingPalette::Changes c;
        c.lockDrawings = on;
        return c;
    });
    addSwitch(QStringLiteral("drawing-switch:hide"), QStringLiteral("Hide all drawings"), m_palette.hideDrawings(), [](bool on) {
        NativeDrawingPalette::Changes c;
        c.hideDrawings = on;
        return c;
    });

    list->addWidget(sectionHeading(QStringLiteral("Favorites"), body));
    m_favorites = new QWidget(body);
    // The layout installs itself on m_favorites and is owned by it. It has to be there before
    // rebuildFavorites(), which reaches it through layout().
    new QVBoxLayout(m_favorites);
    m_favorites->layout()->setContentsMargins(0, 0, 0, 0);
    list->addWidget(m_favorites);
    rebuildFavorites();

    // Each tool of the catalogue: tapping it picks it, its star makes it a favourite or not.
    const auto toolRow = [this](const QString &id, const QString &label, QWidget *parent, bool star) {
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *pick = new QToolButton(row);
        // Named by id rather than by label, and with another prefix than the favourite tiles,
        // since one tool can stand in both places.
        pick->setObjectName(u"mobile-drawing-tool:" + id);
        pick->setText(label);
        pick->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        pick->setAutoRaise(true);
        pick->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const bool active = id == m_activeTool;
        pick->setIcon(NativeDrawingGlyph::icon(id, active ? QColor::fromRgba(kDrawingAccent) : nativeChartControlInk(false), 20));
        pick->setCheckable(true);
        pick->setChecked(active);
        connect(pick, &QToolButton::clicked, this, [this, id] { closeDezPanel(this, QVariant(id)); });
        line->addWidget(pick, 1);
        if (star) {
            auto *favorite = new QToolButton(row);
            favorite->setObjectName(u"mobile-drawing-favorite:" + id);
            favorite->setAutoRaise(true);
            favorite->setCheckable(true);
            const bool on = m_palette.favorites().contains(id);
            // Checked before the connection below, or each favourite would be taken off and added
            // again while the sheet is being built.
            favorite->setChecked(on);
            favorite->setToolTip(on ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites"));
            favorite->setIcon(glyphIcon(chart_glyph::star, 18, on ? QColor::fromRgba(kDrawingAccent) : nativeChartControlInk(false),
                                        IconFont::material));
            connect(favorite, &QToolButton::toggled, this, [this, favorite, id](bool checked) {
                QStringList favorites = m_palette.favorites();
                // Taken out first in either case, so an id is never listed twice. A tool starred
                // again goes to the end: a, b, c without b is a, c, and with b starred once more
                // it is a, c, b.
                favorites.removeAll(id);
                if (checked)
                    favorites.append(id);
                favorite->setToolTip(checked ? QStringLiteral("Remove from favorites") : QStringLiteral("Add to favorites"));
                favorite->setIcon(glyphIcon(chart_glyph::star, 18,
                                            checked ? QColor::fromRgba(kDrawingAccent) : nativeChartControlInk(false),
                                            IconFont::material));
                NativeDrawingPalette::Changes c;
                c.favorites = favorites;
                // Goes through change(), which also remakes the tiles under Favorites; the star's
                // own row is left in place and was updated just above.
                change(m_palette.copyWith(c));
            });
            line->addWidget(favorite);
        }
        return row;
    };
    // The cursor stands for no drawing tool at all. It comes first as the way out of drawing and
    // has no star.
    list->addWidget(toolRow(NativeChartCandidateState::kCursor, QStringLiteral("Cursor"), body, false));
    for (const NativeDrawingToolGroup &group : nativeDrawingTools()) {
        list->addWidget(sectionHeading(group.first, body));
        for (const NativeDrawingTool &tool : group.second)
            list->addWidget(toolRow(tool.id, tool.label, body, true));
    }
    list->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);
}

// The one way the palette changes while the sheet is open: it updates the sheet's copy, the
// favourite tiles if need be, and then the owner.
void NativeMobileDrawingSheet::change(const NativeDrawingPalette &next)
{
    // Compared before m_palette is overwritten. The magnet, stay, lock and hide switches leave the
    // favourites alone, so their toggles do not remake the tiles.
    const bool favorites = next.favorites() != m_palette.favorites();
    // Must come before rebuildFavorites(), which reads the ids from m_palette.
    m_palette = next;
    if (favorites)
        rebuildFavorites();
    if (m_paletteChanged)
        m_paletteChanged(m_palette);
}

// Drops the old grid and makes a new one from m_palette. With no favourites the new grid is empty
// and takes no height.
void NativeMobileDrawingSheet::rebuildFavorites()
{
    // Direct children only: that is the grid, whose tiles are destroyed with it.
    for (QWidget *old : m_favorites->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        // deleteLater() waits for the event loop. Hidden, the old grid takes no room in the layout
        // until then and is not seen beside the new one.
        old->hide();
        old->deleteLater();
    }
    auto *grid = new TileGrid(m_favorites);
    for (const QString &id : m_palette.favorites()) {
        const std::optional<NativeDrawingTool> tool = nativeDrawingTool(id);
        // A favourite whose id is not in the catalogue gets no tile, but it stays in the palette
        // and is handed on with it.
        if (!tool)
            continue;
        auto *tile = new NativeMobileChartTile(tool->label, NativeDrawingGlyph::codePoint(id),
                                               [this, id] { closeDezPanel(this, QVariant(id)); }, id == m_activeTool, grid);
        // Replaces the name the tile made from its label.
        tile->setObjectName(u"mobile-drawing-favorite-tile:" + id);
        grid->add(tile);
    }
    m_favorites->layout()->addWidget(grid);
}

// Builds the parts that stay: a divider, the row for the active tool and the row of buttons. What
// depends on the chart's state, such as labels, host controls and visibility, is left to
// refresh(), which has to run before the toolbar is first shown.
NativeMobileChartToolbar::NativeMobileChartToolbar(NativeChartCandidate &chart, QWidget *parent)
    : QWidget(parent)
    , m_chart(chart)
{
    setObjectName(QStringLiteral("native-mobile-chart-toolbar"));
    NativeChartCandidateState *state = &chart.state();
    // The buttons that open sheets hold the chart through a QPointer and do nothing once it is
    // gone.
    QPointer<NativeChartCandidate> view(&chart);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new KitDivider(KitInk::text, 1, this));

    m_toolRow = new QWidget(this);
    m_toolRow->setObjectName(QStringLiteral("mobile-chart-tool-row"));
    m_toolRow->setFixedHeight(40);
    auto *toolLine = new QHBoxLayout(m_toolRow);
    toolLine->setContentsMargins(12, 0, 6, 0);
    m_toolLabel = new QLabel(m_toolRow);
    m_toolLabel->setObjectName(QStringLiteral("mobile-chart-tool-label"));
    m_toolLabel->setTextFormat(Qt::PlainText);
    // The label's text has no say in the width of the row, so a long tool name cannot push the two
    // buttons out; refresh() shortens it to the width it gets.
    m_toolLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    toolLine->addWidget(m_toolLabel, 1);
    m_finish = new QToolButton(m_toolRow);
    m_finish->setObjectName(QStringLiteral("mobile-chart-finish-drawing"));
    m_finish->setText(QStringLiteral("Finish drawing"));
    m_finish->setAutoRaise(true);
    connect(m_finish, &QToolButton::clicked, m_finish, [this, state] {
        nativeChartAfterClick(m_finish, [state] {
            // Counted again as the action runs, for the button's enabled state comes from the last
            // refresh() and the anchors may have changed since.
            if (state->draftAnchors().size() >= 2)
                state->finishDrawing(false);
        });
    });
    toolLine->addWidget(m_finish);
    m_cancel = nativeDrawingIconButton(chart_glyph::close, [state] { state->cancelDrawingInteraction(); },
                                       QStringLiteral("Cancel drawing"), QColor(), 18, m_toolRow);
    m_cancel->setObjectName(QStringLiteral("mobile-chart-cancel-drawing"));
    toolLine->addWidget(m_cancel);
    column->addWidget(m_toolRow);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("mobile-chart-toolbar-row"));
    // The height is fixed because toolbarHeight() counts on it. With both bars off, buttons that
    // do not fit in the width scroll without a bar taking part of that height.
    scroll->setFixedHeight(kRowHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(6, 2, 6, 2);
    row->setSpacing(0);
    // Empty until refresh() puts the host's market controls in it.
    m_marketLine = new QHBoxLayout;
    m_marketLine->setContentsMargins(0, 0, 0, 0);
    row->addLayout(m_marketLine);
    row->addSpacing(6);
    auto *box = new QFrame(inner);
    box->setObjectName(QStringLiteral("mobile-chart-toolbar-buttons"));
    // The selector names the box, so the buttons within it do not take on the background and the
    // round corners.
    box->setStyleSheet(QStringLiteral("#mobile-chart-toolbar-buttons { border-radius: 14px; background: rgba(127, 127, 127, 30); }"));
    m_buttonLine = new QHBoxLayout(box);
    m_buttonLine->setContentsMargins(0, 0, 0, 0);
    m_buttonLine->setSpacing(0);
    m_drawings = toolbarButton(chart_glyph::edit, QStringLiteral("Drawing tools"), QColor(), [view] {
        if (view)
            startDetached(view->showMobileDrawings()); // the sheet's own outcome is the chart's
    }, box);
    m_drawings->setObjectName(QStringLiteral("mobile-chart-drawing-tools"));
    m_drawings->setCheckable(true);
    m_buttonLine->addWidget(m_drawings);
    QToolButton *indicators = toolbarButton(chart_glyph::insights, QStringLiteral("Indicators"), QColor(), [view] {
        if (view)
            startDetached(view->showMobileIndicators());
    }, box);
    indicators->setObjectName(QStringLiteral("mobile-chart-indicators"));
    m_buttonLine->addWidget(indicators);
    QToolButton *actions = toolbarButton(kMoreHorizontal, QStringLiteral("Chart actions"), QColor::fromRgba(kDrawingAccent), [view] {
        if (view)
            startDetached(view->showMobileChartMenu());
    }, box);
    actions->setObjectName(QStringLiteral("mobile-chart-actions"));
    m_buttonLine->addWidget(actions);
    row->addWidget(box);
    row->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll);
}

// The divider's 1, the button row and, while a drawing tool is active, the tool row's 40:
// kRowHeight + 1 or kRowHeight + 41. It asks isVisibleTo() rather than isVisible(), since the
// height is needed before the toolbar itself is shown, when isVisible() would be false for the row
// as well.
int NativeMobileChartToolbar::toolbarHeight() const
{
    return 1 + kRowHeight + (m_toolRow->isVisibleTo(this) ? m_toolRow->height() : 0);
}

// Brings the toolbar in line with the chart's state. It may be called at any time and as often as
// wanted: host controls and leading buttons are replaced only if they are different ones.
void NativeMobileChartToolbar::refresh()
{
    const NativeChartCandidateState &state = m_chart.state();
    const NativeChartCandidateParams &params = state.params();
    if (m_market != params.mobileMarketControls) {
        // The former controls are only hidden, not deleted, since the toolbar did not make them.
        if (m_market)
            m_market->hide();
        m_market = params.mobileMarketControls;
        if (m_market) {
            // Adding them to the layout also makes them children of the row.
            m_marketLine->addWidget(m_market);
            m_market->show();
        }
    }

    const QString &active = state.activeTool();
    const bool tool = active != NativeChartCandidateState::kCursor;
    m_toolRow->setVisible(tool);
    if (tool) {
        const std::optional<NativeDrawingTool> entry = nativeDrawingTool(active);
        // A tool that is not in the catalogue is shown by its id.
        const QString label = entry ? entry->label : active;
        // Cut to the width the label has now, but to no less than 40, so a label not yet given any
        // room still gets some text. The tooltip keeps the whole name.
        m_toolLabel->setText(QFontMetrics(m_toolLabel->font()).elidedText(label, Qt::ElideRight, std::max(m_toolLabel->width(), 40)));
        m_toolLabel->setToolTip(label);
        // Offered for a catalogue tool with an anchorCount of 0 that is not drawn freehand. The
        // button appears with the first anchor and can be pressed from the second: one anchor
        // shows it greyed out, two enable it.
        m_finish->setVisible(entry && entry->anchorCount == 0 && !state.freehandTool() && !state.draftAnchors().isEmpty());
        m_finish->setEnabled(state.draftAnchors().size() >= 2);
    }
    // A click flips a checkable button by itself, so the mark is set from the state here: checked
    // means a tool other than the cursor is active.
    m_drawings->setChecked(tool);
    m_drawings->setIcon(glyphIcon(chart_glyph::edit, 20, tool ? QColor::fromRgba(kDrawingAccent) : nativeChartControlInk(params.dark),
                                  IconFont::material));
    placeLeading();
    // Comes after the tool row was shown or hidden, which the height depends on.
    setFixedHeight(toolbarHeight());
}

// Keeps one button for each of the host's leading actions, after the toolbar's own buttons. They
// are made anew only if the keys or their order change. Glyph, label and tooltip are read when a
// button is made, while the enabled state is set on each call.
void NativeMobileChartToolbar::placeLeading()
{
    const QList<NativeChartLeadingAction> &actions = m_chart.state().params().leadingActions;
    QStringList keys;
    for (const NativeChartLeadingAction &action : actions)
        keys.append(action.key);
    if (keys != m_leadingKeys) {
        for (QToolButton *old : std::as_const(m_leading)) {
            // Deleted later and not at once, so that an old button still in the middle of its
            // click can finish it. Until then it is hidden.
            old->hide();
            old->deleteLater();
        }
        m_leading.clear();
        NativeChartCandidateState *state = &m_chart.state();
        for (const NativeChartLeadingAction &action : actions) {
            // The click runs the action the chart holds now: a host hands new ones with each set.
            QToolButton *button = toolbarButton(action.glyph, action.tooltip.isEmpty() ? action.label : action.tooltip, QColor(),
                                                [state, key = action.key] {
                                                    for (const NativeChartLeadingAction &now : state->params().leadingActions) {
                                                        // Looked up by key at the time of the click; if two
                                                        // actions share a key, the first that can run is
                                                        // taken. If the key is gone or its action is
                                                        // disabled, nothing happens.
                                                        if (now.key == key && now.enabled && now.run) {
                                                            // A copy, because running it may make the host set
                                                            // new actions, which would destroy the function
                                                            // while it runs.
                                                            const std::function<void()> run = now.run;
                                                            run();
                                                            // Leaves at once for the same reason: the list this
                                                            // loop walks may have been replaced by the call.
                                                            return;
                                                        }
                                                    }
                                                },
                                                m_drawings->parentWidget());
            button->setObjectName(action.key);
            // With no glyph the label is the button. The width may then grow from 44 to fit it,
            // while the height stays 44.
            if (!action.glyph) {
                button->setText(action.label);
                button->setMinimumWidth(44);
                button->setMaximumWidth(QWIDGETSIZE_MAX);
            }
            m_buttonLine->addWidget(button);
            m_leading.append(button);
        }
        m_leadingKeys = keys;
    }
    // The buttons and the actions match by position, which holds because equal keys mean equal
    // length and order.
    for (qsizetype i = 0; i < actions.size(); ++i)
        m_leading[i]->setEnabled(actions[i].enabled && bool(actions[i].run));
}

// The room the toolbar takes at the foot of the chart, 0 when there is none.
double NativeChartCandidate::bottomHeight() const
{
    return m_mobileToolbar ? m_mobileToolbar->toolbarHeight() : 0;
}

// Makes, updates or removes the toolbar to suit the present mode, and can be called again whenever
// size, mode or state changes.
void NativeChartCandidate::placeMobileToolbar()
{
    if (!phoneMode()) {
        if (m_mobileToolbar) {
            m_mobileToolbar->hide();
            m_mobileToolbar->deleteLater();
            // Cleared at once although the widget lives a little longer, so bottomHeight() gives 0
            // from here on and a return to phone mode makes a new toolbar.
            m_mobileToolbar = nullptr;
        }
        return;
    }
    if (!m_mobileToolbar)
        m_mobileToolbar = new NativeMobileChartToolbar(*this, this);
    QPalette colours = m_mobileToolbar->palette();
    // The window colour is painted only with autoFillBackground, set below; without it the chart
    // would show through between the buttons.
    colours.setColor(QPalette::Window, m_state->params().dark ? QColor(0x11, 0x18, 0x20) : QColor(Qt::white));
    m_mobileToolbar->setPalette(colours);
    m_mobileToolbar->setAutoFillBackground(true);
    m_mobileToolbar->refresh();
    // Read after refresh(), which may have shown or hidden the tool row; an earlier value would
    // put the toolbar too high or too low.
    const int h = m_mobileToolbar->toolbarHeight();
    m_mobileToolbar->setGeometry(0, height() - h, width(), h);
    m_mobileToolbar->show();
    // It lies over the chart's other child widgets, also those made after it.
    m_mobileToolbar->raise();
}

// A section without a heading and with two tiles, which therefore stand side by side.
QCoro::Task<> NativeChartCandidate::showMobileIndicators()
{
    NativeChartCandidateState *state = m_state.get();
    NativeMobileChartSection section;
    section.actions.append({chart_glyph::insights, QStringLiteral("Built-in indicators"), [state] { startDetached(state->addStudy()); }});
    NativeMobileChartAction company{kGraph, QStringLiteral("Kelvaro Indicators"), {}};
    // Without a handler from the host the action keeps its empty function and its tile is shown
    // disabled.
    if (const std::function<void()> &open = state->params().onCompanyIndicators)
        company.run = open;
    section.actions.append(company);
    // Not a coroutine itself: gcc 12 miscompiles text literals in braces inside one.
    return showMobileChartActions(QStringLiteral("Indicators"), {section});
}

QCoro::Task<> NativeChartCandidate::showMobileChartMenu()
{
    // The lambdas may hold the plain pointer, because showMobileChartActions() runs one only after
    // it has made sure the chart still exists.
    NativeChartCandidateState *state = m_state.get();
    const NativeChartCandidateParams &params = state->params();
    NativeMobileChartSection chartSection;
    chartSection.heading = QStringLiteral("Chart");
    chartSection.actions = {
        {chart_glyph::tune, QStringLiteral("Chart settings"), [state] { startDetached(state->editChartSettings()); }},
        {kBell, QStringLiteral("Chart alerts"), params.onShowChartAlerts},
        {chart_glyph::layers, QStringLiteral("Chart objects"), [state] { startDetached(state->showObjects()); }},
    };
    // The states are those of the moment the sheet opens.
    const bool vertices = state->editingVertices();
    // While the vertices of a drawing are being edited, undo and redo are about the draft's
    // anchors; otherwise they are about the history of drawings.
    const bool canUndo = vertices ? !state->draftAnchors().isEmpty() : state->drawingHistory().canUndo();
    const bool canRedo = vertices ? !state->draftRedoAnchors().isEmpty() : state->drawingHistory().canRedo();
    NativeMobileChartSection drawings;
    drawings.heading = QStringLiteral("Drawings");
    // An action that cannot be done now gets a null function, which disables its tile but keeps
    // its place and number.
    drawings.actions = {
        {chart_glyph::undo, QStringLiteral("Undo drawing"),
         canUndo ? std::function<void()>([state] { state->travelActiveDrawingHistory(false); }) : nullptr},
        {chart_glyph::redo, QStringLiteral("Redo drawing"),
         canRedo ? std::function<void()>([state] { state->travelActiveDrawingHistory(true); }) : nullptr},
        {chart_glyph::trash, QStringLiteral("Remove user drawings"),
         state->drawings().isEmpty() ? nullptr : std::function<void()>([state] { startDetached(state->removeUserDrawings()); })},
    };
    // Read once and used for both label and action, so that the tile does what it says: it names
    // the scale it changes to, not the present one.
    const bool log = state->view().scaleMode() == NativePriceScaleMode::log;
    NativeMobileChartSection viewAndTime;
    viewAndTime.heading = QStringLiteral("View and time");
    viewAndTime.actions = {
        {chart_glyph::fit, QStringLiteral("Fit chart"), [state] { state->fitChart(); }},
        {chart_glyph::unfold, QStringLiteral("Auto price scale"), [state] { state->view().resetPrice(); }},
        {kStackedLineChart, log ? QStringLiteral("Regular price scale") : QStringLiteral("Logarithmic price scale"),
         [state, log] { state->changePriceScale(log ? QStringLiteral("regular") : QStringLiteral("log")); }},
        {chart_glyph::calendar, QStringLiteral("Go to date and time"),
         params.bars.isEmpty() ? nullptr : std::function<void()>([state] { startDetached(state->goToChartTime()); })},
        {chart_glyph::globe, QStringLiteral("Chart timezone"), [state] { startDetached(state->chooseChartTimezone()); }},
        {kClock, QStringLiteral("Change 12/24-hour time format"), [state] { state->toggleChartTimeFormat(); }},
    };
    QList<NativeMobileChartSection> sections{chartSection, drawings, viewAndTime};
    // The host's sections come last. The chart's own have 3 + 3 + 6 = 12 actions, numbers 0 to 11,
    // so the host's first is number 12.
    sections.append(params.mobileChartSections);
    return showMobileChartActions(QStringLiteral("Chart actions"), std::move(sections));
}

// The title and sections are taken by value, since the coroutine outlives the call: its callers
// return while the sheet is still open, and references to their locals would dangle.
QCoro::Task<> NativeChartCandidate::showMobileChartActions(QString title, QList<NativeMobileChartSection> sections)
{
    QPointer<NativeChartCandidate> self(this);
    // Noted before the wait and compared after it, so a choice made for one chart is not carried
    // out on what has taken its place.
    const qint64 generation = m_state->chartGeneration();
    // All functions in one list, in the order the sheet numbers its tiles. Empty ones are kept to
    // hold their number.
    QList<std::function<void()>> runs;
    for (const NativeMobileChartSection &section : sections) {
        for (const NativeMobileChartAction &action : section.actions)
            runs.append(action.run);
    }
    // At most seven tenths of the window, 560 of 800, so part of the chart stays in view; the
    // sheet scrolls what does not fit.
    const int maxHeight = int(window()->height() * 0.7);
    PanelBuilder builder = [title, sections, maxHeight]() -> QWidget * {
        return new NativeMobileChartActionsSheet(title, sections, maxHeight);
    };
    // Built before the await: gcc 12 destroys a braced value inside a co_await expression twice.
    const DezPanelOptions options{true, true, true};
    const std::optional<QVariant> chosen = co_await showDezPanel(std::move(builder), this, options);
    // The chart may have been destroyed during the wait, so self is tested first and the members
    // are reached through it rather than through this.
    if (!self || !chosen || !self->m_state->mounted() || self->m_state->chartGeneration() != generation)
        co_return;
    const int index = chosen->toInt();
    // The functions live in the coroutine's frame and not in the chart or the sheet, so the one
    // called stays whole even if it brings down either.
    if (index >= 0 && index < runs.size() && runs[index])
        runs[index]();
}

// Opens the drawing sheet on the present palette and tool. Palette changes are passed on while it
// is open; the tool picked is set after it has closed.
QCoro::Task<> NativeChartCandidate::showMobileDrawings()
{
    QPointer<NativeChartCandidate> self(this);
    const qint64 generation = m_state->chartGeneration();
    // Asked both during the sheet's life, on each palette change, and after the wait. It tests
    // self first, as the other two tests go through it.
    const auto current = [self, generation] {
        return self && self->m_state->mounted() && self->m_state->chartGeneration() == generation;
    };
    // Copies for the builder, which then does not depend on the chart when the panel calls it.
    const NativeDrawingPalette palette = m_state->palette();
    const QString active = m_state->activeTool();
    PanelBuilder builder = [palette, active, current, self]() -> QWidget * {
        return new NativeMobileDrawingSheet(palette, active, [current, self](const NativeDrawingPalette &next) {
            // A change made after the chart has gone or moved on stays in the sheet and is not
            // applied.
            if (current())
                self->m_state->updateDrawingPalette(next);
        });
    };
    const DezPanelOptions options{true, true, true};
    const std::optional<QVariant> chosen = co_await showDezPanel(std::move(builder), this, options);
    // A tool is picked only by a string. The empty QVariant from the heading's close button has
    // another type and so leaves the active tool as it was.
    if (!chosen || chosen->typeId() != QMetaType::QString || !current())
        co_return;
    self->m_state->selectDrawingTool(chosen->toString());
}

} // namespace dez

#include "moc_native_mobile_chart.cpp"
