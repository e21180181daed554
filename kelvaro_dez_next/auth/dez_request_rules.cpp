/*
 * Decides whether a request from the app may go out and, when it writes, which of the fixed write
 * actions it is. checkDezRequest tests path and method first, then the credential and body of
 * member paths, then the query, the form of the credential and the captcha; the first failed step
 * returns an empty optional. writeAction pairs a path with the body predicates, which are built
 * from small helpers that are strict about JSON types. Nothing is kept between calls except
 * constant lists and patterns built on first use.
 */
#include "kelvaro_dez_next/auth/dez_request_rules.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
// Compared as whole, case-sensitive text. A path listed here may go out without a credential, and
// its body is not matched against the write actions.
const QStringList kAuthPaths = {
    QStringLiteral("/api/mobile/auth-settings"),       QStringLiteral("/api/auth/sign-in/email"),
    QStringLiteral("/api/auth/sign-up/email"),         QStringLiteral("/api/auth/get-session"),
    QStringLiteral("/api/auth/send-verification-email"), QStringLiteral("/api/auth/request-password-reset"),
    QStringLiteral("/api/auth/sign-out"),
};
// These paths need a credential even for a read. A sub-path needs its own entry, since "/api/bots"
// does not cover "/api/bots/suite", and a new entry also needs a branch in queryAllowed, which
// otherwise refuses it.
const QStringList kMemberPaths = {
    QStringLiteral("/api/accounts/summary"), QStringLiteral("/api/accounts/setup"),
    QStringLiteral("/api/mt5"),              QStringLiteral("/api/bots"),
    QStringLiteral("/api/billing"),          QStringLiteral("/api/tressane"),
    QStringLiteral("/api/broker-symbols"),   QStringLiteral("/api/trading"),
    QStringLiteral("/api/bots/suite"),       QStringLiteral("/api/accounts/native-setup"),
    QStringLiteral("/api/tressane/replay"),  QStringLiteral("/api/mobile/chart"),
    QStringLiteral("/api/trading/commands"), QStringLiteral("/api/trading/stream"),
    QStringLiteral("/api/workspace"),
};

QRegularExpression anchored(const char *pattern)
{
    // Anchoring makes the pattern cover the whole text. Without it "[0-9]{3,20}" would also accept
    // "ab123cd", because a match anywhere would be enough.
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
}

bool fits(const QRegularExpression &form, const QString &text)
{
    return form.match(text).hasMatch();
}

const QRegularExpression &requestIdForm()
{
    // Length and alphabet are checked, not where the hyphens stand: a UUID in its usual
    // 36-character text form passes and "1234" fails. The static is built on the first call and
    // reused.
    static const QRegularExpression form = anchored("[a-fA-F0-9-]{36}");
    return form;
}
const QRegularExpression &accountForm()
{
    // "acc-1" passes; "acc 1" fails on the space and an empty text on the lower bound, so a
    // missing query value fails too.
    static const QRegularExpression form = anchored("[-A-Za-z0-9]{1,200}");
    return form;
}
const QRegularExpression &loginForm()
{
    // Digits held as text. Used through textIn, so the JSON number 51234567 fails while "51234567"
    // passes.
    static const QRegularExpression form = anchored("[0-9]{3,20}");
    return form;
}
const QRegularExpression &symbolForm()
{
    // Takes both letter cases and a dot, as in "XAUUSD.m", unlike instrumentForm.
    static const QRegularExpression form = anchored("[-A-Za-z0-9._#]{2,40}");
    return form;
}
const QRegularExpression &instrumentForm()
{
    // Upper case, digits and underscore: "XAU_USD" passes, while "xau_usd" and "XAUUSD.m" do not.
    static const QRegularExpression form = anchored("[A-Z0-9_]{2,40}");
    return form;
}

