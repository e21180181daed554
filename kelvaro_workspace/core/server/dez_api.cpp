/*
 * Sends the client's calls to the server and turns each outcome into a JSON object or an
 * exception. The public verbs lead to request(), except that GET and POST of the trading path go
 * through readTrading() and postTrading(). request() checks path and session, builds the headers,
 * decodes the answer and then applies its side effects in a fixed order. Session, account and
 * generation are shared by all calls and can change during a co_await, so the coroutines work on
 * copies and test a QPointer before they touch members again.
 */
#include "kelvaro_workspace/core/server/dez_api.h"

#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/dez_api_rules.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/http_date.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/trading_command_hub.h"

#include "platform/dez_origin.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace dez {

using namespace api;

namespace {
const QString kUnsupported = QStringLiteral("Unsupported mobile request.");
const QString kSignIn = QStringLiteral("Please sign in to Kelvaro Dez.");
const QString kRedirect = QStringLiteral("Unexpected redirect. Please sign in again.");
const QString kTooLarge = QStringLiteral("This response is too large. Open the full workspace.");
const QString kCouldNotLoad = QStringLiteral("Dez could not load this view. Please try again.");
const QString kUnavailable = QStringLiteral("This view is temporarily unavailable.");
const QString kNoVerifiedSession = QStringLiteral("Sign-in did not return a verified session. Please try again.");
const QString kSlow = QStringLiteral("Dez is taking longer to respond. Pull down to retry.");
const QString kOffline = QStringLiteral("Connect to the internet to load your Dez account.");
const QString kInsecure =
    QStringLiteral("A secure connection to Dez could not be established. Try again on a trusted network.");

const QString kSignInPath = QStringLiteral("/api/auth/sign-in/email");
const QString kSignUpPath = QStringLiteral("/api/auth/sign-up/email");
const QString kTradingPath = QStringLiteral("/api/trading");

// A prefix test, so paths below these two count as well. It only selects the wording in
// interrupted() and couldNotComplete().
bool conversational(const QString &path)
{
    return path.startsWith(u"/api/assistant") || path.startsWith(u"/api/custom-dez");
}

// For a request whose answer was lost. The server may have acted on it already, so the text asks
// for a look at the current state before the action is repeated.
QString interrupted(const QString &path)
{
    return conversational(path)
        ? QStringLiteral("The connection was interrupted. Check conversation history for a saved result before sending again.")
        : QStringLiteral("The connection was interrupted. Refresh this view to check the latest status before repeating any action.");
}

QString couldNotComplete(const QString &path)
{
    return conversational(path)
        ? QStringLiteral("Dez could not complete this view. Check conversation history for your result before sending again.")
        : QStringLiteral("Dez could not complete this view. Refresh to check the latest status before repeating any action.");
}

// Exact paths only, nothing below them. A GET of one of these waits slowHeadersMs for its headers
// in place of headersMs.
bool slowView(const QString &path)
{
    return path == u"/api/account-insights" || path == u"/api/mobile/review" || path == u"/api/mt5";
}

// A header value that cannot split or end the header it goes into.
bool headerSafe(const QString &value)
{
    // The range below 0x20 includes carriage return and line feed, which would end the header
    // line, and also tab. Empty text and characters beyond ASCII pass.
    for (const QChar c : value) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

// The kind decides first; only a network failure goes on to the second switch, where its cause is
// looked at. A cause that says nothing about offline or TLS ends in the interrupted text.
DezApiError mapped(const HttpError &error, const QString &path)
{
    switch (error.kind()) {
    case HttpError::Kind::Timeout: return DezApiError(kSlow);
    case HttpError::Kind::TooLarge: return DezApiError(kTooLarge);
    case HttpError::Kind::Closed: return DezApiError(interrupted(path));
    case HttpError::Kind::Network: break;
    }
    switch (error.cause()) {
    case HttpError::Cause::Unreachable: return DezApiError(kOffline);
    case HttpError::Cause::Tls: return DezApiError(kInsecure);
    case HttpError::Cause::BrokenOff:
    case HttpError::Cause::Unknown: break;
    }
    return DezApiError(interrupted(path));
}

// One cookie of a Set-Cookie value: name, value, and the two attributes that give its lifetime.
struct SetCookie {
    QString name;
    QString value;
    std::optional<qint64> maxAge;
    std::optional<QDateTime> expires;
};

// Example: "a=b=c; Max-Age=60; HttpOnly" gives the name a, the value b=c and a maxAge of 60.
// Returns nothing when no name stands before the first equals sign. split() yields at least one
// part, so first() is valid even for empty text.
std::optional<SetCookie> parseSetCookie(const QString &piece)
{
    const QStringList parts = piece.split(u';');
    const QString pair = parts.first();
    const qsizetype eq = pair.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    SetCookie cookie;
    cookie.name = pair.left(eq).trimmed();
    cookie.value = pair.mid(eq + 1).trimmed();
    // A name made of spaces passes the position test above and is empty only once trimmed.
    if (cookie.name.isEmpty())
        return std::nullopt;
    // At most 18 digits always fit a qint64, so the conversion below cannot overflow. A longer or
    // malformed Max-Age is ignored, which leaves the lifetime to Expires.
    static const QRegularExpression delta(QRegularExpression::anchoredPattern(QStringLiteral("-?[0-9]{1,18}")));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString attribute = parts[i].trimmed();
        const qsizetype at = attribute.indexOf(u'=');
        // Attribute names are compared in lower case. A flag without an equals sign becomes a key
        // with an empty value and matches neither branch.
        const QString key = (at < 0 ? attribute : attribute.left(at)).trimmed().toLower();
        const QString value = at < 0 ? QString() : attribute.mid(at + 1).trimmed();
        if (key == u"max-age" && delta.match(value).hasMatch()) {
            cookie.maxAge = value.toLongLong();
        } else if (key == u"expires") {
            // An unreadable date leaves expires unset, so the caller goes on to its next fallback.
            if (auto when = parseHttpDate(value))
                cookie.expires = *when;
        }
    }
    return cookie;
}

// Several cookies may share one Set-Cookie value; commas inside an Expires date do not split it.
QStringList cookiePieces(const QList<QByteArray> &lines)
{
    // Splits only at a comma that a better-auth cookie name follows. The lookahead leaves that
    // name in the next piece. A cookie with another name after a comma stays inside the piece
    // before it.
    static const QRegularExpression split(QStringLiteral(",\\s*(?=(?:__Secure-)?better-auth\\.)"));
    QStringList pieces;
    for (const QByteArray &line : lines) {
        for (const QString &piece : QString::fromLatin1(line).split(split))
            pieces.append(piece.trimmed());
    }
    return pieces;
}
} // namespace

