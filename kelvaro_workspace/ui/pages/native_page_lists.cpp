// The accounts, bots and "more" pages of NativePage.
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/pages/native_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/bot_settings_submit.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_catalog.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/feature_icons.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/store_resource.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QHash>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

namespace dez {

namespace {

// This key names the billing resource both when accounts-view reloads it and when
// accountsContent() looks up its error, so the two uses must stay the same or a failed load would
// go unnoticed on the cards.
const QString kListsBilling = QStringLiteral("billing");
const QString kListsBillingPath = QStringLiteral("/api/billing");
constexpr char32_t kListsAccountsGlyph = 0xE84F; // Material "account_balance"
constexpr char32_t kListsChevronGlyph = 0xE5CC;  // Material "chevron_right"
const QColor kApprovedTone = QColor::fromRgba(0xFF087D74);
const QColor kReviewTone = QColor::fromRgba(0xFF8157C8);

// Stacks the widgets with no margins, placing gaps[i - 1] above item i. A gap list that is too
// short is fine, since missing entries count as 0; with no gaps the items touch. The widgets
// become children of the returned column, which itself has no parent until the caller places it in
// a layout or card.
QWidget *listsColumn(QList<QWidget *> items, QList<int> gaps = {})
{
    auto *w = new QWidget;
    auto *layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            layout->addSpacing(gaps.value(i - 1, 0));
        layout->addWidget(items[i]);
    }
    return w;
}

// The button is returned without a parent, so the caller must put it in a layout that adopts it.
// The name becomes its object name, which lets it be found without relying on the visible label.
QPushButton *listsButton(const QString &label, KitButtonLook look, const QString &name)
{
    auto *button = new QPushButton(literalLabel(label));
    button->setObjectName(name);
    setKitButtonLook(button, look);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// One row of the phone "more" page: the feature glyph, title over subtitle, a chevron.
class MoreRow : public QWidget {
public:
    // The tap action is moved into the row and runs from mouseReleaseEvent(). It may be called
    // long after the page was built, so whatever it captures has to guard its own lifetime, as the
    // lambdas in buildMore() do with QPointer.
    MoreRow(const QString &title, const QString &subtitle, char32_t icon, std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("more-row:") + title);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *row = new QHBoxLayout(this);
        // The vertical padding lives in the row itself, so listsColumn() can stack rows with no
        // gaps: two neighbouring rows have 12 + 12 = 24 pixels between their contents.
        row->setContentsMargins(0, 12, 0, 12);
        row->setSpacing(14);
        row->addWidget(new FeatureIcon(title, icon, 42, this, IconFont::material));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new DezText(title, TextRole::titleSmall, this);
        name->setSize(14);
        name->setWeight(600);
        texts->addWidget(name);
        auto *line = new DezText(subtitle, TextRole::bodySmall, this);
        line->setObjectName(QStringLiteral("more-row-subtitle"));
        line->setMuted(true);
        texts->addWidget(line);
        // The stretch of 1 hands all spare width to the text column, which keeps the chevron at
        // the far edge however short the title is.
        row->addLayout(texts, 1);
        auto *chevron = new DezIcon(kListsChevronGlyph, 20, IconFont::material, this);
        chevron->setMuted(true);
        row->addWidget(chevron);
    }

protected:
    // A tap counts on release, not on press, so dragging off the row before letting go cancels it.
    // Other mouse buttons and an empty callback do nothing. The callback is the last thing run
    // here, so no member is touched after it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Picks the line in order of how much is known. Until the connection is confirmed, the account's
// own fields are ignored, and billingFailed only decides between "unavailable" and "checking".
// Once confirmed, a non-blank connection_state is shown as it stands, and the connected flag is
// consulted only when that text is missing.
QString accountConnectionLine(const QJsonObject &account, bool confirmed, bool billingFailed)
{
    if (!confirmed)
        return billingFailed ? QStringLiteral("Connection status unavailable · refresh to check")
                             : QStringLiteral("Checking current connection…");
    const QString state = textValue(account.value(u"connection_state"), QString()).trimmed();
    if (!state.isEmpty())
        return QStringLiteral("Connection: ") + state;
    const QJsonValue connected = account.value(u"connected");
    // Only the JSON number 1 counts as on. A boolean true, a string "1" or a missing field all
    // give "Not connected". Even a value of 1 is worded as "Checking connection", because the flag
    // alone doesn't claim a live link.
    const bool on = connected == QJsonValue(1) || connected == QJsonValue(1.0);
    return QStringLiteral("Connection: ") + (on ? QStringLiteral("Checking connection") : QStringLiteral("Not connected"));
}

// Stores the mark as a dynamic property on the host. Passing false is not the same as leaving the
// host unmarked: it is a valid value and ends the upward search in insidePhoneArrangement().
void markPhoneArrangement(QWidget *host, bool on)
{
    host->setProperty("dezPhoneArrangement", on);
}

// Walks from the widget itself up through its parents and lets the nearest mark decide. For
// example, a panel marked false inside a window marked true answers false for everything in the
// panel. A null context, or a chain with no mark, gives false. The answer depends on the parent
// chain, so a widget that has not been placed yet can't see its future host's mark.
bool insidePhoneArrangement(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget()) {
        const QVariant mark = w->property("dezPhoneArrangement");
        if (mark.isValid())
            return mark.toBool();
    }
    return false;
}

// --- Accounts ---

void NativePage::buildAccounts(QVBoxLayout *column)
{
    if (!m_inShell) {
        column->addWidget(new PageHeading(QStringLiteral("Trading accounts"), QStringLiteral("Approved accounts and workspace access.")));
        column->addSpacing(16);
    }
    QPointer<DezStore> store(m_store);
    // The view gets two callbacks: one that reloads billing and one that turns a billing object
    // into the cards. The reload captures a QPointer to the store instead of the page, so it turns
    // into a no-op once the store is gone.
    auto *view = new ResourceView(m_billing.get(), [store] {
        DezLoadOptions forced;
        forced.force = true;
        if (store) // a failure lands in the billing view
            startDetached(store->load(kListsBilling, kListsBillingPath, forced));
    }, [this](const QJsonObject &billing) { return accountsContent(billing); });
    view->setObjectName(QStringLiteral("accounts-view"));
    column->addWidget(view);
    m_views.append(view);
    column->addSpacing(12);
    auto *stamp = new DataStamp(m_billing->viewState(), false);
    m_stamp = stamp;
    column->addWidget(stamp);
}

// Builds a fresh widget tree from one billing object: a card for each account, or a single hint
// card if there are none, followed by the two workspace buttons. Items and gaps grow side by side,
// each card adding the gap that follows it.
QWidget *NativePage::accountsContent(const QJsonObject &billing)
{
    QList<QWidget *> items;
    QList<int> gaps;
    // The error is read from the store because the billing object passed in doesn't carry it. It
    // only changes the wording on the cards while m_connectionConfirmed is false.
    const bool failed = m_store && m_store->resource(kListsBilling)->error().has_value();
    const QList<QJsonObject> accounts = objects(billing.value(u"accounts"));
    for (const QJsonObject &account : accounts) {
        const QString id = textValue(account.value(u"id"), QString());
        const QString status = textValue(account.value(u"status"));
        auto *head = new QWidget;
        auto *h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *glyph = new DezIcon(kListsAccountsGlyph, 22, IconFont::material);
        glyph->setColour(QColor::fromRgba(0xFF2864ED), true);
        h->addWidget(glyph);
        auto *title = new DezText(textValue(account.value(u"broker"), QString()) + QStringLiteral(" · ") + textValue(account.value(u"login"), QString()),
                                  TextRole::titleMedium);
        title->setObjectName(QStringLiteral("account-title"));
        h->addWidget(title, 1);
        // Only the exact text "approved" gets the approved tone; every other status, including an
        // unexpected one, is shown in the review tone.
        auto *tag = new Pill(status, status == u"approved" ? kApprovedTone : kReviewTone);
        tag->setObjectName(QStringLiteral("account-status"));
        h->addWidget(tag);
        auto *server = new DezText(textValue(account.value(u"server")), TextRole::bodySmall);
        server->setMuted(true);
        auto *slot = new DezText(accountSlotDetails(account, billing), TextRole::bodySmall);
        slot->setObjectName(QStringLiteral("account-slot"));
        auto *connection = new DezText(accountConnectionLine(account, m_connectionConfirmed, failed), TextRole::bodySmall);
        connection->setObjectName(QStringLiteral("account-connection"));
        auto *history = listsButton(QStringLiteral("View history"), KitButtonLook::outlined, QStringLiteral("account-history:") + id);
        QPointer<NativePage> self(this);
        // The id is captured by value because the account object it came from is gone by the time
        // of a click. The page is also the timer's context, so the deferred step is dropped if the
        // page is destroyed first.
        connect(history, &QPushButton::clicked, this, [self, id] {
            // After the click: the account switch rebuilds this card and its button.
            QTimer::singleShot(0, self, [self, id] {
                if (!self || !self->m_store)
                    return;
                // The account is switched before the page opens, so that history is asked for with
                // the chosen account already set. The page pointer is tested again afterwards
                // because the switch may rebuild or remove widgets.
                self->m_store->setAccount(id);
                if (self && self->m_onOpen)
                    self->m_onOpen(DezPage::history);
            });
        });
        // The four gaps fall between the five items: 12 under the heading, 4 around the slot line,
        // and 18 above the history button.
        auto *card = new GlassCard(listsColumn({head, server, slot, connection, history}, {12, 4, 4, 18}));
        card->setObjectName(QStringLiteral("account-card:") + id);
        items.append(card);
        gaps.append(16);
    }
    if (accounts.isEmpty()) {
        auto *empty = new GlassCard(new DezText(QStringLiteral("Add a trading account in Dez to request referral review."), TextRole::bodyMedium));
        empty->setObjectName(QStringLiteral("accounts-empty"));
        items.append(empty);
        gaps.append(16);
    }
    // The last card sits closer to the buttons than cards do to each other. With two accounts the
    // gaps go from 16, 16 to 16, 8, and the 12 appended below separates the two buttons, giving
    // 16, 8, 12 for four items. With no accounts the result is 8, 12.
    if (!gaps.isEmpty())
        gaps.last() = 8;
    auto *manage = listsButton(QStringLiteral("Manage accounts"), KitButtonLook::filled, QStringLiteral("accounts-manage"));
    auto *connectMt5 = listsButton(QStringLiteral("Connect approved MT5 account"), KitButtonLook::outlined, QStringLiteral("accounts-connect"));
    QPointer<NativePage> self(this);
    connect(manage, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->openAccountWorkspace(QStringLiteral("Trading Accounts"), QStringLiteral("/app/accounts")));
    });
    connect(connectMt5, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->openAccountWorkspace(QStringLiteral("MT5 Connection"), QStringLiteral("/app/automation")));
    });
    items << manage << connectMt5;
    gaps << 12;
    return listsColumn(items, gaps);
}

