/*
 * Builds the shop window, loads the shop and redraws it after state changes. The constructor makes
 * a fixed frame of a header and three scroll areas, and redraw() swaps the content of those areas,
 * so state is changed first and redraw() called after. The first showEvent places the window and
 * starts a read, which goes through runRead and ask to showShop, where the basket is trimmed to
 * what can still be bought. current() ties requests and answers to one signed-in member, and
 * m_open, which goes false once and stays so, stops late answers from touching a closed window.
 */
#include "kelvaro_workspace/ui/shop/feed_shop_dialog.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/feed/feed_text.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/chat/chat_dialog_end.h"
#include "kelvaro_workspace/ui/feed/feed_decor_motion.h"
#include "kelvaro_workspace/ui/feed/feed_decor_skin.h"
#include "kelvaro_workspace/ui/feed/feed_decor_tag.h"
#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_owner_marks.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_rows.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/shop/feed_shop_parts.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

const QString FeedShopDialog::kPath = QStringLiteral("/api/kelvaro-feed/shop");
// Serves both when the store is gone and when the answer cannot be read as a shop.
const QString FeedShopDialog::kUnavailable = QStringLiteral("The shop is unavailable right now. Try again.");
const QString FeedShopDialog::kPaymentUnreadable =
    QStringLiteral("The payment could not be read. Open the shop again before paying.");
const QString FeedShopDialog::kPriceChanged = QStringLiteral("The price changed. Review the total before paying.");
const QString FeedShopDialog::kBeingPrepared =
    QStringLiteral("Your payment is being prepared. Check again in a moment. Do not pay twice.");
const QString FeedShopDialog::kConfirmed =
    QStringLiteral("Payment confirmed. Your decorations are here: choose Wear to put them on.");
// Carried by the error that runCheck() throws, not written to the notice there.
const QString FeedShopDialog::kWindowClosed = QStringLiteral("The window is closed.");

