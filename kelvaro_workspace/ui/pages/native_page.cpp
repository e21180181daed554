/*
 * Builds one page of the workspace, chosen by DezPage, and keeps it in step with the shared store.
 * currentForm() gathers the facts that decide which widgets exist; storeChanged() compares them
 * with those the page was built from and either rebuilds the body or just refreshes the views in
 * it. The views read through resource objects the page owns, so a body is deleted before its
 * resources. Missing data is requested after the current turn of the event loop, while the page is
 * active and visible. The wanted scroll offset and the trade ticket live outside the body and
 * survive a rebuild.
 */
#include "kelvaro_workspace/ui/pages/native_page.h"
#include "kelvaro_workspace/ui/calendar/journal_page.h"

#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/pages/mobile_trade_history.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"
#include "kelvaro_workspace/ui/kit/home_glance.h"
#include "kelvaro_workspace/ui/calendar/performance_curve.h"
#include "kelvaro_workspace/ui/calendar/review_period_bar.h"
#include "kelvaro_workspace/ui/kit/desktop_page_intro.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "kelvaro_workspace/ui/pages/home_shortcuts.h"
#include "kelvaro_workspace/ui/pages/tap_card.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace dez {

namespace {

constexpr char32_t kChevronGlyph = 0xE5CC;   // Material "chevron_right"
constexpr char32_t kBotGlyph = 0xF06C;       // Material "smart_toy"
constexpr char32_t kTerminalGlyph = 0xEB8E;  // Material "terminal"
constexpr char32_t kResearchGlyph = 0xEA4B;  // Material "science"
constexpr char32_t kJournalGlyph = 0xE865;   // Material "book"
constexpr char32_t kAccountsGlyph = 0xE84F;  // Material "account_balance"
constexpr char32_t kCalendarGlyph = 0xEBCC;  // Material "calendar_month"
constexpr char32_t kRouteGlyph = 0xE8B5;     // Material "schedule"
constexpr char32_t kRocketGlyph = 0xEB9B;    // Material "rocket_launch"
constexpr char32_t kWalletGlyph = 0xE850;    // Material "account_balance_wallet"
constexpr char32_t kLayersGlyph = 0xE53B;    // Material "layers"
constexpr char32_t kTrendGlyph = 0xE8E5;     // Material "trending_up"
constexpr char32_t kSpeedGlyph = 0xE9E4;     // Material "speed"
constexpr char32_t kInboxGlyph = 0xE156;     // Material "inbox"
constexpr char32_t kPercentGlyph = 0xEB58;   // Material "percent"
constexpr char32_t kSavingsGlyph = 0xE2EB;   // Material "savings"
constexpr char32_t kHistoryGlyph = 0xE889;   // Material "history"
constexpr char32_t kStatsGlyph = 0xE6E1;     // Material "query_stats"
constexpr char32_t kFlowGlyph = 0xE6DF;      // Material "waterfall_chart"

// The key under which the store keeps the billing answer. ensure(), the accounts polling and
// currentForm() must use the same key, or they would look at different resources.
const QString kBilling = QStringLiteral("billing");
const QString kBillingPath = QStringLiteral("/api/billing");

// One set of parts shared by all pages, created empty on first use. Until setNativePageParts() has
// run its functions are unset, which is why callers test a part before calling it.
NativePageParts &parts()
{
    static NativePageParts installed;
    return installed;
}

// Holds the page's trade ticket inside a rebuilt book card and hands it back to the page before
// the card goes, so the ticket keeps its state across redraws of the live view.
class TicketSlot : public QWidget {
public:
    TicketSlot(NativeTradeTicket *ticket, QWidget *home)
        : m_ticket(ticket)
        , m_home(home)
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(ticket);
        ticket->show();
    }
    ~TicketSlot() override
    {
        // Qt deletes child widgets with their parent, so the ticket has to leave the slot before
        // the slot's own destruction goes on. Both pointers are guarded: a ticket that is already
        // gone, or a home that is, leaves nothing to hand back.
        if (m_ticket && m_home) {
            m_ticket->hide();
            m_ticket->setParent(m_home);
        }
    }

private:
    QPointer<NativeTradeTicket> m_ticket;
    QPointer<QWidget> m_home;
};

DezText *text(const QString &value, TextRole role, const QString &name = {})
{
    auto *t = new DezText(value, role);
    if (!name.isEmpty())
        t->setObjectName(name);
    return t;
}

// The default colour is an invalid QColor, which leaves the icon with the colour it has by itself.
DezIcon *icon(char32_t glyph, double size, QColor colour = {})
{
    auto *i = new DezIcon(glyph, size, IconFont::material);
    if (colour.isValid())
        i->setColour(colour, true);
    return i;
}

bool isDesktop() { return isDesktopPlatform(runningPlatform()); }

// The flag may arrive as a number or as a boolean: 1 and true count as connected. A missing value,
// null, 2 or the string "1" does not.
bool connectedValue(const QJsonValue &value)
{
    return value == QJsonValue(1) || value == QJsonValue(1.0) || value == QJsonValue(true);
}

QString currencyOf(const QJsonObject &info)
{
    return textValue(info.value(u"currency"), QStringLiteral("USD"));
}

// Takes the guarded pointer by value, so the coroutine keeps its own copy and does not depend on
// the page or on the lambda that started it.
QCoro::Task<> refreshStore(QPointer<DezStore> store)
{
    if (store)
        co_await store->refresh();
}

} // namespace

PageScrollBucket::PageScrollBucket(QObject *parent)
    : QObject(parent)
{
}

// Walks from the widget itself up through its parents and returns the first bucket that is a
// direct child of one of them, so the nearest host wins. Searching direct children only keeps a
// bucket deep inside some sibling page from being picked up. Null means that no host around the
// widget keeps offsets.
PageScrollBucket *PageScrollBucket::of(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *bucket = w->findChild<PageScrollBucket *>(QString(), Qt::FindDirectChildrenOnly))
            return bucket;
    }
    return nullptr;
}

// Replaces the whole set at once. Pages are not told: one that is already built uses the new parts
// when it next builds or reads something through them, so the parts belong in place before the
// first page is made.
void setNativePageParts(NativePageParts installed) { parts() = std::move(installed); }
const NativePageParts &nativePageParts() { return parts(); }

// Answers true only on evidence that set-up is unfinished. Billing that has not been read yet
// gives false, so a dashboard does not start out as pending. After that, access.active == false,
// an empty selected account, or connected being 0 or false gives true. A selected account without
// a "connected" value counts as not pending.
bool dashboardSetupPending(bool sample, const std::optional<QJsonObject> &billing, const QJsonObject &selected)
{
    if (sample || !billing)
        return false;
    const QJsonValue access = billing->value(u"access");
    if (access.isObject() && access.toObject().value(u"active") == QJsonValue(false))
        return true;
    if (selected.isEmpty())
        return true;
    const QJsonValue connected = selected.value(u"connected");
    return connected == QJsonValue(0) || connected == QJsonValue(0.0) || connected == QJsonValue(false);
}

// Both sums stay empty unless the view says its cash flows are complete, because a partial list
// would give totals that are too small. Withdrawals add up by size, whatever their sign: a Deposit
// of 500 and a Withdrawal of -200 give 500 and 200. Other kinds are skipped, a missing amount adds
// 0, and a complete view without transactions gives 0 and 0 rather than empty.
CashFlows cashFlowsOf(const QJsonObject &homeView)
{
    if (homeView.value(u"cashFlowsComplete") != QJsonValue(true))
        return {};
    double deposits = 0;
    double withdrawals = 0;
    for (const QJsonObject &t : objects(homeView.value(u"transactions"))) {
        const double amount = number(t.value(u"amount")).value_or(0);
        const QString kind = t.value(u"kind").toString();
        if (kind == u"Deposit")
            deposits += amount;
        else if (kind == u"Withdrawal")
            withdrawals += std::abs(amount);
    }
    return {deposits, withdrawals};
}

