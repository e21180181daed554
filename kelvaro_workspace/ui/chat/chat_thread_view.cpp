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
#include "platform/clipboard_text.h"
#include "platform/image_picker.h"
#include "platform/url_launcher.h"
#include "kelvaro_workspace/ui/chat/chat_attachments.h"
#include "kelvaro_workspace/ui/chat/chat_avatar.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/chat/chat_shared_cards.h"
#include "kelvaro_workspace/ui/chat/chat_small_views.h"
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

constexpr char32_t kAttachGlyph = 0xE226; // attach_file
constexpr char32_t kEmojiGlyph = 0xEA22;  // emoji_emotions
constexpr char32_t kSendGlyph = 0xE163;   // send
constexpr char32_t kMicGlyph = 0xE029;    // mic
constexpr char32_t kDeleteGlyph = 0xE872; // delete
constexpr char32_t kReplyGlyph = 0xE15E;  // reply
constexpr char32_t kCloseGlyph = 0xE5CD;  // close
constexpr char32_t kBackGlyph = 0xE5C4;   // arrow_back

const QString kTooShort = QStringLiteral("That was too short to send. Record a little longer.");
const QString kNotSaved = QStringLiteral("The recording could not be saved. Try again.");
const QString kMicrophone = QStringLiteral("Allow the microphone for Kelvaro Dez in your device settings to record a voice message.");
const QString kNoStart = QStringLiteral("Recording could not start. Check your microphone.");
const QString kReportSent = QStringLiteral("Report sent to the Kelvaro team.");

const QString kNotAttached = QStringLiteral("That could not be attached. Try again.");
const QString kVideoFailed = QStringLiteral("This video could not be opened. Try again in a moment.");
const QString kOutsideFailed = QStringLiteral("This attachment could not be opened. Try again in a moment.");
const QString kVoiceFailed = QStringLiteral("This voice message could not be played.");

constexpr char32_t kPhotoGlyph = 0xE410;  // photo
constexpr char32_t kVideoGlyph = 0xE04B;  // videocam
constexpr char32_t kFileGlyph = 0xE24D;   // insert_drive_file

// A downloaded file under the attachment's own name, so the system picks the program for its
// type; only the name's last segment is used, with nothing that could lead out of the folder.
QString openableCopy(const QString &cached, const QString &name)
{
    QString safe = QFileInfo(name).fileName();
    safe.remove(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|\\x00-\\x1f]")));
    if (safe.isEmpty() || safe.startsWith(u'.'))
        safe = QStringLiteral("attachment") + safe;
    const QString folder = QFileInfo(cached).absolutePath() + QStringLiteral("/open-")
                           + QFileInfo(cached).completeBaseName();
    QDir().mkpath(folder);
    const QString target = QDir(folder).filePath(safe);
    if (!QFileInfo::exists(target) || QFileInfo(target).size() != QFileInfo(cached).size()) {
        QFile::remove(target);
        if (!QFile::copy(cached, target))
            return QString();
    }
    return target;
}

QImage readPicture(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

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
    co_return chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen.constFirst());
}

ChatFileChooser &fileChooser()
{
    static ChatFileChooser chooser = chooseWithDialog;
    return chooser;
}

// The picked file's bytes, read in a worker; none when it cannot be read or is now above the
// limit it passed when picked, so a file that grew is never read whole.
std::optional<QByteArray> readPicked(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > limit)
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || (bytes.isEmpty() && file.error() != QFileDevice::NoError))
        return std::nullopt;
    return bytes;
}

QColor errorColour(const QWidget *context)
{
    return argb(dezThemeOf(context).scheme.error);
}

DezText *smallText(const QString &value, double size, QWidget *parent)
{
    auto *out = new DezText(value, TextRole::bodySmall, parent);
    out->setSize(size);
    return out;
}

QToolButton *iconButton(char32_t glyph, const QString &tip, const QString &key, QColor colour, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(key);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setIcon(glyphIcon(glyph, 20, colour, IconFont::material));
    button->setIconSize(QSize(20, 20));
    return button;
}

QPushButton *textButton(const QString &label, const char *style, const QString &key, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setObjectName(key);
    button->setProperty("dezButton", QString::fromLatin1(style));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A rounded box in one colour.
class Tinted : public QWidget {
public:
    Tinted(QColor fill, double radius, QWidget *parent) : QWidget(parent), m_fill(fill), m_radius(radius) {}
    void setFill(QColor fill)
    {
        m_fill = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_fill.alpha() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    QColor m_fill;
    double m_radius;
};

// A part of a row that answers a tap, a secondary click and, on phones, a long press.
class Pressable : public QWidget {
public:
    explicit Pressable(QWidget *parent) : QWidget(parent)
    {
        m_hold.setSingleShot(true);
        m_hold.setInterval(500);
        QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
            m_held = true;
            if (onMenu)
                onMenu(m_pressAt);
        });
    }
    std::function<void()> onTap;
    std::function<void(QPoint)> onMenu;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_held = false;
            m_pressAt = event->globalPosition().toPoint();
            m_hold.start();
        }
        QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool wasHeld = m_held;
        m_hold.stop();
        QWidget::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && !wasHeld && onTap && rect().contains(event->position().toPoint())) {
            const std::function<void()> tap = onTap; // the tap may rebuild the row that holds it
            tap();
        }
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        event->accept();
        if (onMenu) {
            const std::function<void(QPoint)> menu = onMenu;
            menu(event->globalPos());
        }
    }

private:
    QTimer m_hold;
    QPoint m_pressAt;
    bool m_held = false;
};

// The frame of one message: the highlight after a jump to it.
class MessageRow : public QWidget {
public:
    MessageRow(bool highlighted, QWidget *parent) : QWidget(parent), m_highlighted(highlighted) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_highlighted)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(dezThemeOf(this).primary(), 0.10));
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    bool m_highlighted;
};

QLocale english()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

