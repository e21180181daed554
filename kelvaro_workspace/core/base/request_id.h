#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace dez {

// A new request id: a version 4 UUID from the secure random source, in lower case with dashes.
QString controlRequestId();

// The request ids of commands that may be sent again, one per scope (an account): a command sent
// again exactly as before, with nothing moved on the server in between, reuses its id so the
// server can tell it is the same command; any other command gets a fresh one.
class ResendIds {
public:
    // `sameness` holds everything that makes two sends the same command.
    QString idFor(const QString &scope, const QByteArray &sameness);
    // After a proven outcome the next send is a new command.
    void forget(const QString &scope) { m_sent.remove(scope); }

private:
    struct Sent {
        QByteArray sameness;
        QString id;
    };
    QHash<QString, Sent> m_sent;
};

} // namespace dez
