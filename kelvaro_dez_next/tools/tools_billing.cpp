// Plans & Billing of the Tools page: the plans, the quoted and confirmed checkout, and the
// payment history with its receipts.
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_dez_next/tools/billing_checkout.h"
#include "kelvaro_dez_next/tools/tools_widgets.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/shop/membership_payment.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/desktop_layout_kit.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/pages/desktop_feature_directory.h"
#include "kelvaro_workspace/ui/shell/membership_cards.h"
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"
#include "kelvaro_workspace/ui/tools/confirm_action.h"
#include "platform/url_launcher.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

// Reading the billing page and posting to it share this path; the posts are told apart by the
// "action" in their body, which is quote, checkout or verify.
const QString kBilPath = QStringLiteral("/api/billing");
const QString kBilPageKey = QStringLiteral("tools:/api/billing");
// reloadBilling reads the billing path under this store key too, besides the view key it is
// handed.
const QString kBilStoreKey = QStringLiteral("billing");
const QString kBilSlotsKey = QStringLiteral("account-slots");
const QString kBilSlotsApi = QStringLiteral("/api/accounts/summary");
const QString kBilPriceRequired = QStringLiteral("A verified price is required. Please refresh.");
const QString kBilPaymentUnverified =
    QStringLiteral("Payment details could not be verified. Check the saved invoice in Payment history.");
const QString kBilLinkUnverified = QStringLiteral("The payment link could not be verified.");
// Used both after a new checkout and when a saved payment is opened again. In both cases a payment
// link already exists, so the text leads back to the saved invoice rather than to another
// purchase.
const QString kBilBrowserUnconfirmed = QStringLiteral(
    "Dez could not confirm the payment browser opened. Your invoice is saved. Open it from Payment history; do not pay twice.");
const QString kBilExpiryNote =
    QStringLiteral("At expiry, Dez removes its hosted terminal and Bot management; broker trades remain unchanged.");
// How long the launcher may take to answer, in milliseconds; past it, the browser counts as not
// opened.
constexpr int kBilBrowserLimitMs = 10000;
// The ceiling on total slots, not on slots added at once: planQuantity clamps to it, and both the
// "more" control and the extra slot button stop at it.
constexpr int kBilMostSlots = 100;
constexpr char32_t kBilRefreshGlyph = 0xE5D5; // Material "refresh"

DezText *bilLine(const QString &value, TextRole role, const char *name)
{
    return toolsLine(value, role, QLatin1String(name));
}

QPushButton *bilButton(const QString &label, const char *name, bool filled = true)
{
    return toolsButton(label, QLatin1String(name), filled);
}

// A section's box and the column its parts go in, 16 apart.
std::pair<QWidget *, QVBoxLayout *> bilSection()
{
    // Made without a parent, so the caller has to place the returned section in the widget tree;
    // the column belongs to the section and goes with it.
    auto *section = new QWidget;
    section->setObjectName(QStringLiteral("tools-billing"));
    auto *list = new QVBoxLayout(section);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(16);
    return {section, list};
}

// Drops the fraction and limits the size before the cast, since casting a double that does not fit
// an int is undefined: 2.9 gives 2, -2.9 gives -2 and 1e12 gives 1000000000. A value that is no
// finite number gives the fallback.
int bilWhole(const QJsonValue &value, int fallback)
{
    const std::optional<double> n = number(value);
    return n && std::isfinite(*n) ? int(std::clamp(std::trunc(*n), -1e9, 1e9)) : fallback;
}

// Accepts the JSON value true or the number 1. A missing flag, the text "1" or any other number
// leaves the plan hidden.
bool bilPublished(const QJsonObject &plan)
{
    const QJsonValue p = plan.value(u"published");
    return p == QJsonValue(true) || (p.isDouble() && p.toDouble() == 1);
}

// Turns cents into whole units for money(): 2990 is passed on as 29.9. A missing or unreadable
// amount is passed as 0, so callers that must tell "no price" from "zero" have to check first, as
// planCard does.
QString bilCents(const QJsonValue &cents)
{
    const std::optional<double> n = number(cents);
    return money(n && std::isfinite(*n) ? *n / 100 : 0.0);
}

// A small label over its value, as the receipts and the capacity card list them.
QWidget *bilEvidence(const QString &label, const QString &value, const char *name)
{
    auto *small = new DezText(label, TextRole::labelSmall);
    small->setMuted(true);
    auto *strong = bilLine(value, TextRole::titleSmall, name);
    auto *w = kitColumn({small, strong}, 2);
    w->layout()->setContentsMargins(0, 0, 0, 14);
    return w;
}

// QLabel guesses by default whether its text is markup; the plain format shows the value letter
// for letter. Mouse selection lets the invoice number be copied.
QLabel *bilSelectable(const QString &value, const char *name)
{
    auto *label = new QLabel(value);
    label->setTextFormat(Qt::PlainText); // the server's value
    label->setObjectName(QLatin1String(name));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// The billing answer's clock: its serverTime, else the device's.
qint64 bilNow(const QJsonObject &data)
{
    // This moment stands still at the time written in the answer and does not advance while the
    // page is open. showMembershipPayment builds a running clock instead. The fallback is in
    // milliseconds, so serverTime is taken in that unit too.
    const std::optional<double> t = number(data.value(u"serverTime"));
    return t && std::isfinite(*t) ? qint64(*t) : deviceNowMillis();
}

// Open means anything but the three statuses below, so a missing or unfamiliar status also counts
// as open and keeps its "Check payment" button. Whether the payment can still be opened is decided
// separately in savedPaymentButton.
bool bilOpenInvoice(const QJsonObject &invoice)
{
    const QString status = textValue(invoice.value(u"status"), QString());
    return status != u"paid" && status != u"test_paid" && status != u"creating";
}

// The test status is caught before the shared label is asked for, because it needs its own
// wording: short for the narrow table column, longer in the cards and the receipt dialog.
QString bilStatusLabel(const QJsonObject &invoice, qint64 now, bool table)
{
    if (invoice.value(u"status") == QJsonValue(QStringLiteral("test_paid")))
        return table ? QStringLiteral("Test only") : QStringLiteral("Test only · no paid access");
    return membershipInvoiceLabel(invoice, now);
}

// A kind that is neither of the two named ones, or no kind at all, reads as a membership.
QString bilKindLabel(const QJsonObject &invoice)
{
    const QString kind = textValue(invoice.value(u"kind"), QString());
    if (kind == u"slots")
        return QStringLiteral("Added account slots");
    if (kind == u"bot_test")
        return QStringLiteral("Test access");
    return QStringLiteral("Membership");
}

// Shows the count as the plan carries it, without the truncation and limits of bilWhole; a missing
// or null count reads as 1.
QString bilSlotsAsTheyCome(const QJsonObject &plan)
{
    const QJsonValue slots = plan.value(u"slots");
    if (slots.isUndefined() || slots.isNull())
        return QStringLiteral("1");
    return textValue(slots, QStringLiteral("1"));
}

// Only asks whether a time is present, not whether it can be read; the callers use it to leave out
// the "Payment confirmed" line.
bool bilHasPaidAt(const QJsonObject &invoice)
{
    const QJsonValue paid = invoice.value(u"paid_at");
    return !paid.isUndefined() && !paid.isNull();
}

} // namespace

