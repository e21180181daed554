/*
 * Builds and runs the settings form of one Bot from the inputs its host provides. The draft has
 * two layers: m_values holds typed JSON values, m_texts the raw text of the fields. restore()
 * fills both, edits change them and mark the form edited, and a rebuild then makes the widgets
 * anew from that state. readDraft() checks the texts, moves them into m_values once all are valid,
 * and apply() hands the result to the host with the revision the edits began from. While the form
 * is edited, new inputs do not replace the draft.
 */
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_settings_presets.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/kit_rebuild.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace dez {

namespace {
// Settings the member can see but not change here. restore() takes their values from the saved
// settings whatever map it is given, so neither a preset nor the defaults can alter them.
const QStringList kLocked{QStringLiteral("EnableBasketSL"), QStringLiteral("AutoCloseAtSL")};
const QString kAdvancedKey = QStringLiteral("inline-bot:advanced");
constexpr int kInlineGap = 12;
constexpr int kKeyboardClearance = 120;

// On a touch screen a focused field keeps room below it clear of the on-screen keyboard: it is
// scrolled up when it gains focus and again when the keyboard shrinks the visible area.
class KeyboardClearance : public QObject {
public:
    // The edit is the parent, so the filter is destroyed with the field it serves and the plain
    // m_edit pointer stays valid for its lifetime.
    explicit KeyboardClearance(QLineEdit *edit)
        : QObject(edit)
        , m_edit(edit)
    {
        edit->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The viewport is looked up at each focus, because the field is created before it stands
        // inside a scroll area.
        if (watched == m_edit && event->type() == QEvent::FocusIn) {
            watchViewport();
            keepClear();
        } else if (watched == m_viewport && event->type() == QEvent::Resize && m_edit->hasFocus()) {
            // The scroll range follows the new size only once the scroll area's own resize is done.
            QMetaObject::invokeMethod(this, [this] { keepClear(); }, Qt::QueuedConnection);
        }
        // The filter just watches; returning true would keep focus and resize events from the
        // widgets they are meant for.
        return false;
    }

private:
    QScrollArea *scrollArea() const
    {
        for (QWidget *w = m_edit->parentWidget(); w; w = w->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(w))
                return scroll;
        }
        return nullptr;
    }

    // Moves the filter from the former viewport to the present one, so that resizes of a scroll
    // area the field has left no longer reach it.
    void watchViewport()
    {
        QScrollArea *scroll = scrollArea();
        QWidget *viewport = scroll ? scroll->viewport() : nullptr;
        if (viewport == m_viewport)
            return;
        if (m_viewport)
            m_viewport->removeEventFilter(this);
        m_viewport = viewport;
        if (m_viewport)
            m_viewport->installEventFilter(this);
    }

    // Scrolls by the amount the field's bottom plus the clearance passes the viewport's end. With
    // a viewport 400 high and the bottom at 350, 350 + 120 - 400 = 70, so it scrolls on by 70 or
    // as far as the bar allows. A field with enough room is left where it is.
    void keepClear() const
    {
        QScrollArea *scroll = scrollArea();
        if (!scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(m_edit))
            return;
        const int bottom = m_edit->mapTo(scroll->viewport(), QPoint(0, m_edit->height())).y();
        const int overflow = bottom + kKeyboardClearance - scroll->viewport()->height();
        if (overflow <= 0)
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(std::min(bar->value() + overflow, bar->maximum()));
    }

    QLineEdit *m_edit;
    QPointer<QWidget> m_viewport;
};

bool lockedSetting(const QString &name)
{
    return kLocked.contains(name);
}

// A number in its plain text form: 5 as "5", 1.5 as "1.5".
QString plainNumberText(double n)
{
    // Below 9e15 a whole double converts to a 64-bit integer without loss. Larger, fractional and
    // non-finite numbers take the shortest form that reads back as the same double.
    if (std::isfinite(n) && n == std::floor(n) && std::fabs(n) < 9e15)
        return QString::number(static_cast<qint64>(n));
    return QString::number(n, 'g', QLocale::FloatingPointShortest);
}

bool finiteJson(const QJsonValue &value)
{
    return value.isDouble() && std::isfinite(value.toDouble());
}

// A field's label or group given as a non-empty text or a finite number.
std::optional<QString> fieldText(const QJsonValue &value)
{
    if (value.isString() && !value.toString().isEmpty())
        return value.toString();
    if (finiteJson(value))
        return plainNumberText(value.toDouble());
    return std::nullopt;
}

// Fields without a usable group share one called Settings. openEverySection relies on the same
// rule to find the section of a field.
QString groupOf(const QJsonObject &field)
{
    return fieldText(field.value(u"group")).value_or(QStringLiteral("Settings"));
}

QPushButton *formButton(const QString &label, const QString &name, KitButtonLook look, QWidget *parent)
{
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    setKitButtonLook(b, look);
    // Inside a dialog, an auto-default button would be pressed by Enter in a text field.
    b->setAutoDefault(false);
    return b;
}

// The input sits beside its unit when there is room, else above it.
class UnitRow : public QWidget {
public:
    UnitRow(QWidget *input, QWidget *unit, QWidget *parent)
        : QWidget(parent)
        , m_unit(unit)
        , m_row(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->addWidget(input, 1);
        m_row->addWidget(unit);
        arrange();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    void arrange()
    {
        // The unit takes at most half of the row and no more than 170: at a text scale of 1, a
        // width of 300 allows it 150 and a width of 400 allows 170. Once stacked the cap must be
        // lifted, or the unit would stay narrow under a full-width input.
        const bool beside = inlineSettingsSideBySide(width(), platformAccessibility().textScale);
        m_row->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        m_row->setSpacing(beside ? 10 : 8);
        m_unit->setMaximumWidth(beside ? std::min(width() / 2, 170) : QWIDGETSIZE_MAX);
    }
    QWidget *m_unit;
    QBoxLayout *m_row;
};
} // namespace

// Both conditions must hold. At a text scale of 1.5 the 14-point text becomes 21, which is over
// 20, so the form keeps one column however wide it is.
int inlineSettingsColumns(double width, double textScale)
{
    // A hair of slack: 14 points scaled to exactly 20 still fits two columns.
    return width >= 600 && 14 * textScale <= 20 + 1e-9 ? 2 : 1;
}

// The room needed grows with the text: 220 at a scale of 1, 330 at 1.5.
bool inlineSettingsSideBySide(double width, double textScale)
{
    return width >= 220 * textScale;
}

// The fallback for schema fields that carry no type; wholeSetting consults it just for those.
bool wholeBotSettingByName(const QString &name)
{
    static const QStringList whole{QStringLiteral("GridPlacement"),       QStringLiteral("GridMaxLevels"),
                                   QStringLiteral("GridTotalLevelLimit"), QStringLiteral("GridMagicNumber"),
                                   QStringLiteral("MagicNumber"),         QStringLiteral("TP_Mode"),
                                   QStringLiteral("SL_Mode"),             QStringLiteral("ATRPeriod"),
                                   QStringLiteral("PanelX"),              QStringLiteral("PanelY")};
    return whole.contains(name);
}

// The form takes over the contract picker: it ends up as a child of the form or, if it had no
// parent and was not placed, is deleted by the destructor. The callback and inputs are moved in,
// and the draft starts as a copy of the saved settings.
InlineBotSettings::InlineBotSettings(DezStore *store, Apply apply, QWidget *contractPicker, Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_apply(std::move(apply))
    , m_contractPicker(contractPicker)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("inline-bot-settings"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_editingRevision = m_inputs.revision;
    restore(m_inputs.settings);
    // A host that gives its inputs only once it has read them builds the form then, once.
    if (!m_inputs.botId.isEmpty() || !m_inputs.schema.isEmpty())
        rebuild();
    else if (m_contractPicker && m_contractPicker->parentWidget())
        m_contractPicker->setParent(this);
    // A picker made apart stays apart until the first build places it: each move into the styled
    // form would style all it holds again.
}

InlineBotSettings::~InlineBotSettings()
{
    // A placed picker goes with the form's other children. One without a parent belongs to nobody
    // else, so it is freed here.
    if (m_contractPicker && !m_contractPicker->parentWidget())
        delete m_contractPicker.data(); // never placed
}

InlineBotSettings::Kind InlineBotSettings::kind() const
{
    if (m_inputs.botId == u"tavio-quick-scalp")
        return Kind::quickScalp;
    if (m_inputs.botId == u"tavio-semi-auto")
        return Kind::semiAuto;
    return Kind::other;
}

// Takes new data from the host without losing work. An unedited form loads the new settings and
// moves to their revision. An edited one keeps its draft and its old m_editingRevision, so apply()
// still reports the revision the edits were based on.
void InlineBotSettings::setInputs(Inputs inputs)
{
    const Inputs before = m_inputs;
    m_inputs = std::move(inputs);
    if (!m_edited && m_inputs.revision != before.revision) {
        restore(m_inputs.settings);
        m_editingRevision = m_inputs.revision;
    } else if (!m_edited && m_inputs.settings != before.settings && m_inputs.revision == m_editingRevision) {
        // The same revision with other values (a first read, or the sample's data): nothing was typed yet.
        restore(m_inputs.settings);
    }
    // An edited draft was not restored above, yet a new symbol can still change whether spacing is
    // shown in dollars or pips.
    if (m_inputs.symbol != before.symbol)
        followGold();
    // Each input that changes what is drawn belongs in this comparison; one left out would not
    // reach the screen until the next rebuild. The onTimeframe callback can be left out because it
    // is read from m_inputs at the moment it is called.
    const bool same = m_inputs.settings == before.settings && m_inputs.defaults == before.defaults
        && m_inputs.schema == before.schema && m_inputs.revision == before.revision
        && m_inputs.allowed == before.allowed && m_inputs.applying == before.applying
        && m_inputs.configurationPending == before.configurationPending
        && m_inputs.disasterStopReady == before.disasterStopReady && m_inputs.botId == before.botId
        && m_inputs.timeframe == before.timeframe && m_inputs.symbol == before.symbol;
    // The host refreshes often; a rebuild that changes nothing would only cost the member's cursor.
    if (!same || !m_body)
        rebuild();
}

// The key $gold stands for a text that is no setting. Keeping it out of m_texts means it cannot be
// mistaken for one.
QString InlineBotSettings::typedText(const QString &name) const
{
    if (name == u"$gold")
        return m_goldDollars;
    return m_texts.value(name);
}

// --- Restore and helpers ---

void InlineBotSettings::restore(const QJsonObject &map)
{
    // Replaces the whole draft with the given map, then puts the locked settings back to their
    // saved values. A locked setting the saved settings lack is removed, even if a preset or the
    // defaults supplied it.
    m_values = map;
    for (const QString &locked : kLocked) {
        if (m_inputs.settings.contains(locked))
            m_values.insert(locked, m_inputs.settings.value(locked));
        else
            m_values.remove(locked);
    }
    // Texts are made for strings and numbers. Switches have none, since they are read from
    // m_values directly.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        if (it.value().isString())
            m_texts.insert(it.key(), it.value().toString());
        else if (it.value().isDouble())
            m_texts.insert(it.key(), plainNumberText(it.value().toDouble()));
    }
    // These two come after the texts are filled: goldNow() reads the pip size override from them
    // and goldText() the spacing. The mode is set directly, so followGold() sees no change
    // afterwards.
    m_goldMode = goldNow();
    m_goldDollars = goldText();
    // A freshly loaded draft starts without error lines; they return with the next failed
    // readDraft().
    m_showErrors = false;
}

// A setting counts as present when the draft has a value for it and the schema describes it.
// Either one missing gives nothing, and the form then shows no input for it.
std::optional<QJsonObject> InlineBotSettings::fieldFor(const QString &name) const
{
    if (!m_values.contains(name))
        return std::nullopt;
    for (const QJsonObject &field : m_inputs.schema) {
        if (field.value(u"name").toString() == name)
            return field;
    }
    return std::nullopt;
}

// The type comes from the draft value, not from the schema's type entry. A number delivered as a
// string is therefore edited as text.
bool InlineBotSettings::isNumber(const QString &name) const
{
    return fieldFor(name) && m_values.value(name).isDouble();
}

bool InlineBotSettings::isSwitch(const QString &name) const
{
    return fieldFor(name) && m_values.value(name).isBool();
}

// Reads what is in the field now, which may differ from m_values until readDraft() saves it.
// Unreadable text and a missing one both give nothing.
std::optional<double> InlineBotSettings::typed(const QString &name) const
{
    if (!m_texts.contains(name))
        return std::nullopt;
    return typedNumber(m_texts.value(name));
}

// The semi-auto Bot's own wording comes first, then the schema's label, then a label derived from
// the setting's name, so the result does not depend on the schema having one.
QString InlineBotSettings::label(const QJsonObject &field) const
{
    const QString name = field.value(u"name").toString();
    if (kind() == Kind::semiAuto) {
        if (const std::optional<QString> own = semiAutoLabel(name))
            return *own;
    }
    return fieldText(field.value(u"label")).value_or(settingLabel(name));
}

// A type in the schema settles the matter: anything but int allows fractions, even for a name on
// the whole-number list.
bool InlineBotSettings::wholeSetting(const QJsonObject &field) const
{
    if (field.contains(u"type"))
        return field.value(u"type") == QJsonValue(QStringLiteral("int"));
    return wholeBotSettingByName(field.value(u"name").toString());
}

// The first failing check gives the message. The percentage rule stands in front so that its
// specific text wins: with SL_Mode at 3, a value of 150 asks for 100% or less even if it also
// breaks the schema's maximum. The mode is read from the draft, so changing the unit changes the
// verdict at once.
std::optional<QString> InlineBotSettings::numberError(const QJsonObject &field, std::optional<double> n) const
{
    const QString name = field.value(u"name").toString();
    const QJsonValue mode = m_values.value(u"SL_Mode");
    if (name == u"SL_Value" && mode.isDouble() && mode.toDouble() == 3 && n && *n > 100)
        return QStringLiteral("Use 100% of balance or less");
    if (!n || !std::isfinite(*n))
        return QStringLiteral("Enter a finite number");
    // The floor test accepts 3.0 as whole and refuses 2.5.
    if (wholeSetting(field) && *n != std::floor(*n))
        return QStringLiteral("Use a whole number");
    const QJsonValue min = field.value(u"min");
    const QJsonValue max = field.value(u"max");
    // Both ends are inclusive, and a bound that is missing or no finite number is not checked.
    if ((finiteJson(min) && *n < min.toDouble()) || (finiteJson(max) && *n > max.toDouble()))
        return QStringLiteral("Outside allowed range");
    return std::nullopt;
}

std::optional<QString> InlineBotSettings::textError(const QJsonObject &field, const QString &text) const
{
    // The draft value's type picks the check: numbers go through numberError, and other text just
    // has to hold something besides spaces.
    if (m_values.value(field.value(u"name").toString()).isDouble())
        return numberError(field, typedNumber(text));
    if (text.trimmed().isEmpty())
        return QStringLiteral("Enter a value");
    return std::nullopt;
}

void InlineBotSettings::markEdited()
{
    m_edited = true;
}

// --- Building ---

void InlineBotSettings::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Crossing the column limit moves the existing widgets instead of rebuilding, and other
    // resizes leave the grids untouched.
    const int wanted = inlineSettingsColumns(width(), platformAccessibility().textScale);
    if (m_body && wanted != m_builtColumns)
        arrangeColumns(wanted);
}