bool timeframe(const QJsonValue &v)
{
    // Case-sensitive. The daily frame is accepted in two spellings, "D" and "D1"; "W1" is not in
    // the set.
    static const QSet<QString> set = {QStringLiteral("M1"), QStringLiteral("M5"), QStringLiteral("M15"),
                                      QStringLiteral("M30"), QStringLiteral("H1"), QStringLiteral("H4"),
                                      QStringLiteral("D"),  QStringLiteral("D1")};
    return v.isString() && set.contains(v.toString());
}

// --- body conditions: a number or any other type never passes a text condition, only true passes true

bool textIs(const QJsonValue &v, const QString &text)
{
    // The type is tested first because toString() gives an empty text for a value that is not a
    // string.
    return v.isString() && v.toString() == text;
}

bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

bool textIn(const QJsonValue &v, const QRegularExpression &form)
{
    return v.isString() && fits(form, v.toString());
}

// "(as text)": the value's text form is checked, whatever its JSON type.
QString textForm(const QJsonValue &v)
{
    // Used where an id may arrive in another JSON type and where two ids are compared, so both
    // sides go through the same conversion.
    if (v.isString())
        return v.toString();
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Whole numbers take the integer route, so 12 becomes "12" with no fraction; other numbers are
    // left to realText.
    if (v.isDouble())
        return isJsonInteger(v) ? QString::number(v.toInteger()) : realText(v.toDouble());
    if (v.isObject() || v.isArray())
        return QString::fromUtf8(compactJsonValue(v));
    // Null and a missing key both end here. As "null" has four characters, a missing id fails
    // requestIdForm.
    return QStringLiteral("null");
}

bool asTextIn(const QJsonValue &v, const QRegularExpression &form)
{
    return fits(form, textForm(v));
}

std::optional<double> integer(const QJsonValue &v)
{
    const auto n = number(v);
    // Whole numbers pass and stay a double: 3 is returned, 1.5 has floor 1 and gives nothing.
    // Negative whole numbers pass as well, so callers add their own lower bound.
    if (!n || std::floor(*n) != *n)
        return std::nullopt;
    return n;
}

bool shortText(const QJsonValue &v, qsizetype min, qsizetype max)
{
    // Both bounds are inclusive and count UTF-16 units, not bytes. With a minimum of 0 an empty
    // text passes, but a missing key still fails because it is not a string.
    return v.isString() && v.toString().size() >= min && v.toString().size() <= max;
}

bool noLineBreakOrNul(const QString &text)
{
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

// Refuses unknown names but does not demand the known ones. A required key is enforced by the
// check on its value, as a missing key reads as undefined and fails there; a key listed here
// without such a check is optional.
bool keysWithin(const QJsonObject &body, std::initializer_list<const char *> allowed)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool known = false;
        for (const char *key : allowed)
            known = known || it.key() == QLatin1String(key);
        if (!known)
            return false;
    }
    return true;
}

// Shared by the automation bodies. Revision 0 and an empty server text pass here; predicates that
// need a saved revision add revisionAbove0.
bool accountFields(const QJsonObject &b)
{
    const auto revision = integer(b.value(u"revision"));
    return textIn(b.value(u"login"), loginForm()) && shortText(b.value(u"server"), 0, 100) && revision
        && *revision >= 0;
}

// Does not test for a whole number itself. Its callers also call accountFields, which refuses a
// fraction such as 1.5.
bool revisionAbove0(const QJsonObject &b)
{
    const auto revision = number(b.value(u"revision"));
    return revision && *revision > 0;
}

bool numberIs(const QJsonValue &v, double expected)
{
    // Exact comparison without tolerance. It works for 0.01 because the parsed JSON number and the
    // literal round to the same double; 0.011 is refused.
    const auto n = number(v);
    return n && *n == expected;
}

bool accountConnection(const QJsonObject &b)
{
    const QJsonValue password = b.value(u"password");
    // An absent password is fine, but a present one must be text of 1 to 128 units without line
    // breaks or NUL. Testing contains() keeps a null password from counting as absent.
    const bool passwordOk = !b.contains(u"password")
        || (shortText(password, 1, 128) && noLineBreakOrNul(password.toString()));
    return keysWithin(b, {"action", "confirm", "login", "server", "requestId", "password"})
        && textIs(b.value(u"action"), QStringLiteral("setup")) && isTrue(b.value(u"confirm"))
        && textIn(b.value(u"login"), loginForm()) && shortText(b.value(u"server"), 1, 100)
        && asTextIn(b.value(u"requestId"), requestIdForm()) && passwordOk;
}

