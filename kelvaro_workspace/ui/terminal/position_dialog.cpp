/*
 * Asks the member for the details of a position change in a modal dialog and hands the choice back
 * through a coroutine. The action in the start values decides which fields are built, and the
 * review handler reads back just those. A small answer object joins the dialog's signals to the
 * waiting coroutine: review, cancel, closing and destruction end in it, and the first of them
 * counts. A refused close share gives no answer, so the wait goes on.
 */
#include "kelvaro_workspace/ui/terminal/position_dialog.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/core/terminal/ticket_checks.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QComboBox>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {

// Carries one answer from the dialog to the coroutine. It has no parent, so it outlives the
// dialog; the coroutine deletes it after reading the choice.
class PositionAnswer : public QObject {
    Q_OBJECT
public:
    void give(std::optional<PositionChoice> choice)
    {
        // Accepting the dialog also emits finished, and its deletion emits destroyed; both then
        // give none, which must not replace the choice already stored.
        if (m_given)
            return;
        m_given = true;
        // Stored before the signal, since the waiting coroutine may read choice() while the signal
        // is still being emitted.
        m_choice = choice;
        Q_EMIT answered();
    }
    std::optional<PositionChoice> choice() const { return m_choice; }

Q_SIGNALS:
    void answered();

private:
    bool m_given = false;
    std::optional<PositionChoice> m_choice;
};

QLineEdit *numberField(QVBoxLayout *column, const QString &label, const QString &name, const QString &text)
{
    column->addWidget(new DezText(label, TextRole::labelLarge));
    auto *field = new QLineEdit(text);
    field->setObjectName(name);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    column->addWidget(field);
    return field;
}

// A blank text counts as 0; a text that is no number gives none.
std::optional<double> price(const QString &text)
{
    if (text.trimmed().isEmpty())
        return 0.0;
    return ticketNumber(text);
}

} // namespace

QCoro::Task<std::optional<PositionChoice>> askPositionChange(QWidget *context, PositionDialogStart start)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("position-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(start.title);
    dialog->setModal(true);
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMinimumWidth(380);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(10);
    column->addWidget(new DezText(start.title, TextRole::titleLarge));
    column->addWidget(new DezText(start.text, TextRole::bodyMedium));

    // Any other action gets neither kind of field, just its title, text and buttons. Fields that
    // are not built stay null, and the review handler tests for that.
    const bool protecting = start.action == u"modify" || start.action == u"breakeven";
    const bool closing = start.action == u"close" || start.action == u"partial";
    QLineEdit *stop = nullptr;
    QLineEdit *target = nullptr;
    QLineEdit *share = nullptr;
    QComboBox *allowance = nullptr;
    if (protecting) {
        stop = numberField(column, QStringLiteral("Stop loss"), QStringLiteral("position-stop"), start.stop);
        target = numberField(column, QStringLiteral("Take profit"), QStringLiteral("position-target"), start.target);
    }
    if (start.action == u"partial")
        share = numberField(column, QStringLiteral("Close current volume · %"), QStringLiteral("position-share"), start.share);
    if (closing) {
        column->addWidget(new DezText(QStringLiteral("Close execution allowance"), TextRole::labelLarge));
        allowance = new QComboBox;
        allowance->setObjectName(QStringLiteral("position-allowance"));
        for (int points : {20, 100, 500, 1000})
            allowance->addItem(QString::number(points) + QStringLiteral(" broker points"), points);
        // findData gives -1 for an allowance that is not listed: 250 ends at index 0, which is 20
        // points.
        allowance->setCurrentIndex(std::max(0, allowance->findData(start.allowance)));
        column->addWidget(allowance);
    }
    if (start.action == u"close")
        column->addWidget(new DezText(QStringLiteral("A fresh broker review is required before closing the whole position."),
                                      TextRole::bodySmall));
    auto *problem = new DezText(QString(), TextRole::bodySmall);
    problem->setObjectName(QStringLiteral("position-dialog-error"));
    problem->setColour(argb(tone::lossRed), true);
    problem->hide();
    column->addWidget(problem);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("position-cancel"));
    setKitButtonLook(cancel, KitButtonLook::text);
    auto *review = new QPushButton(QStringLiteral("Review with broker"));
    review->setObjectName(QStringLiteral("position-review"));
    setKitButtonLook(review, KitButtonLook::filled);
    // Without this, Enter in a price field would press a button of the dialog.
    cancel->setAutoDefault(false);
    review->setAutoDefault(false);
    buttons->addWidget(cancel);
    buttons->addWidget(review);
    column->addLayout(buttons);

    auto *answer = new PositionAnswer;
    QObject::connect(review, &QPushButton::clicked, dialog, [=] {
        PositionChoice choice;
        if (share) {
            const QString refused = closeShareError(share->text());
            if (!refused.isEmpty()) {
                problem->setText(refused);
                problem->show();
                return; // nothing is asked of the broker for a share outside 0..100
            }
            choice.share = *ticketNumber(share->text());
        }
        // A blank stop becomes 0 and unreadable text becomes none, so the two stay distinct in the
        // choice. Values whose field was not built keep the defaults of PositionChoice.
        if (stop)
            choice.stop = price(stop->text());
        if (target)
            choice.target = price(target->text());
        if (allowance)
            choice.allowance = allowance->currentData().toInt();
        // Given before accept(), whose finished signal would otherwise answer none first.
        answer->give(choice);
        dialog->accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, answer, [answer](int) { answer->give(std::nullopt); });
    // Covers a dialog deleted along with its window, where the coroutine could otherwise wait for
    // ever.
    QObject::connect(dialog, &QObject::destroyed, answer, [answer] { answer->give(std::nullopt); });
    dialog->open();
    co_await qCoro(answer, &PositionAnswer::answered);
    const std::optional<PositionChoice> choice = answer->choice();
    // Deferred because the coroutine may be running inside this object's own signal.
    answer->deleteLater();
    co_return choice;
}

} // namespace dez

#include "position_dialog.moc"