void InlineBotSettings::arrangeColumns(int wanted)
{
    // The same inputs in the new columns: what the member typed and where the cursor is stay.
    m_builtColumns = wanted;
    const int across = wanted > 1 ? 2 : 1;
    for (const ColumnGrid &held : std::as_const(m_grids)) {
        if (!held.box)
            continue;
        auto *grid = static_cast<QGridLayout *>(held.box->layout());
        // The cells are all taken out before any goes back, since a grid would let two widgets
        // share one place.
        for (const QPointer<QWidget> &cell : held.cells) {
            if (cell)
                grid->removeWidget(cell);
        }
        // A grid does not drop a column once it has had it. Going from two columns to one, the
        // second must lose its stretch, or it would go on claiming half the width.
        for (int c = 0; c < grid->columnCount(); ++c)
            grid->setColumnStretch(c, c < across ? 1 : 0);
        int i = 0;
        // The counter moves on for living cells alone, so a deleted one leaves no hole. The third
        // cell, with i at 2, lands in row 1, column 0 of two columns, or in row 2 of one.
        for (const QPointer<QWidget> &cell : held.cells) {
            if (cell) {
                grid->addWidget(cell, i / across, i % across, Qt::AlignTop);
                ++i;
            }
        }
    }
}

// For handlers of widgets that the rebuild replaces: the work waits until the handler has
// returned, and several requests in the same turn lead to one rebuild.
void InlineBotSettings::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QPointer self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        // Cleared before the rebuild, so that a request made during it is queued and not
        // swallowed.
        self->m_rebuildQueued = false;
        self->rebuild();
    });
}