QString html(const QString &text)
{
    return text.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

// Takes a part out of the screen now and deletes it once the event that replaced it is over: a
// button may be replacing the very part that holds it.
void dropLater(QWidget *part)
{
    if (!part)
        return;
    part->hide();
    part->setObjectName(QString());
    part->deleteLater();
}

// The avatar of a conversation: the peer, or the room with its policy and topic.
ChatAvatar::Look threadLook(const ChatThread *thread, double size)
{
    ChatAvatar::Look look;
    look.size = size;
    if (thread->peer()) {
        look.profile = thread->peer();
    } else {
        look.room = true;
        look.announce = thread->room() && thread->room()->announce();
        look.topic = thread->topic();
    }
    return look;
}

QCoro::Task<> cancelRecorder(std::shared_ptr<ChatVoiceRecorder> recorder)
{
    try {
        co_await recorder->cancel();
    } catch (const std::exception &) {
        // A recording that could not be cancelled is dropped all the same.
    }
}

QCoro::Task<> copyWords(QString words)
{
    try {
        co_await clipboardText().write(words);
    } catch (const std::exception &) {
        // The clipboard keeps what it held; there is nothing for the member to do about it.
    }
}

} // namespace

QList<ChatWordSpan> chatWordSpans(const QString &body, const QList<ChatMention> &mentions, bool links)
{
    QList<ChatWordSpan> spans;
    QList<ChatMention> byLength = mentions;
    std::stable_sort(byLength.begin(), byLength.end(),
                     [](const ChatMention &a, const ChatMention &b) { return a.name.size() > b.name.size(); });
    if (!byLength.isEmpty()) {
        qsizetype at = body.indexOf(u'@');
        while (at >= 0 && at < body.size()) {
            qsizetype next = at + 1;
            for (const ChatMention &mention : byLength) {
                if (!mention.name.isEmpty() && QStringView(body).mid(at + 1).startsWith(mention.name)) {
                    spans.append({at, at + 1 + mention.name.size(), mention.id, QString()});
                    next = at + 1 + mention.name.size();
                    break;
                }
            }
            at = body.indexOf(u'@', next);
        }
    }
    if (links) {
        const QList<ChatWordSpan> mentionSpans = spans;
        auto matches = feedPostLinkPattern().globalMatch(body);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const qsizetype start = match.capturedStart(0);
            const qsizetype end = match.capturedEnd(0);
            const bool overlaps = std::any_of(mentionSpans.cbegin(), mentionSpans.cend(), [start, end](const ChatWordSpan &s) {
                return start < s.end && s.start < end;
            });
            if (!overlaps)
                spans.append({start, end, QString(), match.captured(1)});
        }
    }
    std::stable_sort(spans.begin(), spans.end(), [](const ChatWordSpan &a, const ChatWordSpan &b) { return a.start < b.start; });
    return spans;
}

QString chatMessageTime(qint64 atMillis)
{
    return english().toString(QDateTime::fromMSecsSinceEpoch(atMillis).time(), QStringLiteral("h:mm AP"));
}

QString chatDayLabel(qint64 atMillis, qint64 nowMillis)
{
    const QDate day = QDateTime::fromMSecsSinceEpoch(atMillis).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMillis).date();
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
    const qint64 seconds = qint64(std::llround(double(ms) / 1000.0));
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

const QStringList &chatPanelEmoji()
{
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
    return code;
}

void setChatFileChooser(ChatFileChooser chooser)
{
    fileChooser() = chooser ? std::move(chooser) : ChatFileChooser(chooseWithDialog);
}

struct ChatThreadView::FundRead {
    SharedTask<std::optional<FundApplication>> task;
};

// --- Frame ---

ChatThreadView::ChatThreadView(ChatThread *thread, bool compact, bool autofocus, QWidget *parent)
    : QWidget(parent), m_compact(compact), m_autofocus(autofocus)
{
    setObjectName(QStringLiteral("chat-thread-view"));
    m_ticker.setInterval(250);
    connect(&m_ticker, &QTimer::timeout, this, &ChatThreadView::tick);
    m_highlightTimer.setSingleShot(true);
    m_highlightTimer.setInterval(kHighlightMs);
    connect(&m_highlightTimer, &QTimer::timeout, this, [this] {
        m_highlighted.reset();
        rebuildList();
    });

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);

    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("chat-message-area"));
    auto *areaColumn = new QVBoxLayout(m_area);
    areaColumn->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(m_area);
    m_scroll->setObjectName(QStringLiteral("chat-messages"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    areaColumn->addWidget(m_scroll);
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The list keeps its distance from the newest end while rows come and go.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        bar->setValue(max - m_fromNewest);
    });
    connect(bar, &QScrollBar::valueChanged, this, &ChatThreadView::scrolled);
    m_column->addWidget(m_area, 1);

    m_typing = smallText(QString(), 12, this);
    m_typing->setObjectName(QStringLiteral("chat-typing"));
    m_typing->setMuted(true);
    m_typing->setContentsMargins(14, 2, 14, 2);
    m_column->addWidget(m_typing);

    m_errorRow = new QWidget(this);
    m_errorRow->setObjectName(QStringLiteral("chat-error"));
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(14, 2, 8, 2);
    m_errorText = smallText(QString(), 12, m_errorRow);
    m_errorText->setObjectName(QStringLiteral("chat-error-text"));
    errorLine->addWidget(m_errorText, 1);
    auto *retry = textButton(QStringLiteral("Try again"), "text", QStringLiteral("chat-error-retry"), m_errorRow);
    connect(retry, &QPushButton::clicked, this, [this] {
        if (m_thread)
            startDetached(m_thread->load()); // its failure lands in the thread's error line
    });
    errorLine->addWidget(retry);
    m_column->addWidget(m_errorRow);

    auto *divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("chat-divider"));
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(dezThemeOf(parent ? parent : this).outlineColour().name()));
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
    m_attach->setIcon(glyphIcon(kAttachGlyph, 19, theme.mutedColour(), IconFont::material));
    m_attach->setPopupMode(QToolButton::InstantPopup);
    auto *attachMenu = new QMenu(m_attach);
    attachMenu->setObjectName(QStringLiteral("chat-attach-menu"));
    for (const auto &[label, kind] : {std::pair{"Photo", "photo"}, std::pair{"Video", "video"}, std::pair{"File", "file"}}) {
        QAction *action = attachMenu->addAction(QString::fromLatin1(label));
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

    follow(thread);
    rebuild();
}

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
        m_controllerWatch = connect(m_watched, &ChatController::changed, this, [this] {
            // Who the member is decides which messages are the member's own.
            if (myId() != m_myId) {
                m_myId = myId();
                rebuild();
            } else {
                rebuildBottom();
            }
        });
    }
}