// Leaves a sum empty when its inputs do not support it, so that "unknown" and 0 stay apart. An
// empty positions array gives floating 0 and lots 0; a missing array leaves both empty. The
// drawdown needs a balance above 0, which also rules out a division by zero.
BookSums bookSumsOf(const QJsonObject &live)
{
    BookSums sums;
    const QJsonObject info = object(live.value(u"info"));
    const std::optional<double> balance = number(info.value(u"balance"));
    const std::optional<double> equity = number(info.value(u"equity"));
    // With balance 1000 and equity 950 this is 50 / 1000 * 100 = 5 percent. Equity 1100 would give
    // -10 and is raised to 0, so an open gain never shows as a negative drawdown.
    if (balance && *balance > 0 && equity)
        sums.drawdown = std::clamp((*balance - *equity) / *balance * 100.0, 0.0, 100.0);
    if (!live.value(u"positions").isArray())
        return sums;
    double floating = 0;
    double lots = 0;
    bool profits = true;
    bool sizes = true;
    for (const QJsonValue &value : live.value(u"positions").toArray()) {
        const QJsonObject p = value.toObject();
        // One position without a numeric profit drops the whole floating sum, not just its own
        // share. With profits 20, none and -5 the result is empty, since 15 would pass for the
        // full figure. The lots are judged separately and may still be given.
        if (const std::optional<double> profit = number(p.value(u"profit")))
            floating += *profit;
        else
            profits = false;
        // A "lots" key decides alone once it is present: if its value is no number, "volume" is
        // not tried and the lots sum is dropped.
        const std::optional<double> size = p.contains(u"lots") ? number(p.value(u"lots")) : number(p.value(u"volume"));
        if (size)
            lots += *size;
        else
            sizes = false;
    }
    if (profits)
        sums.floating = floating;
    if (sizes)
        sums.lots = lots;
    return sums;
}

// Width 260 at text scale 1.0 gives one column and 261 gives two. From a text scale of 1.5 it is
// one column at any width.
int riskTileColumns(double width, double textScale)
{
    return width <= 260 || textScale >= 1.5 ? 1 : 2;
}

// Takes the gaps of 12 between cards off the width first. A desktop width of 924 gives (924 - 24)
// / 3 = 300 for three cards; a phone width of 412 gives (412 - 12) / 2 = 200 for two. Widths
// smaller than the gaps end at 0 instead of going negative.
double shortcutCardWidth(double width, bool desktop)
{
    return std::max(0.0, desktop && width > 800 ? (width - 24) / 3 : (width - 12) / 2);
}

// Only amounts above zero get a plus sign. Zero, negative and missing values keep the text that
// money() gives them.
QString signedMoney(std::optional<double> value, const QString &currency)
{
    const QString amount = money(value, currency);
    return value && *value > 0 ? u'+' + amount : amount;
}

// Keeps the order of the billing answer. The status must be exactly the string "approved"; an
// account with another status or none is left out.
QList<QJsonObject> approvedAccounts(const QJsonObject &billing)
{
    QList<QJsonObject> approved;
    for (const QJsonObject &account : objects(billing.value(u"accounts"))) {
        if (account.value(u"status") == QJsonValue(QStringLiteral("approved")))
            approved.append(account);
    }
    return approved;
}

// A null store is allowed: the page then gets an empty body, and the methods that need the store
// return early. rebuild() has to come after the scroll area is made, since it puts the body in
// there and reads the scroll bar.
NativePage::NativePage(DezStore *store, DezPage page, bool inShell, bool active, OnOpen onOpen, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    // Research and the terminal have views of their own; here they are the "more" page.
    , m_page(page == DezPage::strategy || page == DezPage::terminal ? DezPage::more : page)
    , m_inShell(inShell)
    , m_active(active)
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("native-page-") + dezPageName(m_page));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = transparentScrollArea(new QWidget, this);
    outer->addWidget(m_scroll);
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, &NativePage::scrolled);
    connect(bar, &QScrollBar::rangeChanged, this, [this](int, int max) { scrollRangeChanged(max); });
    // The refresh holds the store by a guarded pointer and nothing of the page, so a pull still
    // running when the page closes does not reach back into it.
    m_pull = new PullRefresh(m_scroll, [guarded = QPointer(store)] { return refreshStore(guarded); });
    if (m_page == DezPage::journal && store) {
        // The journal: its reflections with their editor, its own list and pull-down refresh.
        m_scroll->hide();
        outer->addWidget(new JournalPage(store, this));
    }
    if (store)
        connect(store, &DezStore::changed, this, &NativePage::storeChanged);
    m_accountsTimer.setSingleShot(true);
    // refreshAccounts() gets a guarded pointer to the page rather than running on "this", because
    // it can be suspended in a read while the page is destroyed.
    connect(&m_accountsTimer, &QTimer::timeout, this, [this] { startDetached(refreshAccounts(QPointer(this))); });
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &NativePage::lifecycleChanged);
    rebuild();
    scheduleAccountsRefresh();
}

NativePage::~NativePage()
{
    // The lifecycle object outlives the page, so it is cut off first and no notice can arrive
    // while members are being torn down. Deleting the body makes its TicketSlot hand the ticket
    // back to this page; the ticket goes after that, and the resources last, with the other
    // members.
    disconnect(m_lifecycle);
    m_accountsTimer.stop();
    // Views let go of their resources before the resources go.
    delete m_body.data();
    delete m_ticket.data();
}

// Null until placeTicket() has run for the first time.
NativeTradeTicket *NativePage::ticket() const { return m_ticket; }

// Turning active or inactive drops what an earlier visit established: the connection has to be
// confirmed by a new billing read, and the history key has to be ensured again. The closing
// storeChanged() then asks for whatever the page lacks, or rebuilds it if the cleared confirmation
// altered the form.
void NativePage::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    m_connectionConfirmed = false;
    m_ensuredHistoryKey.clear();
    scheduleAccountsRefresh();
    // The ticket outlives redraws and placeTicket() runs only when the book is built, so a refresh
    // that changes nothing would leave it with the old flag. It is therefore told here directly.
    if (m_ticket) {
        NativeTradeTicketArgs args = m_ticket->state()->args();
        args.active = active;
        m_ticket->state()->setArgs(args);
    }
    storeChanged();
}

// The setting is not part of Form, so storeChanged() would not notice it and the rebuild has to be
// asked for here.
void NativePage::setRiskDetails(bool on)
{
    m_riskDetails = on;
    rebuild();
}

void NativePage::chooseAccount(const QString &id)
{
    // "Selected Dez account" hands on its empty id: the member's own Dez account then applies.
    if (!m_store)
        return;
    m_store->setAccount(id);
}

void NativePage::lifecycleChanged(AppLifecycleState state)
{
    const bool was = m_readsAllowed;
    m_readsAllowed = workspaceReadsAllowed(state, isDesktop());
    // Stands before the early return below on purpose: where reads stay allowed in the background,
    // the allowed flag does not change on a resume, yet the history must still be ensured again.
    if (state == AppLifecycleState::resumed && desktopHistoryPage()) {
        // Back in the front: an answer that aged meanwhile is read again.
        m_ensuredHistoryKey.clear();
        ensureHistory();
    }
    if (was == m_readsAllowed)
        return;
    if (m_readsAllowed && m_page == DezPage::accounts) {
        // Back in the front: the states shown may be stale until billing is read again.
        m_connectionConfirmed = false;
        storeChanged();
    }
    scheduleAccountsRefresh();
}

