/*
 * Builds the labels, buttons, panels and dialog the Tressane screens share, and turns numbers and
 * JSON values into the text they show. The builders name each widget they create and give it to
 * the parent passed in, which then owns it. fact() and closeDialog() make their lines through
 * text(), so those lines carry an accessible name too. Nothing is kept between calls.
 */
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_shadow.h"

#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QProgressBar>
#include <QFrame>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez::tressane_view {

QString plain(const QJsonValue &value)
{
    if (value.isDouble())
        return QString::number(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QString();
}

QString real(double value)
{
    QString shown = QString::number(value, 'f', QLocale::FloatingPointShortest);
    // The shortest form of a whole number has no point: 3 arrives as "3" and leaves as "3.0",
    // while 0.25 stays as it is.
    if (!shown.contains(u'.'))
        shown += QStringLiteral(".0");
    return shown;
}

QString fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

DezText *text(const QString &value, TextRole role, QWidget *parent, const QString &name)
{
    auto *shown = new DezText(value, role, parent);
    shown->setObjectName(name.isEmpty() ? QStringLiteral("tressane-text") : name);
    shown->setAccessibleName(value);
    return shown;
}

QWidget *fact(const QString &label, const QString &value, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("tressane-fact"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto *top = text(label, TextRole::labelSmall, box, QStringLiteral("fact-label"));
    top->setMuted(true);
    column->addWidget(top);
    auto *below = text(value, TextRole::bodyMedium, box, QStringLiteral("fact-value"));
    below->setWeight(600);
    column->addWidget(below);
    return box;
}

QPushButton *button(const QString &label, char32_t glyph, const QString &name, QWidget *parent)
{
    // A button reads "&" as the mark of its shortcut letter: "Review & Start" showed "Review _Start".
    auto *pressed = new QPushButton(QString(label).replace(u'&', QStringLiteral("&&")), parent);
    pressed->setObjectName(name);
    // A glyph of 0 leaves the button without an icon. The colour is read from the palette once,
    // here, and does not follow later palette changes.
    if (glyph)
        pressed->setIcon(glyphIcon(glyph, 18, pressed->palette().buttonText().color(), IconFont::material));
    return pressed;
}

QCheckBox *checkBox(const QString &label, const QString &name, QWidget *parent)
{
    auto *box = new QCheckBox(label, parent);
    box->setObjectName(name);
    return box;
}

QWidget *card(QColor colour, QWidget *parent, const QString &name)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(name.isEmpty() ? QStringLiteral("tressane-card") : name);
    // Replaces any alpha the caller's colour had; HexArgb below carries it into the style sheet.
    colour.setAlphaF(0.92);
    // Selecting by object name keeps this look off labels and frames placed inside; a panel
    // renamed later would lose it.
    panel->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid white; border-radius: 18px; }")
                             .arg(panel->objectName(), colour.name(QColor::HexArgb)));
    castKitSoftShadow(panel, 18);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(18, 16, 18, 16);
    column->setSpacing(10);
    return panel;
}

QWidget *progressLine(QWidget *parent)
{
    auto *progress = new QProgressBar(parent);
    progress->setObjectName(QStringLiteral("tressane-progress"));
    // An empty range from 0 to 0 puts the bar in its busy state, so no value is ever set.
    progress->setRange(0, 0);
    progress->setTextVisible(false);
    progress->setMaximumHeight(4);
    return progress;
}

void closeDialog(QWidget *parent, const QString &name, const QString &title, const QString &text)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(name);
    // open() returns at once, so the dialog lives on the heap past this call and deletes itself on
    // closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    // The parameter text hides the function of that name, hence the qualified call.
    column->addWidget(tressane_view::text(title, TextRole::titleMedium, dialog, QStringLiteral("dialog-title")));
    column->addWidget(tressane_view::text(text, TextRole::bodyMedium, dialog, QStringLiteral("dialog-text")));
    auto *buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    dialog->open();
}

} // namespace dez::tressane_view
