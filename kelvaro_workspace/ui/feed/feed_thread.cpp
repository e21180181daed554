/*
 * Shows one post as a full page with its replies below and a reply field in the bottom bar.
 * Replies arrive through load and read, newest first, and leave through reply and send; options
 * handles removing or reporting one. These coroutines change m_replies, m_cursor, m_error,
 * m_loading and m_sending, and refresh then brings the heading, the notices and the bar into line,
 * while rebuildReplies redraws the rows. Work that waits on the server holds the page by QPointer
 * and checks it again afterwards, together with current(), since the page may be gone or the
 * member may have changed by then.
 */
#include "kelvaro_workspace/ui/feed/feed_thread.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/feed_words.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/shop/feed_look.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_glyph_button.h"
#include "kelvaro_workspace/ui/feed/feed_mentions.h"
#include "kelvaro_workspace/ui/feed/feed_notice.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_post_options.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_words_view.h"
#include "kelvaro_workspace/ui/chat/chat_scope.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_text_limit.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QUuid>
#include <QVBoxLayout>

namespace dez {

const QString FeedThreadView::kPath = QStringLiteral("/api/kelvaro-feed");

namespace {

constexpr char32_t kThreadRemoveGlyph = 0xE872; // delete
constexpr char32_t kThreadReportGlyph = 0xE153; // flag
constexpr int kThreadMostChars = 800;

// True only for a JSON true: a missing key, a 1 or the string "true" all give false.
bool threadFlag(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toBool(false) && map.value(QLatin1String(key)).isBool();
}

qint64 threadCount(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isDouble() ? qint64(value.toDouble()) : 0;
}

// Rethrows the stored exception to learn its type, so the pointer must not be null. Failure is
// caught first so that its own sentence is used; other standard exceptions give their what() text,
// and anything else passes on to the caller.
QString threadSentence(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Failure &error) {
        return error.sentence();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    }
}

// A name or a face that opens the author when pressed.
class ThreadTap : public QWidget {
public:
    ThreadTap(QWidget *inside, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(inside);
        // Without this the inner widget would be the one under the pointer and could take the
        // click before this wrapper sees it.
        inside->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release has to fall inside the widget, so pressing and then dragging off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Runs before the base page is built, so it may use only its arguments and no member. "Your post"
// wins over the author's name; an author "Ana" gives "Ana's post", and an empty name gives "Post".
FeedFullPage::Parts FeedThreadView::frame(const FeedThreadInputs &inputs, QWidget *body, QWidget *bar)
{
    Parts parts;
    const QString author = feedText(inputs.post, QStringLiteral("author"));
    parts.title = threadFlag(inputs.post, "mine") ? QStringLiteral("Your post")
        : !author.isEmpty()                       ? author + QStringLiteral("'s post")
                                                  : QStringLiteral("Post");
    parts.body = body;
    parts.bottomBar = bar;
    parts.scrolls = true;
    return parts;
}

// Makes the body and the bar first and passes them on, because the base page needs both in its
// Parts before this class can fill them with widgets.
FeedThreadView::FeedThreadView(FeedThreadInputs inputs, QWidget *parent)
    : FeedThreadView(std::move(inputs), new FeedDecorMotion, new QWidget, parent)
{
}

// The base is initialised before m_in, so frame reads inputs before they are moved away. m_postId
// reads m_in, which means m_in must stay declared ahead of it in the class.
FeedThreadView::FeedThreadView(FeedThreadInputs inputs, QWidget *body, QWidget *bar, QWidget *parent)
    : FeedFullPage(frame(inputs, body, bar), parent)
    , m_in(std::move(inputs))
    , m_postId(feedText(m_in.post, QStringLiteral("id")))
{
    setObjectName(QStringLiteral("feed-thread"));

    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 8, 0, 24);
    column->setSpacing(8);
    m_cardSlot = new QVBoxLayout;
    m_cardSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_cardSlot);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(16, 0, 16, 0);
    inner->setSpacing(8);
    m_heading = new DezText(QString(), TextStyle{15, 700});
    m_heading->setObjectName(QStringLiteral("feed-thread-heading"));
    inner->addWidget(m_heading);

