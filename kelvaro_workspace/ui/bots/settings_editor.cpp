/*
 * Builds a page of inputs from a flat JSON map and hands back an edited copy. The constructor
 * picks an input for each value by its JSON type; switches and choices write to m_values at once,
 * while typed texts stay in their fields until apply() has checked them. Partial exits live twice,
 * as objects in m_values and as rows in m_partialRows, and adding or removing changes both in
 * step. m_closed lets the close callback run once, with the map or with nothing. editSettings
 * wraps the page in a coroutine that pushes it on the page stack and waits for its result.
 */
#include "kelvaro_workspace/ui/bots/settings_editor.h"

#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr int kMaxWidth = 760;
constexpr char32_t kRemoveGlyph = 0xE872; // delete
const QString kPartialKey = QStringLiteral("partialLevels");
// The tests compare this sentence and the next word for word, so a new wording has to change there
// too.
const QString kPartialSentence = QStringLiteral("Check each partial exit R value and whole-number percentage.");
const QString kPartialShareSentence = QStringLiteral(
    "Each partial exit closes more than 0% and at most 100% of the position, and all of them together at most 100%.");

// Gives the object names by which inputs are found: keyed("apply") is "settings-apply" and
// keyed("field", "rsiLength") is "settings-field:rsiLength".
QString keyed(const char *role, const QString &key = {})
{
    const QString name = QStringLiteral("settings-") + QString::fromLatin1(role);
    return key.isEmpty() ? name : name + u':' + key;
}

// A number in its plain text form (14 gives "14", 2.5 gives "2.5"), a text unchanged.
QString shownText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : textValue(value, QString());
}

QPushButton *button(const QString &label, KitButtonLook look, const QString &key)
{
    auto *b = new QPushButton(label);
    setKitButtonLook(b, look);
    b->setObjectName(key);
    return b;
}
} // namespace