// Asked before a run of the polling and again after its read, since any of the three conditions
// can change while the read is under way.
bool NativePage::polls() const
{
    return m_active && m_page == DezPage::accounts && m_readsAllowed;
}

bool NativePage::covered() const
{
    return DezPageStack::covered(this);
}

// Stopping first covers both directions. A page that no longer polls loses its pending run, and
// one that does starts at once instead of sitting out the rest of the wait between two runs.
void NativePage::scheduleAccountsRefresh()
{
    m_accountsTimer.stop();
    // After the current frame; the timer keeps at most one run pending.
    if (polls())
        m_accountsTimer.start(0);
}

// One run of the accounts polling: read billing, record whether that worked, then set the timer
// for the next run. So the first run comes right after scheduleAccountsRefresh() and the following
// ones kAccountsRefreshMs after the end of the run before, however long a read takes. Two runs of
// one timer chain therefore do not overlap. An early return leaves the timer unset, and the
// polling rests until scheduleAccountsRefresh() is called again.
QCoro::Task<> NativePage::refreshAccounts(QPointer<NativePage> self)
{
    if (!self || !self->polls())
        co_return;
    // A page covered by another skips the read but keeps polling.
    if (!self->covered()) {
        QPointer<DezStore> store = self->m_store;
        if (!store)
            co_return;
        // Remembered before the wait, because the same store object can belong to another member
        // by the time the read returns; comparing the store pointers alone would miss that.
        const QString owner = store->owner();
        DezLoadOptions forced;
        forced.force = true;
        try {
            co_await store->load(kBilling, kBillingPath, forced);
        } catch (const std::exception &) {
            // A failed read is kept on the billing view, which says so below.
        }
        // Another member's data, or a page gone: this run of the polling ends here.
        if (!self || !store || self->m_store != store || store->owner() != owner)
            co_return;
        // The flag is part of the accounts page's form, so the storeChanged() after it rebuilds
        // the page when the confirmation flips and just refreshes it otherwise.
        self->m_connectionConfirmed = !store->resource(kBilling)->error();
        self->storeChanged();
    }
    if (self && self->polls())
        self->m_accountsTimer.start(kAccountsRefreshMs);
}

// Records where the member wants to be, which is not always where the bar is. Say 800 is wanted
// and a rebuilt body allows only 300: the bar drops to 300, which is below 800 and equal to the
// maximum, so the drop is ignored and 800 stays wanted. Moves made by scrollRangeChanged() are
// kept out by m_restoringScroll.
void NativePage::scrolled(int value)
{
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    // A body being rebuilt is shorter for a moment; the offset it clamps to is not the member's.
    if (m_restoringScroll || (value < m_wantedScroll && value == bar->maximum()))
        return;
    m_wantedScroll = value;
    if (PageScrollBucket *bucket = PageScrollBucket::of(this))
        bucket->keep(dezPageName(m_page), value);
}

// Moves the bar as near to the wanted offset as the body allows. With 800 wanted and a maximum
// growing from 300 through 500 to 1200, the bar goes to 300, 500 and then 800. The flag around
// setValue() stops scrolled() from taking these steps for the member's own scrolling.
void NativePage::scrollRangeChanged(int max)
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const int wanted = std::min(m_wantedScroll, max);
    if (bar->value() == wanted)
        return;
    m_restoringScroll = true;
    bar->setValue(wanted);
    m_restoringScroll = false;
}

// The rebuild waits for the next turn of the event loop, because it deletes the body whose layout
// is being worked on. A drag of the window edge can queue several of these calls, so the form is
// compared again; after the first rebuild the others find nothing to do.
void NativePage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_form && currentForm() != *m_form)
        QTimer::singleShot(0, this, [this] {
            if (m_form && currentForm() != *m_form)
                rebuild();
        });
}

void NativePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Done on the first show and not in the constructor, since the page may get its place among
    // its parents only after it is made, and the bucket is found through them.
    if (!m_scrollLookedUp) {
        // Inside a host that kept where this page was, it opens there.
        m_scrollLookedUp = true;
        if (PageScrollBucket *bucket = PageScrollBucket::of(this)) {
            m_wantedScroll = bucket->offset(dezPageName(m_page));
            scrollRangeChanged(m_scroll->verticalScrollBar()->maximum());
        }
    }
    // A hidden page asks for no data in showStore(), so whatever is missing has to be requested
    // once it becomes visible.
    storeChanged();
}

// Gives the width left for content after taking off 36, and never less than 0. An unlaid page
// inside a visible parent 836 wide therefore reports 800.
double NativePage::availableWidth() const
{
    // Never laid out yet (made in its place, before its first show): it will take about the width
    // of the nearest shown widget around it, and built at that width it is not built again when shown.
    if (!testAttribute(Qt::WA_Resized) && !isVisible()) {
        for (const QWidget *around = parentWidget(); around; around = around->parentWidget()) {
            if (around->isVisible())
                return std::max(0.0, around->width() - 36.0);
        }
    }
    // The viewport can still have no width before the first layout; the page's own width stands in
    // for it then.
    const double w = m_scroll->viewport()->width() > 0 ? m_scroll->viewport()->width() : width();
    return std::max(0.0, w - 36);
}

// Holds whatever changes the structure of the page, as opposed to the values shown in it. A build
// method that starts to depend on something new needs that put in here too, or a call to rebuild()
// at the place where it changes; otherwise the page keeps its old structure. Facts that matter to
// one page are filled in for that page alone, which spares the others needless rebuilds.
NativePage::Form NativePage::currentForm() const
{
    Form form;
    if (!m_store)
        return form;
    const std::optional<QJsonObject> billing = m_store->resource(kBilling)->data();
    const bool desktop = isDesktop();
    const int windowWidth = window() ? window()->width() : width();
    // Only the dashboard waits for set-up; the other pages skip merging the account rows.
    if (m_page == DezPage::dashboard) {
        // Without an installed selectedAccount the account is empty, which counts as pending once
        // billing has been read and the store is not in preview.
        const QJsonObject selected = parts().selectedAccount ? parts().selectedAccount(m_store) : QJsonObject{};
        form.pending = dashboardSetupPending(m_store->preview(), billing, selected);
    }
    form.wideOverview = desktop && windowWidth >= 1100;
    form.wideMetrics = desktop && windowWidth >= 1200;
    // The result of availableWidth() already lacks 36, so three columns need a viewport wider than
    // 836, while the two window limits above apply to the full window width.
    form.threeColumns = desktop && availableWidth() > 800;
    form.wideMonthPicker = m_page == DezPage::analytics && availableWidth() >= 590;
    form.tileColumns = riskTileColumns(availableWidth(), platformAccessibility().textScale);
    // The keys are in the form because the resources are made for one fixed key. When the period
    // or account gives another key, the page has to be rebuilt with new resources.
    form.homeKey = m_store->homeKey();
    form.liveKey = m_store->liveKey();
    if (m_page == DezPage::history || m_page == DezPage::calendar)
        form.historyKey = m_store->historyKey();
    if (m_page == DezPage::analytics) {
        form.historyKey = m_store->analyticsHistoryKey();
        form.allHistory = m_store->analyticsAllHistory();
    }
    form.calendarView = m_calendarView;
    form.phoneRows = m_page == DezPage::more && (!nativeDesktop() || insidePhoneArrangement(this));
    form.dark = m_page == DezPage::more && m_store->dark();
    if (m_page == DezPage::accounts) {
        form.connectionConfirmed = m_connectionConfirmed;
        form.billingFailed = m_store->resource(kBilling)->error().has_value();
    }
    // The combo box is filled when the page is built and refreshing the views does not touch it,
    // so its accounts have to be in the form. The line break keeps id and login apart: id 1 with
    // login 23 and id 12 with login 3 would both read "123" without it.
    if (m_page == DezPage::positions && !m_inShell && billing) {
        for (const QJsonObject &account : approvedAccounts(*billing))
            form.picker.append(textValue(account.value(u"id"), QString()) + u'\n' + textValue(account.value(u"login"), QString()));
    }
    return form;
}

