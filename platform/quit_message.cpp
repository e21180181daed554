/*
 * Passes one fixed request between two programs of the same user over a local socket. The listener
 * compares the incoming bytes with its own name and a newline, answers, and emits received. send
 * is the blocking counterpart and counts as delivered only when the answer has come back. Both
 * ends check that the peer runs as this user.
 */
#include "platform/quit_message.h"

#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

namespace dez {

const QString QuitMessage::kName = QStringLiteral("ZuzovizIze.QuitForUpdate.v1");

namespace {
const QByteArray kAnswer = QByteArrayLiteral("ok\n");
constexpr int kIncompleteMs = 5000;

// Sender and listener both build the line here, so the two sides agree on its bytes.
QByteArray line(const QString &name)
{
    return name.toUtf8() + '\n';
}
} // namespace

QuitMessage::QuitMessage(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

QuitMessage::~QuitMessage() = default;

bool QuitMessage::listen()
{
    const QString path = userSocketPath(m_name);
    if (path.isEmpty())
        return false;
    // Only one program per user runs (the single-instance hand-over comes first), so a socket
    // file that is already there is left from an earlier run.
    QLocalServer::removeServer(path);
    // A repeated listen replaces the earlier server; on the first call the pointer is null and the
    // delete does nothing.
    delete m_server;
    m_server = new QLocalServer(this);
    // The access option has to be set before listen, which creates the socket with it.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &QuitMessage::accept);
    return m_server->listen(path);
}

bool QuitMessage::listening() const
{
    return m_server && m_server->isListening();
}

void QuitMessage::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Connected before the peer check, so a refused socket is freed by its abort as well.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (!peerIsThisUser(socket)) {
            socket->abort();
            continue;
        }
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // The socket is the timer's context, so the timer cannot fire on a deleted socket.
        QTimer::singleShot(kIncompleteMs, socket, [socket] { socket->abort(); });
        // Bytes may have arrived before readyRead was connected, so one read is tried by hand.
        readFrom(socket);
    }
}

void QuitMessage::readFrom(QLocalSocket *socket)
{
    const QByteArray expected = line(m_name);
    // A partial line stays in the socket until the rest comes or the timer cuts the connection.
    // The name "Quit.Test.v1" needs 13 bytes, newline included.
    if (socket->bytesAvailable() < expected.size())
        return;
    const QByteArray got = socket->read(expected.size());
    if (got != expected) {
        socket->abort();
        return;
    }
    socket->write(kAnswer);
    // The answer is pushed out before the signal, so a receiver that ends the program does not
    // cost the sender its confirmation.
    socket->flush();
    Q_EMIT received();
}

bool QuitMessage::send(const QString &name, int timeoutMs)
{
    const QString path = userSocketPath(name);
    if (path.isEmpty())
        return false;
    // One deadline spans all steps: of 2000 ms, a connection that took 300 leaves 1700 for writing
    // and answering.
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs) || !peerIsThisUser(&socket))
        return false;
    socket.write(line(name));
    if (!socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
        return false;
    QByteArray answer;
    while (answer.size() < kAnswer.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    return answer.startsWith(kAnswer);
}

} // namespace dez

#include "moc_quit_message.cpp"
