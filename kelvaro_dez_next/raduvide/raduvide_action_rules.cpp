#include "kelvaro_dez_next/raduvide/raduvide_action_rules.h"

#include "kelvaro_workspace/core/feed/media/feed_reply_media.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <initializer_list>
#include <limits>

namespace dez::raduvide {

namespace {
using Keys = std::initializer_list<const char *>;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

// --- value forms

bool isText(const QJsonValue &v)
{
    return v.isString();
}

bool isTrue(const QJsonValue &v)
{
    return v.isBool() && v.toBool();
}

bool isInteger(const QJsonValue &v, qint64 min, qint64 max = std::numeric_limits<qint64>::max())
{
    if (!isJsonInteger(v))
        return false;
    const qint64 n = v.toInteger();
    return n >= min && n <= max;
}

bool isAnyInteger(const QJsonValue &v)
{
    return isJsonInteger(v);
}

bool textOf(const QJsonValue &v, const QString &expected)
{
    return v.isString() && v.toString() == expected;
}

bool oneOf(const QJsonValue &v, std::initializer_list<const char *> choices)
{
    if (!v.isString())
        return false;
    const QString text = v.toString();
    for (const char *choice : choices) {
        if (text == QLatin1String(choice))
            return true;
    }
    return false;
}

bool uuidText(const QString &text)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(
        QStringLiteral("[a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12}")));
    return re.match(text).hasMatch();
}

// Only a text can have the form, so the value itself must be one.
bool uuid(const QJsonValue &v)
{
    return v.isString() && uuidText(v.toString());
}

bool accountKeyText(const QString &text)
{
    static const QRegularExpression primary(
        QRegularExpression::anchoredPattern(QStringLiteral("primary-[A-Za-z0-9_-]{1,88}")));
    return uuidText(text) || primary.match(text).hasMatch();
}

bool accountKey(const QJsonValue &v)
{
    return v.isString() && accountKeyText(v.toString());
}

bool memberKey(const QJsonValue &v, const QString &memberId)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{6,64}")));
    return v.isString() && re.match(v.toString()).hasMatch() && v.toString() != memberId;
}

bool decorationName(const QJsonValue &v)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9][a-z0-9-]{0,39}")));
    return v.isString() && re.match(v.toString()).hasMatch();
}

bool heldMedia(const QJsonValue &v)
{
    return v.isString() && !v.toString().isEmpty() && v.toString().size() <= 4096;
}

bool fundCents(const QJsonValue &v, qint64 min = 1)
{
    return isInteger(v, min, 10000000000LL);
}

bool fundPicture(const QJsonValue &v)
{
    if (!v.isString())
        return false;
    const QString text = v.toString();
    if (text.size() < 60 || text.size() > 800000)
        return false;
    qsizetype end = text.size();
    for (int pad = 0; pad < 2 && end > 0 && text[end - 1] == u'='; ++pad)
        --end;
    if (end == 0)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+'
            || c == u'/';
        if (!ok)
            return false;
    }
    return true;
}

bool lineSafe(const QString &text)
{
    return !text.contains(u'\r') && !text.contains(u'\n') && !text.contains(QChar(0));
}

// A non-empty, line-safe text of at most that many characters.
bool safeText(const QJsonValue &v, qsizetype max)
{
    return v.isString() && !v.toString().isEmpty() && v.toString().size() <= max && lineSafe(v.toString());
}

bool boundedText(const QJsonValue &v, qsizetype max)
{
    return v.isString() && !v.toString().isEmpty() && v.toString().size() <= max;
}

bool distinct(const QJsonArray &list)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        for (qsizetype j = i + 1; j < list.size(); ++j) {
            if (list[i] == list[j])
                return false;
        }
    }
    return true;
}

// --- body shapes

bool absent(const QJsonObject &body, const char *name)
{
    const QJsonValue v = body.value(key(name));
    return v.isUndefined() || v.isNull();
}

bool noKey(const QJsonObject &body, const char *name)
{
    return !body.contains(key(name));
}

bool keysOnly(const QJsonObject &body, Keys allowed)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool listed = false;
        for (const char *name : allowed)
            listed = listed || it.key() == QLatin1String(name);
        if (!listed)
            return false;
    }
    return true;
}

