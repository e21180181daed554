/*
 * Builds a form over a draft appearance and keeps the two in step: edits flow from the controls
 * into m_draft through draftChanged, and syncControls writes m_draft back into the controls with
 * m_syncing raised, so that those writes do not count as edits. Number and colour problems are
 * kept in m_invalidNumbers and m_colourError, and apply does not emit while either is set.
 * Templates are loaded and saved by coroutines that hold the widget through a QPointer, since it
 * may be closed while they wait. showNativeChartSettings puts the form in a panel and turns its
 * two signals into one awaited answer.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace dez {

const QString NativeChartSettings::kInvalidNumbers = QStringLiteral("Enter valid numbers before applying.");

namespace {

// Each pair holds the value stored in the appearance, then the label shown. syncControls looks the
// row up by the first, so a stored value without a row here leaves the box with no selection.
const QList<QPair<QString, QString>> kScaleModes = {
    {QStringLiteral("regular"), QStringLiteral("Regular")},
    {QStringLiteral("log"), QStringLiteral("Logarithmic")},
    {QStringLiteral("percentage"), QStringLiteral("Percentage")},
    {QStringLiteral("indexed100"), QStringLiteral("Indexed to 100")},
};
const QList<QPair<QString, QString>> kWheelModes = {
    {QStringLiteral("zoom"), QStringLiteral("Zoom around pointer")},
    {QStringLiteral("scroll"), QStringLiteral("Scroll through time")},
};
const QList<QPair<QString, QString>> kMarginModes = {
    {QStringLiteral("bars"), QStringLiteral("Bars")},
    {QStringLiteral("percentage"), QStringLiteral("Percentage")},
    {QStringLiteral("pixels"), QStringLiteral("Pixels")},
};

// The stored value becomes the item's user data, so currentData gives "log" where the user reads
// "Logarithmic".
QComboBox *choices(const QList<QPair<QString, QString>> &options, const QString &name)
{
    auto *box = new QComboBox;
    box->setObjectName(name);
    for (const auto &[value, label] : options)
        box->addItem(label, value);
    return box;
}

// Reads in the C locale, so the decimal sign is a point whatever the system's language: "0.25"
// gives 0.25. Empty text gives none, and so do infinity and NaN, which the parser can accept as
// words.
std::optional<double> numberOf(const QLineEdit *field)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(field->text().trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Writes in the locale that numberOf reads, so the text can be parsed back. Values with more than
// 12 significant digits come back rounded.
QString numberText(double value)
{
    return QLocale::c().toString(value, 'g', 12);
}

} // namespace

// m_request is declared before m_draft in the class, so the request is already moved in when the
// draft copies its appearance.
NativeChartSettings::NativeChartSettings(NativeChartSettingsRequest request, QWidget *parent)
    : QWidget(parent)
    , m_request(std::move(request))
    , m_draft(m_request.appearance)
{
    setObjectName(QStringLiteral("native-chart-settings"));
    setMaximumWidth(520);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 4, 24, 24);
    layout->addWidget(new DezText(QStringLiteral("Chart settings"), TextRole::titleLarge));

    auto *form = new QFormLayout;
    m_scale = choices(kScaleModes, QStringLiteral("chart-settings-scale"));
    m_invert = new QCheckBox(QStringLiteral("Invert scale"));
    m_invert->setObjectName(QStringLiteral("chart-settings-invert"));
    m_lockRatio = new QCheckBox(QStringLiteral("Lock price to bar ratio"));
    m_lockRatio->setObjectName(QStringLiteral("chart-settings-lock-ratio"));
    m_ratio = new QLineEdit;
    m_ratio->setObjectName(QStringLiteral("chart-settings-ratio"));
    m_marginMode = choices(kMarginModes, QStringLiteral("chart-settings-margin-mode"));
    m_margin = new QLineEdit;
    m_margin->setObjectName(QStringLiteral("chart-settings-margin"));
    m_wheel = choices(kWheelModes, QStringLiteral("chart-settings-wheel"));
    m_wheel->setAccessibleName(QStringLiteral("Mouse wheel"));
    m_lineColour = new QLineEdit;
    m_lineColour->setObjectName(QStringLiteral("chart-settings-line-colour"));
    // An unset colour follows the last candle; the field shows which colour that is now.
    m_lineColour->setPlaceholderText(m_request.defaultSymbolLineColor);
    form->addRow(QStringLiteral("Scale"), m_scale);
    form->addRow(QString(), m_invert);
    form->addRow(QString(), m_lockRatio);
    form->addRow(QStringLiteral("Price to bar ratio"), m_ratio);
    form->addRow(QStringLiteral("Right margin"), m_marginMode);
    form->addRow(QString(), m_margin);
    form->addRow(QStringLiteral("Mouse wheel"), m_wheel);
    form->addRow(QStringLiteral("Last price line"), m_lineColour);
    layout->addLayout(form);

    // The template row needs a load callback and the save row needs both callbacks. Without them
    // the pointers stay null, which is why showTemplates tests m_saveTemplate first.
    if (m_request.loadTemplates) {
        auto *templates = new QHBoxLayout;
        m_templateList = new QComboBox;
        m_templateList->setObjectName(QStringLiteral("chart-settings-templates"));
        m_applyTemplate = new QPushButton(QStringLiteral("Apply template"));
        m_applyTemplate->setObjectName(QStringLiteral("chart-settings-apply-template"));
        templates->addWidget(m_templateList, 1);
        templates->addWidget(m_applyTemplate);
        layout->addWidget(new DezText(QStringLiteral("Templates"), TextRole::titleSmall));
        layout->addLayout(templates);
        connect(m_applyTemplate, &QPushButton::clicked, this, &NativeChartSettings::applyTemplate);
        if (m_request.saveTemplates) {
            auto *saving = new QHBoxLayout;
            m_templateName = new QLineEdit;
            m_templateName->setObjectName(QStringLiteral("chart-settings-template-name"));
            m_templateName->setPlaceholderText(QStringLiteral("Template name"));
            m_saveTemplate = new QPushButton(QStringLiteral("Save template"));
            m_saveTemplate->setObjectName(QStringLiteral("chart-settings-save-template"));
            saving->addWidget(m_templateName, 1);
            saving->addWidget(m_saveTemplate);
            layout->addLayout(saving);
            connect(m_saveTemplate, &QPushButton::clicked, this, [this] {
                // A new entry is added to the loaded document and the whole document is sent, so
                // there is nothing to save into before the load has finished.
                if (!m_templates)
                    return;
                const std::optional<QString> name = nativeChartTemplateName(m_templateName->text());
                try {
                    if (!name)
                        throw FormatError(QStringLiteral("Review the chart-settings template."));
                    // Content already stored under this name is handed on when the new content is
                    // built; it stays empty for a new name, and the last match wins if a name
                    // occurs twice.
                    std::optional<QJsonValue> existing;
                    for (const NativeChartSettingsTemplate &entry : m_templates->templates()) {
                        if (entry.name() == *name)
                            existing = QJsonValue(entry.content());
                    }
                    // m_draft holds the last accepted edits, so text in a field that failed its
                    // check does not reach the template.
                    const NativeChartSettingsTemplate entry(
                        *name, DezTime::nowMillis(),
                        nativeChartTemplateContentForAppearance(m_draft, m_request.dark, existing));
                    startDetached(saveTemplate(this, m_templates->withTemplate(entry)));
                } catch (const Failure &failure) {
                    m_status->setText(failure.sentence());
                }
            });
        }
        // No document has arrived yet, so this leaves the list empty and its buttons disabled.
        // m_status is still null at this point, so showTemplates must not write to it.
        showTemplates();
    }

    layout->addStretch(1);
    m_status = new QLabel;
    m_status->setTextFormat(Qt::PlainText); // may be the server's sentence
    m_status->setObjectName(QStringLiteral("chart-settings-status"));
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Cancel"));
    close->setObjectName(QStringLiteral("chart-settings-close"));
    auto *apply = new QPushButton(QStringLiteral("Apply"));
    apply->setObjectName(QStringLiteral("chart-settings-apply"));
    apply->setDefault(true);
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(close, &QPushButton::clicked, this, &NativeChartSettings::dismissed);
    connect(apply, &QPushButton::clicked, this, &NativeChartSettings::apply);

    syncControls();
    // The controls got their first values before these connections exist, so opening the dialog
    // does not preview anything.
    connect(m_scale, &QComboBox::currentIndexChanged, this, &NativeChartSettings::draftChanged);
    connect(m_marginMode, &QComboBox::currentIndexChanged, this, &NativeChartSettings::draftChanged);
    connect(m_wheel, &QComboBox::currentIndexChanged, this, &NativeChartSettings::draftChanged);
    connect(m_invert, &QCheckBox::toggled, this, &NativeChartSettings::draftChanged);
    connect(m_lockRatio, &QCheckBox::toggled, this, [this](bool locked) {
        // Locking without a stored ratio keeps the chart as it looks now.
        if (locked && m_ratio->text().trimmed().isEmpty()) {
            // The ratio goes into the field before draftChanged runs, so one pass reads both the
            // lock and its number: with an empty field and a current ratio of 0.25, the draft
            // becomes locked at 0.25.
            m_syncing = true;
            m_ratio->setText(numberText(m_request.priceToBarRatio));
            m_syncing = false;
        }
        draftChanged();
    });
    // textEdited fires for the user's typing but not for setText, so filling the fields from code
    // does not come back as an edit. The boxes above signal in both cases, and for them m_syncing
    // is the guard.
    for (QLineEdit *field : {m_ratio, m_margin, m_lineColour})
        connect(field, &QLineEdit::textEdited, this, &NativeChartSettings::draftChanged);
    // Failures of the load show in the status line.
    if (m_request.loadTemplates)
        startDetached(loadTemplates(this));
}

// Copies the whole draft into the controls. Without m_syncing the first box that changes would run
// draftChanged while later controls still show old values, and those would overwrite the draft.
void NativeChartSettings::syncControls()
{
    m_syncing = true;
    m_scale->setCurrentIndex(m_scale->findData(m_draft.priceScaleMode()));
    m_invert->setChecked(m_draft.invertScale());
    m_lockRatio->setChecked(m_draft.lockPriceToBarRatio());
    // A missing ratio shows as an empty field, which draftChanged turns back into a null.
    m_ratio->setText(m_draft.priceToBarRatio() ? numberText(*m_draft.priceToBarRatio()) : QString());
    m_marginMode->setCurrentIndex(m_marginMode->findData(m_draft.rightMarginMode()));
    m_margin->setText(numberText(m_draft.rightMargin()));
    m_wheel->setCurrentIndex(m_wheel->findData(m_draft.wheel()));
    m_lineColour->setText(m_draft.symbolLineColor().value_or(QString()));
    m_syncing = false;
}

// Rebuilds the draft from all the controls at once. A bad number ends the pass and leaves draft
// and preview as they were; a bad colour is remembered but does not hold back the other settings.
void NativeChartSettings::draftChanged()
{
    if (m_syncing)
        return;
    m_status->clear();
    const std::optional<double> margin = numberOf(m_margin);
    const QString ratioText = m_ratio->text().trimmed();
    const std::optional<double> ratio = numberOf(m_ratio);
    // The margin is required while the ratio may be left empty: margin "24" with no ratio passes,
    // margin "ten" or ratio "x" does not.
    m_invalidNumbers = !margin || (!ratioText.isEmpty() && !ratio);
    if (m_invalidNumbers)
        return;
    // Starting from the draft's own JSON carries over the entries that have no control in this
    // form.
    QJsonObject json = m_draft.toJson();
    json.insert(QStringLiteral("priceScaleMode"), m_scale->currentData().toString());
    json.insert(QStringLiteral("invertScale"), m_invert->isChecked());
    json.insert(QStringLiteral("lockPriceToBarRatio"), m_lockRatio->isChecked());
    json.insert(QStringLiteral("priceToBarRatio"), ratio ? QJsonValue(*ratio) : QJsonValue());
    json.insert(QStringLiteral("rightMarginMode"), m_marginMode->currentData().toString());
    json.insert(QStringLiteral("rightMargin"), *margin);
    json.insert(QStringLiteral("wheel"), m_wheel->currentData().toString());
    NativeChartAppearance next;
    try {
        next = NativeChartAppearance::read(json, m_draft.companyVisibility());
    } catch (const FormatError &) {
        // A number outside what the appearance accepts counts as not valid.
        m_invalidNumbers = true;
        return;
    }
    const QString colour = m_lineColour->text().trimmed();
    // Reset before the colour is tried again, so a corrected colour lets apply through.
    m_colourError.reset();
    try {
        // Empty text is passed as no colour at all, not as a colour that fails the check.
        next = next.withEditedColor(u"symbolLineColor", colour.isEmpty() ? std::nullopt : std::optional(colour),
                                    m_request.dark);
    } catch (const FormatError &error) {
        // The sentence is only kept here; apply shows it when the user tries to finish. The
        // assignment above did not take place, so the modes and numbers just read go on with the
        // draft's previous colour.
        m_colourError = error.sentence();
        next = next.withEditedColor(u"symbolLineColor", m_draft.symbolLineColor(), m_request.dark);
    }
    m_draft = std::move(next);
    if (m_request.preview)
        m_request.preview(m_draft);
}

// Emits the draft only if the last edit passed, and otherwise leaves the dialog open with the
// reason in the status line. Numbers are tested first because a bad number ends draftChanged
// before the colour is read, so m_colourError may then stem from an earlier edit.
void NativeChartSettings::apply()
{
    if (m_invalidNumbers) {
        m_status->setText(kInvalidNumbers);
        return;
    }
    if (m_colourError) {
        m_status->setText(*m_colourError);
        return;
    }
    Q_EMIT applied(m_draft);
}

// Fills the list in the document's order, because applyTemplate uses the row as an index into that
// same document. Call it whenever m_templates is replaced.
void NativeChartSettings::showTemplates()
{
    m_templateList->clear();
    if (m_templates) {
        for (const NativeChartSettingsTemplate &entry : m_templates->templates())
            m_templateList->addItem(entry.name());
    }
    m_applyTemplate->setEnabled(m_templateList->count() > 0);
    if (m_saveTemplate)
        m_saveTemplate->setEnabled(m_templates && m_templates->writable());
}

void NativeChartSettings::applyTemplate()
{
    if (!m_templates || m_templateList->currentIndex() < 0)
        return;
    const NativeChartSettingsTemplate &entry = m_templates->templates().at(m_templateList->currentIndex());
    // The draft is assigned only if the content can be read; a failure leaves draft, controls and
    // preview untouched.
    try {
        m_draft = nativeChartAppearanceFromTemplate(entry.content(), m_request.dark, m_draft);
    } catch (const FormatError &error) {
        m_status->setText(error.sentence());
        return;
    }
    // Both errors belonged to field text that syncControls is about to replace. That call does not
    // run draftChanged, so the flags are reset and the preview is sent from here.
    m_invalidNumbers = false;
    m_colourError.reset();
    syncControls();
    if (m_request.preview)
        m_request.preview(m_draft);
}

QCoro::Task<> NativeChartSettings::loadTemplates(QPointer<NativeChartSettings> self)
{
    // The callback is copied into the coroutine's frame: if it is itself a coroutine lambda it may
    // use its captures after a wait, when the dialog holding the original may be gone.
    const NativeChartCandidateParams::LoadTemplates load = self->m_request.loadTemplates;
    try {
        NativeChartSettingsDocument document = co_await load();
        // The QPointer turns null when the dialog is destroyed during the wait; the loaded
        // document is then dropped.
        if (!self)
            co_return;
        self->m_templates = std::move(document);
        self->showTemplates();
    } catch (const Failure &failure) {
        if (self)
            self->m_status->setText(failure.sentence());
    }
}

QCoro::Task<> NativeChartSettings::saveTemplate(QPointer<NativeChartSettings> self, NativeChartSettingsDocument document)
{
    const NativeChartCandidateParams::SaveTemplates save = self->m_request.saveTemplates;
    // A second save started during the first would build on the same old document and leave out
    // the first one's entry.
    self->m_saveTemplate->setEnabled(false);
    try {
        // The document is not moved into the call because it becomes m_templates afterwards. Until
        // the save succeeds the list keeps showing the old document.
        co_await save(document);
        if (!self)
            co_return;
        self->m_templates = std::move(document);
        self->showTemplates();
    } catch (const Failure &failure) {
        if (!self)
            co_return;
        self->m_status->setText(failure.sentence());
        // showTemplates is not run on this path, so the button has to be enabled here for another
        // try.
        self->m_saveTemplate->setEnabled(true);
    }
}

QCoro::Task<std::optional<NativeChartAppearance>> showNativeChartSettings(QWidget *context,
                                                                          NativeChartSettingsRequest request)
{
    // Shared between this coroutine and the signal handler that fills it. It stays empty unless
    // applied is emitted, so every other way of closing the panel answers none.
    auto answer = std::make_shared<std::optional<NativeChartAppearance>>();
    // A named builder: g++ 12 may destroy a temporary of a co_await expression twice.
    PanelBuilder builder = [request = std::move(request), answer]() -> QWidget * {
            // The lambda is not mutable, so its captured request is const and the dialog receives
            // a copy.
            auto *dialog = new NativeChartSettings(request);
            QObject::connect(dialog, &NativeChartSettings::applied, dialog,
                             [dialog, answer](const NativeChartAppearance &applied) {
                                 *answer = applied;
                                 // The answer must be stored before the panel closes, since
                                 // closing lets the waiting coroutine go on and read it.
                                 closeDezPanel(dialog, QVariant(true));
                             });
            QObject::connect(dialog, &NativeChartSettings::dismissed, dialog,
                             [dialog] { closeDezPanel(dialog, QVariant()); });
            return dialog;
        };
    const DezPanelOptions panel{true, std::nullopt, false};
    co_await showDezPanel(std::move(builder), context, panel);
    co_return *answer;
}

} // namespace dez

#include "moc_native_chart_settings.cpp"
