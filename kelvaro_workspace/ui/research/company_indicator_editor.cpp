/*
 * Builds the settings page of one chart indicator and hands back the edited values, or nothing
 * when the member leaves without saving. CompanyIndicatorInputs::read() merges the defaults with
 * the current values; the editor groups the keys into cards and picks a widget by the type of each
 * value. Switches and choices write to m_values at once, while text fields wait in m_fields until
 * save() has checked them all. editCompanyIndicator() pushes the page on the page stack and awaits
 * the result it is popped with.
 */
#include "kelvaro_workspace/ui/research/company_indicator_editor.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/core/research/sideway_dashboard_settings.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kMaxWidth = 760;
// The editor recognises this indicator by its title, while CompanyIndicatorInputs::read() goes by
// the key "sideway"; both have to fit for its labels and its special cases to appear together.
const QString kSideway = QStringLiteral("Kelvaro Sideway Detector");

// Builds the object names of the page: keyed("field", "tp1") gives "indicator-field:tp1", and
// without a key keyed("save") gives "indicator-save".
QString keyed(const char *role, const QString &key = {})
{
    const QString name = QStringLiteral("indicator-") + QString::fromLatin1(role);
    return key.isEmpty() ? name : name + u':' + key;
}

// A value's text as a field shows it: a text unchanged, a number in its shortest form.
QString shown(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return textValue(value, QString());
}

// Lists the settings that may hold a fraction. A numeric key missing here and from the inputs'
// decimals is held to whole numbers by check().
bool fractionKey(const QString &key)
{
    static const QSet<QString> keys{
        QStringLiteral("bbThreshold"),  QStringLiteral("bbMultiplier"),     QStringLiteral("volatilityMultiplier"),
        QStringLiteral("stopAtrMultiplier"), QStringLiteral("stopPercent"), QStringLiteral("tp1"),
        QStringLiteral("tp2"),          QStringLiteral("tp3"),              QStringLiteral("upper"),
        QStringLiteral("lower"),        QStringLiteral("overbought1"),      QStringLiteral("overbought2"),
        QStringLiteral("oversold1"),    QStringLiteral("oversold2"),        QStringLiteral("zvwapUpper"),
        QStringLiteral("zvwapUpperBottom"), QStringLiteral("zvwapLower"),   QStringLiteral("zvwapLowerBottom"),
    };
    return keys.contains(key);
}

// The chosen option is stored as the text the choice lists, also when the options are numbers.
QJsonValue chosenValue(const QJsonValue &option)
{
    return shown(option);
}

QPushButton *button(const QString &label, KitButtonLook look, const QString &key)
{
    auto *b = new QPushButton(label);
    setKitButtonLook(b, look);
    b->setObjectName(key);
    return b;
}
} // namespace

// Starts from the defaults under `key`, lays the current values over them and adds the choices and
// limits. A key found just in `current` is kept too.
CompanyIndicatorInputs CompanyIndicatorInputs::read(const QJsonObject &presentation, const QString &key,
                                                   const QJsonObject &current, const JsonKeyOrder &presentationOrder)
{
    CompanyIndicatorInputs in;
    in.values = object(presentation.value(key));
    // The caller's keys take the place of the default they replace; new ones come after.
    in.order = presentationOrder.keys(JsonNumberTokens::child(QString(), key));
    for (auto it = current.begin(); it != current.end(); ++it)
        in.values.insert(it.key(), it.value());
    // Runs after the merge, so that it works on the member's values and not on the defaults alone.
    if (key == u"sideway")
        in.values = sidewayDashboardSettings(in.values);
    in.options = object(presentation.value(u"companySettingOptions"));
    in.limits = object(presentation.value(u"companySettingLimits"));
    // For other indicators labels, groups and decimals stay empty, and the editor falls back to
    // settingLabel(), the group rules and fractionKey().
    if (key == u"sideway") {
        in.labels = object(presentation.value(u"sidewayLabels"));
        in.groups = object(presentation.value(u"sidewayGroups"));
        for (const QJsonValue &item : presentation.value(u"sidewayDecimals").toArray())
            in.decimals.insert(shown(item));
    }
    return in;
}

