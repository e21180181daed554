/*
 * Builds the panel that saves, loads, imports, shares and publishes presets of bot inputs. A
 * button press starts run, which lets one action through at a time, disables the buttons meanwhile
 * and turns a thrown Failure into the message line. Save, share and publish start from capture,
 * which packs the current draft under a typed name, while library and import end in loadPreset,
 * which confirms and then hands the settings to the load callback. The actions are coroutines that
 * wait on dialogs, files, the store or the server, so code that goes on after a wait first checks
 * a QPointer to the panel.
 */
#include "kelvaro_workspace/ui/bots/bot_settings_presets.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_presets.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "platform/clipboard_text.h"

#include <QAccessible>
#include <QCoroSignal>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <memory>

namespace dez {

namespace {
// Stands in for typed text as the answer of presetInput when "Choose file" is pressed; import
// compares against it to decide whether to open the file dialog.
const QString kChooseFile = QStringLiteral("__choose_file__");
const QString kFileFilter = QStringLiteral("Kelvaro settings (*.json)");

// Tells the dialog's end once, also when it goes with its window first.
class PresetDialogEnd : public QObject {
    Q_OBJECT
public:
    // A dialog that closes normally emits finished and is later destroyed, so this can be called
    // twice. The first call wins and the second does nothing.
    void give()
    {
        if (m_given)
            return;
        m_given = true;
        Q_EMIT ended();
    }
Q_SIGNALS:
    void ended();

private:
    bool m_given = false;
};

// Opens the dialog and waits for it to close; the choice a button wrote is the answer.
QCoro::Task<std::optional<QString>> presetDialogAnswer(QDialog *dialog, std::shared_ptr<std::optional<QString>> choice)
{
    // The object has no parent on purpose: were it a child of the dialog, it would die with it and
    // the awaited signal would never come. It is therefore deleted by hand after the wait.
    auto *end = new PresetDialogEnd;
    QObject::connect(dialog, &QDialog::finished, end, [end] { end->give(); });
    // Covers the dialog being deleted along with its parent window without finished being emitted;
    // without this the coroutine would wait forever. The choice is then whatever was written so
    // far, normally none.
    QObject::connect(dialog, &QObject::destroyed, end, [end] { end->give(); });
    dialog->open();
    co_await qCoro(end, &PresetDialogEnd::ended);
    end->deleteLater();
    // The dialog may already be gone here, so the answer is read from the shared value, which this
    // coroutine keeps alive, and not from a widget.
    co_return *choice;
}

// Makes the common frame of the dialogs: themed like the context, modal and with its title as the
// first row. Callers cast layout() to QVBoxLayout, so the layout set here must stay of that type.
QDialog *presetDialog(QWidget *context, const QString &name, const QString &title)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(name);
    // The dialog deletes itself after closing, so callers don't delete it and must not use the
    // pointer once the wait is over.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    if (window)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    column->addWidget(new DezText(title, TextRole::titleLarge, dialog));
    return dialog;
}

QPushButton *dialogButton(const QString &label, const QString &name, KitButtonLook look, QWidget *parent)
{
    // Qt reads a single & in a button label as a shortcut mark. Doubling it shows it as text, so a
    // preset named "R&D" becomes "R&&D" and is displayed as "R&D". This matters because preset
    // names are used as labels.
    auto *b = new QPushButton(QString(label).replace(u'&', QStringLiteral("&&")), parent);
    b->setObjectName(name);
    setKitButtonLook(b, look);
    // Push buttons inside a QDialog are auto-default, which lets Enter press one of them. Turning
    // it off means Enter in the name field does not trigger a button by accident.
    b->setAutoDefault(false);
    return b;
}

// Closes the dialog with the given choice when the button is pressed.
void closesWith(QPushButton *button, QDialog *dialog, std::shared_ptr<std::optional<QString>> choice,
                std::optional<QString> value)
{
    // The choice is written before done, because done emits finished and that ends the wait which
    // reads the choice. The lambda holds its own shared reference, so the value outlives either
    // side.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, choice, value] {
        *choice = value;
        dialog->done(QDialog::Accepted);
    });
}

