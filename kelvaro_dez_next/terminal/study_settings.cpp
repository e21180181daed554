/*
 * Builds a modal form from a JSON object of defaults and hands back the edited settings. Switches
 * and drop-downs write into m_values as soon as the member changes them, while the text inputs are
 * read only by apply(), which checks all of them before it stores any. build() throws the old form
 * away and makes a new one from m_order, m_defaults and m_values, so the constructor and
 * resetDefaults() set these before they call it. ask() turns the dialog into an awaitable question
 * and takes the result through a separate StudyAnswer, because the dialog deletes itself on
 * closing.
 */
#include "kelvaro_dez_next/terminal/study_settings.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <QCoroSignal>

#include <cmath>

namespace dez::terminal {

namespace {
constexpr quint32 kGrey = 0xFF6A6D78;
constexpr quint32 kError = 0xFFD32F2F;

struct Limits {
    double lowest;
    double highest;
};

// Both ends are inclusive, since check() refuses only what lies outside them: 500 passes for
// profileBins and 501 does not. A key without a line of its own gets 1 to 2000, so a new setting
// that may be 0 or negative needs an entry here.
Limits limits(const QString &key)
{
    if (key == u"profileBins")
        return {1, 500};
    if (key == u"sessionOffset")
        return {-12, 2000};
    if (key == u"oversold")
        return {0, 2000};
    if (key == u"dedupePct")
        return {0.01, 1};
    return {1, 2000};
}

// A value as the member reads it in a control: a text as it is, a number in its JSON form.
QString shownText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return textValue(value, QString());
}

// The answer of one dialog, kept apart from it so that a dialog closed by its parent still answers.
class StudyAnswer : public QObject {
    Q_OBJECT
public:
    // Empty before any answer and also after a close without applying; `given` tells the two
    // apart.
    std::optional<QJsonObject> values;
    bool given = false;
    void give(std::optional<QJsonObject> answer)
    {
        // The first answer wins. After a normal close the dialog's destruction calls in a second
        // time with none, which would otherwise erase the settings.
        if (given)
            return;
        given = true;
        values = std::move(answer);
        // Comes last, because the waiting coroutine reads the values as soon as this signal
        // resumes it.
        Q_EMIT done();
    }
Q_SIGNALS:
    void done();
};
} // namespace

const QStringList &StudySettings::offeredTexts()
{
    // Built once, on first use; each text setting gets this same list, whatever its key.
    static const QStringList texts{
        QStringLiteral("All"),      QStringLiteral("CHoCH"),    QStringLiteral("CHoCH+"),         QStringLiteral("BOS"),
        QStringLiteral("None"),     QStringLiteral("Full"),     QStringLiteral("Middle"),         QStringLiteral("Accurate"),
        QStringLiteral("Precise"),  QStringLiteral("Absolute"), QStringLiteral("Regular"),        QStringLiteral("Hidden"),
        QStringLiteral("Regular/Hidden"), QStringLiteral("Close"), QStringLiteral("High/Low"),    QStringLiteral("Previous"),
        QStringLiteral("Recent"),   QStringLiteral("Until First Touch"), QStringLiteral("Until Filled"),
        QStringLiteral("3 Candles (Fixed)")};
    return texts;
}

QString StudySettings::label(const QString &key)
{
    QString out;
    for (QChar c : key) {
        // Only ASCII capitals start a new word, so "dedupePct" becomes "Dedupe Pct". The key is
        // expected to begin in lower case, as a capital there would get a space in front too.
        if (c >= u'A' && c <= u'Z')
            out += u' ';
        out += c;
    }
    // An empty key has no first letter to raise and gives an empty label.
    if (!out.isEmpty())
        out[0] = out[0].toUpper();
    return out;
}

