/*
 * Shows reported messages and blocked members in popups that share one dialog for loading, failing
 * and retrying. A loader coroutine fetches the records and returns a ChatLoadedList, whose content
 * function builds the rows; read() stores it and build() swaps the one widget on show for a
 * spinner, an error, an empty text or those rows. A row's action runs detached and reports back
 * through reload() or fail(). The dialog can close during any of these waits, so code that resumes
 * afterwards reaches it through a QPointer and checks that first.
 */
#include "kelvaro_workspace/ui/chat/chat_moderation_dialogs.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_records.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace dez {

namespace {

// Used when the controller is gone before a load starts and when a failure carries no text of its
// own.
const QString kLoadFallback = QStringLiteral("This could not be loaded. Check your connection.");

// Auto-default is switched off because Qt turns it on for push buttons inside a dialog, and Enter
// could then press one, such as a moderation decision, without a click.
QPushButton *button(const QString &text, KitButtonLook look, const QString &key, QWidget *parent)
{
    auto *out = new QPushButton(text, parent);
    out->setObjectName(key);
    setKitButtonLook(out, look);
    out->setAutoDefault(false);
    return out;
}

// An empty column for the rows of a list.
std::pair<QWidget *, QVBoxLayout *> rowColumn(int spacing)
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return {rows, column};
}

// A code missing from the table is shown as it came, so a new reason still reads as something.
QString reasonLabel(const QString &code)
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("spam"), QStringLiteral("Spam")},
        {QStringLiteral("scam"), QStringLiteral("Scam or asking for money")},
        {QStringLiteral("harassment"), QStringLiteral("Harassment")},
        {QStringLiteral("privacy"), QStringLiteral("Shares private information")},
        {QStringLiteral("other"), QStringLiteral("Something else")},
    };
    return labels.value(code, code);
}

// A text of a report, empty when it is missing or not a text.
QString field(const QJsonObject &map, const char *key)
{
    return chatText(map.value(QLatin1StringView(key)));
}

// The outcome of moderate() is empty on success and otherwise holds the sentence to show.
// Everything is taken by value because the coroutine can outlive the row whose button started it.
QCoro::Task<> decide(QPointer<ChatController> controller, QString report, QString resolution, std::optional<qint64> days,
                     std::function<void()> done, std::function<void(const QString &)> failed)
{
    if (!controller)
        co_return;
    auto moderating = controller->moderate(report, resolution, days);
    const std::optional<QString> outcome = co_await std::move(moderating);
    if (!outcome)
        done();
    else
        failed(*outcome);
}

// Throwing inside the coroutine does not reach the caller at once: the exception surfaces where
// read() awaits the task, and so ends as an error with a "Try again" button like any other failed
// load.
QCoro::Task<ChatLoadedList> loadReports(QPointer<ChatController> controller)
{
    if (!controller)
        throw StateError(kLoadFallback);
    auto reading = controller->reports();
    const QList<QJsonObject> reports = co_await std::move(reading);
    ChatLoadedList list;
    list.empty = reports.isEmpty();
    // build() may call this more than once for the same answer, for instance when rows return
    // after an error. It therefore keeps its own copy of the reports and makes new widgets on each
    // call.
    list.content = [controller, reports](ChatLoadedDialog *dialog) {
        const auto made = rowColumn(0);
        QWidget *rows = made.first;
        QVBoxLayout *column = made.second;
        // The two callbacks below can run after the moderator has closed the dialog, so they hold
        // it weakly.
        const QPointer<ChatLoadedDialog> owner(dialog);
        for (qsizetype i = 0; i < reports.size(); ++i) {
            // Dividers go between reports only: three reports get two.
            if (i > 0) {
                column->addWidget(new KitDivider(KitInk::text, 24, rows));
            }
            column->addWidget(chatReportView(
                controller, reports.at(i),
                [owner] {
                    if (owner)
                        owner->reload();
                },
                [owner](const QString &sentence) {
                    if (owner)
                        owner->fail(sentence);
                },
                rows));
        }
        return rows;
    };
    co_return list;
}

