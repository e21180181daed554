/*
 * Follows and unfollows traders from a screen, shows the relation to a trader, and searches for
 * traders and symbols. A tap on the follow pill runs a coroutine that asks the store's shared
 * TraderFollows to make the change, and the pill redraws when that object signals it. The search
 * turns typing into a delayed request, numbers the requests so that an overtaken answer is
 * dropped, and rebuilds its result list from the member fields after a change. Coroutines here
 * hold widgets and the store through QPointer, because either can be gone when an await returns.
 * Failures end as a sentence on screen and are not thrown on to the caller.
 */
#include "kelvaro_workspace/ui/social/trader_social.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/social/trader_follows.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_open.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/social/trader_list.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScrollArea>
#include <QScreen>
#include <QToolButton>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace dez {

namespace {

const QString kNotFollowedYet = QStringLiteral("Dez could not be reached. You do not follow this trader yet.");
const QString kStillFollowed = QStringLiteral("Dez could not be reached. You still follow this trader.");

} // namespace

// Starts with the context itself and climbs through its parents, looking at direct children at
// each step, so a bar deep inside a sibling branch is not found. A null context skips the loop and
// gives null.
BriefNotice *nearestSnackBar(QWidget *context)
{
    for (QWidget *at = context; at; at = at->parentWidget()) {
        if (auto *notice = at->findChild<BriefNotice *>(QLatin1String(kSnackBarName), Qt::FindDirectChildrenOnly))
            return notice;
    }
    return nullptr;
}

QCoro::Task<std::optional<QJsonObject>> setTraderFollowing(QWidget *context, DezStore *store, QString traderId,
                                                           bool follow)
{
    // The bar is looked up before the await, since the context may be destroyed while the request
    // runs and is not touched afterwards. The QPointer covers the bar itself going away in that
    // time.
    const QPointer<BriefNotice> snack(nearestSnackBar(context));
    QString sentence;
    try {
        auto setting = TraderFollows::of(store)->set(traderId, follow);
        co_return co_await std::move(setting);
    } catch (const DezApiError &error) {
        sentence = error.message();
    } catch (const std::exception &) {
        // Shown below with the sentence of what stayed as it was.
    }
    // An exception other than DezApiError leaves the sentence empty, and so does a DezApiError
    // without a message. The fallback then names the state before the attempt: a failed follow
    // says the trader is not followed yet, a failed unfollow says they still are.
    if (sentence.isEmpty())
        sentence = follow ? kNotFollowedYet : kStillFollowed;
    if (snack) {
        snack->hideNotice();
        snack->showNotice(QStringLiteral("follow"), sentence, 4000);
    }
    co_return std::nullopt;
}

FollowButton::FollowButton(DezStore *store, QString traderId, QString name, bool following, bool compact,
                           QWidget *parent)
    : QPushButton(parent)
    , m_store(store)
    , m_follows(TraderFollows::of(store))
    , m_traderId(std::move(traderId))
    , m_name(std::move(name))
    , m_following(following)
    , m_compact(compact)
{
    QFont font = TextStyle{compact ? 12.5 : 13.5, 700}.font();
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setMinimumSize(compact ? QSize(84, 32) : QSize(104, 38));
    // The pill keeps no new state of its own after a change. It listens to the store's follow
    // object, so a change made elsewhere through the same object reaches this pill too.
    connect(m_follows, &TraderFollows::changed, this, &FollowButton::refresh);
    connect(this, &QPushButton::clicked, this, &FollowButton::tapped);
    refresh();
}

// m_following is the value given at construction and is not updated later; it serves as the
// fallback handed to TraderFollows, or as the answer when that object is gone.
bool FollowButton::shownFollowing() const
{
    return m_follows ? m_follows->following(m_traderId, m_following) : m_following;
}

void FollowButton::refresh()
{
    const bool on = shownFollowing();
    // The object name carries both state and trader, so it changes with a follow: for the id "7"
    // it goes from "follow-7" to "following-7". Code that finds the pill by name has to allow for
    // both.
    setObjectName((on ? QStringLiteral("following-") : QStringLiteral("follow-")) + m_traderId);
    setText(on ? QStringLiteral("Following") : QStringLiteral("Follow"));
    // Without a follow object there is nothing to carry out a tap, so the pill is disabled then as
    // well as during a change of this trader.
    setEnabled(m_follows && !m_follows->busy(m_traderId));
    const int side = m_compact ? 14 : 18;
    const int width = fontMetrics().horizontalAdvance(text()) + 2 * side;
    // The minimum width follows the current text but keeps a floor. In the compact form a text 60
    // wide gives 60 + 2 * 14 = 88, which is used, while a text 50 wide gives 78 and is raised to
    // 84.
    setMinimumWidth(std::max(m_compact ? 84 : 104, width));
    update();
}