// Besides "action", no key other than those listed.
bool actionKeys(const QJsonObject &body, Keys allowed)
{
    for (auto it = body.begin(); it != body.end(); ++it) {
        bool listed = it.key() == u"action";
        for (const char *name : allowed)
            listed = listed || it.key() == QLatin1String(name);
        if (!listed)
            return false;
    }
    return true;
}

// Besides "action", exactly the listed keys, all of them.
bool exactly(const QJsonObject &body, Keys required)
{
    if (!body.contains(QStringLiteral("action")) || body.size() != qsizetype(required.size()) + 1)
        return false;
    for (const char *name : required) {
        if (!body.contains(key(name)))
            return false;
    }
    return true;
}

QString actionOf(const QJsonObject &body)
{
    const QJsonValue v = body.value(QStringLiteral("action"));
    return v.isString() ? v.toString() : QString();
}

QJsonValue at(const QJsonObject &body, const char *name)
{
    return body.value(key(name));
}

// --- request shapes

bool post(const RequestView &view, const char *path)
{
    return view.method == u"POST" && view.path == QLatin1String(path);
}

bool get(const RequestView &view, const char *path)
{
    return view.method == u"GET" && view.path == QLatin1String(path);
}

bool eachOnce(const RequestView &view)
{
    QSet<QString> seen;
    for (const auto &item : view.query) {
        if (seen.contains(item.first))
            return false;
        seen.insert(item.first);
    }
    return true;
}

bool queryNamesOnly(const RequestView &view, const QStringList &names)
{
    for (const auto &item : view.query) {
        if (!names.contains(item.first))
            return false;
    }
    return true;
}

const DezAccount *account(const RequestView &view)
{
    return view.account ? &*view.account : nullptr;
}

bool approvedAccount(const RequestView &view)
{
    return view.account && view.account->approved;
}

bool sameAccountId(const QJsonValue &v, const RequestView &view)
{
    return view.account && textOf(v, view.account->id);
}

bool member(const QJsonValue &v, const RequestView &view)
{
    return !view.memberId.isEmpty() && textOf(v, view.memberId);
}

// A login may come as a number; its text form is compared.
bool sameLogin(const QJsonValue &v, const QString &login)
{
    if (v.isString())
        return v.toString() == login;
    if (isJsonInteger(v))
        return QString::number(v.toInteger()) == login;
    return false;
}

bool listOf(const QJsonValue &v, bool (*element)(const QJsonValue &))
{
    if (!v.isArray())
        return false;
    const QJsonArray list = v.toArray();
    for (const QJsonValue &e : list) {
        if (!element(e))
            return false;
    }
    return true;
}

// --- query rules

bool customDezQueryRule(const RequestView &view)
{
    const auto viewName = view.queryValue(QStringLiteral("view"));
    if (!viewName || (*viewName != u"profile" && *viewName != u"public-profile") || !eachOnce(view))
        return false;
    QStringList names{QStringLiteral("view"), QStringLiteral("accountId")};
    if (*viewName == u"public-profile")
        names.append(QStringLiteral("handle"));
    return queryNamesOnly(view, names);
}

bool fundQueryRule(const RequestView &view)
{
    if (!eachOnce(view))
        return false;
    if (!view.hasQuery)
        return true;
    const auto viewName = view.queryValue(QStringLiteral("view"));
    const auto id = view.queryValue(QStringLiteral("id"));
    return view.query.size() == 2 && viewName && (*viewName == u"picture" || *viewName == u"application") && id
        && uuidText(*id);
}

bool academyQueryRule(const RequestView &view)
{
    return !view.hasQuery || view.queryText == u"pass=1";
}

// Every value of "platform" is checked, so a repeated name cannot smuggle another one past.
bool pushReadRule(const RequestView &view)
{
    const QStringList platforms = view.queryValues(QStringLiteral("platform"));
    if (platforms.isEmpty())
        return false;
    for (const QString &platform : platforms) {
        if (platform != u"ios" && platform != u"android")
            return false;
    }
    return true;
}

// --- writes

