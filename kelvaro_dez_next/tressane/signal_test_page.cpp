/*
 * Builds the screen of a reviewed one-order test and runs its steps against the API as coroutines.
 * Operations start through run(), and action() lets one through at a time, hands it to
 * runOperation() and turns a thrown failure into a message. runOperation() stores the answers in
 * m_state, m_review and m_consent, and rebuild() draws the whole body anew from those members. A
 * complete pass is refresh, pause if entries are on, prepare, openReview, consent, then send. Two
 * timers work beside this: a one-shot timer reads the result again while the phase is pending, and
 * a one-second clock keeps the open review's countdown and controls up to date.
 */
#include "kelvaro_dez_next/tressane/signal_test_page.h"

#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/tressane/tressane_view_kit.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_live_region.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

using namespace tressane_view;

namespace {
// Shown when an operation fails with something other than AuthFailure. After a send, such a
// failure leaves open whether the order went out, so the sentence steers the member to a refresh.
const QString kUnverified
    = QStringLiteral("The test result could not be verified. Refresh the existing result; do not send another test.");
// Widest the centre column grows, in pixels; on a wider window the rest becomes side space.
constexpr int kMaxWidth = 900;

// Phases whose outcome can still change without the member acting. follow() keeps reading only in
// these; "preview", "filled", "rejected" and "expired" stay as they are until the member does
// something.
bool pendingPhase(const QString &phase)
{
    return phase == u"checking" || phase == u"submitted" || phase == u"unknown";
}

// Gives 0 for a key that is missing or not a number, so an incomplete receipt shows zeros in the
// review rather than failing.
double number(const QJsonObject &map, const char *key)
{
    return map.value(QLatin1String(key)).toDouble();
}
} // namespace

// Puts up the fixed bar and scroll area, draws the body once with no state, and starts the first
// refresh. m_content must exist before rebuild(), which adds each new body to it.
SignalTestPage::SignalTestPage(std::shared_ptr<const DezSignalTestApi> api, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent)
    , m_api(std::move(api))
    , m_onBack(std::move(onBack))
    , m_followTimer(new QTimer(this))
    , m_clock(new QTimer(this))
{
    setObjectName(QStringLiteral("signal-test-page"));
    // One shot, because follow() starts it again only after an operation has ended. A slow answer
    // therefore delays the next read instead of letting reads pile up.
    m_followTimer->setSingleShot(true);
    m_followTimer->setInterval(kFollowMs);
    connect(m_followTimer, &QTimer::timeout, this, [this] {
        // Only automatic reads are counted; a refresh from the button does not use up the
        // allowance.
        ++m_follows;
        run(Operation::refresh);
    });
    // Runs for the whole life of the page; tick() returns at once when no review is open or the
    // page is not active.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &SignalTestPage::tick);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("signal-test-bar"));
    auto *across = new QHBoxLayout(bar);
    across->setContentsMargins(12, 8, 12, 8);
    auto *backButton = new QToolButton(bar);
    backButton->setObjectName(QStringLiteral("signal-test-back"));
    backButton->setText(QStringLiteral("‹"));
    backButton->setToolTip(QStringLiteral("Back to Tressane"));
    connect(backButton, &QToolButton::clicked, this, &SignalTestPage::back);
    across->addWidget(backButton);
    across->addWidget(text(QStringLiteral("One-time signal test"), TextRole::titleLarge, bar), 1);
    outer->addWidget(bar);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *centre = new QWidget;
    auto *row = new QHBoxLayout(centre);
    row->addStretch();
    auto *column = new QWidget(centre);
    column->setMaximumWidth(kMaxWidth);
    column->setMinimumWidth(qMin(kMaxWidth, 320));
    m_content = new QVBoxLayout(column);
    m_content->setContentsMargins(20, 20, 20, 20);
    // The column has the only stretch factor, so it takes the width first. Once it reaches its
    // maximum, the empty stretches on both sides share the remainder and centre it: in a
    // 1200-pixel view, roughly 150 pixels are left on each side.
    row->addWidget(column, 100);
    row->addStretch();
    scroll->setWidget(centre);
    outer->addWidget(scroll, 1);

    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &SignalTestPage::lifecycleChanged);
    // The signal reports changes only, so the state at opening is read here. Without it, a page
    // opened in the background would count as active and follow() could start the timer.
    m_active = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    m_clock->start();
    rebuild();
    run(Operation::refresh);
}

