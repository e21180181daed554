/*
 * Shows a panel, wrapped in a modal dialog, through which a member takes one account off the
 * server and frees its slot. On opening, the panel looks in secure storage for a receipt of an
 * unfinished request, then asks the server for a review or for the state of a job. A confirmed
 * submission stores its receipt first, posts second and clears the receipt once the server's
 * answer names the same request. The tasks hold the panel through a QPointer and test current()
 * again after a suspension, because the panel may close or the session may change while they wait.
 * State changes end in render(), which rebuilds the whole body.
 */
#include "kelvaro_workspace/ui/accounts/account_removal.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/next_emission.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "platform/secure_store.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

const QColor kRmvRemovalAccent = QColor::fromRgba(0xFF2864ED);
// The same path serves the GET that reads a review or job and the POST that submits the removal.
const QString kRmvRemovalPath = QStringLiteral("/api/accounts/removal");
const QString kRmvSignIn = QStringLiteral("Sign in to manage your accounts.");
const QString kRmvVaultUnreadable =
    QStringLiteral("Saved removal status could not be read. Restore secure storage access before removing an account.");
const QString kRmvOtherAccount = QStringLiteral("This review belongs to a different account.");
const QString kRmvAccountChanged = QStringLiteral("This account changed. Close the panel and reopen its current details.");
const QString kRmvUnavailable = QStringLiteral(
    "Removal status is unavailable. Your account and slot are unchanged; check saved progress before continuing.");
// Shown when the receipt was stored but the outcome is open, so the request may or may not have
// reached the server. The next text covers the other case, where the receipt could not be written
// and the POST was never made.
const QString kRmvUnconfirmed = QStringLiteral("The response is unconfirmed. Check saved progress before doing anything else. "
                                            "This request will not be submitted again automatically.");
const QString kRmvNothingSent = QStringLiteral("The removal receipt could not be saved on this device, so nothing was sent. "
                                            "Your account and slot are unchanged. Restore secure storage access and try again.");
const QString kRmvBotUnverified = QStringLiteral("Bot controls could not be verified. No removal was submitted.");
const QString kRmvSessionChanged = QStringLiteral("Your signed-in account changed. Close this review and open it again.");
const QString kRmvWaiting = QStringLiteral("Your request is saved. The slot is released only after the server confirms that "
                                        "the terminal is stopped and removed. You can close this panel.");
// Upper bound on a stored receipt, counted in QString units after reading and checked before the
// text is parsed.
constexpr int kRmvMostReceipt = 2048;
// Cap on how long a review can be confirmed on this device: a server expiry five minutes ahead
// still gives 120000 ms, two minutes.
constexpr int kRmvMostReviewMs = 120000;
// Pause between two reads while a job is queued or in cleanup. It runs from the end of one read to
// the start of the next, so slow reads do not overlap.
constexpr int kRmvPollMs = 5000;
constexpr char32_t kRmvRemoveGlyph = 0xE872; // Material "delete"
constexpr char32_t kRmvCloseGlyph = 0xE5CD;  // Material "close"

QString rmvPlain(const QJsonObject &o, QStringView key)
{
    return textValue(o.value(key), QString());
}