// Rows are not removed by hand after an unblock; the list is read again, so the dialog shows what
// the controller now reports. If the dialog closed during the wait, the outcome has nowhere to
// show and is dropped.
QCoro::Task<> unblockMember(QPointer<ChatLoadedDialog> dialog, QPointer<ChatController> controller, ChatProfile profile)
{
    if (!controller)
        co_return;
    auto unblocking = controller->unblock(profile);
    const std::optional<QString> outcome = co_await std::move(unblocking);
    if (!dialog)
        co_return;
    if (outcome)
        dialog->fail(*outcome);
    else
        dialog->reload();
}

QCoro::Task<ChatLoadedList> loadBlocked(QPointer<ChatController> controller)
{
    if (!controller)
        throw StateError(kLoadFallback);
    auto reading = controller->blocked();
    const QList<ChatProfile> members = co_await std::move(reading);
    ChatLoadedList list;
    list.empty = members.isEmpty();
    // Follows the same contract as the reports list: an own copy of the members, and a fresh,
    // parentless widget that build() takes over.
    list.content = [controller, members](ChatLoadedDialog *dialog) {
        const auto made = rowColumn(10);
        QWidget *rows = made.first;
        QVBoxLayout *column = made.second;
        const QPointer<ChatLoadedDialog> owner(dialog);
        for (const ChatProfile &member : members) {
            auto *row = new QHBoxLayout;
            row->setSpacing(12);
            ChatAvatar::Look look;
            look.profile = member;
            look.size = 36;
            row->addWidget(new ChatAvatar(look, rows));
            auto *names = new QVBoxLayout;
            names->setSpacing(2);
            auto *name = new DezText(member.name, TextRole::titleSmall, rows);
            name->setFit(DezText::Fit::elide);
            names->addWidget(name);
            auto *alias = new DezText(member.alias, TextRole::bodySmall, rows);
            alias->setMuted(true);
            alias->setFit(DezText::Fit::elide);
            names->addWidget(alias);
            row->addLayout(names, 1);
            QPushButton *unblock = button(QStringLiteral("Unblock"), KitButtonLook::outlined, QStringLiteral("chat-unblock-") + member.id, rows);
            // The button is also the context object, so the connection ends with it. The captures
            // are copies and weak pointers, which stay valid when the row is rebuilt while the
            // request runs.
            QObject::connect(unblock, &QPushButton::clicked, unblock, [owner, controller, member] {
                startDetached(unblockMember(owner, controller, member)); // its sentence shows in the dialog
            });
            row->addWidget(unblock);
            column->addLayout(row);
        }
        return rows;
    };
    co_return list;
}

// Finishes when the dialog has closed. The raw context pointer is used only before the wait, as
// the widget behind it may be gone afterwards.
QCoro::Task<> showLoaded(QWidget *context, QString title, QString emptyText, int width, ChatLoadedDialog::Loader load)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new ChatLoadedDialog(window, title, emptyText, width, std::move(load));
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    // Sized first, because the centring below works from the dialog's own rectangle.
    dialog->adjustSize();
    if (window)
        dialog->move(window->geometry().center() - dialog->rect().center());
    // Taken before open(), so the wait is in place before the dialog can close. After it the
    // dialog must not be touched: it deletes itself on close.
    auto closing = chatDialogClosed(dialog);
    dialog->open();
    co_await std::move(closing);
}

} // namespace