// A group given by the presentation wins; otherwise the first matching rule decides, and a key
// that fits none, such as "overbought1", lands in "Signals & display".
QString companySettingGroup(const QString &key, const QJsonObject &groups)
{
    if (groups.value(key).isString())
        return groups.value(key).toString();
    // The order of the rules matters because they match prefixes: "half" stands before "ha", so a
    // key starting with "half" goes to "Market structure" and not to "HA market bias". The list is
    // built once, on first use.
    static const QList<QPair<QRegularExpression, QString>> rules = [] {
        const auto rule = [](const char *pattern, const char *group) {
            // \A ties the pattern to the start of the key and nothing ties its end. So
            // "orbSession" is found by "orb" and not by "session", and "stopPercent" by "stop".
            return QPair<QRegularExpression, QString>{QRegularExpression(QLatin1String("\\A(?:") + QLatin1String(pattern) + u')'),
                                                      QString::fromUtf8(group)};
        };
        return QList<QPair<QRegularExpression, QString>>{
            rule("session|profile|poc|valueArea|liveZone|forex|resolution|barMode|volume|smooth", "Sessions & volume profile"),
            rule("pivot|dailyBased|orb|exchange", "Pivots & opening range"),
            rule("orderBlocks|fvg|structureFvg|rejectionBlocks|bos|mitigated|ob|rjb|shortSwings|intermediateSwings|longSwings",
                 "Market structure"),
            rule("adr|hideAdr|hideThird", "Average daily range"),
            rule("tradingStyle|adx|dashboard|watermark|killzone", "Dashboards"),
            rule("targets|atrStop|stop|tp[123]|history|showStop|showTp", "Targets & stop"),
            rule("reference|previous|labelOffset|tracker", "Previous period levels"),
            rule("swing|confirmation|choch|half", "Market structure"),
            rule("regular|hidden|labels", "Divergences"),
            rule("ha", "HA market bias"),
            rule("zvwap", "ZVWAP"),
        };
    }();
    for (const auto &[pattern, group] : rules) {
        if (pattern.match(key).hasMatch())
            return group;
    }
    return QStringLiteral("Signals & display");
}