// A text as a JSON string literal.
QString rmvJsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{QJsonValue(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

DezText *rmvRemovalText(const QString &value, TextRole role, const char *name)
{
    auto *t = new DezText(value, role);
    t->setObjectName(QLatin1String(name));
    return t;
}

// Dialog frame that refuses to close while a submission is in flight. Both ways out need the
// guard: reject() covers Escape and the panel's own close request, closeEvent() covers the
// window's close button.
class rmvRemovalDialog : public QDialog {
public:
    explicit rmvRemovalDialog(QWidget *parent)
        : QDialog(parent)
    {
    }
    // A QPointer, since the panel is a child widget that can be destroyed before the dialog object
    // itself is gone.
    QPointer<AccountRemoval> removal;

    void reject() override
    {
        // While a submission is in flight the dialog stays: its outcome must be seen.
        if (removal && removal->submitting() && removal->current())
            return;
        QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        if (removal && removal->submitting() && removal->current()) {
            event->ignore();
            return;
        }
        QDialog::closeEvent(event);
    }
};

} // namespace

AccountRemovalVault::AccountRemovalVault(std::shared_ptr<SecureStore> store, QString ownerId, QString accountId)
    : m_store(store ? std::move(store) : std::make_shared<KeychainSecureStore>())
    , m_ownerId(std::move(ownerId))
    , m_accountId(std::move(accountId))
{
}

QString AccountRemovalVault::key() const
{
    // One entry per owner and account: owner u1 with account 7 gives
    // "kelvaro.dez.account-removal.v1:u1:7". Changing the format would orphan receipts already
    // stored, and a removal still open on the server would no longer block a second one.
    return QStringLiteral("kelvaro.dez.account-removal.v1:") + m_ownerId + u':' + m_accountId;
}

QCoro::Task<std::optional<QString>> AccountRemovalVault::read()
{
    return m_store->read(key());
}

QCoro::Task<> AccountRemovalVault::write(QString text)
{
    return m_store->write(key(), std::move(text));
}

QCoro::Task<> AccountRemovalVault::clear()
{
    return m_store->remove(key());
}

// Turns a server code into a sentence for the member. A code without its own sentence is shown as
// it came, so "xyz" reads "Removal needs review: xyz."
QString removalIssue(const QString &code)
{
    if (code == u"waiting_for_bot_stop")
        return QStringLiteral("Pause this account’s Bot in Trading Bots and finish its broker review. Dez checks again by itself.");
    if (code == u"native_check_refused")
        return QStringLiteral("The server checked the account and removed nothing: it has open positions or pending orders, or "
                              "its Bot is not stopped. Close them, pause the Bot, then ask again.");
    if (code == u"not_started")
        return QStringLiteral("The server did not start this removal in time, so it was dropped. Nothing was removed. Ask "
                              "again when you are ready.");
    if (code == u"terminal_changed")
        return QStringLiteral("This account’s Dez terminal changed before the removal started. Nothing was removed.");
    if (code == u"native_outcome_unknown")
        return QStringLiteral("The server could not confirm its last step. Dez support has to check the server before this "
                              "can continue.");
    return QStringLiteral("Removal needs review: ") + code + u'.';
}

// Owner, account and session are captured once here and later compared with the store by
// current(). m_accountId reads the m_account member because the parameter has been moved from, and
// the vault needs m_owner and m_accountId. Members are initialised in declaration order, so the
// class has to declare them in this order.
AccountRemoval::AccountRemoval(DezStore *store, QJsonObject account, std::function<QCoro::Task<>()> openBotReview,
                               std::shared_ptr<SecureStore> secureStore, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_account(std::move(account))
    , m_openBotReview(std::move(openBotReview))
    , m_owner(store ? store->owner() : QString())
    , m_accountId(textValue(m_account.value(u"id")))
    , m_session(store && store->api() ? store->api()->session() : nullptr)
    , m_vault(std::make_unique<AccountRemovalVault>(std::move(secureStore), m_owner, m_accountId))
    , m_requestId(controlRequestId())
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("account-removal"));
    m_column->setContentsMargins(0, 0, 0, 0);
    // Single shot, because each completed read decides afresh whether another wait is due and of
    // which kind.
    m_timer.setSingleShot(true);
    if (m_store)
        connect(m_store, &DezStore::changed, this, &AccountRemoval::storeChanged);
    // Drawn before the vault is read, so the panel has a body while that read is pending.
    render();
    startDetached(restoreTask(QPointer(this))); // every failure ends in the error line
}

AccountRemoval::~AccountRemoval()
{
    // Covers destruction without a prior close, for instance when the parent window goes. After a
    // normal close this call does nothing.
    closeReview();
}

// True only while the panel is open and the store still has the owner and session captured at
// construction. It is the gate that tasks pass after waiting, so that an answer for one member is
// not applied under another. A null or disposed store, or one without an API, gives false.
bool AccountRemoval::current() const
{
    return m_open && m_store && !m_store->disposed() && m_store->owner() == m_owner && m_store->api()
        && m_store->api()->session() == m_session;
}

// Empty object when there is no answer or the answer has no job; callers test isEmpty() to tell a
// review from a removal under way.
QJsonObject AccountRemoval::job() const
{
    return m_answer ? object(m_answer->value(u"job")) : QJsonObject();
}

// The flag alone is not enough, since submitTask stops the timer that would set it. Comparing the
// clock as well makes a review lapse on time even with no timer running.
bool AccountRemoval::expired() const
{
    return m_lapsed || deviceNowMillis() >= m_deadline;
}

// Sole gate for sending a removal, used both for the button and again in submitTask, since a
// review can expire between drawing and click. A receipt or a job blocks it because a request is
// already outstanding. "ready" must be the JSON boolean true; 1 or "true" does not pass.
bool AccountRemoval::canConfirm() const
{
    return current() && !m_store->preview() && m_restored && !m_loading && !m_submitting && !m_reviewingBot && !m_receipt
        && job().isEmpty() && m_approved && m_answer && m_answer->value(u"ready") == QJsonValue(true) && !expired()
        && m_answer->value(u"review").isString();
}

void AccountRemoval::setApproved(bool approved)
{
    // Skips the rebuild when nothing changes; render() replaces the checkbox that reported the
    // change.
    if (m_approved == approved)
        return;
    m_approved = approved;
    render();
}

// Ends the panel's work once; later calls return at once. Clearing m_open makes current() false,
// and raising m_generation marks a running load as stale, so suspended tasks leave at their next
// check.
void AccountRemoval::closeReview()
{
    if (!m_open)
        return;
    m_open = false;
    ++m_generation;
    m_timer.stop();
    QObject::disconnect(&m_timer, nullptr, this, nullptr);
    if (m_store)
        QObject::disconnect(m_store, nullptr, this, nullptr);
}

