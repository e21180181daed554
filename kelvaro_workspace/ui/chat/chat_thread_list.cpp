/*
 * Turns a chat thread's messages and unfinished sends into a scrolling column of row widgets,
 * rebuilding only the rows whose look changed. updateList chooses between a spinner, an empty view
 * and the list; for the list it runs placeRows inside keepPlace, which then has fitList measure
 * and position the rows and puts the scroll position back. placeRows compares twice: a snapshot of
 * all inputs against the last one, then each row's look against the look it was built from. The
 * remaining functions build the parts of a row and wire their taps. m_fromNewest, the distance to
 * the newest end, is shared by scrolling and fitting, and m_fitting marks the time when the bar
 * moves because of the code itself.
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
#include "kelvaro_workspace/ui/chat/chat_video_player.h"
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

// --- Message list ---

// Everything a row is drawn from: a row whose look did not change is kept as it is, so a typing
// frame, a read receipt or a download's progress redraws only what it changed.
namespace {

// A row's look but its message: compared first, as it costs little.
struct RowMarks {
    bool newDay = false;
    // first and last bound a run of messages by one sender on one day; a message standing alone is
    // both.
    bool first = false;
    bool last = false;
    bool mine = false;
    QString dayLabel;
    int receipt = 0; // 0: none, 1: "Sent · ", 2: "Seen · "
    std::optional<ChatProfile> author; // for the sender line of rooms
    std::optional<ChatReply> quote;
    QString quoteColour; // the quoted author's avatar colour name
    bool highlighted = false;
    bool timeShown = false;
    bool writable = false;
    // The two hook flags are part of the look because names and links are wired for tapping only
    // when the controller has the callback. Setting or clearing a callback therefore rebuilds the
    // rows.
    bool profileHook = false;
    bool postHook = false;
    std::optional<QUrl> thumb;
    bool opening = false;
    std::optional<double> progress;
    bool fetching = false;
    // A send on its way.
    QString pendingId;
    QString body;
    QList<ChatMention> mentions;
    bool failed = false;
    QString error;
    // Whole percents, so that progress too small to read does not rebuild the row: 0.421 and 0.424
    // both give 42.
    int percent = 0;
    QString outgoingKind;
    QString outgoingName;
    qint64 outgoingBytes = -1;
    std::optional<qint64> outgoingWidth;
    std::optional<qint64> outgoingHeight;
    std::optional<QByteArray> outgoingThumb;

    // Defaulted, so a field added to this struct is compared without further work. RowLook
    // inherits this comparison, and it covers the marks only.
    friend bool operator==(const RowMarks &, const RowMarks &) = default;
};

} // namespace

// The message stands outside the marks and placeRows compares it separately. wasHighlighted is not
// compared at all: it only tells a new row how to start, and must not cause another rebuild by
// itself.
struct ChatThreadView::RowLook : RowMarks {
    std::optional<ChatMessage> message;
    bool wasHighlighted = false; // the row this one replaces was highlighted: the tint fades from there
};

// What the rows are worked out from. A thread change that leaves all of it as it was (a typing
// frame, the failure line) leaves the list alone. The thread's lists are held shared: while the
// thread does not change them, telling them apart costs a pointer comparison.
struct ChatThreadView::ListInputs {
    // These copies keep a reference to the shared data, so a write in the thread has to detach to
    // a new buffer, and isSharedWith then turns false.
    QList<ChatMessage> messages;
    QList<ChatPending> pending;
    QHash<QString, ChatProfile> profiles;
    std::optional<ChatProfile> peer;
    std::optional<ChatProfile> me;
    std::optional<QString> conversation;
    std::optional<QString> mediaPass;
    qint64 seenSeq = 0;
    bool more = false;
    bool writable = false;
    bool profileHook = false;
    bool postHook = false;
    std::optional<qint64> highlighted;
    std::optional<qint64> timeShown;
    // A key with an empty value is a video being opened whose progress is not known yet; a missing
    // key is a video not being opened.
    QHash<QString, std::optional<double>> openingVideos;
    QSet<QString> fetchingVoices;
    QDate today;

    // A false result costs little: lists equal in content but not in storage count as changed, and
    // the comparison row by row then keeps the rows. A wrong true would leave stale rows, so
    // anything new that rows are drawn from has to be added both to the struct and here.
    bool sameAs(const ListInputs &other) const
    {
        return messages.isSharedWith(other.messages) && pending.isSharedWith(other.pending)
               && profiles.isSharedWith(other.profiles) && peer == other.peer && me == other.me
               && conversation == other.conversation && mediaPass == other.mediaPass && seenSeq == other.seenSeq
               && more == other.more && writable == other.writable && profileHook == other.profileHook
               && postHook == other.postHook && highlighted == other.highlighted && timeShown == other.timeShown
               && openingVideos == other.openingVideos && fetchingVoices == other.fetchingVoices && today == other.today;
    }
};

namespace {

constexpr int kListSide = 10;   // the list's margin at the left and right

// The words of a bubble, fitted once to a fixed size: a row measured again (its layouts ask each
// part for its height at the row's width) reads that height instead of laying the text out anew.
class FittedWords : public QLabel {
public:
    using QLabel::QLabel;

    int heightForWidth(int width) const override
    {
        // Equal minimum and maximum on both axes mean the size is fixed. A label fixed at 200 by
        // 34 answers 34 for any width; one not yet fitted falls back to QLabel's own measuring.
        if (minimumHeight() == maximumHeight() && minimumWidth() == maximumWidth())
            return maximumHeight();
        return QLabel::heightForWidth(width);
    }
};

// The time under a message, after its receipt when it has one.
QString chatStamp(qint64 atMillis, int receipt)
{
    const QString time = chatMessageTime(atMillis);
    if (!receipt)
        return time;
    return (receipt == 1 ? QStringLiteral("Sent · ") : QStringLiteral("Seen · ")) + time;
}
constexpr int kListTop = 6;
constexpr int kListBottom = 6;

// A row's height at a width, as a layout would give it. Measuring lays out the row's words, so
// fitList keeps each row's height and asks again only when the row or the width changed.
int rowHeight(QWidget *row, int width)
{
    // A row without height-for-width takes its size hint, and the result is held within the row's
    // own limits.
    const int wanted = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    return std::clamp(wanted, row->minimumHeight(), row->maximumHeight());
}

void place(QWidget *widget, const QRect &at)
{
    if (widget->geometry() != at)
        widget->setGeometry(at);
}

} // namespace

// Remembers the local day of each timestamp. placeRows asks for a message's day when it reaches it
// and may ask again from its older neighbour, so one pass over the list would otherwise repeat the
// calendar conversion.
QDate ChatThreadView::localDay(qint64 atMillis)
{
    auto found = m_days.constFind(atMillis);
    if (found != m_days.constEnd())
        return *found;
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMillis).date();
    // Bounds the cache by emptying it whole. Nothing is lost, since each day is worked out from
    // its timestamp again when asked for.
    if (m_days.size() > 20000)
        m_days.clear();
    m_days.insert(atMillis, day);
    return day;
}

// The three fields go together. With the old snapshot kept, the next placeRows could find its
// inputs unchanged and return with no rows made; m_remeasure refers to row widgets that are being
// dropped.
void ChatThreadView::clearRows()
{
    for (const ListRow &row : m_rows)
        dropLater(row.widget);
    m_rows.clear();
    m_listInputs.reset();
    m_remeasure.clear();
}

void ChatThreadView::updateList()
{
    auto *areaColumn = static_cast<QVBoxLayout *>(m_area->layout());
    ChatThread *thread = m_thread;
    // Only a first load shows the spinner. A loaded thread that loads again, for older messages
    // say, keeps its list on screen.
    const bool waiting = !thread || (thread->loading() && !thread->loaded());
    const bool empty = thread && thread->messages().isEmpty() && thread->pending().isEmpty();
    // The spinner or empty view is made anew on each call, so the former one goes first. Searching
    // direct children only keeps the lookup out of the list's rows.
    dropLater(m_area->findChild<QWidget *>(QStringLiteral("chat-area-state"), Qt::FindDirectChildrenOnly));
    if (waiting || empty) {
        clearRows();
        m_scroll->hide();
        // emptyView reads the thread without a check. It is reached only when waiting is false,
        // which already means there is a thread.
        auto *state = waiting ? static_cast<QWidget *>(new QWidget(m_area)) : emptyView(m_area);
        state->setObjectName(QStringLiteral("chat-area-state"));
        if (waiting) {
            auto *centre = new QHBoxLayout(state);
            auto *spinner = new ChatSpinner(22, state);
            spinner->setObjectName(QStringLiteral("chat-loading"));
            centre->addWidget(spinner, 0, Qt::AlignCenter);
        }
        areaColumn->addWidget(state);
        return;
    }
    // Made on first need and then kept: when the thread turns empty the rows go and the scroll
    // area is hidden, but this widget stays for the next list.
    if (!m_listBody) {
        // No layout: the rows are placed by fitList, which leaves alone the rows that did not change.
        m_listBody = new QWidget;
        m_listBody->setObjectName(QStringLiteral("chat-message-list"));
        m_olderSlot = new QWidget(m_listBody);
        auto *slot = new QHBoxLayout(m_olderSlot);
        slot->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new ChatSpinner(16, m_olderSlot);
        spinner->setObjectName(QStringLiteral("chat-older-spinner"));
        slot->addWidget(spinner, 0, Qt::AlignHCenter);
        m_listBody->installEventFilter(this);
        m_scroll->setWidget(m_listBody);
    }
    m_scroll->show();
    keepPlace([this] { placeRows(); });
}

// Brings the rows in line with the thread. It collects the new rows in a second vector, keeping
// old ones where it can, then drops the old rows nobody kept and swaps the vectors. The thread
// must not be null, which updateList sees to. Positions are not set here; fitList does that
// afterwards.
void ChatThreadView::placeRows()
{
    ChatThread *thread = m_thread;
    ChatController *chat = controller();
    auto inputs = std::make_shared<ListInputs>();
    inputs->messages = thread->messages();
    inputs->pending = thread->pending();
    inputs->profiles = thread->profiles();
    inputs->peer = thread->peer();
    if (chat && chat->me())
        inputs->me = chat->me()->profile;
    inputs->conversation = thread->conversation();
    inputs->mediaPass = thread->mediaPass();
    inputs->seenSeq = thread->seenSeq();
    inputs->more = thread->more();
    inputs->writable = thread->canWrite();
    inputs->profileHook = chat && chat->openProfile;
    inputs->postHook = chat && chat->openPost;
    inputs->highlighted = m_highlighted;
    inputs->timeShown = m_timeShown;
    inputs->openingVideos = m_openingVideos;
    inputs->fetchingVoices = m_fetchingVoices;
    // Read once, so that the snapshot's day and the day labels below agree even when midnight
    // passes during the call. A new day differs from the stored one and so gets past the early
    // return, which lets "today" labels move on.
    const qint64 now = deviceNowMillis();
    inputs->today = QDateTime::fromMSecsSinceEpoch(now).date(); // the day labels count back from it
    if (m_listInputs && m_listInputs->sameAs(*inputs))
        return;
    m_listInputs = inputs;

    // The far end: a spinner while older messages exist, else a 4-pixel gap.
    auto *spinner = m_olderSlot->findChild<QWidget *>(QStringLiteral("chat-older-spinner"));
    spinner->setVisible(thread->more());
    if (thread->more())
        m_olderSlot->setFixedHeight(spinner->sizeHint().height());
    else
        m_olderSlot->setFixedHeight(4);

    const QString me = myId();
    const bool writable = inputs->writable;
    const bool profileHook = inputs->profileHook;
    const bool postHook = inputs->postHook;
    const qint64 lastSeq = thread->lastSeq();
    const bool sending = !thread->pending().isEmpty();
    const QList<ChatMessage> &messages = thread->messages();
    const QList<ChatPending> &pendings = thread->pending();

    std::vector<ListRow> next;
    next.reserve(size_t(messages.size() + pendings.size()));
    // One flag for each old row, by its index in m_rows. That vector must keep its order and size
    // until the dropped rows have been collected.
    std::vector<bool> kept(m_rows.size(), false);
    // Copies the whole entry with its measured height and last position, so fitList neither
    // measures nor moves the row without need.
    const auto keep = [&](size_t index) {
        kept[index] = true;
        next.push_back(m_rows[index]);
    };
    // Height -1 asks fitList to measure the row. The look is moved to its shared home before the
    // builder runs, so the builder reads the same object the row will later be compared against.
    const auto make = [&](QString id, RowLook &&look, const std::function<QWidget *(const RowLook &)> &build) {
        auto shared = std::make_shared<const RowLook>(std::move(look));
        QWidget *widget = build(*shared);
        widget->installEventFilter(this); // it says when its height may have changed
        next.push_back(ListRow{std::move(id), widget, shared, -1, QRect()});
    };
    // The message rows stand first and in seq order, as the messages do: walking both together
    // finds the row each message had.
    size_t cursor = 0;
    // The cursor only moves forward, so all lookups together cost one walk, provided they come in
    // ascending order. With held rows 5, 6 and 9, asking for 6 finds it, asking for 7 moves on to
    // 9 and finds nothing, and asking for 9 finds it. It stops at the first pending row, which has
    // no message.
    const auto heldRow = [&](qint64 seq) -> std::optional<size_t> {
        while (cursor < m_rows.size() && m_rows[cursor].look->message && m_rows[cursor].look->message->seq < seq)
            ++cursor;
        if (cursor < m_rows.size() && m_rows[cursor].look->message && m_rows[cursor].look->message->seq == seq)
            return cursor;
        return std::nullopt;
    };

    QDate olderDay;
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage &message = messages.at(i);
        const ChatMessage *older = i > 0 ? &messages.at(i - 1) : nullptr;
        const ChatMessage *newer = i + 1 < messages.size() ? &messages.at(i + 1) : nullptr;
        const QDate day = localDay(message.at);
        RowLook look;
        look.message = message;
        look.mine = !me.isEmpty() && message.sender == me;
        // The oldest loaded message has no neighbour and so gets a day label. When older messages
        // of the same day arrive before it, the label goes and the row is rebuilt.
        look.newDay = !older || olderDay != day;
        // older is dereferenced only when newDay is false, and then it is not null. For senders A,
        // A, B on one day, first is true, false, true and last is false, true, true.
        look.first = look.newDay || older->sender != message.sender;
        // A group is one sender's run on one day: a day label ends it as well.
        look.last = !newer || newer->sender != message.sender || localDay(newer->at) != day;
        olderDay = day;
        if (look.newDay)
            look.dayLabel = chatDayLabel(message.at, now);
        // Only the thread's latest message carries a receipt, and only when it is mine, the chat
        // is with a single peer and nothing is still being sent. With latest seq 12, a seenSeq of
        // 11 gives 1 (Sent) and 12 gives 2 (Seen).
        if (look.last && look.mine && !sending && message.seq == lastSeq && thread->peer())
            look.receipt = thread->seenSeq() < message.seq ? 1 : 2;
        // Filled only where a sender line will be drawn, so a profile that changes rebuilds those
        // rows and not the rest of the run.
        if (!look.mine && !thread->peer() && look.first)
            look.author = thread->author(message.sender);
        if (!message.deleted) {
            look.quote = thread->quoteOf(message);
            if (look.quote) {
                const std::optional<ChatProfile> by = thread->author(look.quote->sender);
                look.quoteColour = by ? by->avatar : QString();
            }
        }
        look.highlighted = m_highlighted == message.seq;
        look.timeShown = m_timeShown == message.seq;
        // Writing rights matter only to the reaction chips. Rows without reactions leave the flag
        // false and survive a change of rights.
        look.writable = writable && !message.reactions.isEmpty();
        look.profileHook = profileHook;
        look.postHook = postHook;
        if (message.media && !message.deleted) {
            look.thumb = thread->mediaUri(*message.media, true);
            // Both values are needed: looking up a missing key also gives an empty progress, so
            // only this flag tells an opening video with unknown progress from one that is not
            // being opened.
            look.opening = m_openingVideos.contains(message.media->key);
            look.progress = m_openingVideos.value(message.media->key);
            look.fetching = m_fetchingVoices.contains(message.media->key);
        }
        const std::optional<size_t> held = heldRow(message.seq);
        if (held && *m_rows[*held].look->message == message) {
            const RowMarks &was = *m_rows[*held].look;
            if (was == look) {
                keep(*held);
                continue;
            }
            // A receipt that came or went changes the row's stamp only: the row stays.
            if (was.receipt != look.receipt && (look.last || look.timeShown)) {
                // The old marks with just the new receipt put in: if they now equal the new look,
                // the receipt was the only difference and the text can be set in place.
                RowMarks restamped = was;
                restamped.receipt = look.receipt;
                if (restamped == look) {
                    if (auto *when = m_rows[*held].widget->findChild<DezText *>(QStringLiteral("chat-time"), Qt::FindDirectChildrenOnly)) {
                        when->setText(chatStamp(message.at, look.receipt));
                        // The stored look has to be replaced before keep copies the entry, or the
                        // next pass would compare against the old receipt. was refers into the
                        // look being replaced and must not be read after this.
                        m_rows[*held].look = std::make_shared<const RowLook>(std::move(look));
                        keep(*held);
                        continue;
                    }
                }
            }
        }
        look.message = message;
        look.wasHighlighted = held && m_rows[*held].look->highlighted;
        // The id comes from the seq, "m12" for message 12, and stays the same when the row is
        // rebuilt. keepPlace relies on this to find its anchor again.
        make(QStringLiteral("m") + QString::number(message.seq), std::move(look),
             [this](const RowLook &shown) { return messageRow(shown, m_listBody); });
    }
    for (const ChatPending &pending : pendings) {
        RowLook look;
        look.pendingId = pending.id;
        look.body = pending.body;
        look.mentions = pending.mentions;
        look.quote = pending.reply;
        if (pending.reply) {
            const std::optional<ChatProfile> by = thread->author(pending.reply->sender);
            look.quoteColour = by ? by->avatar : QString();
        }
        look.failed = pending.failed;
        look.error = pending.error;
        look.percent = qRound(pending.progress * 100);
        if (pending.outgoing) {
            // Compared by what is drawn of it: the media's bytes may be many megabytes.
            look.outgoingKind = pending.outgoing->kind;
            look.outgoingName = pending.outgoing->name;
            look.outgoingBytes = pending.outgoing->bytes.size();
            look.outgoingWidth = pending.outgoing->width;
            look.outgoingHeight = pending.outgoing->height;
            look.outgoingThumb = pending.outgoing->thumb;
        }
        look.profileHook = profileHook;
        look.postHook = postHook;
        const QString id = QStringLiteral("p") + pending.id;
        // The cursor may still rest on the last message row. That does no harm, as message ids
        // start with "m" and pending ids with "p".
        const auto held = std::find_if(m_rows.cbegin() + qsizetype(cursor), m_rows.cend(), [&id](const ListRow &row) { return row.id == id; });
        if (held != m_rows.cend() && *held->look == look) {
            keep(size_t(held - m_rows.cbegin()));
            continue;
        }
        // Capturing the loop's reference is fine here because make calls the builder before it
        // returns and does not store it.
        make(id, std::move(look), [this, &pending](const RowLook &) { return pendingRow(pending, m_listBody); });
    }

    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!kept[i])
            dropLater(m_rows[i].widget);
    }
    // A child created under a parent that is already visible stays hidden until it is shown
    // explicitly. Kept rows are skipped.
    for (const ListRow &row : next) {
        if (row.widget->isHidden())
            row.widget->show();
    }
    m_rows = std::move(next);
}

void ChatThreadView::fitList()
{
    if (!m_listBody)
        return;
    // Placing the rows can make the scroll bar appear or vanish, which changes the width and with
    // it the wrapping. The limit ends the case where each width calls for the other state of the
    // bar.
    for (int pass = 0; pass < 3; ++pass) {
        const QSize viewport = m_scroll->viewport()->size();
        // A viewport 328 wide leaves 308 for the rows; a very narrow one gives 0, not a negative
        // width.
        const int width = std::max(0, viewport.width() - 2 * kListSide);
        // A row is measured when it is new, when the width changed or when it said it changed.
        const bool widthChanged = width != m_rowsWidth;
        m_rowsWidth = width;
        // placeRows gives the slot a fixed height, so its minimum height is its actual height even
        // before it has been laid out.
        const int slot = m_olderSlot->minimumHeight();
        int content = kListTop + slot + kListBottom;
        for (ListRow &row : m_rows) {
            if (row.height < 0 || widthChanged || (!m_remeasure.isEmpty() && m_remeasure.contains(row.widget)))
                row.height = rowHeight(row.widget, width);
            content += row.height;
        }
        // The requests are used up by this pass. A further pass measures again only because the
        // width changed.
        m_remeasure.clear();
        // Fewer rows than fill the viewport sit at its bottom edge.
        const int height = std::max(content, viewport.height());
        // The spare space goes above the rows. With content 200 high in a viewport of 600, y
        // starts at 406 and the last row ends 6 pixels above the bottom; once the content fills
        // the viewport, y starts at 6.
        int y = height - content + kListTop;
        place(m_olderSlot, QRect(kListSide, y, width, slot));
        y += slot;
        for (ListRow &row : m_rows) {
            const QRect at(kListSide, y, width, row.height);
            // The position is compared with the one remembered in the entry, so a new row at the
            // end of a full list leaves the rows above it untouched.
            if (row.at != at) {
                row.widget->setGeometry(at);
                row.at = at;
            }
            y += row.height;
        }
        if (m_listBody->size() != QSize(viewport.width(), height))
            m_listBody->resize(viewport.width(), height);
        // A scroll bar that came or went changed the width: once more at the new one.
        if (m_scroll->viewport()->width() == viewport.width())
            break;
    }
}

// Runs a change to the rows and fits them without moving what the user is looking at. The position
// is noted before the change, because afterwards the old geometry is gone. An empty change just
// fits the list again.
void ChatThreadView::keepPlace(const std::function<void()> &change)
{
    // A call from within another keepPlace only applies its change; the outer call does the
    // fitting and restores the position. Without a list body there is nothing to hold in place.
    if (m_fitting || !m_listBody) {
        if (change)
            change();
        return;
    }
    // From here on scrolled() ignores the bar. Resizing the list shifts the bar's range and value,
    // and taking those for the user's scrolling would overwrite m_fromNewest.
    m_fitting = true;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // At the newest end the list stays there; anywhere else the first row in sight keeps its place.
    const bool atNewest = m_fromNewest <= 0;
    QString anchor;
    int anchorAt = 0;
    if (!atNewest) {
        const int top = bar->value();
        // A binary search, which works because the rows stand from top to bottom without overlap.
        // It finds the first row whose bottom edge lies below the top of the viewport.
        const auto first = std::partition_point(m_rows.cbegin(), m_rows.cend(), [top](const ListRow &row) {
            return row.widget->y() + row.widget->height() <= top;
        });
        if (first != m_rows.cend()) {
            anchor = first->id;
            // Negative when the row is partly scrolled out. A row at y 50 with the bar at 60 gives
            // -10; if older messages push that row to 350, the bar is set to 360 and the row looks
            // unmoved.
            anchorAt = first->widget->y() - top;
        }
    }
    if (change)
        change();
    fitList();
    // The fallback when no row was in sight or the anchor row has gone: the same distance from the
    // newest end as before.
    int value = bar->maximum() - m_fromNewest;
    if (atNewest) {
        value = bar->maximum();
    } else if (!anchor.isEmpty()) {
        // Looked up by id and not by widget, since the change may have rebuilt the anchor row.
        for (const ListRow &row : m_rows) {
            if (row.id == anchor) {
                value = row.widget->y() - anchorAt;
                break;
            }
        }
    }
    bar->setValue(value);
    // Read back from the bar, which limits the value to its range, so the stored distance is the
    // one really reached.
    m_fromNewest = bar->maximum() - bar->value();
    m_fitting = false;
}

void ChatThreadView::scrolled(int value)
{
    if (m_fitting)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    m_fromNewest = bar->maximum() - value;
    // Within 160 pixels of the oldest end the next batch is fetched. The bar reports many values
    // during one scroll, so the loading check keeps them from starting a load each.
    if (value < 160 && m_thread && m_thread->more() && !m_thread->loading() && m_scroll->isVisible())
        startDetached(m_thread->load(true)); // a failure shows in the error line
}

int ChatThreadView::offsetFromNewest() const
{
    return m_fromNewest;
}

// A distance of 0 makes keepPlace take its newest-end path, so no anchor is looked for and the bar
// goes to its maximum.
void ChatThreadView::jumpToNewest()
{
    m_fromNewest = 0;
    keepPlace({});
}

// Builds one message's row from top to bottom: day label, sender line, body, reactions, time.
// look.message must be set. Whatever can alter the row has to be in RowLook or its message,
// because placeRows keeps a row whose look and message compare equal, and a value read only here
// would go stale.
QWidget *ChatThreadView::messageRow(const RowLook &look, QWidget *parent)
{
    ChatThread *thread = m_thread;
    ChatController *chat = controller();
    const ChatMessage &message = *look.message;
    const DezTheme &theme = dezThemeOf(this);
    const QString time = chatMessageTime(message.at);
    const bool newDay = look.newDay;
    const bool first = look.first;
    const bool last = look.last;
    const bool mine = look.mine;
    const std::optional<ChatProfile> &author = look.author;
    const std::optional<ChatReply> &quote = look.quote;
    const bool plain = message.deleted || (!message.media && !message.share && !message.fundApplication);
    const bool desktop = isDesktopPlatform(theme.reportedPlatform());
    // On desktop the time shows as a tip over the body. Elsewhere a tap reveals it, but only on
    // plain messages, where no attachment or card wants the tap, and not on the last of a run,
    // which shows its time already.
    const bool tapShowsTime = !desktop && plain && !last;

    auto *row = new MessageRow(look.highlighted, look.wasHighlighted, parent);
    row->setObjectName(QStringLiteral("chat-message-") + QString::number(message.seq));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(4, 1, 4, 1);
    column->setSpacing(2);
    const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;

    if (newDay) {
        auto *day = smallText(look.dayLabel, 11.5, row);
        day->setObjectName(QStringLiteral("chat-day"));
        day->setMuted(true);
        day->setWeight(600);
        day->setContentsMargins(0, 8, 0, 6);
        column->addWidget(day, 0, Qt::AlignHCenter);
    }
    if (!mine && !thread->peer() && first) {
        auto *senderLine = new Pressable(row);
        senderLine->setObjectName(QStringLiteral("chat-sender"));
        auto *line = new QHBoxLayout(senderLine);
        line->setContentsMargins(2, 4, 0, 0);
        line->setSpacing(4);
        // The author's profile may not be known yet; the line then reads "Member" in gray until a
        // profile changes the look and the row is rebuilt.
        auto *name = smallText(author ? author->name : QStringLiteral("Member"), 12, senderLine);
        name->setObjectName(QStringLiteral("chat-sender-name"));
        name->setWeight(700);
        name->setColour(chatAvatarColor(author ? author->avatar : QStringLiteral("gray")));
        line->addWidget(name);
        if (author && author->team)
            line->addWidget(new ChatTeamMark(senderLine));
        if (chat && chat->openProfile && !message.sender.isEmpty()) {
            senderLine->setCursor(Qt::PointingHandCursor);
            // The tap comes long after the row was built, so the controller is held weakly and the
            // callback, which can be cleared meanwhile, is checked again.
            const QPointer<ChatController> hooks(chat);
            const QString sender = message.sender;
            senderLine->onTap = [hooks, sender, senderLine] {
                if (hooks && hooks->openProfile)
                    hooks->openProfile(senderLine, sender);
            };
        }
        column->addWidget(senderLine, 0, side);
    } else if (first) {
        // Runs without a sender line, such as my own, are still set apart by a small gap.
        column->addSpacing(4);
    }

    auto *body = new Pressable(row);
    body->setObjectName(QStringLiteral("chat-body"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(4);
    // With media the quote stands above the attachment, so the caption's bubble is given none. A
    // caption of spaces alone gets no bubble.
    if (message.media && !message.deleted) {
        if (quote)
            bodyColumn->addWidget(quoteOver(*quote, mine, body), 0, side);
        bodyColumn->addWidget(attachmentView(look, body), 0, side);
        if (!message.body.trimmed().isEmpty())
            bodyColumn->addWidget(bubble(message.body, mine, message.mentions, std::nullopt, false, body), 0, side);
    } else if (message.share && !message.deleted) {
        // One card in the tint of the sender's bubbles: the quote, the shared post, the words.
        const DezTheme &theme = dezThemeOf(this);
        const int width = m_compact ? 250 : 320;
        auto *shared = new Tinted(mine ? withOpacity(theme.primary(), 0.14) : withOpacity(theme.textColour(), 0.06), 14, body);
        shared->setObjectName(QStringLiteral("chat-shared"));
        shared->setMaximumWidth(width);
        auto *inner = new QVBoxLayout(shared);
        inner->setContentsMargins(8, 8, 8, 8);
        inner->setSpacing(6);
        if (quote) {
            const qint64 seq = quote->seq;
            inner->addWidget(quoteView(*quote, 2, [this, seq] { showMessage(seq); }, shared));
        }
        std::function<void()> open;
        if (chat && chat->openPost) {
            const QPointer<ChatController> hooks(chat);
            const QString postId = message.share->postId;
            const QPointer<QWidget> context(body);
            open = [hooks, postId, context] {
                if (hooks && hooks->openPost && context)
                    hooks->openPost(context, postId);
            };
        }
        auto *card = new ChatShareCard(*message.share, open, shared);
        // The card and the words get the width less the 8-pixel margins on both sides: 304 of 320,
        // or 234 of 250 in the compact layout.
        card->fit(width - 16);
        inner->addWidget(card);
        if (!message.words().isEmpty()) {
            auto *text = static_cast<QLabel *>(words(message.words(), message.mentions, false, shared));
            fitChatWords(text, width - 16);
            inner->addWidget(text);
        }
        bodyColumn->addWidget(shared, 0, side);
    } else if (!message.fundApplication || message.deleted) {
        // Plain text ends here, and so does a deleted message of whatever kind, since the branches
        // above exclude deleted ones. That is why it shows the removed bubble and no attachment or
        // card.
        bodyColumn->addWidget(bubble(message.body, mine, message.mentions, quote, message.deleted, body), 0, side);
    } else {
        const QPointer<ChatThreadView> self(this);
        // This lambda returns a task but is not a coroutine itself. A coroutine lambda reads its
        // captures through the closure object, which may be gone by the time it resumes; here self
        // is read at once, and the id is handed on as a parameter.
        auto load = [self](QString id) -> QCoro::Task<std::optional<FundApplication>> {
            if (!self)
                return [](QString) -> QCoro::Task<std::optional<FundApplication>> { co_return std::nullopt; }(id);
            return self->fundApplication(std::move(id));
        };
        auto *card = new ChatFundCard(*message.fundApplication, time, load, body);
        card->setFixedWidth(m_compact ? 250 : 320);
        bodyColumn->addWidget(card, 0, side);
    }
    if (desktop)
        installChatRestingTip(body, time);
    // The handlers hold the number alone, as the message they were built from belongs to a look
    // that a later update may replace.
    const qint64 seq = message.seq;
    body->onMenu = [this, seq](QPoint at) {
        startDetached(openMenu(seq, at)); // the menu's outcomes are notices
    };
    if (tapShowsTime) {
        body->onTap = [this, seq] {
            m_timeShown = m_timeShown == seq ? std::nullopt : std::optional<qint64>(seq);
            // Queued because the update replaces this very row, whose tap handler is still
            // running. A second tap on the same message clears the time again.
            QMetaObject::invokeMethod(this, [this] { updateList(); }, Qt::QueuedConnection);
        };
    }
    column->addWidget(body, 0, side);

    if (!message.reactions.isEmpty())
        column->addWidget(reactionChips(message, row), 0, side);

    // placeRows finds this text by its name among the row's direct children to change a receipt in
    // place, so both the name and the parent matter.
    if (last || look.timeShown) {
        auto *when = smallText(chatStamp(message.at, look.receipt), 11, row);
        when->setObjectName(QStringLiteral("chat-time"));
        when->setMuted(true);
        when->setContentsMargins(2, 0, 2, 4);
        column->addWidget(when, 0, side);
    }
    return row;
}


// Picks the view by the message's kind; a kind that is not image, video or voice ends as a file
// row. message.media must be set. The attachment is copied so that the tap handlers do not depend
// on the look.
QWidget *ChatThreadView::attachmentView(const RowLook &look, QWidget *parent)
{
    const ChatMessage &message = *look.message;
    const bool mine = look.mine;
    const ChatAttachment attachment = *message.media;
    const std::optional<QUrl> &thumb = look.thumb;
    const QString key = attachment.key;
    if (message.kind == u"image") {
        return new ChatPicture(chatPictureSize(attachment.width, attachment.height, m_compact), thumb, kPhotoGlyph, mine,
                               [this, attachment] { viewPicture(attachment); }, parent);
    }
    if (message.kind == u"video") {
        const bool opening = look.opening;
        const std::optional<double> progress = opening ? look.progress : std::nullopt;
        auto play = [this, attachment] {
            startDetached(playVideo(attachment)); // its failure is a notice
        };
        const QString length = chatVoiceLength(attachment.durationMs);
        // A video without a still, or whose still has no address to load it from, is shown as a
        // file row. Its subtitle gives length and size until opening starts, and then says where
        // the video will play.
        if (!attachment.thumb || !thumb) {
            const QString subtitle = opening ? (chatVideoPlaysHere() ? QStringLiteral("Opening") : QStringLiteral("Opening in your video player"))
                                             : length + QStringLiteral(" · ") + chatSizeLabel(attachment.bytes);
            auto *row = new ChatFileRow(kVideoGlyph, QStringLiteral("Video"), subtitle, mine, m_compact, play,
                                        opening ? std::optional<double>(progress.value_or(0.0)) : std::nullopt, parent);
            row->setObjectName(QStringLiteral("chat-video"));
            return row;
        }
        auto *picture = new ChatPicture(chatPictureSize(attachment.width, attachment.height, m_compact), thumb, kVideoGlyph,
                                        mine, play, parent);
        picture->setObjectName(QStringLiteral("chat-video"));
        picture->setBadge(true, length);
        // No value means no progress display; an opening video whose progress is unknown starts at
        // 0.
        picture->setProgress(opening ? std::optional<double>(progress.value_or(0.0)) : std::nullopt);
        return picture;
    }
    if (message.kind == u"voice") {
        return new ChatVoiceRow(attachment, mine, m_compact, look.fetching, [this, attachment] {
            startDetached(playVoice(attachment)); // its failure is a notice
        }, parent);
    }
    auto *row = new ChatFileRow(kFileGlyph, attachment.name, attachment.sizeLabel(), mine, m_compact, [this, attachment] {
        startDetached(openOutside(attachment)); // its failure is a notice
    }, std::nullopt, parent);
    row->setObjectName(QStringLiteral("chat-file"));
    return row;
}

// Shows media on its way out, always on the sender's side. pending.outgoing must be set, which
// pendingRow checks before the call.
QWidget *ChatThreadView::outgoingView(const ChatPending &pending, QWidget *parent)
{
    const ChatOutgoing &media = *pending.outgoing;
    // A failed send shows no progress, since nothing is moving until it is tried again.
    const std::optional<double> progress = pending.failed ? std::nullopt : std::optional<double>(pending.progress);
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chat-outgoing"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    if (pending.reply)
        column->addWidget(quoteOver(*pending.reply, true, box), 0, Qt::AlignRight);
    QImage preview;
    if ((media.kind == u"image" || media.kind == u"video") && media.thumb)
        preview = QImage::fromData(*media.thumb);
    // The preview stays null for other kinds, for media without a still and for a still that can't
    // be decoded. All of these fall through to the file row.
    if (!preview.isNull()) {
        auto *picture = new ChatPicture(chatPictureSize(media.width, media.height, m_compact), std::nullopt,
                                        media.kind == u"video" ? kVideoGlyph : kPhotoGlyph, true, {}, box);
        picture->setImage(preview);
        picture->setProgress(progress);
        column->addWidget(picture, 0, Qt::AlignRight);
    } else {
        const bool voice = media.kind == u"voice";
        // An image without a usable preview gets the file glyph, as only voice and video have
        // their own here.
        const char32_t icon = voice ? kMicGlyph : media.kind == u"video" ? kVideoGlyph : kFileGlyph;
        column->addWidget(new ChatFileRow(icon, voice ? QStringLiteral("Voice message") : media.name,
                                          chatSizeLabel(media.bytes.size()), true, m_compact, {}, progress, box),
                          0, Qt::AlignRight);
    }
    if (!pending.body.isEmpty())
        column->addWidget(bubble(pending.body, true, pending.mentions, std::nullopt, false, box), 0, Qt::AlignRight);
    return box;
}


// Draws the tinted box around a message's words, with the quote inside on top when there is one.
// With removed set, words() ignores the body and shows a fixed sentence.
QWidget *ChatThreadView::bubble(const QString &body, bool mine, const QList<ChatMention> &mentions,
                                const std::optional<ChatReply> &quote, bool removed, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    const QColor fill = mine ? withOpacity(theme.primary(), 0.14) : withOpacity(theme.textColour(), 0.06);
    auto *box = new Tinted(fill, 14, parent);
    box->setObjectName(QStringLiteral("chat-bubble"));
    box->setMaximumWidth(m_compact ? 230 : 440);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(11, 7, 11, 7);
    column->setSpacing(5);
    if (quote) {
        const qint64 seq = quote->seq;
        column->addWidget(quoteView(*quote, 2, [this, seq] { showMessage(seq); }, box));
    }
    auto *text = static_cast<QLabel *>(words(body, mentions, removed, box));
    // The 22 is the 11-pixel margin on both sides, which leaves the words 418 of 440 pixels, or
    // 208 of 230 when compact.
    fitChatWords(text, box->maximumWidth() - 22);
    column->addWidget(text);
    return box;
}

// Each path returns the FittedWords label made at the top, and callers rely on that when they cast
// the result to QLabel. A path returning another widget would break them.
QWidget *ChatThreadView::words(const QString &body, const QList<ChatMention> &mentions, bool removed, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    auto *label = new FittedWords(parent);
    label->setObjectName(QStringLiteral("chat-words"));
    label->setWordWrap(true);
    if (removed) {
        label->setTextFormat(Qt::RichText);
        label->setText(QStringLiteral("<i style=\"color:%1\">Message removed</i>").arg(theme.mutedColour().name()));
        return label;
    }
    ChatController *chat = controller();
    const bool profiles = chat && chat->openProfile;
    const QList<ChatWordSpan> spans = chatWordSpans(body, mentions, chat && chat->openPost);
    // Without mentions or links the label is set to plain text, so nothing in the body is read as
    // markup, and the words can be selected with the mouse.
    if (spans.isEmpty()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(body);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
    const QString primary = theme.primary().name();
    QString text;
    qsizetype at = 0;
    // The spans must be in order and must not overlap, as each step copies the text from the end
    // of the last span. In "hi @ana ok" with a span from 3 to 7, the pieces are "hi ", the styled
    // "@ana" and, after the loop, " ok".
    for (const ChatWordSpan &span : spans) {
        text += html(body.mid(at, span.start - at));
        const QString piece = html(body.mid(span.start, span.end - span.start));
        if (!span.post.isEmpty()) {
            // The post's id lands inside a quoted attribute, so it is escaped for HTML.
            text += QStringLiteral("<a href=\"post:%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                        .arg(span.post.toHtmlEscaped(), primary, piece);
        } else if (profiles) {
            // The member's id is percent-encoded here and decoded in the link handler below. The
            // two have to stay in step.
            text += QStringLiteral("<a href=\"member:%1\" style=\"color:%2; font-weight:600; text-decoration:none\">%3</a>")
                        .arg(QString::fromLatin1(QUrl::toPercentEncoding(span.member)), primary, piece);
        } else {
            text += QStringLiteral("<span style=\"color:%1; font-weight:600\">%2</span>").arg(primary, piece);
        }
        at = span.end;
    }
    text += html(body.mid(at));
    label->setTextFormat(Qt::RichText);
    label->setText(text);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    const QPointer<ChatController> hooks(chat);
    // The prefix tells the two links apart and is cut off by its length, 5 for "post:" and 7 for
    // "member:". For example, "member:ana%20b" opens the profile "ana b".
    connect(label, &QLabel::linkActivated, label, [hooks, label](const QString &link) {
        if (!hooks)
            return;
        if (link.startsWith(u"post:") && hooks->openPost)
            hooks->openPost(label, link.mid(5));
        else if (link.startsWith(u"member:") && hooks->openProfile)
            hooks->openProfile(label, QUrl::fromPercentEncoding(link.mid(7).toLatin1()));
    });
    return label;
}

QWidget *ChatThreadView::quoteView(const ChatReply &reply, int lines, std::function<void()> onTap, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    // The check for an empty id matters: before my own id is known, a quote with an empty sender
    // would otherwise be shown as mine.
    const bool fromMe = !myId().isEmpty() && reply.sender == myId();
    std::optional<ChatProfile> author = m_thread ? m_thread->author(reply.sender) : std::nullopt;
    const QColor colour = fromMe ? theme.primary() : chatAvatarColor(author ? author->avatar : QStringLiteral("gray"));
    auto *box = new Pressable(parent);
    box->setObjectName(QStringLiteral("chat-quote"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    auto *stripe = new Tinted(colour, 1.5, box);
    stripe->setFixedWidth(3);
    row->addWidget(stripe);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    auto *name = smallText(fromMe ? QStringLiteral("You") : reply.name, 12, box);
    name->setObjectName(QStringLiteral("chat-quote-name"));
    name->setWeight(700);
    name->setFit(DezText::Fit::elide);
    name->setColour(colour);
    column->addWidget(name);
    auto *line = new QLabel(box);
    line->setObjectName(QStringLiteral("chat-quote-line"));
    line->setWordWrap(lines > 1);
    line->setTextFormat(Qt::RichText);
    const QString lineText = html(reply.line());
    line->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                      .arg(theme.mutedColour().name(), reply.removed ? QStringLiteral("<i>") + lineText + QStringLiteral("</i>") : lineText));
    // Caps the quote at the given number of lines plus 2 pixels: with a line spacing of 15, two
    // lines give 32. Text beyond that is cut off, not shortened.
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * lines + 2);
    column->addWidget(line);
    row->addLayout(column, 1);
    if (onTap) {
        box->setCursor(Qt::PointingHandCursor);
        box->onTap = std::move(onTap);
    }
    return box;
}

// The quote's own tinted box, for messages whose body is an attachment and so has no bubble to
// hold it.
QWidget *ChatThreadView::quoteOver(const ChatReply &reply, bool mine, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    const QColor fill = mine ? withOpacity(theme.primary(), 0.14) : withOpacity(theme.textColour(), 0.06);
    auto *box = new Tinted(fill, 12, parent);
    box->setObjectName(QStringLiteral("chat-quote-over"));
    box->setMaximumWidth(m_compact ? 230 : 320);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(10, 6, 10, 6);
    const qint64 seq = reply.seq;
    column->addWidget(quoteView(reply, 2, [this, seq] { showMessage(seq); }, box));
    return box;
}

QWidget *ChatThreadView::reactionChips(const ChatMessage &message, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    const bool writable = m_thread && m_thread->canWrite();
    auto *chips = new QWidget(parent);
    chips->setObjectName(QStringLiteral("chat-reactions"));
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const ChatReaction &reaction : message.reactions) {
        auto *chip = new QToolButton(chips);
        chip->setObjectName(QStringLiteral("chat-reaction"));
        // The number appears from 2 upwards; a single reaction shows the emoji alone.
        chip->setText(reaction.count >= 2 ? reaction.emoji + u' ' + QString::number(reaction.count) : reaction.emoji);
        chip->setProperty("mine", reaction.mine);
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; padding: 1px 7px; }")
                                .arg((reaction.mine ? theme.primary() : theme.outlineColour()).name()));
        chip->setEnabled(writable);
        // The handler keeps its own copy of the message, because the reference passed in does not
        // outlast this call.
        const ChatMessage held = message;
        const QString emoji = reaction.emoji;
        connect(chip, &QToolButton::clicked, this, [this, held, emoji] {
            startDetached(react(held, emoji)); // its sentence is a notice
        });
        row->addWidget(chip);
    }
    row->addStretch();
    return chips;
}

// Shows a send that is not finished: the faded content, then a line with either its progress or
// its error and two buttons. placeRows rebuilds the row when the failure, the error or the whole
// percent changes, so nothing here updates itself.
QWidget *ChatThreadView::pendingRow(const ChatPending &pending, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("chat-pending-") + pending.id);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(4, 4, 4, 2);
    column->setSpacing(2);
    QWidget *content = nullptr;
    if (!pending.outgoing) {
        content = bubble(pending.body, true, pending.mentions, pending.reply, false, row);
    } else {
        content = outgoingView(pending, row);
    }
    // The fading covers the content alone, so the error and the buttons below it keep their full
    // strength.
    auto *faded = new QGraphicsOpacityEffect(content);
    faded->setOpacity(0.6);
    content->setGraphicsEffect(faded);
    column->addWidget(content, 0, Qt::AlignRight);
    auto *state = new QHBoxLayout;
    state->setSpacing(6);
    state->addStretch();
    if (pending.failed) {
        auto *error = smallText(pending.error, 11.5, row);
        error->setObjectName(QStringLiteral("chat-pending-error"));
        error->setColour(errorColour(this));
        state->addWidget(error);
        const QString id = pending.id;
        auto *again = textButton(QStringLiteral("Try again"), KitButtonLook::text, QStringLiteral("chat-pending-retry"), row);
        // The thread is checked at the moment of the click, and only the id is kept, as the
        // pending entry itself may have changed or gone by then.
        connect(again, &QPushButton::clicked, this, [this, id] {
            if (m_thread)
                startDetached(m_thread->retry(id)); // a failure shows on the row again
        });
        state->addWidget(again);
        auto *drop = textButton(QStringLiteral("Discard"), KitButtonLook::text, QStringLiteral("chat-pending-discard"), row);
        connect(drop, &QPushButton::clicked, this, [this, id] {
            if (m_thread)
                m_thread->discard(id);
        });
        state->addWidget(drop);
    } else {
        QString text = QStringLiteral("Sending…");
        // Rounded in the same way as RowMarks::percent, so the row is rebuilt exactly when the
        // number shown would change. A send of text alone has no percentage.
        if (pending.outgoing)
            text += u' ' + QString::number(qRound(pending.progress * 100)) + u'%';
        auto *sending = smallText(text, 11, row);
        sending->setObjectName(QStringLiteral("chat-pending-state"));
        sending->setMuted(true);
        state->addWidget(sending);
    }
    column->addLayout(state);
    return row;
}

QWidget *ChatThreadView::emptyView(QWidget *parent)
{
    ChatThread *thread = m_thread;
    auto *box = new QWidget(parent);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(8);
    column->addStretch();
    auto *avatar = new ChatAvatar(threadLook(thread, 52), box);
    avatar->setObjectName(QStringLiteral("chat-empty-avatar"));
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    auto *title = new DezText(thread->title(), TextRole::titleMedium, box);
    title->setObjectName(QStringLiteral("chat-empty-title"));
    title->setWeight(700);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // The first of these that applies wins: the topic's line, the invitation to write to a peer,
    // the room's description, and last a general greeting. An empty topic line or description is
    // passed over.
    QString line;
    const std::optional<ChatTopic> topic = thread->topic();
    if (topic && !topic->line.isEmpty())
        line = topic->line;
    else if (thread->peer())
        line = QStringLiteral("Write the first message.");
    else if (thread->room() && !thread->room()->description.isEmpty())
        line = thread->room()->description;
    else
        line = QStringLiteral("Say hello to the room.");
    auto *words = new DezText(line, TextRole::bodyMedium, box);
    words->setObjectName(QStringLiteral("chat-empty-line"));
    words->setMuted(true);
    words->setAlignment(Qt::AlignHCenter);
    column->addWidget(words);
    column->addStretch();
    return box;
}


// Scrolls to a message and then highlights it. This is what a tap on a quote does; when the quoted
// message is not loaded, nothing happens.
void ChatThreadView::showMessage(qint64 seq)
{
    if (!m_thread || !m_thread->messageAt(seq))
        return;
    // Every loaded message has its row, so the row is there to scroll to.
    auto *row = m_scroll->widget() ? m_scroll->widget()->findChild<QWidget *>(QStringLiteral("chat-message-") + QString::number(seq))
                                   : nullptr;
    if (!row)
        return;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Centres the row in the viewport: a row at 1000 that is 40 high, in a viewport of 600, gives
    // 720. Near either end of the list the bar's range limits the target.
    const int target = std::clamp(row->y() + row->height() / 2 - m_scroll->viewport()->height() / 2, 0, bar->maximum());
    auto *move = new QPropertyAnimation(bar, "value", this);
    move->setDuration(220);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(target);
    // The highlight comes once the scroll has arrived.
    const QPointer<ChatThreadView> self(this);
    connect(move, &QAbstractAnimation::finished, this, [self, seq] {
        // The thread may have changed or lost the message during the animation, so both are
        // checked again before anything is marked.
        if (!self || !self->m_thread || !self->m_thread->messageAt(seq))
            return;
        self->m_highlighted = seq;
        self->m_highlightTimer.start();
        // The highlight is part of each row's marks, so this rebuilds the row now marked and the
        // one marked before, and keeps the others.
        self->updateList();
    });
    move->start(QAbstractAnimation::DeleteWhenStopped);
}


} // namespace dez
