/*
 * Puts one chat conversation on screen, from the message list down to the composer and the
 * recording bar, and turns raw chat data into the words shown there. The constructor builds the
 * lasting widgets once; after that the view follows a ChatThread and its ChatController, whose
 * change signals refresh the list, the bottom part or both. Switching conversation drops what
 * belonged to the old thread, connects to the new one and then rebuilds, in that order. Slow work
 * such as loading, name search, voice and fund reads runs in detached coroutines, so a widget or
 * thread may be gone by the time one resumes. openChatThread wraps the same view in a page with a
 * back button and title.
 */
#include "kelvaro_workspace/ui/chat/chat_thread_view.h"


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
#include "kelvaro_workspace/ui/kit/kit_button.h"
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
#include "kelvaro_workspace/ui/kit/kit_boxes.h"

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

// Returns the parts of a message that act as mentions or links, as half-open ranges [start, end)
// in order of start and without overlap between a mention and a link. A mention span carries the
// member's id and an empty link; a link span carries the reverse.
QList<ChatWordSpan> chatWordSpans(const QString &body, const QList<ChatMention> &mentions, bool links)
{
    QList<ChatWordSpan> spans;
    QList<ChatMention> byLength = mentions;
    // Longest names go first so that a short name can't claim the start of a longer one. With
    // "Ann" and "Ann Lee", the body "Hi @Ann Lee" has its @ at 3, tries "Ann Lee" first and gives
    // the span 3 to 11; "Ann" first would have stopped at 7.
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const ChatMention &a, const ChatMention &b) { return a.name.size() > b.name.size(); });
    if (!byLength.isEmpty()) {
        qsizetype at = body.indexOf(u'@');
        while (at >= 0 && at < body.size()) {
            qsizetype next = at + 1;
            for (const ChatMention &mention : byLength) {
                // Every text starts with an empty string, so a mention without a name would match
                // at each @ and yield a span of the sign alone. The comparison is case-sensitive.
                if (!mention.name.isEmpty() && QStringView(body).mid(at + 1).startsWith(mention.name)) {
                    spans.append({at, at + 1 + mention.name.size(), mention.id, QString()});
                    next = at + 1 + mention.name.size();
                    break;
                }
            }
            // After a hit the search resumes behind the whole name, so an @ inside a matched name
            // starts no second mention. After a miss it moves on by one character.
            at = body.indexOf(u'@', next);
        }
    }
    if (links) {
        // Links are tested against this copy because spans itself grows inside the loop. They need
        // no test against each other: globalMatch returns matches that don't overlap.
        const QList<ChatWordSpan> mentionSpans = spans;
        auto matches = feedPostLinkPattern().globalMatch(body);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = match.capturedStart(0);
            const qsizetype end = match.capturedEnd(0);
            // Half-open ranges overlap when each starts before the other ends, so a link that
            // begins exactly where a mention ends is kept. Where they do overlap, the mention wins
            // and the link stays plain text.
            const bool overlaps = std::any_of(mentionSpans.cbegin(), mentionSpans.cend(), [start, end](const ChatWordSpan &s) {
                return start < s.end && s.start < end;
            });
            // The range covers the full match, while the link target is only the pattern's first
            // capture group, so the text shown and the target may differ.
            if (!overlaps)
                spans.append({start, end, QString(), match.captured(1)});
        }
    }
    // Links were appended after all mentions, so the list has to be sorted again before a caller
    // can walk it from left to right.
    std::stable_sort(spans.begin(), spans.end(), [](const ChatWordSpan &a, const ChatWordSpan &b) { return a.start < b.start; });
    return spans;
}

QString chatMessageTime(qint64 atMillis)
{
    // fromMSecsSinceEpoch gives local time, so the same message reads differently in another time
    // zone. The English locale keeps AM and PM whatever the system language: five past two in the
    // afternoon is "2:05 PM".
    return english().toString(QDateTime::fromMSecsSinceEpoch(atMillis).time(), QStringLiteral("h:mm AP"));
}

// Names the day of a message relative to nowMillis, which the caller passes in, so the result
// doesn't depend on a clock read here.
QString chatDayLabel(qint64 atMillis, qint64 nowMillis)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMillis).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMillis).date();
    // Counts calendar days in local time, not spans of 24 hours: a message from 23:59 seen at
    // 00:01 is one day back and reads "Yesterday". A message dated tomorrow gives -1 and falls
    // through to the written date.
    const qint64 back = day.daysTo(today);
    if (back == 0)
        return QStringLiteral("Today");
    if (back == 1)
        return QStringLiteral("Yesterday");
    return english().toString(day, QStringLiteral("ddd, MMM d"));
}