bool automationStart(const QJsonObject &b)
{
    // advancedRulesVersion may be sent but its value is not looked at. Revision 0 passes
    // accountFields and is then refused by revisionAbove0.
    return keysWithin(b, {"action", "login", "server", "revision", "confirm", "advancedRulesVersion"}) && accountFields(b)
        && textIs(b.value(u"action"), QStringLiteral("start")) && isTrue(b.value(u"confirm")) && revisionAbove0(b);
}

bool automationPause(const QJsonObject &b)
{
    // Pausing needs no confirmation and may name revision 0. A "confirm" key would even refuse the
    // body, as it is not among the allowed names.
    return keysWithin(b, {"action", "login", "server", "revision"}) && accountFields(b)
        && textIs(b.value(u"action"), QStringLiteral("pause"));
}

bool automationConfiguration(const QJsonObject &b)
{
    // Only the key names and the action are checked; login, server, revision and config may be
    // absent or hold any value.
    return keysWithin(b, {"action", "login", "server", "revision", "strategyRevision", "advancedRulesVersion", "config"})
        && textIs(b.value(u"action"), QStringLiteral("configure"));
}

bool automationTestPrepare(const QJsonObject &b)
{
    const QJsonValue side = b.value(u"side");
    const auto distance = integer(b.value(u"distancePoints"));
    // The volume must be exactly 0.01 and the distance a whole number from 1 to 100000, both ends
    // included, so 100001 is refused.
    return keysWithin(b, {"action", "login", "server", "revision", "testId", "volume", "side", "distancePoints"})
        && accountFields(b) && asTextIn(b.value(u"testId"), requestIdForm()) && revisionAbove0(b)
        && textIs(b.value(u"action"), QStringLiteral("test-prepare")) && numberIs(b.value(u"volume"), 0.01)
        && (textIs(side, QStringLiteral("buy")) || textIs(side, QStringLiteral("sell"))) && distance
        && *distance >= 1 && *distance <= 100000;
}

bool automationTestSend(const QJsonObject &b)
{
    const QJsonValue receiptValue = b.value(u"receipt");
    // toObject() gives an empty object for any other type, so the lookups below need no guard; the
    // isObject() test still refuses such a body.
    const QJsonObject receipt = receiptValue.toObject();
    // Ties the order to the check that came before it: the receipt must repeat the body's testId
    // and revision and report phase "check" with status "ready". A receipt at revision 3 in a body
    // at revision 4 is refused.
    return keysWithin(b, {"action", "login", "server", "revision", "testId", "confirm", "receipt"})
        && accountFields(b) && asTextIn(b.value(u"testId"), requestIdForm()) && revisionAbove0(b)
        && textIs(b.value(u"action"), QStringLiteral("test-send")) && isTrue(b.value(u"confirm"))
        && receiptValue.isObject() && sameJson(receipt.value(u"id"), b.value(u"testId"))
        && sameJson(receipt.value(u"revision"), b.value(u"revision")) && numberIs(receipt.value(u"volume"), 0.01)
        && textIs(receipt.value(u"phase"), QStringLiteral("check"))
        && textIs(receipt.value(u"status"), QStringLiteral("ready"));
}