// Draws the whole pill without calling the base class, so the platform style adds no frame or
// focus mark of its own. Anything new that should be visible on the button has to be painted here.
void FollowButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel is taken off each side so that the one-pixel outline, which is centred on the
    // path, stays inside the widget and falls on whole pixels.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    // The opacity is set before the first drawing call, so it fades outline, fill and text alike.
    if (!isEnabled())
        painter.setOpacity(0.55);
    if (shownFollowing()) {
        painter.setPen(QPen(feedColour(this, FeedTone::line), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(feedColour(this, FeedTone::ink));
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0xFF2864ED));
        painter.drawRoundedRect(box, radius, radius);
        painter.setPen(Qt::white);
    }
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}

void FollowButton::tapped()
{
    // The choice follows the state on show, not m_following, so a pill that changed after
    // construction still takes the right path.
    if (shownFollowing())
        confirmUnfollow();
    else
        startDetached(change(QPointer<FollowButton>(this), true)); // the change shows its own failure
}

// Asks before unfollowing and returns at once; the request starts later from the accepted signal.
// The dialog is a child of the pill, so it disappears with it if the owner rebuilds its list while
// the question is open.
void FollowButton::confirmUnfollow()
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("unfollow-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Unfollow ") + m_name + u'?');
    auto *column = new QVBoxLayout(dialog);
    // The name is the other member's own text: shown as written, never as markup.
    auto *title = new QLabel(QStringLiteral("Unfollow ") + m_name + u'?', dialog);
    title->setTextFormat(Qt::PlainText);
    title->setFont(TextStyle{16, 700}.font());
    column->addWidget(title);
    auto *content = new QLabel(
        QStringLiteral("Their posts leave your Following tab. You can follow them again at any time."), dialog);
    content->setWordWrap(true);
    column->addWidget(content);
    auto *buttons = new QDialogButtonBox(dialog);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("unfollow-cancel"));
    QPushButton *unfollow = buttons->addButton(QStringLiteral("Unfollow"), QDialogButtonBox::AcceptRole);
    unfollow->setObjectName(QStringLiteral("unfollow-confirm"));
    // Being the default button, Unfollow is what the Enter key triggers.
    unfollow->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    column->addWidget(buttons);
    const QPointer<FollowButton> self(this);
    // A pill that was hidden while the question stood open sends nothing, even if the member
    // confirms.
    connect(dialog, &QDialog::accepted, this, [self] {
        if (self && self->isVisible())
            startDetached(change(self, false)); // the change shows its own failure
    });
    dialog->open();
}

// Static and given a QPointer, so that nothing after the await depends on the button being alive.
// The pointer must be valid at the call, because it is read straight away for the store.
QCoro::Task<> FollowButton::change(QPointer<FollowButton> self, bool follow)
{
    const QPointer<DezStore> store = self->m_store;
    if (!store)
        co_return;
    // The owner may rebuild and drop this button while the answer is on its way; its handler still
    // gets the answer (it guards its own owner), or the new follower count would be lost.
    const auto onChanged = self->onChanged;
    // The button serves as context just for finding the snack bar, which happens before
    // setTraderFollowing first waits, so it may be deleted while the request is under way.
    auto setting = setTraderFollowing(self, store, self->m_traderId, follow);
    const std::optional<QJsonObject> answer = co_await std::move(setting);
    // No answer means the failure has already been shown, and the owner's handler is left alone.
    if (answer && onChanged)
        onChanged(*answer);
}

TraderRelation::TraderRelation(bool following, bool followsYou, QWidget *parent)
    : QLabel(parent)
{
    setObjectName(QStringLiteral("trader-relation"));
    setFont(TextStyle{10.5, 600}.font());
    setContentsMargins(6, 2, 6, 2);
    setRelation(following, followsYou);
}

