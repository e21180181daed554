/*
 * Builds a scrolling form over the settings object held by the controller, and opens that form in
 * a panel. Each setting's row leaves a refresher that copies the stored value into its control,
 * and connects a handler that writes the user's pick back. The controls start blank, so the
 * constructor adds the rows first and then calls refresh() to fill them. An edit runs in a fixed
 * order: write the setting, tell the controller, then run every refresher again, as one edit may
 * alter what other rows show. Blocked signals and m_refreshing keep that refill from being taken
 * for a new edit.
 */
#include "kelvaro_workspace/ui/order_flow/flow_settings_sheet.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez::flow {

namespace {
constexpr char32_t kRestartGlyph = 0xE042; // replay
// QSlider holds whole numbers only, so each slider runs from 0 to this count and its value is
// scaled from there. A range of 0 to 10 then moves in steps of 0.01.
constexpr int kSliderSteps = 1000;

// Decides whether a stored value is one of a box's choices. Text equals only text, so "5" and 5
// differ, while numbers are compared as doubles, so a qint64 5 and a double 5.0 are the same
// choice.
bool sameChoice(const QVariant &a, const QVariant &b)
{
    const bool aText = a.typeId() == QMetaType::QString;
    const bool bText = b.typeId() == QMetaType::QString;
    if (aText || bText)
        return aText && bText && a.toString() == b.toString();
    return a.toDouble() == b.toDouble();
}

// The text of a choice whose row gives no label. Whole numbers go through qint64 because
// QString::number(double) keeps six significant digits and would show 1000000 as 1e+06; 2.5 stays
// "2.5".
QString plainChoice(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    const double number = value.toDouble();
    return number == std::floor(number) ? QString::number(qint64(number)) : QString::number(number);
}

// Wraps whole-number choices as 64-bit variants, which the setters read back with toLongLong().
QList<QVariant> numbers(std::initializer_list<qint64> values)
{
    QList<QVariant> list;
    for (qint64 v : values)
        list << QVariant::fromValue(v);
    return list;
}

// The left part of a row: its title, with a muted second line only when there is a subtitle. The
// widget has no parent yet; the layout the caller adds it to takes it over.
QWidget *titled(const QString &title, const QString &subtitle)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(new DezText(title, TextRole::bodyMedium));
    if (!subtitle.isEmpty()) {
        auto *sub = new DezText(subtitle, TextRole::bodySmall);
        sub->setMuted(true);
        column->addWidget(sub);
    }
    return box;
}
} // namespace

// Zero is the stored form of the automatic choice, so it reads "Auto" and not "0 XAU". Whole
// amounts drop the decimal: 5 gives "5 XAU", 2.5 gives "2.5 XAU".
QString flowXauChoice(double xau)
{
    if (xau == 0)
        return QStringLiteral("Auto");
    const QString number = xau == std::floor(xau) ? QString::number(qint64(xau)) : QString::number(xau, 'f', 1);
    return number + QStringLiteral(" XAU");
}

// Buy and sell colours as opaque 0xAARRGGBB values. The list is static, so the returned reference
// stays valid, and its order matters: palette() pairs swatch i with entry i.
const QList<FlowPalettePair> &flowPalettePairs()
{
    static const QList<FlowPalettePair> pairs{
        {0xFF26B9A4, 0xFFEE7286}, {0xFF75B6EE, 0xFFEBA45B}, {0xFF0C7A67, 0xFFB84762}};
    return pairs;
}