QString chatVoiceLength(std::optional<qint64> milliseconds)
{
    const qint64 ms = milliseconds.value_or(0);
    // Rounding comes before the split into minutes and seconds, so the seconds part can't reach
    // 60: 59,600 ms becomes 60 s and reads "1:00", and 61,500 ms becomes 62 s and reads "1:02". An
    // unknown length counts as 0 and reads "0:00".
    const qint64 seconds = qint64(std::llround(double(ms) / 1000.0));
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const QStringList &chatPanelEmoji()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid. Each entry is a list of code points because some emoji here take two, and both
    // must end up in one string.
    static const QStringList emoji = [] {
        const QList<QList<char32_t>> points{
            {0x1F600}, {0x1F602}, {0x1F642}, {0x1F609}, {0x1F60D}, {0x1F914}, {0x1F60E}, {0x1F622}, {0x1F62E}, {0x1F621},
            {0x1F64F}, {0x1F44D}, {0x1F44E}, {0x1F44F}, {0x1F4AA}, {0x1F91D}, {0x1F525}, {0x1F680}, {0x1F4AF}, {0x2705},
            {0x274C}, {0x26A0, 0xFE0F}, {0x1F4C8}, {0x1F4C9}, {0x1F4B0}, {0x1F3AF}, {0x23F0}, {0x2615}, {0x2764, 0xFE0F}, {0x1F389},
        };
        QStringList out;
        for (const QList<char32_t> &p : points)
            out.append(QString::fromUcs4(p.constData(), p.size()));
        return out;
    }();
    return emoji;
}

QString chatReportReasonLabel(const QString &code)
{
    if (code == u"spam")
        return QStringLiteral("Spam");
    if (code == u"scam")
        return QStringLiteral("Scam or asking for money");
    if (code == u"harassment")
        return QStringLiteral("Harassment");
    if (code == u"privacy")
        return QStringLiteral("Shares private information");
    if (code == u"other")
        return QStringLiteral("Something else");
    // A code without a label here is shown as it came, so a new reason still appears as something
    // rather than as a blank.
    return code;
}

// One read of a fund application, held through a shared pointer by the map and by each caller
// waiting on it, so it outlives its removal from the map.
struct ChatThreadView::FundRead {
    SharedTask<std::optional<FundApplication>> task;
};

// --- Frame ---