// ---- the plans

int NativeTools::planQuantity(const QJsonObject &plan, const QJsonObject &data) const
{
    // A renewal keeps the plan's own slot count and ignores the quantity chosen on the page.
    const bool active = object(data.value(u"access")).value(u"active") == QJsonValue(true);
    if (active)
        return bilWhole(plan.value(u"slots"), 1);
    // The base is the plan's billing.baseSlots, else its slots, else 1. It is held to the ceiling
    // as well, because std::clamp below is undefined when its lower bound exceeds its upper one,
    // as a base of 150 would make it.
    const int base = std::clamp(bilWhole(object(plan.value(u"billing")).value(u"baseSlots"), bilWhole(plan.value(u"slots"), 1)), 1,
                                kBilMostSlots);
    // The choice is never below what the plan starts with: with a base of 3, an m_quantity of 1
    // gives 3 and one of 120 gives 100. m_quantity itself stays as it was, which the plus and
    // minus handlers have to allow for.
    return std::clamp(m_quantity, base, kBilMostSlots);
}

QWidget *NativeTools::couponCard()
{
    // The field is made once, held in m_coupon and put into each new card, because a fresh field
    // at every rebuild would lose the code being typed.
    if (!m_coupon) {
        m_coupon = new QLineEdit(m_keep);
        m_coupon->setObjectName(QStringLiteral("billing-coupon"));
        m_coupon->setPlaceholderText(QStringLiteral("Affiliate coupon (optional)"));
        m_coupon->setAccessibleName(QStringLiteral("Affiliate coupon (optional)"));
        m_coupon->setMaxLength(32);
        // Only a hint to on-screen keyboards; lower case can still come in, so purchase() trims
        // the text and makes it upper case itself.
        m_coupon->setInputMethodHints(Qt::ImhUppercaseOnly);
    }
    // Locked while a request runs, so the code on screen stays the one that purchase() read at its
    // start.
    m_coupon->setEnabled(!m_busy);
    auto *label = new DezText(QStringLiteral("Affiliate coupon (optional)"), TextRole::labelSmall);
    auto *card = new GlassCard(kitColumn({label, m_coupon}, 6));
    card->setObjectName(QStringLiteral("billing-coupon-card"));
    // Qt hides a widget when it changes parent, so the reused field has to be shown again.
    m_coupon->show();
    return card;
}

// Fills in the card's texts and hands it callbacks instead of letting it reach into the page. A
// callback left empty means that action is not offered just now: all of them while a request runs,
// the quantity ones for a renewal, and choosing while payments are down.
QWidget *NativeTools::planCard(const QJsonObject &plan, const QJsonObject &data, bool desktop)
{
    QPointer self(this);
    const bool active = object(data.value(u"access")).value(u"active") == QJsonValue(true);
    const int base = std::max(1, bilWhole(object(plan.value(u"billing")).value(u"baseSlots"), bilWhole(plan.value(u"slots"), 1)));
    const int quantity = planQuantity(plan, data);
    // Only an explicit false turns payments off; a missing flag counts as ready.
    const bool paymentReady = data.value(u"paymentReady") != QJsonValue(false);
    MembershipPlanCard::Fields fields;
    fields.name = textValue(plan.value(u"name"));
    fields.description = textValue(plan.value(u"description"));
    const std::optional<double> cents = number(plan.value(u"price_cents"));
    // A missing price shows a dash, not a zero amount that could be read as free.
    fields.baseRate = cents ? money(*cents / 100) : QStringLiteral("—");
    fields.capacity = plan.value(u"slots").isDouble() ? slotCountLabel(plan.value(u"slots"))
                                                      : QStringLiteral("Account capacity is being checked");
    fields.renewing = active;
    fields.months = m_months;
    fields.slots = quantity;
    fields.buttonLabel = active ? QStringLiteral("Review renewal price")
                                : desktop ? QStringLiteral("Review plan price") : QStringLiteral("Review price & choose");
    // Gathers what the quote depends on into one text: the store, the owner, the whole plan,
    // months, quantity and renewal. The same inputs give the same key, while going from 3 to 6
    // months, or to another account, gives a new one.
    fields.quoteKey = QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue(QString::number(quintptr(m_store.data()))),
                                                                 data.value(u"ownerId"), QJsonValue(plan), QJsonValue(m_months),
                                                                 QJsonValue(quantity), QJsonValue(active)})
                                            .toJson(QJsonDocument::Compact));
    // The preview never carries the coupon; only the purchase's own quote does.
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("quote")},
                           {QStringLiteral("kind"), QStringLiteral("subscription")},
                           {QStringLiteral("planId"), plan.value(u"id")},
                           {QStringLiteral("months"), m_months},
                           {QStringLiteral("quantity"), quantity}};
    // The card may ask for its quote after the store is gone, so the lambda holds a guarded
    // pointer and answers with a 401 error instead of using a dead store. It has no co_await of
    // its own, so that error is thrown at the call, not when the task is awaited.
    QPointer<DezStore> store(m_store);
    fields.quote = [store, body]() -> QCoro::Task<QJsonObject> {
        if (!store)
            throw DezApiError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
        return store->api()->post(kBilPath, body);
    };
    // A rebuild replaces the card whose control was just pressed, so it waits for the next turn of
    // the event loop, when the card's handler has returned. With the page as the timer's context,
    // nothing runs once the page is destroyed.
    const auto rebuildSoon = [self] {
        QTimer::singleShot(0, self, [self] {
            if (self)
                self->rebuild(true);
        });
    };
    if (!m_busy) {
        fields.onMonths = [self, rebuildSoon](int months) {
            if (!self)
                return;
            self->m_months = months;
            rebuildSoon();
        };
        // Compares the stored choice with the base, so the minus disappears at the plan's minimum:
        // with a base of 2 and a choice of 3, one press gives 2 and the rebuilt card has no minus.
        if (!active && m_quantity > base)
            fields.onFewer = [self, rebuildSoon] {
                if (!self)
                    return;
                self->m_quantity = std::max(1, self->m_quantity - 1);
                rebuildSoon();
            };
        if (!active && m_quantity < kBilMostSlots)
            fields.onMore = [self, quantity, rebuildSoon] {
                if (!self)
                    return;
                // Counts on from the quantity shown, not from m_quantity. With a base of 3 and
                // m_quantity still 1 the card shows 3; adding to m_quantity would give 2, which
                // planQuantity lifts back to 3, and the press would seem to do nothing.
                self->m_quantity = std::min(kBilMostSlots, quantity + 1);
                rebuildSoon();
            };
        if (paymentReady)
            fields.onChoose = [self, plan, quantity] {
                // Plan and quantity are the ones this card was built with, while the months are
                // read from the page at the moment of the press.
                if (self)
                    startDetached(purchase(self, plan, QStringLiteral("subscription"), self->m_months, quantity)); // its outcome is the notice
            };
    }
    auto *card = new MembershipPlanCard(std::move(fields));
    card->setObjectName(QStringLiteral("plan:") + textValue(plan.value(u"id"), QString()));
    return card;
}

