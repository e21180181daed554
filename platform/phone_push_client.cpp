/*
 * Stands in for a push service on the desktop: its calls give an empty answer or fail through
 * their task. The only state of an instance is the forgotten flag, which picks the sentence a
 * topic call fails with. One instance, made on first use, serves the process until another is set.
 */
#include "platform/phone_push_client.h"

namespace dez {

namespace {

std::shared_ptr<FirebasePhonePush> &processPush()
{
    static std::shared_ptr<FirebasePhonePush> push;
    return push;
}

QCoro::Task<> topicCall(bool forgotten)
{
    if (forgotten)
        throw StateError(FirebasePhonePush::kNoToken);
    throw PhonePushUnavailable();
    // Not reached, but it makes this function a coroutine, so the exception is kept in the task
    // and raised where that is awaited, not at the call.
    co_return;
}

} // namespace

const QString FirebasePhonePush::kNotAvailable = QStringLiteral("Push notifications are not available on this computer.");
const QString FirebasePhonePush::kNoToken = QStringLiteral("This device has no token.");

PhonePushUnavailable::PhonePushUnavailable()
    : Failure(FirebasePhonePush::kNotAvailable)
{
}

FirebasePhonePush::FirebasePhonePush(QObject *parent)
    : QObject(parent)
{
}

bool FirebasePhonePush::started() const
{
    return false;
}

QCoro::Task<> FirebasePhonePush::start(QJsonObject)
{
    throw PhonePushUnavailable();
    co_return;
}

QCoro::Task<bool> FirebasePhonePush::allowed(bool)
{
    co_return false;
}

QCoro::Task<std::optional<QString>> FirebasePhonePush::token()
{
    m_forgotten = false;
    co_return std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> FirebasePhonePush::launchedBy()
{
    co_return std::nullopt;
}

QCoro::Task<> FirebasePhonePush::subscribe(QString)
{
    return topicCall(m_forgotten);
}

QCoro::Task<> FirebasePhonePush::unsubscribe(QString)
{
    return topicCall(m_forgotten);
}

QCoro::Task<> FirebasePhonePush::setAutoInit(bool)
{
    throw PhonePushUnavailable();
    co_return;
}

QCoro::Task<> FirebasePhonePush::forget()
{
    // Set before the throw, so the flag holds although the task fails.
    m_forgotten = true;
    throw PhonePushUnavailable();
    co_return;
}

FirebasePhonePush &phonePush()
{
    auto &push = processPush();
    // After setPhonePush(nullptr) the next call lands here and builds a fresh instance, its flag
    // clear.
    if (!push)
        push = std::make_shared<FirebasePhonePush>();
    return *push;
}

void setPhonePush(std::shared_ptr<FirebasePhonePush> push)
{
    processPush() = std::move(push);
}

} // namespace dez
