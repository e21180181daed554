#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace dez {

class DezApi;

// The read-only timing check of one broker account's trading link: how long the device waited
// for the server, the server's round trip to the native connector and its timing stages. It
// sends no order. One check at a time; a check still waiting when the account changes shows
// nothing.
class ExecutionTimingCheck : public QObject {
    Q_OBJECT
public:
    static const QString kAccountChanged; // "Account changed. Reopen connection timing."

    ExecutionTimingCheck(DezApi *api, QString login, QString server, QObject *parent = nullptr);

    QCoro::Task<> check();

    bool checking() const { return m_checking; }
    const QString &error() const { return m_error; }
    // The last accepted answer with "clientMs" added; empty before one.
    const QJsonObject &result() const { return m_result; }
    const QString &login() const { return m_login; }
    const QString &server() const { return m_server; }
    // The result as its lines read; empty without a result.
    QStringList resultLines() const;

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> runCheck(QPointer<ExecutionTimingCheck> self);

    QPointer<DezApi> m_api;
    QString m_login;
    QString m_server;
    bool m_checking = false;
    QString m_error;
    QJsonObject m_result;
};

} // namespace dez
