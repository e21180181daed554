/*
 * Offers mentions in one text field. Each text or caret change runs typed(), which looks for the
 * word after the nearest "@" and either restarts a short timer or clears the suggestions. When the
 * timer fires, search() asks the server and stores the answer, and changed() makes FeedMentionList
 * build its rows anew. A tap goes to pick(), which writes the name into the text and keeps its id
 * for ids(). search(), clear() and pick() all raise m_searchNumber, so an answer to an older
 * question is dropped.
 */
#include "kelvaro_workspace/ui/feed/feed_mentions.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {

// Counts the characters after the "@", spaces included: 32 still make a word, 33 do not, so an "@"
// far back in the line stops asking.
constexpr int kMentionWordMost = 32;

// One suggestion: face, name and handle; a tap picks it.
class MentionRow : public QWidget {
public:
    MentionRow(const TraderBrief &trader, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("feed-mention-") + trader.id);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(trader.name);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(8);
        row->addWidget(new FeedFace(trader.name, trader.owner(), 28, trader.photo, trader.avatar, std::nullopt, this));
        auto *name = new DezText(trader.name, TextStyle{13.5, 600}, this);
        name->setFit(DezText::Fit::elide);
        name->setMinimumWidth(0);
        row->addWidget(name, 1);
        if (!trader.handle.isEmpty()) {
            auto *handle = new DezText(u'@' + trader.handle, TextStyle{12.5, 400}, this);
            handle->setMuted(true);
            handle->setFit(DezText::Fit::elide);
            handle->setMinimumWidth(0);
            row->addWidget(handle, 0);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The release must still be inside the row, so sliding off before letting go cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
            // The pick rebuilds the list, which deletes this row: leave through a copy.
            const auto onTap = m_onTap;
            onTap();
            return;
        }
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

const QString FeedMentioner::kPath = QStringLiteral("/api/kelvaro-feed");

FeedMentioner::FeedMentioner(DezStore *store, QPlainTextEdit *field, bool enabled, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_field(field)
    , m_enabled(enabled)
    , m_owner(store ? store->owner() : QString())
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(kDelayMs);
    // The query is passed by value because search() empties m_pending, and the QPointer because
    // the mentioner may be destroyed while the answer is awaited.
    connect(m_timer, &QTimer::timeout, this, [this] { startDetached(search(QPointer(this), m_pending)); });
    if (m_field) {
        connect(m_field, &QPlainTextEdit::textChanged, this, &FeedMentioner::typed);
        // The caret can move to another word without any change of text. One key press may raise
        // both signals; the second call only restarts the timer.
        connect(m_field, &QPlainTextEdit::cursorPositionChanged, this, &FeedMentioner::typed);
    }
}

FeedMentioner::~FeedMentioner()
{
    dispose();
}

QStringList FeedMentioner::names() const
{
    QStringList list;
    for (const auto &entry : m_names)
        list << entry.first;
    return list;
}

QStringList FeedMentioner::ids() const
{
    const QString text = m_field ? m_field->toPlainText() : QString();
    QStringList ids;
    for (const auto &entry : m_names) {
        if (ids.size() >= kMost)
            break;
        // The text decides, not the list of picks: a deleted name stops counting and counts again
        // if it is put back. Two names of one member give one id.
        if (text.contains(u'@' + entry.first) && !ids.contains(entry.second))
            ids << entry.second;
    }
    return ids;
}

// With "hi @an" and the caret at 6 the "@" is at 3, a space stands before it, and the result is 3
// and "an". The word may hold spaces, so a first and last name can be typed.
std::optional<std::pair<int, QString>> FeedMentioner::wordBefore(const QString &text, int caret, const QStringList &names)
{
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    const QString before = text.left(caret);
    const int at = int(before.lastIndexOf(u'@'));
    if (at < 0)
        return std::nullopt;
    if (at > 0 && !before.at(at - 1).isSpace())
        return std::nullopt;
    const QString word = before.mid(at + 1);
    if (word.contains(u'\n') || word.contains(QChar::ParagraphSeparator) || word.contains(QChar::LineSeparator)
        || word.size() > kMentionWordMost)
        return std::nullopt;
    // A prefix test, not equality: after "@Ann Lee " the letters "th" make the word "Ann Lee th",
    // which is text following a finished mention.
    for (const QString &name : names) {
        if (word.startsWith(name))
            return std::nullopt;
    }
    return std::pair{at, word};
}

bool FeedMentioner::searchPending() const
{
    return m_timer->isActive();
}

void FeedMentioner::typed()
{
    if (!m_enabled || m_disposed || m_writing || !m_field)
        return;
    const QTextCursor cursor = m_field->textCursor();
    std::optional<std::pair<int, QString>> word;
    if (!cursor.hasSelection())
        word = wordBefore(m_field->toPlainText(), cursor.position(), names());
    if (word) {
        m_at = word->first;
        const QString query = word->second.trimmed();
        // Once "zzq" has found nobody, "zzqa" is not asked, but the shorter "zz" is. The old
        // suggestions stay up while the timer runs, because this branch returns before clear().
        if (query.size() >= 2 && ids().size() < kMost && (m_dead.isEmpty() || !query.startsWith(m_dead))) {
            m_pending = query;
            m_timer->start();
            return;
        }
    }
    clear();
}

void FeedMentioner::clear()
{
    m_timer->stop();
    m_pending.clear();
    ++m_searchNumber; // an answer in flight is dropped
    m_at = -1;
    // Without suggestions nothing is emitted, so ordinary typing does not rebuild the list at
    // every key.
    if (!m_results.isEmpty()) {
        m_results.clear();
        Q_EMIT changed();
    }
}

bool FeedMentioner::current() const
{
    return !m_disposed && m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

QCoro::Task<> FeedMentioner::search(QPointer<FeedMentioner> self, QString query)
{
    if (!self || !self->current())
        co_return;
    const qint64 number = ++self->m_searchNumber;
    self->m_pending.clear();
    QJsonObject answer;
    try {
        auto asking = self->m_store->api()->get(kPath, DezQuery{{QStringLiteral("search"), query}});
        answer = co_await std::move(asking);
    } catch (const std::exception &) {
        co_return; // a failed search leaves the list as it was, without a word
    }
    // The mentioner may be gone, the member changed or the word cleared during the wait. If this
    // search took number 4 and clear() made it 5, the answer is ignored.
    if (!self || !self->current() || self->m_searchNumber != number)
        co_return;
    QList<TraderBrief> found;
    for (const QJsonValue &row : answer.value(u"traders").toArray()) {
        const std::optional<TraderBrief> trader = TraderBrief::of(row);
        if (!trader || trader->mine)
            continue;
        found << *trader;
        if (found.size() >= kMost)
            break;
    }
    self->m_results = found;
    // A query that matched only the member's own row counts as finding nobody too.
    self->m_dead = found.isEmpty() ? query : QString();
    Q_EMIT self->changed();
}

void FeedMentioner::pick(const TraderBrief &trader)
{
    if (m_disposed || !m_field || m_at < 0)
        return;
    const QString text = m_field->toPlainText();
    const int caret = m_field->textCursor().position();
    if (caret < m_at || caret > text.size())
        return;
    const QString insertion = u'@' + trader.name + u' ';
    bool known = false;
    // One name holds one id: picking the same name again replaces the id, and the entry keeps its
    // place in the order.
    for (auto &entry : m_names) {
        if (entry.first == trader.name) {
            entry.second = trader.id;
            known = true;
        }
    }
    if (!known)
        m_names.append({trader.name, trader.id});
    // The last use of trader is above: it may refer into m_results, which is emptied below.
    const int at = m_at;
    m_timer->stop();
    m_pending.clear();
    ++m_searchNumber;
    m_at = -1;
    m_results.clear();
    // The edit raises the field's signals at once; typed() must ignore them until the text and
    // caret are final.
    m_writing = true;
    QTextCursor cursor = m_field->textCursor();
    cursor.setPosition(at);
    // In "Ask @an" the range 4 to 7 is replaced by "@Ann Lee ", which leaves the caret at 13.
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.insertText(insertion);
    m_field->setTextCursor(cursor);
    m_writing = false;
    Q_EMIT changed();
}

void FeedMentioner::forget()
{
    m_names.clear();
    m_dead.clear();
    clear();
}

void FeedMentioner::dispose()
{
    if (m_disposed)
        return;
    // current() tests this flag, so a search still waiting for its answer ends without touching
    // the results.
    m_disposed = true;
    m_timer->stop();
    if (m_field)
        disconnect(m_field, nullptr, this, nullptr);
}

FeedMentionList::FeedMentionList(FeedMentioner *mentioner, QWidget *parent)
    : QWidget(parent)
    , m_mentioner(mentioner)
    , m_rows(new QWidget(this))
{
    setObjectName(QStringLiteral("feed-mention-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 4, 1, 4);
    column->setSpacing(0);
    column->addWidget(m_rows);
    new QVBoxLayout(m_rows);
    m_rows->layout()->setContentsMargins(0, 0, 0, 0);
    m_rows->layout()->setSpacing(0);
    if (m_mentioner)
        connect(m_mentioner, &FeedMentioner::changed, this, &FeedMentionList::rebuild);
    rebuild();
}

void FeedMentionList::rebuild()
{
    QLayout *layout = m_rows->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            // A tap gets here from inside the row's own mouse handler, so the row is deleted later
            // and hidden now.
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    const QList<TraderBrief> results = m_mentioner ? m_mentioner->results() : QList<TraderBrief>();
    for (const TraderBrief &trader : results) {
        const QPointer<FeedMentioner> mentioner = m_mentioner;
        // The trader is copied into the row, since pick() empties the results it came from.
        layout->addWidget(new MentionRow(trader, [mentioner, trader] {
            if (mentioner)
                mentioner->pick(trader);
        }, m_rows));
    }
    setVisible(!results.isEmpty());
}

void FeedMentionList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(feedColour(this, FeedTone::line), 1));
    p.setBrush(Qt::NoBrush);
    // Half a pixel inwards, so the one-pixel line is not cut off at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace dez

#include "moc_feed_mentions.cpp"