void ChatThreadView::setThread(ChatThread *thread)
{
    if (thread == m_thread)
        return;
    m_highlightTimer.stop();
    m_reply.reset();
    m_timeShown.reset();
    m_highlighted.reset();
    m_fundReads.clear();
    m_fromNewest = 0;
    m_picked.clear();
    closeNames();
    follow(thread);
    rebuild();
}

ChatController *ChatThreadView::controller() const
{
    return m_thread ? m_thread->controller() : nullptr;
}

QString ChatThreadView::myId() const
{
    const ChatController *chat = controller();
    return chat && chat->me() ? chat->me()->profile.id : QString();
}

void ChatThreadView::threadChanged()
{
    if (!m_thread)
        return;
    if (m_reply) {
        const ChatMessage *held = m_thread->messageAt(m_reply->seq);
        if (!held || held->deleted)
            m_reply.reset();
    }
    rebuild();
    if (isVisible())
        startDetached(m_thread->markRead()); // a failed read report is sent again with the next one
}

void ChatThreadView::rebuild()
{
    rebuildList();
    rebuildBottom();
    Q_EMIT rebuilt();
}

void ChatThreadView::notice(const QString &sentence)
{
    if (!sentence.isEmpty())
        showChatNotice(this, sentence);
}

// --- Message list ---

void ChatThreadView::rebuildList()
{
    auto *areaColumn = static_cast<QVBoxLayout *>(m_area->layout());
    dropLater(m_area->findChild<QWidget *>(QStringLiteral("chat-area-state"), Qt::FindDirectChildrenOnly));
    ChatThread *thread = m_thread;
    const bool waiting = !thread || (thread->loading() && !thread->loaded());
    const bool empty = thread && thread->messages().isEmpty() && thread->pending().isEmpty();
    if (waiting || empty) {
        m_scroll->hide();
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
    m_scroll->show();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("chat-message-list"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(10, 6, 10, 6);
    list->setSpacing(0);
    list->addStretch(1);
    if (thread->more()) {
        auto *spinner = new ChatSpinner(16, body);
        spinner->setObjectName(QStringLiteral("chat-older-spinner"));
        list->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        list->addSpacing(4);
    }
    const QString me = myId();
    const QList<ChatMessage> &messages = thread->messages();
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const ChatMessage *older = i > 0 ? &messages.at(i - 1) : nullptr;
        const ChatMessage *newer = i + 1 < messages.size() ? &messages.at(i + 1) : nullptr;
        const bool mine = !me.isEmpty() && messages.at(i).sender == me;
        list->addWidget(messageRow(messages.at(i), older, newer, mine, body));
    }
    for (const ChatPending &pending : thread->pending())
        list->addWidget(pendingRow(pending, body));
    dropLater(m_scroll->takeWidget());
    m_scroll->setWidget(body);
}

void ChatThreadView::scrolled(int value)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    m_fromNewest = bar->maximum() - value;
    if (value < 160 && m_thread && m_thread->more() && !m_thread->loading() && m_scroll->isVisible())
        startDetached(m_thread->load(true)); // a failure shows in the error line
}

int ChatThreadView::offsetFromNewest() const
{
    return m_fromNewest;
}

void ChatThreadView::jumpToNewest()
{
    m_fromNewest = 0;
    QScrollBar *bar = m_scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
}