bool botChoice(const QJsonObject &b)
{
    static const QStringList products = {QStringLiteral("dar-udada-ziredo"), QStringLiteral("tressane"),
                                         QStringLiteral("tavio-quick-scalp"), QStringLiteral("tavio-semi-auto")};
    const QJsonValue product = b.value(u"product");
    const bool known = product.isString() && products.contains(product.toString());
    // Compared as text, so the two ids need not have the same JSON type.
    const bool sameProfile = textForm(b.value(u"profileId")) == textForm(b.value(u"id"));
    // An implication: for these two products profileId must equal id, while for the two tavio
    // products it may name another profile.
    const bool profileRule = !(textIs(product, QStringLiteral("tressane"))
                               || textIs(product, QStringLiteral("dar-udada-ziredo")))
        || sameProfile;
    const auto revision = integer(b.value(u"revision"));
    return keysWithin(b, {"id", "action", "product", "profileId", "revision", "requestId", "confirm", "flatConfirmed"})
        && textIs(b.value(u"action"), QStringLiteral("select")) && known && isTrue(b.value(u"confirm"))
        && isTrue(b.value(u"flatConfirmed")) && asTextIn(b.value(u"id"), requestIdForm())
        && asTextIn(b.value(u"profileId"), requestIdForm()) && profileRule
        && asTextIn(b.value(u"requestId"), requestIdForm()) && revision && *revision > 0;
}

