/*
 * Reads and starts the native setup of one trading account for the signed-in member, and reads the
 * account's replay report. Each of the three calls checks the session, catalog and account, sends
 * its request, and after the wait makes sure the object still exists and checks again before it
 * reads the answer. Answers are read strictly: a FormatError raised while reading leaves as an
 * AuthFailure with a fixed text, while a failure thrown by the transport passes through as it is.
 */
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"

#include "kelvaro_dez_next/accounts/account_readers.h"
#include "kelvaro_dez_next/auth/auth_failure.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/home/owner_guard.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QSet>

#include <cmath>

namespace dez {

namespace {
// Serves both a session that fails the check and an object that is gone when the answer arrives.
const QString kSignInAgain = QStringLiteral("Sign in again before continuing.");
const QString kChooseAccount = QStringLiteral("Choose an approved, paid account from this workspace.");
const QString kReview = QStringLiteral("Review the exact account and paused setup before continuing.");
const QString kSetupUnverified =
    QStringLiteral("Dez could not verify this setup result. Refresh its existing operation before continuing.");
const QString kReplayUnverified = QStringLiteral("Dez could not verify this replay report. No trading action was sent.");
const QString kPath = QStringLiteral("/api/accounts/native-setup");

// The text is empty because replay() catches the error and puts its own message in its place.
[[noreturn]] void refuse()
{
    throw FormatError(QString());
}

qint64 whole(const QJsonValue &value)
{
    return strict::count(value);
}

// A missing key is not a double, so it is refused like text, zero, a negative or a non-finite
// number.
double price(const QJsonValue &value)
{
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || value.toDouble() <= 0)
        refuse();
    return value.toDouble();
}

DezRequest accountRequest(const AuthSession &session, const DezAccount &account)
{
    DezRequest request;
    request.credential = session.credential;
    request.query.insert(QStringLiteral("accountId"), account.id);
    return request;
}

// Accepts 1 to 128 UTF-16 units, so a character outside the basic plane counts as two. Line breaks
// and the null character are refused wherever they stand.
bool safePassword(const QString &password)
{
    return !password.isEmpty() && password.size() <= 128 && !password.contains(u'\r') && !password.contains(u'\n')
        && !password.contains(QChar(0));
}
} // namespace

// Only the transport's address is kept, so the transport must outlive this object.
DezNativeSetupApi::DezNativeSetupApi(const DezTransport &transport, CurrentTest isCurrent)
    : m_transport(&transport)
    , m_isCurrent(std::move(isCurrent))
{
}

void DezNativeSetupApi::check(const std::shared_ptr<const AuthSession> &session, const AccountCatalog &catalog,
                              const DezAccountRef &account) const
{
    // The order matters: the pointer is tested before it is used, and an empty m_isCurrent counts
    // as not current instead of being called.
    if (!session || !session->valid() || !m_isCurrent || !m_isCurrent(*session))
        throw AuthFailure(kSignInAgain, QString(), 401);
    // The catalog must belong to the session's own member and hold the account before the
    // account's flags are read. Unlike the session failure above, this one is given no 401.
    if (catalog.ownerId != session->identity.id || !catalog.holds(account) || !catalog.active || !account->approved
        || !account->slotActive)
        throw AuthFailure(kChooseAccount);
}

NativeSetupProgress DezNativeSetupApi::parse(const DezAccountRef &account, const QJsonObject &answer)
{
    try {
        return NativeSetupProgress::read(account, answer);
    } catch (const FormatError &) {
        throw AuthFailure(kSetupUnverified);
    }
}

QCoro::Task<NativeSetupProgress> DezNativeSetupApi::status(std::shared_ptr<const AuthSession> session,
                                                           AccountCatalog catalog, DezAccountRef account) const
{
    check(session, catalog, account);
    // The object can be destroyed during the wait. The guard has to be tested before the second
    // check, which reads members.
    const QPointer self(this);
    auto reading = m_transport->request(kPath, accountRequest(*session, *account));
    DezResponse response = co_await std::move(reading);
    stopIfGone(self, kSignInAgain);
    // The catalog and account are this coroutine's own copies; what can differ by now is whether
    // the session is still valid and current. An answer for a member who has since signed out is
    // dropped here.
    check(session, catalog, account);
    co_return parse(account, response.data);
}

QCoro::Task<NativeSetupProgress> DezNativeSetupApi::setup(std::shared_ptr<const AuthSession> session,
                                                          AccountCatalog catalog, DezAccountRef account,
                                                          QString requestId, std::optional<QString> password) const
{
    check(session, catalog, account);
    // Runs before anything is sent. A missing password is allowed, but one that is given must
    // pass, so an empty string is refused and not treated as missing.
    if (!setupUuid().match(requestId).hasMatch() || (password && !safePassword(*password)))
        throw AuthFailure(kReview);
    DezRequest request = accountRequest(*session, *account);
    request.method = QStringLiteral("POST");
    // Keys go out in the order written here, with the password last and only when there is one.
    OrderedJson body{{QStringLiteral("action"), QStringLiteral("setup")},
                     {QStringLiteral("confirm"), true},
                     {QStringLiteral("login"), account->login},
                     {QStringLiteral("server"), account->server},
                     {QStringLiteral("requestId"), requestId}};
    if (password)
        body.insert(QStringLiteral("password"), *password);
    request.body = std::move(body);
    const QPointer self(this);
    auto sending = m_transport->request(kPath, std::move(request));
    DezResponse response = co_await std::move(sending);
    stopIfGone(self, kSignInAgain);
    // The setup request has already been sent by now, so a throw from here on drops the answer but
    // does not mean that the setup did not start.
    check(session, catalog, account);
    co_return parse(account, response.data);
}

