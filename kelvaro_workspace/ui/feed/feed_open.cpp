/*
 * Opens a post, a market's posts, the chart or the target of a notice, from any widget that can
 * serve as context. The post and symbol openers check the store and hand openFeedFull a function
 * that makes the page. Each page owns a FeedPostBook and starts its loading at the end of its
 * constructor: the post page swaps its content as the book changes, while the symbol page gives
 * the book to a list. The chart opener first saves the market in the preferences and only then
 * moves to the terminal.
 */
#include "kelvaro_workspace/ui/feed/feed_open.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/feed/feed_post_book.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/feed/research_chart_target.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/chat/chat_controller.h"
#include "kelvaro_workspace/core/chat/chat_thread.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_pages.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_full_page.h"
#include "kelvaro_workspace/ui/feed/feed_share_choice.h"
#include "kelvaro_workspace/ui/feed/feed_thread.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kOpenChartGlyph = 0xE6E1; // Material "show_chart"

// The id may be a post or a symbol. When this is false the openers end without a message.
bool openable(DezStore *store, const QString &id)
{
    return store && !id.isEmpty() && !store->preview() && store->signedIn();
}

// A missing value or one of another type reads as empty, so callers need only one test.
QString openText(const QJsonObject &map, const char *key)
{
    const QJsonValue value = map.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QWidget *goneNote(const QString &key)
{
    auto *gone = new QWidget;
    gone->setObjectName(key);
    auto *box = new QVBoxLayout(gone);
    box->setContentsMargins(16, 28, 16, 28);
    box->addWidget(new DezText(QStringLiteral("This post is no longer available"), TextStyle{15, 700}), 0, Qt::AlignHCenter);
    auto *text = new DezText(QStringLiteral("It was removed, or its author is not shown to you."), TextStyle{13, 400, 0, 0, true});
    text->setFit(DezText::Fit::wrap);
    box->addWidget(text, 0, Qt::AlignHCenter);
    return gone;
}

QWidget *spinner()
{
    auto *host = new QWidget;
    auto *line = new QHBoxLayout(host);
    line->setContentsMargins(0, 28, 0, 28);
    auto *spin = new KitSpinner(22, 2.4);
    spin->setObjectName(QStringLiteral("feed-post-spinner"));
    line->addStretch(1);
    line->addWidget(spin);
    line->addStretch(1);
    return host;
}

// The revision sent along with a save, or 0 while no preferences are held. It has to be read after
// loading, or the save would name an older state.
qint64 heldRevision(DezStore *store)
{
    const std::shared_ptr<Resource> held = store->resource(QStringLiteral("doc:preferences"));
    return held && held->data() ? qint64(held->data()->value(u"revision").toDouble()) : 0;
}

} // namespace

// Finds which of four markets a symbol means, by prefix: "eur/usd" is cleaned to "EURUSD" and
// gives EUR_USD, and "XAUUSD.m" becomes "XAUUSDM" and gives XAU_USD. Any other symbol has no
// chart.
std::optional<FeedChartTarget> feedChartTarget(const QString &symbol, const QString &timeframe)
{
    static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
    // Upper case comes first, because the pattern would remove small letters.
    const QString cleaned = symbol.toUpper().remove(other);
    for (const char *name : {"XAU_USD", "EUR_USD", "GBP_USD", "USD_JPY"}) {
        const QString instrument = QLatin1String(name);
        if (!cleaned.startsWith(QString(instrument).remove(u'_')))
            continue;
        if (const auto target = dezResearchChartTarget(
                QJsonObject{{QStringLiteral("instrument"), instrument}, {QStringLiteral("timeframe"), timeframe}}))
            return FeedChartTarget{target->instrument, target->timeframe};
        // The market is known even if no target came back for this timeframe, so the chart opens
        // at M15 instead of not at all.
        return FeedChartTarget{instrument, QStringLiteral("M15")};
    }
    return std::nullopt;
}

