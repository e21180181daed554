/*
 * Builds the column of drawing buttons and remakes it whole whenever the palette, the tool or the
 * theme changes. The buttons and menu entries do not alter the toolbar's own state: they pass the
 * chosen tool or a changed palette to the callbacks in Actions, and the owner brings the result
 * back through setState, which rebuilds. Menus are filled lazily, so their callbacks carry copies
 * of what they need from the rebuild that made them. The glyph lookup ties a tool to its group by
 * the group's index in the catalogue.
 */
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_controls.h"
#include "kelvaro_workspace/ui/native_chart/native_menu_button.h"

#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {

// Each group's glyph, in the catalogue's group order.
const QList<char32_t> &groupGlyphs()
{
    // The index here is the group's index in nativeDrawingTools(), so a group added or moved there
    // needs the same change here. An index past the end gets the tune glyph from the callers'
    // value(i, ...) fallback.
    static const QList<char32_t> glyphs{
        0xE6E1, // show_chart: lines
        0xE24B, // insert_chart: volume and VWAP
        0xE8E5, // trending_up: channels and pitchforks
        0xE3E7, // filter_vintage stands for the spirals of Fibonacci and Gann
        0xE3C6, // crop_square: shapes and paths
        0xE922, // timeline: patterns and waves
        0xE262, // text_fields: text and markers
        0xE153, // flag: icons and symbols
        0xE41C, // straighten: measure and plan
    };
    return glyphs;
}

} // namespace

// An invalid colour, the default, gives the dark ink 0x26, 0x34, 0x42, so a caller on a dark
// ground has to pass its own. With a null parent the caller owns the button.
QToolButton *nativeDrawingIconButton(char32_t icon, std::function<void()> action, const QString &label, QColor colour,
                                     double iconSize, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    const QColor ink = colour.isValid() ? colour : QColor(0x26, 0x34, 0x42);
    button->setIcon(glyphIcon(icon, iconSize, ink, IconFont::material));
    button->setIconSize(QSize(int(iconSize), int(iconSize)));
    button->setToolTip(label);
    button->setAccessibleName(label);
    button->setAutoRaise(true);
    // An empty std::function converts to false: the button is disabled and nothing is connected,
    // so the empty function is not called, which would throw.
    button->setEnabled(bool(action));
    if (action)
        QObject::connect(button, &QToolButton::clicked, button, [button, action] { nativeChartAfterClick(button, action); });
    return button;
}

// Searches the groups in order and returns the glyph of the first one holding the id, so tools of
// one group share a glyph. An id found in no group gives the cursor glyph.
char32_t NativeDrawingGlyph::codePoint(const QString &tool)
{
    const QList<NativeDrawingToolGroup> &groups = nativeDrawingTools();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        for (const NativeDrawingTool &row : groups[i].second) {
            if (row.id == tool)
                return groupGlyphs().value(i, chart_glyph::tune);
        }
    }
    return chart_glyph::cursor;
}

QIcon NativeDrawingGlyph::icon(const QString &tool, QColor colour, double size)
{
    return glyphIcon(codePoint(tool), size, colour, IconFont::material);
}

// The scroll area has to exist before rebuild(), which takes the old column out of it and puts the
// new one in. The actions are set here alone; setState leaves them as they are.
NativeDrawingToolbar::NativeDrawingToolbar(NativeDrawingPalette palette, QString selectedTool, bool dark,
                                           Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_palette(std::move(palette))
    , m_selectedTool(std::move(selectedTool))
    , m_dark(dark)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("native-drawing-toolbar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Lets the column grow to the viewport's height, which gives the stretch at its end room to
    // work.
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll);
    setFixedWidth(kWidth);
    rebuild();
}

// An unchanged state returns early, which keeps the present column with its scroll position and
// any open menu. Otherwise the members are set first, because rebuild() reads them and not the
// arguments.
void NativeDrawingToolbar::setState(const NativeDrawingPalette &palette, const QString &selectedTool, bool dark)
{
    if (palette == m_palette && selectedTool == m_selectedTool && dark == m_dark)
        return;
    m_palette = palette;
    m_selectedTool = selectedTool;
    m_dark = dark;
    rebuild();
}