QWidget *NativeTools::extraSlotCard(const QJsonObject &data, bool desktop)
{
    QPointer self(this);
    const QJsonObject current = object(object(data.value(u"access")).value(u"plan"));
    const QJsonValue slots = current.value(u"slots");
    // Kept apart from the count itself, because have is 0 both for a plan with no slots and for
    // one whose count did not arrive; the desktop texts need to tell these apart.
    const bool known = number(slots).has_value();
    const int have = bilWhole(slots, 0);
    auto *review = bilButton(QStringLiteral("Review extra slot price"), "billing-extra-slot");
    // At 99 slots one more can still be bought, at 100 the button is off. The desktop card also
    // waits until the present count is known.
    review->setEnabled(!m_busy && data.value(u"paymentReady") != QJsonValue(false) && (!desktop || known)
                       && have < kBilMostSlots);
    connect(review, &QPushButton::clicked, this, [self, current, have] {
        if (!self)
            return;
        // Uses the term in the plan's own billing, else one month, and not the month choice on the
        // page, which belongs to the plan cards.
        const int months = bilWhole(object(current.value(u"billing")).value(u"months"), 1);
        // The quantity sent is the new total, not the number added: an account with 3 slots asks
        // for 4, and the kind "slots" marks it as an addition.
        startDetached(purchase(self, current, QStringLiteral("slots"), months, have + 1)); // its outcome is the notice
    });
    QList<QWidget *> rows;
    if (desktop) {
        rows << new Eyebrow(QStringLiteral("Add capacity"))
             << bilLine(QStringLiteral("Room for another account."), TextRole::titleMedium, "billing-capacity-title")
             << bilLine(QStringLiteral("Add one slot for the remaining paid term. Dez calculates the prorated price before you pay."),
                        TextRole::bodySmall, "billing-capacity-text")
             << bilEvidence(QStringLiteral("Current capacity"),
                            known ? slotCountLabel(slots) : QStringLiteral("Awaiting plan details"), "billing-capacity-now")
             << bilEvidence(QStringLiteral("After adding one"),
                            known ? slotCountLabel(QJsonValue(have + 1)) : QStringLiteral("Awaiting plan details"),
                            "billing-capacity-after")
             << bilLine(QStringLiteral("A new slot does not connect MT5 or start a Bot. Add and approve the account, then complete its own setup."),
                        TextRole::bodySmall, "billing-capacity-note");
    } else {
        rows << new Eyebrow(QStringLiteral("Add account capacity"))
             << bilLine(QStringLiteral("Add one slot for the remaining paid term. Dez calculates the prorated price."),
                        TextRole::bodySmall, "billing-capacity-text");
    }
    rows << kitRow({review, kitStretch}, 8);
    auto *card = new GlassCard(kitColumn(rows, 8));
    card->setObjectName(QStringLiteral("billing-capacity"));
    return card;
}

// Only starts the reads and returns at once. The store, key and path are passed as values, so the
// reload needs nothing from the page afterwards.
void NativeTools::refreshAccess()
{
    if (!m_store)
        return;
    startDetached(reloadBilling(m_store, viewKey(), m_apiPath)); // failed reads live in their resources
}

QCoro::Task<> NativeTools::reloadBilling(QPointer<DezStore> store, QString key, QString api)
{
    // The store may be gone by the time this starts. No page member is used here, so the page may
    // close while the reads are under way.
    if (!store)
        co_return;
    DezLoadOptions options;
    options.force = true;
    // Together: each read runs on its own.
    auto page = store->load(key, api, options);
    auto billing = store->load(kBilStoreKey, kBilPath, options);
    auto slots = store->load(kBilSlotsKey, kBilSlotsApi, options);
    // The order of waiting does not matter; the reload is over when the slowest of the three reads
    // is.
    co_await std::move(page);
    co_await std::move(billing);
    co_await std::move(slots);
}