void TraderRelation::setRelation(bool following, bool followsYou)
{
    // The text is set even when the label stays hidden. The label speaks of a member who follows
    // the signed-in one, so following back makes the two "Friends".
    setText(following ? QStringLiteral("Friends") : QStringLiteral("Follows you"));
    // A label without a parent would open as a window of its own.
    if (parentWidget() || !followsYou)
        setVisible(followsYou);
    const QColor muted = feedColour(this, FeedTone::muted);
    QColor back = feedColour(this, FeedTone::ink);
    back.setAlphaF(0.07);
    // The colours are written into the style sheet as fixed values read at this call. HexArgb is
    // needed because the default form of name() drops the alpha, which would turn the faint
    // background solid.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 5px; }")
                      .arg(muted.name(QColor::HexArgb), back.name(QColor::HexArgb)));
}

namespace {

constexpr char32_t kSearchGlyph = 0xE8B6;  // search
constexpr char32_t kSymbolGlyph = 0xE6E1;  // show_chart
constexpr char32_t kChevronGlyph = 0xE5CC; // chevron_right
constexpr char32_t kClearGlyph = 0xE5CD;   // close

QString searchGlyph(char32_t glyph)
{
    // The length of 1 is required: the argument is a single character without a terminating zero,
    // which fromUcs4 would otherwise search for.
    return QString::fromUcs4(&glyph, 1);
}

// One market of a search answer; a tap opens its posts when it has somewhere to go.
class SearchSymbolRow : public QWidget {
public:
    SearchSymbolRow(const TraderSearch::Symbol &symbol, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("symbol-row-") + symbol.symbol);
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(18, 10, 14, 10);
        row->setSpacing(12);
        auto *icon = new QLabel(searchGlyph(kSymbolGlyph), this);
        icon->setFont(materialIconsFont(20));
        row->addWidget(icon);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        auto *name = new DezText(symbol.symbol, TextStyle{14, 600}, this);
        name->setFit(DezText::Fit::elide);
        column->addWidget(name);
        auto *count = new DezText(symbol.posts == 1 ? QStringLiteral("1 post") : QString::number(symbol.posts) + QStringLiteral(" posts"),
                                  TextStyle{12.5, 400}, this);
        count->setObjectName(QStringLiteral("symbol-row-count"));
        setFeedTone(count, FeedTone::muted);
        column->addWidget(count);
        row->addLayout(column, 1);
        auto *chevron = new QLabel(searchGlyph(kChevronGlyph), this);
        chevron->setFont(materialIconsFont(20));
        row->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap counts on release inside the row, so a press that is dragged off the row is
        // cancelled.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
        // The row is still in use after the tap handler returns, so a handler must not delete it
        // directly.
        QWidget::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

DezText *searchSection(const QString &label, QWidget *parent)
{
    auto *text = new DezText(label, TextStyle{12, 600}, parent);
    text->setContentsMargins(18, 12, 18, 4);
    setFeedTone(text, FeedTone::muted);
    return text;
}

} // namespace

// The store's owner is recorded here, and current() compares against it later. m_markets starts
// from what the store's FeedSelf reports and can be raised by a search answer; nothing in this
// class sets it back to false.
TraderSearch::TraderSearch(DezStore *store, TraderLinks links, bool window, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_links(std::move(links))
    , m_window(window)
    , m_owner(store ? store->owner() : QString())
    , m_markets(store && FeedSelf::of(store)->repostsOn())
{
    setObjectName(QStringLiteral("trader-search"));
    // The timer fires once and typed() restarts it on a change. A letter at 0 ms and another at
    // 200 ms therefore lead to one search, at 550 ms.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(kWaitMs);
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("trader-search-field"));
    m_field->setMaxLength(kMaxLength);
    m_field->setFont(TextStyle{14.5, 400}.font());
    m_field->setTextMargins(8, 4, 4, 4);
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 22px; padding: 6px 12px; }")
                               .arg(feedColour(this, FeedTone::line).name()));
    auto *lead = m_field->addAction(QIcon(), QLineEdit::LeadingPosition);
    lead->setText(searchGlyph(kSearchGlyph));
    auto *clearButton = new QToolButton(m_field);
    clearButton->setObjectName(QStringLiteral("trader-search-clear"));
    clearButton->setToolTip(QStringLiteral("Clear"));
    clearButton->setText(searchGlyph(kClearGlyph));
    clearButton->setFont(materialIconsFont(16));
    clearButton->setAutoRaise(true);
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->hide();
    // The layout sits on the line edit itself and pushes the clear button to the right end, over
    // the field.
    auto *fieldRow = new QHBoxLayout(m_field);
    fieldRow->setContentsMargins(0, 0, 10, 0);
    fieldRow->addStretch();
    fieldRow->addWidget(clearButton);
    connect(clearButton, &QToolButton::clicked, this, &TraderSearch::clear);
    // The button looks at the raw text while the search uses the trimmed text, so a field holding
    // just spaces can be cleared although it counts as empty for searching.
    connect(m_field, &QLineEdit::textChanged, this, [this, clearButton](const QString &now) {
        clearButton->setVisible(!now.isEmpty());
        typed();
    });
    connect(m_field, &QLineEdit::returnPressed, this, &TraderSearch::submit);
    connect(&m_debounce, &QTimer::timeout, this, [this] {
        startDetached(search(text())); // the search keeps its failure in the view
    });

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new QProgressBar(body);
    // An equal minimum and maximum of 0 make Qt show a moving busy bar, since the length of a
    // request is not known.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    m_progress->hide();
    column->addWidget(m_progress);
    m_results = new QScrollArea(body);
    m_results->setWidgetResizable(true);
    m_results->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_results, 1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (m_window) {
        auto *frame = new SocialWindow(QStringLiteral("Find traders"), body, 520, 600, m_field, this);
        outer->addWidget(frame);
    } else {
        auto *bar = new QHBoxLayout;
        bar->setContentsMargins(8, 8, 14, 8);
        bar->addWidget(m_field, 1);
        outer->addLayout(bar);
        outer->addWidget(body, 1);
    }
    // Has to follow the creation of the field, the progress bar and the scroll area, as rebuild()
    // uses all three without checking them.
    rebuild();
    m_field->setFocus();
}