// Both branches end in showStore(), because rebuild() calls it as its last step. Before the first
// build m_form is empty, which counts as a difference.
void NativePage::storeChanged()
{
    if (!m_store)
        return;
    if (!m_form || currentForm() != *m_form)
        rebuild();
    else
        showStore();
}

void NativePage::showStore()
{
    const bool historyPage = m_page == DezPage::history || m_page == DezPage::calendar || m_page == DezPage::analytics;
    // Pages in the background ask for nothing. Billing comes first because it decides whether the
    // dashboard is pending; as long as it is, neither the live view nor the home view is
    // requested.
    if (m_active && isVisible()) {
        ensure(kBilling, [](DezStore *store) { return store->load(kBilling, kBillingPath); });
        // A phone history widget reads its month by itself, so with one in place this page does
        // not ask for the history and goes on to the live view instead.
        if (historyPage && !m_phoneHistory)
            ensureHistory();
        else if (!m_form->pending) {
            ensure(m_store->liveKey(), [](DezStore *store) { return store->loadLive(); });
            if (m_page == DezPage::dashboard)
                ensure(m_store->homeKey(), [](DezStore *store) { return store->loadHome(); });
        }
    }
    if (m_phoneHistory) {
        m_phoneHistory->setTitle(phoneHistoryTitle());
        m_phoneHistory->setActive(m_active);
    }
    for (ResourceView *view : std::as_const(m_views))
        view->refresh();
    // The live resource exists on any page that has a store, so it must come last in this choice.
    // The stamp follows billing on the accounts page, the month on history pages and the live view
    // elsewhere.
    if (m_stamp && (m_billing || m_history || m_live))
        m_stamp->setState(m_billing ? m_billing->viewState() : m_history ? m_history->viewState() : m_live->viewState());
}

// Asks for a resource only when it has no data, no error and no read under way. The error test
// matters: without it a failed read would be started again at each store notice, and its failure
// would bring the next one. Such a resource waits for a retry, a pull or a forced read.
void NativePage::ensure(const QString &key, std::function<QCoro::Task<>(DezStore *store)> load)
{
    const std::shared_ptr<Resource> resource = m_store->resource(key);
    if (resource->data() || resource->error() || resource->loading())
        return;
    // Runs after the current turn, so a load does not start inside the store's own notice. With
    // the page as context object the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this, guarded = QPointer(m_store), load = std::move(load)] {
        // Only the page on show asks; a failure lands in the resource.
        if (guarded && m_active)
            startDetached(load(guarded));
    });
}

// Handed to the set-up card as its onComplete. The four reads start side by side and none is
// awaited; their results reach the page through DezStore::changed, and the form then decides
// whether the dashboard stops being pending.
void NativePage::refreshCompletedDashboard()
{
    if (!m_store || !m_active || m_page != DezPage::dashboard || !m_readsAllowed)
        return;
    DezLoadOptions forced;
    forced.force = true;
    startDetached(m_store->load(kBilling, kBillingPath, forced));
    startDetached(m_store->load(QStringLiteral("account-slots"), QStringLiteral("/api/accounts/summary"), forced));
    // In the background: the dashboard keeps what it shows while they run.
    startDetached(m_store->loadHome(DezLoadFlags{true, true}));
    startDetached(m_store->loadLive(DezLoadFlags{true, true}));
}

// Tears the old body down and builds a new one from a fresh form. The order is binding: the list
// of views is cleared, the body with those views is deleted, and only then do the resources go,
// because the views hold plain pointers to them.
void NativePage::rebuild()
{
    m_views.clear();
    if (m_body) {
        m_body->hide();
        delete m_body.data();
    }
    m_live.reset();
    m_home.reset();
    m_history.reset();
    m_billing.reset();
    // Set before the builders run, since they work from it and showStore() at the end reads it as
    // well. It is also what later calls compare against.
    m_form = currentForm();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("native-page-body"));
    QWidget *content = body;
    const bool desktop = isDesktop();
    if (!desktop) {
        // Phones: a centred column, no wider than a large tablet's reading width.
        auto *centre = new QHBoxLayout(body);
        centre->setContentsMargins(0, 0, 0, 0);
        content = new QWidget;
        content->setMaximumWidth(1050);
        content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Below 1050 the column takes the width; beyond it the two sides share what is left.
        centre->addStretch(0);
        centre->addWidget(content, 1);
        centre->addStretch(0);
    }
    auto *column = new QVBoxLayout(content);
    // On a phone the shell's bar covers the foot of a page inside it.
    column->setContentsMargins(desktop ? kDesktopPageMargins : QMargins(16, 8, 16, m_inShell ? 108 : 26));
    column->setSpacing(0);
    if (m_store) {
        // Made for every kind of page, even those that show no live data, because showStore()
        // falls back on it for the stamp.
        m_live = std::make_unique<StoreResource>(m_store, m_form->liveKey);
        if (m_page == DezPage::dashboard) {
            m_home = std::make_unique<StoreResource>(m_store, m_form->homeKey);
            buildDashboard(column, *m_form);
        } else if (m_page == DezPage::positions) {
            buildPositions(column, *m_form);
        } else if (m_page == DezPage::history || m_page == DezPage::calendar) {
            m_history = std::make_unique<StoreResource>(m_store, m_form->historyKey);
            buildHistory(column, m_page == DezPage::calendar);
        } else if (m_page == DezPage::analytics) {
            m_history = std::make_unique<StoreResource>(m_store, m_form->historyKey);
            buildAnalytics(column);
        } else if (m_page == DezPage::accounts) {
            m_billing = std::make_unique<StoreResource>(m_store, kBilling);
            buildAccounts(column);
        } else if (m_page == DezPage::bots) {
            buildBots(column);
        } else if (m_page == DezPage::more) {
            buildMore(column);
        }
    }
    column->addStretch(1);
    m_body = body;
    // A new body starts at the top; the member's offset comes back as the body grows.
    m_restoringScroll = true;
    m_scroll->setWidget(body);
    m_restoringScroll = false;
    // Called by hand because the bar reports a range change only when its limits differ. A new
    // body as tall as the old one would otherwise stay at the top.
    scrollRangeChanged(m_scroll->verticalScrollBar()->maximum());
    if (m_store)
        showStore();
}

// --- Dashboard ---