bool pushWriteRule(const RequestView &view)
{
    if (view.path != u"/api/activity/push")
        return false;
    const QJsonObject &b = view.body;
    if (view.method == u"POST")
        return uuid(at(b, "id")) && oneOf(at(b, "platform"), {"ios", "android"}) && boundedText(at(b, "token"), 4096)
            && keysOnly(b, {"id", "platform", "token"});
    if (view.method == u"DELETE")
        return uuid(at(b, "id")) && keysOnly(b, {"id"});
    return false;
}

bool deletionRequestRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/account/deletion") && textOf(at(b, "action"), QStringLiteral("request"))
        && member(at(b, "ownerId"), view) && isTrue(at(b, "confirm"))
        && textOf(at(b, "acknowledgement"), QStringLiteral("DELETE")) && uuid(at(b, "requestId"))
        && keysOnly(b, {"action", "ownerId", "confirm", "acknowledgement", "requestId"});
}

bool academyProgressRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/academy") && !view.hasQuery && textOf(at(b, "action"), QStringLiteral("progress"))
        && uuid(at(b, "book")) && isInteger(at(b, "page"), 1, 14400) && keysOnly(b, {"action", "book", "page"});
}

bool invoiceRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/custom-dez") && textOf(at(b, "action"), QStringLiteral("verify-invoice"))
        && uuid(at(b, "id")) && keysOnly(b, {"action", "id"});
}

bool profileRule(const RequestView &view)
{
    if (!post(view, "/api/custom-dez"))
        return false;
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (action == u"profile")
        return isText(at(b, "name")) && isText(at(b, "handle")) && isText(at(b, "bio")) && isText(at(b, "avatar"))
            && listOf(at(b, "links"), isText) && keysOnly(b, {"action", "name", "handle", "bio", "avatar", "links"});
    if (action == u"profile-image")
        return oneOf(at(b, "kind"), {"photo", "cover"}) && isText(at(b, "data")) && isTrue(at(b, "publicConsent"))
            && keysOnly(b, {"action", "kind", "data", "publicConsent"});
    return false;
}

bool botSuiteRule(const RequestView &view)
{
    if (!post(view, "/api/bots/suite") || !view.account)
        return false;
    const QJsonObject &b = view.body;
    const QJsonValue productValue = at(b, "product");
    const QJsonValue actionValue = at(b, "action");
    if (!oneOf(productValue, {"dar-udada-ziredo", "tavio-quick-scalp", "tavio-semi-auto", "tressane"})
        || !oneOf(actionValue, {"start", "resume", "stop", "stop-only", "stop-review", "stop-confirm", "select", "settings"}))
        return false;
    const QString product = productValue.toString();
    const QString action = actionValue.toString();
    if (!uuid(at(b, "id")) || !uuid(at(b, "profileId")) || !uuid(at(b, "requestId")) || !isInteger(at(b, "revision"), 1))
        return false;
    if (action != u"stop-review" && !isTrue(at(b, "confirm")))
        return false;
    const bool choosing = action == u"start" || action == u"select" || action == u"settings";
    if (choosing && !isTrue(at(b, "flatConfirmed")))
        return false;
    const bool running = action != u"select" && action != u"settings";
    if (running && product != u"tavio-quick-scalp" && product != u"tavio-semi-auto")
        return false;
    if (action == u"stop-only" && product != u"tavio-semi-auto")
        return false;
    if (action == u"stop" && product != u"tavio-quick-scalp")
        return false;
    if (action == u"settings" && !at(b, "configuration").isObject())
        return false;
    const bool reviewing = action == u"stop-review" || action == u"stop-confirm";
    if (reviewing) {
        const QJsonValue scope = at(b, "scope");
        const bool scoped = product == u"tavio-semi-auto"
            ? textOf(scope, QStringLiteral("account-positions-after-pause"))
            : (absent(b, "scope") || textOf(scope, QStringLiteral("account-after-pause")));
        if (!scoped)
            return false;
    } else if (!absent(b, "scope")) {
        return false;
    }
    if (reviewing)
        return keysOnly(b, {"id", "profileId", "product", "revision", "action", "requestId", "confirm", "flatConfirmed",
                            "scope"});
    if (action == u"settings")
        return keysOnly(b, {"id", "profileId", "product", "revision", "action", "requestId", "confirm", "flatConfirmed",
                            "configuration"});
    return keysOnly(b, {"id", "profileId", "product", "revision", "action", "requestId", "confirm", "flatConfirmed"});
}

