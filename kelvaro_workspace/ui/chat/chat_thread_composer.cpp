/*
 * Runs what lies under a thread's messages: the composer, name suggestions, attachments, voice
 * recording and the bar shown when writing is closed. State lives in members such as m_reply,
 * m_attaching and m_recording; a change sets the member and calls rebuildBottom, which derives the
 * visible rows from them. Picks and recordings are coroutines that can outlive the view, so after
 * a wait they go on through a QPointer. Sending hands the content to ChatThread and does not wait
 * for it. Text, reply and picked names are taken out of the view at that moment, so they go with
 * one message only.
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
#include "kelvaro_workspace/ui/kit/kit_text_limit.h"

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

const QString kTooShort = QStringLiteral("That was too short to send. Record a little longer.");
const QString kNotSaved = QStringLiteral("The recording could not be saved. Try again.");
const QString kMicrophone = QStringLiteral("Allow the microphone for Kelvaro Dez in your device settings to record a voice message.");
const QString kNoStart = QStringLiteral("Recording could not start. Check your microphone.");
// Shared by the photo, file and video picks, and used too when the conversation changed before the
// pick was ready.
const QString kNotAttached = QStringLiteral("That could not be attached. Try again.");

// The chooser used unless another is set. A kind other than photo or video passes no group and no
// extensions, under the title "Choose a file".
QCoro::Task<std::optional<QString>> chooseWithDialog(QWidget *context, QString kind)
{
    QString title = QStringLiteral("Choose a file");
    QString group;
    QStringList extensions;
    if (kind == u"photo") {
        title = QStringLiteral("Choose a photo");
        group = QStringLiteral("Pictures");
        extensions = QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
                                 QStringLiteral("gif")};
    } else if (kind == u"video") {
        title = QStringLiteral("Choose a video");
        group = QStringLiteral("Videos");
        extensions = QStringList{QStringLiteral("mp4"), QStringLiteral("mov"), QStringLiteral("m4v")};
    }
    auto choosing = chooseFiles(title, group, extensions, false, context);
    const QStringList chosen = co_await std::move(choosing);
    // An empty list means nothing was chosen, which the callers treat as a quiet end without a
    // notice.
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.constFirst());
}

// Returns a reference, so setChatFileChooser can replace the chooser in place. The static is made
// at the first call, which avoids depending on the start-up order of globals.
ChatFileChooser &fileChooser()
{
    static ChatFileChooser chooser = chooseWithDialog;
    return chooser;
}

// Reads a picked file whole, or gives nothing when it cannot be opened, is over the limit or fails
// to read. An empty file that reads without error gives empty bytes, not a failure.
std::optional<QByteArray> readPicked(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    // One byte beyond the limit is asked for, so a file that grew after the size check is noticed
    // without reading all of it.
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || (bytes.isEmpty() && file.error() != QFileDevice::NoError))
        return std::nullopt;
    return bytes;
}




} // namespace

// An empty chooser brings the dialog back, so the stored function can always be called.
void setChatFileChooser(ChatFileChooser chooser)
{
    fileChooser() = chooser ? std::move(chooser) : ChatFileChooser(chooseWithDialog);
}

// --- The rows under the list ---

QString ChatThreadView::closedText(const ChatThread *thread)
{
    const ChatController *chat = thread ? thread->controller() : nullptr;
    // Without the member's own record no reason can be given. The empty text tells closedBar to
    // show loading or the error instead.
    if (!chat || !chat->me())
        return QString();
    // The order decides which reason wins: a paused account comes before a block, and the member's
    // own block before the peer's, because only the first match is shown.
    if (!chat->me()->canSend)
        return QStringLiteral("Chat is paused for your account.");
    if (thread->blockedByMe())
        return QStringLiteral("You blocked this member.");
    if (thread->blockedMe())
        return QStringLiteral("This member is not accepting messages from you.");
    // Reached when nothing personal stands in the way. Without a room, or in a room already
    // joined, writing is the team's; otherwise joining is what is missing.
    if (!thread->room() || thread->room()->joined) {
        return thread->topic() ? QStringLiteral("Only the Kelvaro team writes in this topic.")
                               : QStringLiteral("Only the Kelvaro team posts in this room.");
    }
    return QStringLiteral("Join this room to write in it.");
}

// Builds a new bar for the thread's present state: a spinner or error while the member is unknown,
// else the reason with at most one button. rebuildBottom drops the old bar and asks for another,
// so nothing here is updated later.
QWidget *ChatThreadView::closedBar(QWidget *parent)
{
    ChatThread *thread = m_thread;
    ChatController *chat = controller();
    auto *bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("chat-closed"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(14, 8, 10, 10);
    row->setSpacing(8);
    const QString text = closedText(thread);
    if (text.isEmpty()) {
        // The member's chat identity is not known yet: no reason to give, so the bar waits.
        if (chat && !chat->loading() && !chat->error().isEmpty()) {
            auto *failed = smallText(chat->error(), 12.5, bar);
            failed->setObjectName(QStringLiteral("chat-closed-text"));
            failed->setMuted(true);
            row->addWidget(failed, 1);
        } else {
            auto *spinner = new ChatSpinner(16, bar);
            spinner->setObjectName(QStringLiteral("chat-closed-loading"));
            row->addWidget(spinner, 1, Qt::AlignCenter);
        }
        return bar;
    }
    auto *line = smallText(text, 12.5, bar);
    line->setObjectName(QStringLiteral("chat-closed-text"));
    line->setMuted(true);
    row->addWidget(line, 1);
    // The buttons' work may end after this view has gone, so the handlers and tell() get a guarded
    // pointer.
    const QPointer<ChatThreadView> self(this);
    if (thread && thread->blockedByMe()) {
        auto *unblock = textButton(QStringLiteral("Unblock"), KitButtonLook::text, QStringLiteral("chat-unblock"), bar);
        connect(unblock, &QPushButton::clicked, this, [self] {
            if (self && self->m_thread)
                startDetached(tell(self, self->m_thread->block(false)));
        });
        row->addWidget(unblock);
    } else if (thread && thread->room() && !thread->room()->joined && chat && chat->me() && chat->me()->canSend) {
        auto *join = textButton(QStringLiteral("Join"), KitButtonLook::filled, QStringLiteral("chat-join"), bar);
        // The room is copied, so the click joins the room this bar was built for even if the
        // thread has changed since.
        const ChatRoom room = *thread->room();
        const QPointer<ChatController> owner(chat);
        connect(join, &QPushButton::clicked, this, [self, owner, room] {
            if (self && owner)
                startDetached(tell(self, owner->joinRoom(room)));
        });
        row->addWidget(join);
    }
    return bar;
}

namespace {

// Draws a button's icon again only when its colour changed: every thread change comes here.
void setGlyph(QToolButton *button, char32_t glyph, QColor colour)
{
    const QVariant drawn = button->property("dezGlyphColour");
    // The colour alone is the key, so one button must keep one glyph: another glyph in the same
    // colour would not be drawn.
    if (drawn.isValid() && drawn.toUInt() == colour.rgba())
        return;
    button->setProperty("dezGlyphColour", colour.rgba());
    button->setIcon(glyphIcon(glyph, 20, colour, IconFont::material));
}

} // namespace

// Brings the rows in line with the members, top to bottom. It may run at any change and as often
// as needed: rows that stay are shown, hidden or retexted, while the reply banner and the closed
// bar are built anew.
void ChatThreadView::rebuildBottom()
{
    ChatThread *thread = m_thread;
    ChatController *chat = controller();
    const bool writable = thread && thread->canWrite();

    m_typing->setVisible(thread && thread->peerTyping());
    if (thread && thread->peerTyping())
        m_typing->setText((thread->peer() ? thread->peer()->name : QStringLiteral("Someone")) + QStringLiteral(" is typing…"));
    const bool failed = thread && !thread->error().isEmpty();
    m_errorRow->setVisible(failed);
    if (failed) {
        m_errorText->setText(thread->error());
        m_errorText->setColour(errorColour(this));
    }
    m_emoji->setVisible(m_emojiOpen && writable);
    m_videoRow->setVisible(bool(m_videoProgress));
    if (m_videoProgress) {
        m_videoText->setText(QStringLiteral("Preparing video… ") + QString::number(qRound(*m_videoProgress * 100)) + u'%');
        // The bar is set in thousandths: progress 0.25 gives 250 here and "25%" in the text.
        m_videoBar->setValue(int(std::lround(std::clamp(*m_videoProgress, 0.0, 1.0) * 1000)));
    }

    // The reply banner.
    for (QWidget *part : m_replyRow->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        dropLater(part);
    // A reply is only hidden while writing is closed. m_reply keeps it, so the banner returns when
    // writing opens again.
    const bool replying = m_reply && writable && thread;
    m_replyRow->setVisible(replying);
    if (replying) {
        auto *row = static_cast<QHBoxLayout *>(m_replyRow->layout());
        row->setContentsMargins(14, 6, 6, 0);
        row->setSpacing(8);
        auto *icon = new DezIcon(kReplyGlyph, 18, IconFont::material, m_replyRow);
        icon->setColour(dezThemeOf(this).primary());
        row->addWidget(icon);
        row->addWidget(quoteView(thread->quote(*m_reply), 1, {}, m_replyRow), 1);
        auto *cancel = iconButton(kCloseGlyph, QStringLiteral("Cancel reply"), QStringLiteral("chat-reply-cancel"),
                                  dezThemeOf(this).mutedColour(), m_replyRow);
        connect(cancel, &QToolButton::clicked, this, [this] {
            m_reply.reset();
            rebuildBottom();
        });
        row->addWidget(cancel);
    }

    // The last row: the composer, the recording bar or the closed bar.
    dropLater(m_bottom->findChild<QWidget *>(QStringLiteral("chat-closed"), Qt::FindDirectChildrenOnly));
    // The composer and the recording bar share one place, so at most one of them shows, and
    // neither does when writing is closed.
    m_composerRow->setVisible(writable && !m_recording);
    m_recordingBar->setVisible(writable && m_recording);
    if (!writable) {
        m_bottom->layout()->addWidget(closedBar(m_bottom));
        // The rest sets up the composer, which is hidden now. The next rebuild with writing open
        // brings it up to date.
        return;
    }
    const DezTheme &theme = dezThemeOf(this);
    const bool media = chat && chat->mediaEnabled();
    auto *attachSpinner = m_composerRow->findChild<QWidget *>(QStringLiteral("chat-attach-spinner"));
    // The spinner takes the attach button's place during a pick. Without media neither is shown.
    m_attach->setVisible(media && !m_attaching);
    attachSpinner->setVisible(media && m_attaching);
    m_emojiToggle->setToolTip(m_emojiOpen ? QStringLiteral("Hide emoji") : QStringLiteral("Emoji"));
    setGlyph(m_emojiToggle, kEmojiGlyph, m_emojiOpen ? theme.primary() : theme.mutedColour());
    const qint64 limit = chat ? chat->bodyLimit() : 4000;
    // Runs before the text is read, so the buttons and the height below follow the text as cut.
    cutPastCharacters(m_compose->document(), limit);
    const bool hasText = !m_compose->toPlainText().trimmed().isEmpty();
    // Send and voice take turns: with text only Send shows, without text only the microphone. When
    // media is off there is no microphone, so Send stays in view but disabled.
    m_send->setVisible(hasText || !media);
    m_send->setEnabled(hasText);
    setGlyph(m_send, kSendGlyph, hasText ? theme.primary() : theme.outlineColour());
    m_voice->setVisible(!hasText && media);
    // One line growing up to four.
    const int lines = std::clamp(int(std::ceil(m_compose->document()->size().height())), 1, 4);
    const int height = lines * m_compose->fontMetrics().lineSpacing() + int(m_compose->document()->documentMargin() * 2)
                       + m_compose->frameWidth() * 2 + 2;
    // Setting a fixed height asks for a new layout, so it is done only when the number of lines
    // changed it.
    if (m_compose->height() != height)
        m_compose->setFixedHeight(height);
    // The clock is read only while recording, because stopRecording makes it invalid.
    m_timer->setText(QStringLiteral("Recording ") + chatVoiceLength(m_recording ? m_clock.elapsed() : 0));
    // Focus is taken once per view. Later rebuilds, such as one for a typing peer, must not pull
    // it back from where the member put it.
    if (m_autofocus && !m_focused && isVisible()) {
        m_focused = true;
        m_compose->setFocus();
    }
}

// Watches the list, its rows and the composer. Returning true swallows the event; the list body's
// layout request and the Enter that sends end here, while the others go on to their widgets.
bool ChatThreadView::eventFilter(QObject *watched, QEvent *event)
{
    // The list follows its own height and the viewport's in the same step, keeping its place.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize) {
        keepPlace({});
        return false;
    }
    if (watched == m_listBody && event->type() == QEvent::LayoutRequest) {
        keepPlace({});
        return true; // laid out already
    }
    // A row whose parts changed their size is measured again; the others keep their height.
    if (event->type() == QEvent::LayoutRequest && m_listBody && watched->parent() == m_listBody) {
        // The row is only noted here. The posted request reaches the list body's branch above, and
        // since Qt merges waiting layout requests, several changed rows can lead to one pass.
        m_remeasure.insert(watched);
        QCoreApplication::postEvent(m_listBody, new QEvent(QEvent::LayoutRequest));
        return false;
    }
    if (watched == m_compose && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Shift+Enter is left to the field for a new line, and so is Enter on platforms that are
        // not desktops. Auto-repeat is left out so that a held key does not send again.
        if (enter && !key->isAutoRepeat() && !(key->modifiers() & Qt::ShiftModifier)
            && isDesktopPlatform(dezThemeOf(this).reportedPlatform())) {
            send();
            return true;
        }
    }
    // Covers a composer that was not visible yet when rebuildBottom tried to focus it. The event
    // still goes on to the field.
    if (watched == m_compose && event->type() == QEvent::Show && m_autofocus && !m_focused) {
        m_focused = true;
        m_compose->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// Answers a change of the text. rebuildBottom may cut the text to the limit, which is a change
// again, so m_building keeps that one from starting another round.
void ChatThreadView::composerChanged()
{
    if (m_building)
        return;
    // An emptied field is not typing, so clearing it after a send tells the peer nothing.
    if (m_thread && !m_compose->toPlainText().isEmpty())
        m_thread->typing();
    m_building = true;
    rebuildBottom();
    m_building = false;
}

// --- What the member does ---

void ChatThreadView::setEmojiOpen(bool open)
{
    m_emojiOpen = open;
    rebuildBottom();
}

void ChatThreadView::setAttaching(bool attaching)
{
    m_attaching = attaching;
    rebuildBottom();
}

void ChatThreadView::setVideoProgress(std::optional<double> progress)
{
    m_videoProgress = progress;
    rebuildBottom();
}

// Hands over the reply and removes its banner, so the next message does not quote it again.
std::optional<ChatMessage> ChatThreadView::takeReply()
{
    std::optional<ChatMessage> taken = std::move(m_reply);
    // A moved-from optional still holds a value, so without this the banner would stay, with an
    // emptied message.
    m_reply.reset();
    if (taken)
        rebuildBottom();
    return taken;
}

// Inserts at the cursor, replacing a selection, and gives the focus back to the field so typing
// goes on after the emoji.
void ChatThreadView::insertEmoji(const QString &emoji)
{
    QTextCursor cursor = m_compose->textCursor();
    if (cursor.isNull())
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(emoji);
    m_compose->setTextCursor(cursor);
    m_compose->setFocus();
}

// Decides from the text before the cursor whether a name is being typed after an @. For "hi @ma"
// with the cursor at the end, the @ is at 3 and the query is "ma", so m_nameAt becomes 3 and the
// search timer starts. What does not fit closes the list.
void ChatThreadView::nameTyped()
{
    ChatThread *thread = m_thread;
    const QTextCursor cursor = m_compose->textCursor();
    // Names work only in rooms, and a message holds at most five of them.
    if (!thread || !thread->room() || !thread->canWrite() || cursor.hasSelection() || m_picked.size() >= 5) {
        closeNames();
        return;
    }
    const QString before = m_compose->toPlainText().left(cursor.position());
    const qsizetype at = before.lastIndexOf(u'@');
    // The @ must start the text or follow a space, so an address like "a@b" opens no list.
    if (at < 0 || (at > 0 && !before.at(at - 1).isSpace())) {
        closeNames();
        return;
    }
    const QString query = before.mid(at + 1);
    // At least two characters apart from outer spaces and at most 32 in all, on one line. The
    // first test also makes sure there is a character for at(0).
    const bool shaped = query.trimmed().size() >= 2 && query.size() <= 32 && !query.at(0).isSpace()
                        && !query.contains(u'\n') && !query.contains(QChar::ParagraphSeparator);
    // After a pick the text reads "@Mara Quinn " and goes on. The last @ is still that one, so a
    // query beginning with a picked name is not searched again.
    const bool named = std::any_of(m_picked.cbegin(), m_picked.cend(),
                                   [&query](const ChatMention &m) { return query.startsWith(m.name); });
    if (!shaped || named) {
        closeNames();
        return;
    }
    m_nameAt = int(at);
    // A call that leaves the query as it was, such as an edit after the cursor, keeps the running
    // search and its list.
    if (m_nameQuery == query)
        return;
    m_nameQuery = query;
    m_nameTimer.stop();
    // Makes an answer still on its way outdated at once, even before the timer starts the next
    // search.
    ++m_nameSearch;
    m_nameTimer.start();
}

// Fills the list for one query. The arguments are held by value because the coroutine can outlive
// the view, and counter is the search number it was started for.
QCoro::Task<> ChatThreadView::searchNames(QPointer<ChatThreadView> self, QString query, int counter)
{
    QList<ChatProfile> found;
    if (QPointer<ChatController> chat = self->controller()) {
        try {
            found = co_await chat->search(query);
        } catch (const std::exception &) {
            // A failed search lists nobody.
        }
    }
    // Drops the answer when the view has gone or a newer search or a close has raised the number.
    // Otherwise a slow answer for "ma" could replace the list for "mara".
    if (!self || counter != self->m_nameSearch)
        co_return;
    const QString me = self->myId();
    QList<ChatProfile> candidates;
    for (const ChatProfile &profile : std::as_const(found)) {
        const bool picked = std::any_of(self->m_picked.cbegin(), self->m_picked.cend(),
                                        [&profile](const ChatMention &m) { return m.id == profile.id; });
        // The member and those already picked are left out before counting, so they do not use up
        // any of the six places.
        if (profile.id == me || picked)
            continue;
        candidates.append(profile);
        if (candidates.size() == 6)
            break;
    }
    self->m_candidates = candidates;
    self->rebuildNames();
}

// Replaces the whole list with one row per candidate. It also serves closing: with no candidates,
// or when writing has closed, the list is hidden.
void ChatThreadView::rebuildNames()
{
    const bool open = !m_candidates.isEmpty() && m_thread && m_thread->canWrite();
    auto *list = new QWidget;
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(0);
    const DezTheme &theme = dezThemeOf(this);
    for (const ChatProfile &profile : std::as_const(m_candidates)) {
        auto *row = new ChatTapRow([this, profile] { pickName(profile); }, list);
        row->setObjectName(QStringLiteral("chat-mention-") + profile.id);
        row->setCursor(Qt::PointingHandCursor);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(6, 4, 6, 4);
        line->setSpacing(8);
        ChatAvatar::Look look;
        look.profile = profile;
        look.size = 28;
        line->addWidget(new ChatAvatar(look, row));
        auto *name = smallText(profile.name, 13, row);
        name->setFit(DezText::Fit::elide);
        line->addWidget(name);
        if (profile.team)
            line->addWidget(new ChatTeamMark(row));
        const QString aside = profile.team ? QStringLiteral("Kelvaro team") : profile.alias;
        if (!aside.isEmpty()) {
            auto *alias = smallText(aside, 12, row);
            alias->setColour(theme.mutedColour());
            alias->setFit(DezText::Fit::elide);
            line->addWidget(alias);
        }
        line->addStretch();
        column->addWidget(row);
    }
    column->addStretch();
    chatReplaceBody(m_names, list);
    // The list is as high as its rows up to 176 pixels, and more rows are reached by scrolling.
    m_names->setFixedHeight(std::min(176, list->sizeHint().height()));
    m_names->setVisible(open);
}

// Puts the picked name in place of what was typed. With "hi @ma" and m_nameAt 3, the characters
// from 3 to the cursor become "@Mara Quinn " and the text before them stays.
void ChatThreadView::pickName(const ChatProfile &profile)
{
    const QString text = m_compose->toPlainText();
    // Without a query the list has closed meanwhile. The length test also keeps the lower bound of
    // the clamp below from passing its upper one.
    if (!m_nameQuery || text.size() < m_nameAt)
        return;
    QTextCursor cursor = m_compose->textCursor();
    const int end = cursor.isNull() ? int(text.size()) : std::clamp(cursor.position(), m_nameAt, int(text.size()));
    // The pick is kept first: the text change below then finds the name already picked.
    m_picked.erase(std::remove_if(m_picked.begin(), m_picked.end(), [&profile](const ChatMention &m) { return m.id == profile.id; }),
                   m_picked.end());
    m_picked.append(ChatMention{profile.id, profile.name});
    QTextCursor replace(m_compose->document());
    replace.setPosition(m_nameAt);
    replace.setPosition(end, QTextCursor::KeepAnchor);
    replace.insertText(u'@' + profile.name + u' ');
    closeNames();
    // This cursor stands after the added space, so typing continues behind the name.
    m_compose->setTextCursor(replace);
    m_compose->setFocus();
}

// Ends the search and the list together. Picked names stay in m_picked, since they belong to the
// message and not to the list.
void ChatThreadView::closeNames()
{
    m_nameTimer.stop();
    ++m_nameSearch;
    m_nameQuery.reset();
    m_nameAt = -1;
    // Typing without an @ comes here for every change, so the list is rebuilt only when there is
    // something to take away.
    if (m_candidates.isEmpty() && (!m_names || !m_names->isVisible()))
        return;
    m_candidates.clear();
    rebuildNames();
}

// Hands over the picked names for one message and leaves none for the next. The list is closed
// too, as its query belonged to the text just sent.
QList<ChatMention> ChatThreadView::takeMentions()
{
    QList<ChatMention> taken = std::move(m_picked);
    m_picked.clear();
    closeNames();
    return taken;
}

// Sends the text as typed; trimming only decides whether there is anything to send. The text is
// copied first because clearing the field would lose it, and clearing leaves m_reply and m_picked
// for the takes below.
void ChatThreadView::send()
{
    const QString text = m_compose->toPlainText();
    if (!m_thread || text.trimmed().isEmpty())
        return;
    m_compose->clear();
    const std::optional<ChatMessage> reply = takeReply();
    // The send runs on in the thread: its progress and failure show on its pending row.
    startDetached(m_thread->send(text, takeMentions(), reply));
    jumpToNewest();
}

// Chooses, reads, prepares and sends a photo or file, and passes a video on to pickVideo. Each way
// out after setAttaching(true) either switches it off at the end or finds the view gone. A
// cancelled choice ends without a notice.
QCoro::Task<> ChatThreadView::pick(QString kind)
{
    if (kind == u"video") {
        co_await pickVideo();
        co_return;
    }
    if (m_attaching || !m_thread || !m_thread->canWrite())
        co_return;
    const bool photo = kind == u"photo";
    // Remembers which conversation the pick was meant for; sendPrepared compares it with the one
    // shown when the file is ready.
    const QPointer<ChatThread> thread = m_thread;
    ChatController *chat = controller();
    const qint64 imageBytes = chat ? chat->imageBytes() : 8388608;
    const qint64 fileBytes = chat ? chat->fileBytes() : 26214400;
    const QPointer<ChatThreadView> self(this);
    auto choosing = fileChooser()(this, kind);
    const std::optional<QString> path = co_await std::move(choosing);
    // From here on only self is used: the view may be closed while the chooser is open.
    if (!self || !path)
        co_return;
    // The size is checked before the file is read: a huge pick never reaches memory.
    const qint64 pickedLimit = photo ? 8 * imageBytes : fileBytes;
    if (QFileInfo(*path).size() > pickedLimit) {
        self->notice(QStringLiteral("This ") + (photo ? QStringLiteral("photo") : QStringLiteral("file"))
                     + QStringLiteral(" is too large to send. The limit is ") + chatSizeLabel(photo ? imageBytes : fileBytes)
                     + u'.');
        co_return;
    }
    self->setAttaching(true);
    const QString name = QFileInfo(*path).fileName();
    try {
        // Reads on a pool thread, so a slow disk does not freeze the window.
        auto reading = QtConcurrent::run(readPicked, *path, pickedLimit);
        const std::optional<QByteArray> bytes = co_await reading;
        if (!bytes)
            throw std::runtime_error("unreadable pick");
        ChatOutgoing outgoing;
        if (photo) {
            try {
                outgoing = co_await prepareChatPhoto(*bytes, name);
            } catch (const FormatError &) {
                if (self)
                    self->notice(QStringLiteral("This picture could not be prepared. To send it as it is, attach it as a file."));
                // Thrown on to the outer handler, which stays silent for photos, so the member
                // sees the one notice above and attaching still ends below.
                throw;
            }
        } else {
            outgoing = chatFile(*bytes, name);
        }
        if (!self)
            co_return;
        // Checked again after preparing, by the kind that came out: only now is the real size of a
        // photo known.
        const qint64 limit = outgoing.kind == u"image" ? imageBytes : fileBytes;
        if (outgoing.bytes.size() <= limit)
            self->sendPrepared(thread, outgoing);
        else
            self->notice(QStringLiteral("This is too large to send. The limit is ") + chatSizeLabel(limit) + u'.');
    } catch (const FormatError &) {
        if (self && !photo)
            self->notice(kNotAttached);
    } catch (const std::exception &) {
        if (self)
            self->notice(kNotAttached);
    }
    if (self)
        self->setAttaching(false);
}

// The same path as pick, with the progress row in view while the video is prepared.
QCoro::Task<> ChatThreadView::pickVideo()
{
    if (m_attaching || !m_thread || !m_thread->canWrite())
        co_return;
    const QPointer<ChatThread> thread = m_thread;
    ChatController *chat = controller();
    const qint64 videoBytes = chat ? chat->videoBytes() : 67108864;
    const QPointer<ChatThreadView> self(this);
    auto choosing = fileChooser()(this, QStringLiteral("video"));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self || !path)
        co_return;
    // A source may be sixteen times the limit, since preparing is given the limit to aim for:
    // 67108864 bytes allow a source of 1073741824.
    if (QFileInfo(*path).size() > 16 * videoBytes) {
        self->notice(QStringLiteral("This video is too large to send."));
        co_return;
    }
    // Set directly, because setVideoProgress rebuilds right after it and shows both changes in one
    // go. The end of the method does the same.
    self->m_attaching = true;
    self->setVideoProgress(0.0);
    const QString tooLarge = QStringLiteral("This video is too large to send. The limit is ") + chatSizeLabel(videoBytes) + u'.';
    try {
        // The preparer can report after the view has gone, so the callback checks self itself.
        auto preparing = chatVideoPreparer().prepare(*path, QFileInfo(*path).fileName(), [self](double done) {
            if (self)
                self->setVideoProgress(std::clamp(done, 0.0, 1.0));
        }, videoBytes);
        const ChatOutgoing outgoing = co_await std::move(preparing);
        if (!self)
            co_return;
        if (outgoing.bytes.size() > videoBytes)
            self->notice(tooLarge);
        else
            self->sendPrepared(thread, outgoing);
    } catch (const ChatVideoTooLarge &) {
        if (self)
            self->notice(tooLarge);
    } catch (const FormatError &) {
        if (self)
            self->notice(QStringLiteral("This video could not be prepared. Try another one."));
    } catch (const std::exception &) {
        if (self)
            self->notice(kNotAttached);
    }
    if (!self)
        co_return;
    self->m_attaching = false;
    self->setVideoProgress(std::nullopt);
}

// The common end of the picks. A null pickedFor, left when the thread was deleted, fails the test
// below just as another thread does.
void ChatThreadView::sendPrepared(ChatThread *pickedFor, const ChatOutgoing &outgoing)
{
    // The conversation may have closed or changed while the file was chosen and prepared.
    if (!m_thread || m_thread != pickedFor) {
        notice(kNotAttached);
        return;
    }
    // The caption is what the field holds now, so text typed while the file was prepared goes
    // along. Reply and picked names go with it.
    const QString caption = m_compose->toPlainText();
    m_compose->clear();
    const std::optional<ChatMessage> reply = takeReply();
    // The send runs on in the thread: its progress and failure show on its pending row.
    startDetached(m_thread->sendAttachment(outgoing, reply, caption, takeMentions()));
    jumpToNewest();
}

// Asks for permission, starts the recorder and only then switches the view to recording. A refusal
// or failure therefore leaves the composer as it was, with a notice.
QCoro::Task<> ChatThreadView::startVoice()
{
    if (m_recording || !m_thread || !m_thread->canWrite())
        co_return;
    // Made at the first recording and kept for later ones. Without a recorder the press does
    // nothing.
    if (!m_recorder) {
        m_recorder = std::shared_ptr<ChatVoiceRecorder>(chatVoiceRecorder()());
        if (!m_recorder)
            co_return;
    }
    const QPointer<ChatThreadView> self(this);
    // A share of its own keeps the recorder alive through the waits, even when the view goes and
    // drops m_recorder.
    const std::shared_ptr<ChatVoiceRecorder> recorder = m_recorder;
    try {
        const bool allowed = co_await recorder->allowed();
        if (!self)
            co_return;
        if (!allowed) {
            self->notice(kMicrophone);
            co_return;
        }
        // Stops a voice message that is playing before the microphone opens, so it does not end up
        // in the recording.
        chatVoicePlayer().stop();
        co_await recorder->start();
    } catch (const std::exception &) {
        if (self)
            self->notice(kNoStart);
        co_return;
    }
    // The recorder is running by now but no view is left to stop it, so it is cancelled here.
    if (!self) {
        startDetached(cancelRecorder(recorder));
        co_return;
    }
    self->m_clock.start();
    // Keeps the app's own sounds quiet while recording; stopRecording turns them on again.
    setDezSoundsSilenced(true);
    self->m_recording = true;
    self->m_ticker.start();
    self->rebuildBottom();
}

// Updates the time shown and ends a recording that reaches the limit by sending it, so what was
// said is kept.
void ChatThreadView::tick()
{
    if (!m_recording)
        return;
    const qint64 limit = controller() ? controller()->voiceMs() : 300000;
    // Half a second is held back for the stop: a limit of 300000 milliseconds sends at 299500.
    if (m_clock.elapsed() >= limit - 500) {
        startDetached(sendVoice()); // its failures become notices
        return;
    }
    m_timer->setText(QStringLiteral("Recording ") + chatVoiceLength(m_clock.elapsed()));
}

// Returns the view to the composer but does not touch the recorder; cancelVoice and sendVoice each
// deal with that afterwards.
void ChatThreadView::stopRecording()
{
    setDezSoundsSilenced(false);
    m_ticker.stop();
    m_clock.invalidate();
    m_recording = false;
    rebuildBottom();
}

// Throws the recording away. The composer is back before the recorder has finished, so the press
// takes effect at once.
QCoro::Task<> ChatThreadView::cancelVoice()
{
    if (!m_recording)
        co_return;
    stopRecording();
    if (m_recorder)
        co_await cancelRecorder(m_recorder);
}

// Stops the recorder and sends what it gives. Typed text and picked names stay in the composer, as
// a voice message takes only the reply.
QCoro::Task<> ChatThreadView::sendVoice()
{
    if (!m_recording)
        co_return;
    // The recording state ends before the first wait: a second press or the ticker finds it over.
    stopRecording();
    const QPointer<ChatThreadView> self(this);
    const std::shared_ptr<ChatVoiceRecorder> recorder = m_recorder;
    try {
        std::optional<ChatOutgoing> note;
        if (recorder)
            note = co_await recorder->stop();
        if (!self)
            co_return;
        // No note means the recorder kept nothing worth sending. The reply has not been taken yet,
        // so it stays for another try.
        if (!note) {
            self->notice(kTooShort);
            co_return;
        }
        // With the thread gone the note cannot be sent, so this joins the failures below and shows
        // the same notice.
        if (!self->m_thread)
            throw std::runtime_error("no thread");
        const std::optional<ChatMessage> reply = self->takeReply();
        // The send runs on in the thread: its progress and failure show on its pending row.
        startDetached(self->m_thread->sendAttachment(*note, reply));
        self->jumpToNewest();
    } catch (const std::exception &) {
        if (self)
            self->notice(kNotSaved);
    }
}


} // namespace dez