ChatThreadView::ChatThreadView(ChatThread *thread, bool compact, bool autofocus, QWidget *parent)
    : QWidget(parent), m_compact(compact), m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("chat-thread-view"));
    // Only the interval and the connection are set up here; the constructor doesn't start the
    // ticker.
    m_ticker.setInterval(250);
    connect(&m_ticker, &QTimer::timeout, this, &ChatThreadView::tick);
    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(kHighlightMs);
    // When the highlight time runs out, only the list is refreshed, since the composer doesn't
    // depend on the highlight.
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] {
        m_highlighted.reset();
        updateList();
    });

    // The order of addWidget calls below is the order on screen from top to bottom. Only the
    // message area has a stretch factor, so it gives up or takes the height when a row under it
    // hides or shows.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("chat-message-area"));
    auto *areaColumn = new QVBoxLayout(m_area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_area);
    m_scroll->setObjectName(QStringLiteral("chat-messages"));
    // The list is sized here, not by the scroll area, so that it is laid out in the same step as
    // its rows change and the scroll place is kept in that step (keepPlace).
    m_scroll->setWidgetResizable(false);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->installEventFilter(this);
    areaColumn->addWidget(m_scroll);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChatThreadView::scrolled);
    m_column->addWidget(m_area, 1);

    m_typing = smallText(QStringLiteral("Someone is typing…"), 12, this);
    m_typing->setObjectName(QStringLiteral("chat-typing"));
    m_typing->setMuted(true);
    m_typing->setFit(DezText::Fit::elide);
    m_typing->hide();
    // A typing frame shows or hides the line and touches nothing else of the screen.
    m_column->addWidget(new ReservedLine(m_typing, QMargins(14, 2, 14, 2), this));

    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("chat-error"));
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(14, 2, 8, 2);
    m_errorText = smallText(QString(), 12, m_errorRow);
    m_errorText->setObjectName(QStringLiteral("chat-error-text"));
    errorLine->addWidget(m_errorText, 1);
    auto *retry = textButton(QStringLiteral("Try again"), KitButtonLook::text, QStringLiteral("chat-error-retry"), m_errorRow);
    connect(retry, &QPushButton::clicked, this, [this] {
        // The view can be without a thread, because setThread accepts null; the button then does
        // nothing.
        if (m_thread)
            startDetached(m_thread->load()); // its failure lands in the thread's error line
    });
    errorLine->addWidget(retry);
    m_column->addWidget(m_errorRow);

    auto *divider = new KitDivider(KitInk::outline, 1, this);
    divider->setObjectName(QStringLiteral("chat-divider"));
    m_column->addWidget(divider);

    m_emoji = new QScrollArea(this);
    m_emoji->setObjectName(QStringLiteral("chat-emoji-panel"));
    m_emoji->setFixedHeight(112);
    {
        auto *area = static_cast<QScrollArea *>(m_emoji);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto *grid = new QWidget;
        auto *cells = new QGridLayout(grid);
        cells->setContentsMargins(8, 4, 8, 4);
        cells->setSpacing(2);
        // Cell i goes to row i / columns and column i % columns. Cell 10 lands in row 1, column 2
        // of the compact grid with 8 columns, and in row 1, column 0 of the wide one with 10.
        const int columns = m_compact ? 8 : 10;
        const QStringList &all = chatPanelEmoji();
        for (qsizetype i = 0; i < all.size(); ++i) {
            auto *cell = new QToolButton(grid);
            cell->setObjectName(QStringLiteral("chat-emoji"));
            cell->setText(all.at(i));
            cell->setAutoRaise(true);
            cell->setStyleSheet(QStringLiteral("QToolButton { font-size: 20px; border-radius: 8px; }"));
            const QString emoji = all.at(i);
            connect(cell, &QToolButton::clicked, this, [this, emoji] { insertEmoji(emoji); });
            cells->addWidget(cell, int(i) / columns, int(i) % columns);
        }
        area->setWidget(grid);
    }
    m_column->addWidget(m_emoji);

    m_videoRow = new QWidget(this);
    auto *videoColumn = new QVBoxLayout(m_videoRow);
    videoColumn->setContentsMargins(14, 4, 14, 4);
    videoColumn->setSpacing(4);
    m_videoText = smallText(QString(), 12, m_videoRow);
    m_videoText->setObjectName(QStringLiteral("chat-video-preparing"));
    m_videoText->setMuted(true);
    videoColumn->addWidget(m_videoText);
    m_videoBar = chatThinBar(QStringLiteral("chat-video-progress"), m_videoRow);
    videoColumn->addWidget(m_videoBar);
    m_column->addWidget(m_videoRow);

    m_replyRow = new QWidget(this);
    m_replyRow->setObjectName(QStringLiteral("chat-reply"));
    new QHBoxLayout(m_replyRow);
    m_column->addWidget(m_replyRow);

    m_names = new QScrollArea(this);
    m_names->setObjectName(QStringLiteral("chat-mentions"));
    m_names->setFrameShape(QFrame::NoFrame);
    m_names->setWidgetResizable(true);
    m_names->setMaximumHeight(176);
    m_names->hide();
    m_column->addWidget(m_names);
    m_nameTimer.setSingleShot(true);
    m_nameTimer.setInterval(300);
    connect(&m_nameTimer, &QTimer::timeout, this, [this] {
        // The query is read when the 300 ms timer fires, not when it was started, so the search
        // uses the latest text, and nothing runs if the query has been reset meanwhile. The
        // coroutine gets a QPointer because the view may be destroyed while the search is waiting.
        if (m_nameQuery)
            startDetached(searchNames(QPointer<ChatThreadView>(this), *m_nameQuery, m_nameSearch)); // a failure gives no names
    });

    m_bottom = new QWidget(this);
    auto *bottomColumn = new QVBoxLayout(m_bottom);
    bottomColumn->setContentsMargins(0, 0, 0, 0);
    bottomColumn->setSpacing(0);
    m_column->addWidget(m_bottom);

    // The composer row.
    const DezTheme &theme = dezThemeOf(parent ? parent : this);
    m_composerRow = new QWidget(m_bottom);
    m_composerRow->setObjectName(QStringLiteral("chat-composer"));
    auto *row = new QHBoxLayout(m_composerRow);
    row->setContentsMargins(8, 6, 8, 8);
    row->setSpacing(4);
    m_attach = iconButton(kAttachGlyph, QStringLiteral("Attach"), QStringLiteral("chat-attach"), theme.mutedColour(), m_composerRow);
    // Replaces the icon set by iconButton with a glyph drawn at 19 instead of 20, while the
    // button's icon size stays 20 by 20.
    m_attach->setIcon(glyphIcon(kAttachGlyph, 19, theme.mutedColour(), IconFont::material));
    m_attach->setPopupMode(QToolButton::InstantPopup);
    auto *attachMenu = new QMenu(m_attach);
    attachMenu->setObjectName(QStringLiteral("chat-attach-menu"));
    for (const auto &[label, kind] : {std::pair{"Photo", "photo"}, std::pair{"Video", "video"}, std::pair{"File", "file"}}) {
        QAction *action = attachMenu->addAction(QString::fromLatin1(label));
        // The handler below passes this data to pick(), not the visible label, so a label can be
        // reworded without changing what is picked.
        action->setData(QString::fromLatin1(kind));
    }
    connect(attachMenu, &QMenu::triggered, this, [this](QAction *action) {
        startDetached(pick(action->data().toString())); // the picker shows its own notices
    });
    m_attach->setMenu(attachMenu);
    row->addWidget(m_attach, 0, Qt::AlignBottom);
    auto *attachSpinner = new ChatSpinner(16, m_composerRow);
    attachSpinner->setObjectName(QStringLiteral("chat-attach-spinner"));
    attachSpinner->hide();
    row->addWidget(attachSpinner, 0, Qt::AlignBottom);
    m_emojiToggle = iconButton(kEmojiGlyph, QStringLiteral("Emoji"), QStringLiteral("chat-emoji-toggle"), theme.mutedColour(),
                               m_composerRow);
    connect(m_emojiToggle, &QToolButton::clicked, this, [this] { setEmojiOpen(!m_emojiOpen); });
    row->addWidget(m_emojiToggle, 0, Qt::AlignBottom);
    m_compose = new QPlainTextEdit(m_composerRow);
    m_compose->setObjectName(QStringLiteral("chat-compose"));
    m_compose->setPlaceholderText(QStringLiteral("Message"));
    m_compose->setTabChangesFocus(true);
    m_compose->installEventFilter(this);
    connect(m_compose, &QPlainTextEdit::textChanged, this, &ChatThreadView::composerChanged);
    connect(m_compose, &QPlainTextEdit::textChanged, this, &ChatThreadView::nameTyped);
    // nameTyped also listens to the caret, because moving it can change which word is being typed
    // without changing the text. One keystroke can therefore call it twice, so it has to tolerate
    // repeated calls.
    connect(m_compose, &QPlainTextEdit::cursorPositionChanged, this, &ChatThreadView::nameTyped);
    row->addWidget(m_compose, 1, Qt::AlignBottom);
    m_send = iconButton(kSendGlyph, QStringLiteral("Send"), QStringLiteral("chat-send"), theme.primary(), m_composerRow);
    connect(m_send, &QToolButton::clicked, this, &ChatThreadView::send);
    row->addWidget(m_send, 0, Qt::AlignBottom);
    m_voice = iconButton(kMicGlyph, QStringLiteral("Record a voice message"), QStringLiteral("chat-voice"), theme.mutedColour(),
                         m_composerRow);
    connect(m_voice, &QToolButton::clicked, this, [this] {
        startDetached(startVoice()); // its failures become notices
    });
    row->addWidget(m_voice, 0, Qt::AlignBottom);
    bottomColumn->addWidget(m_composerRow);

    // The recording bar.
    m_recordingBar = new QWidget(m_bottom);
    m_recordingBar->setObjectName(QStringLiteral("chat-recording"));
    auto *bar2 = new QHBoxLayout(m_recordingBar);
    bar2->setContentsMargins(8, 6, 8, 8);
    bar2->setSpacing(0);
    auto *discard = iconButton(kDeleteGlyph, QStringLiteral("Discard recording"), QStringLiteral("chat-voice-cancel"),
                               errorColour(parent ? parent : this), m_recordingBar);
    connect(discard, &QToolButton::clicked, this, [this] {
        startDetached(cancelVoice()); // a failed cancel is ignored there
    });
    bar2->addWidget(discard);
    bar2->addSpacing(6);
    auto *dot = new Tinted(errorColour(parent ? parent : this), 4.5, m_recordingBar);
    // A 9 by 9 box with a corner radius of 4.5 is drawn as a full circle.
    dot->setFixedSize(9, 9);
    bar2->addWidget(dot);
    bar2->addSpacing(8);
    m_timer = smallText(QStringLiteral("Recording 0:00"), 13.5, m_recordingBar);
    m_timer->setObjectName(QStringLiteral("chat-voice-timer"));
    bar2->addWidget(m_timer, 1);
    auto *sendVoiceButton = iconButton(kSendGlyph, QStringLiteral("Send voice message"), QStringLiteral("chat-voice-send"),
                                       theme.primary(), m_recordingBar);
    connect(sendVoiceButton, &QToolButton::clicked, this, [this] {
        startDetached(sendVoice()); // its failures become notices
    });
    bar2->addWidget(sendVoiceButton);
    bottomColumn->addWidget(m_recordingBar);

    // These two calls come last: rebuild() needs the widgets created above and the thread that
    // follow() stores.
    follow(thread);
    rebuild();
}