namespace {

constexpr char32_t kShopGlyph = 0xEA12;  // storefront

// The old views may hold the button whose press rebuilt them: they go once the press is over.
void dropView(QWidget *view)
{
    if (!view)
        return;
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace

// Sends nothing: the first request waits for showEvent(), so a dialog that is built but not shown
// costs no traffic, and setClock() can still replace m_now.
FeedShopDialog::FeedShopDialog(DezStore *store, QString alias, bool owner, QString photo, OnWear onWear, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_alias(std::move(alias))
    , m_ownerFlag(owner)
    , m_photo(std::move(photo))
    , m_onWear(std::move(onWear))
    , m_now([] { return DezTime::nowMillis(); })
    , m_pace(std::make_shared<ShopCheckPace>())
{
    setObjectName(QStringLiteral("shop-dialog"));
    setWindowTitle(QStringLiteral("Decorations"));
    setModal(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One motion scope: every decoration of the shop shares its clock.
    m_motion = new FeedDecorMotion(this);
    outer->addWidget(m_motion);
    auto *column = new QVBoxLayout(m_motion);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("shop-header"));
    auto *headRow = new QHBoxLayout(header);
    headRow->setContentsMargins(20, 14, 12, 10);
    headRow->setSpacing(10);
    auto *icon = new DezIcon(kShopGlyph, 22, IconFont::material);
    icon->setColour(QColor::fromRgba(kShopAccent), true);
    headRow->addWidget(icon);
    auto *title = new DezText(QStringLiteral("Decorations"), TextStyle{18, 700});
    title->setObjectName(QStringLiteral("shop-title"));
    title->setFit(DezText::Fit::elide);
    setFeedTone(title, FeedTone::ink);
    headRow->addWidget(title, 1);
    auto *close = new QPushButton(QString(QChar(0x2715)));
    close->setObjectName(QStringLiteral("shop-close"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setFlat(true);
    // Push buttons in a QDialog are auto-default, so without this Enter could press the close
    // button.
    close->setAutoDefault(false);
    close->setFixedSize(36, 36);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    headRow->addWidget(close);
    column->addWidget(header);

    auto *body = new QWidget;
    m_body = new QVBoxLayout(body);
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    m_topScroll = transparentScrollArea(new QWidget);
    m_topScroll->setObjectName(QStringLiteral("shop-top"));
    m_listScroll = transparentScrollArea(new QWidget);
    m_listScroll->setObjectName(QStringLiteral("shop-list"));
    m_basketScroll = transparentScrollArea(new QWidget);
    m_basketScroll->setObjectName(QStringLiteral("shop-basket-area"));
    for (QScrollArea *area : {m_topScroll, m_listScroll, m_basketScroll}) {
        area->setWidgetResizable(true);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setFrameShape(QFrame::NoFrame);
    }
    m_body->addWidget(m_topScroll);
    // The list takes the spare height through its stretch, while the top and basket areas stay
    // within the limits redraw() sets.
    m_body->addWidget(m_listScroll, 1);
    m_body->addWidget(m_basketScroll);
    column->addWidget(body, 1);
    // Has to come last, as it works on the three scroll areas and the motion scope made above.
    redraw();
}

FeedShopDialog::~FeedShopDialog()
{
    // Covers a dialog destroyed without done(). The flag falls before dispose(), so a check
    // resumed by it finds current() false; after done() the second dispose() changes nothing.
    m_open = false;
    m_pace->dispose();
}

void FeedShopDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown again after being hidden; placing and reading happen just the first
    // time, so a place chosen by the user is kept.
    if (m_started)
        return;
    m_started = true;
    place();
    read();
}

void FeedShopDialog::done(int result)
{
    // Accepting, rejecting and closing a QDialog all end here, so this is where late answers are
    // cut off.
    if (m_open) {
        m_open = false;
        // A check that waits is let go; it then finds the window closed.
        m_pace->dispose();
    }
    QDialog::done(result);
}

// Centres the dialog over its host window, or on the screen without one. A host 1400 wide and 900
// high gives 920 by 876, set in by 240 at the left and 12 at the top; one 800 wide gives 776.
// Below 640 the dialog covers the whole area.
void FeedShopDialog::place()
{
    QWidget *host = parentWidget() ? parentWidget()->window() : nullptr;
    const QRect area = host ? host->geometry() : (screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800));
    if (area.width() < 640) {
        setGeometry(area);
        return;
    }
    const int w = std::min(920, area.width() - 24);
    const int h = area.height() - 24;
    setGeometry(area.x() + (area.width() - w) / 2, area.y() + 12, w, h);
}

void FeedShopDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    const bool tall = m_listScroll->parentWidget()->height() >= 600;
    const int columnsWidth = m_listScroll->viewport()->width();
    // A redraw rebuilds the views, so it is kept for a body that crosses 600 in height or a list
    // width more than 4 pixels off; dragging an edge would otherwise rebuild them at every step.
    if (tall != m_tall || std::abs(columnsWidth - m_columnsWidth) > 4) {
        m_tall = tall;
        redraw();
    }
}

// True while the window is open and the member it began with is still signed in outside preview.
// The first call that gets past the sign-in test stores the owner, which is why the method is not
// const; if another member signs in later, it stays false for them.
bool FeedShopDialog::current()
{
    if (!m_open || !m_store || !m_store->signedIn() || m_store->preview())
        return false;
    if (!m_owner)
        m_owner = m_store->owner();
    return !m_owner->isEmpty() && m_store->owner() == *m_owner;
}

QList<FeedShopDialog::Tab> FeedShopDialog::tabs() const
{
    QList<Tab> offered{Tab::frame, Tab::tag, Tab::skin};
    if (m_shop && !m_shop->sets.isEmpty())
        offered.append(Tab::set);
    return offered;
}

FeedShopDialog::Tab FeedShopDialog::currentTab() const
{
    const QList<Tab> offered = tabs();
    // m_tab is left alone when its tab is not offered. If the sets vanish while their tab is
    // chosen, the frame tab shows, and the choice returns when the sets do.
    return offered.contains(m_tab) ? m_tab : offered.constFirst();
}

void FeedShopDialog::chooseTab(Tab tab)
{
    m_tab = tab;
    redraw();
    // After redraw(), because that puts a new widget in the scroll area.
    m_listScroll->verticalScrollBar()->setValue(0);
}

// Posts when there is a body and gets otherwise; both answers are expected to hold the full shop.
// A lost store and an unreadable answer are thrown, so callers handle them like a failed request.
QCoro::Task<FeedShop> FeedShopDialog::ask(QPointer<DezStore> store, std::optional<QJsonObject> body)
{
    if (!store)
        throw DezApiError(kUnavailable, 0);
    DezApi *api = store->api();
    QJsonObject answer = body ? co_await api->post(kPath, *body) : co_await api->get(kPath);
    auto shop = FeedShop::of(answer);
    if (!shop)
        throw DezApiError(kUnavailable, 0);
    co_return *shop;
}

void FeedShopDialog::read()
{
    // A load shows its own failure in the notice.
    startDetached(load());
}

QCoro::Task<> FeedShopDialog::load()
{
    // Hands over to a static coroutine with a QPointer, so the task does not rely on the dialog
    // outliving it.
    return runRead(QPointer(this));
}

QCoro::Task<> FeedShopDialog::runRead(QPointer<FeedShopDialog> self)
{
    if (!self->current())
        co_return;
    // Numbers the loads so that the latest wins: if load 1 is still waiting when load 2 starts,
    // m_reads is 2 and the answer to load 1 is dropped, whichever comes first.
    const int number = ++self->m_reads;
    std::optional<FeedShop> shop;
    QString failure;
    try {
        shop = co_await ask(self->m_store, std::nullopt);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->current() || self->m_reads != number)
        co_return; // a newer load, another member or a closed window: the answer is dropped
    if (shop) {
        self->showShop(std::move(*shop));
        co_return;
    }
    self->m_notice = failure;
    // Retry is offered only when there is no shop to show; a failed refresh keeps the old one on
    // screen with the notice.
    self->m_retry = !self->m_shop;
    self->redraw();
}

// Takes over a fresh shop from a read or an action. The notice is left as it is, so the text that
// paid() sets survives the read it starts.
void FeedShopDialog::showShop(FeedShop shop)
{
    QStringList kept;
    for (const QString &id : std::as_const(m_basket)) {
        // Basket ids may name a set or an item, and sets are looked up first. An id the shop no
        // longer knows, an item now owned and an item without a price all fall out here.
        if (const FeedShopSet *set = shop.set(id)) {
            if (set->buyable())
                kept.append(id);
            continue;
        }
        const FeedShopItem *item = shop.item(id);
        if (item && !item->owned && item->priceCents > 0)
            kept.append(id);
    }
    m_basket = kept;
    if (m_basket.isEmpty())
        m_confirming = false;
    m_retry = false;
    m_shop = std::move(shop);
    redraw();
    // Told last, when the dialog's own state and views already match the new shop.
    if (m_onWear)
        m_onWear(m_shop->wear);
}

void FeedShopDialog::tryOn(const FeedLook &look, FeedDecorKind kind)
{
    m_tried.insert(kind, look);
    redraw();
}

void FeedShopDialog::trySet(const FeedShopSet &set)
{
    if (!m_shop)
        return;
    for (const QString &id : set.items)
        if (const FeedShopItem *item = m_shop->item(id))
            m_tried.insert(item->kind, item->look);
    redraw();
}

void FeedShopDialog::untry()
{
    m_tried.clear();
    redraw();
}

QList<FeedShopItem> FeedShopDialog::itemsOf(const FeedShop &shop, FeedDecorKind kind)
{
    QList<FeedShopItem> kept;
    for (const FeedShopItem &item : shop.items)
        if (item.kind == kind)
            kept.append(item);
    return kept;
}

int FeedShopDialog::columnsFor(double width, bool sets)
{
    const double least = sets ? 250 : (width >= 600 ? 168 : 140);
    // Columns have gaps of 10 between them, one fewer than the columns, hence the 10 added to the
    // width. At 620 items need 168: 630 / 178 is 3.5, so 3 columns; sets need 250: 630 / 260 gives
    // 2. A very narrow width still gets one column.
    return std::max(1, int(std::floor((width + 10) / (least + 10))));
}

std::optional<FeedLook> FeedShopDialog::shownLook(FeedDecorKind kind) const
{
    // A try-on comes before what is worn, and needs no loaded shop.
    if (m_tried.contains(kind))
        return m_tried.value(kind);
    if (m_shop && m_shop->wear)
        return (*m_shop->wear)[kind];
    return std::nullopt;
}

// With one tag allowed a tried tag replaces the worn one; with more it joins them. Worn [a] and
// tried b shows [b] for a limit of 1 and [a, b] for a limit of 3. A tried tag that is already worn
// is not shown twice.
QList<FeedLook> FeedShopDialog::shownTags() const
{
    const QList<FeedLook> worn = m_shop && m_shop->wear ? m_shop->wear->tags : QList<FeedLook>{};
    if (!m_tried.contains(FeedDecorKind::tag))
        return worn;
    const FeedLook tried = m_tried.value(FeedDecorKind::tag);
    if ((m_shop ? m_shop->maxTags : 1) <= 1)
        return {tried};
    QList<FeedLook> tags = worn;
    const bool already = std::any_of(worn.cbegin(), worn.cend(), [&tried](const FeedLook &tag) { return tag.id == tried.id; });
    if (!already)
        tags.append(tried);
    return tags;
}

QWidget *FeedShopDialog::face(const std::optional<FeedLook> &look, double size)
{
    return new FeedFace(m_alias.isEmpty() ? QStringLiteral("Trader") : m_alias, m_ownerFlag, size, m_photo, QString(), look);
}

QWidget *FeedShopDialog::art(const FeedLook &look, FeedDecorKind kind, bool small)
{
    switch (kind) {
    case FeedDecorKind::frame:
        return face(look, small ? 44 : 56);
    case FeedDecorKind::tag:
        return new FeedDecorTag(look, true);
    case FeedDecorKind::skin:
        // Skins are shown on a small sample post, made after the switch.
        break;
    }
    return miniPost(look, small);
}

// Rebuilds all three views from the current state. Widgets inside them do not survive a call, so
// no pointer to one may be kept across it.
void FeedShopDialog::redraw()
{
    const bool narrow = width() < 640;
    const int margin = narrow ? 16 : 24;
    QWidget *top = topBlock();
    QWidget *list = listBlock();
    QWidget *bar = basketBar();
    const int height = m_listScroll->parentWidget()->height();
    m_tall = height >= 600;

    // Taken out before new content goes in, because QScrollArea::setWidget deletes the widget it
    // replaces at once, while dropView() puts the deletion off.
    QWidget *oldTop = m_topScroll->takeWidget();
    QWidget *oldList = m_listScroll->takeWidget();
    QWidget *oldBar = m_basketScroll->takeWidget();
    dropView(oldTop);
    dropView(oldList);
    dropView(oldBar);

    auto padded = [margin](QWidget *content, int topGap) {
        auto *frame = new QWidget;
        auto *column = new QVBoxLayout(frame);
        column->setContentsMargins(margin, topGap, margin, 12);
        column->setSpacing(0);
        column->addWidget(content);
        return frame;
    };
    if (m_tall) {
        m_topScroll->setWidget(padded(top, 0));
        m_topScroll->setVisible(true);
        m_topScroll->setMaximumHeight(int(0.45 * height));
        m_listScroll->setWidget(padded(list, 4));
    } else {
        // Not tall: the top block scrolls with the list.
        auto *both = new QWidget;
        auto *column = new QVBoxLayout(both);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(top);
        column->addWidget(list);
        m_topScroll->setVisible(false);
        m_listScroll->setWidget(padded(both, 0));
    }
    // Without a bar the area is hidden and given an empty widget.
    if (bar) {
        m_basketScroll->setWidget(bar);
        m_basketScroll->setVisible(true);
        // Before the first layout the body may have hardly any height; counting at least 200
        // leaves the basket some room.
        m_basketScroll->setMaximumHeight(int((m_tall ? 0.38 : 0.45) * std::max(height, 200)));
        // Follows the maximum, which it reads: a short bar gets its full height, a long one stops
        // at the cap and scrolls.
        m_basketScroll->setMinimumHeight(std::min(bar->sizeHint().height(), m_basketScroll->maximumHeight()));
    } else {
        m_basketScroll->setWidget(new QWidget);
        m_basketScroll->setVisible(false);
    }
    // In the low layout the top area is empty and hidden, so it must not claim height; otherwise
    // it gets what its content asks for, up to the 45 percent cap.
    m_topScroll->setMinimumHeight(m_tall ? std::min(m_topScroll->widget()->sizeHint().height(), m_topScroll->maximumHeight()) : 0);
    kitShowPlaced(m_motion);
}

QCoro::Task<> showFeedShop(QWidget *context, QString alias, FeedShopDialog::OnWear onWear, bool owner, QString photo,
                           DezStore *store)
{
    auto *dialog = new FeedShopDialog(store, std::move(alias), owner, std::move(photo), std::move(onWear),
                                      context ? context->window() : nullptr);
    // The dialog deletes itself on closing, so the pointer must not be used after the await below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Returns at once, unlike exec(), so no nested event loop runs; the coroutine does the
    // waiting.
    dialog->open();
    co_await chatDialogClosed(dialog);
}

} // namespace dez

#include "moc_feed_shop_dialog.cpp"