// A null controller still gives a sheet, but with its controls left blank, because the settings
// are read only inside refreshers and handlers that check for it first.
FlowSettingsSheet::FlowSettingsSheet(OrderFlowController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("flow-settings-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    m_rows = new QVBoxLayout(inner);
    m_rows->setContentsMargins(20, 4, 20, 16);
    m_rows->setSpacing(4);
    outer->addWidget(transparentScrollArea(inner));

    m_rows->addWidget(new DezText(QStringLiteral("Workspace settings"), TextRole::titleLarge));
    auto *line = new DezText(QStringLiteral("Saved privately on this device for this Dez member."), TextRole::bodySmall);
    line->setMuted(true);
    m_rows->addWidget(line);

    // Looks the settings up at each call and returns them by reference. The written-out return
    // type matters: without it the lambda would return a copy, and the setters below would edit
    // that copy instead of the controller's settings.
    const auto s = [this]() -> FlowSettings & { return m_controller->settings(); };

    section(QStringLiteral("General"));
    // The pick goes to a controller method and not straight into the settings, so the query
    // argument is nullopt and select() makes no changed() call of its own.
    select(
        QStringLiteral("Trading style"), [s] { return QVariant(s().preset); },
        [] { return QList<QVariant>{QStringLiteral("Scalping"), QStringLiteral("Intraday")}; },
        [this](const QVariant &v) { m_controller->preset(v.toString()); },
        [](const QVariant &v) {
            return v.toString() == u"Intraday" ? QStringLiteral("Intraday · M1") : QStringLiteral("Scalping · 5s");
        },
        std::nullopt, QStringLiteral("flow-style"),
        QStringLiteral("Sets the chart timeframe and the sources of strong levels."));
    select(
        QStringLiteral("Display timezone"), [s] { return QVariant(s().timezone); },
        [] { return QList<QVariant>{QStringLiteral("local"), QStringLiteral("UTC")}; },
        [s](const QVariant &v) { s().timezone = v.toString(); },
        [](const QVariant &v) {
            return v.toString() == u"local" ? QStringLiteral("Cambodia (UTC+7)") : v.toString();
        },
        true, QStringLiteral("flow-timezone"));

    section(QStringLiteral("Heatmap"));
    select(QStringLiteral("Heatmap tick grouping"), [s] { return QVariant::fromValue(s().heatGroup); },
           [] { return numbers({1, 2, 5, 10, 20, 50, 100}); },
           [s](const QVariant &v) { s().heatGroup = v.toLongLong(); });
    slider(QStringLiteral("Heat intensity"), [s] { return s().intensity; }, 0.1, 3.0,
           [s](double v) { s().intensity = v; });
    slider(QStringLiteral("Heat contrast"), [s] { return s().contrast; }, 0.25, 3.0,
           [s](double v) { s().contrast = v; });
    slider(QStringLiteral("Hide resting size under (XAU)"), [s] { return s().minDepth; }, 0, 10,
           [s](double v) { s().minDepth = v; });

    section(QStringLiteral("Bubbles and large trades"));
    select(
        QStringLiteral("A bubble is large from"), [s] { return QVariant(s().bubbleLarge); },
        [s] {
            // The current value joins the list at its end when it is none of the choices.
            QList<QVariant> list;
            for (double v : {0.0, 1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0})
                list << QVariant(v);
            // With a stored value of 3 the list becomes 0, 1, 2, 5, 10, 20, 50, 100, 3. As the
            // value is then present, select() does not put it in front as it does for other rows.
            if (!std::any_of(list.begin(), list.end(), [&](const QVariant &v) { return v.toDouble() == s().bubbleLarge; }))
                list << QVariant(s().bubbleLarge);
            return list;
        },
        [this](const QVariant &v) { m_controller->setBubbleLarge(v.isValid() ? v.toDouble() : 0); },
        [](const QVariant &v) { return flowXauChoice(v.toDouble()); }, std::nullopt, {},
        QStringLiteral("Auto reads it from the trades on the chart."));
    // The setting is text, not a flag: "large" shows as on and whatever else is stored shows as
    // off.
    toggle(QStringLiteral("Large bubbles only"), [s] { return s().bubbleFilter == u"large"; },
           [s](bool on) { s().bubbleFilter = on ? QStringLiteral("large") : QStringLiteral("all"); });
    slider(QStringLiteral("Hide bubbles under (XAU)"), [s] { return s().bubbleMinimum; }, 0, 5,
           [s](double v) { s().bubbleMinimum = v; });

    section(QStringLiteral("Footprint"));
    select(
        QStringLiteral("Footprint values"), [s] { return QVariant(s().numbers); },
        [] { return QList<QVariant>{QStringLiteral("bidAsk"), QStringLiteral("volume"), QStringLiteral("delta")}; },
        [s](const QVariant &v) { s().numbers = v.toString(); },
        [](const QVariant &v) {
            const QString n = v.toString();
            // A stored word outside these three is shown as it is, so the entry select() adds for
            // it still has a text.
            return n == u"bidAsk" ? QStringLiteral("Bid × ask")
                   : n == u"volume" ? QStringLiteral("Volume")
                   : n == u"delta"  ? QStringLiteral("Delta")
                                    : n;
        },
        false);
    select(QStringLiteral("Tick grouping"), [s] { return QVariant::fromValue(s().group); },
           [] { return numbers({1, 5, 10, 20, 50, 100, 500, 1000}); },
           [s](const QVariant &v) { s().group = v.toLongLong(); });
    select(QStringLiteral("Imbalance ratio (100 = 1×)"), [s] { return QVariant::fromValue(s().ratio); },
           [] { return numbers({100, 200, 300, 400, 600, 1000}); },
           [s](const QVariant &v) { s().ratio = v.toLongLong(); });
    select(QStringLiteral("Minimum executed quantity units"), [s] { return QVariant::fromValue(s().minQuantity); },
           [] { return numbers({0, 1, 10, 100, 1000}); },
           [s](const QVariant &v) { s().minQuantity = v.toLongLong(); });
    select(QStringLiteral("Consecutive imbalance rows"), [s] { return QVariant::fromValue(s().stack); },
           [] { return numbers({2, 3, 4, 5, 6}); }, [s](const QVariant &v) { s().stack = v.toLongLong(); });
    slider(QStringLiteral("Footprint font"), [s] { return s().fontSize; }, 8, 16, [s](double v) { s().fontSize = v; });
    slider(QStringLiteral("Minimum row height"), [s] { return s().rowHeight; }, 8, 32,
           [s](double v) { s().rowHeight = v; });

    section(QStringLiteral("Profile and depth"));
    select(QStringLiteral("Value area %"), [s] { return QVariant::fromValue(s().valueArea); },
           [] { return numbers({50, 68, 70, 80, 90, 100}); },
           [s](const QVariant &v) { s().valueArea = v.toLongLong(); });
    toggle(QStringLiteral("Split buy/sell profile"), [s] { return s().split; }, [s](bool on) { s().split = on; });
    // The empty label only fills the place before the query argument; the numbers are then printed
    // by plainChoice().
    select(QStringLiteral("Depth ladder tick grouping"), [s] { return QVariant::fromValue(s().depthGroup); },
           [] { return numbers({1, 2, 5, 10, 20, 50, 100}); },
           [s](const QVariant &v) { s().depthGroup = v.toLongLong(); }, {}, false);
    toggle(QStringLiteral("Book imbalance line"), [s] { return s().imbalance; }, [s](bool on) { s().imbalance = on; },
           QStringLiteral("Which side of the resting order book is heavier, under the chart."));

    section(QStringLiteral("Colours"));
    palette();

    m_rows->addSpacing(12);
    auto *reset = new QPushButton(glyphIcon(kRestartGlyph, 16, dezThemeOf(this).textColour(), IconFont::material),
                                  QStringLiteral("Reset workspace to defaults"));
    reset->setObjectName(QStringLiteral("flow-settings-reset"));
    reset->setFlat(true);
    connect(reset, &QPushButton::clicked, this, [this] {
        // No confirmation: every default is one pick away from what it was.
        change([this] { m_controller->reset(); });
    });
    m_rows->addWidget(reset, 0, Qt::AlignLeft);
    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("flow-settings-done"));
    done->setDefault(true);
    connect(done, &QPushButton::clicked, this, [this] { closeDezPanel(this, true); });
    m_rows->addWidget(done);
    m_rows->addStretch(1);
    // Must follow the last row, since it runs only the refreshers registered so far. Until then
    // the boxes have no items and the sliders no captions.
    refresh();
}