void InlineBotSettings::rebuild()
{
    // The member keeps typing in the same input across a rebuild, in the sections they opened,
    // where they scrolled.
    kitRebuild(this, [this] { buildAgain(); });
}

void InlineBotSettings::buildAgain()
{
    // What the old body holds of the host's is kept out of its deletion; the first build places
    // the picker straight from where the host made it.
    if (m_contractPicker && m_body)
        m_contractPicker->setParent(this);
    // The presets widget is kept across builds as well. Left in the old body, it would be deleted
    // with it.
    if (m_presets)
        m_presets->setParent(this);
    QWidget *old = m_body;
    // These lists point into the old body and are filled again while the new one is built. Without
    // the clearing, readDraft() would run each check twice, once for a field that is gone.
    m_folded = Folded();
    m_textInputs.clear();
    m_grids.clear();
    m_sheets.clear();
    ++m_builds;
    // Must be set before buildBody(), because columns() lays out its grids by this number.
    m_builtColumns = inlineSettingsColumns(width(), platformAccessibility().textScale);
    // Built apart and placed whole: a widget of its own style sheet moved into a styled parent is
    // styled again with all it holds, at every level it is moved up.
    m_body = buildBody();
    if (old) {
        // replaceWidget hands back the old layout item, which the caller has to delete. The old
        // body itself is deleted later, as this may be running inside a signal from one of its
        // fields.
        delete m_column->replaceWidget(old, m_body);
        old->hide();
        old->deleteLater();
    } else {
        m_column->addWidget(m_body);
    }
    // Applies the sheets that styleInPlace() collected, now that their widgets stand in the form.
    for (const auto &[widget, sheet] : std::as_const(m_sheets)) {
        if (widget)
            widget->setStyleSheet(sheet);
    }
    m_sheets.clear();
    placeShared();
    if (m_folded.tile) {
        // A zero timer runs as the event loop idles, after the paint the new body asked for (a
        // zero single shot would be a posted call, run before it).
        auto *idle = new QTimer(m_folded.tile);
        // The tile is the timer's parent, so a rebuild that deletes the tile takes the timer with
        // it.
        idle->setSingleShot(true);
        QPointer self(this);
        connect(idle, &QTimer::timeout, this, [self, idle] {
            idle->deleteLater();
            // Between the rebuild and the old tile's deletion a timer could still fire; comparing
            // tiles keeps it from filling the sections of the newer one early.
            if (self && self->m_folded.tile == idle->parent())
                self->fillFolded();
        });
        idle->start(0);
    }
    Q_EMIT stateChanged();
}