// The one timer has two uses: with poll it starts another load, without it the review on screen is
// marked as lapsed. The old connection is dropped first, otherwise an earlier handler would fire
// along with the new one.
void AccountRemoval::armTimer(int ms, bool poll)
{
    m_timer.stop();
    QObject::disconnect(&m_timer, nullptr, this, nullptr);
    QPointer self(this);
    connect(&m_timer, &QTimer::timeout, this, [self, poll] {
        if (!self || !self->current())
            return;
        if (poll) {
            startDetached(loadTask(self)); // a failed read ends in the error line
        } else {
            self->m_lapsed = true;
            self->render();
        }
    });
    m_timer.start(ms);
}

// First step after construction: the vault must be read before the server is asked, because a
// stored receipt decides which request the query names. The static tasks take a QPointer by value,
// so the coroutine frame never relies on a bare this after a suspension.
QCoro::Task<> AccountRemoval::restoreTask(QPointer<AccountRemoval> self)
{
    if (!self || !self->m_store)
        co_return;
    // Leaves m_restored false, which keeps both confirming and refreshing blocked in preview.
    if (self->m_store->preview()) {
        self->m_loading = false;
        self->m_error = kRmvSignIn;
        self->render();
        co_return;
    }
    bool failed = false;
    try {
        auto reading = self->m_vault->read();
        const std::optional<QString> stored = co_await std::move(reading);
        if (!self || !self->current())
            co_return;
        if (stored) {
            if (stored->size() > kRmvMostReceipt)
                throw FormatError(QStringLiteral("Removal receipt exceeds its bound"));
            const QJsonDocument doc = QJsonDocument::fromJson(stored->toUtf8());
            const QJsonObject receipt = doc.object();
            // The entry must name this owner and this account, although the key already contains
            // both, and must carry a string request id. Anything else counts as unreadable and is
            // not dropped, since it might stand for a removal that was sent.
            if (!doc.isObject() || receipt.value(u"ownerId") != QJsonValue(self->m_owner)
                || receipt.value(u"accountId") != QJsonValue(self->m_accountId) || !receipt.value(u"requestId").isString())
                throw FormatError(QStringLiteral("Removal receipt identity differs"));
            self->m_receipt = receipt;
            // Replaces the id made at construction, so the server is asked about the request that
            // may already have been submitted.
            self->m_requestId = receipt.value(u"requestId").toString();
        }
    } catch (const std::exception &) {
        failed = true; // an unreadable or foreign receipt blocks the dialog, below
    }
    if (!self || !self->current())
        co_return;
    if (failed) {
        self->m_loading = false;
        self->m_error = kRmvVaultUnreadable;
        self->render();
        co_return;
    }
    // Reached only after a successful read, with or without a receipt. canConfirm() and
    // pressRefresh() both depend on it, so an unreadable vault cannot lead to a second submission.
    self->m_restored = true;
    auto loading = loadTask(self);
    co_await std::move(loading);
}

QCoro::Task<> AccountRemoval::load()
{
    // Not a coroutine itself: it hands a QPointer to the static task, so the returned task stays
    // valid to resume if the widget is destroyed.
    return loadTask(QPointer(this));
}

