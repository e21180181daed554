#pragma once

#include "platform/failure.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace dez {

// A push operation this computer cannot do.
class PhonePushUnavailable : public Failure {
public:
    PhonePushUnavailable();
};

// Push messages to this device. The push service reaches phones only, so on the desktop nothing
// starts: every operation answers that there is no push here. The forgotten flag (set by
// forget(), cleared by token()) is kept all the same, so topic calls after a forget say so.
class FirebasePhonePush : public QObject {
    Q_OBJECT
public:
    static const QString kNotAvailable; // "Push notifications are not available on this computer."
    static const QString kNoToken;      // "This device has no token."

    explicit FirebasePhonePush(QObject *parent = nullptr);

    // The push client was started in this process.
    virtual bool started() const;
    bool forgotten() const { return m_forgotten; }

    // Starts the push client once from the server's push configuration.
    virtual QCoro::Task<> start(QJsonObject pushConfig);
    // Asks the member when `ask` is set, else reads the current settings; false here.
    virtual QCoro::Task<bool> allowed(bool ask);
    // Clears the forgotten flag; the device token, none here.
    virtual QCoro::Task<std::optional<QString>> token();
    // The data of the notification that launched the application; none here.
    virtual QCoro::Task<std::optional<QJsonObject>> launchedBy();
    // Fail with kNoToken after a forget, else pass the topic to the push client.
    virtual QCoro::Task<> subscribe(QString topic);
    virtual QCoro::Task<> unsubscribe(QString topic);
    virtual QCoro::Task<> setAutoInit(bool enabled);
    // Sets the forgotten flag, then withdraws the device token at the push service.
    virtual QCoro::Task<> forget();

Q_SIGNALS:
    // A new device token (never here).
    void tokenChanges(const QString &token);
    // The data of a notification the member opened while the application ran (never here).
    void opened(const QJsonObject &data);

protected:
    void setForgotten(bool forgotten) { m_forgotten = forgotten; }

private:
    bool m_forgotten = false;
};

// The process's push service. Setting none restores the desktop's.
FirebasePhonePush &phonePush();
void setPhonePush(std::shared_ptr<FirebasePhonePush> push);

} // namespace dez
