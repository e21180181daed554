/*
 * Plays the server side of a creator's profile: reading it, saving its fields, uploading its
 * pictures and giving the trader entry of the feed. The handlers share one state object, so a
 * saved field or picture path shows in the next read, and a test can change the same state through
 * the returned reference. Requests they do not recognise are answered with
 * DoubleReply::passedOn().
 */
#include "testing/routes/creator_profile_routes.h"

#include <QJsonArray>

#include <memory>

namespace dez::testing {

namespace {

DoubleReply creatorRefusal(const QString &sentence, int status)
{
    return DoubleReply::json(QJsonObject{{QStringLiteral("error"), sentence}}, status);
}

// Changes the shared state according to the "action" of the body; an unknown or missing action
// leaves it untouched.
DoubleReply creatorAct(CreatorProfileRoutes &routes, const QJsonObject &body)
{
    const QString action = body.value(u"action").toString();
    if (action == u"profile") {
        // All fields are checked before the first is written, so a refused save leaves the old
        // profile whole. Empty strings pass, and the entries of "links" are not looked at.
        for (const char *key : {"name", "handle", "bio", "avatar"})
            if (!body.value(QLatin1String(key)).isString())
                return creatorRefusal(QStringLiteral("The profile could not be saved."), 400);
        if (!body.value(u"links").isArray())
            return creatorRefusal(QStringLiteral("The profile could not be saved."), 400);
        for (const char *key : {"name", "handle", "bio", "avatar", "links"})
            routes.profile.insert(QLatin1String(key), body.value(QLatin1String(key)));
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}});
    }
    if (action == u"profile-image") {
        // Recorded before any check, so refused uploads can be inspected too and also count
        // towards the number in the path.
        routes.imageBodies.append(body);
        // A set imageStatus refuses every upload with that status, even a well-formed one.
        if (routes.imageStatus)
            return creatorRefusal(QStringLiteral("The picture could not be stored."), *routes.imageStatus);
        const QString kind = body.value(u"kind").toString();
        // The consent must be the JSON value true; the text "true" or the number 1 is refused.
        if ((kind != u"photo" && kind != u"cover") || body.value(u"publicConsent") != QJsonValue(true))
            return creatorRefusal(QStringLiteral("The picture could not be stored."), 400);
        const QByteArray bytes = QByteArray::fromBase64(body.value(u"data").toString().toLatin1());
        // The running number gives each upload its own path: for member "m1" a first photo ends in
        // "m1-photo-1.jpg" and a cover after it in "m1-cover-2.jpg".
        const QString path = QStringLiteral("/api/creators/media/%1-%2-%3.jpg")
                                 .arg(routes.memberId, kind)
                                 .arg(routes.imageBodies.size());
        routes.pictures.insert(path, bytes);
        // The kind doubles as the profile key, which is why only "photo" and "cover" get this far.
        routes.profile.insert(kind, path);
        return DoubleReply::json(QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("path"), path}});
    }
    return DoubleReply::passedOn();
}

} // namespace

CreatorProfileRoutes &addCreatorProfileRoutes(ServerDouble &server, CreatorProfileRoutes routes)
{
    // The handlers own the state together, so the returned reference holds only while at least one
    // of them exists.
    auto state = std::make_shared<CreatorProfileRoutes>(std::move(routes));
    const QString path = QStringLiteral("/api/custom-dez");
    server.route(QStringLiteral("GET"), path, [state](const LoggedRequest &request) {
        const QString view = request.query.queryItemValue(QStringLiteral("view"));
        if (view == u"profile")
            return DoubleReply::json(state->profile);
        if (view == u"public-profile") {
            const QString handle = request.query.queryItemValue(QStringLiteral("handle"));
            // The member's own profile wins over an entry in others with the same handle. An empty
            // handle is never matched to a profile without one. Once a new handle is saved, the
            // old one answers 404 unless others has it.
            if (!handle.isEmpty() && state->profile.value(u"handle").toString() == handle)
                return DoubleReply::json(state->profile);
            if (state->others.contains(handle))
                return DoubleReply::json(state->others.value(handle));
            return creatorRefusal(QStringLiteral("No creator has this handle."), 404);
        }
        return DoubleReply::passedOn();
    });
    server.route(QStringLiteral("POST"), path, [state](const LoggedRequest &request) {
        return creatorAct(*state, request.json());
    });
    server.route(QStringLiteral("GET"), QStringLiteral("/api/kelvaro-feed"), [state](const LoggedRequest &request) {
        const QString trader = request.query.queryItemValue(QStringLiteral("trader"));
        // Needs the trader callback and a query naming this very member; the empty check matters
        // when memberId is empty as well.
        if (!state->trader || trader.isEmpty() || trader != state->memberId)
            return DoubleReply::passedOn();
        // Called anew for each request, so the entry can change between two reads.
        return DoubleReply::json(QJsonObject{{QStringLiteral("trader"), state->trader()}});
    });
    return *state;
}

void addCreatorProfileDemo(ServerDouble &server, const QString &memberId, const QString &name,
                           std::function<QJsonObject()> trader)
{
    CreatorProfileRoutes routes;
    routes.memberId = memberId;
    // Photo and cover start as empty strings and get a path with the first accepted upload of
    // their kind.
    routes.profile = QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("handle"), QStringLiteral("demo-trader")},
        {QStringLiteral("bio"), QStringLiteral("Gold and index swings on the hour chart; I share my plans before the London open.")},
        {QStringLiteral("avatar"), QStringLiteral("teal")},
        {QStringLiteral("links"), QJsonArray{QStringLiteral("https://kelvaro.com/traders/demo"), QStringLiteral("https://x.com/kelvarodemo")}},
        {QStringLiteral("photo"), QString()},
        {QStringLiteral("cover"), QString()}};
    routes.trader = std::move(trader);
    addCreatorProfileRoutes(server, std::move(routes));
}

} // namespace dez::testing
