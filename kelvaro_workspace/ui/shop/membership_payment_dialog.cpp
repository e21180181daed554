/*
 * Shows one KHQR payment and follows its status until it settles. The constructor builds the
 * widgets once; after that, handlers change m_status, m_message, m_checking or m_opening and call
 * refresh(), which works out the whole view from these and the clock. The poll timer, the check
 * button and a return to the foreground lead into runCheck(), while the page button leads into
 * runOpen(). Both are coroutines that can outlive the dialog, so they hold a QPointer and test it
 * and m_open after waiting. leave() ends the timers and the lifecycle connection on closing or
 * destruction.
 */
#include "kelvaro_workspace/ui/shop/membership_payment_dialog.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "platform/url_launcher.h"
#include "kelvaro_workspace/ui/shop/qr_code_image.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

// kNotConfirmed answers a manual check that came back pending without a message of its own.
// kUnavailable answers a manual check that failed or brought an unknown status. Timer checks set
// neither.
const QString MembershipPaymentDialog::kNotConfirmed = QStringLiteral("ABA has not confirmed this payment yet.");
const QString MembershipPaymentDialog::kUnavailable = QStringLiteral("Payment status is unavailable. Check again shortly.");

const PaymentWording &PaymentWording::membership()
{
    // The strings are matched to the fields of PaymentWording by position, so a new field needs
    // its string at the same place here and in shop(). The empty paid, failed and expired texts
    // and the empty note make refresh() hide their labels. The local static lives until the
    // program exits, so the returned reference stays valid.
    static const PaymentWording wording{
        QStringLiteral("Pay with ABA KHQR"),
        QStringLiteral("Scan with ABA Mobile or a KHQR banking app."),
        QStringLiteral("Check payment"),
        QString(),
        QString(),
        QString(),
        QStringLiteral("Check the receipt in Payment history before paying again."),
        QString(),
        QStringLiteral("This QR could not be drawn. Open the ABA payment page or check Payment history."),
        QStringLiteral("Could not open the payment app or page. Use the QR or reopen the saved payment from Payment history."),
    };
    return wording;
}

const PaymentWording &PaymentWording::shop()
{
    // All ten fields have text here, so a paid, failed or expired payment also gets a line under
    // its title, and the note shows while the payment can still be made.
    static const PaymentWording wording{
        QStringLiteral("Pay for your decorations"),
        QStringLiteral("Scan with ABA Mobile or any KHQR banking app. Your decorations arrive as soon as ABA confirms the "
                       "payment."),
        QStringLiteral("I've paid, check now"),
        QStringLiteral("ABA confirmed this payment. Your decorations are here."),
        QStringLiteral("ABA declined or cancelled it. Nothing was added. You can start a new payment."),
        QStringLiteral("No payment was confirmed for this QR. Start a new payment to try again. If you already paid, Dez "
                       "still checks it and adds your decorations by itself."),
        QStringLiteral("Support will check this payment. Do not pay again."),
        QStringLiteral("Your decorations arrive only after ABA confirms the exact amount. You can close this window: the "
                       "payment waits for you here in the shop until its QR expires."),
        QStringLiteral("This QR could not be drawn. Use the ABA payment page."),
        QStringLiteral("Could not open the payment app or page. Use the QR, or come back to this payment in the shop."),
    };
    return wording;
}

namespace {

// The column must already be installed on a widget: addWidget() then makes that widget the owner
// of the label, and the returned pointer serves for later updates, not for deletion. The object
// name lets findChild() reach the label.
DezText *line(QVBoxLayout *column, const QString &name, TextRole role, bool muted = false)
{
    auto *text = new DezText(QString(), role);
    text->setObjectName(name);
    text->setMuted(muted);
    column->addWidget(text);
    return text;
}

} // namespace