bool botConfigureRule(const RequestView &view)
{
    if (!post(view, "/api/bots"))
        return false;
    const QJsonObject &b = view.body;
    const bool accountOk = view.account ? sameAccountId(at(b, "accountId"), view) : absent(b, "accountId");
    if (!accountOk || !oneOf(at(b, "action"), {"configure", "configure-suite"})
        || !oneOf(at(b, "botId"), {"dar-udada-ziredo", "tavio-quick-scalp", "tavio-semi-auto"}))
        return false;
    if (!isInteger(at(b, "revision"), 0) || !isText(at(b, "symbol")) || !isText(at(b, "timeframe"))
        || !at(b, "settings").isObject())
        return false;
    const bool suite = actionOf(b) == u"configure-suite";
    if (suite && !uuid(at(b, "requestId")))
        return false;
    if (!absent(b, "exitsReviewed") && !(suite && at(b, "exitsReviewed").isBool()))
        return false;
    return keysOnly(b, {"accountId", "botId", "product", "revision", "symbol", "timeframe", "settings", "action",
                        "requestId", "exitsReviewed"});
}

bool presetRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/bots/presets") && oneOf(at(b, "product"), {"tavio-quick-scalp", "tavio-semi-auto"})
        && isTrue(at(b, "confirm")) && isInteger(at(b, "revision"), 0) && at(b, "preset").isObject()
        && keysOnly(b, {"product", "preset", "revision", "confirm"});
}

bool tressaneRule(const RequestView &view)
{
    const DezAccount *acc = account(view);
    if (!post(view, "/api/tressane") || !acc)
        return false;
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (action == u"configure")
        return sameLogin(at(b, "login"), acc->login) && textOf(at(b, "server"), acc->server)
            && isInteger(at(b, "revision"), 0) && at(b, "config").isObject()
            && keysOnly(b, {"action", "login", "server", "revision", "confirm", "strategyRevision", "config"});
    const bool sameAccount = textOf(at(b, "login"), acc->login) && textOf(at(b, "server"), acc->server);
    if (action == u"pause")
        return sameAccount && isInteger(at(b, "revision"), 0) && keysOnly(b, {"action", "login", "server", "revision"});
    if (action == u"retry-confirmation") {
        const QJsonValue confirm = at(b, "confirm");
        return sameAccount && isInteger(at(b, "revision"), 1)
            && (absent(b, "confirm") || (confirm.isBool() && !confirm.toBool()))
            && (absent(b, "strategyRevision") || isInteger(at(b, "strategyRevision"), 0))
            && keysOnly(b, {"action", "login", "server", "revision", "confirm", "strategyRevision"});
    }
    return false;
}

bool storyForm(const RequestView &view)
{
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (action == u"story") {
        const QJsonValue kind = at(b, "kind");
        if (!uuid(at(b, "id")) || !oneOf(kind, {"image", "video", "text"}))
            return false;
        if (kind.toString() == u"text") {
            if (!noKey(b, "media") || !isText(at(b, "text")) || at(b, "text").toString().trimmed().isEmpty()
                || !oneOf(at(b, "style"), {"night", "dawn", "ember", "mint", "gold", "ink"}))
                return false;
        } else if (!heldMedia(at(b, "media")) || !noKey(b, "style")) {
            return false;
        }
        const bool textOk = absent(b, "text") || (isText(at(b, "text")) && at(b, "text").toString().size() <= 1200);
        const bool symbolOk = absent(b, "symbol") || (isText(at(b, "symbol")) && at(b, "symbol").toString().size() <= 20);
        const bool moodOk = absent(b, "mood") || oneOf(at(b, "mood"), {"bull", "bear"});
        return textOk && symbolOk && moodOk && actionKeys(b, {"id", "kind", "media", "text", "symbol", "mood", "style"});
    }
    if (action == u"story-seen") {
        const QJsonValue stories = at(b, "stories");
        return listOf(stories, uuid) && !stories.toArray().isEmpty() && stories.toArray().size() <= 20
            && distinct(stories.toArray()) && actionKeys(b, {"stories"});
    }
    if (action == u"story-like")
        return uuid(at(b, "story")) && at(b, "on").isBool() && actionKeys(b, {"story", "on"});
    if (action == u"story-remove")
        return uuid(at(b, "story")) && actionKeys(b, {"story"});
    if (action == u"story-report")
        return uuid(at(b, "story")) && oneOf(at(b, "reason"), {"spam", "harassment", "privacy", "other"})
            && actionKeys(b, {"story", "reason"});
    return false;
}