void NativePage::buildDashboard(QVBoxLayout *column, const Form &form)
{
    // While set-up is pending this stops after the set-up card and a note, so no resource view
    // exists and nothing below can show an empty balance. The lambdas hold guarded pointers, since
    // a button or a retry may fire after the store is gone.
    QPointer<DezStore> store(m_store);
    if (!m_inShell) {
        column->addWidget(new PageHeading(QStringLiteral("Kelvaro Dez"), QStringLiteral("Your trading account")));
        column->addSpacing(16);
    }
    if (!m_store->preview()) {
        QPointer<NativePage> self(this);
        auto *steps = new QPushButton(QStringLiteral("Getting started · all setup steps"));
        steps->setObjectName(QStringLiteral("dashboard-all-steps"));
        steps->setFlat(true);
        steps->setIcon(glyphIcon(kRocketGlyph, 18, dezThemeOf(this).primary(), IconFont::material));
        steps->setCursor(Qt::PointingHandCursor);
        connect(steps, &QPushButton::clicked, this, [self, store] {
            if (self && store)
                startDetached(openWorkspace(self, store, QStringLiteral("Getting started"), QStringLiteral("/app/setup")));
        });
        QWidget *footer = kitRow({steps, kitStretch}, 8);
        QWidget *card = nullptr;
        // The installed function may be absent or return null; both leave card null, and the page
        // goes on without it.
        if (parts().setupCard) {
            SetupCardInputs inputs;
            inputs.store = m_store;
            inputs.active = m_active;
            inputs.onOpen = [self, store](const QString &path) {
                if (self && store)
                    startDetached(openWorkspace(self, store, QStringLiteral("Account setup"), path));
            };
            // The callback is given only while set-up is pending, so a card for a finished account
            // does not start the four forced reads.
            if (form.pending)
                inputs.onComplete = [self] {
                    if (self)
                        self->refreshCompletedDashboard();
                };
            inputs.footer = footer;
            card = parts().setupCard(inputs);
        }
        if (card) {
            card->setObjectName(QStringLiteral("home-onboarding:") + m_store->accountId());
            column->addWidget(card);
        }
        // Without a card the button stands on its own.
        if (!card || !footer->parent())
            column->addWidget(footer);
        column->addSpacing(12);
    }
    if (form.pending) {
        auto *next = new GlassCard(kitRow({icon(kRouteGlyph, 22, argb(tone::accentBlue)),
                                           kitColumn({text(QStringLiteral("Your dashboard is next"), TextRole::titleMedium),
                                                     text(QStringLiteral("Finish the current setup step above. Your balance and performance "
                                                                         "will appear after this account is connected and broker data is verified."),
                                                          TextRole::bodyMedium)},
                                                    4)},
                                          12));
        next->setObjectName(QStringLiteral("dashboard-next"));
        column->addWidget(next);
        return;
    }
    auto *bar = new ReviewPeriodBar(m_store->homePeriod(), [store](ReviewPeriod period) {
        if (store)
            store->setHomePeriod(period);
    }, !isDesktop());
    bar->setObjectName(QStringLiteral("dashboard-period"));
    column->addWidget(bar);
    column->addSpacing(16);

    auto retryLive = [store] {
        if (store)
            startDetached(store->loadLive(DezLoadFlags{false, true}));
    };
    auto retryHome = [store] {
        if (store)
            startDetached(store->loadHome(DezLoadFlags{false, true}));
    };
    // The view calls balanceCard() later and more than once, so the card must be built wholly from
    // the data passed in and the store's state at that moment.
    auto *balance = new ResourceView(m_live.get(), retryLive, [this](const QJsonObject &data) { return balanceCard(data); });
    balance->setObjectName(QStringLiteral("dashboard-balance"));
    // Not the broker's check time, which the stamp shows and changes with every read.
    balance->setShownPart([this](const QJsonObject &data) { return balanceShown(balanceInputs(data)); });
    m_views.append(balance);

    auto *curveBody = new QWidget;
    auto *curveColumn = new QVBoxLayout(curveBody);
    curveColumn->setContentsMargins(0, 0, 0, 0);
    curveColumn->setSpacing(16);
    auto *review = new QPushButton(QStringLiteral("Review"));
    review->setObjectName(QStringLiteral("dashboard-review"));
    review->setFlat(true);
    connect(review, &QPushButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen(DezPage::analytics);
    });
    curveColumn->addWidget(kitRow({text(QStringLiteral("Realized P&L curve"), TextRole::titleMedium), kitStretch, review}, 8));
    auto *curveView = new ResourceView(m_home.get(), retryHome, [this](const QJsonObject &data) { return curve(data); });
    curveView->setShownPart(ResourceView::withoutCheckTime);
    m_views.append(curveView);
    curveColumn->addWidget(curveView, 1);
    auto *curveCard = new GlassCard(curveBody);
    curveCard->setObjectName(QStringLiteral("dashboard-curve"));

    // The form is captured by value. The builder runs long after this method has returned, while
    // the reference it was given leads to m_form, which the next rebuild overwrites.
    auto *metrics = new ResourceView(m_home.get(), retryHome,
                                     [this, form](const QJsonObject &data) { return metricRow(data, form); });
    metrics->setObjectName(QStringLiteral("dashboard-metrics"));
    metrics->setShownPart(ResourceView::withoutCheckTime);
    m_views.append(metrics);

    if (form.wideOverview) {
        auto *overview = new QWidget;
        overview->setObjectName(QStringLiteral("desktop-dashboard-overview"));
        auto *pair = new QHBoxLayout(overview);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(18);
        pair->addWidget(balance, 1);
        pair->addWidget(curveCard, 1);
        // The height follows the text scale within limits: 440 at scale 1.0 and below, 550 at 1.25
        // and 704 from 1.6 upwards. A fixed height keeps the two cards level whatever they
        // contain.
        overview->setFixedHeight(int(std::round(440 * std::clamp(platformAccessibility().textScale, 1.0, 1.6))));
        column->addWidget(overview);
        column->addSpacing(12);
        column->addWidget(metrics);
        column->addSpacing(12);
    } else {
        column->addWidget(balance);
        column->addSpacing(12);
        if (!isDesktop()) {
            QPointer<NativePage> self(this);
            // Returns a separate callback for each target, with the page copied into it, so the
            // shortcuts do not share one variable.
            const auto open = [self](DezPage page) {
                return [self, page] {
                    if (self && self->m_onOpen)
                        self->m_onOpen(page);
                };
            };
            column->addWidget(new HomeShortcuts({
                {kHistoryGlyph, QStringLiteral("History"), open(DezPage::history)},
                {kStatsGlyph, QStringLiteral("Stats"), open(DezPage::analytics)},
                {kBotGlyph, QStringLiteral("Trade Manager"), open(DezPage::bots)},
                {kFlowGlyph, QStringLiteral("Order Flow"), [self, store] {
                     if (self && store)
                         startDetached(openWorkspace(self, store, QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow")));
                 }},
            }));
            column->addSpacing(10);
        }
        column->addWidget(metrics);
        column->addSpacing(12);
        column->addWidget(curveCard);
    }
    column->addSpacing(22);
    auto *overline = text(QStringLiteral("Your workspace"), TextRole::labelSmall);
    overline->setMuted(true);
    column->addWidget(overline);
    column->addSpacing(12);
    column->addWidget(shortcutGrid(form));
    column->addSpacing(12);
    auto *stamp = new DataStamp(m_live->viewState(), false);
    m_stamp = stamp;
    column->addWidget(stamp);
}

// Reduces the card's inputs to one JSON value that can be compared, so a new read with the same
// figures does not count as a change. A missing amount becomes null and stays distinct from 0,
// while a missing curve and an empty one both become an empty array. An input added to the card
// has to be added here too, or its changes go unnoticed.
QJsonValue NativePage::balanceShown(const BalanceCardInputs &in)
{
    const auto amount = [](const std::optional<double> &value) { return value ? QJsonValue(*value) : QJsonValue(); };
    QJsonArray curve;
    for (double point : in.resultCurve.value_or(QList<double>{}))
        curve.append(point);
    return QJsonObject{{QStringLiteral("info"), in.info}, {QStringLiteral("connected"), in.connected},
                       {QStringLiteral("sample"), in.sample}, {QStringLiteral("period"), in.periodLabel},
                       {QStringLiteral("deposits"), amount(in.deposits)}, {QStringLiteral("withdrawals"), amount(in.withdrawals)},
                       {QStringLiteral("result"), amount(in.periodResult)}, {QStringLiteral("curve"), curve}};
}

QWidget *NativePage::balanceCard(const QJsonObject &live)
{
    const BalanceCardInputs inputs = balanceInputs(live);
    if (parts().balanceCard) {
        if (QWidget *card = parts().balanceCard(inputs))
            return card;
    }
    // Without the application's card: the balance alone.
    return new GlassCard(kitColumn({text(QStringLiteral("Balance"), TextRole::labelLarge),
                                   text(money(number(inputs.info.value(u"balance")), currencyOf(inputs.info)),
                                        TextRole::headlineMedium, QStringLiteral("dashboard-balance-value"))}, 6));
}

// Joins three sources: the broker info from the live answer, the connected flag from the selected
// account, and the period's figures from the home view the store already holds. Nothing is
// requested here. Without home data the deposits, withdrawals, result and curve stay empty.
BalanceCardInputs NativePage::balanceInputs(const QJsonObject &live) const
{
    BalanceCardInputs inputs;
    inputs.info = object(live.value(u"info"));
    const QJsonObject selected = parts().selectedAccount && m_store ? parts().selectedAccount(m_store) : QJsonObject{};
    inputs.connected = connectedValue(selected.value(u"connected"));
    inputs.sample = m_store && m_store->preview();
    if (m_store) {
        inputs.periodLabel = reviewPeriodLabel(m_store->homePeriod());
        if (const std::optional<QJsonObject> home = m_store->resource(m_store->homeKey())->data()) {
            const QJsonObject view = m_store->homeHistoryView(*home);
            const CashFlows flows = cashFlowsOf(view);
            inputs.deposits = flows.deposits;
            inputs.withdrawals = flows.withdrawals;
            // The phone card carries the period's result and curve; the desktop shows them beside it.
            if (!isDesktop()) {
                const Performance performance = Performance::fromJson(view);
                inputs.periodResult = performance.net();
                // The curve needs the complete trade list, since a gap would shift each later
                // point. The net result is passed on as Performance gives it, even for an
                // incomplete list.
                if (performance.complete())
                    inputs.resultCurve = realizedCurve(performance.trades());
            }
        }
    }
    return inputs;
}

// The tiles share the row equally through a stretch of 1 each. The profit factor and the drawdown
// come first and only in the wide form; the win rate and the net profit are present in both forms.
QWidget *NativePage::metricRow(const QJsonObject &home, const Form &form)
{
    const QJsonObject view = m_store ? m_store->homeHistoryView(home) : home;
    const Performance performance = Performance::fromJson(view);
    const QString currency = performance.currency().isEmpty() ? QStringLiteral("USD") : performance.currency();
    auto *w = new QWidget;
    auto *layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto add = [layout](QWidget *tile, int after) {
        layout->addWidget(tile, 1, Qt::AlignTop);
        if (after)
            layout->addSpacing(after);
    };
    if (form.wideMetrics) {
        // There may be no factor to show; a dash stands for that, so it cannot be read as a factor
        // of 0.00.
        const std::optional<double> factor = performance.profitFactor();
        auto *pf = new TavioMetricTile(QStringLiteral("Profit factor"),
                                       factor ? QString::number(*factor, 'f', 2) : QStringLiteral("\u2014"),
                                       QStringLiteral("Gross profit / gross loss"), kTrendGlyph, argb(tone::violet));
        pf->setObjectName(QStringLiteral("metric-profit-factor"));
        add(pf, 12);
        auto *dd = new TavioMetricTile(QStringLiteral("Max drawdown"), money(performance.drawdown(), currency),
                                       QStringLiteral("Realized peak to valley"), kSpeedGlyph, argb(tone::orange));
        dd->setObjectName(QStringLiteral("metric-drawdown"));
        add(dd, 12);
    }
    // A phone has no room for the charts beside the dashboard; its tiles carry a glance of them.
    const bool phone = insidePhoneArrangement(this);
    auto *win = new TavioMetricTile(QStringLiteral("Win rate"), percent(performance.winRate()),
                                    QString::number(performance.trades().size()) + QStringLiteral(" loaded trades"),
                                    kPercentGlyph, argb(tone::accentBlue),
                                    phone ? new WinRateRing(performance.winRate(), argb(tone::accentBlue)) : nullptr);
    win->setObjectName(QStringLiteral("metric-win-rate"));
    add(win, 10);
    const std::optional<double> net = performance.net();
    // Zero and a missing result take the gain colour, and only a result below zero takes the loss
    // colour. signedMoney() is stricter with its plus sign, so a result of exactly 0 is green
    // without one.
    const QColor netTone = argb(!net || *net >= 0 ? tone::gainGreen : tone::lossRed);
    auto *profit = new TavioMetricTile(QStringLiteral("Net profit"), signedMoney(net, currency),
                                       QStringLiteral("Selected period"), kSavingsGlyph, netTone,
                                       phone && performance.complete() ? new DailyBars(dailyResults(performance.trades())) : nullptr);
    profit->setObjectName(QStringLiteral("metric-net-profit"));
    profit->valueText()->setColour(netTone, true);
    add(profit, 0);
    return w;
}

// Draws the chart only from a complete history with at least one trade. Otherwise a note tells the
// two cases apart: complete but empty, or incomplete, where a curve would suggest totals that the
// records do not support.
QWidget *NativePage::curve(const QJsonObject &home)
{
    const QJsonObject view = m_store ? m_store->homeHistoryView(home) : home;
    const Performance performance = Performance::fromJson(view);
    if (performance.complete() && !performance.trades().isEmpty()) {
        const QString currency = performance.currency().isEmpty() ? QStringLiteral("USD") : performance.currency();
        auto *chart = new EquityChart(performance.trades(), currency,
                                      m_store ? reviewPeriodLabel(m_store->homePeriod()) : QString(), !isDesktop());
        chart->setMinimumHeight(240);
        return chart;
    }
    auto *note = text(performance.complete() ? QStringLiteral("No closed trades in the selected period.")
                                             : QStringLiteral("History totals are incomplete. Open History to review the broker records."),
                      TextRole::bodyMedium, QStringLiteral("dashboard-curve-note"));
    note->setMuted(true);
    auto *inset = new QWidget;
    auto *layout = new QVBoxLayout(inset);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->addWidget(note);
    return inset;
}

QWidget *NativePage::shortcutGrid(const Form &form)
{
    struct Shortcut {
        char32_t glyph;
        QString label;
        DezPage page;
    };
    const bool desktop = isDesktop();
    // Phones get four entries instead of six: Trade Manager is already among the HomeShortcuts
    // above the metrics there, and Terminal is left out.
    const QList<Shortcut> shortcuts = desktop ? QList<Shortcut>{
        {kTerminalGlyph, QStringLiteral("Terminal"), DezPage::terminal},
        {kResearchGlyph, QStringLiteral("Research"), DezPage::strategy},
        {kJournalGlyph, QStringLiteral("Journal"), DezPage::journal},
        {kAccountsGlyph, QStringLiteral("Accounts"), DezPage::accounts},
        {kBotGlyph, QStringLiteral("Trade Manager"), DezPage::bots},
        {kCalendarGlyph, QStringLiteral("P&L Calendar"), DezPage::calendar},
    } : QList<Shortcut>{
        {kResearchGlyph, QStringLiteral("Research"), DezPage::strategy},
        {kJournalGlyph, QStringLiteral("Journal"), DezPage::journal},
        {kAccountsGlyph, QStringLiteral("Accounts"), DezPage::accounts},
        {kCalendarGlyph, QStringLiteral("P&L Calendar"), DezPage::calendar},
    };
    const int columns = form.threeColumns ? 3 : 2;
    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("dashboard-shortcuts"));
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(12);
    layout->setVerticalSpacing(12);
    for (int i = 0; i < shortcuts.size(); ++i) {
        const Shortcut &s = shortcuts[i];
        auto *label = text(s.label, TextRole::labelLarge);
        label->setWeight(600);
        label->setSize(12);
        QWidget *glyph = desktop ? static_cast<QWidget *>(icon(s.glyph, 21, argb(tone::accentBlue)))
                                 : new FeatureIcon(s.label, s.glyph, 34, nullptr, IconFont::material);
        // The page is copied into the callback, because s refers to an element of a local list
        // that is gone once this method returns.
        auto *card = new TapCard(kitColumn({glyph, label}, desktop ? 10 : 12), [this, page = s.page] {
            if (m_onOpen)
                m_onOpen(page);
        });
        card->card()->setRadius(24);
        card->card()->setPadding(QMarginsF(16, 20, 16, 20));
        card->setObjectName(QStringLiteral("shortcut-") + s.label);
        // Fills row by row: with three columns entry 4 lands in row 1, column 1, and with two
        // columns in row 2, column 0, counted from zero.
        layout->addWidget(card, i / columns, i % columns);
    }
    // Equal stretch keeps the columns equally wide, even when the last row is not full.
    for (int c = 0; c < columns; ++c)
        layout->setColumnStretch(c, 1);
    return grid;
}