// One entry of a bot's settings: no secrets and no addresses may be sent as a setting.
bool settingAllowed(const QString &key, const QJsonValue &value)
{
    // One letter followed by up to 63 letters, digits or underscores, so 64 characters at most;
    // "1lots" is refused.
    static const QRegularExpression keyForm = anchored("[A-Za-z][A-Za-z0-9_]{0,63}");
    // Left unanchored and case-insensitive so that the word is found anywhere in the key:
    // "apiTOKENid" and "callbackUrl" are both refused.
    static const QRegularExpression refused(QStringLiteral("license|token|password|url"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!fits(keyForm, key) || refused.match(key).hasMatch())
        return false;
    if (value.isBool())
        return true;
    if (value.isDouble())
        return std::isfinite(value.toDouble());
    // Up to 80 UTF-16 units on a single line; an empty text passes.
    if (value.isString())
        return value.toString().size() <= 80 && noLineBreakOrNul(value.toString());
    // Null, lists and nested objects end here, which keeps the settings flat.
    return false;
}

bool botSettings(const QJsonObject &b)
{
    static const QStringList bots = {QStringLiteral("tavio-quick-scalp"), QStringLiteral("tavio-semi-auto")};
    const QJsonValue botId = b.value(u"botId");
    const auto revision = integer(b.value(u"revision"));
    const QJsonValue settingsValue = b.value(u"settings");
    const QJsonObject settings = settingsValue.toObject();
    // Between 1 and 70 entries. A value that is not an object became an empty one above and fails
    // here.
    bool entriesOk = settingsValue.isObject() && !settings.isEmpty() && settings.size() <= 70;
    // The flag is part of the loop condition, so the walk stops at the first refused entry and
    // does not start when the size was already wrong.
    for (auto it = settings.begin(); entriesOk && it != settings.end(); ++it)
        entriesOk = settingAllowed(it.key(), it.value());
    // product may be left out but must equal botId when present. requestId is an allowed name
    // whose value is not checked.
    return keysWithin(b, {"action", "accountId", "botId", "product", "symbol", "timeframe", "settings", "revision",
                          "requestId"})
        && textIs(b.value(u"action"), QStringLiteral("configure")) && botId.isString()
        && bots.contains(botId.toString()) && (!b.contains(u"product") || textIs(b.value(u"product"), botId.toString()))
        && textIn(b.value(u"accountId"), accountForm()) && revision && *revision >= 0
        && textIn(b.value(u"symbol"), symbolForm()) && timeframe(b.value(u"timeframe")) && entriesOk;
}

bool preferencesDocument(const QJsonObject &b)
{
    // The document is accepted at revision 0 alone. The content of value is free here; the
    // transport limits its size.
    return keysWithin(b, {"revision", "value"}) && numberIs(b.value(u"revision"), 0) && b.value(u"value").isObject();
}

bool chartPicture(const QJsonObject &b)
{
    static const QStringList instruments = {QStringLiteral("XAU_USD"), QStringLiteral("EUR_USD"),
                                            QStringLiteral("GBP_USD"), QStringLiteral("USD_JPY")};
    const QJsonValue instrument = b.value(u"instrument");
    // The two enabled flags must be booleans but may be false. kelvaro, velmora and strategy are
    // optional and their content is not examined.
    return keysWithin(b, {"instrument", "timeframe", "theme", "kelvaroEnabled", "velmoraEnabled", "kelvaro", "velmora",
                          "strategy"})
        && instrument.isString() && instruments.contains(instrument.toString()) && timeframe(b.value(u"timeframe"))
        && textIs(b.value(u"theme"), QStringLiteral("light")) && b.value(u"kelvaroEnabled").isBool()
        && b.value(u"velmoraEnabled").isBool();
}

bool tradeFields(const QJsonObject &b)
{
    return asTextIn(b.value(u"id"), requestIdForm()) && textIn(b.value(u"login"), loginForm())
        && shortText(b.value(u"server"), 0, 100);
}

bool tradePreview(const QJsonObject &b)
{
    // input must be an object; what it holds is not checked here.
    return keysWithin(b, {"action", "id", "login", "server", "input"})
        && textIs(b.value(u"action"), QStringLiteral("preview")) && tradeFields(b) && b.value(u"input").isObject();
}

bool tradeSubmit(const QJsonObject &b)
{
    // A submit carries no order details: an "input" key would refuse it, and confirm must be the
    // boolean true.
    return keysWithin(b, {"action", "id", "login", "server", "confirm"})
        && textIs(b.value(u"action"), QStringLiteral("submit")) && tradeFields(b) && isTrue(b.value(u"confirm"));
}

// An empty result means "not a known write", which is not yet a refusal: checkDezRequest still
// lets a plain GET through.
std::optional<DezWriteAction> writeAction(const QString &method, const QString &path, const std::optional<OrderedJson> &body)
{
    if (!body)
        return std::nullopt;
    const QJsonObject b = body->object();
    using A = DezWriteAction;
    if (method == u"PUT")
        return path == u"/api/workspace" && preferencesDocument(b) ? std::optional(A::PreferencesDocument) : std::nullopt;
    if (method != u"POST")
        return std::nullopt;
    if (path == u"/api/accounts/native-setup" && accountConnection(b))
        return A::AccountConnection;
    // The order of these tests does not matter, since each predicate demands a different text in
    // "action" and at most one can match.
    if (path == u"/api/tressane") {
        if (automationStart(b))
            return A::AutomationStart;
        if (automationPause(b))
            return A::AutomationPause;
        if (automationConfiguration(b))
            return A::AutomationConfiguration;
        if (automationTestPrepare(b))
            return A::AutomationTestPrepare;
        if (automationTestSend(b))
            return A::AutomationTestSend;
    }
    if (path == u"/api/bots/suite" && botChoice(b))
        return A::BotChoice;
    if (path == u"/api/bots" && botSettings(b))
        return A::BotSettings;
    if (path == u"/api/mobile/chart" && chartPicture(b))
        return A::ChartPicture;
    if (path == u"/api/trading") {
        if (tradePreview(b))
            return A::TradePreview;
        if (tradeSubmit(b))
            return A::TradeSubmit;
    }
    return std::nullopt;
}

// --- query rules

bool keysAmong(const QMap<QString, QString> &query, const QStringList &allowed)
{
    // Finds extra keys only; whether a needed key is present is for the caller to test.
    for (auto it = query.begin(); it != query.end(); ++it) {
        if (!allowed.contains(it.key()))
            return false;
    }
    return true;
}

bool onlyEntry(const QMap<QString, QString> &query, const QString &key)
{
    return query.size() == 1 && query.contains(key);
}

bool queryAllowed(const QString &path, const QString &method, const QMap<QString, QString> &query, bool authPath)
{
    // A missing key reads as an empty text, which none of the forms used below accepts.
    const auto value = [&](const char *key) { return query.value(QLatin1String(key)); };
    if (authPath || path == u"/api/accounts/summary" || path == u"/api/billing" || path == u"/api/bots"
        || path == u"/api/mobile/chart")
        return query.isEmpty();
    if (path == u"/api/accounts/setup" || path == u"/api/mt5" || path == u"/api/tressane"
        || path == u"/api/accounts/native-setup" || path == u"/api/tressane/replay")
        return onlyEntry(query, QStringLiteral("accountId")) && fits(accountForm(), value("accountId"));
    if (path == u"/api/workspace")
        return onlyEntry(query, QStringLiteral("key")) && value("key") == u"preferences";
    if (path == u"/api/bots/suite") {
        // A read names the bot in the query; a write carries its id in the body, so its query must
        // be empty.
        if (method == u"GET")
            return onlyEntry(query, QStringLiteral("id")) && fits(requestIdForm(), value("id"));
        return query.isEmpty();
    }
    if (path == u"/api/trading" || path == u"/api/broker-symbols") {
        const bool trading = path == u"/api/trading";
        const QStringList keys = trading ? QStringList{QStringLiteral("accountId"), QStringLiteral("instrument"),
                                                       QStringLiteral("symbol"), QStringLiteral("mode")}
                                         : QStringList{QStringLiteral("accountId"), QStringLiteral("instrument")};
        // Both paths need accountId and instrument in their forms. Any key outside the path's own
        // list refuses the request, so "mode" fails on broker-symbols.
        if (!keysAmong(query, keys) || !query.contains(QStringLiteral("accountId")) || !fits(accountForm(), value("accountId"))
            || !query.contains(QStringLiteral("instrument")) || !fits(instrumentForm(), value("instrument")))
            return false;
        if (!trading)
            return true;
        // A trading request needs a symbol or mode=execution. With only accountId and instrument,
        // execution is false and no symbol is found, so the last line refuses it; mode=live is
        // refused even with a valid symbol.
        const bool execution = query.contains(QStringLiteral("mode"));
        if (execution && value("mode") != u"execution")
            return false;
        if (query.contains(QStringLiteral("symbol")))
            return fits(symbolForm(), value("symbol"));
        return execution;
    }
    if (path == u"/api/trading/stream" || path == u"/api/trading/commands") {
        QStringList keys{QStringLiteral("accountId"), QStringLiteral("renew")};
        if (path == u"/api/trading/stream")
            keys << QStringLiteral("instrument") << QStringLiteral("symbol") << QStringLiteral("events");
        // renew must be exactly "1". The stream's extra keys are allowed by name and their values
        // are not checked.
        return method == u"GET" && keysAmong(query, keys) && value("renew") == u"1" && query.contains(QStringLiteral("accountId"))
            && fits(accountForm(), value("accountId"));
    }
    // Each listed path has a branch above, so a path added to the lists without a query rule is
    // refused here.
    return false;
}
} // namespace

