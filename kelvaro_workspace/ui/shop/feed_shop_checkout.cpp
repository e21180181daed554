/*
 * Spaces out payment checks, changes the basket, and sends the take, wear, buy and check requests
 * of the shop dialog. Calls such as wear() and pay() test their preconditions, set m_busy as a
 * lock that actions and payments share, redraw, then start a static coroutine that holds the
 * dialog through a QPointer. After its await the coroutine makes sure the dialog still exists and
 * is open before it touches a member. A purchase goes from runPay to openPayment, which hands
 * runCheck to the payment dialog, and ends in paid(), which empties the basket and reads the shop
 * again.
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
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include <QCoroSignal>
#include <QJsonArray>

#include <cmath>

namespace dez {

ShopCheckPace::ShopCheckPace()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kGapMs);
    connect(&m_timer, &QTimer::timeout, this, &ShopCheckPace::open);
}

// Waits for the opened signal rather than for a fixed time, so dispose() can end the wait before
// the timer does.
QCoro::Task<> ShopCheckPace::wait()
{
    if (m_closed)
        co_await qCoro(this, &ShopCheckPace::opened);
}

void ShopCheckPace::asked()
{
    // Without this a check let go by dispose() would close the gate again and hold up the next
    // one.
    if (m_disposed)
        return;
    m_closed = true;
    m_timer.start();
}

void ShopCheckPace::dispose()
{
    // Set before open(), whose signal can resume a waiting check that goes on to call asked().
    m_disposed = true;
    m_timer.stop();
    open();
}

void ShopCheckPace::open()
{
    if (!m_closed)
        return;
    // Cleared before the signal: a check resumed by it may call asked() at once, and clearing
    // afterwards would undo the gate it just closed.
    m_closed = false;
    Q_EMIT opened();
}

void FeedShopDialog::toggle(const QString &id)
{
    if (!m_shop)
        return;
    // The basket's total changes with its content, so a confirmation begun for the old one is
    // withdrawn.
    m_confirming = false;
    m_basket = feedBasketToggle(*m_shop, m_basket, id);
    redraw();
}

// With several tags allowed the request carries the whole new list, not just the change. If a and
// b are worn, taking b off sends [a], and putting a on again sends [b, a], since the id is removed
// first and so cannot appear twice. Other kinds, and a lone tag, send one field named after the
// kind, with no id when it comes off.
QJsonObject FeedShopDialog::wearing(const FeedShop &shop, const FeedShopItem &item, bool on)
{
    if (item.kind == FeedDecorKind::tag && shop.maxTags > 1) {
        QStringList tags = shop.wornTags();
        tags.removeAll(item.look.id);
        if (on)
            tags.append(item.look.id);
        return QJsonObject{{QStringLiteral("action"), QStringLiteral("wear")},
                           {QStringLiteral("tags"), QJsonArray::fromStringList(tags)}};
    }
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("wear")},
                       {feedDecorKey(item.kind), on ? item.look.id : QString()}};
}

// Counts what the wear request would really put on, which can be less than what was bought. With
// maxTags 3, tag a worn and tags b, c, d bought, b and c fill the list, d is left out, and the
// result is 2 with tags [a, b, c].
std::pair<int, QJsonObject> FeedShopDialog::toWear() const
{
    QJsonObject map;
    int count = 0;
    if (!m_shop)
        return {0, map};
    const int limit = m_shop->maxTags;
    QStringList tags = m_shop->wornTags();
    for (const QString &id : m_bought) {
        const FeedShopItem *item = m_shop->item(id);
        // Just after a payment the old shop data may not show the items as owned; they count once
        // a fresh read has come in.
        if (!item || !item->owned || item->worn)
            continue;
        if (limit < 2 || item->kind != FeedDecorKind::tag) {
            const QString key = feedDecorKey(item->kind);
            // One slot per kind: of two bought frames the first is worn and counted, the second is
            // passed over.
            if (!map.contains(key)) {
                map.insert(key, id);
                ++count;
            }
            continue;
        }
        if (tags.size() < limit && !tags.contains(id)) {
            tags.append(id);
            // Replaces the list stored by the tag before, so the map ends with the longest one.
            map.insert(QStringLiteral("tags"), QJsonArray::fromStringList(tags));
            ++count;
        }
    }
    return {count, map};
}

// The one way in for take and wear requests. While m_busy holds a key, from here or from pay(), a
// further call is ignored, so two changes cannot overlap. The key tells which control is busy;
// kind says which try-on a success makes needless.
void FeedShopDialog::run(const QString &key, const QJsonObject &body, std::optional<FeedDecorKind> kind)
{
    if (!m_busy.isEmpty() || !current())
        return;
    m_busy = key;
    m_notice.clear();
    m_bought.clear();
    redraw();
    // The coroutine takes its arguments by value, as the references passed here may be gone when
    // the answer comes.
    startDetached(runAction(QPointer(this), key, body, kind));
}

QCoro::Task<> FeedShopDialog::runAction(QPointer<FeedShopDialog> self, QString key, QJsonObject body,
                                        std::optional<FeedDecorKind> kind)
{
    std::optional<FeedShop> shop;
    QString failure;
    try {
        // A QCoro task runs at once up to its first suspension, so self is still valid here; after
        // the await it has to be tested again.
        shop = co_await ask(self->m_store, body);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->m_open)
        co_return;
    if (self->current()) {
        if (shop) {
            // Wearing one item ends the try-on of that kind alone; a request without a kind, such
            // as take or wearBought, ends them all.
            if (kind)
                self->m_tried.remove(*kind);
            else
                self->m_tried.clear();
            // Released before showShop(), which redraws; otherwise the views would be built as
            // still busy.
            self->m_busy.clear();
            self->showShop(std::move(*shop));
            co_return;
        }
        self->m_notice = failure;
    }
    // Reached on failure and also after a change of member; in the latter case no notice is
    // written, but the lock is still released.
    self->m_busy.clear();
    self->redraw();
}

void FeedShopDialog::take(const QString &id)
{
    run(id, QJsonObject{{QStringLiteral("action"), QStringLiteral("take")}, {QStringLiteral("item"), id}});
}

void FeedShopDialog::wear(const QString &id, bool on)
{
    if (!m_shop)
        return;
    const FeedShopItem *item = m_shop->item(id);
    if (!item)
        return;
    const FeedDecorKind kind = item->kind;
    run(id, wearing(*m_shop, *item, on), kind);
}

void FeedShopDialog::wearBought()
{
    const auto [count, map] = toWear();
    if (count == 0)
        return;
    // The body is complete before run() is called, because run() clears m_bought, from which
    // toWear() works.
    QJsonObject body{{QStringLiteral("action"), QStringLiteral("wear")}};
    for (auto it = map.begin(); it != map.end(); ++it)
        body.insert(it.key(), it.value());
    run(QStringLiteral("bought"), body);
}

void FeedShopDialog::pay()
{
    // An open payment blocks a new one, so a basket cannot be ordered twice; it is lifted when
    // paid() or a fresh read replaces the shop's state.
    if (!m_shop || m_basket.isEmpty() || !m_busy.isEmpty() || !m_shop->canPay || m_shop->open || !current())
        return;
    m_busy = QStringLiteral("pay");
    m_notice.clear();
    m_bought.clear();
    redraw();
    startDetached(runPay(QPointer(this)));
}

QCoro::Task<> FeedShopDialog::runPay(QPointer<FeedShopDialog> self)
{
    // Fixed before the request goes out. The same figure is sent as amountCents and later given to
    // openPayment() as the quoted price, so the payment is held against the total that was
    // ordered, whatever the basket does meanwhile.
    const qint64 total = feedBasketTotal(*self->m_shop, self->m_basket).second;
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("buy")},
                           {QStringLiteral("items"), QJsonArray::fromStringList(self->m_basket)},
                           {QStringLiteral("amountCents"), total},
                           {QStringLiteral("confirm"), true},
                           {QStringLiteral("terms"), self->m_shop->terms}};
    QPointer<DezStore> store = self->m_store;
    std::optional<QJsonObject> answer;
    QString failure;
    try {
        if (!store)
            throw DezApiError(kUnavailable, 0);
        answer = co_await store->api()->post(kPath, body);
    } catch (const Failure &error) {
        failure = error.sentence();
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self || !self->m_open)
        co_return;
    std::optional<FeedShopPayment> payment;
    if (self->current()) {
        if (answer) {
            // An answer that arrives but holds no readable payment counts as a failure, with its
            // own text.
            payment = FeedShopPayment::of(answer->value(u"payment"));
            if (!payment)
                failure = kPaymentUnreadable;
        }
        if (!payment)
            self->m_notice = failure;
    }
    self->m_busy.clear();
    if (payment && self->m_shop) {
        // Recorded in the shop before the payment dialog opens, so pay() refuses a second order
        // from this moment.
        self->m_shop = self->m_shop->withOpen(*payment);
        self->m_confirming = false;
        self->redraw();
        self->openPayment(*payment, total);
        co_return;
    }
    self->redraw();
}

std::optional<MembershipPayment> FeedShopDialog::sheet(const FeedShopPayment &payment, qint64 expected)
{
    return MembershipPayment::fromCheckout(payment.checkoutAnswer(), expected);
}

void FeedShopDialog::openPayment(const FeedShopPayment &payment, std::optional<qint64> quoted)
{
    if (!current())
        return;
    // A payment opened without a quote is checked against its own amount, so the price-changed
    // notice can come only from a fresh order.
    const qint64 expected = quoted.value_or(payment.amountCents);
    const auto record = sheet(payment, expected);
    if (!record) {
        // Quoted 1500 against a payment of 1800 gives the price notice; equal amounts, or no
        // quote, mean the record itself could not be made yet.
        m_notice = quoted && *quoted != payment.amountCents ? kPriceChanged : kBeingPrepared;
        redraw();
        read();
        return;
    }
    // Shared by the two callbacks below: paid() already reads the shop again, so the finished
    // handler reads only when the dialog closed without a payment.
    auto paidFlag = std::make_shared<bool>(false);
    // Set before the payment dialog exists, because runCheck() refuses an id that differs from it.
    m_showing = payment.id;
    const QPointer<FeedShopDialog> self(this);
    const QString id = payment.id;
    // The check callback owns a share of the pace, which keeps it alive if the shop dialog is
    // destroyed during a wait.
    const std::shared_ptr<ShopCheckPace> pace = m_pace;
    auto *dialog = MembershipPaymentDialog::showFor(
        this, *record, m_now, [self, pace, id] { return runCheck(self, pace, id); },
        [self, paidFlag, payment] {
            *paidFlag = true;
            if (self)
                self->paid(payment);
        },
        PaymentWording::shop(), true);
    connect(dialog, &QDialog::finished, this, [self, paidFlag] {
        if (!self)
            return;
        self->m_showing.clear();
        if (!*paidFlag)
            self->read();
    });
}

QCoro::Task<QJsonObject> FeedShopDialog::check(QString invoiceId)
{
    return runCheck(QPointer(this), m_pace, std::move(invoiceId));
}

QCoro::Task<QJsonObject> FeedShopDialog::runCheck(QPointer<FeedShopDialog> self, std::shared_ptr<ShopCheckPace> pace,
                                                  QString invoiceId)
{
    co_await pace->wait();
    // Up to five seconds may have passed in the wait: the shop may have closed, the member
    // changed, or another payment come up. The error goes to whoever awaits the check.
    if (!self || !self->current() || self->m_showing != invoiceId)
        throw StateError(kWindowClosed);
    // The gap is counted from the sending, not from the answer, so a slow or failed request spaces
    // the next one just the same.
    pace->asked();
    QPointer<DezStore> store = self->m_store;
    if (!store)
        throw StateError(kWindowClosed);
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("check")}, {QStringLiteral("id"), invoiceId}};
    QJsonObject answer = co_await store->api()->post(kPath, body);
    co_return answer;
}

void FeedShopDialog::paid(const FeedShopPayment &payment)
{
    if (!current())
        return;
    m_basket.clear();
    m_confirming = false;
    // Kept for wearBought(), which offers these items until the next action or payment clears the
    // list.
    m_bought = payment.items;
    m_notice = kConfirmed;
    if (m_shop)
        m_shop = m_shop->withOpen(std::nullopt);
    redraw();
    // The payment answer does not change what the shop data says is owned; this read brings that.
    read();
}

} // namespace dez