// The layout takes ownership, so the raw pointers kept in the refreshers point to widgets that
// belong to this sheet.
void FlowSettingsSheet::addRow(QWidget *row)
{
    m_rows->addWidget(row);
}

void FlowSettingsSheet::section(const QString &title)
{
    auto *heading = new DezText(title.toUpper(), TextRole::labelSmall);
    heading->setSize(10);
    heading->setWeight(600);
    heading->setLetterSpacing(0.8);
    heading->setMuted(true);
    m_rows->addSpacing(10);
    addRow(heading);
}

// Adds a drop-down row. `options` is asked again at each refresh, so a list may depend on the
// settings. `query` is handed to changed() after the setter; nullopt means the setter informs the
// controller itself. Without a key, the title serves as the object name, so renaming a title also
// renames the control for code that finds it by name.
void FlowSettingsSheet::select(const QString &title, std::function<QVariant()> current,
                               std::function<QList<QVariant>()> options, Setter set, Label label,
                               std::optional<bool> query, const QString &key, const QString &subtitle)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(titled(title, subtitle), 1);
    auto *box = new QComboBox;
    box->setObjectName(key.isEmpty() ? title : key);
    box->setAccessibleName(title);
    line->addWidget(box);
    addRow(row);
    m_refreshers << [box, current, options, label] {
        // A stored value that is none of the choices comes first, so it still shows.
        const QVariant value = current();
        QList<QVariant> list = options();
        // A stored 3 with the choices 1, 2, 5 gives 3, 1, 2, 5, and index 0 is then selected.
        if (!std::any_of(list.begin(), list.end(), [&](const QVariant &v) { return sameChoice(v, value); }))
            list.prepend(value);
        // clear(), addItem() and setCurrentIndex() all change the current index, and listeners
        // must not hear of these passing states.
        const QSignalBlocker blocker(box);
        box->clear();
        for (const QVariant &option : list)
            box->addItem(label ? label(option) : plainChoice(option), option);
        for (int i = 0; i < list.size(); ++i) {
            if (sameChoice(list.at(i), value))
                box->setCurrentIndex(i);
        }
    };
    // activated comes from a user's choice and not from setCurrentIndex(), so filling the box does
    // not write a setting.
    connect(box, &QComboBox::activated, this, [this, box, set, query](int index) {
        if (m_refreshing || !m_controller || index < 0)
            return;
        // Taken as a copy, because refresh() below clears the box and its item data.
        const QVariant picked = box->itemData(index);
        if (!picked.isValid())
            return;
        set(picked);
        if (query)
            m_controller->changed(*query);
        refresh();
    });
}