// The constructor asks this for text values: a listed key becomes a dropdown, and nullopt leaves
// the setting a free text field. The entries are also the stored values, so changing their
// spelling changes what the map holds and which stored values are recognised.
std::optional<QStringList> SettingsEditor::choices(const QString &key)
{
    static const QHash<QString, QStringList> table{
        {QStringLiteral("structure"), {QStringLiteral("All"), QStringLiteral("CHoCH"), QStringLiteral("CHoCH+"), QStringLiteral("BOS")}},
        {QStringLiteral("orderFilter"), {QStringLiteral("None"), QStringLiteral("CHoCH"), QStringLiteral("CHoCH+"), QStringLiteral("BOS")}},
        {QStringLiteral("displayTimeframe"),
         {QStringLiteral("chart"), QStringLiteral("M1"), QStringLiteral("M3"), QStringLiteral("M5"), QStringLiteral("M10"),
          QStringLiteral("M15"), QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H4"), QStringLiteral("D")}},
        {QStringLiteral("position"), {QStringLiteral("Full"), QStringLiteral("Middle"), QStringLiteral("Accurate"), QStringLiteral("Precise")}},
        {QStringLiteral("mitigation"), {QStringLiteral("Absolute"), QStringLiteral("Middle")}},
        {QStringLiteral("overlapMethod"), {QStringLiteral("Previous"), QStringLiteral("Recent")}},
        {QStringLiteral("divergence"), {QStringLiteral("Regular"), QStringLiteral("Hidden"), QStringLiteral("Regular/Hidden")}},
        {QStringLiteral("divergenceSource"), {QStringLiteral("Close"), QStringLiteral("High/Low")}},
        {QStringLiteral("gapMode"),
         {QStringLiteral("Until First Touch"), QStringLiteral("Until Filled"), QStringLiteral("3 Candles (Fixed)")}},
        {QStringLiteral("riskMode"), {QStringLiteral("percent"), QStringLiteral("amount")}},
    };
    if (const auto it = table.constFind(key); it != table.constEnd())
        return *it;
    return std::nullopt;
}

// m_values starts as a copy of m_initial, which must be initialised first. m_initial then stays as
// it came and later tells which fields hold numbers.
SettingsEditor::SettingsEditor(QString title, QJsonObject initial, SettingsEditorOptions options,
                               std::function<void(std::optional<QJsonObject>)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_initial(std::move(initial))
    , m_values(m_initial)
    , m_onClose(std::move(onClose))
{
    setObjectName(keyed("editor"));
    QList<std::pair<QString, QString>> partials;
    // Elements that are not maps leave m_values here, so that entry i of the list and row i on the
    // page mean the same exit. From [{rr: 1.5, percent: 50}, 7] one exit remains, with the texts
    // "1.5" and "50".
    if (m_values.value(kPartialKey).isArray()) {
        QJsonArray levels;
        for (const QJsonValue &level : m_values.value(kPartialKey).toArray()) {
            if (!level.isObject())
                continue; // only maps are exits
            levels.append(level.toObject());
            partials.append({shownText(level.toObject().value(u"rr")), shownText(level.toObject().value(u"percent"))});
        }
        m_values.insert(kPartialKey, levels);
    }

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The callback handed to the title bar has no context object that would end it with the page,
    // so it checks a guarded pointer. Leaving this way reports nullopt, and m_closed is set first
    // so that a second click, or apply(), does not report again.
    QPointer<SettingsEditor> self(this);
    outer->addWidget(settingsTitleBar(title, keyed("page"), [self] {
        if (self && !self->m_closed) {
            self->m_closed = true;
            if (self->m_onClose)
                self->m_onClose(std::nullopt);
        }
    }));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);

    if (options.onCreateAlert) {
        auto *alert = button(QStringLiteral("Create alert with saved chart settings"), KitButtonLook::outlined, keyed("alert"));
        alert->setIcon(glyphIcon(0xE003, 18, dezThemeOf(this).primary(), IconFont::material)); // add_alert
        connect(alert, &QPushButton::clicked, this, [create = options.onCreateAlert] { create(); });
        column->addWidget(alert, 0, Qt::AlignLeft);
    }
    // The mere presence of EnableBasketSL picks the bot wording, even when its value is false. A
    // description in the options wins over both.
    const QString description = options.description.value_or(
        m_initial.contains(u"EnableBasketSL")
            ? QStringLiteral("Review your basket protection and grid limits. Apply changes sends these settings to your Bot. "
                             "Its current trading mode stays the same.")
            : QStringLiteral("Apply these inputs to your chart and research. Your settings sync with your Dez workspace."));
    auto *sentence = new DezText(description, TextRole::bodyMedium);
    sentence->setMuted(true);
    sentence->setObjectName(keyed("description"));
    column->addWidget(sentence);

    QList<QWidget *> switches;
    QList<QWidget *> inputs;
    // QJsonObject walks its keys in sorted order, which therefore is the order of the inputs, of
    // m_touched and of the error that is reported first.
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QString key = it.key();
        const QJsonValue value = it.value();
        if (value.isBool()) {
            auto *box = new QCheckBox(settingLabel(key));
            box->setObjectName(keyed("switch", key));
            box->setChecked(value.toBool());
            // These two are shown but cannot be switched by the member, so their values come back
            // as they were given.
            box->setEnabled(key != u"EnableBasketSL" && key != u"AutoCloseAtSL");
            connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_values.insert(key, on); });
            switches.append(box);
        } else if (value.isString() && choices(key)) {
            auto *combo = new QComboBox;
            combo->setObjectName(keyed("choice", key));
            combo->addItems(*choices(key));
            // A stored text that is not in the list gives index -1: the dropdown shows no entry,
            // and the map keeps the old text until the member picks one.
            combo->setCurrentIndex(combo->findText(value.toString()));
            // activated comes from the member's pick and not from setCurrentIndex, so filling the
            // list does not write to the map.
            connect(combo, &QComboBox::activated, this, [this, key, combo](int index) {
                m_values.insert(key, combo->itemText(index));
            });
            auto *caption = new DezText(settingLabel(key), TextRole::labelLarge);
            caption->setMuted(true);
            inputs.append(kitColumn({caption, combo}, 4));
        } else if (value.isString() || value.isDouble()) {
            auto *field = new SettingField(settingLabel(key), shownText(value), keyed("field", key));
            // A hint for on-screen keyboards, not a check; other text can still be entered and is
            // judged in inputError.
            if (value.isDouble())
                field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            m_fields.insert(key, field);
            // Despite the name, this lists each number and free text input from the start, whether
            // or not it was edited; apply() walks it to check and store them.
            m_touched.append(key);
            inputs.append(field);
        }
        // Maps, other lists and nulls get no input and come back unchanged.
    }
    if (!switches.isEmpty())
        column->addWidget(settingsCard(kitColumn(switches, 8)));
    if (!inputs.isEmpty())
        column->addWidget(settingsCard(kitColumn(inputs, 12)));
    // An empty list still gets the card, so that exits can be added; a map without the key gets
    // none. The card comes before the rows because it creates the layout they go into.
    if (m_values.value(kPartialKey).isArray()) {
        column->addWidget(partialCard());
        for (const auto &[rr, percent] : partials)
            appendPartialRow(rr, percent);
        renumberPartials();
    }

    auto *errorLine = new DezText(QString(), TextRole::bodyMedium);
    errorLine->setObjectName(keyed("error"));
    errorLine->setColour(argb(dezThemeOf(this).scheme.error));
    errorLine->hide();
    m_errorLine = errorLine;
    column->addWidget(errorLine);
    auto *main = button(options.actionLabel, KitButtonLook::filled, keyed("apply"));
    connect(main, &QPushButton::clicked, this, &SettingsEditor::apply);
    column->addWidget(main, 0, Qt::AlignLeft);
    column->addStretch(1);

    outer->addWidget(centredScrollArea(content, kMaxWidth), 1);
}