// A missing option falls back to a default: the secure trading vault, the shared command hubs and
// the current origin. The options come by value and each field is tested and moved out in its own
// initialiser, so no field is read after it was moved.
DezApi::DezApi(std::shared_ptr<HttpClient> client, std::shared_ptr<SessionVault> vault, DezApiOptions options,
               QObject *parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_vault(std::move(vault))
    , m_tradingVault(options.tradingVault ? std::move(options.tradingVault) : std::make_shared<SecureTradingVault>())
    , m_actionAllowed(std::move(options.actionAllowed))
    , m_commandChannelFactory(options.commandChannel ? std::move(options.commandChannel) : tradingCommandHubs())
    , m_origin(options.origin.isEmpty() ? DezOrigin::current() : options.origin)
    , m_limits(options.limits)
{
}

DezApi::~DezApi()
{
    resetCommandChannel();
}

// A missing callback and a callback without an answer both count as allowed; only an explicit
// false forbids.
bool DezApi::actionsAllowed() const
{
    if (!m_actionAllowed)
        return true;
    return m_actionAllowed().value_or(true);
}

void DezApi::setAccountId(const QString &accountId)
{
    if (accountId != m_accountId) {
        // The new generation changes every request key, so a read still running for the old
        // account is not joined by later callers. The command channel and the remembered denial
        // belong to the old account and go with it. Setting the same account again does none of
        // this.
        ++m_generation;
        m_accountId = accountId;
        resetCommandChannel();
        m_tradingDenial.reset();
    }
    m_accountId = accountId;
}

void DezApi::close()
{
    m_client->close();
}

QUrl DezApi::address(const QString &path, const std::optional<DezQuery> &query) const
{
    QUrl url(m_origin);
    url.setPath(path);
    if (query && !query->isEmpty()) {
        QByteArray encoded;
        for (auto it = query->cbegin(); it != query->cend(); ++it) {
            if (!encoded.isEmpty())
                encoded += '&';
            // Names and values are encoded one by one, so a separator inside a value stays data: q
            // with "a&b c" becomes q=a%26b%20c. StrictMode below then takes the text as already
            // encoded.
            encoded += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    }
    return url;
}

// Two reads share one request only when generation, cookie, account, path and query all agree.
// QJsonObject sorts its keys, so the order of the query does not matter, and a missing query gives
// the same key as an empty one.
QString DezApi::requestKey(const QString &path, const std::optional<DezQuery> &query) const
{
    QJsonObject queryMap;
    if (query) {
        for (auto it = query->cbegin(); it != query->cend(); ++it)
            queryMap.insert(it.key(), it.value());
    }
    const QJsonArray key{
        m_generation,
        m_session ? QJsonValue(m_session->header()) : QJsonValue(QJsonValue::Null),
        m_accountId,
        path,
        queryMap,
    };
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

QCoro::Task<QJsonObject> DezApi::get(QString path, std::optional<DezQuery> query)
{
    if (path == kTradingPath) {
        auto reading = readTrading(std::move(query));
        co_return co_await std::move(reading);
    }
    // Reads below the trading path are not shared: each call sends its own request.
    if (path.startsWith(u"/api/trading/")) {
        auto reading = request(QStringLiteral("GET"), std::move(path), DezRequestOptions{{}, {}, std::move(query)});
        co_return co_await std::move(reading);
    }
    const QString key = requestKey(path, query);
    // An unknown key yields a default task, which isValid() tells apart from a running one.
    SharedTask<QJsonObject> shared = m_pendingReads.value(key);
    if (!shared.isValid()) {
        shared = SharedTask<QJsonObject>::start(request(QStringLiteral("GET"), path, DezRequestOptions{{}, {}, query}));
        // A request refused before its first wait is finished already. Only an unfinished one is
        // kept for other callers to join.
        if (!shared.isDone()) {
            m_pendingReads.insert(key, shared);
            QPointer<DezApi> self(this);
            // The task can finish after this object is gone, hence the QPointer. The id is
            // compared so that an old task does not remove a newer one stored under the same key.
            shared.onDone([self, key, id = shared.id()] {
                if (self && self->m_pendingReads.value(key).id() == id)
                    self->m_pendingReads.remove(key);
            });
        }
    }
    auto waiting = shared.wait();
    co_return co_await std::move(waiting);
}

QCoro::Task<QJsonObject> DezApi::post(QString path, QJsonObject body)
{
    if (path == kTradingPath) {
        auto sending = postTrading(std::move(body));
        co_return co_await std::move(sending);
    }
    auto sending = request(QStringLiteral("POST"), std::move(path), DezRequestOptions{std::move(body), {}, {}});
    co_return co_await std::move(sending);
}

// The path is fixed, and the body reaches the wire as given, because request() passes only POST
// bodies through guardedBody().
QCoro::Task<QJsonObject> DezApi::put(OrderedJson body, DezQuery query)
{
    auto sending = request(QStringLiteral("PUT"), QStringLiteral("/api/workspace"),
                           DezRequestOptions{std::move(body), {}, std::move(query)});
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> DezApi::patch(QString path, QJsonObject body)
{
    auto sending = request(QStringLiteral("PATCH"), std::move(path), DezRequestOptions{std::move(body), {}, {}});
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> DezApi::authenticate(QString path, QJsonObject body, QString challenge)
{
    QPointer<DezApi> self(this);
    if (path == kSignInPath || path == kSignUpPath) {
        // The old session is dropped before the vault is cleared, so no request started during
        // that wait still uses it. A failed sign-in therefore leaves the member signed out. Other
        // authentication paths keep the session.
        m_session.reset();
        // The local pointer keeps the vault alive if this object is destroyed while it is being
        // cleared.
        auto vault = m_vault;
        auto clearing = vault->clear();
        co_await std::move(clearing);
        if (!self)
            throw DezApiError(interrupted(path));
    }
    auto sending = request(QStringLiteral("POST"), std::move(path),
                           DezRequestOptions{std::move(body), std::move(challenge), {}});
    co_return co_await std::move(sending);
}

QCoro::Task<QJsonObject> DezApi::request(QString method, QString path, DezRequestOptions options)
{
    QPointer<DezApi> self(this);
    const QJsonObject bodyOrEmpty = options.body ? options.body->object() : QJsonObject();
    const bool quiet = quietRequest(path, bodyOrEmpty);
    // A write starts a new generation before anything else is checked, so even a refused write
    // separates later reads from those already running. Quiet requests leave running reads
    // shareable.
    if (method != u"GET" && !quiet)
        ++m_generation;
    const bool isPublic = publicRequest(method, path);
    if (!allowedPath(method, path))
        throw DezApiError(kUnsupported);
    // This snapshot supplies the cookie and is compared again when the answer arrives, to tell
    // whether the session was replaced in between.
    const std::shared_ptr<const DezSession> session = m_session;
    if (!isPublic && (!session || !session->valid()))
        throw DezApiError(kSignIn, 401);
    // Stays empty when there is neither a body nor an addition by the guard; then no Content-Type
    // is sent.
    std::optional<OrderedJson> body = options.body;
    if (method == u"POST") {
        QJsonObject checked = guardedBody(path, bodyOrEmpty, actionsAllowed());
        // A body the guard changed keeps the keys it had in their order, its additions after them.
        if (checked != bodyOrEmpty)
            body = OrderedJson::ordered(checked, body ? body->keys() : QStringList());
    }

    const QUrl url = address(path, options.query);
    QString accountHeader;
    if (accountScoped(path)) {
        // An accountId in the query wins over the selected account. Paths that are not
        // account-scoped leave the header empty, and it is then not sent.
        accountHeader = options.query && options.query->contains(QStringLiteral("accountId"))
            ? options.query->value(QStringLiteral("accountId"))
            : m_accountId;
    }
    // Caller-made values never reach the wire as more than one header.
    if (!headerSafe(accountHeader) || !headerSafe(options.challenge))
        throw DezApiError(kUnsupported);

    HttpRequest http;
    http.method = method.toLatin1();
    http.url = url;
    // A redirect has to come back as a status, because it is reported below as a 401 and not
    // followed.
    http.followRedirects = false;
    http.headersTimeoutMs = method == u"GET" && slowView(path) ? m_limits.slowHeadersMs : m_limits.headersMs;
    http.idleTimeoutMs = m_limits.bodyMs;
    http.bodyTimeoutMs = m_limits.bodyMs;
    http.maxBodyBytes = m_limits.maxAnswerBytes;
    http.setHeader("Accept", "application/json");
    if (!accountHeader.isEmpty())
        http.setHeader("x-dez-account-id", accountHeader.toUtf8());
    http.setHeader("Origin", m_origin.toUtf8());
    // A public request carries no cookie even while a session is held. For the others the check
    // above ensured that session is set.
    if (!isPublic)
        http.setHeader("Cookie", session->header().toUtf8());
    if (!options.challenge.isEmpty())
        http.setHeader("x-captcha-response", options.challenge.toUtf8());
    if (body) {
        http.setHeader("Content-Type", "application/json");
        http.body = body->compactJson();
    }

    try {
        auto client = m_client; // the client outlives this request even if the api goes away
        auto sending = client->send(std::move(http));
        HttpResponse response = co_await std::move(sending);
        // Destroying this object empties the QPointer. From here on the code reads m_limits and
        // m_session, so the test is repeated after each wait.
        if (!self)
            throw DezApiError(interrupted(path));
        // The arrival of the headers is closest to the server's own time; the time spent on the
        // body and on decoding would distort the comparison in DezTime.
        const QDateTime receivedAt = response.headersAt.isValid() ? response.headersAt : deviceNow();
        if (response.status >= 300 && response.status <= 399)
            throw DezApiError(kRedirect, 401);
        // Measured on the body in hand, so the limit holds before decoding even if the client
        // delivered more than maxBodyBytes.
        if (response.body.size() > m_limits.maxAnswerBytes)
            throw DezApiError(kTooLarge);
        // How the numbers were written is read with the value, in the worker when the body is large.
        AnswerParts parts;
        parts.numberTokens = options.numberTokens != nullptr;
        auto decoding = readAnswer(std::move(response.body), m_limits.workerDecodeAbove, parts);
        AnswerReading reading = co_await std::move(decoding);
        if (!self)
            throw DezApiError(interrupted(path));
        if (options.numberTokens)
            *options.numberTokens = std::move(reading.numberTokens);
        const std::optional<QJsonValue> &decoded = reading.value;
        // Anything but a JSON object at the top level ends here, error answers included: an HTML
        // page with status 502 gives the general text together with 502.
        if (!decoded || !decoded->isObject())
            throw DezApiError(kCouldNotLoad, response.status);
        const QJsonObject answer = decoded->toObject();
        // Refusals of the trading path carry the server's time as well.
        if (path == kTradingPath)
            DezTime::observe(answer.value(QStringLiteral("serverTime")), receivedAt);
        if (response.status < 200 || response.status > 299) {
            // Takes the server's message, then its error text, then the general sentence.
            const QString message = textValue(answer.value(QStringLiteral("message")),
                                              textValue(answer.value(QStringLiteral("error")), kUnavailable));
            const bool notAccepted = response.status == 409
                && answer.value(QStringLiteral("setupSubmission")) == QJsonValue(QStringLiteral("not_accepted"));
            throw DezApiError(message, response.status, notAccepted);
        }
        const QList<QByteArray> setCookies = response.values("set-cookie");
        // Cookies count only while the session is still the one the request was sent with, so a
        // late answer cannot overwrite a newer sign-in. Answers with an error status were thrown
        // above and never get here.
        if (!setCookies.isEmpty() && m_session == session) {
            auto refreshing = refreshSession(setCookies, session, isPublic);
            co_await std::move(refreshing);
            if (!self)
                throw DezApiError(interrupted(path));
        }
        // authenticate() dropped the old session beforehand, so a sign-in answer without a usable
        // session cookie is caught here despite its success status.
        if (path == kSignInPath && (!m_session || !m_session->valid()))
            throw DezApiError(kNoVerifiedSession, 401);
        // The account may have been switched during the waits. An accountId from the query must
        // also be the selected one by now. The check follows the session refresh, so a renewed
        // cookie is kept even when the result is refused.
        if (!accountHeader.isEmpty() && accountHeader != m_accountId)
            throw DezApiError(QStringLiteral("Account changed. Reopen the selected account to view its result."), 409);
        // A successful change to billing, the MT5 link or the accounts can alter what trading
        // permits, so the remembered denial is dropped.
        if (method != u"GET"
            && (path == u"/api/billing" || path == u"/api/mt5" || path == u"/api/accounts" || path.startsWith(u"/api/accounts/")))
            m_tradingDenial.reset();
        if (path == kTradingPath) {
            m_tradingDenial.reset();
            observeTradingExecution(answer, accountHeader);
        }
        if (path == u"/api/auth/sign-out")
            resetCommandChannel();
        // Reached only after success. Reads, quiet requests, the activity paths and the fund path
        // do not report activity.
        if (method != u"GET" && !path.startsWith(u"/api/activity") && !quiet && path != u"/api/fund" && m_onActivity)
            m_onActivity();
        co_return answer;
    } catch (const DezApiError &) {
        // Handlers are tried in order; this one comes first so that the refusals thrown above keep
        // their own text and status.
        throw;
    } catch (const HttpError &error) {
        throw mapped(error, path);
    } catch (const std::exception &) {
        throw DezApiError(couldNotComplete(path));
    }
}

QCoro::Task<> DezApi::refreshSession(QList<QByteArray> setCookies, std::shared_ptr<const DezSession> requestSession,
                                     bool publicRequest)
{
    QPointer<DezApi> self(this);
    // Follows the value m_session should have: first the request's session, then each one set by
    // this loop. A difference means that someone else replaced it, and the remaining cookies are
    // dropped.
    std::shared_ptr<const DezSession> current = requestSession;
    for (const QString &piece : cookiePieces(setCookies)) {
        // The owner may have replaced the session while a vault write waited.
        if (!self || self->m_session != current)
            co_return;
        const std::optional<SetCookie> cookie = parseSetCookie(piece);
        if (!cookie || (cookie->name != DezSession::kSecureCookieName && cookie->name != DezSession::kCookieName))
            continue;
        const QDateTime now = deviceNow();
        QDateTime expires;
        // Max-Age wins over Expires. Without either, the lifetime of the request's session carries
        // over, and without a session it is 604800 seconds, which is 7 days.
        if (cookie->maxAge)
            expires = now.addSecs(*cookie->maxAge);
        else if (cookie->expires)
            expires = *cookie->expires;
        else if (requestSession)
            expires = requestSession->expires;
        else
            expires = now.addSecs(604800);
        // A new object and not a change to the old one, because running requests still hold the
        // old session. With several valid cookies the last one stays.
        auto next = std::make_shared<const DezSession>(DezSession{cookie->name, cookie->value, expires});
        if (!next->valid())
            continue; // a deletion cookie or an empty value leaves the session as it was
        // Set before the vault write, so requests started during that write already send the new
        // cookie.
        m_session = next;
        current = next;
        if (publicRequest)
            continue; // a sign-in keeps its new session in memory until the store accepts it
        try {
            auto vault = m_vault;
            auto writing = vault->write(next->encode());
            co_await std::move(writing);
        } catch (const std::exception &) {
            // The new cookie is used in memory; the next refresh writes it again.
        }
    }
}

} // namespace dez