// Reads the server state and turns it into a review with a deadline, a job to follow or an error
// line. It is the common path after opening, refreshing, polling, submitting and the Bot review.
QCoro::Task<> AccountRemoval::loadTask(QPointer<AccountRemoval> self)
{
    if (!self)
        co_return;
    if (!self->current() || self->m_store->preview()) {
        if (self->current()) {
            self->m_loading = false;
            self->m_error = kRmvSignIn;
            self->render();
        }
        co_return;
    }
    // submitTask owns the state while it runs; a read in between could replace the answer and
    // receipt it is working with.
    if (self->m_submitting)
        co_return;
    // A pending expiry or poll from the previous answer must not fire into this read.
    self->m_timer.stop();
    // Lets the newest read win. If one read holds 5 and a second starts with 6, the first sees the
    // mismatch when it resumes and leaves without touching the panel.
    const int generation = ++self->m_generation;
    self->m_loading = true;
    // Approval belongs to the review that was on screen when it was given, so a new read always
    // asks for it again.
    self->m_approved = false;
    self->m_error.clear();
    self->render();
    const auto stale = [&self, generation] { return !self || !self->current() || self->m_generation != generation; };
    try {
        DezQuery query{{QStringLiteral("accountId"), self->m_accountId}};
        // A receipt takes precedence over a known job, since its outcome is still open. With
        // neither, no request id is sent and the account is asked about on its own.
        if (self->m_receipt)
            query.insert(QStringLiteral("requestId"), self->m_requestId);
        else if (self->m_jobId)
            query.insert(QStringLiteral("requestId"), *self->m_jobId);
        auto reading = self->m_store->api()->get(kRmvRemovalPath, query);
        const QJsonObject answer = co_await std::move(reading);
        if (stale())
            co_return;
        const QJsonObject account = object(answer.value(u"account"));
        const QJsonObject job = object(answer.value(u"job"));
        // The identity checks come before any field is stored, so an answer for another owner or
        // account never reaches m_answer. The owner must be present; account and job are checked
        // only when the answer has them.
        if (!answer.value(u"ownerId").isString() || answer.value(u"ownerId").toString() != self->m_owner)
            throw StateError(kRmvOtherAccount);
        if (!account.isEmpty() && textValue(account.value(u"id")) != self->m_accountId)
            throw StateError(kRmvOtherAccount);
        if (!job.isEmpty() && textValue(job.value(u"accountId")) != self->m_accountId)
            throw StateError(kRmvOtherAccount);
        if (!account.isEmpty()
            && (account.value(u"login") != self->m_account.value(u"login")
                || account.value(u"server") != self->m_account.value(u"server")))
            throw StateError(kRmvAccountChanged);
        // A job in the answer shows that the server knows the request, so the receipt has done its
        // work. The stored copy goes first: if clearing fails, the receipt in memory stays too and
        // the panel keeps blocking new submissions. An answer without a job leaves the receipt in
        // place.
        if (self->m_receipt && !job.isEmpty()) {
            auto clearing = self->m_vault->clear();
            co_await std::move(clearing);
            if (stale())
                co_return;
            self->m_receipt.reset();
        }
        // Treats a missing, non-numeric or infinite value as absent, so it cannot reach the
        // conversion to int below.
        const auto finite = [](const QJsonValue &v) -> std::optional<double> {
            const std::optional<double> n = number(v);
            return n && std::isfinite(*n) ? n : std::nullopt;
        };
        const double expires = finite(answer.value(u"reviewExpiresAt")).value_or(0);
        const double serverTime = finite(answer.value(u"serverTime")).value_or(double(deviceNowMillis()));
        // Uses the difference between two server times, so a wrong device clock does not shift the
        // deadline. With expiry 90000 ms after serverTime, 90000 remain; 300000 is cut to 120000;
        // a missing expiry counts as 0 and clamps to 0, which makes the review lapsed from the
        // start.
        const int remaining = int(std::trunc(std::clamp(expires - serverTime, 0.0, double(kRmvMostReviewMs))));
        self->m_answer = answer;
        self->m_jobId = job.isEmpty() ? std::nullopt : std::optional<QString>(textValue(job.value(u"id")));
        self->m_loading = false;
        self->m_deadline = deviceNowMillis() + remaining;
        self->m_lapsed = remaining == 0;
        const QString phase = rmvPlain(job, u"phase");
        // Only a review gets an expiry timer and only a queued or cleanup job is polled. Other
        // phases arm nothing, so the panel then rests until the member refreshes.
        if (job.isEmpty())
            self->armTimer(std::clamp(remaining, 1, kRmvMostReviewMs), false);
        else if (phase == u"queued" || phase == u"cleanup")
            self->armTimer(kRmvPollMs, true);
        else if (phase == u"complete")
            startDetached(refreshAccounts(self)); // the views keep their own failures
        self->render();
    } catch (const std::exception &failure) {
        if (stale())
            co_return;
        self->m_loading = false;
        self->m_answer.reset();
        const auto *api = dynamic_cast<const DezApiError *>(&failure);
        const auto *state = dynamic_cast<const StateError *>(&failure);
        // Messages from the API and the sentences thrown above are shown as they are; any other
        // failure, such as a vault error, gets the general text. The answer was dropped just
        // before, so nothing from an older read can be confirmed.
        self->m_error = api ? api->message() : state ? state->sentence() : kRmvUnavailable;
        self->render();
    }
}

// Run once a removal is complete, when the freed slot changes the billing and slot views. The
// reads are forced and go one after another, and the session is checked before each.
QCoro::Task<> AccountRemoval::refreshAccounts(QPointer<AccountRemoval> self)
{
    DezLoadOptions options;
    options.force = true;
    const std::pair<const char *, const char *> views[] = {
        {"tools:/api/billing", "/api/billing"}, {"billing", "/api/billing"}, {"account-slots", "/api/accounts/summary"}};
    for (const auto &view : views) {
        if (!self || !self->current())
            co_return;
        auto reading = self->m_store->load(QLatin1String(view.first), QLatin1String(view.second), options);
        co_await std::move(reading);
    }
}

QCoro::Task<> AccountRemoval::submit()
{
    return submitTask(QPointer(this));
}