// Assembles the form without a parent and returns it for buildAgain() to place. The essentials run
// first because they fill taken, and the grouping that follows skips those names so that a setting
// has one input. The picker and the presets are not added here; placeShared() inserts them at
// m_pickerAt.
QWidget *InlineBotSettings::buildBody()
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("inline-bot-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QSet<QString> taken;
    QList<QWidget *> essentials;
    if (kind() == Kind::quickScalp)
        essentials = quickScalpEssentials(taken);
    else if (kind() == Kind::semiAuto)
        essentials = semiAutoEssentials(taken);

    // The hash has no order of its own, so the list remembers the groups as the schema first
    // mentions them.
    QStringList order;
    QHash<QString, QList<QJsonObject>> groups;
    for (const QJsonObject &field : m_inputs.schema) {
        const QString name = field.value(u"name").toString();
        if (!m_values.contains(name) || taken.contains(name))
            continue;
        const QString group = groupOf(field);
        if (!groups.contains(group))
            order << group;
        groups[group] << field;
    }
    static const QRegularExpression advancedOther(QStringLiteral("grid|adaptive|layer.based|signal gate|dashboard"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QStringList main;
    QStringList advanced;
    for (const QString &group : order) {
        // For the two Bots with essentials cards all remaining groups go under Advanced. For other
        // Bots the group's name decides; the dots in the pattern match any one character, so
        // "Layer-Based" and "layer based" both match.
        const bool inAdvanced = kind() != Kind::other || advancedOther.match(group).hasMatch();
        (inAdvanced ? advanced : main) << group;
    }

    if (!essentials.isEmpty()) {
        column->addWidget(new DezText(QStringLiteral("Settings"), TextRole::titleMedium, body));
        auto *lead = new DezText(QStringLiteral("The settings most traders change. Everything else is under Advanced."),
                                 TextRole::bodySmall, body);
        lead->setMuted(true);
        column->addWidget(lead);
        column->addWidget(columns(essentials));
        // The column's own spacing of 12 and the 10 added here make a gap of 22.
        column->addSpacing(22 - column->spacing());
    }
    column->addWidget(new DezText(QStringLiteral("Broker contract and timeframe"), TextRole::titleSmall, body));
    // The host's picker and the presets follow, placed once the body stands in the form.
    m_pickerAt = column->count();

    QPointer self(this);

    for (const QString &group : main)
        column->addWidget(groupCard(group, groups.value(group)));
    if (!advanced.isEmpty()) {
        // Folded, its sections are hidden: they may come after the first paint (fillFolded).
        const bool later = m_foldedLater && !kitSectionStore(this)->expanded(kAdvancedKey).value_or(false);
        qsizetype count = 0;
        QList<QWidget *> cards;
        for (const QString &group : advanced) {
            // Counted even when the cards are left for later, so the subtitle is right from the
            // start.
            count += groups.value(group).size();
            if (!later)
                cards << groupCard(group, groups.value(group));
        }
        const QString subtitle = kind() == Kind::other ? QStringLiteral("Grid, signal and calculation controls · optional")
                                                       : QString::number(count) + QStringLiteral(" more settings · optional");
        auto *sub = new DezText(subtitle, TextRole::bodySmall);
        sub->setMuted(true);
        DezExpansionTile::Options options = DezExpansionTile::keyed(this, kAdvancedKey);
        options.maintainState = true;
        auto *tile = new DezExpansionTile(new DezText(QStringLiteral("Advanced"), TextRole::titleSmall), sub, cards,
                                          options, body);
        tile->setObjectName(QStringLiteral("inline-bot-advanced"));
        // A member who opens the section before the idle timer has run gets its content at once.
        connect(tile, &DezExpansionTile::expansionChanged, this, [self](bool open) {
            if (self && open)
                self->fillFolded();
        });
        column->addWidget(tile);
        if (later)
            m_folded = Folded{tile, advanced, groups};
    }

    if (stale()) {
        auto *note = new DezText(QStringLiteral("Saved settings changed in another session. Your edits are kept. Revert "
                                                "edits to load the latest settings before applying."),
                                 TextRole::bodyMedium, body);
        note->setObjectName(QStringLiteral("inline-bot-stale"));
        note->setColour(argb(tone::orange), true);
        column->addWidget(note);
    }

    auto *applyButton = formButton(m_inputs.applying ? QStringLiteral("Applying settings…") : QStringLiteral("Apply Settings"),
                                   QStringLiteral("inline-bot-apply"), KitButtonLook::filled, body);
    // A pending configuration can be applied without any edit. Stale edits cannot be sent, since
    // they rest on a revision that has been replaced.
    applyButton->setEnabled(editable() && !stale() && (m_edited || m_inputs.configurationPending));
    connect(applyButton, &QPushButton::clicked, this, [self] {
        // The pointer is passed as an argument, which the coroutine keeps in its own frame. A
        // captured one would belong to the temporary lambda and be gone at the first suspension.
        if (self)
            startDetached([](QPointer<InlineBotSettings> form) -> QCoro::Task<> {
                if (form)
                    co_await form->apply();
            }(self));
    });
    column->addWidget(applyButton);

    auto *pair = new QHBoxLayout;
    pair->addStretch(1);
    auto *revertButton = formButton(QStringLiteral("Revert edits"), QStringLiteral("inline-bot-revert"),
                                    KitButtonLook::outlined, body);
    // There is no stale() test here on purpose of use: reverting is how the member leaves that
    // state, as the note above tells them.
    revertButton->setEnabled(!m_inputs.applying && m_edited);
    connect(revertButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->revert();
    });
    auto *defaultsButton = formButton(QStringLiteral("Restore Bot defaults"), QStringLiteral("inline-bot-defaults"),
                                      KitButtonLook::outlined, body);
    defaultsButton->setEnabled(editable() && !stale());
    connect(defaultsButton, &QPushButton::clicked, this, [self] {
        if (self)
            self->restoreDefaults();
    });
    pair->addWidget(revertButton);
    pair->addWidget(defaultsButton);
    pair->addStretch(1);
    column->addLayout(pair);
    auto *note = new DezText(QStringLiteral("Apply sends these settings to your selected Bot and keeps its current trading "
                                            "mode. Revert edits restores your saved settings. Restore Bot defaults fills "
                                            "the original values for review. Neither action sends a change until you apply."),
                             TextRole::bodySmall, body);
    note->setMuted(true);
    column->addWidget(note);
    return body;
}

// Builds the Advanced sections that were put off. The idle timer, the opening of the tile and
// readDraft() all call it, and whichever comes first does the work.
void InlineBotSettings::fillFolded()
{
    auto *tile = qobject_cast<DezExpansionTile *>(m_folded.tile.data());
    if (!tile)
        return;
    // Emptied before the cards are built, so that a further call finds no tile and returns instead
    // of adding the sections twice.
    const Folded folded = std::exchange(m_folded, Folded());
    QList<QWidget *> cards;
    for (const QString &group : folded.groups)
        cards << groupCard(group, folded.fields.value(group));
    for (QWidget *card : std::as_const(cards))
        tile->body()->layout()->addWidget(card);
    // The cards now stand inside the form, so the sheets collected while building them can be
    // applied.
    for (const auto &[widget, sheet] : std::as_const(m_sheets)) {
        if (widget)
            widget->setStyleSheet(sheet);
    }
    m_sheets.clear();
}

// Puts the two lasting widgets into the new body, the picker first and the presets right after it,
// or in its place when there is none. Moving a widget to another parent hides it, hence the show()
// calls.
void InlineBotSettings::placeShared()
{
    auto *column = static_cast<QVBoxLayout *>(m_body->layout());
    int at = m_pickerAt;
    if (m_contractPicker) {
        column->insertWidget(at++, m_contractPicker);
        m_contractPicker->show();
    }
    QPointer self(this);
    // Saving a preset reads the draft through readDraft(), so an invalid field yields no settings
    // and shows its error. The callbacks guard the form with a QPointer.
    BotSettingsPresets::Inputs presetInputs{
        m_inputs.botId,
        m_inputs.timeframe,
        m_inputs.defaults,
        m_inputs.schema,
        [self]() -> std::optional<QJsonObject> { return self ? self->readDraft() : std::nullopt; },
        [self](QJsonObject settings, QString timeframe) {
            if (self)
                self->loadPreset(settings, timeframe);
        },
        editable() && !stale()};
    if (!m_presets)
        m_presets = new BotSettingsPresets(m_store, std::move(presetInputs), m_body);
    else
        m_presets->setInputs(std::move(presetInputs));
    column->insertWidget(at, m_presets);
    m_presets->show();
}

// Notes a style sheet instead of setting it. It takes effect when buildAgain() or fillFolded()
// next works through m_sheets, so a widget styled outside those two would stay plain until then.
void InlineBotSettings::styleInPlace(QWidget *widget, QString sheet)
{
    m_sheets.append({widget, std::move(sheet)});
}

QWidget *InlineBotSettings::groupCard(const QString &group, const QList<QJsonObject> &fields)
{
    QList<QWidget *> inputs;
    for (const QJsonObject &field : fields)
        inputs << groupField(field);
    // openEverySection() builds the same key to open this card, so the two must change together.
    const QString key = QStringLiteral("inline-bot:") + group;
    static const QStringList openAtFirst{QStringLiteral("LOT SETTINGS"), QStringLiteral("TRADING DIRECTION"),
                                         QStringLiteral("EQUITY PROTECTION")};
    // Cards suggested as open at first exist just for Bots without essentials, where these groups
    // hold the settings that would otherwise be hidden behind a tap.
    DezExpansionTile::Options options = DezExpansionTile::keyed(this, key, kind() == Kind::other && openAtFirst.contains(group));
    options.maintainState = true;
    options.dense = nativeDesktop();
    auto *sub = new DezText(QString::number(fields.size()) + QStringLiteral(" settings · ")
                                + (nativeDesktop() ? QStringLiteral("expand to review") : QStringLiteral("tap to review")),
                            TextRole::bodySmall);
    sub->setMuted(true);
    auto *tile = new DezExpansionTile(new DezText(botGroupTitle(group), TextRole::titleSmall), sub, {columns(inputs)}, options);
    tile->setObjectName(QStringLiteral("inline-bot-group:") + group);
    return tile;
}

// The draft value picks the input: a switch for true or false, a list for a number with named
// choices, and a text field for the rest.
QWidget *InlineBotSettings::groupField(const QJsonObject &field)
{
    const QString name = field.value(u"name").toString();
    const QJsonValue value = m_values.value(name);
    if (value.isBool())
        return switchTile(name, label(field));
    if (value.isDouble()) {
        if (const std::optional<SettingChoices> named = botSettingChoices(name))
            return choice(name, *named, label(field));
    }
    TextOptions options;
    options.label = label(field);
    options.locked = lockedSetting(name);
    return textField(field, std::move(options));
}

QWidget *InlineBotSettings::columns(const QList<QWidget *> &children)
{
    auto *box = new QWidget;
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(kInlineGap);
    grid->setVerticalSpacing(kInlineGap);
    const int across = m_builtColumns > 1 ? 2 : 1;
    // Registers the grid with its cells in order, which lets arrangeColumns() lay the same widgets
    // out again when the width changes.
    ColumnGrid held{box, {}};
    for (int i = 0; i < children.size(); ++i) {
        grid->addWidget(children.at(i), i / across, i % across, Qt::AlignTop);
        held.cells.append(children.at(i));
    }
    for (int c = 0; c < across; ++c)
        grid->setColumnStretch(c, 1);
    m_grids.append(std::move(held));
    return box;
}

QWidget *InlineBotSettings::valueWithUnit(QWidget *input, QWidget *unitWidget)
{
    if (!unitWidget)
        return input;
    return new UnitRow(input, unitWidget, nullptr);
}

// Null tells the caller that there is no list to show, and the essentials then leave the mode for
// the Advanced groups.
QWidget *InlineBotSettings::unit(const QString &name)
{
    if (!isNumber(name))
        return nullptr;
    const std::optional<SettingChoices> named = botSettingChoices(name);
    if (!named)
        return nullptr;
    return choice(name, *named);
}

// Makes the common frame of an essentials card: title, description, content, footer. Null entries
// are skipped, so callers can pass an optional widget unchecked.
QWidget *InlineBotSettings::essential(const QString &id, const QString &title, const QString &description,
                                      const QList<QWidget *> &children, bool dimmed, const QList<QWidget *> &footer)
{
    auto *card = new QFrame;
    card->setObjectName(QStringLiteral("bot-essential:") + id);
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto *heading = new DezText(title, TextRole::titleSmall, card);
    heading->setObjectName(QStringLiteral("bot-essential-title"));
    column->addWidget(heading);
    auto *line = new DezText(description, TextRole::bodySmall, card);
    line->setObjectName(QStringLiteral("bot-essential-description"));
    line->setMuted(true);
    column->addWidget(line);
    for (QWidget *child : children) {
        if (child)
            column->addWidget(child);
    }
    for (QWidget *child : footer) {
        if (child)
            column->addWidget(child);
    }
    // Dimming changes the look alone; the input inside is disabled through TextOptions::locked.
    // The property makes the state readable from outside the card.
    if (dimmed) {
        auto *fade = new QGraphicsOpacityEffect(card);
        fade->setOpacity(0.55);
        card->setGraphicsEffect(fade);
        card->setProperty("dimmed", true);
    }
    return card;
}

QWidget *InlineBotSettings::switchTile(const QString &name, const QString &given)
{
    // Just a JSON true counts as on; a missing value shows as off.
    const bool on = m_values.value(name) == QJsonValue(true);
    const bool enabled = editable() && !lockedSetting(name);
    QString shown = given;
    if (shown.isEmpty()) {
        const std::optional<QJsonObject> field = fieldFor(name);
        // A name the schema does not describe still gets a label, made from an object that holds
        // nothing but the name.
        shown = label(field.value_or(QJsonObject{{QStringLiteral("name"), name}}));
    }
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (!given.isEmpty()) {
        auto *caption = new DezText(given, TextRole::labelLarge, box);
        caption->setSize(13);
        column->addWidget(caption);
    }
    const QColor accent = dezTone(this, argb(tone::gainGreen));
    auto *tile = new QPushButton((on ? QStringLiteral("●  On") : QStringLiteral("○  Off"))
                                     + (enabled ? QString() : QStringLiteral("   🔒")),
                                 box);
    tile->setObjectName(QStringLiteral("bot-switch:") + name);
    tile->setCheckable(true);
    tile->setChecked(on);
    tile->setEnabled(enabled);
    tile->setAccessibleName(shown);
    tile->setAutoDefault(false);
    const QColor muted = palette().color(QPalette::PlaceholderText);
    // The four arguments fill %1 to %4 in turn, and each replaces every occurrence of its marker,
    // so the border and the background share one colour at different strengths.
    styleInPlace(tile, on ? QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border-radius: 10px; color: %1;"
                                           " border: 1px solid rgba(%2,%3,%4,0.7); background: rgba(%2,%3,%4,0.08); }")
                                .arg(accent.name())
                                .arg(accent.red())
                                .arg(accent.green())
                                .arg(accent.blue())
                          : QStringLiteral("QPushButton { text-align: left; padding: 8px 12px; border-radius: 10px; color: %1;"
                                           " border: 1px solid rgba(%2,%3,%4,0.2); background: transparent; }")
                                .arg(muted.name())
                                .arg(muted.red())
                                .arg(muted.green())
                                .arg(muted.blue()));
    QPointer self(this);
    connect(tile, &QPushButton::clicked, this, [self, name] {
        if (!self)
            return;
        // Flips the draft value rather than reading the button's checked state. The whole form is
        // rebuilt because other cards can depend on the switch, as spacing and layer count do on
        // EnableMartingale.
        self->m_values.insert(name, !(self->m_values.value(name) == QJsonValue(true)));
        self->markEdited();
        self->scheduleRebuild();
    });
    column->addWidget(tile);
    return box;
}