// Null for a key without a typed input, such as a switch, a dropdown or a list.
SettingField *SettingsEditor::field(const QString &key) const
{
    return m_fields.value(key).data();
}

SettingField *SettingsEditor::partialField(int index, bool percent) const
{
    if (index < 0 || index >= m_partialRows.size())
        return nullptr;
    return percent ? m_partialRows.at(index).percent.data() : m_partialRows.at(index).rr.data();
}

// Sets m_partialLayout and m_addPartial, on which adding and numbering rows depend. The layout
// starts empty.
QWidget *SettingsEditor::partialCard()
{
    auto *rows = new QWidget;
    m_partialLayout = new QVBoxLayout(rows);
    m_partialLayout->setContentsMargins(0, 0, 0, 0);
    m_partialLayout->setSpacing(8);
    m_addPartial = button(QStringLiteral("Add partial exit"), KitButtonLook::outlined, keyed("partial-add"));
    connect(m_addPartial, &QPushButton::clicked, this, &SettingsEditor::addPartial);
    auto *card = settingsCard(kitColumn({new Eyebrow(QStringLiteral("Partial exits")), rows, m_addPartial}, 10));
    card->setObjectName(keyed("partials"));
    return card;
}

// Adds widgets and the m_partialRows entry, but leaves m_values alone and the R caption empty.
// Callers have to bring the map in line themselves and call renumberPartials() afterwards.
void SettingsEditor::appendPartialRow(const QString &rr, const QString &percent)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    const QString index = QString::number(m_partialRows.size());
    auto *rrField = new SettingField(QString(), rr, keyed("partial-rr", index));
    rrField->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *percentField = new SettingField(QStringLiteral("Close · %"), percent, keyed("partial-percent", index));
    percentField->input()->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setToolTip(QStringLiteral("Remove exit"));
    remove->setIcon(glyphIcon(kRemoveGlyph, 20, dezThemeOf(this).mutedColour(), IconFont::material));
    line->addWidget(rrField, 1);
    line->addWidget(percentField, 1);
    line->addWidget(remove, 0, Qt::AlignBottom);
    m_partialLayout->addWidget(row);
    m_partialRows.append(PartialRow{row, rrField, percentField});
    QPointer<QWidget> held(row);
    // The row is looked up by its widget at the time of the click, since its index moves: once row
    // 3 is removed, the former row 4 is row 3.
    connect(remove, &QToolButton::clicked, this, [this, held] {
        for (int i = 0; i < m_partialRows.size(); ++i) {
            if (m_partialRows.at(i).row == held) {
                removePartial(i);
                return;
            }
        }
    });
}