QString TraderSearch::text() const
{
    return m_field->text().trimmed();
}

// True while the store exists and the same member is signed in as when the view was made. After a
// change of account a late answer is dropped and no new search starts.
bool TraderSearch::current() const
{
    return m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

QString TraderSearch::hint() const
{
    return m_markets ? QStringLiteral("Search traders or a symbol") : QStringLiteral("Search traders by name or @handle");
}

// Runs on a change of the field. With two letters or more the earlier rows stay up during the
// wait; with fewer the view returns to its starting state.
void TraderSearch::typed()
{
    m_debounce.stop();
    const QString now = text();
    if (now.size() >= 2) {
        rebuild();
        // Text that was already answered is not asked again unless an error is showing. With "an"
        // answered, typing "ann" and deleting the last letter before the timer fires sends
        // nothing.
        if (now != m_query || !m_error.isEmpty())
            m_debounce.start();
        return;
    }
    ++m_serial; // an answer on its way no longer counts
    m_traders.clear();
    m_symbols.clear();
    m_query.clear();
    m_error.clear();
    // An outdated search leaves m_loading untouched when it ends, so it must be reset here or the
    // busy bar would keep running.
    m_loading = false;
    rebuild();
}

void TraderSearch::submit()
{
    // Enter skips the wait. Stopping the timer keeps the same text from being sent a second time a
    // moment later.
    m_debounce.stop();
    if (text().size() >= 2)
        startDetached(search(text())); // the search keeps its failure in the view
}

void TraderSearch::clear()
{
    m_field->clear();
    // Clearing an already empty field emits no signal, so the reset is called directly as well.
    // When there was text it runs twice and ends in the same empty state.
    typed();
}

QCoro::Task<> TraderSearch::search(QString query)
{
    co_await searchFrom(QPointer<TraderSearch>(this), std::move(query));
}

// Static for the same reason as FollowButton::change: the guard lives in the coroutine, so a view
// closed during the request is noticed and not used.
QCoro::Task<> TraderSearch::searchFrom(QPointer<TraderSearch> self, QString query)
{
    if (!self || !self->current())
        co_return;
    // Search A takes number 1 and a later search B takes 2. When A's answer arrives the member
    // holds 2, so latest() is false and A changes nothing in the view.
    const quint64 serial = ++self->m_serial;
    self->m_loading = true;
    self->m_error.clear();
    self->rebuild();
    const QPointer<DezStore> store = self->m_store;
    // Read before the request goes out and passed to learn() with the traders, so the follow
    // states in the answer are dated by when they were asked for. Read after the await, it would
    // make them look newer than they are.
    const qint64 since = TraderFollows::of(store)->revision();
    // Tests the guard first, as the other checks read through it. It must be asked again after an
    // await before any member is written.
    auto latest = [&self, serial] { return self && self->current() && self->m_serial == serial; };
    try {
        auto reading = store->api()->get(TraderFollows::kPath, DezQuery{{QStringLiteral("search"), query}});
        const QJsonObject answer = co_await std::move(reading);
        if (!latest())
            co_return;
        QList<TraderBrief> traders;
        for (const QJsonObject &entry : objects(answer.value(u"traders"))) {
            if (auto brief = TraderBrief::of(entry)) {
                TraderFollows::of(store)->learn(brief->id, brief->following, since);
                traders.append(*brief);
            }
        }
        self->m_traders = traders;
        self->m_symbols.clear();
        // An array, even an empty one, turns the symbol wording on. An answer without one leaves
        // m_markets as it was and just empties the symbols.
        if (answer.value(u"symbols").isArray()) {
            self->m_markets = true;
            for (const QJsonValue &entry : answer.value(u"symbols").toArray()) {
                if (!entry.isObject())
                    continue;
                const QJsonObject map = entry.toObject();
                // A symbol sent as a JSON number is accepted and turned into text, so 500 becomes
                // "500". Any other kind leaves the text empty, and the entry is skipped.
                const QJsonValue raw = map.value(u"symbol");
                QString symbol;
                if (raw.isString())
                    symbol = raw.toString();
                else if (raw.isDouble() && std::isfinite(raw.toDouble()))
                    symbol = QString::number(raw.toDouble(), 'g', 17);
                if (symbol.isEmpty())
                    continue;
                const QJsonValue posts = map.value(u"posts");
                const double n = posts.isDouble() && std::isfinite(posts.toDouble()) ? posts.toDouble() : 0;
                // The fraction is cut off and the value limited before the cast, because
                // converting a double outside the range of qint64 is undefined. A count of 12.9
                // becomes 12, 1e20 becomes 9e15, and a missing count is 0.
                self->m_symbols.append({qint64(std::clamp(std::trunc(n), -9.0e15, 9.0e15)), symbol});
            }
        }
        // Set on success alone, so m_query names the text that the present lists belong to. Both
        // typed() and the "nothing found" note rely on that.
        self->m_query = query;
    } catch (const DezApiError &error) {
        if (latest())
            self->m_error = error.message();
    } catch (const std::exception &error) {
        if (latest())
            self->m_error = QString::fromUtf8(error.what());
    }
    // A search that has been overtaken must not switch off the busy bar, which by then belongs to
    // the newer one.
    if (latest()) {
        self->m_loading = false;
        self->rebuild();
    }
}

void TraderSearch::rebuild()
{
    m_field->setPlaceholderText(hint());
    m_progress->setVisible(m_loading);
    // Taken out before the new widget goes in, because setWidget() would delete the old one on the
    // spot.
    QWidget *old = m_results->takeWidget();
    m_results->setWidget(buildResults());
    if (old)
        old->deleteLater(); // a tap inside it may still be running
}

// Builds one of four views from the current fields: the error, the "nothing found" note, the rows,
// or the starting hint. The error comes first and hides rows still held from an earlier answer.
QWidget *TraderSearch::buildResults()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QPointer<TraderSearch> self(this);
    const QString now = text();
    if (!m_error.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(18, 12, 12, 12);
        auto *sentence = new DezText(m_error, TextStyle{12.5, 400}, body);
        sentence->setObjectName(QStringLiteral("trader-search-error"));
        setFeedTone(sentence, FeedTone::muted);
        row->addWidget(sentence, 1);
        auto *retry = new QPushButton(QStringLiteral("Try again"), body);
        retry->setObjectName(QStringLiteral("trader-search-retry"));
        retry->setFlat(true);
        retry->setEnabled(!m_loading);
        // Retries with what the field holds now, which may differ from the text that failed.
        connect(retry, &QPushButton::clicked, this, [self] {
            if (self) // the search keeps its failure in the view
                startDetached(self->search(self->text()));
        });
        row->addWidget(retry);
        column->addLayout(row);
    } else if (now.size() >= 2) {
        // The note appears once the answer for exactly this text is in. Until then an empty list
        // means the search is still to come, not that nothing matches.
        if (now == m_query && m_traders.isEmpty() && m_symbols.isEmpty()) {
            const QString quoted = u'"' + now + u'"';
            auto *note = new TraderListNote(
                kSearchGlyph, (m_markets ? QStringLiteral("Nothing found for ") : QStringLiteral("No trader found for ")) + quoted,
                m_markets ? QStringLiteral("Names, handles and symbols are matched from their first letters. Check the spelling.")
                          : QStringLiteral("Names and handles are matched from their first letters. Check the spelling, or try "
                                           "their @handle."),
                QString(), {}, body);
            note->setObjectName(QStringLiteral("trader-search-none"));
            column->addWidget(note);
        } else {
            column->addSpacing(6);
            if (m_markets && !m_traders.isEmpty())
                column->addWidget(searchSection(QStringLiteral("Traders"), body));
            for (const TraderBrief &brief : std::as_const(m_traders)) {
                // The id is copied into the handler, since the next answer replaces m_traders
                // while this row may still be handling a tap.
                const QString id = brief.id;
                column->addWidget(new TraderRow(m_store, brief, [self, id] {
                    if (self) // the profile shows itself; nothing waits here
                        startDetached(openTraderProfileWith(self, self->m_store, id, self->m_links));
                }, body));
            }
            if (!m_symbols.isEmpty())
                column->addWidget(searchSection(QStringLiteral("Symbols"), body));
            for (const Symbol &symbol : std::as_const(m_symbols)) {
                const QString market = symbol.symbol;
                column->addWidget(new SearchSymbolRow(symbol, [self, market] {
                    if (self && self->m_store) // the market's page shows itself; nothing waits here
                        startDetached(openFeedSymbol(self, self->m_store, market, traderProfileOpener(self->m_store, self->m_links)));
                }, body));
            }
            column->addSpacing(6);
        }
    } else {
        QString said;
        if (now.size() == 1)
            said = QStringLiteral("Keep typing: two letters or more.");
        else
            said = m_markets ? QStringLiteral("Type a name or a handle to find a trader, or a symbol like XAUUSD to read the posts on it.")
                             : QStringLiteral("Type a name or a handle to find a trader and what they post.");
        auto *note = new TraderListNote(kSearchGlyph, m_markets ? QStringLiteral("Find traders and symbols") : QStringLiteral("Find traders"),
                                        said, QString(), {}, body);
        note->setObjectName(QStringLiteral("trader-search-start"));
        column->addWidget(note);
    }
    // Keeps the rows at the top, as the scroll area stretches this widget to at least its own
    // height.
    column->addStretch();
    return body;
}

