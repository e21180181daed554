#pragma once

#include "testing/server_double.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace dez::testing {

// The member's creator profile on "/api/custom-dez": GET with view=profile answers `profile`,
// with view=public-profile and a handle the profile of that handle (404 when none has it). POST
// "profile" takes the texts when they have the types the client sends (400 otherwise); POST
// "profile-image" with consent keeps the picture's bytes under a "/api/creators/media/" path
// and names it in the profile; `imageStatus` set answers pictures with that
// failure instead. On "/api/kelvaro-feed", GET with trader=<memberId> answers {"trader"} with the
// member's follower and following counts. Every other request is passed on.
struct CreatorProfileRoutes {
    QString memberId;
    QJsonObject profile;
    QHash<QString, QJsonObject> others;   // public profiles of other members, by handle
    QHash<QString, QByteArray> pictures;  // path -> JPEG bytes
    QList<QJsonObject> imageBodies;       // the picture requests taken, in order
    std::optional<int> imageStatus;
    std::function<QJsonObject()> trader;  // the member's trader object; none answers nothing
};

CreatorProfileRoutes &addCreatorProfileRoutes(ServerDouble &server, CreatorProfileRoutes routes);

// The demo member's profile: a name, handle, bio, two links and the teal avatar; `trader`, when
// set, answers the member's counts.
void addCreatorProfileDemo(ServerDouble &server, const QString &memberId, const QString &name,
                           std::function<QJsonObject()> trader);

} // namespace dez::testing
