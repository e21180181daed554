/*
 * Verifies one payment receipt with the server and shows where it stands. The first show, the
 * retry timer and the check button all lead into check(), whose coroutine posts the invoice id,
 * turns the answer into the paid, error and loading fields and lets refresh() redraw the page from
 * them. A paid billing receipt also goes through refreshMembership() before the check ends. The
 * coroutines hold the page through a QPointer and look again after waiting whether it still
 * exists, is open and belongs to the current workspace.
 */
#include "kelvaro_workspace/ui/shop/payment_return_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <vector>

namespace dez {

const QString PaymentReturnPage::kReopenToCheck = QStringLiteral("Reopen your signed-in workspace to check this receipt.");
const QString PaymentReturnPage::kReopenToRefresh =
    QStringLiteral("Reopen your signed-in workspace to refresh this receipt.");
const QString PaymentReturnPage::kRefreshFailed = QStringLiteral(
    "Your receipt is verified, but your membership could not refresh. Check again; you do not need to pay again.");

namespace {

const QString kBillingPath = QStringLiteral("/api/billing");
const QString kBillingView = QStringLiteral("billing");
// A second store key for the same path as kBillingView; after a payment both views must show the
// new membership.
const QString kToolsBillingView = QStringLiteral("tools:/api/billing");

constexpr char32_t kCheckMark = 0xE86C; // check_circle
constexpr char32_t kReceiptMark = 0xE8B0; // receipt

} // namespace

// A turning arc while a check runs; it turns only while shown.
class PaymentSpinner : public QWidget {
public:
    explicit PaymentSpinner(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(40, 40);
        m_turn.setInterval(16);
        connect(&m_turn, &QTimer::timeout, this, [this] {
            // Six degrees per 16 ms tick makes a full turn in 60 ticks, just under a second.
            m_angle = (m_angle + 6) % 360;
            update();
        });
    }

protected:
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(dezTone(this, argb(tone::accentBlue)), 3.5, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts sixteenths of a degree anticlockwise, so the negated start turns the arc
        // clockwise, and 270 * 16 leaves a quarter of the ring open. The inset of 4 keeps the 3.5
        // wide stroke inside the widget.
        painter.drawArc(QRectF(rect()).adjusted(4, 4, -4, -4), -m_angle * 16, 270 * 16);
    }

private:
    QTimer m_turn;
    int m_angle = 0;
};

PaymentReturnPage::PaymentReturnPage(StoreSource store, std::function<bool()> isCurrent, PaymentReturn receipt,
                                     std::function<void(const QString &)> onOpen, QWidget *parent)
    : QWidget(parent)
    , m_store(std::move(store))
    , m_isCurrent(std::move(isCurrent))
    , m_receipt(std::move(receipt))
    , m_onOpen(std::move(onOpen))
{
    setObjectName(QStringLiteral("payment-return-page"));
    // Fires once per start: runCheck() starts it again after an unpaid answer, so a slow answer
    // cannot pile up further checks.
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { startDetached(check()); });