// Ends a recording that is still running when the view goes away. The silence on app sounds is
// lifted here because it isn't state of this view and would otherwise outlast it. The recorder is
// passed on as a shared pointer, so the detached cancel can finish after the view is gone.
ChatThreadView::~ChatThreadView()
{
    m_ticker.stop();
    m_highlightTimer.stop();
    if (m_recording) {
        setDezSoundsSilenced(false);
        if (m_recorder)
            startDetached(cancelRecorder(m_recorder));
    }
}

// Moves the signal connections to another thread, or to none when given null. The old connections
// go first, otherwise changes in the previous conversation would still refresh this view. It
// redraws nothing; the caller has to call rebuild() afterwards.
void ChatThreadView::follow(ChatThread *thread)
{
    disconnect(m_threadWatch);
    disconnect(m_controllerWatch);
    m_thread = thread;
    m_watched = thread ? thread->controller() : nullptr;
    m_myId = myId();
    if (thread)
        m_threadWatch = connect(thread, &ChatThread::changed, this, &ChatThreadView::threadChanged);
    if (m_watched) {
        // The controller reports many kinds of change, so the member's id is compared with the one
        // remembered. Only a different id throws the rows away and builds them anew; otherwise
        // just the bottom part is refreshed and the list is left alone.
        m_controllerWatch = connect(m_watched, &ChatController::changed, this, [this] {
            // Who the member is decides which messages are the member's own.
            if (myId() != m_myId) {
                m_myId = myId();
                clearRows();
                rebuild();
            } else {
                rebuildBottom();
            }
        });
    }
}

