#pragma once

#include "testing/server_double.h"

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>

#include <memory>

namespace dez::testing {

// The server's workspace documents on a server double: GET and PUT "/api/workspace" by the
// query "key". A document never saved reads as revision 0 with a null value; a PUT whose
// "revision" is not the current one is refused with 409, else it counts the revision up.
class DocumentRoutes {
public:
    static const QString kConflict; // the 409 sentence

    explicit DocumentRoutes(ServerDouble &server);

    // As if another session had saved it.
    void set(const QString &key, qint64 revision, const QJsonValue &value);
    qint64 revision(const QString &key) const;
    QJsonValue value(const QString &key) const;
    // Answers of later saves wait until the test releases them on the server.
    void holdSaves(bool hold);

private:
    struct Document {
        qint64 revision = 0;
        QJsonValue value = QJsonValue::Null;
    };
    struct State {
        QHash<QString, Document> documents;
        bool hold = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace dez::testing