    auto *title = new DezText(QStringLiteral("Payment status"), TextRole::titleLarge);
    title->setObjectName(QStringLiteral("payment-return-title"));
    title->setFit(DezText::Fit::elide);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_spinner = new PaymentSpinner(body);
    m_mark = new DezIcon(kReceiptMark, 40, IconFont::material, body);
    m_heading = new DezText(QString(), TextRole::titleMedium);
    m_heading->setObjectName(QStringLiteral("payment-return-heading"));
    m_text = new DezText(QString(), TextRole::bodyMedium);
    m_text->setObjectName(QStringLiteral("payment-return-text"));
    m_text->setMuted(true);
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_mark, 0, Qt::AlignHCenter);
    column->addWidget(m_heading);
    column->addWidget(m_text);

    // The destination changes just the label; the click opens /app/billing either way.
    m_main = new QPushButton(m_receipt.destination == u"billing" ? QStringLiteral("Open your purchase")
                                                                   : QStringLiteral("Back to membership"));
    m_main->setObjectName(QStringLiteral("payment-return-open"));
    setKitButtonLook(m_main, KitButtonLook::filled);
    connect(m_main, &QPushButton::clicked, this, [this] {
        if (m_onOpen)
            m_onOpen(QStringLiteral("/app/billing"));
    });
    m_again = new QPushButton(QStringLiteral("Check payment again"));
    m_again->setObjectName(QStringLiteral("payment-return-check"));
    setKitButtonLook(m_again, KitButtonLook::outlined);
    connect(m_again, &QPushButton::clicked, this, &PaymentReturnPage::checkAgain);
    m_back = new QPushButton(QStringLiteral("Back to Dez"));
    m_back->setObjectName(QStringLiteral("payment-return-back"));
    setKitButtonLook(m_back, KitButtonLook::text);
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    column->addSpacing(4);
    column->addWidget(m_main);
    column->addWidget(m_again);
    column->addWidget(m_back);

    auto *card = new GlassCard(body);
    card->setMaximumWidth(480);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(20, 16, 20, 20);
    page->setSpacing(16);
    page->addWidget(title);
    // Centred without an alignment flag, so the card's texts keep their height for its width.
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(card, 100);
    centre->addStretch(1);
    // Spare height is split 1 to 2, so the card sits above the middle: of 300 spare pixels, 100 go
    // above it and 200 below.
    page->addStretch(1);
    page->addLayout(centre);
    page->addStretch(2);
    // Needs the widgets made above. As m_loading starts true, the page already reads as checking
    // before its first show.
    refresh();
}

PaymentReturnPage::~PaymentReturnPage() = default;

void PaymentReturnPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // A check reports its own failures on the page.
    startDetached(check());
}

void PaymentReturnPage::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (!m_open)
        return;
    // Cleared first, so a second close event emits nothing and a check still waiting for its
    // answer ends without touching the page.
    m_open = false;
    m_retry.stop();
    Q_EMIT closed();
}

void PaymentReturnPage::checkAgain()
{
    // Starts a new series of automatic re-checks; the timer path leaves the count alone and so
    // runs out.
    m_attempts = 0;
    startDetached(check());
}

void PaymentReturnPage::ensureCurrent(const QString &sentence) const
{
    if (!m_isCurrent())
        throw DezApiError(sentence, 409);
}

QCoro::Task<> PaymentReturnPage::check()
{
    // The coroutine is static and gets a QPointer, because a bare this would dangle if the page
    // were deleted during a wait.
    return runCheck(QPointer(this));
}

QCoro::Task<> PaymentReturnPage::runCheck(QPointer<PaymentReturnPage> self)
{
    // Keeps the earlier verdict before m_paid is cleared for the loading state; if this check
    // fails before an answer, the catch below restores it. No null test is needed here, as a QCoro
    // task runs at once up to its first wait.
    bool result = self->m_paid;
    self->m_retry.stop();
    self->m_loading = true;
    self->m_paid = false;
    self->m_error.clear();
    self->refresh();
    // A fault that is not a Failure still gives the buttons back on its way out.
    const auto release = qScopeGuard([self] {
        // The normal endings clear m_loading themselves, which makes this a no-op after them.
        if (self && self->m_open && self->m_loading) {
            self->m_loading = false;
            self->refresh();
        }
    });
    auto gone = [&self] { return !self || !self->m_open; };
    try {
        self->ensureCurrent(kReopenToCheck);
        DezStore *store = co_await self->m_store();
        if (gone())
            co_return;
        self->ensureCurrent(kReopenToCheck);
        const QJsonObject body{{QStringLiteral("action"), self->m_receipt.action()},
                               {QStringLiteral("id"), self->m_receipt.invoice}};
        const QJsonObject answer = co_await store->api()->post(self->m_receipt.apiPath(), body);
        if (gone())
            co_return;
        self->ensureCurrent(kReopenToCheck);
        // Counts answers, not tries: a post that throws never gets here.
        ++self->m_attempts;
        // A missing or null state falls back to status, but a present state wins: pending in state
        // with paid in status is still unpaid.
        QJsonValue state = answer.value(u"state");
        if (state.isUndefined() || state.isNull())
            state = answer.value(u"status");
        // Replaces the earlier verdict, so from here on a failure is judged by this answer.
        result = state == QJsonValue(QStringLiteral("paid"));
        if (result && self->m_receipt.destination == u"billing")
            co_await refreshMembership(self);
        if (gone())
            co_return;
        self->ensureCurrent(kReopenToCheck);
    } catch (const Failure &failure) {
        if (gone())
            co_return;
        // With result true, either the membership refresh failed or an earlier check had verified
        // the receipt, so the page stays paid and shows kRefreshFailed instead of the failure's
        // own sentence. A workspace that is no longer current loses the verdict. No re-check is
        // scheduled on this path.
        self->m_paid = result && self->m_isCurrent();
        self->m_error = self->m_paid ? kRefreshFailed : failure.sentence();
        self->m_loading = false;
        self->refresh();
        co_return;
    }
    self->m_paid = result;
    self->m_loading = false;
    // Unpaid answers 1, 2 and 3 start the timer; the fourth does not, and then the check button is
    // the way on.
    if (!result && self->m_attempts < kMostAnswers)
        self->m_retry.start();
    self->refresh();
}