QWidget *NativeTools::billingSection(const QJsonObject &data)
{
    // The narrow layout below and desktopBilling show the same data and share the coupon, plan and
    // extra slot cards, so a new rule about what is offered has to go into both.
    if (nativeDesktop())
        return desktopBilling(data);
    QPointer self(this);
    const QJsonObject access = object(data.value(u"access"));
    const bool active = access.value(u"active") == QJsonValue(true);
    const QJsonObject current = object(access.value(u"plan"));
    auto [section, list] = bilSection();
    list->addWidget(new PageHeading(QStringLiteral("Plans & Billing"),
                                    QStringLiteral("Your membership, account capacity and saved receipts.")));
    list->addWidget(couponCard());
    // "slots" has two meanings here: in the plan it is the capacity, a number, while in the
    // billing answer it is the list of assigned slots, of which only the length is used.
    list->addWidget(new MembershipSummaryCard(active, textValue(current.value(u"name"), QStringLiteral("No active plan")),
                                              slotCountLabel(current.value(u"slots")),
                                              membershipDate(access.value(u"expiresAt")),
                                              int(objects(data.value(u"slots")).size())));
    auto *refresh = bilButton(QStringLiteral("Refresh access"), "billing-refresh", false);
    refresh->setIcon(glyphIcon(kBilRefreshGlyph, 18, QColor::fromRgba(0xFF2864ED), IconFont::material));
    refresh->setEnabled(!m_busy);
    connect(refresh, &QPushButton::clicked, this, [self] {
        if (self)
            self->refreshAccess();
    });
    list->addWidget(kitRow({refresh, kitStretch}, 8));
    if (active) {
        auto *card = setupCard();
        // paidReload raises m_generation after a payment, so this mark tells a setup card built
        // after it from one built before.
        card->setProperty("setupGeneration", m_generation);
        list->addWidget(card);
    }
    const QList<QJsonObject> plans = objects(data.value(u"plans"));
    // Shown only without an active membership, since a member is offered the current plan and does
    // not depend on this list.
    if (!active && std::none_of(plans.cbegin(), plans.cend(), bilPublished))
        list->addWidget(new GlassCard(bilLine(QStringLiteral("Plans are temporarily unavailable. Refresh before choosing membership. Your saved receipts are unchanged."),
                                              TextRole::bodyMedium, "billing-plans-unavailable")));
    // A member sees just the current plan, as a renewal; everyone else, and a member whose plan
    // details are missing, sees the full list. The published check in the loop applies to the
    // current plan as well.
    const QList<QJsonObject> offered = active && !current.isEmpty() ? QList<QJsonObject>{current} : plans;
    for (const QJsonObject &plan : offered) {
        if (bilPublished(plan))
            list->addWidget(planCard(plan, data, false));
    }
    list->addWidget(bilLine(kBilExpiryNote, TextRole::bodySmall, "billing-expiry-note"));
    // An added slot runs for the rest of a paid term, so it needs both an active membership and a
    // known plan.
    if (active && !current.isEmpty())
        list->addWidget(extraSlotCard(data, false));
    list->addWidget(new Eyebrow(QStringLiteral("Payment history")));
    list->addWidget(receiptCards(data));
    return section;
}

QWidget *NativeTools::desktopBilling(const QJsonObject &data)
{
    const QJsonObject access = object(data.value(u"access"));
    const bool active = access.value(u"active") == QJsonValue(true);
    const QJsonObject current = object(access.value(u"plan"));
    auto [section, list] = bilSection();
    list->addWidget(new DesktopPageIntro(QStringLiteral("Membership, made clear."),
                                         QStringLiteral("Your access, account capacity and payment receipts in one place.")));
    list->addWidget(couponCard());
    const QString assigned = QString::number(objects(data.value(u"slots")).size()) + QStringLiteral(" assigned");
    QString capacity;
    // Without a readable count, a member sees that it is still being checked, because "0 slots"
    // would wrongly say the capacity is gone; without a membership, zero is the plain answer.
    if (!number(current.value(u"slots")))
        capacity = active ? QStringLiteral("Checking plan details") : QStringLiteral("0 slots");
    else
        capacity = slotCountLabel(current.value(u"slots"));
    const QJsonValue expiresAt = access.value(u"expiresAt");
    QString expires = QStringLiteral("—");
    // Keeps the part of the text before the first " · "; a text without that separator stays
    // whole.
    if (!expiresAt.isUndefined() && !expiresAt.isNull())
        expires = membershipDate(expiresAt).section(QStringLiteral(" · "), 0, 0);
    auto *plan = new DesktopSummary(QStringLiteral("Current membership"), textValue(current.value(u"name"), QStringLiteral("No active plan")),
                                    active ? QStringLiteral("Active membership")
                                           : QStringLiteral("Referral approval and payment are separate steps"));
    plan->setObjectName(QStringLiteral("billing-current"));
    auto *room = new DesktopSummary(QStringLiteral("Account capacity"), capacity, assigned);
    room->setObjectName(QStringLiteral("billing-capacity-summary"));
    auto *ends = new DesktopSummary(QStringLiteral("Membership expires"), expires, QStringLiteral("Renewal is manual · no automatic charge"));
    ends->setObjectName(QStringLiteral("billing-expires"));
    list->addWidget(new StudioCardGrid({plan, room, ends}, 210, 3));
    if (active)
        list->addWidget(setupCard());
    // Tests for an explicit false, the same condition on which planCard withholds its choose
    // action, so the notice and the inactive cards appear together.
    if (data.value(u"paymentReady") == QJsonValue(false))
        list->addWidget(new GlassCard(bilLine(QStringLiteral("Payments are temporarily unavailable. Existing membership and receipts stay saved."),
                                              TextRole::bodyMedium, "billing-payments-unavailable")));
    QList<QWidget *> cards;
    const QList<QJsonObject> offered = active && !current.isEmpty() ? QList<QJsonObject>{current} : objects(data.value(u"plans"));
    for (const QJsonObject &offer : offered) {
        if (bilPublished(offer))
            cards << planCard(offer, data, true);
    }
    if (active && !current.isEmpty())
        cards << extraSlotCard(data, true);
    // With no published plan and no extra slot card there is nothing to lay out, so the grid is
    // left out.
    if (!cards.isEmpty())
        list->addWidget(new StudioCardGrid(cards, 340, 2));
    list->addWidget(bilLine(kBilExpiryNote, TextRole::bodySmall, "billing-expiry-note"));
    list->addWidget(receiptTable(data));
    return section;
}

