/*
 * Builds a modal dialog, opens it without blocking and suspends the coroutine until one answer
 * arrives. The buttons, the closing of the dialog and its destruction all lead to a ConfirmAnswer,
 * which passes on the first result and drops the rest.
 */
#include "kelvaro_workspace/ui/tools/confirm_action.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>


namespace dez {

namespace {
// Tells the answer once, also when the dialog goes with its window before it was answered.
class ConfirmAnswer : public QObject {
    Q_OBJECT
public:
    // Accepting gives true through finished; the dialog is then deleted on close and destroyed
    // gives false, which this flag discards.
    void give(bool confirmed)
    {
        if (m_given)
            return;
        m_given = true;
        Q_EMIT answered(confirmed);
    }

Q_SIGNALS:
    void answered(bool confirmed);

private:
    bool m_given = false;
};
} // namespace

QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString text, QString button)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("confirmAction"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    dialog->setModal(true);
    // The theme comes from the context, which may differ from that of its window.
    if (window)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMinimumWidth(360);

    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    auto *heading = new DezText(title, TextRole::titleLarge, dialog);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    column->addWidget(heading);
    auto *scroll = new QScrollArea(dialog);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new DezText(text, TextRole::bodyMedium);
    body->setObjectName(QStringLiteral("confirmText"));
    scroll->setWidget(body);
    scroll->setMaximumHeight(360);
    column->addWidget(scroll, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("confirmCancel"));
    setKitButtonLook(cancel, KitButtonLook::text);
    auto *confirm = new QPushButton(button, dialog);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    setKitButtonLook(confirm, KitButtonLook::filled);
    // With no default button and no automatic one, Enter does not press either button by itself,
    // so confirming takes a deliberate choice.
    confirm->setDefault(false);
    cancel->setAutoDefault(false);
    confirm->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);

    // Let go from the event loop: the coroutine resumes inside the answer's own signal.
    auto *raw = new ConfirmAnswer;
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, raw, [raw](int result) { raw->give(result == QDialog::Accepted); });
    // A window that is deleted takes its child dialog along without finished being emitted;
    // without this connection the coroutine would wait forever.
    QObject::connect(dialog, &QObject::destroyed, raw, [raw] { raw->give(false); });
    // open() returns at once, unlike exec(), so the wait below begins before a click can be
    // handled.
    dialog->open();
    const bool confirmed = co_await qCoro(raw, &ConfirmAnswer::answered);
    raw->deleteLater();
    co_return confirmed;
}

} // namespace dez

#include "confirm_action.moc"