bool cardForm(const RequestView &view)
{
    const QJsonObject &b = view.body;
    if (actionOf(b) != u"card-settings" || !actionKeys(b, {"published", "account", "show"}))
        return false;
    const QJsonValue published = at(b, "published");
    if (!published.isBool())
        return false;
    const bool accountOk = published.toBool() ? sameAccountId(at(b, "account"), view)
                                              : (absent(b, "account") || sameAccountId(at(b, "account"), view));
    const QJsonValue show = at(b, "show");
    const bool showOk = show.isArray() && distinct(show.toArray()) && listOf(show, [](const QJsonValue &e) {
        return oneOf(e, {"pnl", "balance", "curve", "activity", "markets", "broker"});
    });
    return accountOk && showOk;
}

bool feedActionForm(const RequestView &view)
{
    const QJsonObject &b = view.body;
    const QJsonValue action = at(b, "action");
    if (oneOf(action, {"post", "comment", "like", "vote", "delete", "block", "unblock", "report"}) && absent(b, "traderId"))
        return true;
    if (oneOf(action, {"follow", "unfollow", "block"}) && memberKey(at(b, "traderId"), view.memberId)
        && keysOnly(b, {"action", "traderId"}))
        return true;
    if (textOf(action, QStringLiteral("repost")))
        return uuid(at(b, "postId")) && at(b, "reposted").isBool() && keysOnly(b, {"action", "postId", "reposted"});
    return storyForm(view) || cardForm(view);
}

bool ownAccountAttachment(const QJsonValue &value, const RequestView &view)
{
    return value.isObject() && view.account && sameAccountId(value.toObject().value(QStringLiteral("accountId")), view);
}

bool showAmountOk(const QJsonObject &attachment)
{
    return absent(attachment, "showAmount") || attachment.value(QStringLiteral("showAmount")).isBool();
}

bool feedAttachments(const RequestView &view)
{
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (!absent(b, "trade")) {
        const QJsonValue trade = at(b, "trade");
        if (action != u"post" || !ownAccountAttachment(trade, view))
            return false;
        const QJsonObject t = trade.toObject();
        if (!isText(at(t, "ticket")) || !showAmountOk(t) || !keysOnly(t, {"accountId", "ticket", "showAmount"}))
            return false;
    }
    if (!absent(b, "pnl")) {
        const QJsonValue pnl = at(b, "pnl");
        if (action != u"post" || b.contains(QStringLiteral("trade")) || !ownAccountAttachment(pnl, view))
            return false;
        const QJsonObject p = pnl.toObject();
        if (!oneOf(at(p, "period"), {"day", "month", "all"}) || !showAmountOk(p)
            || !keysOnly(p, {"accountId", "period", "showAmount"}))
            return false;
    }
    if (b.contains(QStringLiteral("quoteOf")) && !(action == u"post" && uuid(at(b, "quoteOf"))))
        return false;
    if (b.contains(QStringLiteral("mentions"))) {
        const QJsonValue mentions = at(b, "mentions");
        if (action != u"post" && action != u"comment")
            return false;
        if (!mentions.isArray() || mentions.toArray().size() > 5 || !distinct(mentions.toArray()))
            return false;
        for (const QJsonValue &m : mentions.toArray()) {
            if (!memberKey(m, view.memberId))
                return false;
        }
    }
    if (b.contains(QStringLiteral("media"))) {
        const QJsonValue media = at(b, "media");
        const bool postMedia = action == u"post" && listOf(media, heldMedia) && !media.toArray().isEmpty()
            && media.toArray().size() <= 4 && distinct(media.toArray());
        const bool commentMedia = action == u"comment" && heldMedia(media);
        if (!postMedia && !commentMedia && action != u"story")
            return false;
    }
    if (b.contains(QStringLiteral("gif"))) {
        const QJsonValue gif = at(b, "gif");
        if (action != u"comment" || b.contains(QStringLiteral("media")) || !gif.isObject())
            return false;
        const QJsonObject g = gif.toObject();
        if (!keysOnly(g, {"url", "preview", "width", "height"}) || !feedGifAddress(at(g, "url"))
            || !feedGifAddress(at(g, "preview"), true) || !isInteger(at(g, "width"), 1) || !isInteger(at(g, "height"), 1))
            return false;
    }
    return true;
}

