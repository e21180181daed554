#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace dez {

// The folder of this user's local sockets: a folder of this user's alone (mode 0700), in the
// runtime folder when there is one, else in the temporary folder. Empty when no such folder can be
// had (it exists with another owner or wider rights), so that no socket is ever opened to others.
QString userSocketFolder();
// The socket of that name in userSocketFolder(); empty when there is no safe folder.
QString userSocketPath(const QString &name);
// Whether the process at the other end of a connected local socket runs as this user.
bool peerIsThisUser(const QLocalSocket *socket);

// One running program per user: a later start hands its arguments to the running one.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static const QString kDefaultName;

    explicit SingleInstance(QString name = kDefaultName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Offers the start to a running instance first: true when one took it (this start ends).
    // When nobody answers, a stale socket is removed and this object becomes the running
    // instance, which hears later starts through startReceived. Two starts at the same moment
    // are put in turn by a lock, so exactly one of them listens.
    bool handOver(const QStringList &arguments);
    bool listening() const;

    // Longest a later start waits for the running one to confirm its start.
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

Q_SIGNALS:
    // A later start of the program, with its arguments (without the program name).
    void startReceived(const QStringList &arguments);

private:
    bool offer(const QString &path, const QStringList &arguments);
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_incoming;
    int m_answerTimeoutMs = 3000;
};

} // namespace dez