// m_status can read m_payment.status because m_payment is declared earlier in the class and so is
// initialised first. From then on m_payment keeps the status it arrived with, and m_status follows
// the server's answers.
MembershipPaymentDialog::MembershipPaymentDialog(MembershipPayment payment, Clock now, Check check,
                                                 std::function<void()> onPaid, std::optional<PaymentWording> wording,
                                                 bool showCountdown, QWidget *parent)
    : QDialog(parent)
    , m_payment(std::move(payment))
    , m_now(std::move(now))
    , m_check(std::move(check))
    , m_onPaid(std::move(onPaid))
    , m_wording(wording ? std::move(*wording) : PaymentWording::membership())
    , m_showCountdown(showCountdown)
    , m_status(m_payment.status)
{
    setObjectName(QStringLiteral("membership-payment-dialog"));
    setModal(true);
    setFixedWidth(400);
    m_poll.setInterval(kPollMs);
    m_countdown.setInterval(kCountdownMs);
    connect(&m_poll, &QTimer::timeout, this, &MembershipPaymentDialog::pollTick);
    connect(&m_countdown, &QTimer::timeout, this, &MembershipPaymentDialog::countdownTick);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 12);
    column->setSpacing(10);
    m_title = line(column, QStringLiteral("payment-title"), TextRole::titleLarge);
    m_amount = line(column, QStringLiteral("payment-amount"), TextRole::headlineMedium);
    m_amount->setWeight(700);
    // The amount stays in whole cents until this line; the division is for display, so 123456
    // becomes 1234.56.
    m_amount->setText(money(double(m_payment.amountCents) / 100) + QStringLiteral(" USD"));
    column->addSpacing(6);
    if (m_payment.qr) {
        // Leaves 120 pixels of the screen width free within bounds of 96 and 240: a screen 320
        // wide gives 200, one 1920 wide gives 240, and no screen gives 96.
        const int side = std::clamp((screen() ? screen()->geometry().width() : 0) - 120, 96, 240);
        // Without a QR text both m_code and m_codeFailed stay null; with one, exactly one of them
        // is created. refresh() therefore tests each pointer before using it.
        if (const auto image = qrCodeImage(*m_payment.qr, side)) {
            m_code = new QLabel;
            m_code->setObjectName(QStringLiteral("payment-qr"));
            m_code->setFixedSize(side, side);
            m_code->setScaledContents(true);
            m_code->setPixmap(QPixmap::fromImage(*image));
            m_code->setAccessibleName(QStringLiteral("KHQR payment code"));
            column->addWidget(m_code, 0, Qt::AlignHCenter);
        } else {
            m_codeFailed = line(column, QStringLiteral("payment-qr-failed"), TextRole::bodyMedium);
            m_codeFailed->setText(texts().qrFailed);
        }
    }
    m_scanHint = line(column, QStringLiteral("payment-scan-hint"), TextRole::bodySmall, true);
    m_scanHint->setText(texts().scanHint);
    m_expires = line(column, QStringLiteral("payment-expires"), TextRole::labelLarge);
    m_page = new QPushButton(QStringLiteral("Open ABA payment page"));
    m_page->setObjectName(QStringLiteral("payment-open-page"));
    setKitButtonLook(m_page, KitButtonLook::filled);
    // The click has no caller to await the coroutine, so it runs detached. runOpen() tests again
    // whether the payment can be made, since the clock may have passed the expiry after the button
    // was last drawn.
    connect(m_page, &QPushButton::clicked, this, [this] { startDetached(_open()); });
    column->addWidget(m_page);
    m_review = line(column, QStringLiteral("payment-review"), TextRole::bodyMedium);
    m_review->setText(texts().reviewText);
    m_statusText = line(column, QStringLiteral("payment-status-text"), TextRole::bodyMedium);
    m_messageText = line(column, QStringLiteral("payment-message"), TextRole::bodyMedium);
    m_note = line(column, QStringLiteral("payment-note"), TextRole::bodySmall, true);
    m_note->setText(texts().note);
    column->addStretch(1);

    // Only the content scrolls. The check and close buttons are laid out below the scroll area, so
    // they stay reachable when the content is taller than the window.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);

    m_checkButton = new QPushButton;
    m_checkButton->setObjectName(QStringLiteral("payment-check"));
    setKitButtonLook(m_checkButton, KitButtonLook::outlined);
    connect(m_checkButton, &QPushButton::clicked, this, [this] { startDetached(_check(true)); });
    m_close = new QPushButton;
    m_close->setObjectName(QStringLiteral("payment-close"));
    setKitButtonLook(m_close, KitButtonLook::text);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(24, 0, 24, 18);
    buttons->addStretch(1);
    buttons->addWidget(m_checkButton);
    buttons->addWidget(m_close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll, 1);
    layout->addLayout(buttons);

    // Hides the labels that do not apply before the size hint is read below; otherwise hidden
    // states would count towards the height.
    refresh();
    const int tallest = screen() ? screen()->availableGeometry().height() - 80 : 720;
    // The 64 makes room beyond the scrolled content. The inner max keeps the upper bound of
    // std::clamp at or above 240, as clamp requires: an available height of 300 gives 220, which
    // is raised to 240.
    resize(400, std::clamp(content->sizeHint().height() + 64, 240, std::max(240, tallest)));

    // The connection is kept so that leave() can cut it at closing, before the object itself is
    // gone.
    m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this,
                          &MembershipPaymentDialog::lifecycleChanged);
    // A payment that arrives expired still offers the check button but is not polled. One that
    // arrives pending with its time already over is polled once, since pollTick() stops the timer
    // after that check.
    if (m_status == u"pending") {
        m_poll.start();
        if (m_showCountdown)
            m_countdown.start();
    }
    refresh();
}

