#pragma once

#include <QJsonObject>

namespace dez {

// The server supports reposting and sharing a post exactly when it counts the post's reposts.
bool feedShares(const QJsonObject &post);
// The compact summary of a post that a quoting post carries: author, kind, market, title, the
// text cut to 280 characters, the side and levels of its verified trade or else its trade idea.
QJsonObject feedCardOf(const QJsonObject &post);

} // namespace dez