// Opens a workspace and waits for it to finish before refreshing the accounts page. Title and path
// are taken by value because the coroutine outlives the click handler that started it; references
// to the handler's temporaries would dangle after the first suspension.
QCoro::Task<> NativePage::openAccountWorkspace(QString title, QString path)
{
    QPointer<NativePage> self(this);
    QPointer<DezStore> store(m_store);
    if (!store)
        co_return;
    co_await openWorkspace(this, store, title, path);
    // While the workspace was open the page may have been destroyed, deactivated or turned to
    // another page. In those cases nothing is refreshed, and self must be tested before any member
    // is read.
    if (!self || !self->m_active || self->m_page != DezPage::accounts)
        co_return;
    // Back from managing: what the cards said may be stale until billing is read again.
    self->m_connectionConfirmed = false;
    // The flag is cleared before this call so that cards rebuilt from here on show the unconfirmed
    // wording instead of repeating the old state; the scheduled refresh follows.
    self->storeChanged();
    self->scheduleAccountsRefresh();
}

// --- Bots ---

void NativePage::buildBots(QVBoxLayout *column)
{
    QPointer<DezStore> store(m_store);
    QPointer<NativePage> self(this);
    auto *catalog = new BotCatalog(m_store, [self, store](const QString &botId) {
        if (!self || !store)
            return;
        // The bot's own workspace is the bots page on that bot.
        startDetached(openWorkspace(self, store, botTitle(botId),
                                    QStringLiteral("/app/bots?bot=") + QString::fromLatin1(QUrl::toPercentEncoding(botId))));
    });
    catalog->setObjectName(QStringLiteral("bots-catalog"));
    column->addWidget(catalog);
}