bool feedRule(const RequestView &view)
{
    return post(view, "/api/kelvaro-feed") && !view.hasQuery && absent(view.body, "accountId") && feedActionForm(view)
        && feedAttachments(view);
}

bool shopRule(const RequestView &view)
{
    if (!post(view, "/api/kelvaro-feed/shop") || view.hasQuery)
        return false;
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (action == u"take")
        return decorationName(at(b, "item")) && actionKeys(b, {"item"});
    if (action == u"wear") {
        const auto worn = [&b](const char *name) {
            return absent(b, name) || textOf(at(b, name), QString()) || decorationName(at(b, name));
        };
        if (b.size() < 2 || !worn("frame") || !worn("tag") || !worn("skin"))
            return false;
        if (!absent(b, "tags")) {
            const QJsonValue tags = at(b, "tags");
            if (!noKey(b, "tag") || !listOf(tags, decorationName) || tags.toArray().size() > 5 || !distinct(tags.toArray()))
                return false;
        }
        return actionKeys(b, {"frame", "tag", "skin", "tags"});
    }
    if (action == u"buy") {
        const QJsonValue items = at(b, "items");
        return isTrue(at(b, "confirm")) && isInteger(at(b, "amountCents"), 1) && boundedText(at(b, "terms"), 2000)
            && listOf(items, decorationName) && !items.toArray().isEmpty() && items.toArray().size() <= 12
            && actionKeys(b, {"items", "amountCents", "confirm", "terms"});
    }
    if (action == u"check")
        return uuid(at(b, "id")) && actionKeys(b, {"id"});
    return false;
}

bool feedMediaRule(const RequestView &view)
{
    if (!post(view, "/api/kelvaro-feed/media") || view.hasQuery || !absent(view.body, "accountId"))
        return false;
    const QJsonObject &b = view.body;
    const QString action = actionOf(b);
    if (action == u"begin") {
        const QJsonValue use = at(b, "use");
        if (oneOf(use, {"post", "story"}))
            return oneOf(at(b, "kind"), {"image", "video"});
        if (textOf(use, QStringLiteral("reply")) && noKey(b, "thumb"))
            return textOf(at(b, "kind"), QStringLiteral("voice"))
                || (textOf(at(b, "kind"), QStringLiteral("image")) && textOf(at(b, "mime"), QStringLiteral("image/gif")));
        return false;
    }
    if (action == u"complete")
        return isText(at(b, "upload")) && actionKeys(b, {"upload", "parts"});
    return false;
}

bool chatRule(const RequestView &view)
{
    return post(view, "/api/chat") && !view.hasQuery
        && oneOf(at(view.body, "action"), {"send", "read", "typing", "react", "delete", "profile", "block", "unblock",
                                           "report", "join", "leave", "mute", "hide", "room-create", "room-update",
                                           "moderate"})
        && absent(view.body, "accountId");
}

bool chatMediaRule(const RequestView &view)
{
    return post(view, "/api/chat/media") && !view.hasQuery && oneOf(at(view.body, "action"), {"begin", "complete"})
        && absent(view.body, "accountId");
}

