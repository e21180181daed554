/*
 * Asks for one line of text in a window-modal dialog and hands it back through a coroutine, so the
 * event loop keeps running while the user types. Cancelling, or losing the window, gives no value.
 */
#include "kelvaro_workspace/ui/kit/text_prompt.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include <QCoroSignal>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

QCoro::Task<std::optional<QString>> promptText(QWidget *context, QString title, QString label, PromptKeyboard keyboard,
                                               QString value)
{
    // On the heap: the window may close, and take the dialog with it, while the member types.
    QPointer<QDialog> dialog = new QDialog(context ? context->window() : nullptr);
    dialog->setObjectName(QStringLiteral("text-prompt"));
    // The field is read after the dialog has closed, so closing must not delete it; deleteLater()
    // below does that.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setWindowTitle(title);
    dialog->setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(dialog);
    auto *heading = new QLabel(title, dialog);
    heading->setTextFormat(Qt::PlainText);
    QFont face = heading->font();
    face.setBold(true);
    heading->setFont(face);
    column->addWidget(heading);
    auto *field = new QLineEdit(value, dialog);
    field->setObjectName(QStringLiteral("text-prompt-field"));
    field->setPlaceholderText(label);
    field->setAccessibleName(label);
    // This is only a hint for the input method and checks nothing, so the caller has to validate
    // the text and its range.
    if (keyboard == PromptKeyboard::number)
        field->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *asked = new QLabel(label, dialog);
    asked->setTextFormat(Qt::PlainText);
    column->addWidget(asked);
    column->addWidget(field);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Ok, dialog);
    column->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    field->setFocus();
    dialog->open();
    const std::optional<int> result = co_await dialogResult(dialog);
    // If the dialog is gone, so is its child field, so this test must come before the field is
    // read.
    if (!dialog)
        co_return std::nullopt;
    const QString text = field->text();
    dialog->deleteLater();
    // An empty result also differs from Accepted and gives no value. OK on an empty field gives an
    // empty string, which is not the same.
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return text;
}

} // namespace dez