// ---- the purchase

QCoro::Task<> NativeTools::purchase(QPointer<NativeTools> self, QJsonObject plan, QString kind, int months, int quantity)
{
    // Runs quote, confirmation and checkout in turn. It works on a guarded pointer and on
    // parameters held by value, because the page can be closed at every wait; self is checked
    // again before each use that follows one. The busy flag stops a second purchase from starting
    // during the quote, and a preview store buys nothing.
    if (!self || self->m_busy || !self->m_store || self->m_store->preview())
        co_return;
    if (QWidget *focused = QApplication::focusWidget())
        focused->clearFocus();
    // Read before the first wait, so the quote and the checkout use the same code whatever is
    // typed later: " spring10 " becomes "SPRING10".
    const QString coupon = self->m_coupon ? self->m_coupon->text().trimmed().toUpper() : QString();
    // The quote and the checkout are both built from these fields, so what is ordered matches what
    // was priced; they differ only in the action and the quoted amount.
    QJsonObject fields{{QStringLiteral("kind"), kind},
                       {QStringLiteral("planId"), plan.value(u"id")},
                       {QStringLiteral("months"), months},
                       {QStringLiteral("quantity"), quantity}};
    if (!coupon.isEmpty())
        fields.insert(QStringLiteral("coupon"), coupon);
    QPointer<DezStore> store = self->m_store;
    // Set before the rebuild, which reads it: the new cards come without callbacks and the buttons
    // are disabled while the quote is being fetched.
    self->m_busy = true;
    self->m_notice.reset();
    self->rebuild(true);
    QJsonObject quoteBody = fields;
    quoteBody.insert(QStringLiteral("action"), QStringLiteral("quote"));
    QJsonObject quote;
    // C++ does not allow co_await inside a catch handler, and a 401 must be followed by an awaited
    // clearSession. So the handler only stores the exception, and it is sorted out below.
    std::exception_ptr failure;
    try {
        auto asking = store->api()->post(kBilPath, quoteBody);
        quote = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QString sentence;
        bool signedOut = false;
        try {
            // Thrown again just to pick the sentence by type: the server's own message, the
            // sentence a Failure carries, or a general one for any other std::exception.
            std::rethrow_exception(failure);
        } catch (const DezApiError &error) {
            sentence = error.message();
            signedOut = error.status() == 401;
        } catch (const Failure &error) {
            sentence = error.sentence();
        } catch (const std::exception &) {
            sentence = QStringLiteral("Dez could not complete this request. Please try again.");
        }
        // Depends on the store, not on the page, so the refused session is cleared even when the
        // page was closed while the quote was running.
        if (signedOut && store) {
            try {
                auto clearing = store->clearSession();
                co_await std::move(clearing);
            } catch (const std::exception &) {
                // The session is gone on this device either way; the notice tells the quote's failure.
            }
        }
        // Clearing the session is one more wait during which the page may have gone.
        if (!self)
            co_return;
        self->m_notice = sentence;
        self->m_busy = false;
        self->rebuild(true);
        co_return;
    }
    if (!self)
        co_return;
    // The quote is finished, so the rebuild on either path below brings back working cards, also
    // behind the confirmation dialog.
    self->m_busy = false;
    const QJsonValue amount = quote.value(u"amount");
    // Without an accepted amount there is neither a confirmation nor a checkout, so nobody is
    // asked to agree to a missing price.
    if (!acceptedQuoteAmount(amount)) {
        self->m_notice = kBilPriceRequired;
        self->rebuild(true);
        co_return;
    }
    self->rebuild(true);
    QStringList lines;
    lines << textValue(plan.value(u"name")) + QStringLiteral(" · ") + bilCents(amount);
    // For 3 months and 2 slots this reads "3 months · 2 total slots."; only the single month needs
    // its own form.
    lines << (months == 1 ? QStringLiteral("1 month · ") : QString::number(months) + QStringLiteral(" months · "))
                 + QString::number(quantity) + QStringLiteral(" total slots.");
    lines << QStringLiteral("Savings ") + bilCents(quote.value(u"savings")) + u'.';
    const QJsonValue discount = object(quote.value(u"affiliate")).value(u"discountCents");
    // Left out when the quote has no discount; a discount of 0 still gets its line.
    if (!discount.isUndefined() && !discount.isNull())
        lines << QStringLiteral("Affiliate discount ") + bilCents(discount) + u'.';
    lines << QString() << QStringLiteral("Continue to the secure payment provider. Access begins after payment is verified.");
    auto asking = confirmAction(self, QStringLiteral("Review membership"), lines.join(u'\n'), QStringLiteral("Continue to payment"));
    const bool confirmed = co_await std::move(asking);
    // A declined dialog or a closed page ends here, before a checkout has been sent.
    if (!confirmed || !self)
        co_return;
    QJsonObject checkoutBody = fields;
    checkoutBody.insert(QStringLiteral("action"), QStringLiteral("checkout"));
    // Sends the very amount the user has just agreed to, as the quote gave it.
    checkoutBody.insert(QStringLiteral("quotedAmount"), amount);
    // toInteger gives 0 for a number with a fraction, so this conversion relies on
    // acceptedQuoteAmount having let the amount through first.
    const qint64 quoted = amount.toInteger();
    ActionOptions options;
    // The payment's cents are checked as the server wrote them: 2990.0 is not a whole number of cents.
    auto tokens = std::make_shared<JsonNumberTokens>();
    // The runner and the callback share one object: the runner is given it here, and the callback
    // reads it once an answer is accepted. Shared ownership keeps it alive for both.
    options.numberTokens = tokens;
    // The tokens are read only when the answer is in, not when the lambda is made, and
    // acceptCheckout takes its own copy, so it can suspend without depending on this lambda.
    options.onAccepted = [self, quoted, tokens](QJsonObject answer) {
        return acceptCheckout(self, std::move(answer), quoted, *tokens);
    };
    auto sending = run(self, kBilPath, checkoutBody, options);
    co_await std::move(sending);
}