// Sends the removal in an order that survives a crash or lost connection: store the receipt, post,
// match the reply, clear the receipt. Whatever point it stops at after the write, the next opening
// finds the request id and asks about that request.
QCoro::Task<> AccountRemoval::submitTask(QPointer<AccountRemoval> self)
{
    if (!self || !self->canConfirm())
        co_return;
    const QJsonObject receipt{{QStringLiteral("ownerId"), self->m_owner},
                              {QStringLiteral("accountId"), self->m_accountId},
                              {QStringLiteral("requestId"), self->m_requestId}};
    // The receipt's keys in the stated order, which a JSON map would sort.
    const QString receiptText = QStringLiteral("{\"ownerId\":") + rmvJsonString(self->m_owner) + QStringLiteral(",\"accountId\":")
        + rmvJsonString(self->m_accountId) + QStringLiteral(",\"requestId\":") + rmvJsonString(self->m_requestId) + u'}';
    // Taken before the first suspension, while canConfirm() has just proved that the answer exists
    // and its review is a string.
    const QString review = self->m_answer->value(u"review").toString();
    // Stops the expiry timer so that it cannot mark the review as lapsed and redraw while the
    // request is under way.
    self->m_timer.stop();
    self->m_submitting = true;
    self->m_approved = false;
    self->render();
    bool written = false;
    std::exception_ptr failure;
    try {
        auto writing = self->m_vault->write(receiptText);
        co_await std::move(writing);
        if (!self || !self->current())
            co_return;
        // Separates the two failure cases below: before this point nothing was sent, after it the
        // server may have acted.
        written = true;
        self->m_receipt = receipt;
        self->render();
        QJsonObject body = receipt;
        body.insert(QStringLiteral("confirm"), true);
        body.insert(QStringLiteral("review"), review);
        auto posting = self->m_store->api()->post(kRmvRemovalPath, body);
        const QJsonObject job = co_await std::move(posting);
        if (!self || !self->current())
            co_return;
        // The reply must repeat both ids to count as confirmation. A mismatch is thrown into the
        // general catch, so the member sees the unconfirmed text and the receipt stays.
        if (job.value(u"id") != QJsonValue(self->m_requestId) || job.value(u"accountId") != QJsonValue(self->m_accountId))
            throw StateError(QStringLiteral("The removal response could not be confirmed."));
        auto clearing = self->m_vault->clear();
        co_await std::move(clearing);
        if (!self || !self->current())
            co_return;
        self->m_receipt.reset();
        self->m_jobId = self->m_requestId;
        self->m_answer = QJsonObject{{QStringLiteral("ownerId"), self->m_owner}, {QStringLiteral("job"), job}};
    } catch (...) {
        // Kept for later because C++ does not allow co_await inside a catch handler, and a refused
        // request needs the vault cleared asynchronously.
        failure = std::current_exception();
    }
    if (!self || !self->current())
        co_return;
    if (failure) {
        bool notAccepted = false;
        QString sentence;
        try {
            std::rethrow_exception(failure);
        } catch (const DezApiError &error) {
            notAccepted = error.setupNotAccepted();
            sentence = error.message();
        } catch (...) {
            // Anything else leaves the outcome open; the receipt, when written, stays.
        }
        if (!written) {
            // Nothing went to the server: the receipt could not be kept, so the request was never sent.
            self->m_error = kRmvNothingSent;
        } else if (notAccepted) {
            bool cleared = false;
            try {
                auto clearing = self->m_vault->clear();
                co_await std::move(clearing);
                cleared = true;
            } catch (const std::exception &) {
                // The server took nothing; a receipt left behind only asks the server once more.
            }
            if (!self || !self->current())
                co_return;
            // The receipt in memory is dropped only if the stored one is gone, so the two agree.
            // The answer goes in either case: a fresh review has to be read before another
            // attempt.
            if (cleared)
                self->m_receipt.reset();
            self->m_answer.reset();
            self->m_error = sentence;
        } else {
            self->m_error = kRmvUnconfirmed;
        }
    }
    // Must come before the read below, since loadTask returns at once while a submission is marked
    // as running.
    self->m_submitting = false;
    self->render();
    // A job is present here only after a confirmed submission. The read fetches its current phase
    // and starts the polling, as the timer was stopped above.
    if (!self->job().isEmpty()) {
        auto loading = loadTask(self);
        co_await std::move(loading);
    }
}

QCoro::Task<> AccountRemoval::reviewBot()
{
    return reviewBotTask(QPointer(this));
}

// Hands over to the Bot review supplied by the caller and reads the account again afterwards. A
// receipt blocks it, because an open request has to be settled first.
QCoro::Task<> AccountRemoval::reviewBotTask(QPointer<AccountRemoval> self)
{
    if (!self || !self->current() || self->m_submitting || self->m_reviewingBot || self->m_receipt || !self->m_openBotReview)
        co_return;
    self->m_timer.stop();
    self->m_reviewingBot = true;
    // Voids the review on screen, by flag and by deadline, since stopping the Bot can change what
    // it was based on. Only the read at the end sets a new deadline.
    self->m_lapsed = true;
    self->m_approved = false;
    self->m_deadline = 0;
    self->render();
    std::optional<QString> note;
    try {
        auto reviewing = self->m_openBotReview();
        co_await std::move(reviewing);
    } catch (const std::exception &) {
        note = kRmvBotUnverified; // the fresh read below decides what can happen next
    }
    if (!self || !self->current())
        co_return;
    self->m_reviewingBot = false;
    auto loading = loadTask(self);
    co_await std::move(loading);
    // Set after the read because loadTask clears the error line when it starts; set earlier, the
    // note would be lost.
    if (self && self->current() && note) {
        self->m_error = *note;
        self->render();
    }
}