// Adds a slider row under a caption. `maximum` must be greater than `minimum`, as the refresher
// divides by their difference.
void FlowSettingsSheet::slider(const QString &title, std::function<double()> current, double minimum, double maximum,
                               std::function<void(double)> set)
{
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    auto *caption = new QLabel;
    caption->setObjectName(title);
    column->addWidget(caption);
    auto *bar = new QSlider(Qt::Horizontal);
    bar->setObjectName(title + QStringLiteral(" slider"));
    bar->setRange(0, kSliderSteps);
    column->addWidget(bar);
    addRow(row);
    m_refreshers << [caption, bar, title, current, minimum, maximum] {
        // The label shows the stored value, the knob the value within the slider's range.
        const double value = current();
        caption->setText(title + QStringLiteral(" · ") + QString::number(value, 'f', 1));
        // For a range of 0.25 to 3.0, a stored 4.0 is captioned "4.0" with the knob at 1000. A
        // stored 1.0 gives 0.75 / 2.75 × 1000 = 272.7, so position 273.
        const double clamped = std::clamp(value, minimum, maximum);
        // Without the blocker, placing the knob would send the clamped and rounded value back: the
        // stored 4.0 would turn into 3.0, and 1.0 into 1.00075, just by opening the sheet.
        const QSignalBlocker blocker(bar);
        // During a drag the knob belongs to the user. Each move ends in a refresh, which then
        // updates the caption but leaves the position alone.
        if (!bar->isSliderDown())
            bar->setValue(int(std::lround((clamped - minimum) / (maximum - minimum) * kSliderSteps)));
    };
    connect(bar, &QSlider::valueChanged, this, [this, set, minimum, maximum](int position) {
        // The reverse of the refresher's scaling: position 500 in a range of 8 to 16 stores 12. It
        // runs for each position change, so a drag calls changed() many times.
        if (m_refreshing || !m_controller)
            return;
        set(minimum + (maximum - minimum) * double(position) / kSliderSteps);
        m_controller->changed(false);
        refresh();
    });
}

// Adds a check box row. Its handler leaves the null check, the changed() call and the refresh to
// change().
void FlowSettingsSheet::toggle(const QString &title, std::function<bool()> current, std::function<void(bool)> set,
                               const QString &subtitle)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(titled(title, subtitle), 1);
    auto *box = new QCheckBox;
    box->setObjectName(title);
    box->setAccessibleName(title);
    line->addWidget(box);
    addRow(row);
    m_refreshers << [box, current] {
        const QSignalBlocker blocker(box);
        box->setChecked(current());
    };
    // Capturing `set` by reference inside is fine, since change() runs the edit before it returns.
    connect(box, &QCheckBox::toggled, this, [this, set](bool on) {
        if (!m_refreshing)
            change([&] { set(on); }, false);
    });
}