bool fundRule(const RequestView &view)
{
    if (!post(view, "/api/fund") || view.hasQuery)
        return false;
    QJsonObject b = view.body;
    const QString action = actionOf(b);
    // A money action carries the client's request id, so a resend is known for the same request.
    if ((action == u"deposit" || action == u"take-out") && b.contains(QStringLiteral("requestId"))) {
        if (!uuid(b.value(QStringLiteral("requestId"))))
            return false;
        b.remove(QStringLiteral("requestId"));
    }
    if (action == u"apply")
        return exactly(b, {"phone", "telegram", "amountCents"}) && isText(at(b, "phone")) && isText(at(b, "telegram"))
            && fundCents(at(b, "amountCents"));
    if (action == u"withdraw-application" || action == u"take-out-cancel")
        return exactly(b, {"id"}) && uuid(at(b, "id"));
    if (action == u"agree")
        return exactly(b, {"version", "agree"}) && isAnyInteger(at(b, "version")) && isTrue(at(b, "agree"));
    if (action == u"bank")
        return exactly(b, {"name", "picture"}) && isText(at(b, "name")) && fundPicture(at(b, "picture"));
    if (action == u"deposit") {
        const QJsonValue kind = at(b, "kind");
        if (textOf(kind, QStringLiteral("first")))
            return exactly(b, {"kind", "amountCents", "picture"}) && fundCents(at(b, "amountCents"))
                && fundPicture(at(b, "picture"));
        if (textOf(kind, QStringLiteral("add")))
            return exactly(b, {"kind", "amountCents", "picture", "restart"}) && isTrue(at(b, "restart"))
                && fundCents(at(b, "amountCents"), 100) && fundPicture(at(b, "picture"));
        return false;
    }
    if (action == u"take-out") {
        const QJsonValue everything = at(b, "everything");
        if (!everything.isBool())
            return false;
        if (everything.toBool())
            return exactly(b, {"everything"});
        return exactly(b, {"everything", "amountCents"}) && fundCents(at(b, "amountCents"));
    }
    return false;
}

// The MT5 writes come from the account's own page, with the Dez server as their origin.
bool mt5Write(const RequestView &view)
{
    return post(view, "/api/mt5") && !view.enrollmentOnly && approvedAccount(view) && !view.hasQuery
        && !view.serverOrigin.isEmpty() && view.originHeader == view.serverOrigin;
}
} // namespace

std::optional<QString> RequestView::queryValue(const QString &name) const
{
    std::optional<QString> last;
    for (const auto &item : query) {
        if (item.first == name)
            last = item.second;
    }
    return last;
}

QStringList RequestView::queryValues(const QString &name) const
{
    QStringList values;
    for (const auto &item : query) {
        if (item.first == name)
            values.append(item.second);
    }
    return values;
}

RequestView RequestView::of(const QUrl &url)
{
    RequestView view;
    view.path = url.path(QUrl::FullyEncoded); // an escaped path never matches a table entry
    view.hasQuery = url.hasQuery();
    view.queryText = url.query(QUrl::FullyEncoded);
    view.query = QUrlQuery(url).queryItems(QUrl::FullyDecoded);
    return view;
}

bool replacementQueryRule(const RequestView &view)
{
    if (!get(view, "/api/accounts/replacement") || !eachOnce(view))
        return false;
    const auto accountId = view.queryValue(QStringLiteral("accountId"));
    const auto targetId = view.queryValue(QStringLiteral("targetId"));
    const auto requestId = view.queryValue(QStringLiteral("requestId"));
    return accountId && accountKeyText(*accountId)
        && queryNamesOnly(view, {QStringLiteral("accountId"), QStringLiteral("targetId"), QStringLiteral("requestId")})
        && (!targetId || accountKeyText(*targetId)) && (!requestId || uuidText(*requestId));
}

bool removalQueryRule(const RequestView &view)
{
    if (!get(view, "/api/accounts/removal") || !eachOnce(view))
        return false;
    const auto accountId = view.queryValue(QStringLiteral("accountId"));
    const auto requestId = view.queryValue(QStringLiteral("requestId"));
    return accountId && accountKeyText(*accountId)
        && queryNamesOnly(view, {QStringLiteral("accountId"), QStringLiteral("requestId")})
        && (!requestId || uuidText(*requestId));
}

