/*
 * Supplies the widgets and number helpers the settings pages are built from. SettingField keeps a
 * hint and an optional message and derives its one note line from both, so every change to either
 * goes through setMessage. The typed-number functions turn input text into numbers, and
 * numberValue then picks the JSON form for the result. The title bar and card builders return
 * widgets without a parent, so the caller has to place them in a layout or otherwise own them.
 */
#include "kelvaro_workspace/ui/bots/settings_fields.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {
constexpr char32_t kBackGlyph = 0xE5C4; // arrow_back
constexpr double kLargestWhole = 9007199254740992.0; // 2^53: every whole double up to it is exact
} // namespace

// The input and note are created without a parent; adding them to the layout installed on this
// widget hands them over, so they are deleted with the field. Child names are built from the key:
// "risk" gives "risk:input", "risk:note" and "risk:label".
SettingField::SettingField(const QString &label, const QString &text, const QString &key, QWidget *parent)
    : QWidget(parent)
    , m_input(new QLineEdit(text))
    , m_note(new DezText(QString(), TextRole::bodySmall))
{
    setObjectName(key);
    m_input->setObjectName(key + QStringLiteral(":input"));
    m_note->setObjectName(key + QStringLiteral(":note"));
    m_note->setMuted(true);
    m_note->hide();
    auto *caption = new DezText(label, TextRole::labelLarge);
    caption->setMuted(true);
    caption->setObjectName(key + QStringLiteral(":label"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(caption);
    layout->addWidget(m_input);
    layout->addWidget(m_note);
}

QString SettingField::text() const
{
    return m_input->text();
}

void SettingField::setHint(const QString &hint)
{
    m_hint = hint;
    // Runs the current message through again, so an error on show stays and the new hint appears
    // once that error is cleared.
    setMessage(m_message);
}

void SettingField::setMessage(const std::optional<QString> &message)
{
    m_message = message;
    if (message) {
        m_note->setText(*message);
        m_note->setColour(argb(dezThemeOf(this).scheme.error));
    } else {
        m_note->setText(m_hint);
        m_note->clearColour();
        m_note->setMuted(true);
    }
    // Visibility follows the resulting text: no message and no hint leaves no empty line, and a
    // message that is present but empty hides the note too.
    m_note->setVisible(!m_note->text().isEmpty());
}

std::optional<double> typedNumber(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

std::optional<qint64> typedWholeNumber(const QString &text)
{
    bool ok = false;
    // Digits only, unlike typedNumber: "1e3" and "5.0" give none, as does a value beyond 64 bits.
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QJsonValue numberValue(double n)
{
    // 3.0 is stored as the integer 3 and 2.5 stays a double. The bound also keeps the cast within
    // qint64: 1e300 is whole, but goes out as a double.
    if (std::floor(n) == n && std::fabs(n) <= kLargestWhole)
        return QJsonValue(qint64(n));
    return QJsonValue(n);
}

QWidget *settingsTitleBar(const QString &title, const QString &key, std::function<void()> onBack, QWidget *trailing)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 16, 6);
    auto *back = new QToolButton;
    back->setObjectName(key + QStringLiteral("-back"));
    back->setAutoRaise(true);
    back->setIcon(glyphIcon(kBackGlyph, 20, dezThemeOf(bar).primary(), IconFont::material));
    back->setToolTip(QStringLiteral("Back"));
    // Using bar as the context ends the connection with the bar. An empty onBack makes the click
    // do nothing.
    QObject::connect(back, &QToolButton::clicked, bar, [onBack] {
        if (onBack)
            onBack();
    });
    row->addWidget(back);
    auto *heading = new DezText(title, TextRole::titleLarge);
    heading->setObjectName(key + QStringLiteral("-title"));
    // The stretch gives the heading the spare width, which pushes the trailing widget to the right
    // edge.
    row->addWidget(heading, 1);
    if (trailing)
        row->addWidget(trailing);
    return bar;
}

GlassCard *settingsCard(QWidget *content, double padding, double radius)
{
    auto *card = new GlassCard(content);
    card->setPadding(padding);
    card->setRadius(radius);
    return card;
}

} // namespace dez

#include "moc_settings_fields.cpp"