QWidget *ChatThreadView::messageRow(const ChatMessage &message, const ChatMessage *older, const ChatMessage *newer, bool mine,
                                    QWidget *parent)
{
    ChatThread *thread = m_thread;
    ChatController *chat = controller();
    const DezTheme &theme = dezThemeOf(this);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(message.at);
    const QString time = chatMessageTime(message.at);
    const bool newDay = !older || QDateTime::fromMSecsSinceEpoch(older->at).date() != local.date();
    const bool first = newDay || older->sender != message.sender;
    // A group is one sender's run on one day: a day label ends it as well.
    const bool last = !newer || newer->sender != message.sender
                      || QDateTime::fromMSecsSinceEpoch(newer->at).date() != local.date();
    const std::optional<ChatProfile> author = thread->author(message.sender);
    const bool receipt = mine && thread->pending().isEmpty() && message.seq == thread->lastSeq();
    const std::optional<ChatReply> quote = message.deleted ? std::nullopt : thread->quoteOf(message);
    const bool plain = message.deleted || (!message.media && !message.share && !message.fundApplication);
    const bool desktop = isDesktopPlatform(theme.reportedPlatform());
    const bool tapShowsTime = !desktop && plain && !last;

    auto *row = new MessageRow(m_highlighted == message.seq, parent);
    row->setObjectName(QStringLiteral("chat-message-") + QString::number(message.seq));
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(4, 1, 4, 1);
    column->setSpacing(2);
    const Qt::Alignment side = mine ? Qt::AlignRight : Qt::AlignLeft;

    if (newDay) {
        auto *day = smallText(chatDayLabel(message.at, deviceNowMillis()), 11.5, row);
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
        auto *name = smallText(author ? author->name : QStringLiteral("Member"), 12, senderLine);
        name->setObjectName(QStringLiteral("chat-sender-name"));
        name->setWeight(700);
        name->setColour(chatAvatarColor(author ? author->avatar : QStringLiteral("gray")));
        line->addWidget(name);
        if (author && author->team)
            line->addWidget(new ChatTeamMark(senderLine));
        if (chat && chat->openProfile && !message.sender.isEmpty()) {
            senderLine->setCursor(Qt::PointingHandCursor);
            const QPointer<ChatController> hooks(chat);
            const QString sender = message.sender;
            senderLine->onTap = [hooks, sender, senderLine] {
                if (hooks && hooks->openProfile)
                    hooks->openProfile(senderLine, sender);
            };
        }
        column->addWidget(senderLine, 0, side);
    } else if (first) {
        column->addSpacing(4);
    }

    auto *body = new Pressable(row);
    body->setObjectName(QStringLiteral("chat-body"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(4);
    if (message.media && !message.deleted) {
        if (quote)
            bodyColumn->addWidget(quoteOver(*quote, mine, body), 0, side);
        bodyColumn->addWidget(attachmentView(message, mine, body), 0, side);
        if (!message.body.trimmed().isEmpty())
            bodyColumn->addWidget(bubble(message.body, mine, message.mentions, std::nullopt, false, body), 0, side);
    } else if (message.share && !message.deleted) {
        if (quote)
            bodyColumn->addWidget(quoteOver(*quote, mine, body), 0, side);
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
        auto *card = new ChatShareCard(*message.share, open, body);
        card->fit(m_compact ? 250 : 320);
        bodyColumn->addWidget(card, 0, side);
        if (!message.words().isEmpty())
            bodyColumn->addWidget(bubble(message.words(), mine, message.mentions, std::nullopt, false, body), 0, side);
    } else if (!message.fundApplication || message.deleted) {
        bodyColumn->addWidget(bubble(message.body, mine, message.mentions, quote, message.deleted, body), 0, side);
    } else {
        const QPointer<ChatThreadView> self(this);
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
        body->setToolTip(time);
    const qint64 seq = message.seq;
    body->onMenu = [this, seq](QPoint at) {
        startDetached(openMenu(seq, at)); // the menu's outcomes are notices
    };
    if (tapShowsTime) {
        body->onTap = [this, seq] {
            m_timeShown = m_timeShown == seq ? std::nullopt : std::optional<qint64>(seq);
            QMetaObject::invokeMethod(this, [this] { rebuildList(); }, Qt::QueuedConnection);
        };
    }
    column->addWidget(body, 0, side);

    if (!message.reactions.isEmpty())
        column->addWidget(reactionChips(message, row), 0, side);

    if (last || m_timeShown == message.seq) {
        QString stamp = time;
        if (last && receipt && thread->peer())
            stamp = (thread->seenSeq() < message.seq ? QStringLiteral("Sent · ") : QStringLiteral("Seen · ")) + time;
        auto *when = smallText(stamp, 11, row);
        when->setObjectName(QStringLiteral("chat-time"));
        when->setMuted(true);
        when->setContentsMargins(2, 0, 2, 4);
        column->addWidget(when, 0, side);
    }
    return row;
}

QString ChatThreadView::mediaOwner() const
{
    const ChatController *chat = controller();
    return chat && chat->store() ? chat->store()->owner() : QString();
}

QWidget *ChatThreadView::attachmentView(const ChatMessage &message, bool mine, QWidget *parent)
{
    const ChatAttachment attachment = *message.media;
    const std::optional<QUrl> thumb = m_thread ? m_thread->mediaUri(attachment, true) : std::nullopt;
    const QString key = attachment.key;
    if (message.kind == u"image") {
        return new ChatPicture(chatPictureSize(attachment.width, attachment.height, m_compact), thumb, kPhotoGlyph, mine,
                               [this, attachment] { viewPicture(attachment); }, parent);
    }
    if (message.kind == u"video") {
        const bool opening = m_openingVideos.contains(key);
        const std::optional<double> progress = opening ? m_openingVideos.value(key) : std::nullopt;
        auto play = [this, attachment] {
            startDetached(playVideo(attachment)); // its failure is a notice
        };
        const QString length = chatVoiceLength(attachment.durationMs);
        if (!attachment.thumb || !thumb) {
            const QString subtitle = opening ? QStringLiteral("Opening in your video player")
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
        picture->setProgress(opening ? std::optional<double>(progress.value_or(0.0)) : std::nullopt);
        return picture;
    }
    if (message.kind == u"voice") {
        return new ChatVoiceRow(attachment, mine, m_compact, m_fetchingVoices.contains(key), [this, attachment] {
            startDetached(playVoice(attachment)); // its failure is a notice
        }, parent);
    }
    auto *row = new ChatFileRow(kFileGlyph, attachment.name, attachment.sizeLabel(), mine, m_compact, [this, attachment] {
        startDetached(openOutside(attachment)); // its failure is a notice
    }, std::nullopt, parent);
    row->setObjectName(QStringLiteral("chat-file"));
    return row;
}

QWidget *ChatThreadView::outgoingView(const ChatPending &pending, QWidget *parent)
{
    const ChatOutgoing &media = *pending.outgoing;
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
    if (!preview.isNull()) {
        auto *picture = new ChatPicture(chatPictureSize(media.width, media.height, m_compact), std::nullopt,
                                        media.kind == u"video" ? kVideoGlyph : kPhotoGlyph, true, {}, box);
        picture->setImage(preview);
        picture->setProgress(progress);
        column->addWidget(picture, 0, Qt::AlignRight);
    } else {
        const bool voice = media.kind == u"voice";
        const char32_t icon = voice ? kMicGlyph : media.kind == u"video" ? kVideoGlyph : kFileGlyph;
        column->addWidget(new ChatFileRow(icon, voice ? QStringLiteral("Voice message") : media.name,
                                          chatSizeLabel(media.bytes.size()), true, m_compact, {}, progress, box),
                          0, Qt::AlignRight);
    }
    if (!pending.body.isEmpty())
        column->addWidget(bubble(pending.body, true, pending.mentions, std::nullopt, false, box), 0, Qt::AlignRight);
    return box;
}

void ChatThreadView::viewPicture(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address)
        return;
    auto *viewer = new ChatPhotoViewer([self = QPointer<ChatThreadView>(this), attachment] {
        if (self)
            startDetached(self->openOutside(attachment)); // its failure is a notice
    }, window());
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    startDetached(showPicture(QPointer<QWidget>(viewer), mediaOwner(), *address, attachment)); // a failure shows the broken picture
}

QCoro::Task<> ChatThreadView::showPicture(QPointer<QWidget> viewer, QString owner, QUrl address, ChatAttachment attachment)
{
    QImage image;
    try {
        auto fetching = chatMediaFiles().fetch(owner, address, attachment);
        const QString path = co_await std::move(fetching);
        auto decoding = QtConcurrent::run(readPicture, path);
        image = co_await decoding;
    } catch (const std::exception &) {
        // The viewer shows the broken picture.
    }
    if (auto *shown = qobject_cast<ChatPhotoViewer *>(viewer.data()))
        shown->setImage(image);
}

QCoro::Task<> ChatThreadView::playVideo(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address) {
        notice(kVideoFailed);
        co_return;
    }
    const QString key = attachment.key;
    if (m_openingVideos.contains(key))
        co_return;
    m_openingVideos.insert(key, std::nullopt);
    chatVoicePlayer().stop();
    rebuildList();
    const QPointer<ChatThreadView> self(this);
    const QString owner = mediaOwner();
    bool failed = false;
    try {
        auto fetching = chatMediaFiles().fetch(owner, *address, attachment, [self, key](double share) {
            if (!self || !self->m_openingVideos.contains(key))
                return;
            const std::optional<double> was = self->m_openingVideos.value(key);
            if (!was || share - *was >= 0.02 || share >= 1.0) {
                self->m_openingVideos.insert(key, share);
                self->rebuildList();
            }
        });
        co_await std::move(fetching);
        if (!self)
            co_return;
        // The file is in the cache now: the opener finds it there.
        auto opening = chatVideoOpener().open(owner, *address, attachment);
        co_await std::move(opening);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!self)
        co_return;
    if (failed)
        self->notice(kVideoFailed);
    self->m_openingVideos.remove(key);
    self->rebuildList();
}

QCoro::Task<> ChatThreadView::playVoice(ChatAttachment attachment)
{
    const QString key = attachment.key;
    if (m_fetchingVoices.contains(key))
        co_return;
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    if (!address) {
        notice(kVoiceFailed);
        co_return;
    }
    const QPointer<ChatThreadView> self(this);
    QUrl source = *address;
    if (chatVoicePlayer().state().key != key) {
        m_fetchingVoices.insert(key);
        rebuildList();
        std::optional<QString> path;
        try {
            auto fetching = chatMediaFiles().fetch(mediaOwner(), *address, attachment);
            path = co_await std::move(fetching);
        } catch (const std::exception &) {
            // Said below.
        }
        if (!self)
            co_return;
        self->m_fetchingVoices.remove(key);
        self->rebuildList();
        if (!path) {
            self->notice(kVoiceFailed);
            co_return;
        }
        source = QUrl::fromLocalFile(*path);
    }
    try {
        chatVoicePlayer().toggle(key, source);
    } catch (const std::exception &) {
        self->notice(kVoiceFailed);
    }
}

QCoro::Task<> ChatThreadView::openOutside(ChatAttachment attachment)
{
    const std::optional<QUrl> address = m_thread ? m_thread->mediaUri(attachment) : std::nullopt;
    const QPointer<ChatThreadView> self(this);
    bool opened = false;
    if (address) {
        try {
            // The address carries the thread's media pass: the system gets the downloaded file, never the address.
            auto fetching = chatMediaFiles().fetch(mediaOwner(), *address, attachment);
            const QString cached = co_await std::move(fetching);
            auto copying = QtConcurrent::run(openableCopy, cached, attachment.name);
            const QString path = co_await copying;
            if (!path.isEmpty()) {
                auto opening = urlLauncher().openFile(path);
                opened = co_await std::move(opening);
            }
        } catch (const std::exception &) {
            // Said below.
        }
    }
    if (self && !opened)
        self->notice(kOutsideFailed);
}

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
    fitChatWords(text, box->maximumWidth() - 22);
    column->addWidget(text);
    return box;
}

QWidget *ChatThreadView::words(const QString &body, const QList<ChatMention> &mentions, bool removed, QWidget *parent)
{
    const DezTheme &theme = dezThemeOf(this);
    auto *label = new QLabel(parent);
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
    if (spans.isEmpty()) {
        label->setTextFormat(Qt::PlainText);
        label->setText(body);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    }
    const QString primary = theme.primary().name();
    QString text;
    qsizetype at = 0;
    for (const ChatWordSpan &span : spans) {
        text += html(body.mid(at, span.start - at));
        const QString piece = html(body.mid(span.start, span.end - span.start));
        if (!span.post.isEmpty()) {
            text += QStringLiteral("<a href=\"post:%1\" style=\"color:%2; text-decoration:underline\">%3</a>")
                        .arg(span.post.toHtmlEscaped(), primary, piece);
        } else if (profiles) {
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
    line->setMaximumHeight(line->fontMetrics().lineSpacing() * lines + 2);
    column->addWidget(line);
    row->addLayout(column, 1);
    if (onTap) {
        box->setCursor(Qt::PointingHandCursor);
        box->onTap = std::move(onTap);
    }
    return box;
}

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
        chip->setText(reaction.count >= 2 ? reaction.emoji + u' ' + QString::number(reaction.count) : reaction.emoji);
        chip->setProperty("mine", reaction.mine);
        chip->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 10px; padding: 1px 7px; }")
                                .arg((reaction.mine ? theme.primary() : theme.outlineColour()).name()));
        chip->setEnabled(writable);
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
        auto *again = textButton(QStringLiteral("Try again"), "text", QStringLiteral("chat-pending-retry"), row);
        connect(again, &QPushButton::clicked, this, [this, id] {
            if (m_thread)
                startDetached(m_thread->retry(id)); // a failure shows on the row again
        });
        state->addWidget(again);
        auto *drop = textButton(QStringLiteral("Discard"), "text", QStringLiteral("chat-pending-discard"), row);
        connect(drop, &QPushButton::clicked, this, [this, id] {
            if (m_thread)
                m_thread->discard(id);
        });
        state->addWidget(drop);
    } else {
        QString text = QStringLiteral("Sending…");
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

// --- The rows under the list ---

QString ChatThreadView::closedText(const ChatThread *thread)
{
    const ChatController *chat = thread ? thread->controller() : nullptr;
    if (!chat || !chat->me())
        return QString();
    if (!chat->me()->canSend)
        return QStringLiteral("Chat is paused for your account.");
    if (thread->blockedByMe())
        return QStringLiteral("You blocked this member.");
    if (thread->blockedMe())
        return QStringLiteral("This member is not accepting messages from you.");
    if (!thread->room() || thread->room()->joined) {
        return thread->topic() ? QStringLiteral("Only the Kelvaro team writes in this topic.")
                               : QStringLiteral("Only the Kelvaro team posts in this room.");
    }
    return QStringLiteral("Join this room to write in it.");
}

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
    const QPointer<ChatThreadView> self(this);
    if (thread && thread->blockedByMe()) {
        auto *unblock = textButton(QStringLiteral("Unblock"), "text", QStringLiteral("chat-unblock"), bar);
        connect(unblock, &QPushButton::clicked, this, [self] {
            if (self && self->m_thread)
                startDetached(tell(self, self->m_thread->block(false)));
        });
        row->addWidget(unblock);
    } else if (thread && thread->room() && !thread->room()->joined && chat && chat->me() && chat->me()->canSend) {
        auto *join = textButton(QStringLiteral("Join"), "filled", QStringLiteral("chat-join"), bar);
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
        m_videoBar->setValue(int(std::lround(std::clamp(*m_videoProgress, 0.0, 1.0) * 1000)));
    }

    // The reply banner.
    for (QWidget *part : m_replyRow->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        dropLater(part);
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
    m_composerRow->setVisible(writable && !m_recording);
    m_recordingBar->setVisible(writable && m_recording);
    if (!writable) {
        m_bottom->layout()->addWidget(closedBar(m_bottom));
        return;
    }
    const DezTheme &theme = dezThemeOf(this);
    const bool media = chat && chat->mediaEnabled();
    auto *attachSpinner = m_composerRow->findChild<QWidget *>(QStringLiteral("chat-attach-spinner"));
    m_attach->setVisible(media && !m_attaching);
    attachSpinner->setVisible(media && m_attaching);
    m_emojiToggle->setToolTip(m_emojiOpen ? QStringLiteral("Hide emoji") : QStringLiteral("Emoji"));
    m_emojiToggle->setIcon(glyphIcon(kEmojiGlyph, 20, m_emojiOpen ? theme.primary() : theme.mutedColour(), IconFont::material));
    const qint64 limit = chat ? chat->bodyLimit() : 4000;
    if (m_compose->toPlainText().size() > limit) {
        QTextCursor cut(m_compose->document());
        cut.setPosition(int(limit));
        cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
    }
    const bool hasText = !m_compose->toPlainText().trimmed().isEmpty();
    m_send->setVisible(hasText || !media);
    m_send->setEnabled(hasText);
    m_send->setIcon(glyphIcon(kSendGlyph, 20, hasText ? theme.primary() : theme.outlineColour(), IconFont::material));
    m_voice->setVisible(!hasText && media);
    // One line growing up to four.
    const int lines = std::clamp(int(std::ceil(m_compose->document()->size().height())), 1, 4);
    const int height = lines * m_compose->fontMetrics().lineSpacing() + int(m_compose->document()->documentMargin() * 2)
                       + m_compose->frameWidth() * 2 + 2;
    if (m_compose->height() != height)
        m_compose->setFixedHeight(height);
    m_timer->setText(QStringLiteral("Recording ") + chatVoiceLength(m_recording ? m_clock.elapsed() : 0));
    if (m_autofocus && !m_focused && isVisible()) {
        m_focused = true;
        m_compose->setFocus();
    }
}

bool ChatThreadView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_compose && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (enter && !key->isAutoRepeat() && !(key->modifiers() & Qt::ShiftModifier)
            && isDesktopPlatform(dezThemeOf(this).reportedPlatform())) {
            send();
            return true;
        }
    }
    if (watched == m_compose && event->type() == QEvent::Show && m_autofocus && !m_focused) {
        m_focused = true;
        m_compose->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void ChatThreadView::composerChanged()
{
    if (m_building)
        return;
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

std::optional<ChatMessage> ChatThreadView::takeReply()
{
    std::optional<ChatMessage> taken = std::move(m_reply);
    m_reply.reset();
    if (taken)
        rebuildBottom();
    return taken;
}

void ChatThreadView::insertEmoji(const QString &emoji)
{
    QTextCursor cursor = m_compose->textCursor();
    if (cursor.isNull())
        cursor.movePosition(QTextCursor::End);
    cursor.insertText(emoji);
    m_compose->setTextCursor(cursor);
    m_compose->setFocus();
}

void ChatThreadView::nameTyped()
{
    ChatThread *thread = m_thread;
    const QTextCursor cursor = m_compose->textCursor();
    if (!thread || !thread->room() || !thread->canWrite() || cursor.hasSelection() || m_picked.size() >= 5) {
        closeNames();
        return;
    }
    const QString before = m_compose->toPlainText().left(cursor.position());
    const qsizetype at = before.lastIndexOf(u'@');
    if (at < 0 || (at > 0 && !before.at(at - 1).isSpace())) {
        closeNames();
        return;
    }
    const QString query = before.mid(at + 1);
    const bool shaped = query.trimmed().size() >= 2 && query.size() <= 32 && !query.at(0).isSpace()
                        && !query.contains(u'\n') && !query.contains(QChar::ParagraphSeparator);
    const bool named = std::any_of(m_picked.cbegin(), m_picked.cend(),
                                   [&query](const ChatMention &m) { return query.startsWith(m.name); });
    if (!shaped || named) {
        closeNames();
        return;
    }
    m_nameAt = int(at);
    if (m_nameQuery == query)
        return;
    m_nameQuery = query;
    m_nameTimer.stop();
    ++m_nameSearch;
    m_nameTimer.start();
}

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
    if (!self || counter != self->m_nameSearch)
        co_return;
    const QString me = self->myId();
    QList<ChatProfile> candidates;
    for (const ChatProfile &profile : std::as_const(found)) {
        const bool picked = std::any_of(self->m_picked.cbegin(), self->m_picked.cend(),
                                        [&profile](const ChatMention &m) { return m.id == profile.id; });
        if (profile.id == me || picked)
            continue;
        candidates.append(profile);
        if (candidates.size() == 6)
            break;
    }
    self->m_candidates = candidates;
    self->rebuildNames();
}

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
    m_names->setFixedHeight(std::min(176, list->sizeHint().height()));
    m_names->setVisible(open);
}