// m_values is the working copy that edits go into. It is read from m_inputs, since `inputs` has
// been moved from by then; m_inputs must therefore be declared before it.
CompanyIndicatorEditor::CompanyIndicatorEditor(QString title, CompanyIndicatorInputs inputs,
                                               std::function<void()> onCreateAlert,
                                               std::function<void(std::optional<QJsonObject>)> onClose, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_inputs(std::move(inputs))
    , m_values(m_inputs.values)
    , m_onClose(std::move(onClose))
{
    setObjectName(keyed("editor"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    QPointer<CompanyIndicatorEditor> self(this);
    auto *saveAction = button(QStringLiteral("Save"), KitButtonLook::text, keyed("save-action"));
    connect(saveAction, &QPushButton::clicked, this, [this] { save(); });
    outer->addWidget(settingsTitleBar(m_title, keyed("page"), [self] {
        // Leaving the page and saving share m_closed, so m_onClose runs at most once. The flag is
        // set before the call because the callback may take the page down.
        if (self && !self->m_closed) {
            self->m_closed = true;
            if (self->m_onClose)
                self->m_onClose(std::nullopt);
        }
    }, saveAction));

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    if (onCreateAlert) {
        auto *alert = button(QStringLiteral("Create alert with saved chart settings"), KitButtonLook::outlined, keyed("alert"));
        alert->setIcon(glyphIcon(0xE003, 18, dezThemeOf(this).primary(), IconFont::material)); // add_alert
        // The callback is passed no values, so edits still open on this page do not reach it.
        connect(alert, &QPushButton::clicked, this, [onCreateAlert] { onCreateAlert(); });
        column->addWidget(alert, 0, Qt::AlignLeft);
    }
    auto *note = new DezText(QStringLiteral("Display settings only. Adding or editing this indicator does not start a Bot."),
                             TextRole::bodyMedium);
    note->setMuted(true);
    note->setObjectName(keyed("note"));
    column->addWidget(note);

    QHash<QString, QStringList> members;
    // The hash has no order of its own; m_groupOrder records each group when its first key turns
    // up, and the list inside keeps the order of the keys.
    for (const QString &key : orderedKeys(m_values, m_inputs.order)) {
        const QString group = companySettingGroup(key, m_inputs.groups);
        if (!members.contains(group))
            m_groupOrder.append(group);
        members[group].append(key);
    }
    const bool sideway = m_title == kSideway;
    for (const QString &group : std::as_const(m_groupOrder)) {
        auto *heading = new DezText(group, TextRole::titleMedium);
        heading->setWeight(700);
        heading->setSize(17);
        QList<QWidget *> rows{heading};
        // In the SMT groups of this indicator a note is added and just the showSMT field is
        // offered; the other values stay in m_values and are saved as they were.
        const bool smt = sideway && group.startsWith(QStringLiteral("SMT"));
        if (smt) {
            auto *unavailable = new DezText(QStringLiteral("SMT comparison data is unavailable on this feed. Reference settings "
                                                           "are preserved; no SMT signals are produced."),
                                            TextRole::bodySmall);
            unavailable->setMuted(true);
            unavailable->setObjectName(keyed("smt-note"));
            rows.append(unavailable);
        }
        for (const QString &key : members.value(group)) {
            // These values ride along unchanged without a field of their own.
            if ((sideway && key == u"i_al_disc") || (smt && key != u"showSMT"))
                continue;
            if (QWidget *shownField = fieldFor(key, m_values.value(key)))
                rows.append(shownField);
        }
        // The heading is in the rows from the start, so a group whose keys yield no field still
        // gets a card.
        auto *card = settingsCard(kitColumn(rows, 8));
        card->setObjectName(keyed("group", group));
        column->addWidget(card);
    }
    auto *saveButton = button(QStringLiteral("Save indicator settings"), KitButtonLook::filled, keyed("save"));
    // Does the same as the action in the title bar; whichever succeeds first closes the editor for
    // both.
    connect(saveButton, &QPushButton::clicked, this, [this] { save(); });
    column->addWidget(saveButton, 0, Qt::AlignLeft);
    column->addStretch(1);

    outer->addWidget(centredScrollArea(content, kMaxWidth), 1);
}

QString CompanyIndicatorEditor::labelOf(const QString &key) const
{
    const QJsonValue label = m_inputs.labels.value(key);
    // The presentation's label counts if it is a non-empty text or a number; anything else falls
    // back to settingLabel().
    if ((label.isString() && !label.toString().isEmpty()) || number(label))
        return shown(label);
    return settingLabel(key);
}

// The type of the value is tested first, so a boolean gets a switch even if options exist for its
// key. Returns null for values that cannot be edited here, and the caller then adds no row.
QWidget *CompanyIndicatorEditor::fieldFor(const QString &key, const QJsonValue &value)
{
    const QString label = labelOf(key);
    if (value.isBool()) {
        auto *box = new QCheckBox(label);
        box->setObjectName(keyed("switch", key));
        box->setChecked(value.toBool());
        connect(box, &QCheckBox::toggled, this, [this, key](bool on) { m_values.insert(key, on); });
        return box;
    }
    const QJsonValue options = m_inputs.options.value(key);
    if (options.isArray()) {
        const QJsonArray list = options.toArray();
        auto *combo = new QComboBox;
        combo->setObjectName(keyed("choice", key));
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(12);
        // A stored value that is not among the options shows the first one, and stays as it is
        // until the member chooses.
        int found = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            combo->addItem(shown(list.at(i)));
            // Compared as texts, because a chosen option is stored as text: a stored "5" still
            // finds the option 5. The first match is kept.
            if (found < 0 && shown(list.at(i)) == shown(value))
                found = int(i);
        }
        // With no match `found` is -1 and becomes 0, the first option; an empty list keeps -1,
        // meaning no selection.
        combo->setCurrentIndex(list.isEmpty() ? -1 : std::max(found, 0));
        // `activated` fires when the member picks an entry, not when code sets the index, so
        // showing the first option does not overwrite the stored value.
        connect(combo, &QComboBox::activated, this, [this, key, list](int index) {
            if (index >= 0 && index < list.size())
                m_values.insert(key, chosenValue(list.at(index)));
        });
        auto *caption = new DezText(label, TextRole::labelLarge);
        caption->setMuted(true);
        return kitColumn({caption, combo}, 4);
    }
    // A map, a list or a null would come back as text: such values ride along without a field.
    if (!value.isString() && !value.isDouble())
        return nullptr;
    auto *field = new SettingField(label, shown(value), keyed("field", key));
    if (value.isDouble())
        field->input()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    const QJsonArray bounds = m_inputs.limits.value(key).toArray();
    if (bounds.size() == 2)
        field->setHint(shown(bounds.at(0)) + QStringLiteral(" – ") + shown(bounds.at(1)));
    // Being listed here is what makes save() check the field and store its text.
    m_fields.insert(key, field);
    return field;
}

// Returns the message to show, or nothing when the text is acceptable. The stored value's type
// decides which checks apply, not what was typed.
std::optional<QString> CompanyIndicatorEditor::check(const QString &key, const QString &text) const
{
    if (!m_values.value(key).isDouble()) {
        // Hours run from 00 to 23 and minutes to 59: "0915-0945" fits, "2400-0100" does not. The
        // order of the two times is not looked at, so "2300-0100" fits as well.
        static const QRegularExpression session(
            QRegularExpression::anchoredPattern(QStringLiteral("([01]\\d|2[0-3])[0-5]\\d-([01]\\d|2[0-3])[0-5]\\d")));
        if (key == u"orbSession" && !session.match(text).hasMatch())
            return QStringLiteral("Use HHMM-HHMM, for example 0915-0945");
        return std::nullopt;
    }
    const auto n = typedNumber(text);
    if (!n)
        return QStringLiteral("Enter a valid number");
    const QJsonArray bounds = m_inputs.limits.value(key).toArray();
    // Both ends belong to the range: with limits 1 and 50, 50 passes and 51 gives "Enter 1 to 50".
    // Limits that are not a pair of numbers are ignored.
    if (bounds.size() == 2 && number(bounds.at(0)) && number(bounds.at(1))
        && (*n < bounds.at(0).toDouble() || *n > bounds.at(1).toDouble()))
        return QStringLiteral("Enter ") + shown(bounds.at(0)) + QStringLiteral(" to ") + shown(bounds.at(1));
    // 2.5 is refused here since its floor is 2, unless the key may hold a fraction, as "tp1" may.
    if (!fractionKey(key) && !m_inputs.decimals.contains(key) && std::floor(*n) != *n)
        return QStringLiteral("Enter a whole number");
    return std::nullopt;
}

// Returns true when the values were accepted and handed over, and false when a field failed or the
// editor had already closed.
bool CompanyIndicatorEditor::save()
{
    if (m_closed)
        return false;
    bool passed = true;
    // Goes through all the fields even after a failure, so the member sees every message at once.
    // A field that now passes has its old message cleared.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const auto message = check(it.key(), it.value()->text());
        it.value()->setMessage(message);
        passed = passed && !message;
    }
    if (!passed)
        return false;
    // Text fields are stored in a second pass, so a refused save leaves their old values in
    // m_values. The number can be read without a test because check() has just parsed the same
    // text, and the stored type is kept.
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        const QString text = it.value()->text();
        m_values.insert(it.key(), m_values.value(it.key()).isDouble() ? numberValue(*typedNumber(text)) : QJsonValue(text));
    }
    m_closed = true;
    // Hands over the whole object, including the values that had no field.
    if (m_onClose)
        m_onClose(m_values);
    return true;
}