// --- Positions ---

void NativePage::buildPositions(QVBoxLayout *column, const Form &form)
{
    QPointer<DezStore> store(m_store);
    if (!m_inShell) {
        column->addWidget(new PageHeading(QStringLiteral("Trades"), QStringLiteral("Your current broker book.")));
        column->addSpacing(16);
    }
    // The picker sits outside the live view, so a new broker answer redraws the book below without
    // closing a list the member has just opened. It is null in the shell or without approved
    // accounts, and the row is then left out.
    if (QWidget *picker = accountPicker()) {
        column->addWidget(picker);
        column->addSpacing(12);
    }
    auto *manager = new TapCard(kitRow({icon(kBotGlyph, 22, argb(tone::accentBlue)),
                                        kitColumn({text(QStringLiteral("Trade Manager"), TextRole::titleSmall),
                                                  text(QStringLiteral("Bot controls, settings & access"), TextRole::bodySmall)},
                                                 2),
                                        kitStretch, icon(kChevronGlyph, 20)},
                                       12),
                                [this] {
                                    if (m_onOpen)
                                        m_onOpen(DezPage::bots);
                                });
    manager->setObjectName(QStringLiteral("positions-trade-manager"));
    column->addWidget(manager);
    column->addSpacing(16);
    auto *view = new ResourceView(m_live.get(), [store] {
        if (store)
            startDetached(store->loadLive(DezLoadFlags{false, true}));
    }, [this, form](const QJsonObject &data) { return book(data, form); });
    view->setObjectName(QStringLiteral("positions-live"));
    // The stamp below says when the broker was last checked; the book stays as it is meanwhile.
    view->setShownPart(ResourceView::withoutCheckTime);
    m_views.append(view);
    column->addWidget(view);
    column->addSpacing(12);
    auto *stamp = new DataStamp(m_live->viewState(), false);
    m_stamp = stamp;
    column->addWidget(stamp);
}