ChatLoadedDialog::ChatLoadedDialog(QWidget *parent, QString title, QString emptyText, int width, Loader load)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_emptyText(std::move(emptyText))
    , m_load(std::move(load))
{
    // A popup: a click outside closes it.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(14);
    column->addWidget(new DezText(title, TextRole::titleLarge, this));
    auto *body = new QWidget(this);
    body->setFixedWidth(width);
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_retry = button(QStringLiteral("Try again"), KitButtonLook::text, QStringLiteral("chat-loaded-retry"), this);
    connect(static_cast<QPushButton *>(m_retry), &QPushButton::clicked, this, &ChatLoadedDialog::reload);
    actions->addWidget(m_retry);
    QPushButton *close = button(QStringLiteral("Close"), KitButtonLook::text, QStringLiteral("chat-loaded-close"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(close);
    column->addLayout(actions);
    // Has to follow the set-up above, since build() uses both m_body and m_retry. reload() then
    // starts the first read.
    build();
    reload();
}


// Handlers are tried in order, so a Failure gives its own sentence before the general what() text
// is considered.
QString ChatLoadedDialog::failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &error) {
        return error.sentence(); // a DezApiError's sentence among them
    } catch (const std::exception &error) {
        QString text = QString::fromUtf8(error.what());
        // The marker is 11 characters long with its space: "Exception: no route" becomes "no
        // route". If nothing is left after the cut, the fallback is shown.
        const qsizetype at = text.indexOf(QStringLiteral("Exception: "));
        if (at >= 0)
            text.remove(at, 11);
        return text.isEmpty() ? kLoadFallback : text;
    } catch (...) {
        return kLoadFallback;
    }
}

void ChatLoadedDialog::reload()
{
    startDetached(read(QPointer(this))); // the failure shows in the dialog
}

// Static, with a weak self, so that the coroutine can resume after the dialog is deleted. Up to
// the first co_await the dialog is surely alive and self is used unchecked; after it the check
// comes first.
QCoro::Task<> ChatLoadedDialog::read(QPointer<ChatLoadedDialog> self)
{
    // Numbers each read so that the newest wins. If "Try again" starts read 2 while read 1 is
    // still open, the answer to 1 finds m_reads at 2 and is ignored, whichever arrives first.
    const int reading = ++self->m_reads;
    self->m_loading = true;
    self->m_error.clear();
    self->build();
    std::exception_ptr failure;
    std::optional<ChatLoadedList> answer;
    try {
        auto loading = self->m_load();
        answer = co_await std::move(loading);
    } catch (...) {
        // Only kept here, because a failure must pass the same check as an answer before it may
        // change the dialog.
        failure = std::current_exception();
    }
    // Closed meanwhile, or a newer read runs: this answer changes nothing.
    if (!self || reading != self->m_reads)
        co_return;
    // A failed read leaves the earlier m_list in place. The error covers it, and the old rows can
    // come back while the next read runs.
    if (answer)
        self->m_list = std::move(answer);
    else
        self->m_error = failureText(failure);
    // Cleared before build(), which would otherwise take the reload for unfinished and keep the
    // old rows.
    self->m_loading = false;
    self->build();
}

// Replaces the rows with the sentence of a refused action. m_list is kept, and the sentence stays
// until the next read clears it.
void ChatLoadedDialog::fail(const QString &sentence)
{
    m_error = sentence;
    build();
}

// Picks one state in a fixed order: an error first, then the spinner, the empty text and the rows.
// It can be called after any change of m_error, m_loading or m_list and works out the display from
// them alone.
void ChatLoadedDialog::build()
{
    // True on the first load, and on a reload when the last answer was empty. A reload over
    // existing rows is not waiting in this sense and shows no spinner.
    const bool waiting = !m_list || (m_loading && m_list->empty);
    // While a reload waits over rows, the rows stay as they are.
    if (m_error.isEmpty() && !waiting && m_loading && m_shown && m_shown->objectName() == u"chat-loaded-rows")
        return;
    if (m_shown) {
        m_body->removeWidget(m_shown);
        // Deleted later rather than at once, because the widget may contain the very button whose
        // click led here.
        m_shown->deleteLater();
    }
    QWidget *parent = m_body->parentWidget();
    if (!m_error.isEmpty()) {
        auto *text = new DezText(m_error, TextRole::bodyMedium, parent);
        text->setColour(argb(dezThemeOf(this).scheme.error));
        text->setObjectName(QStringLiteral("chat-loaded-error"));
        m_shown = text;
    } else if (waiting) {
        auto *box = new QWidget(parent);
        box->setObjectName(QStringLiteral("chat-loaded-spinner"));
        box->setFixedHeight(60);
        auto *centre = new QHBoxLayout(box);
        centre->addWidget(new ChatSpinner(20, box), 0, Qt::AlignCenter);
        m_shown = box;
    } else if (m_list->empty) {
        auto *text = new DezText(m_emptyText, TextRole::bodyMedium, parent);
        text->setObjectName(QStringLiteral("chat-loaded-empty"));
        m_shown = text;
    } else {
        // The content comes without a parent, so it is handed to the body here. The object name
        // matters beyond styling: the early return above recognises rows by it.
        m_shown = m_list->content(this);
        m_shown->setParent(parent);
        m_shown->setObjectName(QStringLiteral("chat-loaded-rows"));
    }
    m_body->addWidget(m_shown);
    m_retry->setVisible(!m_error.isEmpty());
    adjustSize();
}