MembershipPaymentDialog::~MembershipPaymentDialog()
{
    // Repeats what done() did if the dialog was closed first, which is harmless, and covers a
    // dialog destroyed without being closed.
    leave();
}

// open() shows the dialog and returns at once, so the caller gets the pointer while the payment is
// still running. The dialog deletes itself on closing, so a caller that keeps the pointer should
// hold it in a QPointer.
MembershipPaymentDialog *MembershipPaymentDialog::showFor(QWidget *parent, MembershipPayment payment, Clock now,
                                                          Check check, std::function<void()> onPaid,
                                                          std::optional<PaymentWording> wording, bool showCountdown)
{
    auto *dialog = new MembershipPaymentDialog(std::move(payment), std::move(now), std::move(check), std::move(onPaid),
                                               std::move(wording), showCountdown, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

bool MembershipPaymentDialog::expired() const
{
    // The moment of expiry itself counts as expired. Both values are in milliseconds.
    return m_now() >= m_payment.expiresAt;
}

bool MembershipPaymentDialog::payable() const
{
    return m_status == u"pending" && !expired();
}

qint64 MembershipPaymentDialog::secondsLeft() const
{
    const qint64 ms = m_payment.expiresAt - m_now();
    // Rounds up, so the countdown does not read 0:00 while time remains: 500 ms gives (500 + 999)
    // / 1000 = 1, and 61000 ms gives 61. The cap of 359999 s is one second below 100 hours and
    // displays as 5999:59.
    const qint64 seconds = ms > 0 ? (ms + 999) / 1000 : 0;
    return std::min<qint64>(seconds, 359999);
}

void MembershipPaymentDialog::done(int result)
{
    // The close button's reject() ends here too. Leaving comes first so that nothing started by a
    // timer or a pending answer acts on a dialog that is closing.
    leave();
    QDialog::done(result);
}

void MembershipPaymentDialog::leave()
{
    // Nothing sets m_open back to true, so a closed dialog accepts no further check or page
    // opening. A coroutine still waiting sees the flag when it resumes and drops its result.
    m_open = false;
    m_poll.stop();
    m_countdown.stop();
    disconnect(m_lifecycle);
}

void MembershipPaymentDialog::pollTick()
{
    // In the background the tick is skipped but the timer keeps running; lifecycleChanged() makes
    // up for the missed checks on return.
    if (AppLifecycle::instance().state() != AppLifecycleState::resumed)
        return;
    // An automatic check fails silently; the next tick tries again.
    startDetached(_check(false));
    // The check above has already been started, so an expired QR gets one last automatic check
    // before polling ends. m_status stays pending, which leaves the manual check available.
    if (expired()) {
        m_poll.stop();
        refresh();
    }
}

void MembershipPaymentDialog::countdownTick()
{
    // The timer stops at the tick that finds the payment settled or expired, and the refresh after
    // it draws that final view.
    if (m_status != u"pending" || expired())
        m_countdown.stop();
    refresh();
}

void MembershipPaymentDialog::lifecycleChanged(AppLifecycleState state)
{
    // Asks at once instead of waiting up to five seconds for the next tick. This also runs for a
    // payment whose time is over while its status is still pending.
    if (state == AppLifecycleState::resumed && m_status == u"pending")
        startDetached(_check(false));
}

QCoro::Task<> MembershipPaymentDialog::_check(bool manual)
{
    // Not a coroutine itself: it wraps this in a QPointer and passes it to a static function, so
    // the coroutine frame holds no raw pointer to the dialog across its wait.
    return runCheck(QPointer(this), manual);
}

QCoro::Task<> MembershipPaymentDialog::runCheck(QPointer<MembershipPaymentDialog> self, bool manual)
{
    // One check runs at a time. Paid, failed and review are final, while expired can still be
    // checked because a confirmation may arrive late. self is used untested here, so the dialog
    // must be alive at the start.
    if (self->m_checking || !self->m_open || (self->m_status != u"pending" && self->m_status != u"expired"))
        co_return;
    self->m_checking = true;
    self->refresh();
    // A fault that is not a Failure still gives the check button back on its way out.
    const auto release = qScopeGuard([self] {
        // On the normal path m_checking is already false by now, so this does nothing. It also
        // leaves a closed or destroyed dialog alone.
        if (self && self->m_open && self->m_checking) {
            self->m_checking = false;
            self->refresh();
        }
    });
    bool failed = false;
    try {
        const QJsonObject answer = co_await self->m_check();
        // The dialog may have been closed or deleted during the wait, so no member may be touched
        // before this test. A paid answer that arrives after closing is dropped without calling
        // onPaid.
        if (!self || !self->m_open)
            co_return;
        const QJsonValue status = answer.value(u"status");
        // The status is replaced only by a known string. A missing or unknown one counts as a
        // failed check and keeps the old status, so polling goes on.
        if (!status.isString() || !MembershipPayment::knownStatus(status.toString())) {
            failed = true;
        } else {
            self->m_status = status.toString();
            const QJsonValue message = answer.value(u"message");
            // The server's own message wins. Without one, a manual check that is still pending
            // gets kNotConfirmed, and other answers clear what an earlier check left behind.
            if (message.isString() && !message.toString().isEmpty())
                self->m_message = message.toString();
            else if (manual && self->m_status == u"pending")
                self->m_message = kNotConfirmed;
            else
                self->m_message.reset();
            if (self->m_status != u"pending")
                self->m_poll.stop();
            // Runs at most once per dialog, because a paid status turns away later checks at the
            // top. A payment that arrives already paid does not get here. The callback may close
            // the dialog, hence the second test of self and m_open below.
            if (self->m_status == u"paid" && self->m_onPaid)
                self->m_onPaid();
        }
    } catch (const Failure &) {
        failed = true; // reported below for a manual check only
    }
    if (!self || !self->m_open)
        co_return;
    // A failed timer check leaves the earlier message standing.
    if (failed && manual)
        self->m_message = kUnavailable;
    self->m_checking = false;
    self->refresh();
}

QCoro::Task<> MembershipPaymentDialog::_open()
{
    return runOpen(QPointer(this));
}

QCoro::Task<> MembershipPaymentDialog::runOpen(QPointer<MembershipPaymentDialog> self)
{
    // payable() reads the clock afresh, so a click on a button drawn before the expiry opens
    // nothing after it.
    if (self->m_opening || !self->m_open || !self->payable() || !self->m_payment.checkoutUrl)
        co_return;
    self->m_opening = true;
    self->refresh();
    const auto release = qScopeGuard([self] {
        if (self && self->m_open && self->m_opening) {
            self->m_opening = false;
            self->refresh();
        }
    });
    bool opened = false;
    try {
        // Awaits the launcher for at most m_openLimitMs, so a launcher that does not answer cannot
        // leave the button disabled.
        opened = co_await withTimeLimit(urlLauncher().open(*self->m_payment.checkoutUrl), self->m_openLimitMs);
    } catch (const Failure &) {
        opened = false; // a launcher that failed or took too long: the member is told below
    }
    if (!self || !self->m_open)
        co_return;
    // A successful opening leaves m_message as it was; the status still changes through checks
    // alone.
    if (!opened)
        self->m_message = self->texts().openFailed;
    self->m_opening = false;
    self->refresh();
}

void MembershipPaymentDialog::refresh()
{
    const bool isExpired = expired();
    // A pending payment is either payable or shown as expired, never both. At the expiry time the
    // view switches to expired although m_status still says pending, because the server has not
    // said otherwise.
    const bool canPay = m_status == u"pending" && !isExpired;
    const bool expiredView = m_status == u"expired" || (m_status == u"pending" && isExpired);
    QString title = texts().title;
    if (m_status == u"paid")
        title = QStringLiteral("Payment confirmed");
    else if (m_status == u"failed")
        title = QStringLiteral("Payment not completed");
    else if (m_status == u"review")
        title = QStringLiteral("Payment needs review");
    else if (expiredView)
        title = QStringLiteral("This QR expired");
    m_title->setText(title);

    if (m_code)
        m_code->setVisible(canPay);
    if (m_codeFailed)
        m_codeFailed->setVisible(canPay);
    m_scanHint->setVisible(canPay && m_payment.qr);
    m_expires->setVisible(canPay && m_showCountdown);
    const qint64 left = secondsLeft();
    // The seconds are padded to two digits and the minutes are not limited to 59: 845 s reads
    // 14:05.
    m_expires->setText(QStringLiteral("QR expires in %1:%2").arg(left / 60).arg(left % 60, 2, 10, QLatin1Char('0')));
    m_page->setVisible(canPay && m_payment.checkoutUrl);
    m_page->setEnabled(!m_opening);
    m_review->setVisible(m_status == u"review");

    QString statusText;
    if (m_status == u"paid")
        statusText = texts().paidText;
    else if (m_status == u"failed")
        statusText = texts().failedText;
    else if (expiredView)
        statusText = texts().expiredText;
    m_statusText->setText(statusText);
    m_statusText->setVisible(!statusText.isEmpty());
    m_messageText->setText(m_message.value_or(QString()));
    m_messageText->setVisible(m_message.has_value());
    m_note->setVisible(canPay && !texts().note.isEmpty());

    // Offers the button for the same two statuses that runCheck() accepts, so a visible button
    // does not lead to a refused check unless one is already running.
    m_checkButton->setVisible(m_status == u"pending" || m_status == u"expired");
    m_checkButton->setEnabled(!m_checking);
    m_checkButton->setText(m_checking ? QStringLiteral("Checking\u2026") : texts().checkLabel);
    m_close->setText(m_status == u"paid" ? QStringLiteral("Done") : QStringLiteral("Close"));
}

} // namespace dez

#include "moc_membership_payment_dialog.cpp"
