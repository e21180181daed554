/*
 * Builds a form from a settings schema and hands the edited values to the owner's apply callback.
 * setValues makes a field for each named setting, the fields write back into the draft through
 * edit, and save passes the draft on with the revision it was based on. A numeric field whose text
 * cannot be read blocks saving. Unsaved edits outlast refreshes of the same revision and schema,
 * but not a new one.
 */
#include "kelvaro_workspace/ui/bots/bot_settings_form.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {
// A free coroutine that takes the pointer by value, because a parameter lives in the coroutine's
// own frame while the captures of a lambda belong to the lambda.
QCoro::Task<> pressSave(QPointer<BotSettingsForm> form)
{
    if (form)
        co_await form->save();
}
} // namespace

BotSettingsForm::BotSettingsForm(Apply apply, QWidget *header, QWidget *parent)
    : QWidget(parent)
    , m_apply(std::move(apply))
    , m_fields(new QVBoxLayout)
    , m_save(new QPushButton(QStringLiteral("Save settings"), this))
{
    setObjectName(QStringLiteral("bot-settings-form"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(new DezText(QStringLiteral("Settings"), TextRole::titleMedium, this));
    if (header)
        column->addWidget(header);
    column->addLayout(m_fields);
    m_save->setObjectName(QStringLiteral("bot-settings-save"));
    m_save->setProperty("dezButton", QStringLiteral("filled"));
    column->addWidget(m_save, 0, Qt::AlignLeft);
    QPointer self(this);
    connect(m_save, &QPushButton::clicked, this, [self] { startDetached(pressSave(self)); });
}

void BotSettingsForm::setValues(const QJsonObject &values, const QJsonArray &schema, qint64 revision)
{
    // The screen hands its values on at every refresh: the fields on show already hold the same ones.
    const bool sameRevision = revision == m_baseRevision && schema == m_schema;
    // An unsaved edit at revision 7 survives a refresh that still says 7; one that says 8, or
    // brings another schema, replaces the draft and the fields.
    if (sameRevision && (m_edited || (m_invalid.isEmpty() && values == m_draft)))
        return;
    m_draft = values;
    m_schema = schema;
    m_baseRevision = revision;
    m_edited = false;
    rebuild();
}

void BotSettingsForm::setLocked(bool locked)
{
    m_locked = locked;
    updateSave();
    // Before the first rebuild there are no fields to lock; rebuild applies the stored lock to the
    // ones it makes.
    if (m_fieldBox)
        m_fieldBox->setEnabled(!locked);
}

void BotSettingsForm::edit(const QString &name, const QJsonValue &value)
{
    m_draft.insert(name, value);
    m_edited = true;
}

QCoro::Task<bool> BotSettingsForm::save()
{
    // Checked here as well because save can be called without the button, whose enabled state does
    // not cover a missing apply.
    if (!m_apply || m_locked || !m_invalid.isEmpty())
        co_return false;
    QPointer self(this);
    const bool saved = co_await m_apply(m_draft, m_baseRevision);
    // The form may be destroyed during the wait, so it is touched only through self. After a
    // failed save the edit mark stays, and a refresh of the same revision leaves the typed values
    // alone.
    if (self && saved)
        self->m_edited = false; // the next values from the server are the saved ones
    co_return saved;
}

void BotSettingsForm::updateSave()
{
    m_save->setEnabled(!m_locked && m_invalid.isEmpty());
}

void BotSettingsForm::rebuild()
{
    m_invalid.clear();
    updateSave();
    if (m_fieldBox) {
        // Hidden at once so that old and new fields do not show together; the deletion itself
        // waits for the event loop.
        m_fieldBox->hide();
        m_fieldBox->deleteLater();
    }
    m_fieldBox = new QWidget(this);
    auto *column = new QVBoxLayout(m_fieldBox);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Fields of one group stay together, the groups in the order they first appear.
    QList<QJsonObject> fields = objects(m_schema);
    QStringList order;
    for (const QJsonObject &field : fields) {
        if (!order.contains(field.value(u"group").toString()))
            order << field.value(u"group").toString();
    }
    // Stability keeps the schema's order inside a group: groups A, B, A become A, A, B, with the
    // two A fields in their old order.
    std::stable_sort(fields.begin(), fields.end(), [&order](const QJsonObject &a, const QJsonObject &b) {
        return order.indexOf(a.value(u"group").toString()) < order.indexOf(b.value(u"group").toString());
    });
    QString group;
    QPointer self(this);
    for (const QJsonObject &field : fields) {
        const QString name = field.value(u"name").toString();
        if (name.isEmpty())
            continue;
        const QString fieldGroup = field.value(u"group").toString();
        if (fieldGroup != group) {
            group = fieldGroup;
            auto *title = new DezText(group, TextRole::labelLarge, m_fieldBox);
            title->setMuted(true);
            column->addWidget(title);
        }
        const QString label = textValue(field.value(u"label"), settingLabel(name));
        // The type of the draft's value picks the field, not the schema: a boolean gives a check
        // box, a number with known choices a list, the rest a text field. A name the draft lacks
        // gets an empty text field.
        const QJsonValue value = m_draft.value(name);
        if (value.isBool()) {
            auto *box = new QCheckBox(label, m_fieldBox);
            box->setObjectName(QStringLiteral("bot-setting-") + name);
            // Set before connecting, because toggled also fires for changes made in code and would
            // mark the form as edited.
            box->setChecked(value.toBool());
            connect(box, &QCheckBox::toggled, this, [self, name](bool on) {
                if (self)
                    self->edit(name, on);
            });
            column->addWidget(box);
            continue;
        }
        const std::optional<SettingChoices> choices = botSettingChoices(name);
        if (choices && value.isDouble()) {
            auto *caption = new DezText(label, TextRole::labelLarge, m_fieldBox);
            caption->setMuted(true);
            column->addWidget(caption);
            auto *list = new QComboBox(m_fieldBox);
            list->setObjectName(QStringLiteral("bot-setting-") + name);
            list->setAccessibleName(label);
            for (const auto &[number, text] : *choices)
                list->addItem(text, number);
            // A number outside the choices gives index -1: nothing is selected, and the draft
            // keeps its number until a choice is made.
            list->setCurrentIndex(list->findData(value.toDouble()));
            connect(list, &QComboBox::activated, this, [self, name, list](int index) {
                if (self)
                    self->edit(name, numberValue(list->itemData(index).toDouble()));
            });
            column->addWidget(list);
            continue;
        }
        const bool numeric = value.isDouble();
        auto *input = new SettingField(label, numeric ? plainBotNumber(value.toDouble()) : value.toString(),
                                       QStringLiteral("bot-setting-") + name, m_fieldBox);
        connect(input->input(), &QLineEdit::textEdited, this, [self, name, numeric, input](const QString &text) {
            if (!self)
                return;
            if (!numeric) {
                self->edit(name, text);
                return;
            }
            const std::optional<double> n = typedNumber(text);
            input->setMessage(n ? std::nullopt : std::optional<QString>(QStringLiteral("Enter a number.")));
            if (n) {
                self->m_invalid.remove(name);
                self->edit(name, numberValue(*n));
            } else {
                // The draft keeps the last number that could be read, so a numeric setting never
                // turns into text; the name in m_invalid is what stops a save.
                self->m_invalid.insert(name);
            }
            self->updateSave();
        });
        column->addWidget(input);
    }
    m_fields->addWidget(m_fieldBox);
    m_fieldBox->setEnabled(!m_locked);
}

} // namespace dez

#include "moc_bot_settings_form.cpp"