    m_errorRow = new QWidget;
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    m_notice = new FeedNotice;
    m_notice->setObjectName(QStringLiteral("feed-thread-error"));
    errorLine->addWidget(m_notice, 1);
    m_retry = new QPushButton(QStringLiteral("Retry"));
    m_retry->setObjectName(QStringLiteral("feed-thread-retry"));
    m_retry->setFlat(true);
    // clicked carries a checked flag; the lambda drops it so that it can't be taken for load's
    // append argument.
    connect(m_retry, &QPushButton::clicked, this, [this] { load(); });
    errorLine->addWidget(m_retry);
    inner->addWidget(m_errorRow);

    m_progress = new QProgressBar;
    // A range of 0 to 0 makes Qt draw a moving busy bar, as the length of a read isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(2);
    inner->addWidget(m_progress);

    m_empty = new QLabel(QStringLiteral("No replies yet. Start the conversation."));
    m_empty->setObjectName(QStringLiteral("feed-thread-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    inner->addWidget(m_empty);

    m_list = new QVBoxLayout;
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    inner->addLayout(m_list);

    m_older = new QPushButton(QStringLiteral("Older comments"));
    m_older->setObjectName(QStringLiteral("feed-thread-older"));
    connect(m_older, &QPushButton::clicked, this, [this] { load(true); });
    inner->addWidget(m_older, 0, Qt::AlignHCenter);
    column->addLayout(inner);
    column->addStretch(1);

    m_field = new QPlainTextEdit;
    m_field->setObjectName(QStringLiteral("feed-reply-field"));
    m_field->setPlaceholderText(QStringLiteral("Add a reply"));
    m_field->setTabChangesFocus(true);
    m_field->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_mentioner = new FeedMentioner(m_in.store, m_field, m_in.mentions, this);
    m_attach = new FeedReplyAttach(m_in.store, this);
    m_send = new QPushButton(QStringLiteral("Reply"));
    m_send->setObjectName(QStringLiteral("feed-reply-send"));
    connect(m_send, &QPushButton::clicked, this, [this] { reply(); });
    connect(m_field, &QPlainTextEdit::textChanged, this, [this] {
        // At most 800 characters; the rest of a paste is left out, and the cursor stays.
        {
            // The cut edits the document, which would emit textChanged and enter this handler
            // again; the blocker stops that. fitField comes after the cut so that it measures the
            // text that stays.
            const QSignalBlocker quiet(m_field);
            cutPastCharacters(m_field->document(), kThreadMostChars);
        }
        fitField();
        rebuildBar();
    });
    connect(m_attach, &FeedReplyAttach::changed, this, [this] { rebuildBar(); });

    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(12, 8, 12, 10);
    barColumn->setSpacing(6);
    barColumn->addWidget(new FeedMentionList(m_mentioner));
    m_attachSlot = new QVBoxLayout;
    m_attachSlot->setContentsMargins(0, 0, 0, 0);
    barColumn->addLayout(m_attachSlot);
    auto *barRow = new QHBoxLayout;
    barRow->setSpacing(8);
    m_buttonSlot = new QHBoxLayout;
    m_buttonSlot->setContentsMargins(0, 0, 0, 0);
    barRow->addLayout(m_buttonSlot);
    barRow->addWidget(m_field, 1);
    barRow->addWidget(m_send, 0, Qt::AlignBottom);
    barColumn->addLayout(barRow);

    // The string form of connect looks both names up at run time, so rebuildCard has to remain a
    // declared slot; renaming it would still compile but break the link.
    if (m_in.cardSource)
        connect(m_in.cardSource.data(), SIGNAL(changed()), this, SLOT(rebuildCard()));
    if (m_in.store) {
        FeedMediaBook *book = FeedMediaBook::of(m_in.store);
        connect(book, &FeedMediaBook::changed, this, [this] { rebuildBar(); });
        if (m_in.media)
            startDetached(book->ensure()); // never fails
    }
    if (m_in.events)
        connect(m_in.events.data(), &ChatController::feedEvent, this, &FeedThreadView::heard);
    // The page is drawn completely before load, because load returns without a refresh when the
    // session is not the one the page was opened for.
    rebuildCard();
    fitField();
    rebuildBar();
    refresh();
    load();
}

void FeedThreadView::fitField()
{
    // One to four lines high; past four the field scrolls.
    const int lines = std::clamp(int(m_field->document()->size().height()), 1, 4);
    // The filled field's padding and border take about 24 pixels around the text.
    const int height = lines * m_field->fontMetrics().lineSpacing() + int(2 * m_field->document()->documentMargin()) + 24;
    // A plain text edit's document reports its height in lines, not pixels, which is why it is
    // multiplied by the line spacing. With a spacing of 18 and a margin of 4, two lines give 2 *
    // 18 + 8 + 24 = 68 pixels, and seven lines are held at four, 104 pixels.
    m_field->setFixedHeight(height);
    m_field->setVerticalScrollBarPolicy(lines < 4 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

// Both helpers are disposed of here, while the reply field still exists: Qt deletes child objects
// only later, in the base destructor.
FeedThreadView::~FeedThreadView()
{
    m_attach->dispose();
    m_mentioner->dispose();
}

// True while the store still has the member the page was opened for signed in and is not in
// preview. It is asked before requests and again after them, so an answer that comes back after a
// change of member is not shown.
bool FeedThreadView::current() const
{
    return m_in.store && m_in.store->signedIn() && !m_in.store->preview() && m_in.store->owner() == m_in.owner;
}

// With 20 replies and a cursor this gives "Replies 20+", as older ones remain; 3 replies and no
// cursor give "Replies 3", and an empty list just "Replies".
QString FeedThreadView::heading() const
{
    QString text = QStringLiteral("Replies");
    if (!m_replies.isEmpty())
        text += QStringLiteral(" ") + QString::number(m_replies.size()) + (m_cursor.isEmpty() ? QString() : QStringLiteral("+"));
    return text;
}

void FeedThreadView::rebuildCard()
{
    if (m_cardView) {
        // deleteLater waits for the event loop, so a card whose own signal led here outlives its
        // handler. Hiding it at once keeps the old and new cards from showing together until then.
        m_cardView->hide();
        m_cardView->deleteLater();
        m_cardView = nullptr;
    }
    const QPointer<FeedThreadView> self(this);
    // The card receives a callback that puts the cursor in the reply field. It may be kept longer
    // than this page lives, hence the guarded pointer inside it. A null card means the post can't
    // be shown, and a short text takes its place.
    QWidget *card = m_in.card ? m_in.card([self] {
        if (self)
            self->m_field->setFocus(Qt::OtherFocusReason);
    })
                              : nullptr;
    if (!card) {
        auto *gone = new QWidget;
        gone->setObjectName(QStringLiteral("feed-thread-gone"));
        auto *box = new QVBoxLayout(gone);
        box->setContentsMargins(16, 24, 16, 24);
        auto *title = new DezText(QStringLiteral("This post is no longer available"), TextStyle{15, 700});
        auto *text = new DezText(QStringLiteral("It was removed, or its author is not shown to you."), TextStyle{13, 400, 0, 0, true});
        box->addWidget(title, 0, Qt::AlignHCenter);
        box->addWidget(text, 0, Qt::AlignHCenter);
        card = gone;
    }
    m_cardView = card;
    m_cardSlot->addWidget(card);
}

// Call this after changing m_error, m_loading, m_sending, m_cursor or m_replies. The empty text
// needs all three conditions, so it doesn't claim there are no replies during a read or after a
// failed one.
void FeedThreadView::refresh()
{
    m_heading->setText(heading());
    m_notice->setText(m_error);
    m_errorRow->setVisible(!m_error.isEmpty());
    m_retry->setEnabled(!m_loading && !m_sending);
    m_progress->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_replies.isEmpty() && m_error.isEmpty());
    m_older->setVisible(!m_cursor.isEmpty());
    m_older->setEnabled(!m_loading && !m_sending);
    setBusy(m_sending);
    rebuildBar();
}

// Text of spaces alone doesn't count, but an attachment can be sent without words. Recording and
// preparing block sending because the draft isn't settled yet; a running read blocks it so that
// its answer can't replace the list during a send.
bool FeedThreadView::canSend() const
{
    return current() && !m_sending && !m_loading && !m_attach->recording() && !m_attach->preparing()
        && (!m_field->toPlainText().trimmed().isEmpty() || m_attach->draft());
}

void FeedThreadView::rebuildBar()
{
    // The three flags are packed into one number: attachments on while sending is 1 + 2 = 3, and
    // on while loading is 1 + 4 = 5. An equal number means the attachment widgets can stay, so
    // typing, which comes here on each change, updates only the field and the Reply button.
    const bool on = m_attach->on();
    // The row and the buttons follow the controller themselves; they are made again only when
    // they come or go or their enabled flags change.
    const int shape = (on ? 1 : 0) | (m_sending ? 2 : 0) | (m_loading ? 4 : 0);
    if (shape == m_barShape) {
        m_field->setEnabled(!m_sending);
        m_send->setText(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Reply"));
        m_send->setEnabled(canSend());
        return;
    }
    m_barShape = shape;
    if (m_attachRow) {
        m_attachRow->hide();
        m_attachRow->deleteLater();
        m_attachRow = nullptr;
    }
    if (m_attachButtons) {
        m_attachButtons->hide();
        m_attachButtons->deleteLater();
        m_attachButtons = nullptr;
    }
    if (on) {
        // The enabled flag goes in through the constructor, so a change of m_sending or m_loading
        // needs new widgets; that is why both are part of the shape.
        m_attachRow = new FeedReplyAttachRow(m_attach, !m_sending);
        m_attachSlot->addWidget(m_attachRow);
        const QPointer<FeedThreadView> self(this);
        m_attachButtons = new FeedReplyAttachButtons(m_attach, !m_sending && !m_loading, [self] {
            if (self)
                startDetached(attachFeedGif(self, self->m_attach));
        });
        m_buttonSlot->addWidget(m_attachButtons, 0, Qt::AlignBottom);
    }
    m_field->setEnabled(!m_sending);
    m_send->setText(m_sending ? QStringLiteral("Sending…") : QStringLiteral("Reply"));
    m_send->setEnabled(canSend());
}

QWidget *FeedThreadView::authorLine(const QJsonObject &reply)
{
    const bool mine = threadFlag(reply, "mine");
    const QString replyId = feedText(reply, QStringLiteral("id"));
    // The member's own reply opens by the viewer's id, another's by its authorId. If the id needed
    // is empty, the face and name stay plain and can't be pressed.
    const bool tappable = m_in.onAuthor && (mine ? !m_in.viewerId.isEmpty() : !feedText(reply, QStringLiteral("authorId")).isEmpty());
    const QPointer<FeedThreadView> self(this);
    auto open = [self, reply] {
        if (self && self->m_in.onAuthor)
            self->m_in.onAuthor(reply);
    };
    const QString name = feedText(reply, QStringLiteral("author"));
    const bool founder = m_in.badges && feedOwner(reply);
    // Decorations are optional twice over: the page may have them off, and a reply may carry none.
    // In both cases wear is empty, so no frame and no tags are drawn.
    const std::optional<FeedWear> wear = m_in.decorations ? FeedWear::of(reply.value(u"wear")) : std::nullopt;
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QWidget *face = new FeedFace(name, founder, 32, m_in.badges ? feedPhoto(reply) : QString(), feedAvatarWord(reply),
                                 wear ? wear->frame : std::nullopt);
    if (tappable)
        face = new ThreadTap(face, open);
    row->addWidget(face, 0, Qt::AlignTop);
    QList<QWidget *> names;
    auto *nameText = new DezText(name, TextStyle{13.5, 700});
    nameText->setFit(DezText::Fit::elide);
    QWidget *nameView = nameText;
    if (tappable) {
        nameView = new ThreadTap(nameText, open);
        nameView->setObjectName(QStringLiteral("feed-reply-author-") + replyId);
    }
    names.append(nameView);
    if (founder)
        names.append(new FeedOwnerBadge);
    if (wear) {
        for (const FeedLook &tag : wear->tags)
            names.append(new FeedDecorTag(tag, false));
    }
    if (mine)
        names.append(new DezText(QStringLiteral("· You"), TextStyle{13.5, 700}));
    auto *age = new DezText(QStringLiteral("· ") + feedAgo(threadCount(reply, "createdAt")), TextStyle{12.5, 400, 0, 0, true});
    age->setFit(DezText::Fit::elide); // one line: a narrow row moves it down whole instead
    names.append(age);
    row->addWidget(kitWrapRow(names, 4, 2), 1);
    return line;
}

// Builds one reply: the author line with an options button, then the words, then any media. The
// button and the link callbacks hold the page through a guarded pointer, and the button keeps its
// own copy of the reply, so a later change to m_replies doesn't alter what it acts on.
QWidget *FeedThreadView::replyRow(const QJsonObject &reply)
{
    const bool mine = threadFlag(reply, "mine");
    const QString replyId = feedText(reply, QStringLiteral("id"));
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("feed-reply-") + replyId);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(authorLine(reply), 1);
    auto *more = new FeedGlyphButton(mine ? kThreadRemoveGlyph : kThreadReportGlyph, 18,
                                     mine ? QStringLiteral("Remove your comment") : QStringLiteral("Report comment"));
    more->setObjectName(QStringLiteral("feed-reply-options-") + replyId);
    const QPointer<FeedThreadView> self(this);
    connect(more, &QAbstractButton::clicked, this, [self, reply] {
        if (self)
            startDetached(options(self, reply));
    });
    top->addWidget(more, 0, Qt::AlignTop);
    column->addLayout(top);

    auto *said = new QVBoxLayout;
    said->setContentsMargins(38, 0, 0, 0); // past the author's face
    said->setSpacing(6);
    const QString body = reply.value(u"body").toString();
    const QList<FeedMention> mentions = feedMentions(reply);
    if (!body.isEmpty()) {
        // Text with links or mentions needs the view that can open members and posts; other text
        // gets the simpler wrapping label.
        if (feedHasLinks(body, mentions)) {
            auto *words = new FeedWords(body, mentions, TextStyle{14, 400});
            const QPointer<FeedThreadView> self(this);
            words->setMentionOpener([self](const QString &memberId) {
                if (self)
                    startDetached(openTraderProfile(self, self->m_in.store, memberId));
            });
            words->setPostOpener([self](const QString &postId) {
                if (self)
                    startDetached(openFeedPost(self, self->m_in.store, postId, traderProfileOpener(self->m_in.store)));
            });
            said->addWidget(words);
        } else {
            auto *text = new DezText(body, TextStyle{14, 400});
            text->setObjectName(QStringLiteral("feed-reply-body"));
            text->setFit(DezText::Fit::wrap);
            said->addWidget(text);
        }
    }
    if (const std::optional<FeedReplyMedia> media = FeedReplyMedia::of(reply.value(u"media"))) {
        auto *view = new FeedReplyMediaView(m_in.store, *media);
        view->setObjectName(QStringLiteral("feed-reply-media-") + replyId);
        said->addWidget(view);
    }
    column->addLayout(said);
    return row;
}

// m_rows holds the dividers as well as the replies, so that both are cleared together: three
// replies make five widgets. The rows go through deleteLater because an options button inside one
// may have led here.
void FeedThreadView::rebuildReplies()
{
    for (QWidget *row : std::as_const(m_rows)) {
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    for (qsizetype i = 0; i < m_replies.size(); ++i) {
        if (i > 0) {
            auto *divider = new QWidget;
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(feedColour(this, FeedTone::line).name(QColor::HexArgb)));
            m_list->addWidget(divider);
            m_rows.append(divider);
        }
        QWidget *row = replyRow(m_replies.at(i));
        m_list->addWidget(row);
        m_rows.append(row);
    }
}

// With append the next older page is added below; without it the list starts over from the newest.
// Nothing happens when current() is false, so read can count on having a store.
void FeedThreadView::load(bool append)
{
    if (!current())
        return;
    startDetached(read(QPointer(this), append));
}

QCoro::Task<> FeedThreadView::read(QPointer<FeedThreadView> self, bool append)
{
    self->m_loading = true;
    self->m_error.clear();
    // Each read takes its own number. If read 2 starts while read 1 is out, read 1 finds 2 in
    // m_readNumber and leaves without touching m_loading, which read 2 still needs.
    const qint64 number = ++self->m_readNumber;
    self->refresh();
    DezQuery query{{QStringLiteral("post"), self->m_postId}};
    if (append && !self->m_cursor.isEmpty())
        query.insert(QStringLiteral("before"), self->m_cursor);
    QJsonObject answer;
    QString failure;
    try {
        auto reading = self->m_in.store->api()->get(kPath, query);
        answer = co_await std::move(reading);
    } catch (...) {
        failure = threadSentence(std::current_exception());
    }
    // A later read (Retry, a live event) takes the list; this one's answer is dropped.
    if (!self || !self->current() || number != self->m_readNumber)
        co_return;
    if (failure.isEmpty()) {
        // Remembers that older pages are on show, so that heard doesn't reload the first page and
        // throw them away.
        self->m_paged = append;
        if (!append)
            self->m_replies.clear();
        // Pages can overlap when replies are added or removed between reads. The ids already
        // listed are collected first, and a reply whose id is among them is skipped; with 5 and 4
        // listed, a page of 4 and 3 adds only 3.
        QSet<QString> ids;
        for (const QJsonObject &reply : std::as_const(self->m_replies))
            ids.insert(feedText(reply, QStringLiteral("id")));
        for (const QJsonValue &item : answer.value(u"items").toArray()) {
            const QJsonObject reply = item.toObject();
            const QString id = feedText(reply, QStringLiteral("id"));
            if (!item.isObject() || ids.contains(id))
                continue;
            ids.insert(id);
            self->m_replies.append(reply);
        }
        self->m_cursor = feedText(answer, QStringLiteral("nextCursor"));
        self->rebuildReplies();
    } else {
        self->m_error = failure;
    }
    self->m_loading = false;
    self->refresh();
}

// Live events for other posts are ignored. A trade event redraws only the card, while a comments
// event reloads the replies, unless a send or a read is running or older pages are open.
void FeedThreadView::heard(const QJsonObject &event)
{
    if (feedText(event, QStringLiteral("post")) != m_postId)
        return;
    const QString kind = feedText(event, QStringLiteral("kind"));
    if (kind == u"trade" && event.value(u"trade").isObject()) {
        rebuildCard();
    } else if (kind == u"comments") {
        if (!current() || m_sending || m_loading || m_paged)
            return;
        // An event for a change already in the list brings the same count and needs no read: with
        // 3 replies listed, a count of 3 is ignored and a count of 4 loads again.
        if (threadCount(event, "commentCount") != m_replies.size())
            load();
    }
}

void FeedThreadView::reply()
{
    if (!canSend())
        return;
    const QString text = m_field->toPlainText();
    const std::optional<FeedReplyDraft> draft = m_attach->draft();
    // The has_value comparison comes first, so m_sentDraft is read only when both drafts exist.
    const bool sameDraft = draft.has_value() == m_sentDraft.has_value()
        && (!draft || (draft->pick == m_sentDraft->pick && draft->file == m_sentDraft->file));
    // The same reply tried again keeps its id, so the server takes it once.
    if (text != m_sentBody || !sameDraft || m_clientId.isEmpty()) {
        // If sending "Hi" fails, pressing Reply again with "Hi" uses the same id, while editing it
        // to "Hi!" makes a new one. The text is kept in m_sentBody, which is what send posts.
        m_sentBody = text;
        m_sentDraft = draft;
        m_clientId = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    }
    startDetached(send(QPointer(this)));
}

// Expects reply to have set m_sentBody and m_clientId. m_sending goes up and refresh runs before
// the first wait, which disables the field and the button, so a second press can't start another
// send.
QCoro::Task<> FeedThreadView::send(QPointer<FeedThreadView> self)
{
    self->m_sending = true;
    self->m_error.clear();
    self->refresh();
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("comment")},
                     {QStringLiteral("id"), self->m_clientId},
                     {QStringLiteral("postId"), self->m_postId},
                     {QStringLiteral("body"), self->m_sentBody}};
    const QStringList mentions = self->m_mentioner->ids();
    if (!mentions.isEmpty())
        body.insert(QStringLiteral("mentions"), QJsonArray::fromStringList(mentions));
    QJsonObject answer;
    QString failure;
    try {
        DezApi *api = self->m_in.store->api();
        auto adding = self->m_attach->fields(api);
        // The attachment's fields are awaited before the post and then put into the body; a
        // failure here skips the post and ends in the same catch. The page may close during this
        // wait, so self is checked before going on.
        const QJsonObject fields = co_await std::move(adding);
        if (!self)
            co_return;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            body.insert(it.key(), it.value());
        auto posting = api->post(kPath, body);
        answer = co_await std::move(posting);
    } catch (...) {
        failure = threadSentence(std::current_exception());
    }
    if (!self)
        co_return;
    if (!self->current()) {
        // The answer belongs to another member's session: dropped, but the page is free again.
        self->m_sending = false;
        self->refresh();
        co_return;
    }
    if (failure.isEmpty()) {
        // An answer without the reply adds none: the count still follows the server.
        const QJsonValue comment = answer.value(u"comment");
        const QString id = comment.isObject() ? feedText(comment.toObject(), QStringLiteral("id")) : QString();
        if (!id.isEmpty()) {
            // A live read may have listed this reply already, so any copy with the same id is
            // removed before it goes on top, and it appears once.
            self->m_replies.removeIf([&id](const QJsonObject &r) { return feedText(r, QStringLiteral("id")) == id; });
            self->m_replies.prepend(comment.toObject());
        }
        {
            const QSignalBlocker quiet(self->m_field);
            self->m_field->clear();
        }
        // Forgetting the id is what makes the next reply a new one, even if its words are the
        // same. On failure all of this is kept, so the member can try again.
        self->m_sentBody.clear();
        self->m_clientId.clear();
        self->m_sentDraft.reset();
        self->m_attach->clear();
        self->m_mentioner->forget();
        self->rebuildReplies();
        if (self->m_in.onCount)
            self->m_in.onCount(threadCount(answer, "commentCount"));
    } else {
        self->m_error = failure;
    }
    // onCount runs code from outside this page, which may have closed it, so self is checked once
    // more.
    if (!self)
        co_return;
    self->m_sending = false;
    self->refresh();
}

// The reply is taken by value because the coroutine goes on after its caller has returned, when a
// reference could be dangling.
QCoro::Task<> FeedThreadView::options(QPointer<FeedThreadView> self, QJsonObject reply)
{
    const bool mine = threadFlag(reply, "mine");
    const QString replyId = feedText(reply, QStringLiteral("id"));
    auto asking = feedOptions(self, self->m_in.store, self->m_in.owner, self->m_postId, mine, replyId);
    const std::optional<QJsonObject> answer = co_await std::move(asking);
    // No answer leaves the page as it is, and so does an answer that comes after the member has
    // changed.
    if (!self || !self->current() || !answer)
        co_return;
    if (threadFlag(*answer, "blocked")) {
        if (self->m_in.onBlocked)
            self->m_in.onBlocked();
        // onBlocked may close the page, hence the second check. The list is read again from the
        // start because a blocked member may have written several of the replies.
        if (self)
            self->load();
        co_return;
    }
    // Only the member's own reply leaves the list here; a report on someone else's changes nothing
    // on the page. onCount comes last, so nothing touches the page after that outside code has
    // run.
    if (mine) {
        self->m_replies.removeIf([&replyId](const QJsonObject &r) { return feedText(r, QStringLiteral("id")) == replyId; });
        self->rebuildReplies();
        self->refresh();
        if (self->m_in.onCount)
            self->m_in.onCount(threadCount(*answer, "commentCount"));
    }
}

QCoro::Task<> showFeedThread(QWidget *context, FeedThreadInputs inputs)
{
    // A caller's own event source is kept; otherwise the one in scope at context is used, and if
    // that is null too the page simply gets no live events.
    if (!inputs.events)
        inputs.events = ChatScope::read(context);
    auto opening = openFeedFull(context, [inputs] { return new FeedThreadView(inputs); });
    co_await std::move(opening);
}

} // namespace dez

#include "moc_feed_thread.cpp"