QCoro::Task<> openFeedPost(QWidget *context, DezStore *store, QString postId, FeedMemberOpener openMember)
{
    if (!openable(store, postId))
        co_return;
    const QPointer<DezStore> held(store);
    auto opening = openFeedFull(context, [held, postId, openMember] { return new FeedPostPage(held, postId, openMember); });
    co_await std::move(opening);
}

QCoro::Task<> openFeedSymbol(QWidget *context, DezStore *store, QString symbol, FeedMemberOpener openMember)
{
    if (!openable(store, symbol))
        co_return;
    const QPointer<DezStore> held(store);
    // Looked up from the widget that was tapped and passed on, so the page's chart button can use
    // it later.
    const QPointer<WorkspaceNavigation> navigation(WorkspaceNavigation::maybeOf(context));
    auto opening = openFeedFull(context, [held, symbol, openMember, navigation] {
        auto *page = new FeedSymbolPage(held, symbol, openMember);
        page->setNavigation(navigation);
        return page;
    });
    co_await std::move(opening);
}

QCoro::Task<> openFeedChart(QWidget *context, DezStore *store, QString symbol, WorkspaceNavigation *navigation)
{
    if (!store)
        co_return;
    // The widget, the navigation and the store can each go away during the awaits below, so all
    // three are held by guarded pointers and tested again before use.
    const QPointer<QWidget> where(context);
    const QPointer<WorkspaceNavigation> hook(navigation ? navigation : WorkspaceNavigation::maybeOf(context));
    const QPointer<DezStore> held(store);
    const QString timeframe = openText(store->document(QStringLiteral("preferences")), "timeframe");
    const std::optional<FeedChartTarget> target = feedChartTarget(symbol, timeframe);
    if (!target)
        co_return;
    bool saved = false;
    // Saved at the revision just read; when another device saved meanwhile, read again once.
    for (int attempt = 0; attempt < 2 && !saved; ++attempt) {
        try {
            auto loading = held->loadDocument(QStringLiteral("preferences"), true);
            co_await std::move(loading);
            if (!held)
                co_return;
            // The whole document is taken and two keys are replaced, so the other preferences are
            // saved back as they were read.
            QJsonObject preferences = held->document(QStringLiteral("preferences"));
            preferences.insert(QStringLiteral("instrument"), target->instrument);
            preferences.insert(QStringLiteral("timeframe"), target->timeframe);
            auto saving = held->saveDocument(QStringLiteral("preferences"), preferences, heldRevision(held));
            co_await std::move(saving);
            saved = true;
        } catch (const DezApiError &error) {
            // Only a 409 on the first attempt leads to another round. A second 409 or any other
            // failure ends the loop with saved still false.
            if (error.status() != 409 || attempt == 1)
                break;
        } catch (...) {
            break;
        }
    }
    // With the widget gone there is no place left for a message or a window.
    if (!where || !held)
        co_return;
    if (!saved) {
        feedSay(where, QStringLiteral("The chart could not be opened. Try again."));
        co_return;
    }
    // Either no navigation was found at the start or it went away during the save.
    if (!hook) {
        co_await openWorkspace(where, held, QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
        co_return;
    }
    // Back to the workspace itself, then its terminal: no window comes back over the chart.
    const QPointer<DezPageStack> stack = DezPageStack::rootOf(where);
    closeFeedWorkspaceWindows(stack);
    if (stack) {
        // Pops until the stack refuses. The page holding the calling widget may be among those
        // popped, so that widget is not used after this.
        while (stack->pop()) {
        }
    }
    // Tested once more, since closing the pages may have taken the navigation with it.
    if (hook)
        hook->openPage(QStringLiteral("Terminal"), QStringLiteral("/app/terminal"));
}

// Returns whether the notice led somewhere. The order decides when several ids are present: with
// both a post and a trader the post is opened, and a room or peer comes last.
bool openFeedNotice(QWidget *context, DezStore *store, const QJsonObject &notice, FeedMemberOpener openMember)
{
    const QJsonValue data = notice.value(u"data");
    if (!data.isObject() || !data.toObject().value(u"social").isString())
        return false;
    const QJsonObject map = data.toObject();
    const QString post = openText(map, "post");
    const QString trader = openText(map, "trader");
    const QString room = openText(map, "room");
    const QString peer = openText(map, "peer");
    if (!post.isEmpty()) {
        // True means the opening was started; openFeedPost may still end at its own checks.
        startDetached(openFeedPost(context, store, post, openMember));
        return true;
    }
    // Without an opener for members the trader is passed over and the chat is tried.
    if (!trader.isEmpty() && openMember) {
        openMember(context, trader);
        return true;
    }
    const FeedChatOpener chat = feedChatOpener();
    if (chat && (!room.isEmpty() || !peer.isEmpty())) {
        chat(room, peer);
        return true;
    }
    return false;
}

FeedPostPage::FeedPostPage(DezStore *store, QString postId, FeedMemberOpener openMember, QWidget *parent)
    : QWidget(parent)
    , m_book(new FeedPostBook(store, DezQuery{{QStringLiteral("one"), postId}}, std::nullopt, this))
    , m_openMember(std::move(openMember))
{
    setObjectName(QStringLiteral("feed-post-page"));
    m_stack = new QStackedLayout(this);
    connect(m_book, &FeedPostBook::changed, this, &FeedPostPage::refresh);
    // Run before the load, so that the page has content from the start.
    refresh();
    startDetached(m_book->load());
}

FeedPostPage::~FeedPostPage()
{
    // The book is a child and is deleted only after this body has run.
    m_book->dispose();
}

// Sums up the book's state in one string and rebuilds the content only when that string differs. A
// failure is "failed:" and the error, with "*" added while a new attempt is loading, so a retry
// gives a new page with its button disabled.
void FeedPostPage::refresh()
{
    QString shape;
    // A loaded book without posts counts as gone too, which is why the thread branch can take the
    // first post.
    if (m_book->missing() || (m_book->loaded() && m_book->posts().isEmpty()))
        shape = QStringLiteral("gone");
    else if (m_book->loaded())
        shape = QStringLiteral("thread");
    else
        shape = m_book->error().isEmpty() ? QStringLiteral("reading") : QStringLiteral("failed:") + m_book->error()
                                                                            + (m_book->loading() ? u"*" : u"");
    // The thread follows the book itself; it is made once.
    if (shape == m_shape)
        return;
    m_shape = shape;
    QWidget *next = nullptr;
    if (shape == u"gone") {
        FeedFullPage::Parts parts;
        parts.title = QStringLiteral("Post");
        parts.body = goneNote(QStringLiteral("feed-post-gone"));
        next = new FeedFullPage(parts);
    } else if (shape == u"thread") {
        const QPointer<FeedPostPage> self(this);
        FeedBookCards cards{m_book, QString(), m_openMember, [self] {
                                // The author is blocked: this page has nothing left to show.
                                if (self)
                                    if (DezPageStack *stack = DezPageStack::of(self); stack && stack->topPage() == self)
                                        stack->pop();
                            }};
        next = cards.page(this, m_book->posts().constFirst());
    } else {
        auto *body = new QWidget;
        auto *column = new QVBoxLayout(body);
        if (m_book->error().isEmpty()) {
            column->addWidget(spinner());
        } else {
            auto *row = new QHBoxLayout;
            auto *text = new DezText(QStringLiteral("The post could not be read. ") + m_book->error(), TextStyle{13, 400});
            text->setObjectName(QStringLiteral("feed-post-error"));
            text->setFit(DezText::Fit::wrap);
            row->addWidget(text, 1);
            auto *again = new QPushButton(QStringLiteral("Try again"));
            again->setObjectName(QStringLiteral("feed-post-again"));
            again->setEnabled(!m_book->loading());
            connect(again, &QPushButton::clicked, this, [this] { startDetached(m_book->load()); });
            row->addWidget(again);
            column->addLayout(row);
        }
        column->addStretch(1);
        FeedFullPage::Parts parts;
        parts.title = QStringLiteral("Post");
        parts.body = body;
        next = new FeedFullPage(parts);
    }
    // Deleted later and not here, because the old content's "Try again" button starts the load
    // whose changes lead to this point.
    if (m_shown) {
        m_stack->removeWidget(m_shown);
        m_shown->deleteLater();
    }
    m_shown = next;
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    // Focus may have been in the content just taken away.
    next->setFocus(Qt::OtherFocusReason);
}

FeedSymbolPage::FeedSymbolPage(DezStore *store, QString symbol, FeedMemberOpener openMember, QWidget *parent)
    : QWidget(parent)
    , m_book(new FeedPostBook(store, DezQuery{{QStringLiteral("symbol"), symbol}}, std::nullopt, this))
{
    setObjectName(QStringLiteral("feed-symbol-page"));
    auto *title = new QWidget;
    auto *titleLine = new QHBoxLayout(title);
    titleLine->setContentsMargins(0, 0, 0, 0);
    auto *name = new DezText(symbol, TextStyle{17, 700});
    name->setFit(DezText::Fit::elide);
    titleLine->addWidget(name, 1);
    // Markets without a chart get the name alone. Only the symbol matters to this test, not the
    // timeframe.
    if (feedChartTarget(symbol)) {
        auto *chart = new QPushButton(glyphIcon(kOpenChartGlyph, 18, dezThemeOf(this).primary(), IconFont::material),
                                      QStringLiteral("Open chart"));
        chart->setObjectName(QStringLiteral("feed-symbol-chart"));
        chart->setFlat(true);
        const QPointer<DezStore> held(store);
        // m_navigation is read at the click, since setNavigation() is called only after this
        // constructor has ended.
        connect(chart, &QPushButton::clicked, this, [this, held, symbol] {
            startDetached(openFeedChart(this, held, symbol, m_navigation)); // a failure is said on the page
        });
        titleLine->addWidget(chart);
    }

    auto *motion = new FeedDecorMotion;
    auto *column = new QVBoxLayout(motion);
    column->setContentsMargins(0, 0, 0, 0);
    FeedPostSliver::Inputs in;
    in.book = m_book;
    in.openMember = std::move(openMember);
    in.flat = !desktopPointer() && !wideTouchLayout(); // phones only
    in.empty = [symbol] {
        auto *note = new QWidget;
        note->setObjectName(QStringLiteral("feed-symbol-empty"));
        auto *box = new QVBoxLayout(note);
        box->setContentsMargins(16, 28, 16, 28);
        auto *icon = new DezIcon(kOpenChartGlyph, 32, IconFont::material);
        icon->setObjectName(QStringLiteral("feed-symbol-empty-icon"));
        box->addWidget(icon, 0, Qt::AlignHCenter);
        box->addWidget(new DezText(QStringLiteral("No posts on ") + symbol, TextStyle{15, 700}), 0, Qt::AlignHCenter);
        auto *text = new DezText(QStringLiteral("Posts that name this market show here, newest first."), TextStyle{13, 400, 0, 0, true});
        text->setFit(DezText::Fit::wrap);
        box->addWidget(text, 0, Qt::AlignHCenter);
        return note;
    };
    auto *list = new FeedPostSliver(std::move(in));
    // Together with the stretches of 1, 1000 and 1 below, the list takes nearly the full width of
    // a narrow window and is centred in a wide one: at 1000 pixels about 144 stay free on each
    // side.
    list->setMaximumWidth(712);
    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 24);
    row->addStretch(1);
    row->addWidget(list, 1000);
    row->addStretch(1);
    column->addWidget(centred);
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("feed-symbol-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(motion);

    FeedFullPage::Parts parts;
    parts.title = symbol;
    parts.titleView = title;
    parts.body = scroll;
    // The body is already a scroll area of its own.
    parts.scrolls = false;
    auto *page = new FeedFullPage(parts);
    auto *fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(page);
    // Last, when the list already has the book and can show what the load brings.
    startDetached(m_book->load());
}

FeedSymbolPage::~FeedSymbolPage()
{
    m_book->dispose();
}

} // namespace dez

#include "moc_feed_open.cpp"