// Builds one report: who and why, where and by whom, the messages kept with it, and the decisions.
// The caller's parent owns the view. Either callback may run after the view is gone, so neither
// should hold a plain pointer into it.
QWidget *chatReportView(ChatController *controller, const QJsonObject &report, std::function<void()> done,
                        std::function<void(const QString &)> failed, QWidget *parent)
{
    auto *view = new QWidget(parent);
    // Sent back with the decision, and also added to the object names so that the buttons of
    // different reports can be told apart.
    const QString id = chatText(report.value(u"id"));
    view->setObjectName(QStringLiteral("chat-report-") + id);
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    const QString target = field(report, "target_name");
    // For reason "spam", name "Tom" and alias "tom" this reads "Spam · Tom (tom)". Without a name
    // it says "Member".
    auto *title = new DezText(reasonLabel(field(report, "reason")) + QStringLiteral(" · ")
                                  + (target.isEmpty() ? QStringLiteral("Member") : target) + QStringLiteral(" (")
                                  + field(report, "target_alias") + QStringLiteral(")"),
                              TextRole::titleSmall, view);
    title->setObjectName(QStringLiteral("chat-report-title"));
    title->setWeight(700);
    column->addWidget(title);

    const QString reporter = field(report, "reporter_name");
    // Any kind other than "room", a missing one included, reads as a private chat.
    QString where = field(report, "conversation_kind") == u"room" ? QStringLiteral("In a room") : QStringLiteral("In a private chat");
    where += QStringLiteral(" · reported by ") + (reporter.isEmpty() ? QStringLiteral("a member") : reporter);
    const QString note = field(report, "note");
    if (!note.isEmpty())
        where += QStringLiteral(" · \u201C") + note + QStringLiteral("\u201D");
    auto *subtitle = new DezText(where, TextRole::bodySmall, view);
    subtitle->setObjectName(QStringLiteral("chat-report-where"));
    subtitle->setMuted(true);
    column->addWidget(subtitle);

    // The sequence number of the message the report is about; the line below with the same number
    // is highlighted among its neighbours.
    const qint64 reported = chatInteger(report.value(u"message_seq"));
    const QColor error = argb(dezThemeOf(parent).scheme.error);
    for (const QJsonObject &line : objects(object(report.value(u"snapshot")).value(u"messages"))) {
        const QString name = field(line, "name");
        const QString kind = field(line, "kind");
        QString said;
        // Only a JSON true counts, not a text or a number. This comes first so that a removed
        // message shows neither its body nor its kind.
        if (line.value(u"deleted") == QJsonValue(true))
            said = QStringLiteral("Message removed");
        else if (kind == u"text" || kind == u"fund" || kind.isEmpty())
            said = field(line, "body");
        else
            said = QStringLiteral("[") + chatKindLabel(kind) + QStringLiteral("] ") + field(line, "body");
        auto *box = new QFrame(view);
        box->setObjectName(QStringLiteral("chat-report-line"));
        // Matched by sequence number and not by text, since two messages can say the same.
        const bool highlighted = chatInteger(line.value(u"seq")) == reported;
        box->setProperty("reported", highlighted);
        // The selector names the frame so that the labels inside are not tinted as well. HexArgb
        // keeps the 10 percent opacity in the colour; the default name() format would drop it and
        // paint the full error colour.
        if (highlighted)
            box->setStyleSheet(QStringLiteral("QFrame#chat-report-line { background: %1; border-radius: 6px; }")
                                   .arg(withOpacity(error, 0.10).name(QColor::HexArgb)));
        auto *inside = new QHBoxLayout(box);
        inside->setContentsMargins(8, 4, 8, 4);
        inside->setSpacing(0);
        auto *sender = new DezText((name.isEmpty() ? QStringLiteral("Member") : name) + QStringLiteral(": "), TextRole::bodySmall, box);
        sender->setObjectName(QStringLiteral("chat-report-sender"));
        sender->setWeight(600);
        sender->setFit(DezText::Fit::elide);
        inside->addWidget(sender, 0, Qt::AlignTop);
        auto *text = new DezText(said, TextRole::bodySmall, box);
        text->setObjectName(QStringLiteral("chat-report-said"));
        inside->addWidget(text, 1);
        column->addWidget(box);
    }

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    const QPointer<ChatController> owner(controller);
    struct Decision {
        const char *text;
        KitButtonLook look;
        const char *key;
        const char *resolution;
        std::optional<qint64> days;
    };
    // Only the pause carries a number of days, and the 7 in its label must stay equal to the 7
    // passed on.
    const Decision decisions[] = {
        {"Dismiss", KitButtonLook::outlined, "chat-report-dismiss-", "dismissed", std::nullopt},
        {"Remove message", KitButtonLook::outlined, "chat-report-remove-", "removed", std::nullopt},
        {"Remove and pause 7 days", KitButtonLook::filled, "chat-report-pause-", "suspended", 7},
    };
    // One decision at a time: a second press while one is under way would send a second
    // suspension, so the row's buttons wait for the answer.
    auto presses = std::make_shared<QList<QPointer<QPushButton>>>();
    auto enable = [presses](bool on) {
        for (const QPointer<QPushButton> &press : std::as_const(*presses)) {
            if (press)
                press->setEnabled(on);
        }
    };
    for (const Decision &decision : decisions) {
        QPushButton *press = button(QString::fromUtf8(decision.text), decision.look, QString::fromUtf8(decision.key) + id, view);
        presses->append(press);
        const QString resolution = QString::fromUtf8(decision.resolution);
        const std::optional<qint64> days = decision.days;
        QObject::connect(press, &QPushButton::clicked, press, [owner, id, resolution, days, done, failed, enable] {
            // Switched on again only on a refusal. After success done() takes over, which in the
            // reports dialog reads the list again and replaces this row.
            enable(false);
            auto refused = [failed, enable](const QString &sentence) {
                enable(true); // the moderator may decide again
                failed(sentence);
            };
            startDetached(decide(owner, id, resolution, days, done, refused)); // the outcome goes to done or refused
        });
        actions->addWidget(press);
    }
    actions->addStretch(1);
    column->addLayout(actions);
    return view;
}

QCoro::Task<> showChatReportsDialog(QWidget *context, ChatController *controller)
{
    const QPointer<ChatController> owner(controller);
    // The loader is called again for each retry, so it keeps its pointer and passes a copy. It is
    // a plain function that returns the task, so the running coroutine depends on its own
    // parameter and not on this capture.
    ChatLoadedDialog::Loader load = [owner] { return loadReports(owner); };
    auto showing = showLoaded(context, QStringLiteral("Reported messages"), QStringLiteral("No open reports."), 520, std::move(load));
    co_await std::move(showing);
}

// The returned task lasts as long as the popup is open, so a caller that awaits it continues once
// the member has closed the list.
QCoro::Task<> showChatBlockedDialog(QWidget *context, ChatController *controller)
{
    const QPointer<ChatController> owner(controller);
    ChatLoadedDialog::Loader load = [owner] { return loadBlocked(owner); };
    auto showing = showLoaded(context, QStringLiteral("Blocked members"), QStringLiteral("You have not blocked anyone."), 380,
                              std::move(load));
    co_await std::move(showing);
}

} // namespace dez

#include "moc_chat_moderation_dialogs.cpp"