// Brings captions, names and the add button in line with the current order; needed after each
// added or removed row. Row index 0 is captioned "P1 · R", and with ten rows the add button is
// disabled.
void SettingsEditor::renumberPartials()
{
    for (int i = 0; i < m_partialRows.size(); ++i) {
        const PartialRow &row = m_partialRows.at(i);
        // The label is found through the field's own name, which keeps the number it was created
        // with, so this works after rows have moved up.
        if (auto *caption = row.rr->findChild<DezText *>(row.rr->objectName() + QStringLiteral(":label")))
            caption->setText(QStringLiteral("P%1 · R").arg(i + 1));
        row.row->setObjectName(keyed("partial", QString::number(i)));
        if (auto *remove = row.row->findChild<QToolButton *>())
            remove->setObjectName(keyed("partial-remove", QString::number(i)));
    }
    if (m_addPartial)
        m_addPartial->setEnabled(m_partialRows.size() < kMaxPartialExits);
}

// Does nothing without the partial exits card or at the limit of ten. The object in the map and
// the texts in the row start with the same values, R 1 and 25%.
void SettingsEditor::addPartial()
{
    if (!m_partialLayout || m_partialRows.size() >= kMaxPartialExits)
        return;
    QJsonArray levels = m_values.value(kPartialKey).toArray();
    levels.append(QJsonObject{{QStringLiteral("rr"), 1}, {QStringLiteral("percent"), 25}});
    m_values.insert(kPartialKey, levels);
    appendPartialRow(QStringLiteral("1"), QStringLiteral("25"));
    renumberPartials();
}

// List and rows share one order, so the same index is taken out of both; an index outside the rows
// is ignored.
void SettingsEditor::removePartial(int index)
{
    if (index < 0 || index >= m_partialRows.size())
        return;
    QJsonArray levels = m_values.value(kPartialKey).toArray();
    if (index < levels.size())
        levels.removeAt(index);
    m_values.insert(kPartialKey, levels);
    const PartialRow row = m_partialRows.takeAt(index);
    delete row.row.data();
    renumberPartials();
}

// Nullopt means the text is accepted. Whether a number is required depends on the value the page
// was opened with, so a setting that came as text takes whatever is typed.
std::optional<QString> SettingsEditor::inputError(const QString &key, const QString &text) const
{
    if (!m_initial.value(key).isDouble())
        return std::nullopt;
    const auto n = typedNumber(text);
    if (!n)
        return QStringLiteral("Enter a finite number");
    const QJsonValue mode = m_values.value(u"SL_Mode");
    if (key == u"SL_Value" && mode.isDouble() && mode.toDouble() == 3 && *n > 100)
        return QStringLiteral("Use 100% of balance or less");
    return std::nullopt;
}

// The sentence is kept in m_error as well as shown, so error() gives the reason of the last
// refusal.
void SettingsEditor::setError(const QString &sentence)
{
    m_error = sentence;
    if (m_errorLine) {
        m_errorLine->setText(sentence);
        m_errorLine->show();
    }
}