// Builds the risk card, the book card and the terminal button anew for a live answer. Nothing made
// here may hold state that must last, which is why the details setting lives in the page and the
// trade ticket is merely placed in the card.
QWidget *NativePage::book(const QJsonObject &live, const Form &form)
{
    const QJsonObject info = object(live.value(u"info"));
    const QString currency = currencyOf(info);
    // An answer without a positions array means the book is unknown, which is not the same as a
    // flat account. The tag then reads "Unavailable", while an empty array reads "No exposure" and
    // three positions read "3 open".
    const bool listed = live.value(u"positions").isArray();
    const QList<QJsonObject> positions = objects(live.value(u"positions"));
    const BookSums sums = bookSumsOf(live);

    // Risk card.
    auto *risk = new QWidget;
    auto *riskColumn = new QVBoxLayout(risk);
    riskColumn->setContentsMargins(0, 0, 0, 0);
    riskColumn->setSpacing(10);
    const QString tag = !listed ? QStringLiteral("Unavailable")
                        : positions.isEmpty() ? QStringLiteral("No exposure")
                                              : QString::number(positions.size()) + QStringLiteral(" open");
    auto *tagText = text(tag, TextRole::labelLarge, QStringLiteral("positions-risk-tag"));
    if (listed && positions.isEmpty())
        tagText->setColour(argb(tone::gainGreen), true);
    auto *details = new QPushButton(m_riskDetails ? QStringLiteral("Less detail") : QStringLiteral("Risk details"));
    details->setObjectName(QStringLiteral("positions-risk-details"));
    details->setFlat(true);
    connect(details, &QPushButton::clicked, this, [this] {
        // After the click: the rebuild removes this button.
        QTimer::singleShot(0, this, [this] { setRiskDetails(!m_riskDetails); });
    });
    auto *riskTitle = text(QStringLiteral("Floating Risk"), TextRole::titleMedium);
    riskTitle->setFit(DezText::Fit::elide);
    riskTitle->setMinimumWidth(riskTitle->sizeHint().width());
    riskColumn->addWidget(kitRow({riskTitle, tagText, kitStretch, details}, 8));

    struct Tile {
        QColor colour;
        char32_t glyph;
        QString label;
        QString value;
    };
    QList<Tile> tiles{
        {argb(tone::accentBlue), kWalletGlyph, QStringLiteral("Floating P&L"), money(sums.floating, currency)},
        {argb(tone::violet), kLayersGlyph, QStringLiteral("Open lots"),
         sums.lots ? QString::number(*sums.lots, 'f', 2) : QStringLiteral("\u2014")},
    };
    if (m_riskDetails) {
        tiles.append({argb(tone::orange), kSpeedGlyph, QStringLiteral("Floating DD"), percent(sums.drawdown)});
        tiles.append({argb(tone::gainGreen), kTrendGlyph, QStringLiteral("Margin level"), percent(number(info.value(u"marginLevel")))});
    }
    auto *tileGrid = new QWidget;
    auto *grid = new QGridLayout(tileGrid);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(8);
    for (int i = 0; i < tiles.size(); ++i) {
        const Tile &t = tiles[i];
        auto *label = text(t.label.toUpper(), TextRole::labelSmall);
        label->setSize(10);
        label->setFit(DezText::Fit::elide);
        auto *value = text(t.value, TextRole::titleMedium, QStringLiteral("risk-") + t.label);
        value->setSize(16);
        auto *tile = new GlassCard(kitColumn({kitRow({icon(t.glyph, 14, t.colour), label, kitStretch}, 6), value}, 8));
        tile->setPadding(10);
        // Two tiles fill one row of two columns, and the four tiles with details make a 2 by 2
        // block. With one column they stack.
        grid->addWidget(tile, i / form.tileColumns, i % form.tileColumns);
    }
    riskColumn->addWidget(tileGrid);
    if (m_riskDetails) {
        riskColumn->addWidget(new KitDivider(argb(kPageRuleColour)));
        auto *line = text(QStringLiteral("Equity ") + money(number(info.value(u"equity")), currency) + QStringLiteral(" · Free margin ")
                              + money(number(info.value(u"freeMargin")), currency),
                          TextRole::bodySmall, QStringLiteral("positions-equity-line"));
        line->setSize(12);
        riskColumn->addWidget(line);
        auto *follows = text(QStringLiteral("Floating risk follows the live broker book. Closed results remain in History."), TextRole::bodySmall);
        follows->setSize(11);
        follows->setMuted(true);
        riskColumn->addWidget(follows);
    }
    auto *riskCard = new GlassCard(risk);
    riskCard->setPadding(14);
    riskCard->setObjectName(QStringLiteral("positions-risk"));

    // Book card.
    auto *bookBody = new QWidget;
    auto *bookColumn = new QVBoxLayout(bookBody);
    bookColumn->setContentsMargins(0, 0, 0, 0);
    bookColumn->setSpacing(10);
    // A page without a store counts as sample too, so the later test on m_store is reached with
    // both possibilities still open.
    const bool sample = !m_store || m_store->preview();
    const QString bookError = live.value(u"bookError").toString();
    if (sample) {
        bookColumn->addWidget(kitRow({text(QStringLiteral("Open Positions"), TextRole::titleMedium), kitStretch,
                                      text(listed ? QString::number(positions.size()) + QStringLiteral(" open") : QStringLiteral("\u2014"),
                                           TextRole::labelLarge)}, 8));
        bookColumn->addWidget(new KitDivider(argb(kPageRuleColour)));
    }
    // For a signed-in member outside the preview the trade ticket stands in for the plain rows,
    // whatever the positions array holds. This test must stay first, or an empty or missing list
    // would replace the ticket with a note. The branches below serve the preview and a member who
    // is not signed in.
    if (m_store && m_store->signedIn() && !m_store->preview()) {
        auto *slot = new QWidget;
        placeTicket(slot, info);
        bookColumn->addWidget(slot);
    } else if (!listed) {
        bookColumn->addWidget(text(bookError.isEmpty() ? QStringLiteral("Open positions are temporarily unavailable.") : bookError,
                                   TextRole::bodyMedium, QStringLiteral("positions-unavailable")));
    } else if (!positions.isEmpty()) {
        for (const QJsonObject &p : positions) {
            // Prefers "lots" over "volume" in the same way as bookSumsOf(), so the rows and the
            // total in the risk card use the same field.
            const QString size = p.contains(u"lots") ? textValue(p.value(u"lots")) : textValue(p.value(u"volume"));
            auto *line = text(textValue(p.value(u"side"), QString()) + QStringLiteral(" · ") + size + QStringLiteral(" lots"),
                              TextRole::bodySmall);
            line->setMuted(true);
            const std::optional<double> profit = number(p.value(u"profit"));
            auto *amount = text(money(profit, currency), TextRole::titleSmall);
            // A profit of 0 takes the gain colour; a missing one keeps the text's normal colour,
            // so it does not look like a result.
            if (profit)
                amount->setColour(argb(*profit >= 0 ? tone::gainGreen : tone::lossRed), true);
            auto *entry = kitRow({kitColumn({new MarketLabel(textValue(p.value(u"symbol"), QString())), line}, 2), kitStretch, amount}, 8);
            entry->setObjectName(QStringLiteral("position-row"));
            bookColumn->addWidget(entry);
        }
    } else {
        auto *empty = new QWidget;
        auto *c = new QVBoxLayout(empty);
        c->setContentsMargins(0, 40, 0, 40);
        c->setSpacing(8);
        c->addWidget(icon(kInboxGlyph, 28), 0, Qt::AlignHCenter);
        auto *title = text(QStringLiteral("No open positions"), TextRole::titleMedium);
        title->setAlignment(Qt::AlignHCenter);
        c->addWidget(title);
        auto *more = text(QStringLiteral("New live positions will appear here automatically."), TextRole::bodySmall);
        more->setAlignment(Qt::AlignHCenter);
        more->setMuted(true);
        c->addWidget(more);
        empty->setObjectName(QStringLiteral("positions-empty"));
        bookColumn->addWidget(empty);
    }
    if (!bookError.isEmpty() && listed)
        bookColumn->addWidget(text(bookError, TextRole::bodySmall, QStringLiteral("positions-book-error")));
    auto *bookCard = new GlassCard(bookBody);
    bookCard->setPadding(16);
    bookCard->setObjectName(QStringLiteral("positions-book"));

    auto *terminal = new QPushButton(QStringLiteral("Open Terminal"));
    terminal->setObjectName(QStringLiteral("positions-open-terminal"));
    connect(terminal, &QPushButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen(DezPage::terminal);
    });
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(riskCard);
    layout->addSpacing(14);
    layout->addWidget(bookCard);
    layout->addSpacing(12);
    layout->addWidget(terminal);
    return w;
}