// A request still under way is not cancelled. When it answers, its QPointer is null and its
// generation is out of date, so the coroutine ends without touching the page.
SignalTestPage::~SignalTestPage()
{
    ++m_generation;
}

// Whole seconds until the send margin begins, not until the expiry itself. With 4999 ms left after
// the margin this gives 4, with 999 ms it gives 0, and 1 ms past it gives -1, since floor rounds
// down where integer division would give 0.
qint64 SignalTestPage::secondsLeft(qint64 expiresAtMs, qint64 nowMs)
{
    return qint64(std::floor(double(expiresAtMs - nowMs - SignalTestState::kSendMarginMs) / 1000.0));
}

// On return, a review that is still in time is kept and only loses its consent. Otherwise the
// state is read again, and a successful read also drops an expired review. If an operation is
// still running, action() ignores that refresh.
void SignalTestPage::lifecycleChanged(AppLifecycleState state)
{
    if (state == AppLifecycleState::resumed) {
        m_active = true;
        if (m_review && m_review->inTime()) {
            // Back from elsewhere: the member ticks the box again.
            m_consent = false;
            rebuild();
        } else {
            run(Operation::refresh);
        }
    } else if (state == AppLifecycleState::hidden || state == AppLifecycleState::inactive
               || state == AppLifecycleState::paused) {
        suspend();
    }
}

// Withdraws consent and stops following when the app leaves the foreground. A running operation
// goes on, but with m_active false the follow() at its end does not start the timer again.
void SignalTestPage::suspend()
{
    m_active = false;
    m_followTimer->stop();
    m_consent = false;
    rebuild();
}

// Runs every second. A full rebuild happens when the review passes between in time and expired,
// because the checkbox and the confirm button must change then; in other seconds only the label's
// text is replaced.
void SignalTestPage::tick()
{
    if (!m_review || !m_active)
        return;
    const bool inTime = m_review->inTime();
    // Consent ends with the review's time, so it cannot carry over to anything sent later.
    if (!inTime)
        m_consent = false;
    if (inTime != m_reviewShownInTime) {
        rebuild();
        return;
    }
    // Only the count moves: the review stays as it is, with the keyboard where the member left it.
    if (auto *countdown = m_body ? m_body->findChild<DezText *>(QStringLiteral("signal-countdown")) : nullptr)
        countdown->setText(countdownText());
}

// Needs an open review: tick() and block() both check m_review first. An expiresAt that is missing
// or not an integer reads as 0 and gives the expired sentence. The text is only a display; whether
// the controls work is decided by inTime().
QString SignalTestPage::countdownText() const
{
    const qint64 left = secondsLeft(m_review->state().test().value(u"expiresAt").toInteger(), DezClock::nowMillis());
    return left < 1 ? QStringLiteral("This review expired. Refresh the existing result before preparing a new test.")
                    : QStringLiteral("Review expires in ") + QString::number(left) + QStringLiteral(" seconds.");
}

// Leaving is refused while an operation runs, so the member stays to see how a send or pause
// ended.
void SignalTestPage::back()
{
    if (!m_busy && m_onBack)
        m_onBack();
}