// m_order is computed from m_defaults, so m_defaults must stay declared before it in the class:
// members are initialised in the order of their declaration, not of this list.
StudySettings::StudySettings(QString title, QJsonObject current, QJsonObject defaults, QStringList order, QWidget *parent)
    : QDialog(parent)
    , m_defaults(std::move(defaults))
    , m_order(orderedKeys(m_defaults, order))
    , m_values(std::move(current))
{
    setObjectName(QStringLiteral("study-settings"));
    setWindowTitle(title);
    setModal(true);
    if (parent)
        installDezTheme(this, dezThemeOf(parent));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 20, 24, 16);
    outer->setSpacing(12);
    outer->addWidget(new DezText(title, TextRole::titleLarge, this));
    auto *holder = new QWidget;
    m_column = new QVBoxLayout(holder);
    m_column->setContentsMargins(0, 0, 16, 0);
    // Stays last in the column: build() inserts the form at index 0, above it, so a short form
    // sits at the top.
    m_column->addStretch(1);
    auto *scroll = transparentScrollArea(holder, this);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 520 is the fixed width build() gives the form and 16 is the right margin of m_column; the
    // numbers change together.
    scroll->setFixedWidth(520 + 16);
    outer->addWidget(scroll, 1);
    m_scroll = scroll;

    auto *actions = new QHBoxLayout;
    auto *reset = new QPushButton(QStringLiteral("Reset chart defaults"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *applyButton = new QPushButton(QStringLiteral("Apply to chart"), this);
    reset->setObjectName(QStringLiteral("study-reset"));
    cancel->setObjectName(QStringLiteral("study-cancel"));
    applyButton->setObjectName(QStringLiteral("study-apply"));
    setKitButtonLook(reset, KitButtonLook::text);
    setKitButtonLook(cancel, KitButtonLook::text);
    setKitButtonLook(applyButton, KitButtonLook::filled);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter in a text input would
    // then click one of them.
    for (QPushButton *button : {reset, cancel, applyButton})
        button->setAutoDefault(false);
    actions->addWidget(reset);
    actions->addStretch(1);
    actions->addWidget(cancel);
    actions->addWidget(applyButton);
    outer->addLayout(actions);
    connect(reset, &QPushButton::clicked, this, &StudySettings::resetDefaults);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(applyButton, &QPushButton::clicked, this, &StudySettings::apply);
    // finished follows accept() as well as reject(), and apply() fills m_answer before accepting,
    // so answer() is settled when this goes out.
    connect(this, &QDialog::finished, this, [this] { Q_EMIT answered(); });
    build();
}

void StudySettings::build()
{
    if (m_form) {
        m_column->removeWidget(m_form);
        m_form->deleteLater();
    }
    // These hold plain pointers to controls of the old form, which is about to be deleted, so
    // nothing in them is kept.
    m_switches.clear();
    m_choices.clear();
    m_inputs.clear();
    m_errors.clear();
    m_form = new QWidget;
    m_form->setFixedWidth(520);
    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *note = new DezText(QStringLiteral("These settings change this chart view. Saved Bot rules stay as reviewed."),
                             TextStyle{12, 400}, m_form);
    note->setColour(QColor::fromRgba(kGrey));
    column->addWidget(note);

    for (const QString &key : std::as_const(m_order)) {
        const QJsonValue fallback = m_defaults.value(key);
        // Each control is named by its key and the reset count, so a reset gives it fresh content.
        const QString identity = key + u':' + QString::number(m_resetCount);
        if (fallback.isBool()) {
            auto *toggle = new QCheckBox(label(key), m_form);
            toggle->setObjectName(identity);
            // Only a real true switches it on; a text such as "yes" or a missing key shows off.
            // The signal is connected afterwards, so showing the value does not rewrite it in
            // m_values.
            toggle->setChecked(m_values.value(key) == QJsonValue(true));
            connect(toggle, &QCheckBox::toggled, this, [this, key](bool on) { m_values.insert(key, on); });
            column->addWidget(toggle);
            m_switches.insert(key, toggle);
            continue;
        }
        column->addSpacing(12);
        column->addWidget(new DezText(label(key), TextStyle{12, 500}, m_form));
        if (fallback.isString()) {
            auto *box = new QComboBox(m_form);
            box->setObjectName(identity);
            // A key missing from the current settings shows its default, but the default enters
            // m_values only when the member picks a text.
            const QString now = shownText(m_values.contains(key) ? m_values.value(key) : fallback);
            // The current value goes first so that it is the selected one, and the loop skips it:
            // "Swing" gives 21 entries, the offered "BOS" 20.
            QStringList choices{now};
            for (const QString &text : offeredTexts()) {
                if (!choices.contains(text))
                    choices.append(text);
            }
            box->addItems(choices);
            connect(box, &QComboBox::textActivated, this, [this, key](const QString &text) { m_values.insert(key, text); });
            column->addWidget(box);
            m_choices.insert(key, box);
            continue;
        }
        // Numbers, nulls and other kinds end here. What is typed stays in the field until apply(),
        // so a reset drops it.
        auto *field = new QLineEdit(shownText(m_values.contains(key) ? m_values.value(key) : fallback), m_form);
        field->setObjectName(identity);
        field->setInputMethodHints(fallback.isDouble() ? Qt::ImhFormattedNumbersOnly : Qt::ImhNone);
        auto *error = new DezText(QString(), TextStyle{11, 400}, m_form);
        error->setColour(QColor::fromRgba(kError));
        error->hide();
        column->addWidget(field);
        column->addWidget(error);
        m_inputs.insert(key, field);
        m_errors.insert(key, error);
    }
    m_column->insertWidget(0, m_form);
    // Tall enough for the whole form and its messages up to a screenful; longer forms scroll.
    m_scroll->setMinimumHeight(int(std::min<qsizetype>(m_form->sizeHint().height() + 8 + 18 * m_inputs.size(), 480)));
}

void StudySettings::resetDefaults()
{
    // Replaces the whole object, so keys that came with the current settings but have no default
    // go too. Nothing is answered yet; the member still has to apply.
    m_values = m_defaults;
    // Raised before build(), which puts the count into the names: "profileBins:0" becomes
    // "profileBins:1".
    ++m_resetCount;
    build();
}

QString StudySettings::inputError(const QString &key) const
{
    const DezText *error = m_errors.value(key);
    // isHidden() looks at the message's own flag, so a message set by apply() counts even while
    // the dialog is not on screen.
    return error && !error->isHidden() ? error->text() : QString();
}

std::optional<QString> StudySettings::check(const QString &key, const QString &text) const
{
    const QJsonValue fallback = m_defaults.value(key);
    if (fallback.isDouble()) {
        // The default decides whether fractions are allowed: "2.5" is refused beside a default of
        // 50 and accepted beside 1.5.
        const bool whole = isJsonInteger(fallback);
        bool ok = false;
        const double n = text.trimmed().toDouble(&ok);
        const Limits range = limits(key);
        if (!ok || !std::isfinite(n) || n > range.highest || n < range.lowest || (whole && n != std::round(n)))
            return QStringLiteral("Enter a valid ") + (whole ? QStringLiteral("whole number") : QStringLiteral("number"))
                   + u'.';
        return std::nullopt;
    }
    if (text.trimmed().isEmpty() || text.size() > 80)
        return QStringLiteral("Enter up to 80 characters.");
    return std::nullopt;
}

QJsonValue StudySettings::stored(const QString &key, const QString &text) const
{
    // Relies on check() having passed the text. Plain digits become a JSON integer even where the
    // default is a fraction: for a default of 1.5, "3" is stored as 3 and "2.5" as 2.5.
    const QString trimmed = text.trimmed();
    if (!m_defaults.value(key).isDouble())
        return trimmed;
    static const QRegularExpression wholeText(QRegularExpression::anchoredPattern(QStringLiteral("[+-]?[0-9]+")));
    bool ok = false;
    if (wholeText.match(trimmed).hasMatch()) {
        const qint64 n = trimmed.toLongLong(&ok);
        if (ok)
            return n;
    }
    return trimmed.toDouble();
}

bool StudySettings::apply()
{
    bool good = true;
    // Goes on after a failure so that all messages show at once; a good text clears the message of
    // an earlier try.
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it) {
        const auto message = check(it.key(), it.value()->text());
        DezText *error = m_errors.value(it.key());
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
        good = good && !message;
    }
    // Nothing has been stored so far, so a refused try leaves m_values alone and the dialog open.
    if (!good)
        return false;
    for (auto it = m_inputs.cbegin(); it != m_inputs.cend(); ++it)
        m_values.insert(it.key(), stored(it.key(), it.value()->text()));
    // Must precede accept(), which emits finished and through it answered(), whose receivers read
    // this.
    m_answer = m_values;
    accept();
    return true;
}

QCoro::Task<std::optional<QJsonObject>> StudySettings::ask(QWidget *parent, QString title, QJsonObject current,
                                                           QJsonObject defaults, QStringList order)
{
    auto *dialog = new StudySettings(std::move(title), std::move(current), std::move(defaults), std::move(order), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Has no parent, so it outlives the dialog; the coroutine releases it at the end.
    auto *answer = new StudyAnswer;
    connect(dialog, &StudySettings::answered, answer, [answer, dialog] { answer->give(dialog->answer()); });
    // Covers a dialog deleted along with its parent, which never finishes. It captures only the
    // answer, since the dialog is being destroyed by then.
    connect(dialog, &QObject::destroyed, answer, [answer] { answer->give(std::nullopt); });
    dialog->open();
    // Waiting for a signal that has already gone out would never end.
    if (!answer->given)
        co_await qCoro(answer, &StudyAnswer::done);
    std::optional<QJsonObject> values = answer->values;
    answer->deleteLater();
    co_return values;
}

} // namespace dez::terminal

#include "moc_study_settings.cpp"
#include "study_settings.moc"
