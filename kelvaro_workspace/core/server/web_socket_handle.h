#pragma once

#include <QObject>

#include <memory>

class QWebSocket;

namespace dez {

// Deletes a QObject from the event loop, never from inside one of its own signals.
struct DeleteLater {
    void operator()(QObject *object) const
    {
        if (object)
            object->deleteLater();
    }
};

// An open web socket handed to its owner.
using WebSocketHandle = std::unique_ptr<QWebSocket, DeleteLater>;

} // namespace dez
