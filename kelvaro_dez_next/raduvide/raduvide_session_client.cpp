/*
 * Puts a guard around an HttpClient that ties each request to one session, one server origin and
 * at most one trading account. guardedSend() builds a RequestView, then checks in turn the
 * binding, the entitlement, the enrolment limit and the account named in the body; a connect
 * request also needs a fresh set-up answer from the server. Because the session can end while a
 * task is suspended, its validity is asked again after each wait and for each streamed piece.
 * Client and running tasks share one State, so close() takes effect on requests already under way.
 */
#include "kelvaro_dez_next/raduvide/raduvide_session_client.h"

#include "kelvaro_dez_next/raduvide/raduvide_action_rules.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/server/dez_api_rules.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "platform/dez_origin.h"

#include <QJsonArray>
#include <QSet>

namespace dez {

namespace {
const QString kReopen = QStringLiteral("Reopen the current signed-in account.");
const QString kNotAllowed = QStringLiteral("Use the new account setup and Bot controls for this action.");
const QString kAccountChanged = QStringLiteral("The selected trading account changed.");
const QString kSetupNotReady =
    QStringLiteral("Dez could not confirm that setup is ready. Refresh saved progress before trying again.");
const QString kSessionChanged = QStringLiteral("Your secure session changed. Check any submitted broker request.");
const QString kNotJson = QStringLiteral("The request body is not JSON.");

const QByteArray kOctetStream = QByteArrayLiteral("application/octet-stream");
const QByteArray kAccountHeader = QByteArrayLiteral("x-dez-account-id");

// Reads are the server client's list, less two by design: the assistant never leaves a hosted
// workspace, and the sign-in settings are read before there is a session to bind a request to.
bool allowedRead(const QString &path)
{
    return path != u"/api/assistant" && path != u"/api/mobile/auth-settings"
        && api::allowedPath(QStringLiteral("GET"), path);
}

// Unlike the server client's POST list, these few pass with any body; every other write must meet
// an action rule.
const QSet<QString> &fixedPostPaths()
{
    static const QSet<QString> paths{
        QStringLiteral("/api/mobile/chart"), QStringLiteral("/api/mobile/research"), QStringLiteral("/api/journal"),
        QStringLiteral("/api/account"),      QStringLiteral("/api/billing"),         QStringLiteral("/api/activity"),
        QStringLiteral("/api/activity/preferences"), QStringLiteral("/api/account/notifications"),
        QStringLiteral("/api/accounts"),
    };
    return paths;
}

// The closed list of documents that a PUT to the workspace path may name in "key"; names must
// match exactly, with their capitals.
const QSet<QString> &documentKeys()
{
    static const QSet<QString> keys{
        QStringLiteral("preferences"),          QStringLiteral("workspace"),
        QStringLiteral("layouts"),              QStringLiteral("chart-settings"),
        QStringLiteral("chart-drawings:XAU_USD"), QStringLiteral("chart-drawings:EUR_USD"),
        QStringLiteral("chart-drawings:GBP_USD"), QStringLiteral("chart-drawings:USD_JPY"),
    };
    return keys;
}

// Returns each copy of a header, whatever the case of its name. bound() needs them all, since one
// matching copy must not hide another that differs.
QList<QByteArray> headerValues(const HttpHeaders &headers, const QByteArray &name)
{
    QList<QByteArray> values;
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

// A header that occurs once; a repeated one counts as none, so that no second copy goes unchecked.
QByteArray soleHeader(const HttpHeaders &headers, const QByteArray &name)
{
    const QList<QByteArray> values = headerValues(headers, name);
    return values.size() == 1 ? values.first() : QByteArray();
}

// An exact comparison: a type with a parameter behind it, or a Content-Type given twice, does not
// count, and bodyMap() then reads the body as JSON.
bool octetStream(const HttpRequest &request)
{
    return soleHeader(request.headers, "Content-Type") == kOctetStream;
}

// The body map of the rules; throws FormatError for a body that is not JSON at all.
QJsonObject bodyMap(const HttpRequest &request)
{
    // Uploaded bytes and an empty body give an empty map, so the later look for an accountId finds
    // nothing in them.
    if (octetStream(request) || request.body.isEmpty())
        return {};
    const std::optional<QJsonValue> decoded = api::decodeJson(request.body);
    if (!decoded)
        throw FormatError(kNotJson);
    return object(*decoded);
}

// Accepts the JSON value true alone; 1 or the text "true" counts as not confirmed.
bool isTrue(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isBool() && v.toBool();
}

bool sameText(const QJsonObject &map, const char *key, const QString &expected)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isString() && v.toString() == expected;
}

bool absentOrNull(const QJsonObject &map, const char *key)
{
    const QJsonValue v = map.value(QLatin1String(key));
    return v.isUndefined() || v.isNull();
}
} // namespace

// Shared by the client and each task it has started. Apart from closed, the fields are set in the
// constructor and then left as they are.
struct RaduvideSessionClient::State {
    std::optional<DezAccount> account;
    std::shared_ptr<HttpClient> inner;
    std::function<bool()> actionAllowed;
    AuthSession session;
    RaduvideSessionOptions options;
    QString origin;
    QUrl originUrl;
    bool closed = false;