void AccountRemoval::pressRefresh()
{
    // Repeats the conditions of the button, because state may have changed since it was drawn.
    // Without m_restored a read could offer a new review while an unread receipt still exists.
    if (m_submitting || m_loading || !m_restored || !current())
        return;
    // A cancelled job is finished, so the next attempt needs its own id. Forgetting the job id
    // makes the following read ask for a new review instead of returning the same cancelled job.
    if (rmvPlain(job(), u"phase") == u"cancelled") {
        m_jobId.reset();
        m_requestId = controlRequestId();
    }
    startDetached(loadTask(QPointer(this))); // a failed read ends in the error line
}

// Built from the account the panel was opened with, not from the server's answer; loadTask rejects
// an answer whose account has a different login or server.
QWidget *AccountRemoval::identity() const
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(rmvRemovalText(QStringLiteral("ACCOUNT"), TextRole::labelSmall, "removal-identity-label"));
    v->addWidget(rmvRemovalText(rmvPlain(m_account, u"broker") + QStringLiteral(" · #") + rmvPlain(m_account, u"login"),
                             TextRole::titleMedium, "removal-identity"));
    v->addWidget(rmvRemovalText(rmvPlain(m_account, u"server"), TextRole::bodySmall, "removal-identity-server"));
    auto *card = new GlassCard(box);
    card->setObjectName(QStringLiteral("removal-identity-card"));
    card->setColour(withOpacity(kRmvRemovalAccent, 0.07));
    card->setOutline(withOpacity(kRmvRemovalAccent, 0.24));
    card->setRadius(14);
    return card;
}

// Needs m_answer to be set; render() calls it only in that case, with no job and no receipt. If
// the account is not ready it shows just the reason, without checkbox or button.
QWidget *AccountRemoval::confirmation()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("removal-confirmation"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    const QColor error = argb(dezThemeOf(this).scheme.error);
    if (m_answer->value(u"ready") != QJsonValue(true)) {
        const QString reason = rmvPlain(*m_answer, u"reason").trimmed();
        auto *line = rmvRemovalText(reason.isEmpty() ? QStringLiteral("Pause this account’s Bot and settle its broker requests first.") : reason,
                                 TextRole::bodyMedium, "removal-reason");
        line->setColour(error);
        v->addWidget(line);
        return box;
    }
    v->addWidget(rmvRemovalText(QStringLiteral("Dez stops and removes this account’s terminal and its Bot from the server. Nothing is "
                                            "closed or cancelled at your broker. The account must have no open positions or "
                                            "pending orders, and its Bot must be paused. The account stays approved, and its "
                                            "saved history and Bot settings are kept. The slot becomes free for another account."),
                             TextRole::bodyMedium, "removal-terms"));
    auto *check = new QCheckBox(QStringLiteral("I approve removing this account’s Dez terminal and releasing its slot."));
    check->setObjectName(QStringLiteral("removal-approve"));
    // Set before the signal is connected, so restoring the state after a rebuild does not report a
    // toggle.
    check->setChecked(m_approved);
    check->setEnabled(!m_loading && !m_submitting && !expired());
    QPointer self(this);
    // setApproved() redraws and so replaces this checkbox. The zero timer moves that to the next
    // turn of the event loop, after the checkbox has finished handling its own click.
    connect(check, &QCheckBox::toggled, this, [self](bool on) {
        if (self)
            QTimer::singleShot(0, self, [self, on] {
                if (self)
                    self->setApproved(on);
            });
    });
    v->addWidget(check);
    if (expired())
        v->addWidget(rmvRemovalText(QStringLiteral("This review expired. Refresh it and confirm again."), TextRole::bodySmall,
                                 "removal-expired"));
    auto *remove = new QPushButton(m_submitting ? QStringLiteral("Saving removal…") : QStringLiteral("Remove account"));
    remove->setObjectName(QStringLiteral("removal-submit"));
    setKitButtonLook(remove, KitButtonLook::filled);
    remove->setEnabled(canConfirm());
    connect(remove, &QPushButton::clicked, this, [self] {
        if (self)
            startDetached(self->submit()); // every failure ends in the error line
    });
    v->addWidget(remove, 0, Qt::AlignLeft);
    return box;
}

