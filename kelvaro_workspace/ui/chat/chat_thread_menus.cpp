/*
 * Shows the menu for a message and the dialog for reporting it, then carries out what the member
 * picked. Both are opened without blocking: the coroutine waits for them to close and then reads
 * the choice from shared values that their handlers wrote, which stay valid after the widgets are
 * deleted. Reactions, removals and reports run through tell, which turns their outcome into a
 * notice if the view is still there. The thread can change while a menu or dialog is open, so the
 * view and its thread are checked again after the wait.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"


#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_media_files.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/chat/chat_video.h"
#include "kelvaro_workspace/core/chat/chat_photo.h"
#include "kelvaro_workspace/core/chat/chat_voice_player.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "platform/clipboard_text.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"
#include "kelvaro_workspace/ui/chat/chat_attachments.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_thread_parts.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QEasingCurve>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QRegularExpression>
#include <QTextDocument>
#include <QtConcurrent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {

const QString kReportSent = QStringLiteral("Report sent to the Kelvaro team.");

// Takes the words by value because openMenu starts it detached and does not wait; the text has to
// live in the coroutine.
QCoro::Task<> copyWords(QString words)
{
    try {
        co_await clipboardText().write(words);
    } catch (const std::exception &) {
        // The clipboard keeps what it held; there is nothing for the member to do about it.
    }
}


} // namespace

// Waits for an action and reports on it. Text in the outcome is shown as it is; an empty outcome
// counts as success and shows the success text if one was given. A report passes kReportSent,
// while a reaction or removal passes none and so succeeds silently.
QCoro::Task<> ChatThreadView::tell(QPointer<ChatThreadView> self, QCoro::Task<std::optional<QString>> action,
                                   std::optional<QString> success)
{
    const std::optional<QString> outcome = co_await std::move(action);
    if (!self)
        co_return;
    if (outcome)
        self->notice(*outcome);
    else if (success)
        self->notice(*success);
}

QCoro::Task<> ChatThreadView::react(ChatMessage message, QString emoji)
{
    // Asked again although the menu offers reactions just to those who can write: that may have
    // changed while the menu was open.
    if (!m_thread || !m_thread->canWrite())
        co_return;
    // Makes the reaction a toggle. If the member already has this emoji on the message, mine is
    // true and false is passed on; another member's same emoji leaves mine false, so true is
    // passed.
    const bool mine = std::any_of(message.reactions.cbegin(), message.reactions.cend(),
                                  [&emoji](const ChatReaction &r) { return r.emoji == emoji && r.mine; });
    co_await tell(QPointer(this), m_thread->react(message, emoji, !mine));
}

// Shows the menu for the message with this seq and acts on the choice once it has closed. An
// unknown or deleted message gets no menu.
QCoro::Task<> ChatThreadView::openMenu(qint64 seq, QPoint globalPosition)
{
    if (!m_thread)
        co_return;
    const ChatMessage *found = m_thread->messageAt(seq);
    if (!found || found->deleted)
        co_return;
    // A copy, because the pointer belongs to the thread, which may change its messages during the
    // waits below.
    const ChatMessage message = *found;
    const QPointer<ChatThreadView> self(this);
    ChatController *chat = controller();
    const QString me = myId();
    // Without the check for an empty id, a message with an empty sender would count as the
    // member's own while the id is unknown.
    const bool mine = !me.isEmpty() && message.sender == me;
    const bool team = chat && chat->me() && chat->me()->profile.team;
    const bool writable = m_thread->canWrite();

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chat-message-menu"));
    // Shared by the handlers and this coroutine. It stays empty when the menu is closed without a
    // choice.
    auto chosen = std::make_shared<QString>();
    if (writable) {
        auto *quick = new QWidget(menu);
        quick->setObjectName(QStringLiteral("chat-menu-reactions"));
        auto *row = new QHBoxLayout(quick);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(2);
        // At most six reactions; a shorter list is shown whole.
        const QStringList reactions = chat ? chat->reactions().mid(0, 6) : QStringList();
        for (const QString &emoji : reactions) {
            auto *button = new QToolButton(quick);
            button->setObjectName(QStringLiteral("chat-menu-reaction"));
            button->setText(emoji);
            button->setAutoRaise(true);
            button->setStyleSheet(QStringLiteral("QToolButton { font-size: 22px; }"));
            // A button inside a widget action does not trigger the menu by itself, so the click
            // stores the choice and closes the menu by hand.
            connect(button, &QToolButton::clicked, menu, [menu, chosen, emoji] {
                *chosen = QStringLiteral("react:") + emoji;
                menu->close();
            });
            row->addWidget(button);
        }
        auto *holder = new QWidgetAction(menu);
        holder->setDefaultWidget(quick);
        menu->addAction(holder);
    }
    const auto entry = [menu, chosen](const QString &label, const QString &value) {
        QAction *action = menu->addAction(label);
        action->setData(value);
        QObject::connect(action, &QAction::triggered, menu, [chosen, value] { *chosen = value; });
    };
    if (writable)
        entry(QStringLiteral("Reply"), QStringLiteral("reply"));
    if (!message.words().isEmpty())
        entry(QStringLiteral("Copy text"), QStringLiteral("copy"));
    // Members may remove their own messages, and the team also those of others, but just in a
    // room. A team member looking at someone else's message outside a room gets Report without
    // Remove.
    if (mine || (team && m_thread->room()))
        entry(QStringLiteral("Remove message"), QStringLiteral("remove"));
    if (!mine)
        entry(QStringLiteral("Report"), QStringLiteral("report"));
    // Returns at once, unlike exec, so the event loop keeps running and the wait below is what
    // holds the coroutine.
    menu->popup(globalPosition);
    // The menu is a child of the view and may be destroyed with it during the wait; otherwise it
    // has to be deleted here, since closing just hides it.
    const QPointer<QMenu> shownMenu(menu);
    co_await chatMenuClosed(menu);
    if (shownMenu)
        shownMenu->deleteLater();
    // A chosen entry is told right after the menu hid.
    QTimer turn;
    // A zero timeout gives the event loop one turn. Read any earlier, chosen could still be empty
    // and the pick would be lost.
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (!self || !self->m_thread || chosen->isEmpty())
        co_return;
    const QString choice = *chosen;
    if (choice.startsWith(u"react:")) {
        // Skips the six characters of the prefix: "react:" followed by an emoji gives the emoji
        // alone.
        co_await self->react(message, choice.mid(6));
    } else if (choice == u"reply") {
        // Looks the message up again instead of using the copy, so that a reply is not started to
        // a message deleted while the menu was open, and quotes its present state.
        const ChatMessage *held = self->m_thread->messageAt(message.seq);
        if (held && !held->deleted && self->m_thread->canWrite()) {
            self->m_reply = *held;
            self->rebuildBottom();
            self->m_compose->setFocus();
        }
    } else if (choice == u"copy") {
        // Not waited for: the copy needs nothing from the view.
        startDetached(copyWords(message.words()));
    } else if (choice == u"remove") {
        co_await tell(self, self->m_thread->remove(message));
    } else if (choice == u"report") {
        co_await self->report(message);
    }
}

// Asks for a reason and an optional note, then sends the report. Cancelling or closing the dialog
// sends nothing.
QCoro::Task<> ChatThreadView::report(ChatMessage message)
{
    ChatController *chat = controller();
    QStringList reasons = chat ? chat->reportReasons() : QStringList();
    // Keeps the list from being empty, which constFirst below relies on, and gives the member at
    // least one reason to pick.
    if (reasons.isEmpty())
        reasons = {QStringLiteral("other")};
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("chat-report-dialog"));
    dialog->setWindowTitle(QStringLiteral("Report this message"));
    dialog->setFixedWidth(360);
    // The dialog deletes itself when closed, so the reason, the note and the acceptance are kept
    // in shared values outside it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 18, 20, 14);
    column->setSpacing(10);
    auto *title = new DezText(QStringLiteral("Report this message"), TextRole::titleMedium, dialog);
    title->setWeight(700);
    column->addWidget(title);
    auto *about = new DezText(QStringLiteral("The Kelvaro team sees this message and a few around it. The member is not told who reported it."),
                              TextRole::bodyMedium, dialog);
    about->setMuted(true);
    column->addWidget(about);
    // Starts as the first reason, whose button is checked below, so a report sent without touching
    // the buttons still has one.
    auto reason = std::make_shared<QString>(reasons.constFirst());
    auto *group = new QButtonGroup(dialog);
    for (const QString &code : reasons) {
        auto *choice = new QRadioButton(chatReportReasonLabel(code), dialog);
        choice->setObjectName(QStringLiteral("chat-report-reason-") + code);
        choice->setChecked(code == *reason);
        group->addButton(choice);
        // Changing the choice fires toggled on two buttons, the one switched off and the one
        // switched on; just the second may write the reason.
        connect(choice, &QRadioButton::toggled, dialog, [reason, code](bool on) {
            if (on)
                *reason = code;
        });
        column->addWidget(choice);
    }
    auto *noteLabel = new DezText(QStringLiteral("Anything to add (optional)"), TextRole::labelLarge, dialog);
    column->addWidget(noteLabel);
    auto *note = new QPlainTextEdit(dialog);
    note->setObjectName(QStringLiteral("chat-report-note"));
    // Room for two lines of text plus 14 pixels: a line spacing of 17 gives 48.
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 14);
    // Limits the note to 500 characters by cutting the end: pasting 620 removes the last 120. The
    // cut fires textChanged again, but the size is then 500 and the handler returns.
    connect(note, &QPlainTextEdit::textChanged, note, [note] {
        if (note->toPlainText().size() <= 500)
            return;
        QTextCursor cut(note->document());
        cut.setPosition(500);
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    });
    column->addWidget(note);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = textButton(QStringLiteral("Cancel"), KitButtonLook::text, QStringLiteral("chat-report-cancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *sendButton = textButton(QStringLiteral("Send report"), KitButtonLook::filled, QStringLiteral("chat-report-send"), dialog);
    auto noteText = std::make_shared<QString>();
    // Reads the note before accepting, while the editor surely still exists. A note of blanks
    // alone becomes empty.
    connect(sendButton, &QPushButton::clicked, dialog, [dialog, note, noteText] {
        *noteText = note->toPlainText().trimmed();
        dialog->accept();
    });
    buttons->addWidget(sendButton);
    column->addLayout(buttons);
    // Set by the accepted signal alone, so Cancel and the window's close button both leave it
    // false.
    auto accepted = std::make_shared<bool>(false);
    connect(dialog, &QDialog::accepted, dialog, [accepted] { *accepted = true; });
    const QPointer<ChatThreadView> self(this);
    // Blocks input to the window behind the dialog, while open returns at once and the coroutine
    // waits for the close.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await chatDialogClosed(dialog);
    if (!*accepted || !self || !self->m_thread)
        co_return;
    co_await tell(self, self->m_thread->report(message, *reason, *noteText), kReportSent);
}


} // namespace dez