// Works in two passes: first it checks every input, then it writes to m_values. A refusal returns
// between them, so typed texts reach the map together or not at all, and the page stays open for
// corrections.
void SettingsEditor::apply()
{
    if (m_closed)
        return;
    // Takes the focus from an input of this page before the texts are read; focus elsewhere in the
    // application is left alone.
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();

    // Every input shows its own message; the first one also goes above the button.
    bool valid = true;
    std::optional<QString> first;
    // The loop does not stop at the first error, so each field gets its message, or loses an old
    // one. The line above the button names the setting too, as in "Stop loss: Enter a finite
    // number".
    for (const QString &key : std::as_const(m_touched)) {
        SettingField *field = m_fields.value(key);
        const auto message = inputError(key, field->text());
        field->setMessage(message);
        if (message && !first)
            first = settingLabel(key) + QStringLiteral(": ") + *message;
        valid = valid && !message;
    }
    double share = 0;
    bool partialsRead = true;
    bool sharesFit = true;
    for (const PartialRow &row : std::as_const(m_partialRows)) {
        const auto rr = typedNumber(row.rr->text());
        const auto percent = typedWholeNumber(row.percent->text());
        row.rr->setMessage(rr ? std::nullopt : std::optional(QStringLiteral("Enter a number")));
        if (!percent)
            row.percent->setMessage(QStringLiteral("Enter a whole number"));
        else if (*percent <= 0 || *percent > 100)
            row.percent->setMessage(QStringLiteral("Use more than 0% and at most 100%"));
        else
            row.percent->setMessage(std::nullopt);
        partialsRead = partialsRead && rr && percent;
        // A share of nothing, of more than everything, or exits that close more than the position in
        // total are refused: the engine would act on a plan that cannot be carried out.
        sharesFit = sharesFit && (!percent || (*percent > 0 && *percent <= 100));
        // A percentage that cannot be read counts as 0 here; that does not hide it, as
        // partialsRead refuses the plan before the sum is looked at.
        share += percent.value_or(0);
    }
    if (first) {
        setError(*first);
        return;
    }
    if (!partialsRead) {
        setError(kPartialSentence);
        return;
    }
    // Both tests are needed. Shares of 60 and 50 each fit but add up to 110, while -10 and 50 add
    // up to 40 and are caught by the check of the single row.
    if (!sharesFit || share > 100) {
        setError(kPartialShareSentence);
        return;
    }
    if (!valid)
        return;

    // The checks above have passed, so typedNumber has a value to dereference. Numbers go back as
    // numbers, "1e3" as 1000, and a setting that came as text stays text even if it looks like a
    // number.
    for (const QString &key : std::as_const(m_touched)) {
        const QString text = m_fields.value(key)->text();
        m_values.insert(key, m_initial.value(key).isDouble() ? numberValue(*typedNumber(text)) : QJsonValue(text));
    }
    // The rows hold what the member typed, so the list is built anew from them. Each exit carries
    // rr and percent alone; other entries it came with, such as a note, are not kept.
    if (m_values.value(kPartialKey).isArray()) {
        QJsonArray levels;
        for (const PartialRow &row : std::as_const(m_partialRows))
            levels.append(QJsonObject{{QStringLiteral("rr"), numberValue(*typedNumber(row.rr->text()))},
                                      {QStringLiteral("percent"), *typedWholeNumber(row.percent->text())}});
        m_values.insert(kPartialKey, levels);
    }
    // Set before the callback, which may close the page, so that a further click on the button or
    // on the title bar reports nothing more.
    m_closed = true;
    if (m_onClose)
        m_onClose(m_values);
}

// Nullopt stands for leaving without applying and also for a context that has no page stack, in
// which case no page is shown.
QCoro::Task<std::optional<QJsonObject>> editSettings(const QWidget *context, QString title, QJsonObject values,
                                                     SettingsEditorOptions options)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    QPointer<DezPageStack> held(stack);
    // The builder holds its own copies of title, map and options, so it does not depend on the
    // caller's objects. The stack is held by a guarded pointer, as the page's callback runs much
    // later.
    PageBuilder builder = [held, title, values, options]() -> QWidget * {
        return new SettingsEditor(title, values, options, [held](std::optional<QJsonObject> result) {
            // An invalid QVariant carries "no map" through the stack; after the wait, isValid()
            // turns it back into nullopt. An applied empty map is still valid, so the two stay
            // apart.
            if (held)
                held->pop(result ? QVariant::fromValue(*result) : QVariant());
        });
    };
    auto pushed = stack->push(workspacePageRoute(context, std::move(builder)));
    const QVariant result = co_await std::move(pushed);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

} // namespace dez

#include "moc_settings_editor.cpp"