// The parameters are taken by value because the coroutine outlives the call. Gives no value when
// `context` has no page stack or the member leaves without saving.
QCoro::Task<std::optional<QJsonObject>> editCompanyIndicator(const QWidget *context, QJsonObject presentation,
                                                             QString key, QString title, QJsonObject current,
                                                             std::function<void()> onCreateAlert,
                                                             JsonKeyOrder presentationOrder)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack)
        co_return std::nullopt;
    // The stack may be gone by the time the page closes, so the closing callback holds it weakly
    // and tests it first.
    QPointer<DezPageStack> held(stack);
    const CompanyIndicatorInputs inputs = CompanyIndicatorInputs::read(presentation, key, current, presentationOrder);
    PageBuilder builder = [held, title, inputs, onCreateAlert]() -> QWidget * {
        return new CompanyIndicatorEditor(title, inputs, onCreateAlert, [held](std::optional<QJsonObject> result) {
            // Popping with an empty QVariant marks a cancelled edit, which keeps it apart from a
            // saved object that happens to be empty.
            if (held)
                held->pop(result ? QVariant::fromValue(*result) : QVariant());
        });
    };
    // `context` is not used after this step, so it need not live as long as the page is open.
    auto pushed = stack->push(workspacePageRoute(context, std::move(builder)));
    const QVariant result = co_await std::move(pushed);
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.value<QJsonObject>();
}

QCoro::Task<std::optional<QJsonObject>> editCompanyIndicator(const QWidget *context, const DezStore &store,
                                                             QString key, QString title, QJsonObject current,
                                                             std::function<void()> onCreateAlert)
{
    // The store is read while the arguments are built, before this coroutine first waits; it is
    // not touched again while the page is open.
    auto editing = editCompanyIndicator(context, store.presentationConfig(), std::move(key), std::move(title),
                                        std::move(current), std::move(onCreateAlert), store.presentationOrder());
    co_return co_await std::move(editing);
}

} // namespace dez

#include "moc_company_indicator_editor.cpp"
