#pragma once

#include <QJsonObject>
#include <QList>

namespace dez::testing {

class ServerDouble;

// The member activity of the server double: an inbox that keeps what was marked read, the
// notification categories, the push registration paths (never configured) and the account's
// notification switch. The items are served as given, newest first.
void addActivityRoutes(ServerDouble &server, QList<QJsonObject> items);

// `count` unread items of the bots category.
QList<QJsonObject> unreadActivityItems(int count);

// A few finished and running results for the demo run, stamped around the given moment.
QList<QJsonObject> demoActivityItems(qint64 nowMillis);

} // namespace dez::testing
