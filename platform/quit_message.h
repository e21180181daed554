#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace dez {

// The quit-for-update message: another program of this user (the installer of an update) asks
// the running program to end. It arrives on a local socket of the message's name that only this
// user can reach; the sender writes the name as one line.
class QuitMessage : public QObject {
    Q_OBJECT
public:
    static const QString kName;

    explicit QuitMessage(QString name = kName, QObject *parent = nullptr);
    ~QuitMessage() override;

    // Starts listening; false when the socket cannot be made (the message then never arrives).
    bool listen();
    bool listening() const;

    // Sends the message to this user's running program; true when one received it.
    static bool send(const QString &name = kName, int timeoutMs = 2000);

Q_SIGNALS:
    void received();

private:
    void accept();
    void readFrom(QLocalSocket *socket);

    QString m_name;
    QLocalServer *m_server = nullptr;
};

} // namespace dez