std::optional<DezRequestCheck> checkDezRequest(const QString &path, const DezRequest &request)
{
    DezRequestCheck check;
    // Kept in the result because the transport picks its answer size limit by it.
    check.authPath = kAuthPaths.contains(path);
    const bool memberPath = kMemberPaths.contains(path);
    if (!check.authPath && !memberPath)
        return std::nullopt;
    const QString &method = request.method;
    if (method != u"GET" && method != u"POST" && method != u"PUT")
        return std::nullopt;
    if (check.authPath && method == u"PUT")
        return std::nullopt;
    if (memberPath) {
        if (!request.credential)
            return std::nullopt;
        check.action = writeAction(method, path, request.body);
        // Without a recognised write only a GET with no body may pass. A POST of {} to
        // "/api/billing" stops here, and so does a GET that carries {}.
        if (!check.action && (method != u"GET" || request.body))
            return std::nullopt;
    }
    if (!queryAllowed(path, method, request.query, check.authPath))
        return std::nullopt;
    // An auth path may go without a credential, but one that is given must still be valid.
    if (request.credential && !request.credential->valid())
        return std::nullopt;
    // The token becomes a header value, where a line break would end the header early. Exactly
    // 2048 characters still pass.
    if (request.captcha.size() > 2048 || request.captcha.contains(u'\r') || request.captcha.contains(u'\n'))
        return std::nullopt;
    return check;
}

} // namespace dez
