/*
 * Lets a member send a post into a chat: they pick a recent conversation, a topic or a searched
 * member, may add words, and press Send. SharePlaces gathers the writable places, ShareToChatSheet
 * shows them, and each place is a ShareTarget whose key tells it from the others. Changes in the
 * controller, the search or the choice all run through refresh(), which makes the rows again only
 * when their signature differs. send() starts deliver(), which closes the sheet through a signal
 * on success or shows the error and leaves everything ready for another press. showShareToChat
 * puts the sheet into a phone panel or a desktop dialog and reports whether it was sent.
 */
#include "kelvaro_workspace/ui/chat/share_to_chat.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_member_search.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
#include "kelvaro_workspace/ui/chat/chat_topics_view.h"
#include "kelvaro_workspace/ui/chat/chat_view_parts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace dez {

const QString ShareToChatSheet::kNoMember = QStringLiteral("No member found by that name.");

namespace {

constexpr char32_t kCloseGlyph = 0xE5CD; // close
constexpr char32_t kCheckGlyph = 0xE5CA; // check
// Limits the recent conversations only; topics are listed without a limit.
constexpr int kRecentMost = 8;
constexpr int kWordsMost = 500;
constexpr int kWordsLines = 3;
const QString kPaused = QStringLiteral("Chat is paused for your account.");

// False as well when there is no controller or no own profile yet, so announcement rooms stay out
// of the list until membership of the team is known.
bool shareOnTeam(const ChatController *controller)
{
    return controller && controller->me() && controller->me()->profile.team;
}

// A room the member may post in: joined, and open, or an announcement room of the team.
bool shareWritable(const ChatRoom &room, bool team)
{
    // A joined announcement room passes for the team and fails for others; a room not joined fails
    // even for the team.
    return room.joined && (!room.announce() || team);
}

DezText *shareText(const QString &text, double size, QWidget *parent)
{
    auto *out = new DezText(text, TextRole::bodySmall, parent);
    out->setSize(size);
    return out;
}

} // namespace

// The identity used for the chosen mark, the row's object name and the share id. A topic gives its
// room's key, so a room listed both as recent and as a topic counts as one place, and both its
// rows are marked when either is chosen.
QString ShareTarget::key() const
{
    if (profile)
        return QStringLiteral("peer:") + profile->id;
    return QStringLiteral("room:") + (room ? room->id : QString());
}

// A topic target carries its room too, so the topic has to be asked before the room or its row
// would show the room's title.
QString ShareTarget::name() const
{
    if (profile)
        return profile->name;
    if (topic)
        return topic->title;
    return room ? room->title : QString();
}

QString ShareTarget::line() const
{
    // Team members show a fixed label in place of their alias. The alias may be empty, and row()
    // then leaves the second line out.
    if (profile)
        return profile->team ? QStringLiteral("Kelvaro team") : profile->alias;
    if (topic)
        return topic->line;
    return QString::number(room ? room->members : 0) + QStringLiteral(" members");
}

SharePlaces SharePlaces::of(const ChatController *controller)
{
    SharePlaces places;
    if (!controller)
        return places;
    const bool team = shareOnTeam(controller);
    for (const ChatInboxItem &item : controller->conversations()) {
        // Tested against the places kept, not the conversations seen: with ten conversations of
        // which two are rooms closed to the member, the other eight are all listed.
        if (places.recent.size() >= kRecentMost)
            break;
        ShareTarget target;
        // A direct conversation without a peer falls to the room branch and is skipped when no
        // room is found for it.
        if (item.kind == u"direct" && item.peer) {
            target.profile = item.peer;
        } else {
            const ChatRoom *room = controller->room(item.room.value_or(QString()));
            if (!room || !shareWritable(*room, team))
                continue;
            // The room is copied, so the target does not depend on the controller's own list,
            // which may change while the sheet is open.
            target.room = *room;
        }
        places.recent.append(target);
    }
    for (const ChatOpenTopic &open : controller->topics()) {
        if (!shareWritable(open.room, team))
            continue;
        ShareTarget target;
        // Room and topic are set together: the topic gives the name and line, while the room gives
        // the key and is what deliver() passes on.
        target.room = open.room;
        target.topic = open.topic;
        places.topics.append(target);
    }
    return places;
}

