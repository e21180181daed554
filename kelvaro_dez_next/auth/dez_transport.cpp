/*
 * Sends one allowed request and turns the outcome into a DezResponse or an AuthFailure. request
 * asks checkDezRequest first, builds the HTTP request from its result, waits for the client and
 * hands the answer to readAnswer. There the clock is fed first, then redirect, size, JSON form and
 * status are judged in that order, so an earlier fault hides a later one. The check result travels
 * along because the write action and the auth flag decide limits and sentences.
 */
#include "kelvaro_dez_next/auth/dez_transport.h"

#include "kelvaro_workspace/core/server/dez_api_decode.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "platform/dez_origin.h"

#include <QJsonArray>

namespace dez {

namespace {
const QString kNotSupported = QStringLiteral("This Dez request is not supported.");
const QString kTooLargeToSave = QStringLiteral("These settings are too large to save.");
const QString kRedirected = QStringLiteral("Authentication redirected unexpectedly. Please retry from Dez.");
const QString kOversized = QStringLiteral("Authentication returned an invalid response.");
const QString kSessionGone = QStringLiteral("Your session expired. Sign in again.");
const QString kInvalidAnswer = QStringLiteral("Dez returned an invalid authentication response.");
const QString kTimedOut = QStringLiteral("Dez did not respond in time. Check your connection before trying again.");
const QString kUnreachable = QStringLiteral("Could not reach Dez securely. Check your internet connection.");

// In bytes: 64 KiB for auth answers, 8 MiB for the chart picture and 512 KiB for the rest.
qint64 bodyCap(const QString &path, bool authPath)
{
    if (authPath)
        return 65536;
    if (path == u"/api/mobile/chart")
        return 8388608;
    return 524288;
}

QUrl requestUrl(const QString &path, const QMap<QString, QString> &query)
{
    // The origin is read for each request, so a change applies from the next one.
    QUrl url(DezOrigin::current() + path);
    if (!query.isEmpty()) {
        // Encoded by hand: QUrlQuery leaves "+" and other delimiters as they are.
        QByteArray text;
        for (auto it = query.begin(); it != query.end(); ++it) {
            if (!text.isEmpty())
                text += '&';
            // Key and value are encoded before they are joined, so a "&" inside a value becomes
            // %26 and cannot start a new pair.
            text += QUrl::toPercentEncoding(it.key()) + '=' + QUrl::toPercentEncoding(it.value());
        }
        url.setQuery(QString::fromLatin1(text), QUrl::StrictMode);
    }
    return url;
}

ResponseHeaders headerMap(const HttpResponse &response)
{
    ResponseHeaders out;
    for (const auto &[rawName, rawValue] : response.headers) {
        const QString name = QString::fromLatin1(rawName).toLower();
        // Collected below from response.values instead, which gives the lines one by one.
        if (name == u"set-cookie")
            continue;
        const QString value = QString::fromLatin1(rawValue);
        const auto existing = out.find(name);
        if (existing == out.end())
            out.insert(name, value);
        else
            *existing += QStringLiteral(", ") + value;
    }
    QStringList cookies;
    for (const QByteArray &line : response.values("set-cookie"))
        cookies.append(QString::fromLatin1(line));
    // A cookie's Expires date has a comma of its own ("Wed, 09 Jun ..."), so a reader cannot
    // recover the cookies by splitting at ", " alone.
    if (!cookies.isEmpty())
        out.insert(QStringLiteral("set-cookie"), cookies.join(QStringLiteral(", ")));
    return out;
}

// The decoded body: strict UTF-8, then JSON of any kind (an empty body stands for an empty object).
QJsonValue decodeBody(const QByteArray &body)
{
    if (body.isEmpty())
        return QJsonObject();
    const std::optional<QJsonValue> decoded = api::decodeJson(body);
    if (!decoded)
        throw FormatError(kInvalidAnswer);
    return *decoded;
}

bool errorTextShown(const std::optional<DezWriteAction> &action)
{
    using A = DezWriteAction;
    // For these actions the server's own error text may reach the member. Automation, preferences,
    // reads and auth requests get the fixed sentences.
    return action
        && (*action == A::AccountConnection || *action == A::BotChoice || *action == A::BotSettings
            || *action == A::ChartPicture || *action == A::TradePreview || *action == A::TradeSubmit);
}

// The most specific source wins: a known code, then the server's text where allowed, then the
// status. A 429 with code CAPTCHA_FAILED therefore asks for a new verification, not for a wait.
QString statusSentence(int status, const QString &code, const QJsonObject &data, const DezRequestCheck &check)
{
    if (code == u"EMAIL_NOT_VERIFIED")
        return QStringLiteral("Verify your email before signing in. Open the link in your inbox, then return here.");
    if (code == u"INVALID_EMAIL_OR_PASSWORD")
        return QStringLiteral("The email or password was not accepted.");
    if (code == u"RESERVED_EMAIL")
        return QStringLiteral("Sign in to this existing account instead of creating a new one.");
    if (code == u"EMAIL_VERIFICATION_UNAVAILABLE")
        return QStringLiteral("Email verification is temporarily unavailable. Please try again later.");
    if (code == u"PASSWORD_RECOVERY_UNAVAILABLE")
        return QStringLiteral("Password recovery is temporarily unavailable.");
    if (code == u"INVALID_VERIFICATION" || code == u"VERIFICATION_FAILED" || code == u"CAPTCHA_FAILED")
        return QStringLiteral("Complete a fresh security verification and try again.");
    const QJsonValue error = data.value(u"error");
    // An empty text would leave the member without a sentence.
    if (errorTextShown(check.action) && error.isString() && error.toString().size() <= 400
        && !error.toString().trimmed().isEmpty())
        return error.toString();
    if (status == 429)
        return QStringLiteral("Too many attempts. Wait a minute before trying again.");
    if (status == 401)
        return QStringLiteral("Your session is no longer valid. Sign in again.");
    // Account connection is left out, so its 409 or 400 without a usable error text falls to the
    // general sentence at the end.
    const bool checkedWrite = check.action && *check.action != DezWriteAction::AccountConnection;
    if (status == 409 && checkedWrite)
        return QStringLiteral("The account, saved rules or broker state changed. Refresh and review before continuing.");
    if (status == 400 && checkedWrite)
        return QStringLiteral("Dez did not accept these settings. Review the rules and account limits.");
    return QStringLiteral("Dez could not complete this request. Please try again.");
}

DezResponse readAnswer(const QString &path, const DezRequestCheck &check, const HttpResponse &response, qint64 cap)
{
    const QByteArray date = response.header("date");
    // Done before any check can throw, so redirects and error answers also feed the clock. A
    // missing header is passed on as no date.
    DezClock::observe(date.isNull() ? std::nullopt : std::optional<QString>(QString::fromLatin1(date)),
                      response.headersAt.isValid() ? response.headersAt : deviceNow());
    // Redirects are not followed, so they arrive here as answers; the body is not looked at.
    if (response.status >= 300 && response.status <= 399)
        throw AuthFailure(kRedirected);
    if (response.body.size() > cap)
        throw AuthFailure(kOversized);
    // Decoding comes before the status, so an HTML page with status 502 is reported as an invalid
    // answer, not by its status.
    const QJsonValue decoded = decodeBody(response.body);
    // A null session means signed out whatever the status was, hence the fixed 401. It must stand
    // before the object test, which would report null as an invalid answer.
    if (path == u"/api/auth/get-session" && decoded.isNull())
        throw AuthFailure(kSessionGone, QString(), 401);
    if (!decoded.isObject())
        throw FormatError(kInvalidAnswer);
    const QJsonObject data = decoded.toObject();
    if (response.status >= 200 && response.status <= 299)
        return DezResponse{data, headerMap(response), response.body};
    const QJsonValue codeValue = data.value(u"code");
    // A code of another type, such as 7, counts as no code.
    const QString code = codeValue.isString() ? codeValue.toString() : QString();
    throw AuthFailure(statusSentence(response.status, code, data, check), code, response.status);
}
} // namespace

DezTransport::DezTransport(HttpClient &reads, int timeoutMs)
    : m_reads(&reads)
    , m_timeoutMs(timeoutMs)
{
}

// Path and options are taken by value so that they live in the coroutine's frame across the wait;
// references could dangle by then.
QCoro::Task<DezResponse> DezTransport::request(QString path, DezRequest options) const
{
    const std::optional<DezRequestCheck> check = checkDezRequest(path, options);
    if (!check)
        throw AuthFailure(kNotSupported);

    HttpRequest request;
    request.method = options.method.toLatin1();
    request.url = requestUrl(path, options.query);
    request.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("Origin"), DezOrigin::current().toUtf8()}};
    if (options.credential)
        request.headers.append({QByteArrayLiteral("Cookie"), options.credential->header().toLatin1()});
    if (!options.captcha.isEmpty())
        request.headers.append({QByteArrayLiteral("x-captcha-response"), options.captcha.toUtf8()});
    if (options.body) {
        request.headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")});
        // The limit is measured on the bytes that are really sent.
        request.body = options.body->compactJson();
        // Holds for write actions only: 12000 bytes pass and 12001 are refused before sending.
        // Auth requests have no action and are not limited here.
        if (check->action && request.body.size() > kMaxWriteBodyBytes)
            throw AuthFailure(kTooLargeToSave);
    }
    request.followRedirects = false;
    request.headersTimeoutMs = m_timeoutMs;
    request.idleTimeoutMs = m_timeoutMs;
    request.bodyTimeoutMs = m_timeoutMs;
    const qint64 cap = bodyCap(path, check->authPath);
    request.maxBodyBytes = cap;

    // After the wait the code uses locals and parameters, not the transport's members.
    HttpClient *reads = m_reads;
    try {
        auto sending = reads->send(std::move(request));
        // An error of the client is thrown from this wait, so it has to stay inside the try block.
        const HttpResponse response = co_await std::move(sending);
        co_return readAnswer(path, *check, response, cap);
    } catch (const AuthFailure &) {
        // Failures made by readAnswer already carry their sentence, code and status; the handlers
        // below would lose them.
        throw;
    } catch (const HttpError &error) {
        if (error.kind() == HttpError::Kind::Timeout)
            throw AuthFailure(kTimedOut);
        // The client's own stop at maxBodyBytes gives the same sentence as the size check in
        // readAnswer.
        if (error.kind() == HttpError::Kind::TooLarge)
            throw AuthFailure(kOversized);
        throw AuthFailure(kUnreachable);
    } catch (const FormatError &) {
        throw AuthFailure(kInvalidAnswer);
    } catch (const std::exception &) {
        // No connection, a TLS failure or a closed client: all the member can do is check the line.
        throw AuthFailure(kUnreachable);
    }
}

} // namespace dez
