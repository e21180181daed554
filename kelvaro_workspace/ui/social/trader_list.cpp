/*
 * Shows the followers or follows of one trader as a scrolling list in a dialog, fetched page by
 * page. The view keeps its state in the items read so far, the cursor for the next page, the
 * loading and loaded flags and the last error, and rebuild() draws the whole body afresh from that
 * state. A read changes the state, rebuilds, then lets near() decide whether another page is due,
 * so scrolling, resizing and short pages end in the same load path. The view belongs to the
 * account signed in when it was made, and once that changes, reads no longer start and late
 * answers are dropped. openTraderList() wires the view into a framed dialog that deletes itself on
 * close.
 */
#include "kelvaro_workspace/ui/social/trader_list.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "kelvaro_workspace/ui/social/trader_profile_page.h"

#include "kelvaro_workspace/ui/kit/brief_notice.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QScreen>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kPeopleIcon = 0xE7FB;    // Material "people"
constexpr char32_t kFollowingIcon = 0xE174; // Material "how_to_reg"

DezText *mutedText(const QString &text, double size, QWidget *parent)
{
    auto *label = new DezText(text, TextStyle{size, 400}, parent);
    setFeedTone(label, FeedTone::muted);
    return label;
}

} // namespace

// A centred icon, title, optional sentence and optional button. An empty text or actionLabel
// leaves out that part together with the spacing above it, so callers pass an empty string rather
// than a separate flag.
TraderListNote::TraderListNote(char32_t icon, const QString &title, const QString &text, const QString &actionLabel,
                               std::function<void()> onAction, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("trader-note"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(28, 36, 28, 28);
    column->setSpacing(0);
    auto *circle = new QLabel(this);
    circle->setFixedSize(46, 46);
    circle->setAlignment(Qt::AlignCenter);
    circle->setFont(materialIconsFont(21));
    circle->setText(QString::fromUcs4(&icon, 1));
    const QColor accent = feedColour(parent, FeedTone::accent);
    // The font rule goes in directly before "color", so it has to bring its own closing semicolon.
    // The radius of 23 is half the fixed 46 pixel side, which turns the square label into a
    // circle; change both together.
    circle->setStyleSheet(QStringLiteral("QLabel { %2color: %1; background: rgba(40, 100, 237, 26); border-radius: 23px; }")
                              .arg(accent.name(), materialIconsFontRule(21)));
    column->addWidget(circle, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto *heading = new DezText(title, TextStyle{15, 700}, this);
    heading->setObjectName(QStringLiteral("trader-note-title"));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    if (!text.isEmpty()) {
        column->addSpacing(5);
        auto *body = mutedText(text, 12.5, this);
        body->setLineHeight(1.45);
        body->setAlignment(Qt::AlignHCenter);
        column->addWidget(body);
    }
    if (!actionLabel.isEmpty()) {
        column->addSpacing(14);
        auto *action = new QPushButton(actionLabel, this);
        action->setObjectName(QStringLiteral("trader-note-action"));
        connect(action, &QPushButton::clicked, this, [onAction] {
            // An empty std::function throws when called, so a note may have a button label without
            // an action.
            if (onAction)
                onAction();
        });
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch();
}

// One trader: face, name line, handle line and follow button. The brief is moved into m_brief, so
// the body must read m_brief and not the emptied parameter.
TraderRow::TraderRow(DezStore *store, TraderBrief brief, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent)
    , m_brief(std::move(brief))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("trader-row-") + m_brief.id);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->addWidget(new FeedFace(m_brief.name, m_brief.owner(), 44, m_brief.photo, m_brief.avatar, std::nullopt, this));
    row->addSpacing(10);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(5);
    auto *name = new DezText(m_brief.name, TextStyle{14, 700}, this);
    // The name takes the stretch and elides, so a long one is cut short while the seal and the
    // "You" mark beside it keep their width.
    name->setFit(DezText::Fit::elide);
    first->addWidget(name, 1);
    if (m_brief.owner()) {
        auto *seal = new FeedOwnerSeal(15.0, this);
        seal->setToolTip(QStringLiteral("Verified \u00B7 Founder of Kelvaro Dez"));
        first->addWidget(seal);
    }
    if (m_brief.mine) {
        auto *you = mutedText(QStringLiteral("You"), 11.5, this);
        you->setWeight(600);
        first->addWidget(you);
    }
    column->addLayout(first);
    auto *second = new QHBoxLayout;
    second->setSpacing(7);
    if (!m_brief.handle.isEmpty())
        second->addWidget(mutedText(u'@' + m_brief.handle, 12.5, this));
    // The relation mark appears for someone who follows the signed-in user, but not on the user's
    // own row. It starts from the shared follow state, with the brief's value as fallback.
    if (m_brief.followsYou && !m_brief.mine) {
        TraderFollows *follows = TraderFollows::of(store);
        auto *relation = new TraderRelation(follows->following(m_brief.id, m_brief.following), true, this);
        const QString id = m_brief.id;
        const bool fallback = m_brief.following;
        // The relation is the context object, so the connection ends when a rebuild deletes the
        // row. The lambda holds copies of the id and fallback and needs nothing from the row
        // itself.
        connect(follows, &TraderFollows::changed, relation, [relation, follows, id, fallback] {
            relation->setRelation(follows->following(id, fallback), true);
        });
        second->addWidget(relation);
    }
    second->addStretch();
    column->addLayout(second);
    row->addLayout(column, 1);
    // Nobody can follow themselves, so the own row has no button.
    if (!m_brief.mine) {
        row->addSpacing(10);
        row->addWidget(new FollowButton(store, m_brief.id, m_brief.name, m_brief.following, true, this));
    }
}

void TraderRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts on release and only inside the row, so pressing and then dragging off cancels
    // it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

// The owner is recorded here and never refreshed; current() compares the store against it later.
TraderListView::TraderListView(DezStore *store, QString traderId, bool followers, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_traderId(std::move(traderId))
    , m_followers(followers)
    , m_owner(store ? store->owner() : QString())
{
    setObjectName(QStringLiteral("trader-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_progress = new QProgressBar(this);
    // An equal minimum and maximum puts a QProgressBar in its busy state, as the length of a read
    // is unknown.
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(2);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_scroll, 1);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TraderListView::near);
    // The range changes when rows are added or the window is resized, which can bring the end of
    // the list close without any scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &TraderListView::near);
    // rebuild() uses m_progress and m_scroll, so both must exist by now.
    rebuild();
    // The read keeps its failure in the list's error; nothing else waits for it.
    startDetached(load());
}

// True while the store exists, is signed in, and still has the owner this view was made for. It is
// checked before a read and again after its answer, so one account's rows don't land in a list
// opened by another.
bool TraderListView::current() const
{
    return m_store && m_store->signedIn() && m_store->owner() == m_owner;
}

QCoro::Task<> TraderListView::load(bool append)
{
    if (!current())
        co_return;
    // The view is handed over as a QPointer because it can be closed while the answer is under
    // way; nothing here touches this after the await.
    co_await read(QPointer<TraderListView>(this), append);
}

// Reads one page. Without append the answer replaces the list, with append it is added to the end.
// self is used unchecked up to the await on the reply; past that point the view may be gone, so it
// is tested first.
QCoro::Task<> TraderListView::read(QPointer<TraderListView> self, bool append)
{
    self->m_loading = true;
    self->m_error.clear();
    self->rebuild();
    const QPointer<DezStore> store = self->m_store;
    TraderFollows *follows = TraderFollows::of(store);
    // Taken before the request goes out and given to learn() with each row, so it marks the follow
    // state the answer could have known about. Taken after the reply, it would also cover changes
    // made in between.
    const qint64 since = follows->revision();
    DezQuery query{{self->m_followers ? QStringLiteral("followers") : QStringLiteral("follows"), self->m_traderId}};
    // Appending with no cursor asks for the first page again; the duplicate check below then drops
    // rows already listed.
    if (append && !self->m_before.isEmpty())
        query.insert(QStringLiteral("before"), self->m_before);
    try {
        auto reading = store->api()->get(TraderFollows::kPath, query);
        const QJsonObject answer = co_await std::move(reading);
        if (!self || !self->current())
            co_return;
        QList<TraderBrief> page;
        for (const QJsonObject &entry : objects(answer.value(u"items"))) {
            // An entry that gives no brief is skipped, and the rest of the page still counts.
            if (auto brief = TraderBrief::of(entry)) {
                TraderFollows::of(store)->learn(brief->id, brief->following, since);
                page.append(*brief);
            }
        }
        // Cleared only once an answer is in, so a failed read leaves the old rows standing.
        if (!append)
            self->m_items.clear();
        // Pages can overlap when the list changes between reads. With A, B, C listed and a page of
        // C, D, only D is added and C keeps its place and its earlier brief. Ids also go into the
        // set as they are added, which catches repeats inside one page.
        QSet<QString> seen;
        for (const TraderBrief &brief : std::as_const(self->m_items))
            seen.insert(brief.id);
        for (const TraderBrief &brief : std::as_const(page)) {
            if (!seen.contains(brief.id)) {
                seen.insert(brief.id);
                self->m_items.append(brief);
            }
        }
        // No cursor in the answer becomes an empty string, which near() and rebuild() take as the
        // end of the list.
        self->m_before = textValue(answer.value(u"nextCursor"), QString());
        self->m_loaded = true;
    } catch (const DezApiError &error) {
        // The stored text makes rebuild() show the retry footer and stops near() from asking again
        // by itself.
        if (self && self->current())
            self->m_error = error.message();
    } catch (const std::exception &error) {
        if (self && self->current())
            self->m_error = QString::fromUtf8(error.what());
    }
    if (self && self->current()) {
        // Must come before the two calls below: near() does nothing while loading is set, and
        // rebuild() would draw the buttons disabled.
        self->m_loading = false;
        self->rebuild();
        self->near(); // a page that does not fill the view asks for the next one
    }
}

// Starts the next page when less than 320 pixels remain below the view. With a maximum of 1000 and
// a value of 700, 300 remain and a read starts; at 600 it does not. Content that fits entirely has
// a maximum of 0 and so qualifies too. The remaining conditions allow one read at a time, need a
// cursor and a first page, and hold off after an error so that a failure does not repeat in a
// loop.
void TraderListView::near()
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    if (std::max(0, bar->maximum() - bar->value()) < 320 && !m_loading && !m_before.isEmpty() && m_error.isEmpty()
        && m_loaded)
        startDetached(load(true)); // the read keeps its failure in the list's error
}

// Replaces the whole body. Either the empty note is shown, or the rows followed by one of three
// endings: the error with a retry, plain space at the end of the list, or a button for more.
void TraderListView::rebuild()
{
    m_progress->setVisible(m_loading);
    // Read before the body is swapped, since the new widget would otherwise lose the reader's
    // place.
    const int kept = m_scroll->verticalScrollBar()->value();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    // The note needs a finished read without error; before that, an empty list only means that
    // nothing is known yet.
    if (m_loaded && m_items.isEmpty() && m_error.isEmpty()) {
        const bool own = m_traderId == m_owner;
        QString title;
        QString text;
        if (m_followers) {
            title = own ? QStringLiteral("No one follows you yet") : QStringLiteral("No followers yet");
            if (own)
                text = QStringLiteral("Traders who follow you see your posts in their Following tab.");
        } else {
            title = own ? QStringLiteral("You follow no one yet") : QStringLiteral("Not following anyone yet");
            if (own)
                text = QStringLiteral("Follow traders to see their posts in your Following tab.");
        }
        const QPointer<TraderListView> self(this);
        // The search button is offered only on the user's own empty "following" list, where
        // finding traders is the remedy. Otherwise the empty label makes the note leave the button
        // out.
        const bool find = own && !m_followers;
        column->addWidget(new TraderListNote(m_followers ? kPeopleIcon : kFollowingIcon, title, text,
                                             find ? QStringLiteral("Find traders") : QString(),
                                             [self] {
                                                 if (self) // the search shows itself; nothing waits here
                                                     startDetached(openTraderSearch(self, self->m_store));
                                             },
                                             body));
    } else {
        const QPointer<TraderListView> self(this);
        for (const TraderBrief &brief : std::as_const(m_items)) {
            const QString id = brief.id;
            // The id is copied because brief refers to an element of m_items, which a later read
            // may clear. onOpenTrader is looked up at the tap, so it can be set after the rows are
            // built.
            column->addWidget(new TraderRow(m_store, brief, [self, id] {
                if (self && self->onOpenTrader)
                    self->onOpenTrader(id);
            }, body));
        }
        if (!m_error.isEmpty()) {
            auto *footer = new QHBoxLayout;
            footer->setContentsMargins(16, 8, 16, 8);
            auto *sentence = mutedText(m_error, 12.5, body);
            sentence->setObjectName(QStringLiteral("trader-list-error"));
            footer->addWidget(sentence, 1);
            auto *retry = new QPushButton(QStringLiteral("Try again"), body);
            retry->setObjectName(QStringLiteral("trader-list-retry"));
            retry->setFlat(true);
            retry->setEnabled(!m_loading);
            connect(retry, &QPushButton::clicked, this, [self] {
                // If the first read failed there are no items, so this starts over. If a later
                // page failed, m_before still holds its cursor and the same page is asked for
                // again below the rows already shown.
                if (self) // the read keeps its failure in the list's error
                    startDetached(self->load(!self->m_items.isEmpty()));
            });
            footer->addWidget(retry);
            column->addLayout(footer);
        } else if (m_before.isEmpty()) {
            column->addSpacing(12);
        } else {
            // A way to the next page that does not depend on scrolling; it appears as long as
            // there is a cursor.
            auto *more = new QPushButton(QStringLiteral("Show more"), body);
            more->setObjectName(QStringLiteral("trader-list-more"));
            more->setEnabled(!m_loading);
            connect(more, &QPushButton::clicked, this, [self] {
                if (self) // the read keeps its failure in the list's error
                    startDetached(self->load(true));
            });
            column->addWidget(more, 0, Qt::AlignHCenter);
        }
    }
    column->addStretch();
    // QScrollArea takes ownership of the new body and deletes the old one with its rows and
    // connections, so no pointer into the body may be kept across a rebuild.
    m_scroll->setWidget(body);
    m_scroll->verticalScrollBar()->setValue(kept);
}

// Frames a body with a head line, a close button and a notice. A given header takes the place of
// the title, which is then not shown. The window becomes the parent of body.
SocialWindow::SocialWindow(const QString &title, QWidget *body, int maxWidth, int maxHeight, QWidget *header,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("social-window"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(18, 10, 8, 8);
    if (header) {
        head->addWidget(header, 1);
    } else {
        auto *name = new DezText(title, TextStyle{16, 700}, this);
        name->setObjectName(QStringLiteral("social-window-title"));
        name->setFit(DezText::Fit::elide);
        head->addWidget(name, 1);
    }
    auto *close = new QPushButton(QStringLiteral("\u2715"), this);
    close->setObjectName(QStringLiteral("social-window-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setFlat(true);
    // Closes the top-level window around this widget, so inside a dialog it is the dialog that
    // closes.
    connect(close, &QPushButton::clicked, this, [this] { window()->close(); });
    head->addWidget(close);
    column->addLayout(head);
    auto *line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(feedColour(parent, FeedTone::line).name()));
    column->addWidget(line);
    body->setParent(this);
    column->addWidget(body, 1);
    auto *snack = new BriefNotice(this);
    // The fixed object name lets other code look up the notice by name among this window's
    // children.
    snack->setObjectName(QLatin1String(kSnackBarName));
    // Without a parent or screen to measure, a 1280 by 800 screen is assumed.
    const QSize screen = parent && parent->screen() ? parent->screen()->availableSize() : QSize(1280, 800);
    resize(boxFor(screen, maxWidth, maxHeight));
}

// Fits the wanted size to the screen, less 56 pixels in width and 80 in height, with a floor of
// 300 by 280. For 460 by 620 on a 1280 by 800 screen, 1224 and 720 are clamped to 460 and 620; on
// a screen 600 high the height becomes 520. The std::max keeps the upper bound from falling below
// the lower one, which std::clamp does not allow.
QSize SocialWindow::boxFor(const QSize &screen, int maxWidth, int maxHeight)
{
    return QSize(std::clamp(screen.width() - 56, 300, std::max(300, maxWidth)),
                 std::clamp(screen.height() - 80, 280, std::max(280, maxHeight)));
}

// Opens the list and returns at once. The result is null for an empty id or a missing store;
// otherwise the dialog deletes itself on close, so hold it in a QPointer if it is kept.
QDialog *openTraderList(QWidget *context, DezStore *store, const QString &traderId, bool followers,
                        std::function<void(const QString &traderId)> openTrader)
{
    if (traderId.isEmpty() || !store)
        return nullptr;
    const QString title = followers ? QStringLiteral("Followers") : QStringLiteral("Following");
    QDialog *dialog = feedWorkspaceWindow(context);
    dialog->setObjectName(QStringLiteral("trader-list-dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto *list = new TraderListView(store, traderId, followers);
    // With no handler given, a tap opens the profile over this dialog, so the default can only be
    // made once the dialog exists. It holds the dialog weakly, as the dialog owns the list that
    // stores this handler.
    if (!openTrader) {
        const QPointer<QDialog> over(dialog);
        auto opener = traderProfileOpener(store);
        openTrader = [over, opener](const QString &id) { opener(over, id); };
    }
    // The list has already started its first read here, which does no harm because rows look the
    // handler up when tapped.
    list->onOpenTrader = std::move(openTrader);
    auto *frame = new SocialWindow(title, list, 460, 620, nullptr, dialog);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    // The frame worked out its size from the screen in its constructor, and the dialog takes that
    // size over; the layout alone would not pass it on.
    dialog->resize(frame->size());
    dialog->open();
    return dialog;
}

} // namespace dez

#include "moc_trader_list.cpp"