QCoro::Task<> PaymentReturnPage::refreshMembership(QPointer<PaymentReturnPage> self)
{
    QPointer<DezStore> store = co_await self->m_store();
    // Throwing is right even when the page is gone: the catch in runCheck() tests for that first
    // and returns quietly.
    if (!self || !store)
        throw DezApiError(kReopenToRefresh, 409);
    std::vector<QCoro::Task<>> joined;
    // Loads already running may have been sent before the payment was confirmed. They are awaited
    // first, so the forced read below goes out after them and brings newer data.
    for (const QString &key : {kBillingView, kToolsBillingView})
        if (store->resource(key)->loading())
            joined.push_back(store->load(key, kBillingPath)); // shares the load in flight
    for (auto &load : joined)
        co_await std::move(load);
    if (!self || !store)
        throw DezApiError(kReopenToRefresh, 409);
    const QJsonObject data = co_await store->readView(kBillingView, kBillingPath, true);
    if (!store)
        throw DezApiError(kReopenToRefresh, 409);
    // A failed read leaves its error on the resource; rethrowing it lets runCheck() show the
    // refresh as failed.
    if (const auto &error = store->resource(kBillingView)->error())
        throw *error;
    if (!self)
        throw DezApiError(kReopenToRefresh, 409);
    // The source may hand out another store by now. Data read from the old one is written only if
    // it is still the same store.
    DezStore *again = co_await self->m_store();
    if (!self || !self->m_open || !self->m_isCurrent() || !store || again != store.data())
        throw DezApiError(kReopenToRefresh, 409);
    // Fills the second view from the same answer, without another request.
    store->updateResource(kToolsBillingView, data);
}

void PaymentReturnPage::refresh()
{
    const bool billing = m_receipt.destination == u"billing";
    m_spinner->setVisible(m_loading);
    m_mark->setVisible(!m_loading);
    m_mark->setCodePoint(m_paid ? kCheckMark : kReceiptMark);
    m_mark->setColour(argb(m_paid ? tone::gainGreen : tone::accentBlue), true);
    QString heading;
    QString text;
    if (m_paid) {
        heading = QStringLiteral("Payment verified");
        text = !m_error.isEmpty() ? m_error
               : billing          ? QStringLiteral("Your payment is saved. Review your updated access in Dez.")
                                  : QStringLiteral("Your payment is saved and your balance is preserved. Contact support "
                                                   "if you need help with this receipt.");
    } else if (!m_error.isEmpty()) {
        heading = QStringLiteral("Couldn\u2019t verify yet");
        text = m_error;
    } else {
        heading = QStringLiteral("Waiting for payment confirmation");
        text = QStringLiteral(
            "Your invoice is saved. We\u2019ll check the bank receipt; you do not need to pay again.");
    }
    // Replaces the heading alone; runCheck() has cleared m_paid and m_error by then, so the text
    // below is the waiting one.
    if (m_loading)
        heading = QStringLiteral("Checking your payment");
    m_heading->setText(heading);
    m_text->setText(text);
    // Verified but not refreshed keeps this button disabled, since the membership view may be out
    // of date; the check button stays visible for that case.
    m_main->setEnabled(!m_loading && !(m_paid && !m_error.isEmpty()));
    m_again->setVisible(!m_paid || !m_error.isEmpty());
    m_again->setEnabled(!m_loading);
}

} // namespace dez

#include "moc_payment_return_page.cpp"