void ChatThreadView::pickName(const ChatProfile &profile)
{
    const QString text = m_compose->toPlainText();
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
    m_compose->setTextCursor(replace);
    m_compose->setFocus();
}

void ChatThreadView::closeNames()
{
    m_nameTimer.stop();
    ++m_nameSearch;
    m_nameQuery.reset();
    m_nameAt = -1;
    if (m_candidates.isEmpty() && (!m_names || !m_names->isVisible()))
        return;
    m_candidates.clear();
    rebuildNames();
}

QList<ChatMention> ChatThreadView::takeMentions()
{
    QList<ChatMention> taken = std::move(m_picked);
    m_picked.clear();
    closeNames();
    return taken;
}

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

QCoro::Task<> ChatThreadView::pick(QString kind)
{
    if (kind == u"video") {
        co_await pickVideo();
        co_return;
    }
    if (m_attaching || !m_thread || !m_thread->canWrite())
        co_return;
    const bool photo = kind == u"photo";
    ChatController *chat = controller();
    const qint64 imageBytes = chat ? chat->imageBytes() : 8388608;
    const qint64 fileBytes = chat ? chat->fileBytes() : 26214400;
    const QPointer<ChatThreadView> self(this);
    auto choosing = fileChooser()(this, kind);
    const std::optional<QString> path = co_await std::move(choosing);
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
                throw;
            }
        } else {
            outgoing = chatFile(*bytes, name);
        }
        if (!self)
            co_return;
        const qint64 limit = outgoing.kind == u"image" ? imageBytes : fileBytes;
        if (outgoing.bytes.size() <= limit)
            self->sendPrepared(outgoing);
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