// The ticket is made once, on the first book that needs it, and later books only move it into
// their own slot. The page is its parent from the start and takes it back when a slot goes, so its
// state lasts from one redraw to the next.
void NativePage::placeTicket(QWidget *slot, const QJsonObject &info)
{
    const QString login = textValue(info.value(u"login"), QString());
    const QString server = textValue(info.value(u"server"), QString());
    if (!m_ticket) {
        NativeTradeTicketArgs args;
        args.store = m_store;
        args.instrument = QStringLiteral("XAU_USD");
        args.positionsOnly = true;
        args.embedded = true;
        args.active = m_active;
        args.login = login;
        args.server = server;
        m_ticket = new NativeTradeTicket(args, {}, this);
        m_ticket->setObjectName(QStringLiteral("live-positions-") + m_store->accountId());
    } else {
        NativeTradeTicketArgs args = m_ticket->state()->args();
        // A redraw often brings the same login, server and active flag. Comparing first means that
        // the ticket's state gets new arguments only when one of the three has changed.
        if (args.login != login || args.server != server || args.active != m_active) {
            args.login = login;
            args.server = server;
            args.active = m_active;
            m_ticket->state()->setArgs(args);
        }
    }
    auto *layout = new QVBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    // The TicketSlot is what gives the ticket back. Putting the ticket straight into this layout
    // would let it be deleted together with the book card.
    layout->addWidget(new TicketSlot(m_ticket, this));
}

// Returns null when there is nothing to choose: in the shell, without a store, before billing is
// read, or with no approved account. The choice follows the billing data at build time;
// currentForm() lists the same accounts, so a change there brings a new picker.
QWidget *NativePage::accountPicker()
{
    if (m_inShell || !m_store)
        return nullptr;
    const std::optional<QJsonObject> billing = m_store->resource(kBilling)->data();
    const QList<QJsonObject> accounts = billing ? approvedAccounts(*billing) : QList<QJsonObject>{};
    if (accounts.isEmpty())
        return nullptr;
    auto *picker = new QComboBox;
    picker->setObjectName(QStringLiteral("account-picker:") + m_store->accountId());
    picker->setToolTip(QStringLiteral("Trading account"));
    picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    picker->addItem(QStringLiteral("Selected Dez account"), QString());
    for (const QJsonObject &account : accounts)
        picker->addItem(textValue(account.value(u"broker"), QString()) + QStringLiteral(" · ") + textValue(account.value(u"login"), QString()),
                        textValue(account.value(u"id"), QString()));
    // findData() gives -1 when the store's account is not in the list, for instance after it lost
    // its approval. The lower limit of 0 turns that into the first entry, "Selected Dez account".
    const int current = picker->findData(m_store->accountId());
    picker->setCurrentIndex(std::max(0, current));
    // The activated signal comes from the member's own choice and not from setCurrentIndex(), so
    // filling the box does not switch accounts.
    connect(picker, &QComboBox::activated, this, [this, picker](int index) {
        const QString id = picker->itemData(index).toString();
        // Choosing an account can rebuild the page and delete this combo box, so that waits until
        // its signal has been handled. The id is read beforehand, while the box still exists.
        QTimer::singleShot(0, this, [self = QPointer(this), id] {
            if (self)
                self->chooseAccount(id);
        });
    });
    DezIcon *accountsIcon = icon(kAccountsGlyph, 20);
    accountsIcon->setMuted(true);
    return kitColumn({text(QStringLiteral("Trading account"), TextRole::labelSmall),
                      kitRow({accountsIcon, picker}, 8, Qt::AlignVCenter)},
                     4);
}

} // namespace dez

#include "moc_native_page.cpp"