void NativeDrawingToolbar::rebuild()
{
    // A menu of the old column may still be closing: it goes after this turn of the event loop.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    // Each rebuild sets the visibility from the palette, so a hide() or show() from outside lasts
    // only until the next one. The column is built even when hidden.
    setVisible(m_palette.showDrawings());
    const QColor ink = nativeChartControlInk(m_dark);
    const QColor background = m_dark ? QColor(0x1B, 0x22, 0x30, 230) : QColor(255, 255, 255, 230);
    // Made without a parent; m_scroll takes ownership in setWidget at the end.
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("native-drawing-toolbar-column"));
    column->setProperty("dezGround", QStringLiteral("own")); // its own veil over the chart
    // Without this the Window colour set below would not be painted by a plain child widget. Its
    // alpha of 230 out of 255 lets about a tenth of the chart through.
    column->setAutoFillBackground(true);
    QPalette colours = column->palette();
    colours.setColor(QPalette::Window, background);
    column->setPalette(colours);
    auto *list = new QVBoxLayout(column);
    list->setContentsMargins(4, 6, 4, 6);
    list->setSpacing(2);

    // The callback and the tool id are copied into the inner function, so it reads no member when
    // it runs. m_selectedTool is not written here; it changes when the owner calls setState.
    auto selectTool = [this](const QString &tool) {
        const auto action = m_actions.toolSelected;
        nativeChartAfterClick(this, [action, tool] {
            if (action)
                action(tool);
        });
    };

    // The cursor stands outside the catalogue's groups, so its button and its selected state are
    // made by hand.
    QToolButton *cursor = nativeDrawingIconButton(
        chart_glyph::cursor, [selectTool] { selectTool(QStringLiteral("cursor")); }, QStringLiteral("Cursor"),
        m_selectedTool == u"cursor" ? QColor::fromRgba(kDrawingAccent) : ink, 18, column);
    cursor->setObjectName(QStringLiteral("drawing-tool:cursor"));
    cursor->setCheckable(true);
    cursor->setChecked(m_selectedTool == u"cursor");
    list->addWidget(cursor);

    const QList<NativeDrawingToolGroup> &groups = nativeDrawingTools();
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const NativeDrawingToolGroup &group = groups[i];
        // A group is marked when one of its tools is the selected one; with the cursor selected,
        // normally none is.
        bool active = false;
        for (const NativeDrawingTool &row : group.second)
            active = active || row.id == m_selectedTool;
        // The group's tools are put in when its menu first opens: the toolbar shows only its
        // buttons, and a state change makes the column again.
        const QString selected = m_selectedTool;
        // This function runs after rebuild() has returned, so it captures by value and finds the
        // group again by its index instead of holding the loop's reference.
        auto *button = new NativeMenuButton([this, i, selected, selectTool](QMenu *menu) {
            for (const NativeDrawingTool &row : nativeDrawingTools().at(i).second) {
                QAction *entry = menu->addAction(NativeDrawingGlyph::icon(row.id, QColor(0x26, 0x34, 0x42)), row.label);
                entry->setObjectName(u"drawing-tool:" + row.id);
                entry->setCheckable(true);
                entry->setChecked(row.id == selected);
                const QString id = row.id;
                // With the toolbar as context, Qt drops the connection if the toolbar is destroyed
                // first.
                connect(entry, &QAction::triggered, this, [selectTool, id] { selectTool(id); });
            }
        }, column);
        button->setObjectName(u"drawing-tool-group:" + group.first);
        button->setIcon(glyphIcon(groupGlyphs().value(i, chart_glyph::tune), 18, active ? QColor::fromRgba(kDrawingAccent) : ink,
                                  IconFont::material));
        button->setIconSize(QSize(18, 18));
        button->setToolTip(group.first);
        button->setAccessibleName(group.first);
        button->setAutoRaise(true);
        button->setCheckable(true);
        button->setChecked(active);
        list->addWidget(button);
    }

    // The palette's switches in one menu, put in when it first opens; a palette change makes the
    // column again.
    auto *switches = new NativeMenuButton([this](QMenu *menu) {
        // The change function turns the new check state into a Changes with one field filled in;
        // ticking Magnet, for example, sets c.magnet to true. The object name is the key, so each
        // switch needs its own.
        auto addSwitch = [this, menu](const QString &key, const QString &label, bool on,
                                      std::function<NativeDrawingPalette::Changes(bool)> change) {
            QAction *entry = menu->addAction(label);
            entry->setObjectName(key);
            entry->setCheckable(true);
            entry->setChecked(on);
            connect(entry, &QAction::triggered, this, [this, change](bool checked) {
                // Starts from m_palette as it is at the click, not as it was when the menu was
                // filled. The result goes only to paletteChanged; m_palette stays as it is until
                // setState brings the new palette in.
                const NativeDrawingPalette next = m_palette.copyWith(change(checked));
                const auto action = m_actions.paletteChanged;
                nativeChartAfterClick(this, [action, next] {
                    if (action)
                        action(next);
                });
            });
        };
        addSwitch(QStringLiteral("drawing-switch:magnet"), QStringLiteral("Magnet"), m_palette.magnet(), [](bool on) {
            NativeDrawingPalette::Changes c;
            c.magnet = on;
            return c;
        });
        addSwitch(QStringLiteral("drawing-switch:stay"), QStringLiteral("Stay in drawing mode"),
                  m_palette.stayInDrawingMode(), [](bool on) {
                      NativeDrawingPalette::Changes c;
                      c.stayInDrawingMode = on;
                      return c;
                  });
        addSwitch(QStringLiteral("drawing-switch:lock"), QStringLiteral("Lock all drawings"), m_palette.lockDrawings(),
                  [](bool on) {
                      NativeDrawingPalette::Changes c;
                      c.lockDrawings = on;
                      return c;
                  });
        addSwitch(QStringLiteral("drawing-switch:hide"), QStringLiteral("Hide all drawings"), m_palette.hideDrawings(),
                  [](bool on) {
                      NativeDrawingPalette::Changes c;
                      c.hideDrawings = on;
                      return c;
                  });
    }, column);
    switches->setObjectName(QStringLiteral("drawing-toolbar-switches"));
    switches->setIcon(glyphIcon(chart_glyph::tune, 18, ink, IconFont::material));
    switches->setIconSize(QSize(18, 18));
    switches->setToolTip(QStringLiteral("Drawing options"));
    switches->setAccessibleName(QStringLiteral("Drawing options"));
    switches->setAutoRaise(true);
    list->addWidget(switches);

    // This button and the two after it pass their action straight on, so an empty one leaves its
    // button disabled.
    QToolButton *objects =
        nativeDrawingIconButton(chart_glyph::layers, m_actions.showObjects, QStringLiteral("User drawing objects"), ink, 18, column);
    objects->setObjectName(QStringLiteral("drawing-toolbar-objects"));
    list->addWidget(objects);
    QToolButton *remove = nativeDrawingIconButton(chart_glyph::trash, m_actions.removeDrawings,
                                                  QStringLiteral("Remove user drawings"), ink, 18, column);
    remove->setObjectName(QStringLiteral("drawing-toolbar-remove"));
    list->addWidget(remove);
    QToolButton *zoom =
        nativeDrawingIconButton(chart_glyph::zoomIn, m_actions.zoomIn, QStringLiteral("Zoom chart in"), ink, 18, column);
    zoom->setObjectName(QStringLiteral("drawing-toolbar-zoom-in"));
    list->addWidget(zoom);
    // Takes up the spare height, keeping the buttons together at the top.
    list->addStretch(1);
    // Comes last because QScrollArea wants the widget's layout in place before setWidget.
    m_scroll->setWidget(column);
}

} // namespace dez

#include "moc_native_drawing_toolbar.cpp"