// Every widget that refresh() touches has to exist before the call at the end. The share id is
// drawn here, so even the first place chosen starts with one.
ShareToChatSheet::ShareToChatSheet(ChatController *controller, QString postId, QString postTitle, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_postId(std::move(postId))
    , m_members(new ChatMemberSearch(controller, true, this))
    , m_shareId(controlRequestId())
{
    setObjectName(QStringLiteral("share-sheet"));
    // The phone panel makes the sheet without a parent, so the theme is then looked up from the
    // sheet itself.
    const DezTheme &theme = dezThemeOf(parent ? parent : this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);

    auto *heading = new QHBoxLayout;
    auto *title = new DezText(QStringLiteral("Send in chat"), TextRole::titleMedium, this);
    title->setSize(16);
    title->setWeight(700);
    heading->addWidget(title, 1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("share-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(kCloseGlyph, 20, theme.mutedColour(), IconFont::material));
    close->setIconSize(QSize(20, 20));
    connect(close, &QToolButton::clicked, this, &ShareToChatSheet::closeAsked);
    heading->addWidget(close);
    column->addLayout(heading);

    const QString shownTitle = postTitle.trimmed();
    if (!shownTitle.isEmpty()) {
        DezText *about = shareText(shownTitle, 12.5, this);
        about->setObjectName(QStringLiteral("share-post-title"));
        about->setMuted(true);
        about->setMaxLines(2);
        column->addWidget(about);
    }

    m_search = chatSearchField(QStringLiteral("share-search"), this);
    // The typed text goes to the search only; the list follows when the search reports its own
    // change, connected further down.
    connect(m_search, &QLineEdit::textChanged, m_members, &ChatMemberSearch::typed);
    column->addWidget(m_search);

    m_body = transparentScrollArea(nullptr, this);
    m_body->setObjectName(QStringLiteral("share-body"));
    m_body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_body, 1);

    column->addWidget(new KitDivider(KitInk::text, 1, this));

    m_errorLine = shareText(QString(), 12.5, this);
    m_errorLine->setObjectName(QStringLiteral("share-error"));
    m_errorLine->setColour(argb(theme.scheme.error));
    m_errorLine->hide();
    column->addWidget(m_errorLine);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    m_words = new QPlainTextEdit(this);
    m_words->setObjectName(QStringLiteral("share-words"));
    // Tab moves on to the Send button instead of putting a tab into the message.
    m_words->setTabChangesFocus(true);
    m_words->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Outlined and dense: less padding than the kit's fields.
    m_words->setStyleSheet(QStringLiteral("QPlainTextEdit { padding: 4px 8px; }"));
    QPlainTextEdit *words = m_words;
    // Counts laid out lines, so a long paragraph that wraps counts once for each wrapped line. A
    // block without a layout or with no lines yet counts as one, which gives an empty field the
    // height of one line.
    const auto fit = [words] {
        // One line, growing up to three as the words wrap.
        words->ensurePolished();
        int lines = 0;
        for (QTextBlock block = words->document()->begin(); block.isValid(); block = block.next())
            lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
        // Room around the lines: the style sheet's padding of 4 above and below, 2 for the frame,
        // the document's margin twice and 2 to spare. A document margin of 4 makes 8 + 2 + 8 + 2 =
        // 20.
        const int chrome = 2 * 4 + 2 + 2 * int(words->document()->documentMargin()) + 2;
        words->setFixedHeight(std::clamp(lines, 1, kWordsLines) * words->fontMetrics().lineSpacing() + chrome);
        // With four lines the height stays at three and the bar may appear; up to three it is off,
        // so it cannot take width from the words.
        words->setVerticalScrollBarPolicy(lines > kWordsLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    };
    connect(m_words, &QPlainTextEdit::textChanged, this, [words, fit] {
        const QString text = words->toPlainText();
        // Text of 510 units is cut to its first 500. setPlainText emits textChanged again, and
        // that inner call does the fitting, hence the return here. The cursor goes to the end
        // because replacing the text moves it to the start.
        if (text.size() > kWordsMost) {
            words->setPlainText(text.left(kWordsMost));
            words->moveCursor(QTextCursor::End);
            return;
        }
        fit();
    });
    fit();
    bottom->addWidget(m_words, 1);
    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("share-send"));
    setKitButtonLook(m_send, KitButtonLook::filled);
    // In a dialog an auto-default button can be pressed by Enter in another field; without this,
    // Enter in the search could send the share.
    m_send->setAutoDefault(false);
    m_send->setMinimumWidth(72);
    // A layout inside the button centres the spinner where the label was, since showSending()
    // empties the label while it turns.
    auto *inside = new QHBoxLayout(m_send);
    inside->setContentsMargins(0, 0, 0, 0);
    m_spinner = new ChatSpinner(16, m_send);
    m_spinner->hide();
    inside->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_send, &QPushButton::clicked, this, &ShareToChatSheet::send);
    bottom->addWidget(m_send, 0, Qt::AlignBottom);
    column->addLayout(bottom);

    connect(m_members, &ChatMemberSearch::changed, this, &ShareToChatSheet::refresh);
    if (controller)
        connect(controller, &ChatController::changed, this, &ShareToChatSheet::refresh);
    // Fills the body for the first time, as nothing is in the scroll area until now.
    refresh();
}

// The chosen key comes first, so choosing another place changes the signature and the rows are
// made again with the mark moved.
QString ShareToChatSheet::bodySignature() const
{
    // Everything the body's rows show; the rows are made again only when it changes, so a chat
    // notice that changes none of them leaves the list where the member scrolled it.
    QStringList parts{m_chosen ? m_chosen->key() : QString()};
    // A row becomes key, name and line joined by tabs; a room going from 12 to 13 members changes
    // its line and so the whole signature.
    const auto add = [&parts](const ShareTarget &target) { parts << target.key() + u'\t' + target.name() + u'\t' + target.line(); };
    // The same test as in refresh(): the signature has to describe the list that will be built, or
    // a switch between places and results could be missed.
    if (!m_members->results() && !m_members->searching()) {
        const SharePlaces places = SharePlaces::of(m_controller);
        const std::optional<ChatGroup> group = m_controller ? m_controller->chatroom() : std::nullopt;
        parts << QStringLiteral("places") << (group ? group->title : QString());
        for (const ShareTarget &target : places.recent)
            add(target);
        parts << QStringLiteral("topics");
        for (const ShareTarget &target : places.topics)
            add(target);
    } else {
        parts << QStringLiteral("results") << QString::number(int(m_members->searching())) << m_members->note();
        for (const ChatProfile &profile : m_members->results().value_or(QList<ChatProfile>())) {
            ShareTarget target;
            target.profile = profile;
            add(target);
        }
    }
    return parts.join(u'\n');
}

void ShareToChatSheet::refresh()
{
    const bool places = !m_members->results() && !m_members->searching();
    const QString body = bodySignature();
    // The second test forces the first build, when there is no widget to keep.
    if (body != m_bodySignature || !m_body->widget()) {
        m_bodySignature = body;
        chatReplaceBody(m_body, places ? placeList() : results());
    }
    // These follow on each refresh, outside the signature test, because an error or the sending
    // state can change while the rows stay the same.
    m_words->setPlaceholderText(m_chosen ? QStringLiteral("Add a message for ") + m_chosen->name()
                                         : QStringLiteral("Add a message"));
    m_errorLine->setText(m_error);
    m_errorLine->setVisible(!m_error.isEmpty());
    showSending();
}

void ShareToChatSheet::showSending()
{
    // A press needs a chosen place and no send under way; send() makes the same test itself.
    m_send->setEnabled(m_chosen && !m_sending);
    m_send->setText(m_sending ? QString() : QStringLiteral("Send"));
    m_spinner->setVisible(m_sending);
}

QWidget *ShareToChatSheet::muted(const QString &text)
{
    // Made without a parent; the layout it is added to gives it one.
    DezText *line = shareText(text, 12.5, nullptr);
    line->setObjectName(QStringLiteral("share-note"));
    line->setMuted(true);
    return line;
}

QWidget *ShareToChatSheet::placeList()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("share-places"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // Gathered anew rather than kept from the signature. Both run in the same refresh() with no
    // wait between them, so they see the same state of the controller.
    const SharePlaces places = SharePlaces::of(m_controller);
    if (places.recent.isEmpty() && places.topics.isEmpty())
        column->addWidget(muted(QStringLiteral("No conversation yet. Search for a member to send it to.")));
    const auto label = [content, column](const QString &text, const QString &key) {
        column->addWidget(chatHeading(text, key, 12, content));
    };
    if (!places.recent.isEmpty()) {
        label(QStringLiteral("Recent"), QStringLiteral("share-recent"));
        for (const ShareTarget &target : places.recent)
            column->addWidget(row(target));
    }
    if (!places.topics.isEmpty()) {
        // The group's own title heads the topics once it is known, with a fixed name until then.
        const std::optional<ChatGroup> group = m_controller ? m_controller->chatroom() : std::nullopt;
        label(group ? group->title : QStringLiteral("Kelvaro Chatroom"), QStringLiteral("share-chatroom"));
        for (const ShareTarget &target : places.topics)
            column->addWidget(row(target));
    }
    column->addStretch(1);
    return content;
}

QWidget *ShareToChatSheet::results()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    const std::optional<QList<ChatProfile>> &found = m_members->results();
    // The spinner shows only when there is nothing to keep: while a new search runs over earlier
    // matches, those rows stay, so the list does not blink with each letter.
    if (m_members->searching() && (!found || found->isEmpty())) {
        content->setObjectName(QStringLiteral("share-searching"));
        column->addStretch(1);
        column->addWidget(new ChatSpinner(20, content), 0, Qt::AlignCenter);
        column->addStretch(1);
        return content;
    }
    if (!found || found->isEmpty()) {
        content->setObjectName(QStringLiteral("share-no-result"));
        // The search's own note, if it has one, goes before the general sentence that nobody was
        // found.
        column->addWidget(muted(m_members->note().isEmpty() ? kNoMember : m_members->note()));
        column->addStretch(1);
        return content;
    }
    content->setObjectName(QStringLiteral("share-results"));
    for (const ChatProfile &profile : *found) {
        ShareTarget target;
        target.profile = profile;
        column->addWidget(row(target));
    }
    column->addStretch(1);
    return content;
}