bool readRule(const RequestView &view)
{
    if (view.method != u"GET")
        return false;
    const QString &path = view.path;
    if (path == u"/api/accounts/replacement")
        return replacementQueryRule(view);
    if (path == u"/api/accounts/removal")
        return removalQueryRule(view);
    if (path == u"/api/custom-dez")
        return customDezQueryRule(view);
    if (path == u"/api/fund")
        return fundQueryRule(view);
    if (path == u"/api/academy")
        return academyQueryRule(view);
    if (path == u"/api/activity/push")
        return pushReadRule(view);
    return true;
}

bool connectRule(const RequestView &view)
{
    if (!mt5Write(view))
        return false;
    const DezAccount &acc = *view.account;
    const QJsonObject &b = view.body;
    return textOf(at(b, "action"), QStringLiteral("connect")) && isTrue(at(b, "consent"))
        && textOf(at(b, "broker"), acc.broker) && textOf(at(b, "login"), acc.login) && textOf(at(b, "server"), acc.server)
        && textOf(at(b, "instrument"), QStringLiteral("XAUUSD")) && uuid(at(b, "requestId"))
        && safeText(at(b, "password"), 128)
        && keysOnly(b, {"action", "broker", "login", "server", "password", "requestId", "instrument", "consent"});
}

bool serverChangeRule(const RequestView &view)
{
    if (!mt5Write(view))
        return false;
    const DezAccount &acc = *view.account;
    const QJsonObject &b = view.body;
    return textOf(at(b, "action"), QStringLiteral("change_server")) && isTrue(at(b, "confirm"))
        && textOf(at(b, "login"), acc.login) && textOf(at(b, "previousServer"), acc.server)
        && safeText(at(b, "server"), 100) && at(b, "server").toString() != acc.server
        && keysOnly(b, {"action", "login", "previousServer", "server", "confirm"});
}

bool removalRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/accounts/removal") && member(at(b, "ownerId"), view) && isTrue(at(b, "confirm"))
        && accountKey(at(b, "accountId")) && uuid(at(b, "requestId")) && boundedText(at(b, "review"), 6000)
        && keysOnly(b, {"ownerId", "accountId", "requestId", "confirm", "review"});
}

bool replacementRule(const RequestView &view)
{
    const QJsonObject &b = view.body;
    return post(view, "/api/accounts/replacement") && member(at(b, "ownerId"), view) && isTrue(at(b, "confirm"))
        && accountKey(at(b, "oldAccountId")) && accountKey(at(b, "accountId")) && at(b, "oldAccountId") != at(b, "accountId")
        && uuid(at(b, "serverId")) && uuid(at(b, "requestId")) && textOf(at(b, "instrument"), QStringLiteral("XAUUSD"))
        && boundedText(at(b, "review"), 6000) && safeText(at(b, "password"), 128)
        && keysOnly(b, {"ownerId", "oldAccountId", "accountId", "serverId", "requestId", "instrument", "confirm", "review",
                        "password"});
}

bool postRule(const RequestView &view)
{
    if (view.method != u"POST")
        return false;
    return connectRule(view) || serverChangeRule(view) || deletionRequestRule(view) || academyProgressRule(view)
        || invoiceRule(view) || profileRule(view) || botSuiteRule(view) || botConfigureRule(view) || presetRule(view)
        || tressaneRule(view) || feedRule(view) || shopRule(view) || feedMediaRule(view) || chatRule(view)
        || chatMediaRule(view) || fundRule(view) || removalRule(view) || replacementRule(view) || pushWriteRule(view);
}

bool uploadRule(const RequestView &view)
{
    if (view.method != u"PUT" || (view.path != u"/api/chat/media" && view.path != u"/api/kelvaro-feed/media"))
        return false;
    return view.contentType == u"application/octet-stream"
        && queryNamesOnly(view, {QStringLiteral("upload"), QStringLiteral("part")});
}

bool pushDeleteRule(const RequestView &view)
{
    return view.method == u"DELETE" && pushWriteRule(view);
}

bool gateAccountId(const QString &id)
{
    return accountKeyText(id);
}

} // namespace dez::raduvide