// The name or settings-code dialog: the trimmed text, the file marker, or none when cancelled.
QCoro::Task<std::optional<QString>> presetInput(QWidget *context, bool importing)
{
    // The context is used only up to the first wait, to find the window and theme, so it may go
    // away while the dialog is open.
    QDialog *dialog = presetDialog(context, QStringLiteral("bot-preset-input"),
                                   importing ? QStringLiteral("Import settings") : QStringLiteral("Name this preset"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    // Starts out empty, so closing the dialog with Escape or the window's close button gives the
    // same answer as Cancel.
    auto choice = std::make_shared<std::optional<QString>>();
    if (importing)
        column->addWidget(new DezText(QStringLiteral("Choose a Kelvaro preset file or paste the settings code someone "
                                                     "shared with you."),
                                      TextRole::bodyMedium, dialog));
    auto *label = new DezText(importing ? QStringLiteral("Settings code") : QStringLiteral("Preset name"),
                              TextRole::labelLarge, dialog);
    column->addWidget(label);
    // Hides which of the two input widgets is in use, so the "Continue" and "Read code" handler
    // below is the same for both. It may run only while the dialog lives, as it captures the raw
    // widget pointer.
    std::function<QString()> typed;
    if (importing) {
        auto *code = new QPlainTextEdit(dialog);
        code->setObjectName(QStringLiteral("bot-preset-field"));
        code->setAccessibleName(QStringLiteral("Settings code"));
        const int line = code->fontMetrics().lineSpacing();
        // Keeps the field between three and seven text lines high, with 12 pixels added for its
        // frame. With a line spacing of 16 that is 60 to 124 pixels; longer codes scroll.
        code->setMinimumHeight(line * 3 + 12);
        code->setMaximumHeight(line * 7 + 12);
        QObject::connect(code, &QPlainTextEdit::textChanged, code, [code] {
            // The field holds at most a preset's worth of text.
            const QString text = code->toPlainText();
            // Setting the text emits textChanged again, but on that second pass the size equals
            // the limit and the test fails, so it ends there. The size counts UTF-16 units and not
            // encoded bytes.
            if (text.size() > kMostBotPresetBytes)
                code->setPlainText(text.left(kMostBotPresetBytes));
        });
        column->addWidget(code);
        typed = [code] { return code->toPlainText().trimmed(); };
        code->setFocus();
    } else {
        auto *name = new QLineEdit(dialog);
        name->setObjectName(QStringLiteral("bot-preset-field"));
        name->setAccessibleName(QStringLiteral("Preset name"));
        name->setMaxLength(kMostBotPresetNameLength);
        column->addWidget(name);
        typed = [name] { return name->text().trimmed(); };
        name->setFocus();
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = dialogButton(QStringLiteral("Cancel"), QStringLiteral("bot-preset-cancel"), KitButtonLook::text, dialog);
    closesWith(cancel, dialog, choice, std::nullopt);
    buttons->addWidget(cancel);
    if (importing) {
        auto *file = dialogButton(QStringLiteral("Choose file"), QStringLiteral("bot-preset-choose-file"),
                                  KitButtonLook::outlined, dialog);
        closesWith(file, dialog, choice, kChooseFile);
        buttons->addWidget(file);
    }
    auto *go = dialogButton(importing ? QStringLiteral("Read code") : QStringLiteral("Continue"),
                            QStringLiteral("bot-preset-continue"), KitButtonLook::filled, dialog);
    QObject::connect(go, &QPushButton::clicked, dialog, [dialog, choice, typed] {
        const QString text = typed();
        // Text of only spaces is empty after trimming. The dialog then stays open with the choice
        // unset, so an accepted answer is never an empty string.
        if (text.isEmpty())
            return;
        *choice = text;
        dialog->done(QDialog::Accepted);
    });
    buttons->addWidget(go);
    column->addLayout(buttons);
    co_return co_await presetDialogAnswer(dialog, choice);
}

QString presetName(const QJsonObject &preset)
{
    return preset.value(u"name").toString();
}

bool sameNamedPreset(const QJsonObject &a, const QJsonObject &b)
{
    // Product and name together identify a personal preset here. The comparison is exact, so
    // "Calm" and "calm" count as two presets, and the same name under another product does not
    // clash.
    return a.value(u"product") == b.value(u"product") && a.value(u"name") == b.value(u"name");
}

QString quotedName(const QString &name)
{
    return QStringLiteral("“") + name + QStringLiteral("”");
}
} // namespace

// --- Files ---

QCoro::Task<std::optional<QString>> BotPresetFiles::openPath(QWidget *context)
{
    // The dialog is a child of the window and can be deleted while it is open, hence the QPointer.
    // Unlike presetDialog it does not delete itself on close, so the selected files can still be
    // read afterwards and deleteLater is called by hand.
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Import settings"),
                                                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                                   kFileFilter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setMimeTypeFilters({QStringLiteral("application/json")});
    dialog->open();
    const std::optional<int> result = co_await dialogResult(dialog);
    // The dialog went away with its window during the wait; this counts as a cancel.
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.constFirst();
}

QCoro::Task<std::optional<QString>> BotPresetFiles::savePath(QWidget *context, QString suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(context ? context->window() : nullptr, QStringLiteral("Export file"),
                                                   folder + u'/' + suggestedName, kFileFilter);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension gets this one, so "calm" is returned as "calm.json".
    dialog->setDefaultSuffix(QStringLiteral("json"));
    dialog->open();
    const std::optional<int> result = co_await dialogResult(dialog);
    if (!dialog)
        co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (result != QDialog::Accepted || chosen.isEmpty())
        co_return std::nullopt;
    co_return chosen.constFirst();
}

namespace {
// Not owned. While it is null the built-in file dialogs are used.
BotPresetFiles *g_files = nullptr;
} // namespace

BotPresetFiles &botPresetFiles()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers that wait on it.
    static BotPresetFiles dialogs;
    return g_files ? *g_files : dialogs;
}

// Puts another object in place of the built-in file dialogs, or restores them when given null. The
// object stays the caller's and must outlive its use here, including a wait on one of its paths.
void setBotPresetFiles(BotPresetFiles *files)
{
    g_files = files;
}

// --- The panel ---

BotSettingsPresets::BotSettingsPresets(DezStore *store, Inputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_inputs(std::move(inputs))
{
    setObjectName(QStringLiteral("bot-settings-presets"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#bot-settings-presets { border: 1px solid rgba(128,128,128,0.35); border-radius: 12px; }"));
    column->addWidget(new DezText(QStringLiteral("Settings presets"), TextRole::titleSmall, this));
    auto *lead = new DezText(QStringLiteral("Save your inputs or load a shared preset. Loading fills a draft for review."),
                             TextRole::bodySmall, this);
    lead->setMuted(true);
    column->addWidget(lead);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    QPointer self(this);
    const std::pair<const char *, Action> entries[] = {{"My presets", Action::library},
                                                       {"Save preset", Action::save},
                                                       {"Import", Action::import},
                                                       {"Share preset", Action::share},
                                                       {"Publish company default", Action::publish}};
    // Runs parallel to the entries above: the name at an index belongs to the action at the same
    // index. A new button needs a line in both arrays and a larger loop bound.
    const char *names[] = {"bot-presets-library", "bot-presets-save", "bot-presets-import", "bot-presets-share",
                           "bot-presets-publish"};
    for (int i = 0; i < 5; ++i) {
        auto *b = dialogButton(QString::fromUtf8(entries[i].first), QString::fromLatin1(names[i]),
                               KitButtonLook::outlined, this);
        const Action action = entries[i].second;
        // A click handler cannot await, so the task is started detached. Failures are caught
        // inside run, where they become the panel's message.
        connect(b, &QPushButton::clicked, this, [self, action] {
            if (self)
                startDetached(self->run(action));
        });
        row->addWidget(b);
        m_buttons << b;
    }
    // Relies on publish being the last entry. If another action were added after it, refresh would
    // show and hide the wrong button by the publishing right.
    m_publish = m_buttons.last();
    row->addStretch(1);
    column->addLayout(row);
    m_busyLine = new DezText(QStringLiteral("Complete the preset action to continue."), TextRole::bodySmall, this);
    m_busyLine->setObjectName(QStringLiteral("bot-presets-busy"));
    m_busyLine->setMuted(true);
    column->addWidget(m_busyLine);
    m_messageLine = new DezText(QString(), TextRole::bodyMedium, this);
    m_messageLine->setObjectName(QStringLiteral("bot-presets-message"));
    column->addWidget(m_messageLine);
    // Must come last, because refresh uses the publish button and both text lines created above.
    refresh();
}

void BotSettingsPresets::setInputs(Inputs inputs)
{
    // Takes effect at once for a waiting action too: code that resumes after a dialog reads the
    // product, defaults and fields from the inputs as they are then.
    m_inputs = std::move(inputs);
    refresh();
}

// Names the account the store belongs to at this moment, or an empty string without a store.
// Actions keep the value from before a wait and compare it afterwards, to drop results meant for
// another account.
QString BotSettingsPresets::owner() const
{
    return m_store ? m_store->owner() : QString();
}

void BotSettingsPresets::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_companyRead)
        return;
    // Set before the request starts, so hiding and showing the panel while the answer is pending
    // does not send a second one. The read is put off until the panel is first shown.
    m_companyRead = true;
    startDetached(refreshCompany());
}

// Brings the widgets in line with the state members and emits stateChanged. It has to be called
// after a change to the inputs, the busy flag, the message or the publishing right, since none of
// them updates the widgets itself.
void BotSettingsPresets::refresh()
{
    const bool on = m_inputs.enabled && !m_busy;
    for (QPushButton *b : m_buttons)
        b->setEnabled(on);
    m_publish->setVisible(m_canPublish);
    m_busyLine->setVisible(m_busy);
    const QString said = m_message.value_or(QString());
    if (m_messageLine->text() != said && !said.isEmpty()) {
        QAccessibleEvent announce(m_messageLine, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }
    m_messageLine->setText(said);
    m_messageLine->setAccessibleName(said);
    // The line takes up no space while there is no message.
    m_messageLine->setVisible(m_message.has_value());
    Q_EMIT stateChanged();
}

QCoro::Task<> BotSettingsPresets::refreshCompany()
{
    QPointer self(this);
    // Without a store, or with a preview store, the server is not asked, so the company default
    // stays empty and the publish button hidden.
    if (!m_store || m_store->preview())
        co_return;
    const QString who = owner();
    DezQuery query;
    query.insert(QStringLiteral("product"), m_inputs.product);
    try {
        const QJsonObject answer = co_await m_store->api()->get(QStringLiteral("/api/bots/presets"), query);
        // The panel may be gone or the account switched while the request ran. An answer for the
        // earlier account must not set the default or the publishing right of the new one.
        if (!self || self->owner() != who)
            co_return;
        const QJsonValue company = answer.value(u"company");
        self->m_company = company.isObject() ? std::optional<QJsonObject>(company.toObject()) : std::nullopt;
        // Only a JSON true grants publishing. A missing field, a null or the string "true" all
        // compare unequal and leave the button hidden.
        self->m_canPublish = answer.value(u"canPublish") == QJsonValue(true);
        self->refresh();
    } catch (const Failure &) {
        // Silent on purpose: without an answer there is no company default and no publishing.
    }
}

QCoro::Task<> BotSettingsPresets::run(Action action)
{
    // Both conditions are checked again although the buttons are disabled in these cases, so a
    // press already on its way cannot start a second action beside the first.
    if (!m_inputs.enabled || m_busy)
        co_return;
    QPointer self(this);
    const QString who = owner();
    m_busy = true;
    // Clears the earlier outcome, so an action that is cancelled ends with no message and not with
    // a stale one.
    m_message.reset();
    refresh();
    // Kept in a local and not written straight to the member, because the panel may have been
    // destroyed by the time the exception arrives.
    std::optional<QString> failed;
    try {
        co_await runAction(action);
    } catch (const Failure &failure) {
        failed = failure.sentence();
    }
    if (!self)
        co_return;
    // After an account switch the failure text is dropped, but the busy flag is still cleared
    // below; otherwise the buttons would stay disabled.
    if (failed && self->owner() == who)
        self->m_message = failed;
    self->m_busy = false;
    self->refresh();
}

QCoro::Task<> BotSettingsPresets::runAction(Action action)
{
    switch (action) {
    case Action::save:
        co_await save();
        break;
    case Action::library:
        co_await library();
        break;
    case Action::import:
        co_await import();
        break;
    case Action::share:
        co_await share();
        break;
    case Action::publish:
        co_await publish();
        break;
    }
}

// Builds a preset from the current inputs and a name asked for in a dialog. The answer is none
// when there is no draft to read or the naming was cancelled, and the callers then stop without a
// message.
QCoro::Task<std::optional<QJsonObject>> BotSettingsPresets::capture()
{
    QPointer self(this);
    const std::optional<QJsonObject> draft = m_inputs.readDraft ? m_inputs.readDraft() : std::nullopt;
    if (!draft)
        co_return std::nullopt;
    // The draft and the timeframe are copied before the dialog opens, so these two match each
    // other even if the form changes while the name is being typed.
    const QString timeframe = m_inputs.timeframe;
    const std::optional<QString> name = co_await presetInput(this, false);
    if (!self || !name)
        co_return std::nullopt;
    const QJsonObject candidate{{QStringLiteral("format"), kBotPresetFormat},
                                {QStringLiteral("version"), 1},
                                {QStringLiteral("product"), self->m_inputs.product},
                                {QStringLiteral("name"), *name},
                                {QStringLiteral("timeframe"), timeframe},
                                {QStringLiteral("settings"), *draft}};
    // The assembled preset goes through the same check as one that is loaded, so save, share and
    // publish work with the checked result and not the raw draft.
    co_return checkedBotPreset(candidate, self->m_inputs.defaults, self->m_inputs.product, self->m_inputs.fields);
}

QCoro::Task<> BotSettingsPresets::save()
{
    QPointer self(this);
    const QString who = owner();
    const std::optional<QJsonObject> preset = co_await capture();
    if (!preset || !self || self->owner() != who || !self->m_store)
        co_return;
    // Looks for a stored preset with the same product and name, and asks before replacing it. With
    // "Calm" already saved, saving "Calm" again opens the question, while "Calm 2" is saved right
    // away.
    bool stored = false;
    for (const QJsonObject &p : self->m_store->botPresets())
        stored = stored || sameNamedPreset(p, *preset);
    if (stored) {
        const bool replace = co_await confirmAction(
            this, QStringLiteral("Replace personal preset?"),
            QStringLiteral("Replace ") + quotedName(presetName(*preset))
                + QStringLiteral(" on this device? Its current account settings stay unchanged."),
            QStringLiteral("Replace preset"));
        if (!replace || !self || !self->m_store)
            co_return;
    }
    co_await self->m_store->saveBotPreset(*preset);
    if (self)
        self->m_message = QStringLiteral("Personal preset saved on this device. No settings were applied.");
}

QCoro::Task<> BotSettingsPresets::library()
{
    QPointer self(this);
    if (!m_store)
        co_return;
    // Only presets of the current product are listed, since the rest of the store's presets belong
    // to other products' inputs.
    QList<QJsonObject> mine;
    for (const QJsonObject &p : m_store->botPresets()) {
        if (p.value(u"product").toString() == m_inputs.product)
            mine << p;
    }
    QDialog *dialog = presetDialog(this, QStringLiteral("bot-preset-library"), QStringLiteral("Settings presets"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    // Three results leave this dialog by separate ways: the picked preset, a failed removal, and
    // the button choice that the wait needs but whose value is not used. They are shared because
    // the dialog and its handlers are deleted on close while this coroutine still reads them.
    auto chosen = std::make_shared<std::optional<QJsonObject>>();
    auto failure = std::make_shared<std::optional<QString>>();
    auto choice = std::make_shared<std::optional<QString>>();

    // Created without a parent; the scroll area takes ownership when it is set as its widget
    // below.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    auto section = [rows, list](const QString &title) {
        auto *t = new DezText(title, TextRole::labelLarge, list);
        t->setMuted(true);
        rows->addWidget(t);
    };
    // Adds one pickable row and returns its layout, so that the caller can append a remove button.
    // The preset is copied into the handler, so a later change of the store does not alter what a
    // press picks.
    auto row = [rows, list, dialog, chosen](const QString &key, const QJsonObject &preset, const QString &subtitle) {
        auto *line = new QHBoxLayout;
        auto *pick = dialogButton(presetName(preset) + u'\n' + subtitle, key, KitButtonLook::text, list);
        pick->setStyleSheet(QStringLiteral("text-align: left;"));
        QObject::connect(pick, &QPushButton::clicked, dialog, [dialog, chosen, preset] {
            *chosen = preset;
            dialog->done(QDialog::Accepted);
        });
        line->addWidget(pick, 1);
        rows->addLayout(line);
        return line;
    };
    section(QStringLiteral("Company default"));
    if (!m_company) {
        rows->addWidget(new DezText(QStringLiteral("No company default is available yet. Your saved settings are unchanged."),
                                    TextRole::bodySmall, list));
    } else {
        const QJsonObject preset = object(m_company->value(u"preset"));
        row(QStringLiteral("bot-preset-company"), preset,
            QStringLiteral("Revision ") + textValue(m_company->value(u"revision"), QStringLiteral("0"))
                + QStringLiteral(" · fills a draft"));
    }
    section(QStringLiteral("My presets · this device"));
    if (mine.isEmpty())
        rows->addWidget(new DezText(QStringLiteral("Save a preset to reuse it here, or import one shared with you."),
                                    TextRole::bodySmall, list));
    QPointer<DezStore> store = m_store;
    for (const QJsonObject &preset : mine) {
        const QJsonValue settings = preset.value(u"settings");
        // Settings that are not an object count as 0. A preset with timeframe "1h" and 12 settings
        // gets the subtitle "1h · 12 settings".
        const qsizetype n = settings.isObject() ? settings.toObject().size() : 0;
        QHBoxLayout *line = row(QStringLiteral("bot-preset-row:") + presetName(preset), preset,
                                preset.value(u"timeframe").toString() + QStringLiteral(" · ") + QString::number(n)
                                    + QStringLiteral(" settings"));
        auto *remove = dialogButton(QStringLiteral("✕"), QStringLiteral("bot-preset-remove:") + presetName(preset),
                                    KitButtonLook::text, list);
        remove->setToolTip(QStringLiteral("Remove personal preset"));
        remove->setAccessibleName(QStringLiteral("Remove personal preset"));
        QPointer<QDialog> guard(dialog);
        QObject::connect(remove, &QPushButton::clicked, dialog, [guard, store, preset, failure] {
            // The coroutine lambda captures nothing and takes its values as parameters. Parameters
            // are copied into the coroutine's frame and last across the waits, whereas captures
            // would die with the temporary lambda object at the first suspension.
            startDetached([](QPointer<QDialog> d, QPointer<DezStore> s, QJsonObject p,
                             std::shared_ptr<std::optional<QString>> failed) -> QCoro::Task<> {
                const bool confirmed = co_await confirmAction(
                    d, QStringLiteral("Remove preset?"),
                    QStringLiteral("Remove ") + quotedName(presetName(p))
                        + QStringLiteral(" from this device? Applied settings stay unchanged."),
                    QStringLiteral("Remove preset"));
                // The library dialog may have closed behind the question. In that case nothing is
                // removed, even if the question was answered with yes.
                if (!confirmed || !d)
                    co_return;
                try {
                    if (s)
                        co_await s->removeBotPreset(p);
                } catch (const Failure &f) {
                    *failed = f.sentence();
                }
                // The list is not rebuilt after a removal. Closing the dialog ends the wait below,
                // and the next opening reads the store afresh.
                if (d)
                    d->done(QDialog::Accepted);
            }(guard, store, preset, failure));
        });
        line->addWidget(remove);
    }
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->setMaximumHeight(420);
    column->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = dialogButton(QStringLiteral("Close"), QStringLiteral("bot-preset-close"), KitButtonLook::text, dialog);
    closesWith(close, dialog, choice, std::nullopt);
    buttons->addWidget(close);
    column->addLayout(buttons);
    co_await presetDialogAnswer(dialog, choice);
    // The removal ran detached, so its exception could not reach the action. Throwing the kept
    // sentence here puts it into the coroutine that run awaits. It comes before the load, so a
    // failed removal never goes on to fill the draft.
    if (*failure)
        throw StateError(**failure);
    if (self && *chosen)
        co_await self->loadPreset(**chosen);
}

QCoro::Task<> BotSettingsPresets::loadPreset(QJsonObject preset)
{
    QPointer self(this);
    // Checked against the inputs as they are now, because a stored or company preset may come from
    // a time when the fields were different. This happens before the question, so the count shown
    // is that of the settings that will be loaded.
    const QJsonObject checked = checkedBotPreset(preset, m_inputs.defaults, m_inputs.product, m_inputs.fields);
    const QString timeframe = checked.value(u"timeframe").toString();
    const qsizetype n = checked.value(u"settings").toObject().size();
    const bool confirmed = co_await confirmAction(
        this, QStringLiteral("Load ") + presetName(checked) + u'?',
        QString::number(n) + QStringLiteral(" settings · ") + timeframe
            + QStringLiteral("\n\nThis replaces unsaved edits. Review the filled settings and use Apply when ready. Your "
                             "broker contract, account access and current Bot mode stay unchanged."),
        QStringLiteral("Load into draft"));
    if (!confirmed || !self)
        co_return;
    if (self->m_inputs.load)
        self->m_inputs.load(checked.value(u"settings").toObject(), timeframe);
    // The load callback is outside code that may rebuild the form and delete this panel with it,
    // so the pointer is tested once more.
    if (self)
        self->m_message = QStringLiteral("Preset loaded into your draft. Review it before applying.");
}

QCoro::Task<> BotSettingsPresets::import()
{
    QPointer self(this);
    const std::optional<QString> given = co_await presetInput(this, true);
    if (!given || !self)
        co_return;
    QString text = *given;
    if (text == kChooseFile) {
        const std::optional<QString> path = co_await botPresetFiles().openPath(self);
        if (!path || !self)
            co_return;
        QFile file(*path);
        // Rejects a large file before any of it is read. A file of exactly the limit passes both
        // this test and the one after reading.
        if (QFileInfo(*path).size() > kMostBotPresetBytes)
            throw FormatError(QStringLiteral("Choose a preset smaller than 32 KB."));
        if (!file.open(QIODevice::ReadOnly))
            throw FormatError(QStringLiteral("This preset file could not be read."));
        // Read one byte past the bound in case the file grew since it was measured.
        const QByteArray bytes = file.read(kMostBotPresetBytes + 1);
        if (bytes.size() > kMostBotPresetBytes)
            throw FormatError(QStringLiteral("Choose a preset smaller than 32 KB."));
        text = QString::fromUtf8(bytes);
    }
    // Pasted text and file content take the same path from here, so both are decoded by the same
    // rules before the question in loadPreset.
    const QJsonObject preset = decodeBotPreset(text, self->m_inputs.defaults, self->m_inputs.product, self->m_inputs.fields);
    co_await self->loadPreset(preset);
}

QCoro::Task<> BotSettingsPresets::share()
{
    QPointer self(this);
    const std::optional<QJsonObject> preset = co_await capture();
    if (!preset || !self)
        co_return;
    QDialog *dialog = presetDialog(this, QStringLiteral("bot-preset-share"), QStringLiteral("Share preset"));
    auto *column = static_cast<QVBoxLayout *>(dialog->layout());
    column->addWidget(new DezText(QStringLiteral("Share the settings code in any message. It contains Bot inputs and "
                                                 "timeframe only. Account numbers, credentials and trading permissions "
                                                 "are excluded."),
                                  TextRole::bodyMedium, dialog));
    auto choice = std::make_shared<std::optional<QString>>();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = dialogButton(QStringLiteral("Cancel"), QStringLiteral("bot-preset-cancel"), KitButtonLook::text, dialog);
    closesWith(cancel, dialog, choice, std::nullopt);
    auto *file = dialogButton(QStringLiteral("Export file"), QStringLiteral("bot-preset-export"), KitButtonLook::outlined, dialog);
    closesWith(file, dialog, choice, QStringLiteral("file"));
    auto *copy = dialogButton(QStringLiteral("Copy settings code"), QStringLiteral("bot-preset-copy"), KitButtonLook::filled, dialog);
    closesWith(copy, dialog, choice, QStringLiteral("copy"));
    buttons->addWidget(cancel);
    buttons->addWidget(file);
    buttons->addWidget(copy);
    column->addLayout(buttons);
    const std::optional<QString> picked = co_await presetDialogAnswer(dialog, choice);
    if (!picked || !self)
        co_return;
    // The copied text and the exported file hold the same code, which is why import can accept
    // either.
    const QString code = encodeBotPreset(*preset);
    if (*picked == u"copy") {
        co_await clipboardText().write(code);
        if (self)
            self->m_message = QStringLiteral("Settings code copied. You can send it in your preferred messaging app.");
        co_return;
    }
    const std::optional<QString> path = co_await botPresetFiles().savePath(self, botPresetFileName(self->m_inputs.product));
    if (!path || !self)
        co_return;
    QSaveFile out(*path);
    // QSaveFile writes to a temporary file, and only commit puts it in place of the target. If
    // opening, writing or committing fails, a file that was already there keeps its content. The
    // tests run left to right, so nothing is committed after a failed write.
    if (!out.open(QIODevice::WriteOnly) || out.write(code.toUtf8()) < 0 || !out.commit())
        throw StateError(QStringLiteral("The preset file could not be written."));
    self->m_message = QStringLiteral("Preset file exported. No Bot settings were applied.");
}

QCoro::Task<> BotSettingsPresets::publish()
{
    QPointer self(this);
    const QString who = owner();
    const std::optional<QJsonObject> preset = co_await capture();
    if (!preset || !self || self->owner() != who)
        co_return;
    const QString product = self->m_inputs.product;
    const bool confirmed = co_await confirmAction(
        this, QStringLiteral("Publish company default?"),
        QStringLiteral("Publish ") + quotedName(presetName(*preset)) + QStringLiteral(" for ") + product
            + QStringLiteral("?\n\nUsers can load it into their own draft. Existing settings and running Bots will stay unchanged."),
        QStringLiteral("Publish default"));
    // Everything is checked again after the question: the panel, the store, and above all the
    // account, so that a default confirmed under one account is not posted under another.
    if (!confirmed || !self || self->owner() != who || !self->m_store)
        co_return;
    // Sends the revision of the default this panel last saw. A known default at revision 7 sends
    // 7; with no default, or a revision that is not a number, 0 is sent.
    const QJsonValue revision = self->m_company ? self->m_company->value(u"revision") : QJsonValue(0);
    const QJsonObject body{{QStringLiteral("product"), product},
                           {QStringLiteral("revision"), revision.isDouble() ? revision : QJsonValue(0)},
                           {QStringLiteral("preset"), *preset},
                           {QStringLiteral("confirm"), true}};
    const QJsonObject answer = co_await self->m_store->api()->post(QStringLiteral("/api/bots/presets"), body);
    if (!self || self->owner() != who)
        co_return;
    // Takes over the default from the answer, so the library shows it and a second publish sends
    // its revision and not the earlier one. The widgets follow when run calls refresh at its end.
    self->m_company = object(answer.value(u"company"));
    self->m_message = QStringLiteral("Company default published. Existing accounts were not changed.");
}

} // namespace dez

#include "bot_settings_presets.moc"
#include "moc_bot_settings_presets.cpp"