void SignalTestPage::keyPressEvent(QKeyEvent *event)
{
    // The key is consumed even when back() refuses, so a parent widget does not get it and close
    // the page in the middle of an operation.
    if (event->key() == Qt::Key_Back || event->key() == Qt::Key_Escape) {
        back();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Entry point for signals and timers, which cannot await. The task starts at once, so action() has
// already set m_busy and redrawn by the time this returns, unless another operation was running.
void SignalTestPage::run(Operation operation)
{
    // Its failures end inside action(); nothing is left for anyone.
    startDetached(action(operation));
}

// Ignores any value but "buy" and "sell", as m_side goes to prepare() unchanged. The side cannot
// change while a request is under way.
void SignalTestPage::setSide(const QString &side)
{
    if (m_busy || (side != u"buy" && side != u"sell"))
        return;
    m_side = side;
    rebuild();
}

// Consent can be given only to an open review that is in time and while nothing runs. The rebuild
// is what enables or disables the confirm button.
void SignalTestPage::setConsent(bool consent)
{
    if (m_busy || !m_review || !m_review->inTime())
        return;
    m_consent = consent;
    rebuild();
}

// Drops the review on this page only; nothing is sent to the API, and m_state stays, so the review
// can be opened again if the phase still offers it.
void SignalTestPage::closeReview()
{
    if (m_busy)
        return;
    m_review.reset();
    m_consent = false;
    rebuild();
}

// Starts the next automatic read if the page is active, the phase is pending and fewer than
// kMaxFollows reads were made. With 20 reads 2000 ms apart, following lasts at least 40 seconds;
// after that the member has to refresh by hand. Only prepare and send set the count back to 0.
void SignalTestPage::follow()
{
    m_followTimer->stop();
    if (m_active && m_follows < kMaxFollows && m_state && pendingPhase(m_state->phase()))
        m_followTimer->start();
}

// Wraps every operation: claims m_busy, clears the old message, runs the work, reports failures,
// then releases the page and decides on following. A call made while another operation runs is
// dropped, not queued.
QCoro::Task<> SignalTestPage::action(Operation operation)
{
    if (m_busy)
        co_return;
    // Stopped here so that the timer cannot fire while this operation runs and lose one of its
    // counted reads to the busy check.
    m_followTimer->stop();
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_message.reset();
    rebuild();
    // The page can be destroyed during the await. From there on members are reached through this
    // pointer, after checking both it and the generation.
    QPointer self(this);
    const bool send = operation == Operation::send;
    try {
        co_await runOperation(operation);
    } catch (const AuthFailure &failure) {
        if (self && self->current(generation)) {
            self->m_message = failure.sentence();
            self->m_consent = false;
            if (send)
                self->failureDialog(failure.code() == u"TEST_RESULT_UNKNOWN" ? QStringLiteral("Check the existing test result")
                                                                            : QStringLiteral("Test was not sent"),
                                    failure.sentence());
        }
    } catch (const std::exception &) {
        if (self && self->current(generation)) {
            self->m_message = kUnverified;
            self->m_consent = false;
            if (send)
                self->failureDialog(QStringLiteral("Test result not confirmed"), kUnverified);
        }
    }
    // Checked once more after the handlers, which may have ended with the page gone or out of
    // date.
    if (!self || !self->current(generation))
        co_return;
    // m_busy has to be cleared before rebuild(), or the buttons would be drawn disabled. follow()
    // also runs after a failure, so one failed read does not end the following of a pending test.
    self->m_busy = false;
    self->follow();
    self->rebuild();
}

// Does the work of one operation and lets exceptions pass to action(). Page members are used
// directly only before the first co_await; after it, live() must hold before anything is stored,
// and a late answer is dropped.
QCoro::Task<> SignalTestPage::runOperation(Operation operation)
{
    QPointer self(this);
    const quint64 generation = m_generation;
    // The coroutine holds its own reference, so the API object outlives the page if the page goes
    // while a request is open.
    const std::shared_ptr<const DezSignalTestApi> api = m_api;
    const auto live = [&] { return self && self->current(generation); };
    switch (operation) {
    case Operation::refresh:
    case Operation::prepare: {
        std::optional<SignalTestState> state;
        if (operation == Operation::prepare) {
            // A new test gets its full allowance of automatic reads, whatever the previous one
            // used.
            m_follows = 0;
            state = co_await api->prepare(m_side);
        } else {
            state = co_await api->status();
        }
        if (!live())
            co_return;
        self->m_state = std::move(state);
        // A fresh reading replaces the one the review was based on, so the review and its consent
        // go with it. This happens only on success; after a failed read the review stays open and
        // action() withdraws just the consent.
        self->m_review.reset();
        self->m_consent = false;
        co_return;
    }
    case Operation::openReview: {
        if (!m_state)
            co_return;
        // Copied into the coroutine, because m_state belongs to the page and may be gone before
        // review() finishes.
        const SignalTestState reading = *m_state;
        std::shared_ptr<SignalTestReview> review = co_await api->review(reading);
        if (!live())
            co_return;
        self->m_review = review;
        // The page takes over the state inside the review, so the rest of the body and the review
        // describe the same reading. Consent starts unticked for each review opened.
        self->m_state = review->state();
        self->m_consent = false;
        co_return;
    }
    case Operation::send: {
        // Repeats the button's conditions, as action() is public and can be called without the
        // button.
        if (!m_review || !m_consent)
            co_return;
        // Up to a second can pass between expiry and the tick that disables the button, so time is
        // checked again here. The throw comes before the review is taken, so it stays open, shown
        // as expired, and action() shows the sentence and the dialog.
        if (!m_review->inTime())
            throw AuthFailure(QStringLiteral("The broker review expired. No order was sent. Refresh the existing "
                                             "result before preparing a new test."));
        // The review closes before anything leaves, so it cannot be confirmed twice.
        const std::shared_ptr<SignalTestReview> review = std::move(m_review);
        m_review.reset();
        m_consent = false;
        m_follows = 0;
        // Takes the review and its confirm button off the screen before the request starts; m_busy
        // is still set, so the other buttons stay disabled.
        rebuild();
        SignalTestState state = co_await api->send(review);
        if (!live())
            co_return;
        self->m_state = std::move(state);
        co_return;
    }
    case Operation::pause: {
        SignalTestState state = co_await api->pause();
        if (!live())
            co_return;
        self->m_state = std::move(state);
        self->m_review.reset();
        self->m_consent = false;
        // action() cleared the message at the start, so this one lasts until the next operation
        // begins. Following starts only in a pending phase, so the member may have to refresh by
        // hand to see the pause take effect.
        self->m_message = QStringLiteral("Pause requested. Existing positions were not closed. Refresh until the "
                                         "engine confirms paused entries.");
        co_return;
    }
    }
}

void SignalTestPage::failureDialog(const QString &title, const QString &text)
{
    closeDialog(this, QStringLiteral("signal-test-failure"), title, text);
}

// Replaces the entire body from the current members. Code that changes something visible sets the
// members first and then calls this; no pointer to a child of the body may be kept across the
// call.
void SignalTestPage::rebuild()
{
    if (m_body) {
        // Built again from inside one of its own buttons' signals: the old one goes later.
        m_body->hide();
        m_body->deleteLater();
    }
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("signal-test-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Set to the new body at once, so tick() searches the new widgets and not the hidden ones
    // awaiting deletion.
    m_body = body;
    m_content->addWidget(body);

    const DezAccountRef &account = m_api->account();
    if (account) {
        column->addWidget(text(account->broker + QStringLiteral(" · ") + account->login, TextRole::headlineSmall, body,
                               QStringLiteral("signal-account")));
        auto *server = text(account->server, TextRole::bodyMedium, body);
        server->setMuted(true);
        column->addWidget(server);
    }
    column->addWidget(text(QStringLiteral("One signal. One reviewed order."), TextRole::titleMedium, body));
    column->addWidget(text(QStringLiteral("This checks the native Tressane entry path on your real account. It uses "
                                          "fixed 0.01 lots with a 5.00-price-distance stop and your saved target. It "
                                          "does not mean the strategy found a market setup, and it does not change "
                                          "your saved strategy sizing."),
                           TextRole::bodyMedium, body));
    if (m_busy) {
        column->addWidget(progressLine(body));
    }
    // Heard when the sentence is new, not again at every rebuild (a countdown tick rebuilds).
    KitLiveRegion *messageSaid = kitLiveRegion(this, QStringLiteral("live:signal-message"));
    if (!m_message)
        messageSaid->clear();
    if (m_message) {
        auto *line = text(*m_message, TextRole::bodyMedium, body, QStringLiteral("signal-message"));
        line->setAccessibleDescription(QStringLiteral("live"));
        messageSaid->place(line, *m_message);
        column->addWidget(line);
    }
    column->addWidget(block(body));

    auto *again = button(QStringLiteral("Refresh existing result"), kRefreshGlyph, QStringLiteral("signal-refresh"), body);
    again->setEnabled(!m_busy);
    connect(again, &QPushButton::clicked, this, [this] { run(Operation::refresh); });
    column->addWidget(again, 0, Qt::AlignLeft);

    // Shown whenever the state carries a broker position, whichever phase block() has drawn above
    // it.
    if (m_state && m_state->brokerPosition()) {
        const QJsonObject position = *m_state->brokerPosition();
        auto *verified = text(QStringLiteral("Broker position verified · 0.01 lots · SL/TP match"), TextRole::bodyMedium,
                              body, QStringLiteral("signal-position"));
        verified->setWeight(700);
        verified->setColour(QColor::fromRgba(kGreen));
        column->addWidget(verified);
        column->addWidget(text(QStringLiteral("Actual open ") + plain(position.value(u"openPrice"))
                                   + QStringLiteral(" · SL ") + plain(position.value(u"stopLoss"))
                                   + QStringLiteral(" · TP ") + plain(position.value(u"takeProfit")),
                               TextRole::bodySmall, body));
    }
    if (m_state && m_state->brokerIssue())
        column->addWidget(text(*m_state->brokerIssue(), TextRole::bodyMedium, body, QStringLiteral("signal-issue")));
    if (m_state && m_state->phase() != u"none") {
        auto *phase = text(QStringLiteral("Test state: ") + m_state->phase(), TextRole::labelSmall, body,
                           QStringLiteral("signal-phase"));
        phase->setMuted(true);
        column->addWidget(phase);
    }
    column->addStretch();
}

// Picks the one step to show, and the order of the checks is the rule. Entries that are on come
// before everything, even an open review; an open review comes before the phase; a test that may
// have been sent comes before any way to prepare another. "rejected", "expired" and phases not
// named here end at the direction choice.
QWidget *SignalTestPage::block(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("signal-block"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    if (!m_state) {
        column->addWidget(text(QStringLiteral("Reading the account and existing test status…"), TextRole::bodyMedium, box));
        return box;
    }
    const QJsonObject answer = m_state->settings().answer();
    const QString phase = m_state->phase();
    // Matches only a JSON true; a missing or differently typed value moves on to the later checks.
    if (answer.value(u"enabled") == QJsonValue(true)) {
        column->addWidget(text(QStringLiteral("Automatic entries must be paused before preparing this test. Pausing "
                                              "does not close positions or change saved risk limits."),
                               TextRole::bodyMedium, box));
        auto *pause = button(QStringLiteral("Pause new entries for this test"), kPauseGlyph,
                             QStringLiteral("signal-pause"), box);
        pause->setEnabled(!m_busy);
        connect(pause, &QPushButton::clicked, this, [this] { run(Operation::pause); });
        column->addWidget(pause, 0, Qt::AlignLeft);
        return box;
    }
    if (m_review) {
        column->addWidget(reviewContents(box));
        return box;
    }
    // recovery() is enough by itself, so even a "preview" or "filled" phase shows the following
    // notice while it is set.
    if (m_state->recovery() || phase == u"submitted" || phase == u"unknown") {
        column->addWidget(text(QStringLiteral("Following the existing test"), TextRole::titleSmall, box,
                               QStringLiteral("signal-following")));
        column->addWidget(text(QStringLiteral("A real test may have been sent. Check this result and broker positions "
                                              "before another action. No automatic resend will run."),
                               TextRole::bodyMedium, box));
        column->addWidget(text(QStringLiteral("Test reference: ") + m_state->id().value_or(QStringLiteral("awaiting verification")),
                               TextRole::bodySmall, box));
        return box;
    }
    if (phase == u"checking") {
        column->addWidget(text(QStringLiteral("Checking 0.01 lots with the native engine and broker. No order has been sent."),
                               TextRole::bodyMedium, box));
        return box;
    }
    if (phase == u"preview") {
        column->addWidget(text(QStringLiteral("Native broker check received. Open the review to see exact entry, SL/TP, "
                                              "planned loss, margin and expiry before sending."),
                               TextRole::bodyMedium, box));
        auto *open = button(QStringLiteral("Review real 0.01-lot test"), 0, QStringLiteral("signal-open-review"), box);
        open->setEnabled(!m_busy);
        connect(open, &QPushButton::clicked, this, [this] { run(Operation::openReview); });
        column->addWidget(open, 0, Qt::AlignLeft);
        return box;
    }
    const QJsonObject receipt = m_state->receipt().value_or(QJsonObject());
    if (phase == u"filled") {
        auto *filled = text(QStringLiteral("Native fill confirmed · ticket ") + plain(receipt.value(u"ticket")),
                            TextRole::bodyMedium, box, QStringLiteral("signal-filled"));
        filled->setWeight(700);
        filled->setColour(QColor::fromRgba(kGreen));
        column->addWidget(filled);
        column->addWidget(text(QStringLiteral("Check the broker position and attached SL/TP. Automatic entries stay paused."),
                               TextRole::bodyMedium, box));
        return box;
    }
    if (phase == u"rejected") {
        const QString code = receipt.value(u"code").toString();
        column->addWidget(text(QStringLiteral("Test rejected · ") + (code.isEmpty() ? QStringLiteral("broker review failed") : code)
                                   + QStringLiteral(". No automatic retry."),
                               TextRole::bodyMedium, box, QStringLiteral("signal-rejected")));
    } else if (phase == u"expired") {
        column->addWidget(text(QStringLiteral("The previous test review expired. No automatic retry was sent."),
                               TextRole::bodyMedium, box));
    }
    column->addWidget(text(QStringLiteral("Test direction"), TextRole::labelLarge, box));
    auto *sides = new QWidget(box);
    auto *across = new QHBoxLayout(sides);
    across->setContentsMargins(0, 0, 0, 0);
    auto *group = new QButtonGroup(sides);
    for (const auto &[label, value] : {std::pair{QStringLiteral("Buy"), QStringLiteral("buy")},
                                       std::pair{QStringLiteral("Sell"), QStringLiteral("sell")}}) {
        auto *choice = new QRadioButton(label, sides);
        choice->setObjectName(QStringLiteral("signal-side-") + value);
        choice->setChecked(m_side == value);
        choice->setEnabled(!m_busy);
        group->addButton(choice);
        // value refers into a list that is gone after the loop, so the slot needs its own copy.
        const QString chosen = value;
        // clicked comes only from the member. toggled would also fire for the button being
        // switched off and when setChecked() changes a button.
        connect(choice, &QRadioButton::clicked, this, [this, chosen] { setSide(chosen); });
        across->addWidget(choice);
    }
    across->addStretch();
    column->addWidget(sides);
    // Preparing needs explicit answers. A missing "pending" is undefined, not false, so the button
    // stays disabled and the waiting line appears.
    const bool ready = answer.value(u"enabled") != QJsonValue(true) && answer.value(u"pending") == QJsonValue(false)
        && answer.value(u"ready") == QJsonValue(true);
    auto *prepare = button(QStringLiteral("Prepare broker review · no order"), 0, QStringLiteral("signal-prepare"), box);
    prepare->setEnabled(!m_busy && ready);
    connect(prepare, &QPushButton::clicked, this, [this] { run(Operation::prepare); });
    column->addWidget(prepare, 0, Qt::AlignLeft);
    if (!ready)
        column->addWidget(text(QStringLiteral("Waiting for exact paused engine confirmation."), TextRole::bodySmall, box,
                               QStringLiteral("signal-waiting")));
    return box;
}

// Draws the review from m_review's own state, so the member consents to the figures held by the
// object that send() receives. Needs an open review.
QWidget *SignalTestPage::reviewContents(QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("signal-review"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    const SignalTestState &state = m_review->state();
    const QJsonObject receipt = state.receipt().value_or(QJsonObject());
    const QJsonObject configuration = state.settings().answer().value(u"configuration").toObject();
    const QString currency = state.settings().answer().value(u"currency").toString();
    const double entry = number(receipt, "entry");
    const double stop = number(receipt, "stop");
    // The allowed drift is a share of the stop distance. With entry 2400, stop 2395 and maxDriftR
    // 0.1 it is 5 × 0.1 = 0.5, so the range runs from 2399.5 to 2400.5. The absolute value gives
    // the same for a sell with its stop at 2405.
    const double drift = std::abs(entry - stop) * number(configuration, "maxDriftR");
    const QString side = state.test().value(u"side").toString();

    column->addWidget(text(QStringLiteral("Review one real test trade"), TextRole::titleSmall, box));
    column->addWidget(fact(QStringLiteral("Order"), side.toUpper() + u' ' + plain(configuration.value(u"symbol"))
                                                        + QStringLiteral(" · 0.01 lots"),
                           box));
    column->addWidget(fact(QStringLiteral("Indicative entry"), fixed(entry, 3), box));
    column->addWidget(fact(QStringLiteral("Reviewed entry range"),
                           fixed(entry - drift, 3) + QStringLiteral(" – ") + fixed(entry + drift, 3), box));
    column->addWidget(fact(QStringLiteral("Stop loss"), fixed(stop, 3), box));
    column->addWidget(fact(QStringLiteral("Take profit"), fixed(number(receipt, "target"), 3), box));
    column->addWidget(fact(QStringLiteral("Maximum planned loss · including allowed drift"),
                           fixed(number(receipt, "risk"), 2) + u' ' + currency, box));
    column->addWidget(fact(QStringLiteral("Planned profit"), fixed(number(receipt, "reward"), 2) + u' ' + currency, box));
    column->addWidget(fact(QStringLiteral("Broker margin estimate"), fixed(number(receipt, "margin"), 2) + u' ' + currency, box));
    column->addWidget(fact(QStringLiteral("Execution limits"),
                           QStringLiteral("Spread ≤ ") + plain(configuration.value(u"maxSpreadPoints"))
                               + QStringLiteral(" broker points · deviation ") + plain(configuration.value(u"deviationPoints"))
                               + QStringLiteral(" points · drift ") + plain(configuration.value(u"maxDriftR")) + u'R',
                           box));
    column->addWidget(text(countdownText(), TextRole::bodySmall, box, QStringLiteral("signal-countdown")));
    auto *warning = text(QStringLiteral("This sends one real market order. Market execution can differ within the "
                                        "reviewed range; the reviewed SL/TP stay attached. Gaps and costs can exceed "
                                        "planned loss. Automatic entries remain paused."),
                         TextRole::bodySmall, box, QStringLiteral("signal-warning"));
    warning->setColour(QColor::fromRgba(kErrorColour), true);
    column->addWidget(warning);
    // Read once, so the checkbox, the confirm button and m_reviewShownInTime agree. tick()
    // compares against that member to see when these controls are out of date.
    const bool inTime = m_review->inTime();
    m_reviewShownInTime = inTime;
    auto *accept = checkBox(QStringLiteral("I accept this exact account, ") + side
                                + QStringLiteral(" 0.01-lot order, prices and risk."),
                            QStringLiteral("signal-consent"), box);
    // Set before the signal is connected; otherwise restoring a tick would call setConsent() and
    // start another rebuild from inside this one.
    accept->setChecked(m_consent);
    accept->setEnabled(!m_busy && inTime);
    connect(accept, &QCheckBox::toggled, this, [this](bool on) { setConsent(on); });
    column->addWidget(accept);
    auto *confirm = button(QStringLiteral("Confirm real 0.01-lot test"), 0, QStringLiteral("signal-confirm"), box);
    confirm->setEnabled(!m_busy && m_consent && inTime);
    connect(confirm, &QPushButton::clicked, this, [this] { run(Operation::send); });
    column->addWidget(confirm, 0, Qt::AlignLeft);
    auto *cancel = button(QStringLiteral("Cancel review · no order"), 0, QStringLiteral("signal-cancel"), box);
    cancel->setFlat(true);
    cancel->setEnabled(!m_busy);
    connect(cancel, &QPushButton::clicked, this, &SignalTestPage::closeReview);
    column->addWidget(cancel, 0, Qt::AlignLeft);
    return box;
}

} // namespace dez

#include "moc_signal_test_page.cpp"