// The row is returned without a parent, for the caller's layout to adopt. It is never updated in
// place: a change of choice or text builds a new one.
QWidget *ShareToChatSheet::row(const ShareTarget &target)
{
    // The row holds its own copy of the target, as the list it came from is gone once the body is
    // built. The guarded pointer makes a late tap harmless if the sheet has been deleted.
    const QPointer<ShareToChatSheet> self(this);
    auto *box = new ChatTapRow([self, target] {
        if (self)
            self->choose(target);
    });
    const QString key = target.key();
    box->setObjectName(QStringLiteral("share-to-") + key);
    const bool chosen = m_chosen && m_chosen->key() == key;
    const DezTheme &theme = dezThemeOf(this);
    // The style sheet matches this property, so the tint stays on the row and does not spread to
    // the child widgets, which do not have it.
    box->setProperty("chosen", chosen);
    if (chosen) {
        // A QWidget subclass paints a style sheet background only with this attribute set.
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("QWidget[chosen=\"true\"] { background: %1; border-radius: 8px; }")
                               .arg(withOpacity(theme.primary(), 0.10).name(QColor::HexArgb)));
    }
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(6, 5, 6, 5);
    line->setSpacing(10);
    ChatAvatar::Look look;
    look.profile = target.profile;
    // Anything that is not a member is drawn as a room; a topic is handed over as well, so the
    // avatar has both to go by.
    look.room = !target.profile;
    look.announce = target.room && target.room->announce();
    look.topic = target.topic;
    look.size = 36;
    line->addWidget(new ChatAvatar(look, box));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addLayout(chatNameRow(target.name(), target.profile && target.profile->team, 500, box));
    const QString second = target.line();
    if (!second.isEmpty()) {
        DezText *below = chatElidedLine(second, TextRole::bodySmall, box);
        below->setObjectName(QStringLiteral("share-row-line"));
        below->setMuted(true);
        texts->addWidget(below);
    }
    line->addLayout(texts, 1);
    if (chosen) {
        auto *check = new DezIcon(kCheckGlyph, 20, IconFont::material, box);
        check->setObjectName(QStringLiteral("share-chosen"));
        check->setColour(theme.primary());
        line->addWidget(check);
    }
    return box;
}