// --- More ---

QCoro::Task<> NativePage::signOut()
{
    QPointer<NativePage> self(this);
    QPointer<DezStore> store(m_store);
    // An installed handler replaces the store's sign-out completely, and it is tried before the
    // store check, so it works even without a store.
    if (m_signOut) {
        m_signOut();
        co_return;
    }
    if (!store)
        co_return;
    try {
        // Callers start this coroutine detached and never see its result, so failures are turned
        // into a notice here. The page can disappear during the wait, which is why both handlers
        // test self before reaching for m_notice. Failure is caught first so that its own sentence
        // is shown; other exceptions fall back to what().
        co_await store->signOut();
    } catch (const Failure &failure) {
        if (self && self->m_notice)
            self->m_notice->showNotice(QStringLiteral("sign-out"), failure.sentence(), 4000);
    } catch (const std::exception &failure) {
        if (self && self->m_notice)
            self->m_notice->showNotice(QStringLiteral("sign-out"), QString::fromUtf8(failure.what()), 4000);
    }
}

// Builds one of two layouts: the feature directory when phoneRows is off, or cards of MoreRow
// entries when it is on. Both read m_store directly while building, so a store must exist by then;
// the guarded copies are for clicks that come later.
void NativePage::buildMore(QVBoxLayout *column)
{
    QPointer<NativePage> self(this);
    QPointer<DezStore> store(m_store);
    // Makes a tap action that opens a native page through m_onOpen. The returned lambda owns
    // copies of the page pointer and target, so it stays valid after buildMore() has returned.
    auto page = [self](DezPage to) {
        return [self, to] {
            if (self && self->m_onOpen)
                self->m_onOpen(to);
        };
    };
    // The counterpart for features opened by path. Title and path are copied into the inner
    // lambda, because the arguments are temporaries that end with the statement building the card.
    auto path = [self, store](const QString &title, const QString &to) {
        return [self, store, title, to] {
            if (self && store)
                startDetached(openWorkspace(self, store, title, to));
        };
    };
    if (!m_form->phoneRows) {
        // The desktop's directory: the native pages open here, every other feature as a path.
        static const QHash<QString, DezPage> pages{
            {QStringLiteral("/app/overview"), DezPage::dashboard}, {QStringLiteral("/app/positions"), DezPage::positions},
            {QStringLiteral("/app/history"), DezPage::history},    {QStringLiteral("/app/analytics"), DezPage::analytics},
            {QStringLiteral("/app/calendar"), DezPage::calendar},  {QStringLiteral("/app/journal"), DezPage::journal},
            {QStringLiteral("/app/terminal"), DezPage::terminal},  {QStringLiteral("/app/strategy"), DezPage::strategy},
            {QStringLiteral("/app/bots"), DezPage::bots},
        };
        auto open = [self, store](const QString &title, const QString &to) {
            if (!self)
                return;
            if (const auto it = pages.constFind(to); it != pages.constEnd()) {
                // A path with a native page never falls through to the router, even when no open
                // handler is set; the click then does nothing.
                if (self->m_onOpen)
                    self->m_onOpen(*it);
                return;
            }
            if (store)
                startDetached(openWorkspace(self, store, title, to));
        };
        auto signOut = [self] {
            if (self)
                startDetached(self->signOut());
        };
        column->addWidget(new DesktopFeatureDirectory(std::move(open), std::move(signOut), m_store->preview()));
        // The notice belongs to the page rather than the column and is made only once, so building
        // again reuses it. signOut() reports its failures through it and stays silent if it
        // doesn't exist.
        if (!m_notice)
            m_notice = new BriefNotice(this);
        return;
    }
    if (!m_inShell) {
        column->addWidget(new PageHeading(QStringLiteral("Your workspace"), QStringLiteral("Research, reflect, and manage your Dez.")));
        column->addSpacing(16);
    }
    struct Row {
        QString title;
        QString subtitle;
        char32_t icon;
        std::function<void()> action;
    };
    // Turns a list of rows into one named glass card. Each action is copied into its MoreRow, so
    // the temporary row list can be discarded once the card is built.
    auto card = [](const QList<Row> &rows, const QString &name) {
        QList<QWidget *> widgets;
        for (const Row &r : rows)
            widgets.append(new MoreRow(r.title, r.subtitle, r.icon, r.action));
        auto *glass = new GlassCard(listsColumn(widgets));
        glass->setObjectName(name);
        return glass;
    };
    // Rows made with page() open a native page, and those made with path() open a workspace. The
    // order of the list is the order on screen.
    column->addWidget(card({
        {QStringLiteral("History"), QStringLiteral("Closed trades & cash flow"), 0xE889, page(DezPage::history)},
        {QStringLiteral("Affiliates"), QStringLiteral("Coupons, commissions and broker links"), 0xE7EF, path(QStringLiteral("Affiliates"), QStringLiteral("/app/affiliates"))},
        {QStringLiteral("Scale Up"), QStringLiteral("Plan position sizes and compare outcomes"), 0xE8E5, path(QStringLiteral("Scale Up"), QStringLiteral("/app/scale-up"))},
        {QStringLiteral("Analytics"), QStringLiteral("Performance review"), 0xE6E1, page(DezPage::analytics)},
        {QStringLiteral("Order Flow Studio"), QStringLiteral("Gold · restricted research preview"), 0xE1DB, path(QStringLiteral("Order Flow Studio"), QStringLiteral("/app/order-flow"))},
        {QStringLiteral("Smart Calendar"), QStringLiteral("Economic news & gold context"), 0xE916, path(QStringLiteral("Smart Calendar"), QStringLiteral("/app/smart-calendar"))},
        {QStringLiteral("P&L Calendar"), QStringLiteral("Daily realized results"), 0xEBCC, page(DezPage::calendar)},
        {QStringLiteral("Journal"), QStringLiteral("Reflect on your process"), 0xE865, page(DezPage::journal)},
        {QStringLiteral("Positions"), QStringLiteral("Open broker book"), 0xE6C4, page(DezPage::positions)},
        {QStringLiteral("Trading Accounts"), QStringLiteral("Approved accounts & access"), 0xE84F, page(DezPage::accounts)},
    }, QStringLiteral("more-card-workspace")));
    column->addSpacing(18);
    column->addWidget(new Eyebrow(QStringLiteral("Dez tools")));
    column->addSpacing(12);
    column->addWidget(card({
        {QStringLiteral("Trade Manager"), QStringLiteral("Bot controls, settings & expiry"), 0xF06C, page(DezPage::bots)},
        {QStringLiteral("Terminal"), QStringLiteral("Chart, indicators & market history"), 0xEB8E, page(DezPage::terminal)},
        {QStringLiteral("Kelvaro Strategy Dez"), QStringLiteral("Saved rules & research"), 0xEA4B, page(DezPage::strategy)},
        {QStringLiteral("MT5 Connection"), QStringLiteral("Connect your approved broker"), 0xE157, path(QStringLiteral("MT5 Connection"), QStringLiteral("/app/automation"))},
        {QStringLiteral("Plans & Billing"), QStringLiteral("Membership and invoices"), 0xE8A1, path(QStringLiteral("Plans & Billing"), QStringLiteral("/app/billing"))},
        {QStringLiteral("My Account"), QStringLiteral("Profile and approval"), 0xE7FD, path(QStringLiteral("My Account"), QStringLiteral("/app/account"))},
    }, QStringLiteral("more-card-tools")));
    column->addSpacing(18);
    // Theme and preview state are read once, while building, and fixed into the labels below. The
    // page has to be built again for those labels to follow a change.
    const bool dark = m_store->dark();
    const bool preview = m_store->preview();
    // With no member, or no email string in it, the subtitle is simply empty.
    const QString email = m_store->member() ? m_store->member()->value(u"email").toString() : QString();
    column->addWidget(card({
        {dark ? QStringLiteral("Light appearance") : QStringLiteral("Dark appearance"), QStringLiteral("Tavio workspace theme"),
         char32_t(dark ? 0xE518 : 0xE51C), [store] {
             if (store)
                 store->toggleTheme();
         }},
        {preview ? QStringLiteral("Leave preview") : QStringLiteral("Sign out"),
         preview ? QStringLiteral("Sample data stays on this device") : email, 0xE9BA, [self] {
             if (self)
                 startDetached(self->signOut());
         }},
    }, QStringLiteral("more-card-account")));
    column->addSpacing(22);
    auto *footer = new DezText(QStringLiteral("Kelvaro Dez · Your secure trading workspace"), TextRole::bodySmall);
    footer->setSize(11);
    footer->setMuted(true);
    footer->setAlignment(Qt::AlignHCenter);
    column->addWidget(footer);
    if (!m_notice)
        m_notice = new BriefNotice(this);
}

} // namespace dez