QCoro::Task<> NativeTools::acceptCheckout(QPointer<NativeTools> self, QJsonObject answer, qint64 quotedAmount,
                                          JsonNumberTokens tokens)
{
    // The answer decides the way on: this provider's payment is shown in a dialog inside the app,
    // every other one through a link in the browser.
    if (answer.value(u"provider") == QJsonValue(QStringLiteral("vrin"))) {
        const std::optional<MembershipPayment> payment = MembershipPayment::fromCheckout(answer, quotedAmount, tokens);
        // Thrown instead of set as a notice, so the failure leaves through the task handed to the
        // runner. It comes before the page check, so a closed page does not turn an unreadable
        // payment into a success.
        if (!payment)
            throw DezApiError(kBilPaymentUnverified, 0);
        if (self)
            self->showMembershipPayment(*payment); // not waited for: the request ends while the dialog shows
        co_return;
    }
    // A missing link arrives as an empty address; checkout() examines the address before anything
    // is opened.
    auto opening = checkout(self, textValue(answer.value(u"url"), QString()));
    co_await std::move(opening);
}

QCoro::Task<> NativeTools::checkout(QPointer<NativeTools> self, QString address)
{
    // Strict mode makes a malformed address invalid instead of repairing it, so the host check
    // judges the address as it was written. New checkouts and links from saved receipts both pass
    // through here.
    const QUrl url(address, QUrl::StrictMode);
    if (!BillingCheckoutHost::allows(url)) {
        if (self) {
            self->m_notice = kBilLinkUnverified;
            self->rebuild(true);
        }
        co_return;
    }
    bool opened = false;
    try {
        // A slow launcher may still bring the browser up after the limit, so false means "not
        // confirmed" and not "did not open", which is why the notice warns against paying twice.
        auto opening = withTimeLimit(urlLauncher().open(url), kBilBrowserLimitMs);
        opened = co_await std::move(opening);
    } catch (const std::exception &) {
        opened = false; // a launcher that failed or took too long is no opened browser
    }
    // An opened browser needs no message, and without a page there is nowhere to show one.
    if (opened || !self)
        co_return;
    self->m_notice = kBilBrowserUnconfirmed;
    self->showSnack(kBilBrowserUnconfirmed, 4000);
    self->rebuild(true);
}

void NativeTools::showMembershipPayment(const MembershipPayment &payment)
{
    if (!m_store)
        return;
    QPointer self(this);
    QPointer<DezStore> store(m_store);
    const std::shared_ptr<Resource> view = m_store->resource(viewKey());
    // Starts from the device's time and is corrected to the server's where possible, because a
    // wrong device clock would misjudge the payment's expiry.
    qint64 base = deviceNowMillis();
    if (view && view->data()) {
        const std::optional<double> serverTime = number(view->data()->value(u"serverTime"));
        if (serverTime && std::isfinite(*serverTime)) {
            const std::optional<QDateTime> loaded = view->loadedAt();
            // Adds the gap between server and device as it was when the view loaded. With the
            // device now at 1000000, a load at 940000 and a serverTime of 945000, the base is
            // 1005000. Without a load time, the base is practically serverTime itself.
            base += qint64(*serverTime) - (loaded ? loaded->toMSecsSinceEpoch() : deviceNowMillis());
        }
    }
    // Elapsed time is added to the base instead of reading the device clock again, so changing
    // that clock while the dialog is open does not move the countdown. It is shared because copies
    // of the clock function must all use the same timer.
    auto watch = std::make_shared<QElapsedTimer>();
    watch->start();
    MembershipPaymentDialog::Clock clock = [base, watch] { return base + watch->elapsed(); };
    // Copies the invoice id now, since payment is only a reference and the dialog's checks run
    // after this method has returned.
    const QJsonObject verify{{QStringLiteral("action"), QStringLiteral("verify")}, {QStringLiteral("id"), payment.invoiceId}};
    MembershipPaymentDialog::Check check = [store, verify]() -> QCoro::Task<QJsonObject> {
        if (!store)
            throw DezApiError(QStringLiteral("Please sign in to Kelvaro Dez."), 401);
        return store->api()->post(kBilPath, verify);
    };
    // Holds guarded pointers to both, as the dialog belongs to the window and can report the
    // payment after this page or its store has gone.
    auto paid = [self, store] { startDetached(paidReload(self, store)); }; // failed reads live in their resources
    MembershipPaymentDialog::showFor(window(), payment, std::move(clock), std::move(check), std::move(paid));
}

QCoro::Task<> NativeTools::paidReload(QPointer<NativeTools> self, QPointer<DezStore> store)
{
    // The store that took the payment must still be the page's store; after a change of account
    // the payment is no concern of what is now shown.
    if (!self || !store || self->m_store != store)
        co_return;
    auto reading = reloadBilling(store, self->viewKey(), self->m_apiPath);
    co_await std::move(reading);
    // Asked again, because the page, the store or the account can change while the reads are under
    // way.
    if (self && store && self->m_store == store) {
        // Raised before the rebuild so that the setup card built in it carries the new number.
        ++self->m_generation;
        self->rebuild(true);
    }
}

// ---- the receipts

QPushButton *NativeTools::savedPaymentButton(const QJsonObject &invoice, const QJsonObject &data, std::function<void()> beforeOpen)
{
    QPointer self(this);
    std::optional<MembershipPayment> payment;
    const bool vrin = invoice.value(u"provider") == QJsonValue(QStringLiteral("vrin"));
    // Read while the button is built, so the same result decides whether it is enabled and is what
    // the press opens.
    if (vrin)
        payment = MembershipPayment::fromReceipt(invoice);
    const QString address = textValue(invoice.value(u"checkout_url"), QString());
    // A missing expiry becomes 0, which is never later than now, so such an invoice cannot be
    // opened.
    const qint64 expires = qint64(number(invoice.value(u"expires_at")).value_or(0));
    // For this provider the receipt must have been read and still be pending; the others need only
    // a link. An unreadable receipt therefore leaves the button off, and the press never falls
    // through to checkout() with it.
    const bool usable = vrin ? payment && payment->status == u"pending" : !address.isEmpty();
    auto *open = bilButton(QStringLiteral("Open payment"), "receipt-open", false);
    open->setEnabled(!m_busy && expires > bilNow(data) && usable);
    connect(open, &QPushButton::clicked, this, [self, payment, address, beforeOpen] {
        // Runs first, so that the receipt dialog is closed before the payment appears. That dialog
        // holds this very button, but Qt deletes a closed dialog later, not inside close(), so the
        // handler can go on.
        if (beforeOpen)
            beforeOpen();
        if (!self)
            return;
        if (payment)
            self->showMembershipPayment(*payment);
        else
            startDetached(checkout(self, address)); // its outcome is the notice
    });
    return open;
}