QCoro::Task<> ChatThreadView::pickVideo()
{
    if (m_attaching || !m_thread || !m_thread->canWrite())
        co_return;
    ChatController *chat = controller();
    const qint64 videoBytes = chat ? chat->videoBytes() : 67108864;
    const QPointer<ChatThreadView> self(this);
    auto choosing = fileChooser()(this, QStringLiteral("video"));
    const std::optional<QString> path = co_await std::move(choosing);
    if (!self || !path)
        co_return;
    if (QFileInfo(*path).size() > 16 * videoBytes) {
        self->notice(QStringLiteral("This video is too large to send."));
        co_return;
    }
    self->m_attaching = true;
    self->setVideoProgress(0.0);
    const QString tooLarge = QStringLiteral("This video is too large to send. The limit is ") + chatSizeLabel(videoBytes) + u'.';
    try {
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
            self->sendPrepared(outgoing);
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

void ChatThreadView::sendPrepared(const ChatOutgoing &outgoing)
{
    const QString caption = m_compose->toPlainText();
    m_compose->clear();
    const std::optional<ChatMessage> reply = takeReply();
    // The send runs on in the thread: its progress and failure show on its pending row.
    startDetached(m_thread->sendAttachment(outgoing, reply, caption, takeMentions()));
    jumpToNewest();
}

QCoro::Task<> ChatThreadView::startVoice()
{
    if (m_recording || !m_thread || !m_thread->canWrite())
        co_return;
    if (!m_recorder) {
        m_recorder = std::shared_ptr<ChatVoiceRecorder>(chatVoiceRecorder()());
        if (!m_recorder)
            co_return;
    }
    const QPointer<ChatThreadView> self(this);
    const std::shared_ptr<ChatVoiceRecorder> recorder = m_recorder;
    try {
        const bool allowed = co_await recorder->allowed();
        if (!self)
            co_return;
        if (!allowed) {
            self->notice(kMicrophone);
            co_return;
        }
        chatVoicePlayer().stop();
        co_await recorder->start();
    } catch (const std::exception &) {
        if (self)
            self->notice(kNoStart);
        co_return;
    }
    if (!self) {
        startDetached(cancelRecorder(recorder));
        co_return;
    }
    self->m_clock.start();
    setDezSoundsSilenced(true);
    self->m_recording = true;
    self->m_ticker.start();
    self->rebuildBottom();
}

void ChatThreadView::tick()
{
    if (!m_recording)
        return;
    const qint64 limit = controller() ? controller()->voiceMs() : 300000;
    if (m_clock.elapsed() >= limit - 500) {
        startDetached(sendVoice()); // its failures become notices
        return;
    }
    m_timer->setText(QStringLiteral("Recording ") + chatVoiceLength(m_clock.elapsed()));
}

void ChatThreadView::stopRecording()
{
    setDezSoundsSilenced(false);
    m_ticker.stop();
    m_clock.invalidate();
    m_recording = false;
    rebuildBottom();
}

QCoro::Task<> ChatThreadView::cancelVoice()
{
    if (!m_recording)
        co_return;
    stopRecording();
    if (m_recorder)
        co_await cancelRecorder(m_recorder);
}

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
        if (!note) {
            self->notice(kTooShort);
            co_return;
        }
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
    if (!m_thread || !m_thread->canWrite())
        co_return;
    const bool mine = std::any_of(message.reactions.cbegin(), message.reactions.cend(),
                                  [&emoji](const ChatReaction &r) { return r.emoji == emoji && r.mine; });
    co_await tell(QPointer(this), m_thread->react(message, emoji, !mine));
}

QCoro::Task<> ChatThreadView::openMenu(qint64 seq, QPoint globalPosition)
{
    if (!m_thread)
        co_return;
    const ChatMessage *found = m_thread->messageAt(seq);
    if (!found || found->deleted)
        co_return;
    const ChatMessage message = *found;
    const QPointer<ChatThreadView> self(this);
    ChatController *chat = controller();
    const QString me = myId();
    const bool mine = !me.isEmpty() && message.sender == me;
    const bool team = chat && chat->me() && chat->me()->profile.team;
    const bool writable = m_thread->canWrite();

    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("chat-message-menu"));
    auto chosen = std::make_shared<QString>();
    if (writable) {
        auto *quick = new QWidget(menu);
        quick->setObjectName(QStringLiteral("chat-menu-reactions"));
        auto *row = new QHBoxLayout(quick);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(2);
        const QStringList reactions = chat ? chat->reactions().mid(0, 6) : QStringList();
        for (const QString &emoji : reactions) {
            auto *button = new QToolButton(quick);
            button->setObjectName(QStringLiteral("chat-menu-reaction"));
            button->setText(emoji);
            button->setAutoRaise(true);
            button->setStyleSheet(QStringLiteral("QToolButton { font-size: 22px; }"));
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
    if (mine || (team && m_thread->room()))
        entry(QStringLiteral("Remove message"), QStringLiteral("remove"));
    if (!mine)
        entry(QStringLiteral("Report"), QStringLiteral("report"));
    menu->popup(globalPosition);
    const QPointer<QMenu> shownMenu(menu);
    co_await chatMenuClosed(menu);
    if (shownMenu)
        shownMenu->deleteLater();
    // A chosen entry is told right after the menu hid.
    QTimer turn;
    turn.setSingleShot(true);
    turn.start(0);
    co_await turn;
    if (!self || !self->m_thread || chosen->isEmpty())
        co_return;
    const QString choice = *chosen;
    if (choice.startsWith(u"react:")) {
        co_await self->react(message, choice.mid(6));
    } else if (choice == u"reply") {
        const ChatMessage *held = self->m_thread->messageAt(message.seq);
        if (held && !held->deleted && self->m_thread->canWrite()) {
            self->m_reply = *held;
            self->rebuildBottom();
            self->m_compose->setFocus();
        }
    } else if (choice == u"copy") {
        startDetached(copyWords(message.words()));
    } else if (choice == u"remove") {
        co_await tell(self, self->m_thread->remove(message));
    } else if (choice == u"report") {
        co_await self->report(message);
    }
}

QCoro::Task<> ChatThreadView::report(ChatMessage message)
{
    ChatController *chat = controller();
    QStringList reasons = chat ? chat->reportReasons() : QStringList();
    if (reasons.isEmpty())
        reasons = {QStringLiteral("other")};
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("chat-report-dialog"));
    dialog->setWindowTitle(QStringLiteral("Report this message"));
    dialog->setFixedWidth(360);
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
    auto reason = std::make_shared<QString>(reasons.constFirst());
    auto *group = new QButtonGroup(dialog);
    for (const QString &code : reasons) {
        auto *choice = new QRadioButton(chatReportReasonLabel(code), dialog);
        choice->setObjectName(QStringLiteral("chat-report-reason-") + code);
        choice->setChecked(code == *reason);
        group->addButton(choice);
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
    note->setFixedHeight(note->fontMetrics().lineSpacing() * 2 + 14);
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
    auto *cancel = textButton(QStringLiteral("Cancel"), "text", QStringLiteral("chat-report-cancel"), dialog);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    buttons->addWidget(cancel);
    auto *sendButton = textButton(QStringLiteral("Send report"), "filled", QStringLiteral("chat-report-send"), dialog);
    auto noteText = std::make_shared<QString>();
    connect(sendButton, &QPushButton::clicked, dialog, [dialog, note, noteText] {
        *noteText = note->toPlainText().trimmed();
        dialog->accept();
    });
    buttons->addWidget(sendButton);
    column->addLayout(buttons);
    auto accepted = std::make_shared<bool>(false);
    connect(dialog, &QDialog::accepted, dialog, [accepted] { *accepted = true; });
    const QPointer<ChatThreadView> self(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    co_await chatDialogClosed(dialog);
    if (!*accepted || !self || !self->m_thread)
        co_return;
    co_await tell(self, self->m_thread->report(message, *reason, *noteText), kReportSent);
}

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
    const int target = std::clamp(row->y() + row->height() / 2 - m_scroll->viewport()->height() / 2, 0, bar->maximum());
    auto *move = new QPropertyAnimation(bar, "value", this);
    move->setDuration(220);
    move->setEasingCurve(QEasingCurve::OutCubic);
    move->setEndValue(target);
    move->start(QAbstractAnimation::DeleteWhenStopped);
    m_highlighted = seq;
    m_highlightTimer.start();
    rebuildList();
}

// --- Fund applications ---

QCoro::Task<std::optional<FundApplication>> ChatThreadView::fundApplication(QString id)
{
    std::shared_ptr<FundRead> read = m_fundReads.value(id);
    if (!read) {
        read = std::make_shared<FundRead>();
        read->task = SharedTask<std::optional<FundApplication>>::start(readApplication(QPointer(controller()), id));
        m_fundReads.insert(id, read);
    }
    auto waiting = read->task.wait();
    co_return co_await std::move(waiting);
}

QCoro::Task<std::optional<FundApplication>> ChatThreadView::readApplication(QPointer<ChatController> controller, QString id)
{
    if (!controller || !controller->current() || !controller->store())
        co_return std::nullopt;
    const DezQuery query{{QStringLiteral("view"), QStringLiteral("application")}, {QStringLiteral("id"), id}};
    try {
        auto reading = controller->store()->api()->get(QStringLiteral("/api/fund"), query);
        const QJsonObject answer = co_await std::move(reading);
        const QJsonValue application = answer.value(u"application");
        if (!application.isObject())
            co_return std::nullopt;
        co_return FundApplication::from(application.toObject());
    } catch (const std::exception &) {
        co_return std::nullopt; // the card shows its heading alone
    }
}

// --- The page ---

namespace {

QCoro::Task<> pushPage(QPointer<DezPageStack> stack, DezRoute route)
{
    if (!stack)
        co_return;
    auto pushing = stack->push(std::move(route));
    co_await std::move(pushing);
}

} // namespace

void openChatThread(QWidget *context, ChatThread *thread)
{
    DezPageStack *stack = DezPageStack::of(context);
    if (!stack || !thread)
        return;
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
        QObject::connect(back, &QToolButton::clicked, page, [owner] {
            if (owner)
                owner->pop();
        });
        row->addWidget(back);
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
