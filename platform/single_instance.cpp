/*
 * Keeps one running program per user by means of a local socket in a private folder. A start first
 * offers its arguments to the socket; if nobody takes them, it listens there itself. The listener
 * gathers the bytes of each connection in m_incoming until a frame is complete, confirms it and
 * emits startReceived. The folder and peer checks here serve other local sockets of the program
 * too.
 */
#include "platform/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dez {

const QString SingleInstance::kDefaultName = QStringLiteral("kelvaro-dez");

namespace {

const QByteArray kMagic = QByteArrayLiteral("KDZ1");
const QByteArray kAnswer = QByteArrayLiteral("ok");
// Four bytes of magic and four bytes of body length, the latter big-endian.
constexpr qsizetype kHeaderBytes = 8;
constexpr quint32 kLargestStart = 1 << 20; // arguments of one start; more is not a start
constexpr int kConnectMs = 1000;
constexpr int kIncompleteMs = 5000;         // a sender that stops half-way is dropped

// A folder is ours alone when it is a real folder (not a link), owned by this user and closed to
// everybody else.
bool privateFolder(const QByteArray &path)
{
    // lstat looks at the path itself, so a link to a fitting folder is refused.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0)
        return false;
    // The mask picks the rights of group and others: 0700 leaves 0 and passes, 0750 leaves 050 and
    // fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString makePrivateFolder(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    // An existing folder is no error here, but it has to pass the same check as a new one.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    return privateFolder(native) ? path : QString();
}

// The single argument "a" becomes the five-byte body ["a"], so the frame is KDZ1, the bytes 0 0 0
// 5 and the body, 13 bytes in all.
QByteArray frame(const QStringList &arguments)
{
    const QByteArray body = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    QByteArray out = kMagic;
    out.resize(kHeaderBytes);
    qToBigEndian<quint32>(quint32(body.size()), out.data() + 4);
    return out + body;
}

} // namespace

QString userSocketFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The runtime folder counts only when it is private itself; otherwise the temporary folder is
    // the base. The user id in the name keeps users apart in a shared folder: user 1000 gets
    // kelvaro-dez-1000.
    const QString base = !runtime.isEmpty() && privateFolder(QFile::encodeName(runtime)) ? runtime : QDir::tempPath();
    return makePrivateFolder(base + QStringLiteral("/kelvaro-dez-") + QString::number(::getuid()));
}

QString userSocketPath(const QString &name)
{
    const QString folder = userSocketFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

bool peerIsThisUser(const QLocalSocket *socket)
{
    // The kernel supplies these credentials, so they do not depend on anything the peer sends. A
    // closed socket or a failed query counts as a foreign peer.
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    const auto descriptor = int(socket->socketDescriptor());
    if (descriptor < 0 || ::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return false;
    return peer.uid == ::getuid();
}

SingleInstance::SingleInstance(QString name, QObject *parent)
    : QObject(parent)
    , m_name(std::move(name))
{
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::listening() const
{
    return m_server && m_server->isListening();
}

bool SingleInstance::handOver(const QStringList &arguments)
{
    const QString path = userSocketPath(m_name);
    if (path.isEmpty()) {
        qWarning("kelvaro_dez: no private folder for the single-instance socket; running without it");
        return false;
    }
    // Starts that race each other take turns here, so only one of them ends up listening.
    QLockFile lock(path + QStringLiteral(".lock"));
    lock.setStaleLockTime(10000);
    const bool locked = lock.tryLock(3000);
    // Offered while the lock is held: a start that had to wait for its turn now finds the winner
    // listening and hands over to it.
    if (offer(path, arguments))
        return true;
    QLocalServer::removeServer(path); // nobody answered: whatever is there is stale
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
    // A failure to listen is only logged. The program still runs, but does not hear later starts.
    if (!m_server->listen(path))
        qWarning("kelvaro_dez: cannot listen for later starts: %s", qPrintable(m_server->errorString()));
    if (locked)
        lock.unlock();
    return false;
}

// Blocking on purpose: this runs before the event loop, and a start that is handed over ends here.
bool SingleInstance::offer(const QString &path, const QStringList &arguments)
{
    // Returns false only when no connection is made or the peer is another user. With the default
    // timeout the waits add up to 1 s for connecting, 3 s for writing and 3 s for the answer at
    // most.
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectMs))
        return false;
    if (!peerIsThisUser(&socket))
        return false;
    socket.write(frame(arguments));
    socket.waitForBytesWritten(m_answerTimeoutMs);
    // The running instance answered the connection, so the start is its own from here on; a late
    // confirmation only costs the wait.
    QByteArray answer;
    QDeadlineTimer deadline(m_answerTimeoutMs);
    while (answer.size() < kAnswer.size() && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        answer += socket.readAll();
    }
    if (answer != kAnswer)
        qWarning("kelvaro_dez: the running instance did not confirm this start");
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // The entry marks a connection whose start is still incomplete; readFrom ignores a socket
        // without one.
        m_incoming.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_incoming.remove(socket);
            socket->deleteLater();
        });
        QTimer::singleShot(kIncompleteMs, socket, [socket] { socket->abort(); });
        // Data that came before readyRead was connected would otherwise lie unread until more
        // arrives.
        readFrom(socket);
    }
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    auto found = m_incoming.find(socket);
    if (found == m_incoming.end())
        return;
    QByteArray &buffer = found.value();
    buffer += socket->readAll();
    if (buffer.size() < kHeaderBytes)
        return;
    // The length is checked before the body is awaited, so an announced size above 1048576 bytes
    // ends the connection at once.
    const quint32 length = qFromBigEndian<quint32>(buffer.constData() + 4);
    if (!buffer.startsWith(kMagic) || length > kLargestStart) {
        // abort emits disconnected, whose handler also removes the entry. Erasing first keeps the
        // iterator from being used after that.
        m_incoming.erase(found);
        socket->abort();
        return;
    }
    if (buffer.size() < kHeaderBytes + qsizetype(length))
        return;
    const QJsonDocument document = QJsonDocument::fromJson(buffer.mid(kHeaderBytes, length));
    // The body has been parsed into its own document by now; the buffer reference is invalid from
    // here on.
    m_incoming.erase(found);
    if (!document.isArray()) {
        socket->abort();
        return;
    }
    QStringList arguments;
    for (const QJsonValue &value : document.array())
        arguments.append(value.toString());
    // Answer and disconnect come before the signal, so the later start need not wait while the
    // receivers do their work.
    socket->write(kAnswer);
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT startReceived(arguments);
}

} // namespace dez

#include "moc_single_instance.cpp"