// Switches the view to another conversation. The reply, highlight, shown time, day labels and rows
// all refer to messages of the old thread, so they are cleared before follow() and rebuild() bring
// in the new one. Setting the same thread again returns early and keeps all of that.
void ChatThreadView::setThread(ChatThread *thread)
{
    if (thread == m_thread)
        return;
    m_highlightTimer.stop();
    m_reply.reset();
    m_timeShown.reset();
    m_highlighted.reset();
    // A caller still waiting on a read keeps its own shared pointer, so clearing the map doesn't
    // destroy a task in use.
    m_fundReads.clear();
    m_fromNewest = 0;
    clearRows();
    m_days.clear();
    m_picked.clear();
    closeNames();
    follow(thread);
    rebuild();
}

ChatController *ChatThreadView::controller() const
{
    return m_thread ? m_thread->controller() : nullptr;
}

// Gives an empty string when there is no thread, no controller or no known member yet. follow()
// compares these values, so the step from unknown to known also counts as a change of member.
QString ChatThreadView::myId() const
{
    const ChatController *chat = controller();
    return chat && chat->me() ? chat->me()->profile.id : QString();
}

void ChatThreadView::threadChanged()
{
    if (!m_thread)
        return;
    // A reply can't stay attached to a message that has been deleted or is no longer held by the
    // thread. It is dropped before rebuild(), so the refreshed screen doesn't show it.
    if (m_reply) {
        const ChatMessage *held = m_thread->messageAt(m_reply->seq);
        if (!held || held->deleted)
            m_reply.reset();
    }
    rebuild();
    // A hidden view still takes in the change but doesn't report the messages as read, since
    // nobody has seen them.
    if (isVisible())
        startDetached(m_thread->markRead()); // a failed read report is sent again with the next one
}