QWidget *InlineBotSettings::choice(const QString &name, const QList<QPair<double, QString>> &choices, const QString &given)
{
    const QJsonValue value = m_values.value(name);
    auto *list = new QComboBox;
    // The object name includes the current value, so it changes with the selection.
    list->setObjectName(QStringLiteral("bot-choice:") + name + u':' + plainJsonText(value));
    list->setAccessibleName(given.isEmpty() ? settingLabel(name) : given);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(6);
    int current = -1;
    for (const auto &[number, text] : choices) {
        if (value.isDouble() && value.toDouble() == number)
            current = list->count();
        list->addItem(text, number);
    }
    // A value outside the named choices is kept visible as an extra entry without data. Choosing
    // that entry changes nothing, because the handler ignores items that carry no number.
    if (current < 0) {
        list->addItem(plainJsonText(value), QVariant());
        current = list->count() - 1;
    }
    list->setCurrentIndex(current);
    list->setEnabled(editable());
    QPointer self(this);
    // The activated signal comes from the member's choice and not from setCurrentIndex, so
    // building the list does not mark the form edited.
    connect(list, &QComboBox::activated, this, [self, name, list](int index) {
        if (!self || !list->itemData(index).isValid())
            return;
        self->m_values.insert(name, numberValue(list->itemData(index).toDouble()));
        self->markEdited();
        self->scheduleRebuild();
    });
    if (given.isEmpty())
        return list;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *caption = new DezText(given, TextRole::labelLarge, box);
    caption->setSize(13);
    column->addWidget(caption);
    list->setParent(box);
    column->addWidget(list);
    return box;
}

