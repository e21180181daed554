/*
 * Decides, before a request is sent, whether its method and path are on the allow-lists, whether
 * it is public, tied to the selected account or quiet, and whether its body carries the
 * confirmations its action needs. The path questions are plain lookups in fixed sets that answer
 * true or false. guardedBody picks one body check by path, and a failed check leaves by a thrown
 * DezApiError, so a body that is returned has passed. Nothing here keeps state between calls; the
 * sets are built on first use and then only read.
 */
#include "kelvaro_workspace/core/server/dez_api_rules.h"

#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QRegularExpression>
#include <QSet>

namespace dez::api {

namespace {
// The hosted workspace's gate allows these reads too, less the assistant and the sign-in settings.
const QSet<QString> &getPaths()
{
    static const QSet<QString> paths{
        QStringLiteral("/api/scale-up"), QStringLiteral("/api/affiliates"), QStringLiteral("/api/affiliates/payout-details"),
        QStringLiteral("/api/order-flow"), QStringLiteral("/api/smart-calendar"), QStringLiteral("/api/bots/presets"),
        QStringLiteral("/api/account"), QStringLiteral("/api/account/deletion"), QStringLiteral("/api/billing"),
        QStringLiteral("/api/accounts/setup"), QStringLiteral("/api/accounts/summary"),
        QStringLiteral("/api/accounts/provision"), QStringLiteral("/api/accounts/replacement"),
        QStringLiteral("/api/accounts/removal"), QStringLiteral("/api/account-insights"), QStringLiteral("/api/bots"),
        QStringLiteral("/api/bots/remote"), QStringLiteral("/api/bots/suite"), QStringLiteral("/api/assistant"),
        QStringLiteral("/api/tressane"), QStringLiteral("/api/broker-symbols"), QStringLiteral("/api/journal"),
        QStringLiteral("/api/mt5"), QStringLiteral("/api/workspace"), QStringLiteral("/api/trading"),
        QStringLiteral("/api/trading/stream"), QStringLiteral("/api/trading/commands"), QStringLiteral("/api/market"),
        QStringLiteral("/api/mobile/chart"), QStringLiteral("/api/mobile/review"),
        QStringLiteral("/api/account/notifications"), QStringLiteral("/api/activity"), QStringLiteral("/api/activity/push"),
        QStringLiteral("/api/activity/preferences"), QStringLiteral("/api/custom-dez"), QStringLiteral("/api/kelvaro-feed"),
        QStringLiteral("/api/kelvaro-feed/shop"), QStringLiteral("/api/chat"), QStringLiteral("/api/chat/socket"),
        QStringLiteral("/api/chat/channel"), QStringLiteral("/api/fund"), QStringLiteral("/api/academy"),
        QStringLiteral("/api/mobile/auth-settings"),
    };
    return paths;
}

// These paths serve two answers: publicRequest looks here, and postPaths takes the set in. A path
// added here is therefore both sendable and public, with no second list to keep in step.
const QSet<QString> &publicPostPaths()
{
    static const QSet<QString> paths{
        QStringLiteral("/api/auth/sign-in/email"),
        QStringLiteral("/api/auth/sign-up/email"),
        QStringLiteral("/api/auth/request-password-reset"),
        QStringLiteral("/api/auth/send-verification-email"),
    };
    return paths;
}

// The hosted workspace's gate keeps its own, narrower writes: a few with any body, the rest by action rule.
const QSet<QString> &postPaths()
{
    static const QSet<QString> paths = [] {
        QSet<QString> p{
            QStringLiteral("/api/scale-up"), QStringLiteral("/api/affiliates"), QStringLiteral("/api/affiliates/payout-details"),
            QStringLiteral("/api/bots/presets"), QStringLiteral("/api/assistant/attachments"),
            QStringLiteral("/api/accounts/provision"), QStringLiteral("/api/accounts/replacement"),
            QStringLiteral("/api/accounts/removal"), QStringLiteral("/api/journal"), QStringLiteral("/api/auth/sign-out"),
            QStringLiteral("/api/account"), QStringLiteral("/api/account/deletion"), QStringLiteral("/api/accounts"),
            QStringLiteral("/api/mt5"), QStringLiteral("/api/bots"), QStringLiteral("/api/bots/remote"),
            QStringLiteral("/api/bots/suite"), QStringLiteral("/api/assistant"), QStringLiteral("/api/tressane"),
            QStringLiteral("/api/billing"), QStringLiteral("/api/trading"), QStringLiteral("/api/mobile/chart"),
            QStringLiteral("/api/mobile/research"), QStringLiteral("/api/custom-dez"),
            QStringLiteral("/api/account/notifications"), QStringLiteral("/api/activity"),
            QStringLiteral("/api/activity/push"), QStringLiteral("/api/activity/preferences"),
            QStringLiteral("/api/kelvaro-feed"), QStringLiteral("/api/kelvaro-feed/shop"),
            QStringLiteral("/api/kelvaro-feed/media"), QStringLiteral("/api/chat"), QStringLiteral("/api/chat/media"),
            QStringLiteral("/api/fund"), QStringLiteral("/api/academy"),
        };
        // Without this union allowedPath would refuse the sign-in posts, although publicRequest
        // names them public.
        p.unite(publicPostPaths());
        return p;
    }();
    return paths;
}

// The hosted workspace's gate allows the same patches.
const QSet<QString> &patchPaths()
{
    static const QSet<QString> paths{
        QStringLiteral("/api/account"),
        QStringLiteral("/api/account/notifications"),
        QStringLiteral("/api/activity"),
        QStringLiteral("/api/activity/preferences"),
    };
    return paths;
}

// Matched by path alone, whatever the method, so a read and a write of one path are scoped alike.
const QSet<QString> &accountPaths()
{
    static const QSet<QString> paths{
        QStringLiteral("/api/custom-dez"), QStringLiteral("/api/assistant"), QStringLiteral("/api/tressane"),
        QStringLiteral("/api/trading"), QStringLiteral("/api/trading/stream"), QStringLiteral("/api/trading/commands"),
        QStringLiteral("/api/mt5"), QStringLiteral("/api/accounts/setup"), QStringLiteral("/api/account-insights"),
        QStringLiteral("/api/mobile/review"), QStringLiteral("/api/broker-symbols"),
    };
    return paths;
}

// An empty string counts as text; a check that needs more than presence has to ask for it itself,
// as checkMt5 does for the password.
bool isText(const QJsonObject &body, const QString &key)
{
    return body.value(key).isString();
}

// Only the JSON literal true counts: a 1, the string "true" or a missing key is no confirmation.
bool isTrue(const QJsonObject &body, const QString &key)
{
    const QJsonValue v = body.value(key);
    return v.isBool() && v.toBool();
}

bool isInteger(const QJsonObject &body, const QString &key)
{
    return isJsonInteger(body.value(key));
}

// A missing or non-string action gives a null string, which equals none of the action names
// compared here; such a body takes the path of an unknown action.
QString action(const QJsonObject &body)
{
    const QJsonValue v = body.value(QStringLiteral("action"));
    return v.isString() ? v.toString() : QString();
}

// The error keeps status 0, since no server answered. Being noreturn, a check can end with it and
// needs no result to hand back.
[[noreturn]] void refuse(const QString &sentence)
{
    throw DezApiError(sentence);
}

// The caller's permission is tested together with the body, so a withheld permission gives the
// same sentence as an incomplete review.
void checkRemoval(const QJsonObject &b, bool allowed)
{
    if (!(allowed && isTrue(b, QStringLiteral("confirm")) && isText(b, QStringLiteral("accountId"))
          && isText(b, QStringLiteral("review")) && requestIdText(b.value(QStringLiteral("requestId")))))
        refuse(QStringLiteral("Review the exact account before removing it."));
}

void checkReplacement(const QJsonObject &b, bool allowed)
{
    bool ok = allowed && isTrue(b, QStringLiteral("confirm")) && requestIdText(b.value(QStringLiteral("requestId")));
    // Each of these has to be a string, but may be empty. Once ok is false the remaining keys are
    // no longer looked up.
    for (const char *key : {"oldAccountId", "accountId", "serverId", "review", "password"})
        ok = ok && isText(b, QString::fromLatin1(key));
    if (!ok)
        refuse(QStringLiteral("Review the exact old account, replacement and paid slot before confirming."));
}

void checkTressane(const QJsonObject &b)
{
    const QString a = action(b);
    bool ok = (a == u"configure" || a == u"start" || a == u"pause" || a == u"retry-confirmation")
        && isText(b, QStringLiteral("login")) && isText(b, QStringLiteral("server")) && isInteger(b, QStringLiteral("revision"));
    // Starting needs an explicit confirm; configure and pause pass with the shared fields alone.
    if (ok && a == u"start")
        ok = isTrue(b, QStringLiteral("confirm"));
    // A retry must refer to a revision above 0 and bring nothing new: confirm: true or the mere
    // presence of config, even as null, refuses it. Revision 0 thus passes for configure but not
    // here.
    if (ok && a == u"retry-confirmation")
        ok = b.value(QStringLiteral("revision")).toDouble() > 0 && !isTrue(b, QStringLiteral("confirm"))
            && !b.contains(QStringLiteral("config"));
    if (!ok)
        refuse(QStringLiteral("Review this account\u2019s Tressane settings first."));
}

// Two separate ids are required, id and requestId, both in the form requestIdText takes. Unlike in
// checkBots, an action outside the set is refused.
void checkRemoteBot(const QJsonObject &b)
{
    static const QSet<QString> actions{
        QStringLiteral("install"), QStringLiteral("changeover"), QStringLiteral("start"), QStringLiteral("stop"),
        QStringLiteral("pause"),   QStringLiteral("resume"),     QStringLiteral("apply"), QStringLiteral("revoke"),
    };
    if (!(isTrue(b, QStringLiteral("confirm")) && requestIdText(b.value(QStringLiteral("id")))
          && actions.contains(action(b)) && isInteger(b, QStringLiteral("revision"))
          && requestIdText(b.value(QStringLiteral("requestId")))))
        refuse(QStringLiteral("Review the account-bound bot request first."));
}

// Requirements grow with the action: any body needs the account and bot, stop adds confirm and
// configuration, and start adds a revision on top. Other actions pass after the first test.
void checkBots(const QJsonObject &b)
{
    if (!(isText(b, QStringLiteral("accountId")) && isText(b, QStringLiteral("botId"))))
        refuse(QStringLiteral("Choose a bot and account first."));
    const QString a = action(b);
    if ((a == u"start" || a == u"stop")
        && !(isTrue(b, QStringLiteral("confirm")) && isText(b, QStringLiteral("configuration"))))
        refuse(QStringLiteral("Review the saved configuration and confirm the terminal action."));
    // Zero is accepted: a start with revision 0 passes, while -1 or a missing revision is refused.
    if (a == u"start"
        && !(isInteger(b, QStringLiteral("revision")) && b.value(QStringLiteral("revision")).toDouble() >= 0))
        refuse(QStringLiteral("Review the saved draft revision."));
}

// Only the two connecting actions are checked; any other body goes through untouched.
void checkMt5(const QJsonObject &b)
{
    const QString a = action(b);
    if (a != u"connect" && a != u"reconnect")
        return;
    bool ok = isTrue(b, QStringLiteral("consent")) && isText(b, QStringLiteral("broker"))
        && isText(b, QStringLiteral("login")) && isText(b, QStringLiteral("server"));
    // A reconnect may leave the password out; a first connect needs one that is not empty.
    if (ok && a == u"connect")
        ok = isText(b, QStringLiteral("password")) && !b.value(QStringLiteral("password")).toString().isEmpty();
    if (!ok)
        refuse(QStringLiteral("Review your approved account and authorize its secure connection."));
}

// Only submit is held to a confirmation and a well-formed id; other trading actions pass here.
void checkTrading(const QJsonObject &b)
{
    if (action(b) == u"submit" && !(isTrue(b, QStringLiteral("confirm")) && requestIdText(b.value(QStringLiteral("id")))))
        refuse(QStringLiteral("Review and confirm a fresh order first."));
}
} // namespace

// Method and path are compared exactly, case included: "get" is refused, and so is a path with a
// trailing slash or a query attached. A method without a branch falls through to false.
bool allowedPath(const QString &method, const QString &path)
{
    if (method == u"GET")
        return getPaths().contains(path);
    if (method == u"POST")
        return postPaths().contains(path);
    if (method == u"PUT")
        return path == u"/api/workspace";
    if (method == u"PATCH")
        return patchPaths().contains(path);
    if (method == u"DELETE")
        return path == u"/api/activity/push";
    return false;
}

bool publicRequest(const QString &method, const QString &path)
{
    return (method == u"GET" && path == u"/api/mobile/auth-settings") || (method == u"POST" && publicPostPaths().contains(path));
}

bool accountScoped(const QString &path)
{
    return accountPaths().contains(path);
}

// The chat test is a prefix, so it covers /api/chat/socket and /api/chat/media too. For the feed
// and its shop the body's action decides; with an empty body they are not quiet.
bool quietRequest(const QString &path, const QJsonObject &body)
{
    if (path.startsWith(u"/api/chat") || path == u"/api/academy" || path == u"/api/kelvaro-feed/media")
        return true;
    const QString a = action(body);
    if (path == u"/api/kelvaro-feed")
        return a == u"story-seen" || a == u"story-like";
    if (path == u"/api/kelvaro-feed/shop")
        return a == u"check";
    return false;
}

// Takes exactly 36 characters of lowercase hex digits and hyphens. Uppercase digits fail, and
// hyphen positions are not checked.
bool requestIdText(const QJsonValue &value)
{
    // Anchoring makes the whole string match; otherwise a longer text that merely contains such an
    // id would pass. Being static, the pattern is set up once.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9-]{36}")));
    return value.isString() && pattern.match(value.toString()).hasMatch();
}

// Throws DezApiError when a check fails, so callers must use the returned body and not the one
// they passed in. actionsAllowed matters only to removal and replacement; a path without a check
// passes as it is.
QJsonObject guardedBody(const QString &path, const QJsonObject &body, bool actionsAllowed)
{
    if (path == u"/api/accounts/removal")
        checkRemoval(body, actionsAllowed);
    else if (path == u"/api/accounts/replacement")
        checkReplacement(body, actionsAllowed);
    else if (path == u"/api/tressane")
        checkTressane(body);
    else if (path == u"/api/bots/remote")
        checkRemoteBot(body);
    else if (path == u"/api/bots")
        checkBots(body);
    else if (path == u"/api/mt5")
        checkMt5(body);
    else if (path == u"/api/trading")
        checkTrading(body);

    // A checkout gets returnTo set to "app", replacing any value the caller gave. The change is
    // made on a copy because the caller's body is const; every other body returns unchanged.
    if ((path == u"/api/billing" || path == u"/api/custom-dez") && action(body) == u"checkout") {
        QJsonObject copy = body;
        copy.insert(QStringLiteral("returnTo"), QStringLiteral("app"));
        return copy;
    }
    return body;
}

} // namespace dez::api