// Describes the job by phase. A phase it does not know is shown as requested, with the waiting
// text, and never as done.
QWidget *AccountRemoval::progress() const
{
    const QJsonObject j = job();
    const QString phase = rmvPlain(j, u"phase");
    const QString code = rmvPlain(j, u"errorCode");
    QString pill;
    QString text;
    if (phase == u"complete") {
        pill = QStringLiteral("Account removed");
        text = QStringLiteral("The Dez terminal is removed and the slot is free. The account stays approved, and its saved "
                              "history and Bot settings are kept. You can connect it again later from Trading Accounts.");
    } else if (phase == u"cancelled") {
        pill = QStringLiteral("Removal not completed");
        text = code.isEmpty() ? QStringLiteral("This removal did not go through. Your Dez terminal and slot are unchanged.")
                              : removalIssue(code);
    } else if (phase == u"cleanup") {
        pill = QStringLiteral("Removing the terminal");
        text = kRmvWaiting;
    } else {
        pill = QStringLiteral("Removal requested");
        text = kRmvWaiting;
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("removal-progress"));
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto *badge = new Pill(pill, kRmvRemovalAccent);
    badge->setObjectName(QStringLiteral("removal-phase"));
    v->addWidget(badge, 0, Qt::AlignLeft);
    v->addWidget(rmvRemovalText(text, TextRole::bodyMedium, "removal-phase-text"));
    // A cancelled job already has its code explained in the main text; for the other phases the
    // explanation is an extra line.
    if (phase != u"cancelled" && !code.isEmpty())
        v->addWidget(rmvRemovalText(removalIssue(code), TextRole::bodySmall, "removal-issue"));
    return box;
}

// Compares with the value recorded at the last render(), so a redraw happens when the session
// stops matching or matches again.
void AccountRemoval::storeChanged()
{
    // The review reads of the store only whether it is still the member's session and account;
    // any other notice leaves the panel, its fields and its focus as they are.
    if (current() != m_renderedCurrent)
        render();
}