    // The strict test, used for writes and around the set-up probe. A missing actionAllowed hook
    // counts as a refusal.
    bool current() const { return !closed && session.valid() && actionAllowed && actionAllowed(); }

    // Reads may go by a hook of their own: with isSessionCurrent set, a GET can still pass while
    // actionAllowed says no. Without it both kinds ask actionAllowed. The method is compared in
    // capitals, so "get" falls under the strict test.
    bool allowedNow(const QByteArray &method) const
    {
        if (method != "GET")
            return current();
        if (closed || !session.valid())
            return false;
        const auto &hook = options.isSessionCurrent ? options.isSessionCurrent : actionAllowed;
        return hook && hook();
    }

    QByteArray cookie() const { return session.credential.header().toUtf8(); }
};

namespace {
using State = RaduvideSessionClient::State;

// The binding of step one: this session, this server, this account.
bool bound(const State &state, const HttpRequest &request, const raduvide::RequestView &view)
{
    const QUrl &url = request.url;
    if (!state.allowedNow(request.method) || !DezOrigin::sameOrigin(url, state.originUrl) || url.hasFragment()
        || !url.userInfo().isEmpty())
        return false;
    // Headers leave as written, so a line break in one would carry a cookie or account header unchecked.
    for (const auto &[name, value] : request.headers) {
        if (name.contains('\r') || name.contains('\n') || value.contains('\r') || value.contains('\n'))
            return false;
    }
    // A Host header is sent as given and would point the request, cookie and all, at another site.
    for (const QByteArray &host : headerValues(request.headers, "Host")) {
        // Compares text including the port: with the authority "dez.kelvaro.com", a Host of
        // "dez.kelvaro.com:443" is refused. No Host header at all is fine.
        if (host.compare(state.originUrl.authority().toUtf8(), Qt::CaseInsensitive) != 0)
            return false;
    }
    const QList<QByteArray> cookies = headerValues(request.headers, "Cookie");
    // Exactly one Cookie header, equal to the session's byte for byte. None, two, or one with
    // something appended are all refused.
    if (cookies.size() != 1 || cookies.first() != state.cookie())
        return false;
    const QStringList queried = view.queryValues(QStringLiteral("accountId"));
    // Replacement and removal reads may name an account other than the client's, so they are
    // exempt. Otherwise each accountId in the query must be the client's own, and a client without
    // an account may name none.
    if (!queried.isEmpty() && !raduvide::replacementQueryRule(view) && !raduvide::removalQueryRule(view)) {
        for (const QString &id : queried) {
            if (!state.account || id != state.account->id)
                return false;
        }
    }
    // Runs before guardedSend() sets this header itself, so a differing value is refused and not
    // silently overwritten.
    for (const QByteArray &id : headerValues(request.headers, kAccountHeader)) {
        if (!state.account || QString::fromUtf8(id) != state.account->id)
            return false;
    }
    return true;
}

bool entitled(const State &state, const raduvide::RequestView &view)
{
    const QString &method = view.method;
    const QString &path = view.path;
    if (method == u"GET")
        return allowedRead(path) && raduvide::readRule(view);
    // Three separate ways to pass. POST /api/billing gets in by the fixed list although postRule()
    // refuses it, and trading needs an account on the client but no rule.
    if (method == u"POST")
        return fixedPostPaths().contains(path) || (state.account && path == u"/api/trading") || raduvide::postRule(view);
    if (method == u"PUT") {
        if (raduvide::uploadRule(view))
            return true;
        // Every value of "key" is checked, so a repeated name cannot carry another document.
        const QStringList keys = view.queryValues(QStringLiteral("key"));
        // A PUT without any key is refused too, as the loop below would otherwise have nothing to
        // object to.
        if (path != u"/api/workspace" || keys.isEmpty())
            return false;
        for (const QString &key : keys) {
            if (!documentKeys().contains(key))
                return false;
        }
        return true;
    }
    if (method == u"PATCH")
        return api::allowedPath(method, path);
    if (method == u"DELETE")
        return raduvide::pushDeleteRule(view);
    return false;
}

// Asked after entitled(), so it can only narrow what an enrolment client may do, never widen it.
bool enrollmentAllows(const raduvide::RequestView &view)
{
    return (view.path == u"/api/account" || view.path == u"/api/account/deletion")
        && (view.method == u"GET" || view.method == u"POST");
}

bool bodyNamesOtherAccount(const State &state, const raduvide::RequestView &view)
{
    const QJsonValue id = view.body.value(QStringLiteral("accountId"));
    if (id.isUndefined() || id.isNull())
        return false;
    // Compared as JSON values: an id given as a number does not equal the account's text and
    // counts as another account.
    if (state.account && id == QJsonValue(state.account->id))
        return false;
    // The rules are asked last, for an id that is not the client's own; replacement and removal
    // are the two writes that may carry one.
    return !raduvide::replacementRule(view) && !raduvide::removalRule(view);
}

// Whether the server says that this very account's set-up takes a connection now.
QCoro::Task<bool> setupReady(std::shared_ptr<State> state, QUrl url)
{
    if (!state->account)
        co_return false;
    const DezAccount account = *state->account;
    HttpRequest probe;
    probe.method = "GET";
    probe.url = url;
    // A redirect would take the session cookie to an address that bound() has not checked. Left
    // unfollowed, it shows up as a status other than 200 and means not ready.
    probe.followRedirects = false;
    probe.headersTimeoutMs = RaduvideSessionClient::kSetupProbeTimeoutMs;
    probe.idleTimeoutMs = RaduvideSessionClient::kSetupProbeTimeoutMs;
    probe.maxBodyBytes = RaduvideSessionClient::kSetupProbeMaxBytes;
    probe.setHeader("Accept", "application/json");
    probe.setHeader("Cookie", state->cookie());
    probe.setHeader("Origin", state->origin.toUtf8());
    probe.setHeader(kAccountHeader, account.id.toUtf8());

    HttpResponse response;
    try {
        auto inner = state->inner;
        auto sending = inner->send(std::move(probe));
        response = co_await std::move(sending);
    } catch (const HttpError &) {
        co_return false; // no answer, too slow or too large: not ready
    }
    // Checks the size again, since the inner client is handed in from outside and may not keep to
    // the limit asked for.
    if (response.status != 200 || response.body.size() > RaduvideSessionClient::kSetupProbeMaxBytes)
        co_return false;
    const std::optional<QJsonValue> decoded = api::decodeJson(response.body);
    if (!decoded)
        co_return false;
    const QJsonObject answer = object(*decoded);

    // The session may have ended during the wait. The strict test applies although the probe is a
    // GET, because its answer releases a POST.
    if (!state->current())
        co_return false;
    const QJsonValue serverTime = answer.value(QStringLiteral("serverTime"));
    // Compared as bounds: a difference with a server time near the integer limits would overflow.
    const qint64 now = DezClock::nowMillis();
    const qint64 window = RaduvideSessionClient::kSetupClockWindowMs;
    // Both bounds are exclusive, so a server time exactly one window away from the local clock
    // already fails. The integer test comes first because toInteger() yields a default for other
    // values.
    if (!isJsonInteger(serverTime) || serverTime.toInteger() <= now - window || serverTime.toInteger() >= now + window)
        co_return false;
    // The answer must be about this very account; one for another login, server or broker proves
    // nothing here.
    if (!sameText(answer, "login", account.login) || !sameText(answer, "server", account.server)
        || !sameText(answer, "broker", account.broker))
        co_return false;
    if (!isTrue(answer, "approved") || !isTrue(answer, "accessAllowed") || !isTrue(answer, "serviceReady")
        || !sameText(answer, "setupAvailability", QStringLiteral("ready")) || !isTrue(answer, "setupCanSubmit"))
        co_return false;
    if (!absentOrNull(answer, "connection"))
        co_return false;
    // Two states allow a connection: no set-up begun, or one cancelled that the server lets be
    // retried. Any other setupState means not ready, even with setupCanRetry true.
    const bool fresh = absentOrNull(answer, "setupState");
    const bool retried = sameText(answer, "setupState", QStringLiteral("cancelled")) && isTrue(answer, "setupCanRetry");
    co_return fresh || retried;
}

// Removes each copy whatever its case, so cookies set by the server don't reach the caller. Used
// for both the streamed head and the finished response.
void stripSetCookie(HttpResponse &response)
{
    response.headers.removeIf([](const auto &pair) { return pair.first.compare("set-cookie", Qt::CaseInsensitive) == 0; });
}

// A streamed answer reaches the workspace only while its session is current, piece by piece.
class GuardedStream : public HttpBodyStream {
public:
    GuardedStream(std::shared_ptr<State> state, QByteArray method, std::shared_ptr<HttpBodyStream> target)
        : m_state(std::move(state))
        , m_method(std::move(method))
        , m_target(std::move(target))
    {
    }
    // Works on a copy, as the head arrives const. Returning false before the target is called
    // keeps the head from it.
    bool head(const HttpResponse &head) override
    {
        if (!stillAllowed())
            return false;
        HttpResponse stripped = head;
        stripSetCookie(stripped);
        return m_target->head(stripped);
    }
    bool piece(const QByteArray &bytes) override { return stillAllowed() && m_target->piece(bytes); }
    bool refused() const { return m_refused; }

private:
    // The refusal sticks: once the session has failed a check, later pieces are refused even if
    // the hook says yes again. refused() then tells guardedSend() that the guard stopped the
    // stream, and not the target or the network.
    bool stillAllowed()
    {
        m_refused = m_refused || !m_state->allowedNow(m_method);
        return !m_refused;
    }
    std::shared_ptr<State> m_state;
    QByteArray m_method;
    std::shared_ptr<HttpBodyStream> m_target;
    bool m_refused = false;
};

// The state is held by the task itself, so a request in flight outlives its client.
QCoro::Task<HttpResponse> guardedSend(std::shared_ptr<State> state, HttpRequest request)
{
    raduvide::RequestView view = raduvide::RequestView::of(request.url);
    view.method = QString::fromLatin1(request.method);
    view.originHeader = QString::fromUtf8(soleHeader(request.headers, "Origin"));
    view.contentType = QString::fromUtf8(soleHeader(request.headers, "Content-Type"));
    // Throws on a body that is not JSON before any other check has run and before anything is
    // sent.
    view.body = bodyMap(request);
    view.account = state->account;
    view.memberId = state->session.identity.id;
    view.enrollmentOnly = state->options.enrollmentOnly;
    view.serverOrigin = state->origin;

    // The order decides which error the caller sees: a stale session gives 409 even where the
    // action would not be allowed either.
    if (!bound(*state, request, view))
        throw DezApiError(kReopen, 409);
    if (!entitled(*state, view))
        throw DezApiError(kNotAllowed, 403);
    if (state->options.enrollmentOnly && !enrollmentAllows(view))
        throw DezApiError(kNotAllowed, 403);
    if (bodyNamesOtherAccount(*state, view))
        throw DezApiError(kAccountChanged, 409);

    // The checks above hold for this URL alone; a followed redirect would carry cookie and account
    // header to one that nobody checked.
    request.followRedirects = false;
    if (state->account)
        request.setHeader(kAccountHeader, state->account->id.toUtf8());

    // Asks the server at the same URL whether set-up is ready before the password leaves.
    // current() is asked once more, since the session could end before this task resumes.
    if (raduvide::connectRule(view)) {
        auto probing = setupReady(state, request.url);
        const bool ready = co_await std::move(probing);
        if (!ready || !state->current())
            throw DezApiError(kSetupNotReady, 409, true);
    }

    // Copied now because the request is moved into the inner client below, while the method is
    // still needed for the checks after it.
    const QByteArray method = request.method;
    std::shared_ptr<GuardedStream> stream;
    if (request.stream) {
        // The guard takes the place of the caller's stream, and the pointer is kept so that a
        // failure can be traced to it afterwards.
        stream = std::make_shared<GuardedStream>(state, method, request.stream);
        request.stream = stream;
    }
    auto inner = state->inner;
    HttpResponse response;
    try {
        auto sending = inner->send(std::move(request));
        response = co_await std::move(sending);
    } catch (const HttpError &) {
        // An HttpError caused by the guard's own refusal becomes a session error; others pass on
        // unchanged. A GET gets 409 and other methods 0, as a write may by then have reached the
        // server.
        if (stream && stream->refused())
            throw DezApiError(kSessionChanged, method == "GET" ? 409 : 0);
        throw;
    }
    // A whole answer arrives at once, so one look covers its head and body; a streamed one was
    // looked at piece by piece and is looked at once more at its end.
    if (!state->allowedNow(method))
        throw DezApiError(kSessionChanged, method == "GET" ? 409 : 0);
    stripSetCookie(response);
    co_return response;
}
} // namespace

// A null inner client is replaced by a real network client. The origin is read once here, so later
// requests are still compared with the server that was current at construction.
RaduvideSessionClient::RaduvideSessionClient(std::optional<DezAccount> account, std::shared_ptr<HttpClient> inner,
                                             std::function<bool()> actionAllowed, AuthSession session,
                                             RaduvideSessionOptions options)
    : m_state(std::make_shared<State>())
{
    m_state->account = std::move(account);
    m_state->inner = inner ? std::move(inner) : std::make_shared<NetworkHttpClient>();
    m_state->actionAllowed = std::move(actionAllowed);
    m_state->session = std::move(session);
    m_state->options = std::move(options);
    m_state->origin = DezOrigin::current();
    m_state->originUrl = QUrl(m_state->origin);
}

// Gives up its share of the state without closing it, so a request in flight runs on under the
// same session checks.
RaduvideSessionClient::~RaduvideSessionClient() = default;

bool RaduvideSessionClient::current() const
{
    return m_state->current();
}

// Hands the task its own share of the state and does not let it refer to this object, which may be
// gone before the answer comes.
QCoro::Task<HttpResponse> RaduvideSessionClient::send(HttpRequest request)
{
    return guardedSend(m_state, std::move(request));
}

void RaduvideSessionClient::close()
{
    // Set before the inner client is closed, so a task that resumes because of the closing already
    // finds the session refused.
    m_state->closed = true;
    m_state->inner->close();
}

const AuthSession &RaduvideSessionClient::session() const
{
    // A reference into the shared state; copy it if it has to outlive this client.
    return m_state->session;
}

const std::optional<DezAccount> &RaduvideSessionClient::account() const
{
    return m_state->account;
}

bool RaduvideSessionClient::enrollmentOnly() const
{
    return m_state->options.enrollmentOnly;
}

} // namespace dez