QCoro::Task<TressaneReplayReport> DezNativeSetupApi::replay(std::shared_ptr<const AuthSession> session,
                                                            AccountCatalog catalog, DezAccountRef account) const
{
    check(session, catalog, account);
    const QPointer self(this);
    auto reading = m_transport->request(QStringLiteral("/api/tressane/replay"), accountRequest(*session, *account));
    DezResponse response = co_await std::move(reading);
    stopIfGone(self, kSignInAgain);
    check(session, catalog, account);
    try {
        co_return TressaneReplayReport::read(*account, response.data);
    } catch (const FormatError &) {
        throw AuthFailure(kReplayUnverified);
    }
}

// Accepts a report only when all its parts agree with each other and with the local clock; one bad
// signal refuses the whole report.
TressaneReplayReport TressaneReplayReport::read(const DezAccount &account, const QJsonObject &answer)
{
    strict::exactAccount(answer, account);
    const auto integerIs = [&](const char *key, qint64 expected) {
        const QJsonValue value = answer.value(QLatin1String(key));
        return isJsonInteger(value) && value.toInteger() == expected;
    };
    // "liveOrders" must be present and false: a missing key gives an undefined value, which is not
    // equal to false and is refused.
    if (!integerIs("protocol", 1) || answer.value(u"kind") != QJsonValue(QStringLiteral("historical-signal-replay"))
        || answer.value(u"calculation") != QJsonValue(QStringLiteral("original-company-engine"))
        || !strict::isTrue(answer.value(u"prefixOnly")) || answer.value(u"liveOrders") != QJsonValue(false))
        refuse();

    TressaneReplayReport out;
    out.revision = whole(answer.value(u"revision"));
    out.closes = whole(answer.value(u"replayedCloses"));
    out.bars = whole(answer.value(u"barCount"));
    out.warmup = whole(answer.value(u"warmupBars"));
    // Warm-up and replayed closes must add up to the bars exactly: 500 bars with 64 closes need a
    // warm-up of 436. With at least 100 bars and at most 64 closes, the warm-up cannot be below
    // 36.
    if (out.revision < 1 || out.closes < 1 || out.closes > 64 || out.bars < 100 || out.bars > 5000
        || out.warmup + out.closes != out.bars)
        refuse();
    out.instrument = strict::textValue(answer.value(u"instrument"), 40);
    out.timeframe = strict::textValue(answer.value(u"timeframe"), 10);

    const qint64 now = DezClock::nowMillis();
    out.from = whole(answer.value(u"from"));
    out.to = whole(answer.value(u"to"));
    // The range is in seconds and the clock in milliseconds, hence the division. The end may lie
    // up to five seconds ahead: at 1700000000900 ms the latest accepted end is 1700000005.
    if (out.from >= out.to || out.to > now / 1000 + 5)
        refuse();
    const QJsonValue serverTime = answer.value(u"serverTime");
    // The server's time is in milliseconds and may differ from the local clock by up to 30000
    // either way, so an old report is refused.
    if (!isJsonInteger(serverTime) || serverTime.toInteger() < 0 || qAbs(serverTime.toInteger() - now) > 30000)
        refuse();

    const QList<QJsonObject> signalList = strict::objects(answer.value(u"signals"), 64);
    QSet<qint64> times;
    for (const QJsonObject &signal : signalList) {
        const qint64 time = whole(signal.value(u"time"));
        const qint64 closedAt = whole(signal.value(u"closedAt"));
        // A signal must open and close within the range. For 1000 to 2000, opening at 1000 and
        // closing at 2000 passes, while closing at the opening time does not.
        if (time < out.from || closedAt <= time || closedAt > out.to)
            refuse();
        const QJsonValue side = signal.value(u"side");
        const double entry = price(signal.value(u"entry"));
        const double stop = price(signal.value(u"stop"));
        const double target = price(signal.value(u"target"));
        // A buy needs its stop below and its target above the entry, such as 95, 100, 110; a sell
        // needs the reverse. Equal prices and any other side are refused.
        if (side == QJsonValue(QStringLiteral("buy"))) {
            if (!(stop < entry && entry < target))
                refuse();
        } else if (side == QJsonValue(QStringLiteral("sell"))) {
            if (!(target < entry && entry < stop))
                refuse();
        } else {
            refuse();
        }
        times.insert(time);
        out.signals.append(signal);
    }
    const QJsonValue qualifying = answer.value(u"qualifyingSignals");
    // The stated count must match the list, and opening times must be unique: three signals with
    // two sharing a time leave two entries in the set and are refused. An empty list passes with a
    // count of 0.
    if (!isJsonInteger(qualifying) || qualifying.toInteger() != signalList.size() || times.size() != signalList.size())
        refuse();
    return out;
}

} // namespace dez