// Rebuilds the body from the member fields alone, so callers change state first and render after.
// Fields in the old body are lost, which is why the checkbox state lives in m_approved.
void AccountRemoval::render()
{
    m_renderedCurrent = current();
    if (m_body) {
        // Hidden now and deleted later, because a button in the old body may be the one whose
        // click led here; deleting it at once would destroy it inside its own handler. A hidden
        // widget takes no space in the layout.
        m_body->hide();
        m_body->deleteLater();
    }
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(24, 20, 24, 20);
    v->setSpacing(14);
    QPointer self(this);
    // With another session, account details and actions are left out and only closing remains.
    if (!current()) {
        v->addWidget(rmvRemovalText(kRmvSessionChanged, TextRole::bodyMedium, "removal-session-changed"));
        auto *close = new QPushButton(QStringLiteral("Close"));
        close->setObjectName(QStringLiteral("removal-close-button"));
        connect(close, &QPushButton::clicked, this, [self] {
            if (self)
                Q_EMIT self->closeRequested();
        });
        v->addWidget(close, 0, Qt::AlignLeft);
    } else {
        auto *header = new QWidget;
        auto *h = new QHBoxLayout(header);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        auto *icon = new QToolButton;
        icon->setIcon(glyphIcon(kRmvRemoveGlyph, 22, kRmvRemovalAccent, IconFont::material));
        icon->setAutoRaise(true);
        icon->setEnabled(false);
        h->addWidget(icon);
        h->addWidget(rmvRemovalText(QStringLiteral("Remove account"), TextRole::titleLarge, "removal-title"), 1);
        auto *close = new QToolButton;
        close->setObjectName(QStringLiteral("removal-close"));
        close->setIcon(glyphIcon(kRmvCloseGlyph, 20, dezThemeOf(this).mutedColour(), IconFont::material));
        close->setAutoRaise(true);
        close->setToolTip(QStringLiteral("Close"));
        close->setEnabled(!m_submitting);
        connect(close, &QToolButton::clicked, this, [self] {
            if (self)
                Q_EMIT self->closeRequested();
        });
        h->addWidget(close);
        v->addWidget(header);
        v->addWidget(rmvRemovalText(QStringLiteral("Take this account off Dez and free its slot. No refund and no new payment."),
                                 TextRole::bodyMedium, "removal-lead"));
        v->addWidget(identity());
        if (m_loading) {
            auto *bar = new QProgressBar;
            bar->setObjectName(QStringLiteral("removal-loading"));
            // An empty range makes the bar a busy indicator, as the length of the read is unknown.
            bar->setRange(0, 0);
            bar->setMaximumHeight(3);
            bar->setTextVisible(false);
            v->addWidget(bar);
        }
        const QJsonObject j = job();
        // The order sets the priority: a known job first, then an unconfirmed receipt, and a
        // review only when neither exists. This keeps the confirmation off the screen while a
        // request is outstanding.
        if (!j.isEmpty()) {
            v->addWidget(progress());
        } else if (m_receipt) {
            v->addWidget(rmvRemovalText(QStringLiteral("Checking an unconfirmed removal"), TextRole::titleSmall, "removal-receipt"));
            v->addWidget(rmvRemovalText(QStringLiteral("Another submission is blocked until Dez confirms the saved result. Your "
                                                    "request identity is stored securely on this device."),
                                     TextRole::bodySmall, "removal-receipt-text"));
        } else if (m_answer) {
            v->addWidget(confirmation());
        }
        // The Bot can hold things up at two points: before submission, when the review gives
        // "bot_review" as its reason, or afterwards, when the job reports "waiting_for_bot_stop".
        // The button also needs a callback to open and no open receipt, as reviewBotTask would
        // refuse otherwise.
        const bool botBlock = m_openBotReview && !m_receipt
            && ((m_answer && j.isEmpty() && m_answer->value(u"reasonCode") == QJsonValue(QStringLiteral("bot_review")))
                || j.value(u"errorCode") == QJsonValue(QStringLiteral("waiting_for_bot_stop")));
        if (botBlock) {
            auto *review = new QPushButton(m_reviewingBot ? QStringLiteral("Opening Bot review…") : QStringLiteral("Review & Stop Bot"));
            review->setObjectName(QStringLiteral("removal-review-bot"));
            setKitButtonLook(review, KitButtonLook::outlined);
            review->setEnabled(!m_loading && !m_submitting && !m_reviewingBot);
            connect(review, &QPushButton::clicked, this, [self] {
                if (self)
                    startDetached(self->reviewBot()); // its failure ends in the error line
            });
            v->addWidget(review, 0, Qt::AlignLeft);
            v->addWidget(rmvRemovalText(QStringLiteral("Review this account’s Bot controls here, then return. Stop may close "
                                                    "positions or cancel orders when its review says so. Removal still needs a "
                                                    "fresh account check."),
                                     TextRole::bodySmall, "removal-review-bot-text"));
        }
        if (!m_error.isEmpty()) {
            auto *line = rmvRemovalText(m_error, TextRole::bodyMedium, "removal-error");
            line->setColour(argb(dezThemeOf(this).scheme.error));
            v->addWidget(line);
        }
        const QString phase = rmvPlain(j, u"phase");
        // The label follows what pressRefresh() will do: a cancelled job leads to a new request, a
        // receipt or other job is looked up again, and otherwise the review is renewed.
        auto *refresh = new QPushButton(phase == u"cancelled"                ? QStringLiteral("Start a new review")
                                        : (m_receipt || !j.isEmpty())        ? QStringLiteral("Check saved progress")
                                                                             : QStringLiteral("Refresh review"));
        refresh->setObjectName(QStringLiteral("removal-refresh"));
        refresh->setIcon(glyphIcon(0xE5D5, 18, kRmvRemovalAccent, IconFont::material)); // Material "refresh"
        setKitButtonLook(refresh, KitButtonLook::text);
        refresh->setEnabled(!m_submitting && !m_loading && m_restored && current());
        connect(refresh, &QPushButton::clicked, this, [self] {
            if (self)
                self->pressRefresh();
        });
        v->addWidget(refresh, 0, Qt::AlignLeft);
    }
    v->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    m_column->addWidget(scroll);
    if (isVisible())
        scroll->show(); // at once, not at the layout's next turn
    m_body = scroll;
    Q_EMIT stateChanged();
}

// Opens the dialog and completes when the panel is destroyed, not merely hidden, so a caller can
// await the end of the whole removal flow.
QCoro::Task<> showAccountRemoval(QWidget *context, DezStore *store, QJsonObject account,
                                 std::function<QCoro::Task<>()> openBotReview, std::shared_ptr<SecureStore> secureStore)
{
    QWidget *window = context ? context->window() : nullptr;
    auto *dialog = new rmvRemovalDialog(window);
    // Closing deletes the dialog and with it the panel; the await below depends on this to finish.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("accountRemoval"));
    dialog->setWindowTitle(QStringLiteral("Remove account"));
    dialog->setModal(true);
    if (window)
        installDezTheme(dialog, dezThemeOf(context));
    dialog->setMaximumSize(560, 760);
    dialog->resize(560, 640);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    auto *removal = new AccountRemoval(store, std::move(account), std::move(openBotReview), std::move(secureStore), dialog);
    dialog->removal = removal;
    column->addWidget(removal);
    QObject::connect(removal, &AccountRemoval::closeRequested, dialog, &QDialog::reject);
    // Stops timer and tasks as soon as the dialog finishes, ahead of the actual deletion.
    QObject::connect(dialog, &QDialog::finished, removal, &AccountRemoval::closeReview);
    // The content goes with the dialog, whether the member closed it or its window went.
    QFuture<void> gone = nextEmission(static_cast<QObject *>(removal), &QObject::destroyed);
    dialog->open();
    co_await gone;
}

} // namespace dez