// Choosing the same key again keeps the share id, so a retry after a failure is still the same
// share, while another key draws a new id. Choices are ignored during a send, so the target and id
// on their way stay those shown. Runs inside a row's click, which refresh() survives because the
// old rows are deleted later.
void ShareToChatSheet::choose(const ShareTarget &target)
{
    if (m_sending)
        return;
    if (!m_chosen || m_chosen->key() != target.key())
        m_shareId = controlRequestId(); // another place: another message
    m_chosen = target;
    m_error.clear();
    refresh();
}

void ShareToChatSheet::send()
{
    if (!m_chosen || m_sending)
        return;
    // Set before the coroutine starts, so a second press before the answer comes returns at the
    // test above.
    m_sending = true;
    m_error.clear();
    m_errorLine->hide();
    showSending();
    startDetached(deliver(QPointer(this))); // the answer lands in the sheet
}

// Must be entered with a living sheet and a chosen place, as both are used before the first wait.
// What the request needs is copied out at the start, since the member may close the sheet while it
// runs.
QCoro::Task<> ShareToChatSheet::deliver(QPointer<ShareToChatSheet> self)
{
    QPointer<ChatController> controller = self->m_controller;
    const ShareTarget target = *self->m_chosen;
    const QString id = self->m_shareId;
    const QString postId = self->m_postId;
    const QString words = self->m_words->toPlainText();
    // Stands as the result when the controller is gone, so the member gets an error instead of a
    // false success. An empty outcome means the share went through.
    std::optional<QString> outcome = ChatController::kActFailed;
    if (controller) {
        auto sharing = controller->sharePost(id, target.profile, postId, target.room, words);
        outcome = co_await std::move(sharing);
    }
    if (!self)
        co_return;
    // m_sending stays true on success, so no further press can send again while the sheet is being
    // closed.
    if (!outcome) {
        Q_EMIT self->sent();
        co_return;
    }
    // The place, the words and the id stay: another press sends the same share again.
    self->m_sending = false;
    self->m_error = *outcome;
    self->refresh();
}