QWidget *InlineBotSettings::textField(const QJsonObject &field, TextOptions options)
{
    const QString name = field.value(u"name").toString();
    // The controller is the key under which the raw text is kept. It equals the setting's name
    // except for the gold spacing field, which uses $gold.
    const QString controller = options.controller.isEmpty() ? name : options.controller;
    const bool numeric = m_values.value(name).isDouble();
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const bool enabled = editable() && !options.locked;
    if (!options.label.isEmpty()) {
        auto *caption = new DezText(options.label, TextRole::labelLarge, box);
        caption->setSize(13);
        if (options.locked || options.dimmed)
            caption->setColour(palette().color(QPalette::Disabled, QPalette::WindowText));
        column->addWidget(caption);
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    if (!options.prefix.isEmpty())
        row->addWidget(new DezText(options.prefix.trimmed(), TextRole::bodyMedium, box));
    auto *edit = new QLineEdit(typedText(controller), box);
    // The name must stay the same across builds and be unique in the form: scrollToFirstInvalid()
    // looks the field up by it after a rebuild.
    edit->setObjectName(QStringLiteral("bot-setting:") + (controller == u"$gold" ? QStringLiteral("$gold") : name));
    edit->setAccessibleName(options.label.isEmpty() ? label(field) : options.label);
    edit->setEnabled(enabled);
    edit->setInputMethodHints(numeric ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
    if (!desktopPointer())
        new KeyboardClearance(edit);
    row->addWidget(edit, 1);
    if (!options.suffix.isEmpty()) {
        auto *suffix = new DezText(options.suffix, TextRole::bodyMedium, box);
        suffix->setObjectName(QStringLiteral("bot-setting-suffix:") + name);
        suffix->setMuted(true);
        row->addWidget(suffix);
    }
    column->addLayout(row);

    // The default validator holds an unguarded this. It is called here during the build and
    // through input.check, which tests the QPointer first.
    auto validator = options.validator ? options.validator
                                       : std::function<std::optional<QString>(const QString &)>(
                                             [this, field](const QString &text) { return textError(field, text); });
    // No message is shown until a readDraft() has failed. After that, each rebuild shows or drops
    // the line to suit the present text.
    const std::optional<QString> message = m_showErrors ? validator(typedText(controller)) : std::nullopt;
    if (message) {
        auto *line = new DezText(*message, TextRole::bodySmall, box);
        line->setObjectName(QStringLiteral("bot-setting-error:") + name);
        line->setColour(dezTone(this, argb(tone::lossRed)));
        column->addWidget(line);
    }

    QPointer self(this);
    TextInput input;
    input.name = name;
    input.edit = edit;
    // Reads the stored text and not the line edit, so the check holds even when the widget has
    // been replaced.
    input.check = [self, validator, controller]() -> std::optional<QString> {
        return self ? validator(self->typedText(controller)) : std::nullopt;
    };
    input.save = options.onSaved ? options.onSaved : std::function<void()>([self, name, controller] {
        if (!self)
            return;
        const QString text = self->typedText(controller);
        // The setting keeps its type: a number is parsed back into a number, and other text is
        // stored as it stands.
        if (self->m_values.value(name).isDouble()) {
            if (const std::optional<double> n = typedNumber(text))
                self->m_values.insert(name, numberValue(*n));
        } else {
            self->m_values.insert(name, text);
        }
    });
    m_textInputs << input;

    auto onChanged = options.onChanged;
    // textEdited reports typing and not setText, so filling the field during a build does not
    // count as an edit.
    connect(edit, &QLineEdit::textEdited, this, [self, controller, name, onChanged](const QString &text) {
        if (!self)
            return;
        if (controller == u"$gold")
            self->m_goldDollars = text;
        else
            self->m_texts.insert(controller, text);
        self->markEdited();
        if (onChanged)
            onChanged(text);
        // This setting can turn gold mode on or off, and the unit must be settled before the
        // rebuild draws the spacing field.
        if (name == u"PipSizeOverride")
            self->followGold();
        // Error lines, locks and the layer preview depend on the text, so they are drawn again
        // after each keystroke.
        self->rebuild();
    });
    return box;
}

// --- Draft and actions ---

std::optional<QJsonObject> InlineBotSettings::readDraft()
{
    fillFolded(); // every input is read, a folded one too
    QString firstInvalid;
    // Runs all checks before any save, so a draft with one bad field leaves m_values as it was.
    // The first failure in build order is remembered, which puts the essentials ahead of the
    // Advanced fields.
    for (const TextInput &input : m_textInputs) {
        if (input.check() && firstInvalid.isEmpty())
            firstInvalid = input.edit ? input.edit->objectName() : input.name;
    }
    if (firstInvalid.isEmpty()) {
        const QList<TextInput> inputs = m_textInputs;
        for (const TextInput &input : inputs)
            input.save();
        return dezBotSettings(m_inputs.botId, m_values);
    }
    // Errors on and sections open must be set before the rebuild that reads both. With Advanced
    // marked as open, its sections are built at once and the bad field exists to scroll to.
    m_showErrors = true;
    m_firstInvalid = firstInvalid;
    openEverySection();
    rebuild();
    QPointer self(this);
    // Waits for the event loop, so that the new body has been laid out before positions are
    // measured.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollToFirstInvalid();
    });
    return std::nullopt;
}