// The payment dialog asks the server with the same "verify" body, but keeps the answer to itself;
// this route is for a check made from a receipt.
void NativeTools::checkPayment(const QString &invoiceId)
{
    const QJsonObject body{{QStringLiteral("action"), QStringLiteral("verify")}, {QStringLiteral("id"), invoiceId}};
    startDetached(send(QPointer(this), kBilPath, body)); // the runner's notice tells the outcome
}

QWidget *NativeTools::receiptCards(const QJsonObject &data)
{
    QPointer self(this);
    // Taken once for the whole list, so all the receipts are labelled against the same moment.
    const qint64 now = bilNow(data);
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("billing-receipts"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    for (const QJsonObject &invoice : objects(data.value(u"invoices"))) {
        const QJsonObject plan = invoicePlan(invoice);
        const QString id = textValue(invoice.value(u"id"), QString());
        QList<QWidget *> rows;
        rows << bilLine(bilCents(invoice.value(u"amount_cents")), TextRole::headlineSmall, "receipt-amount")
             << bilLine(textValue(plan.value(u"name"), QStringLiteral("Membership purchase")), TextRole::titleSmall, "receipt-plan")
             << kitRow({new Pill(bilStatusLabel(invoice, now, false), QColor::fromRgba(0xFF2864ED)), kitStretch}, 8)
             << bilLine(QStringLiteral("Created ") + membershipDate(invoice.value(u"created_at")), TextRole::bodySmall, "receipt-created");
        if (bilHasPaidAt(invoice))
            rows << bilLine(QStringLiteral("Payment confirmed ") + membershipDate(invoice.value(u"paid_at")), TextRole::bodySmall,
                            "receipt-paid");
        rows << bilLine(QStringLiteral("Purchase: ") + bilKindLabel(invoice) + QStringLiteral(" · ") + bilSlotsAsTheyCome(plan)
                            + QStringLiteral(" total slots"),
                        TextRole::bodySmall, "receipt-purchase");
        const QString message = textValue(invoice.value(u"message"), QString());
        if (!message.isEmpty())
            rows << bilLine(message, TextRole::bodySmall, "receipt-message");
        // Which receipts are unfolded is kept on the page by invoice id, because the cards
        // themselves are made anew at every rebuild.
        const bool detailsOpen = m_receiptOpen.contains(id);
        auto *toggle = bilButton((detailsOpen ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + QStringLiteral("Receipt details"),
                                 "receipt-details-toggle", false);
        toggle->setFlat(true);
        connect(toggle, &QPushButton::clicked, this, [self, id] {
            if (!self)
                return;
            // remove() tells whether the id was there: if so the receipt is now folded, otherwise
            // it is added and unfolds.
            if (!self->m_receiptOpen.remove(id))
                self->m_receiptOpen.insert(id);
            // Put off until the click has been handled, as the rebuild replaces the button that
            // was clicked.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->rebuild(true);
            });
        });
        rows << kitRow({toggle, kitStretch}, 8);
        if (detailsOpen)
            rows << bilSelectable(QStringLiteral("Invoice ") + id, "receipt-invoice")
                 << bilLine(QStringLiteral("USD · Cambodia time (UTC+7)"), TextRole::bodySmall, "receipt-zone");
        // Paid, test and still-being-created invoices get neither button, since there is nothing
        // to open or check.
        if (bilOpenInvoice(invoice)) {
            auto *check = bilButton(QStringLiteral("Check payment"), "receipt-check", false);
            check->setEnabled(!m_busy);
            connect(check, &QPushButton::clicked, this, [self, id] {
                if (self)
                    self->checkPayment(id);
            });
            // No step before opening is passed, because a card on the page has no dialog to close
            // first.
            rows << kitRow({savedPaymentButton(invoice, data, {}), check, kitStretch}, 8);
        }
        auto *card = new GlassCard(kitColumn(rows, 6));
        card->setObjectName(QStringLiteral("receipt:") + id);
        column->addWidget(card);
    }
    return box;
}