void ChatThreadView::rebuild()
{
    updateList();
    rebuildBottom();
    // Emitted last, so listeners find both the list and the bottom part already up to date.
    Q_EMIT rebuilt();
}

void ChatThreadView::notice(const QString &sentence)
{
    if (!sentence.isEmpty())
        showChatNotice(this, sentence);
}


// --- Fund applications ---

QCoro::Task<std::optional<FundApplication>> ChatThreadView::fundApplication(QString id)
{
    // Several cards may ask for the same application: the first call starts the read and stores it
    // under the id, later calls wait for that same task. An empty result is kept like any other,
    // so the id isn't requested again until the map is cleared, as setThread does.
    std::shared_ptr<FundRead> read = m_fundReads.value(id);
    if (!read) {
        read = std::make_shared<FundRead>();
        read->task = SharedTask<std::optional<FundApplication>>::start(readApplication(QPointer(controller()), id));
        m_fundReads.insert(id, read);
    }
    // The local read keeps the task alive across the wait, even if the map drops its entry before
    // the answer arrives.
    auto waiting = read->task.wait();
    co_return co_await std::move(waiting);
}

// Fetches one application and turns every failure into nullopt, so callers have no exception to
// handle. The arguments are taken by value because they must live in the coroutine, and the
// controller isn't touched again after the wait, when it may already be gone.
QCoro::Task<std::optional<FundApplication>> ChatThreadView::readApplication(QPointer<ChatController> controller, QString id)
{
    if (!controller || !controller->current() || !controller->store())
        co_return std::nullopt;
    const DezQuery query{{QStringLiteral("view"), QStringLiteral("application")}, {QStringLiteral("id"), id}};
    try {
        auto reading = controller->store()->api()->get(QStringLiteral("/api/fund"), query);
        const QJsonObject answer = co_await std::move(reading);
        const QJsonValue application = answer.value(u"application");
        // A missing key gives an undefined value, which isn't an object either, so an absent and a
        // malformed application end the same way.
        if (!application.isObject())
            co_return std::nullopt;
        co_return FundApplication::from(application.toObject());
    } catch (const std::exception &) {
        co_return std::nullopt; // the card shows its heading alone
    }
}

// --- The page ---

namespace {

// Takes the route by value so that it lives in the coroutine until it is moved into push(). The
// stack is checked first because a QPointer turns null when its object is destroyed.
QCoro::Task<> pushPage(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

} // namespace

// Opens a conversation as a page of its own on the page stack found from context. Without a stack
// or a thread it does nothing.
void openChatThread(QWidget *context, ChatThread *thread)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack || !thread)
        return;
    // The builder below runs when the route asks for its page, which may be after the thread or
    // the stack is gone, so it holds guarded pointers instead of raw ones.
    const QPointer<ChatThread> shown(thread);
    const QPointer<DezPageStack> owner(stack);
    DezRoute route = workspacePageRoute(context, [shown, owner]() -> QWidget * {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("chat-thread-page"));
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto *bar = new QWidget(page);
        bar->setFixedHeight(52);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(6, 0, 12, 0);
        row->setSpacing(8);
        auto *back = iconButton(kBackGlyph, QStringLiteral("Back"), QStringLiteral("chat-thread-back"),
                                dezThemeOf(page).textColour(), bar);
        // With page as the context object, the connection ends together with the page. The stack
        // is checked at the time of the click.
        QObject::connect(back, &QToolButton::clicked, page, [owner] {
            if (owner)
                owner->pop();
        });
        row->addWidget(back);
        // If the thread is gone by now, the page is still built, with no avatar, an empty title
        // and a view without a thread. The title is read once here and doesn't follow later
        // changes.
        if (shown)
            row->addWidget(new ChatAvatar(threadLook(shown, 32), bar));
        auto *title = new DezText(shown ? shown->title() : QString(), TextRole::titleMedium, bar);
        title->setObjectName(QStringLiteral("chat-thread-title"));
        title->setWeight(700);
        title->setFit(DezText::Fit::elide);
        row->addWidget(title, 1);
        column->addWidget(bar);
        column->addWidget(new ChatThreadView(shown, false, false, page), 1);
        return page;
    });
    startDetached(pushPage(owner, std::move(route))); // the page's own result is not needed
}

} // namespace dez

#include "moc_chat_thread_view.cpp"