namespace {

// The phone's sheet: 86 % of the window's height, the drag handle included.
class PhoneShareBox : public QWidget {
public:
    PhoneShareBox(QWidget *window, QWidget *content)
        : m_window(window)
    {
        setObjectName(QStringLiteral("share-to-chat"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(content);
    }
    QSize sizeHint() const override
    {
        const int handle = 22; // the sheet's drag handle above this box
        // A window 1000 high gives 860 less the handle's 22, so 838. The max keeps a very low
        // window from giving a negative height, and a window that is gone gives 0.
        return QSize(QWidget::sizeHint().width(), m_window ? std::max(0, int(m_window->height() * 0.86) - handle) : 0);
    }
    // Its height follows the window, not the wrapped lines of what it holds.
    bool hasHeightForWidth() const override { return false; }

private:
    QPointer<QWidget> m_window;
};

QCoro::Task<bool> showPhoneShare(QWidget *window, ChatController *controller, QString postId, QString postTitle)
{
    // Guarded because the panel's builder holds it; if the controller goes first, the sheet gets
    // null, lists no places and fails a send with an error.
    const QPointer<ChatController> chat(controller);
    auto showing = showDezPanel([window, chat, postId, postTitle]() -> QWidget * {
        auto *sheet = new ShareToChatSheet(chat.data(), postId, postTitle);
        // The sheet's drag handle takes the room above the heading.
        QMargins inset = sheet->layout()->contentsMargins();
        inset.setTop(0);
        sheet->layout()->setContentsMargins(inset);
        auto *box = new PhoneShareBox(window, sheet);
        // The value given on closing becomes the panel's result: true after a send, false from the
        // close button. The box is the context, so the handlers end with it.
        QObject::connect(sheet, &ShareToChatSheet::sent, box, [box] { closeDezPanel(box, true); });
        QObject::connect(sheet, &ShareToChatSheet::closeAsked, box, [box] { closeDezPanel(box, false); });
        // Waits one turn of the event loop, so the sheet is inside its panel before it takes
        // focus. With the sheet as context, nothing runs if it is deleted first.
        QTimer::singleShot(0, sheet, [sheet] { sheet->searchField()->setFocus(Qt::OtherFocusReason); });
        return box;
    }, window, DezPanelOptions{true, true, true});
    const std::optional<QVariant> result = co_await std::move(showing);
    // A panel that closes without a value counts as not sent.
    co_return result && result->toBool();
}

} // namespace

// Resolves to true only after a share went through. A missing or disabled chat ends it silently,
// while an account that may not send gets a notice first.
QCoro::Task<bool> showShareToChat(QWidget *context, ChatController *controller, QString postId, QString postTitle)
{
    if (!controller || !controller->enabled())
        co_return false;
    // The context may be deleted while the panel or dialog is open, so the closing notice goes
    // through this guard and not the raw pointer.
    const QPointer<QWidget> host(context);
    if (!controller->me() || !controller->me()->canSend) {
        if (context)
            showChatNotice(context, kPaused);
        co_return false;
    }
    QWidget *window = context ? context->window() : nullptr;
    // The panel needs a window to sit in; without one the dialog is used on any platform.
    if (window && !nativeDesktop()) {
        auto shown = showPhoneShare(window, controller, std::move(postId), std::move(postTitle));
        const bool sent = co_await std::move(shown);
        if (sent && host)
            showChatNotice(host, QStringLiteral("Sent"));
        co_return sent;
    }
    auto *dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("share-to-chat"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Send in chat"));
    if (context)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMaximumSize(420, 580);
    dialog->resize(420, 580);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto *sheet = new ShareToChatSheet(controller, std::move(postId), std::move(postTitle), dialog);
    column->addWidget(sheet);
    // Kept outside the dialog, which deletes itself on close; the flag is read after that.
    auto accepted = std::make_shared<bool>(false);
    // The flag is set before accept(), because accepting closes the dialog and lets the wait below
    // go on to read it. The close button rejects and leaves it false.
    QObject::connect(sheet, &ShareToChatSheet::sent, dialog, [dialog, accepted] {
        *accepted = true;
        dialog->accept();
    });
    QObject::connect(sheet, &ShareToChatSheet::closeAsked, dialog, &QDialog::reject);
    auto closing = chatDialogClosed(dialog);
    // Centres the dialog on its window: a window of 1000 by 800 at the origin has its centre at
    // (499, 399), a 420 by 580 dialog at (209, 289), so the corner goes to (290, 110).
    if (window)
        dialog->move(window->geometry().center() - dialog->rect().center());
    // open() returns at once, so the focus can be set and the coroutine can wait without a nested
    // event loop.
    dialog->open();
    sheet->searchField()->setFocus(Qt::OtherFocusReason);
    co_await std::move(closing);
    // The dialog and sheet may be gone by now, so only the flag and the guarded host are used from
    // here on.
    if (*accepted && host)
        showChatNotice(host, QStringLiteral("Sent"));
    co_return *accepted;
}

} // namespace dez

#include "moc_share_to_chat.cpp"