// Adds the row of colour swatches. They share no exclusive button group; the refresher alone keeps
// the marks in step with the settings.
void FlowSettingsSheet::palette()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(titled(QStringLiteral("Buy / sell palette"),
                           QStringLiteral("Direction also uses columns, arrows and signs.")),
                    1);
    QList<QToolButton *> swatches;
    for (const FlowPalettePair &pair : flowPalettePairs()) {
        auto *swatch = new QToolButton;
        swatch->setObjectName(QStringLiteral("flow-swatch"));
        swatch->setFixedSize(28, 28);
        swatch->setCheckable(true);
        line->addSpacing(swatches.isEmpty() ? 0 : 8);
        line->addWidget(swatch);
        swatches << swatch;
        // A checkable button flips itself when clicked, so clicking the marked swatch would unmark
        // it. The refresh at the end of change() sets the marks from the stored colour again.
        connect(swatch, &QToolButton::clicked, this, [this, pair] {
            change(
                [this, pair] {
                    m_controller->settings().buyColor = pair.buy;
                    m_controller->settings().sellColor = pair.sell;
                },
                false);
        });
    }
    addRow(row);
    m_refreshers << [this, swatches] {
        // Only the buy colour decides which swatch is marked.
        const QColor ring = dezThemeOf(this).textColour();
        for (int i = 0; i < swatches.size(); ++i) {
            // A stored buy colour that is in none of the pairs leaves all swatches unmarked.
            const bool marked = quint32(m_controller->settings().buyColor) == flowPalettePairs().at(i).buy;
            const QSignalBlocker blocker(swatches[i]);
            swatches[i]->setChecked(marked);
            // A radius of 14 px on a 28 px square makes a circle. name() gives #rrggbb without the
            // alpha, which loses nothing here as the pairs are opaque.
            swatches[i]->setStyleSheet(QStringLiteral("QToolButton{background:%1;border-radius:14px;border:%2;}")
                                           .arg(QColor::fromRgba(flowPalettePairs().at(i).buy).name(),
                                                marked ? QStringLiteral("3px solid ") + ring.name()
                                                       : QStringLiteral("none")));
        }
    };
}

// Runs one edit in the order the sheet relies on: the settings hold the new value before the
// controller is told, and the rows are read again last, so they also show what the controller
// altered in response.
void FlowSettingsSheet::change(const std::function<void()> &edit, bool query)
{
    if (!m_controller)
        return;
    edit();
    m_controller->changed(query);
    refresh();
}

// Runs the refreshers in the order the rows were added. Each one reads only the settings, so the
// controls hold no state that could outlive a reset.
void FlowSettingsSheet::refresh()
{
    if (!m_controller)
        return;
    m_refreshing = true;
    for (const auto &refresher : m_refreshers)
        refresher();
    m_refreshing = false;
}

// Opens the sheet as a panel and finishes when the awaited panel call does. Edits are applied as
// they are made, so there is nothing to collect or return afterwards.
QCoro::Task<> flowSettingsSheet(QWidget *context, OrderFlowController *controller)
{
    // The builder is handed on to the panel code, so it holds guarded pointers, which turn null if
    // the controller or the context widget is destroyed before it runs. A lost context only drops
    // the height limit; for a window 800 px high that limit is 680.
    QPointer<OrderFlowController> owner(controller);
    QPointer<QWidget> where(context);
    PanelBuilder builder = [owner, where]() -> QWidget * {
        auto *sheet = new FlowSettingsSheet(owner);
        // At most 85% of the window's height; the rows scroll inside.
        if (where)
            sheet->setMaximumHeight(int(where->window()->height() * 0.85));
        return sheet;
    };
    // Built before the await: gcc 12 destroys a braced value inside a co_await expression twice.
    const DezPanelOptions options{true, true, true};
    co_await showDezPanel(std::move(builder), context, options);
}

} // namespace dez::flow

#include "moc_flow_settings_sheet.cpp"