QCoro::Task<> openTraderSearch(QWidget *context, DezStore *store, TraderLinks links)
{
    if (!store || !store->signedIn() || store->preview())
        co_return;
    links = TraderLinks::from(links, context);
    // The dialog is also the fallback where no page stack surrounds the context, since there would
    // be nothing to push a page onto.
    if (nativeDesktop() || !DezPageStack::of(context)) {
        QDialog *dialog = feedWorkspaceWindow(context);
        const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        dialog->setObjectName(QStringLiteral("trader-search-dialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setWindowTitle(QStringLiteral("Find traders"));
        auto *column = new QVBoxLayout(dialog);
        column->setContentsMargins(0, 0, 0, 0);
        auto *search = new TraderSearch(store, links, true, dialog);
        column->addWidget(search);
        // Without a parent window or its screen a size of 1280 by 800 is assumed for fitting the
        // dialog.
        const QSize screen = window && window->screen() ? window->screen()->availableSize() : QSize(1280, 800);
        // The same 520 by 600 is given to the SocialWindow frame in the constructor of
        // TraderSearch; change both together so that dialog and frame agree.
        dialog->resize(SocialWindow::boxFor(screen, 520, 600));
        dialog->open();
        search->field()->setFocus();
        // The dialog deletes itself on closing, so neither it nor the search inside may be used
        // after this await.
        co_await chatDialogClosed(dialog);
        co_return;
    }
    const QPointer<DezPageStack> stack = DezPageStack::of(context);
    const QPointer<DezStore> kept(store);
    // The builder holds its own links and a guarded store, so it does not depend on this
    // function's arguments. If the store is gone when it runs, the view is made without one and
    // current() keeps it from searching.
    auto pushing = stack->push(workspacePageRoute(context, [kept, links]() -> QWidget * { return new TraderSearch(kept, links, false); }));
    co_await std::move(pushing);
}

} // namespace dez

#include "moc_trader_social.cpp"