void InlineBotSettings::openEverySection()
{
    KitSectionStore *sections = kitSectionStore(this);
    sections->setExpanded(kAdvancedKey, true);
    for (const QJsonObject &field : m_inputs.schema)
        sections->setExpanded(QStringLiteral("inline-bot:") + groupOf(field), true);
}

void InlineBotSettings::scrollToFirstInvalid()
{
    auto *edit = m_body ? m_body->findChild<QLineEdit *>(m_firstInvalid) : nullptr;
    // A field hidden in a closed section has no useful position, so the view stays where it is.
    if (!edit || !edit->isVisible())
        return;
    QScrollArea *scroll = nullptr;
    for (QWidget *w = parentWidget(); w && !scroll; w = w->parentWidget())
        scroll = qobject_cast<QScrollArea *>(w);
    if (!scroll || !scroll->widget())
        return;
    const int top = edit->mapTo(scroll->widget(), QPoint(0, 0)).y();
    QScrollBar *bar = scroll->verticalScrollBar();
    // Aims to place the field a third of the way down the viewport: with a height of 600 and the
    // field at 900, the bar goes to 700. The clamp keeps the target within the bar's range near
    // either end.
    const int target = std::clamp(top - scroll->viewport()->height() / 3, bar->minimum(), bar->maximum());
    // The bar owns the animation, which also deletes itself when it stops.
    auto *slide = new QPropertyAnimation(bar, "value", bar);
    slide->setDuration(220);
    slide->setStartValue(bar->value());
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

// Reads the draft, lets the host apply it and then reloads the form. It returns false for an
// invalid draft, a missing callback, a refusal by the host or a form that was destroyed while
// waiting. After a refusal the draft and its edited state remain for another try.
QCoro::Task<bool> InlineBotSettings::apply()
{
    const std::optional<QJsonObject> draft = readDraft();
    if (!draft || !m_apply)
        co_return false;
    QPointer self(this);
    const bool applied = co_await m_apply(*draft, m_editingRevision);
    // The form may be gone after the await, so self is tested before any member is touched.
    if (!self || !applied)
        co_return false;
    // Takes whatever settings the host has supplied by now. If the new ones arrive later,
    // setInputs() still loads them, because the form is no longer edited.
    self->restore(self->m_inputs.settings);
    self->m_editingRevision = self->m_inputs.revision;
    self->m_edited = false;
    self->rebuild();
    co_return true;
}

// Drops the draft for the latest saved settings and adopts their revision, which also serves an
// edited form that a newer revision has overtaken.
void InlineBotSettings::revert()
{
    restore(m_inputs.settings);
    m_editingRevision = m_inputs.revision;
    m_edited = false;
    rebuild();
}

void InlineBotSettings::restoreDefaults()
{
    // Defaults are laid over the saved settings, so a setting without a default keeps its saved
    // value.
    QJsonObject map = m_inputs.settings;
    for (auto it = m_inputs.defaults.begin(); it != m_inputs.defaults.end(); ++it)
        map.insert(it.key(), it.value());
    // DisasterStop is handled apart from the rest: afterwards the draft holds it as true when the
    // defaults say true, and otherwise not at all, so a saved true does not carry over.
    map.remove(QStringLiteral("DisasterStop"));
    restore(map);
    if (m_inputs.defaults.value(u"DisasterStop") == QJsonValue(true))
        m_values.insert(QStringLiteral("DisasterStop"), true);
    // The defaults are a draft like any other and wait for Apply. Marking the form edited enables
    // that button and keeps setInputs() from overwriting them.
    markEdited();
    rebuild();
}

// Loads a preset as an unsaved edit while m_editingRevision stays as it was. The timeframe is not
// part of the draft, so it goes to the host through its callback, after the form shows the new
// values.
void InlineBotSettings::loadPreset(const QJsonObject &settings, const QString &timeframe)
{
    restore(settings);
    markEdited();
    rebuild();
    if (m_inputs.onTimeframe)
        m_inputs.onTimeframe(timeframe);
}

} // namespace dez

#include "moc_inline_bot_settings.cpp"