QWidget *NativeTools::receiptTable(const QJsonObject &data)
{
    QPointer self(this);
    const qint64 now = bilNow(data);
    const QList<QJsonObject> invoices = objects(data.value(u"invoices"));
    QList<QWidget *> rows;
    rows << bilLine(QStringLiteral("Payment history"), TextRole::titleMedium, "receipts-title")
         << bilLine(QStringLiteral("Only verified receipts change your paid access."), TextRole::bodySmall, "receipts-note");
    if (invoices.isEmpty()) {
        rows << bilLine(QStringLiteral("No payment receipts yet."), TextRole::bodyMedium, "receipts-empty");
    } else {
        auto *table = new QWidget;
        table->setObjectName(QStringLiteral("receipts-table"));
        auto *grid = new QGridLayout(table);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(10);
        const QStringList heads{QStringLiteral("Date"), QStringLiteral("Purchase"), QStringLiteral("Amount"), QStringLiteral("Status"),
                                QStringLiteral("Receipt")};
        for (int c = 0; c < heads.size(); ++c) {
            auto *head = new DezText(heads.at(c), TextRole::labelSmall);
            head->setMuted(true);
            // Only the amount column is aligned right, in the head as in the rows below, so the
            // figures line up under their title.
            grid->addWidget(head, 0, c, c == 2 ? Qt::AlignRight : Qt::AlignLeft);
        }
        // Row 0 holds the column heads.
        int r = 1;
        for (const QJsonObject &invoice : invoices) {
            const QJsonObject plan = invoicePlan(invoice);
            const QJsonValue name = plan.value(u"name");
            // Falls back to this wording when the plan has no name, an empty one, or one that is
            // neither text nor a finite number.
            QString purchase = QStringLiteral("Membership purchase");
            if (name.isString() && !name.toString().isEmpty())
                purchase = name.toString();
            else if (name.isDouble() && std::isfinite(name.toDouble()))
                purchase = textValue(name);
            grid->addWidget(bilLine(membershipDate(invoice.value(u"created_at")), TextRole::bodySmall, "receipt-date"), r, 0);
            grid->addWidget(kitColumn({bilLine(purchase, TextRole::bodyMedium, "receipt-purchase"),
                                       bilLine(bilKindLabel(invoice), TextRole::bodySmall, "receipt-kind")},
                                      2),
                            r, 1);
            grid->addWidget(bilLine(bilCents(invoice.value(u"amount_cents")), TextRole::bodyMedium, "receipt-amount"), r, 2,
                            Qt::AlignRight);
            grid->addWidget(new Pill(bilStatusLabel(invoice, now, true), QColor::fromRgba(0xFF2864ED)), r, 3, Qt::AlignLeft);
            auto *details = bilButton(QStringLiteral("Details"), "receipt-details", false);
            // Captures copies of the invoice and the answer, because the click comes long after
            // the loop's references have ended; Qt's JSON objects share their data, so the copies
            // are cheap.
            connect(details, &QPushButton::clicked, this, [self, invoice, data] {
                if (self)
                    self->showReceipt(invoice, data);
            });
            grid->addWidget(details, r, 4, Qt::AlignLeft);
            ++r;
        }
        // All spare width goes to the purchase column, the one with the longest texts; the others
        // keep their natural width.
        grid->setColumnStretch(1, 1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("receipts-scroll"));
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(table);
        // There is no vertical bar, so the area has to be tall enough for every row. The height is
        // therefore measured after the table has been filled.
        scroll->setMinimumHeight(table->sizeHint().height() + 16);
        rows << scroll;
    }
    auto *card = new GlassCard(kitColumn(rows, 10));
    card->setObjectName(QStringLiteral("billing-receipts"));
    return card;
}

void NativeTools::showReceipt(const QJsonObject &invoice, const QJsonObject &data)
{
    QPointer self(this);
    const qint64 now = bilNow(data);
    const QJsonObject plan = invoicePlan(invoice);
    const QString id = textValue(invoice.value(u"id"), QString());
    // Belongs to the window and not to the page, so a rebuild or a closed page leaves it standing.
    // That is why its handlers check the page and the dialog separately.
    auto *dialog = new QDialog(window());
    dialog->setObjectName(QStringLiteral("receipt-dialog"));
    dialog->setWindowTitle(QStringLiteral("Payment receipt"));
    // The dialog deletes itself once closed, and the guarded pointer below then turns null instead
    // of dangling.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFixedWidth(480);
    QPointer<QDialog> held(dialog);
    QList<QWidget *> rows;
    rows << bilLine(QStringLiteral("Payment receipt"), TextRole::titleLarge, "receipt-title")
         << bilLine(bilCents(invoice.value(u"amount_cents")), TextRole::headlineSmall, "receipt-amount")
         << kitRow({new Pill(bilStatusLabel(invoice, now, false), QColor::fromRgba(0xFF2864ED)), kitStretch}, 8);
    // This one kind has a fixed description; the others are described by their plan's name and
    // slot count.
    const QString purchase = invoice.value(u"kind") == QJsonValue(QStringLiteral("duzir-adod-uvoruv"))
                                 ? QStringLiteral("Order Flow Studio · 30-day member add-on")
                                 : textValue(plan.value(u"name"), QStringLiteral("Membership")) + QStringLiteral(" · ")
                                       + bilSlotsAsTheyCome(plan) + QStringLiteral(" total slots");
    rows << bilEvidence(QStringLiteral("Purchase"), purchase, "receipt-purchase")
         << bilEvidence(QStringLiteral("Created"), membershipDate(invoice.value(u"created_at")), "receipt-created");
    if (bilHasPaidAt(invoice))
        rows << bilEvidence(QStringLiteral("Payment confirmed"), membershipDate(invoice.value(u"paid_at")), "receipt-paid");
    rows << bilSelectable(QStringLiteral("Invoice ") + id, "receipt-invoice")
         << bilLine(QStringLiteral("USD · Cambodia time (UTC+7)"), TextRole::bodySmall, "receipt-zone");
    const QString message = textValue(invoice.value(u"message"), QString());
    if (!message.isEmpty())
        rows << bilLine(message, TextRole::bodySmall, "receipt-message");
    auto *content = kitColumn(rows, 8);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(content);
    QList<QWidget *> buttons;
    if (bilOpenInvoice(invoice)) {
        // Closes the receipt before the payment opens, so that the two dialogs do not lie over
        // each other.
        buttons << savedPaymentButton(invoice, data, [held] {
            if (held)
                held->close();
        });
        auto *check = bilButton(QStringLiteral("Check payment"), "receipt-check", false);
        // Fixed when the dialog opens; a request that starts or ends later does not change it.
        check->setEnabled(!m_busy);
        connect(check, &QPushButton::clicked, dialog, [self, held, id] {
            // Closed first, because the outcome is told by the notice on the page behind the
            // dialog.
            if (held)
                held->close();
            if (self)
                self->checkPayment(id);
        });
        buttons << check;
    }
    auto *close = bilButton(QStringLiteral("Close"), "receipt-close");
    connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    buttons << close;
    auto *layout = new QVBoxLayout(dialog);
    layout->addWidget(scroll, 1);
    layout->addWidget(kitRow(KitItems(buttons) << kitStretch, 8));
    // Fits the height to the content plus 120 for the buttons and margins, up to 640: content of
    // 300 gives 420, while content of 600 gives 640 and scrolls.
    dialog->resize(480, std::min(640, content->sizeHint().height() + 120));
    // Blocks the window but returns at once, so no nested event loop runs here; everything the
    // handlers need later has been captured above.
    dialog->open();
}

} // namespace dez
