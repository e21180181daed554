#include "kelvaro_workspace/core/store/phone_push.h"

#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/task_time_limit.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "platform/phone_push_client.h"

#include <QJsonObject>
#include <QPointer>

namespace dez {

namespace {

PhonePushLimits g_limits;

WriteChain &forgetChain()
{
    static WriteChain chain; // one per process: forgets never overlap
    return chain;
}

QCoro::Task<QJsonObject> readPreferences(std::shared_ptr<DevicePreferences> preferences)
{
    auto reading = preferences->read();
    QJsonObject map = co_await std::move(reading);
    co_return map;
}

// The push service's own forget, false when the client cannot be started, fails or runs over.
QCoro::Task<bool> forgetAtPushService(QJsonObject stored, int limitMs)
{
    QPointer<FirebasePhonePush> push(&phonePush());
    const QJsonValue config = stored.value(QStringLiteral("pushConfig"));
    if (!push->started() && config.isObject()) {
        try {
            auto starting = push->start(config.toObject());
            co_await std::move(starting);
        } catch (...) {
            // A client that cannot be started cannot forget: the forget stays pending.
        }
    }
    if (!push || !push->started())
        co_return false;
    try {
        auto forgetting = withTimeLimit(push->forget(), limitMs);
        co_await std::move(forgetting);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<> forgetOnce(std::shared_ptr<DevicePreferences> preferences, PushSignOff atDez, bool onlyPending)
{
    const PhonePushLimits limits = g_limits;
    auto reading = readPreferences(preferences);
    const QJsonObject stored = co_await std::move(reading);
    const QString deviceId = textValue(stored.value(QStringLiteral("notificationDeviceId")), QString());
    const bool pending = stored.value(QStringLiteral("pushForgetPending")) == QJsonValue(true);
    if (onlyPending ? !pending : deviceId.isEmpty() && !pending && !phonePush().started())
        co_return;

    if (!deviceId.isEmpty() && atDez) {
        try {
            auto unregistering = withTimeLimit(atDez(deviceId), limits.atDezMs);
            co_await std::move(unregistering);
        } catch (...) {
            // Ignored: the push service's forget below still withdraws the token.
        }
    }

    auto forgetting = forgetAtPushService(stored, limits.forgetMs);
    const bool forgotten = co_await std::move(forgetting);

    // Read again, in turn with the stores' writes: the map may have changed while the forget waited.
    auto writing = preferences->update([forgotten](QJsonObject map) {
        map.remove(QStringLiteral("chatPushTopics"));
        map.remove(QStringLiteral("chatPushTopicsOf"));
        if (forgotten)
            map.remove(QStringLiteral("pushForgetPending"));
        else
            map.insert(QStringLiteral("pushForgetPending"), true);
        return map;
    });
    co_await std::move(writing);
}

} // namespace

QCoro::Task<> forgetPhonePush(std::shared_ptr<DevicePreferences> preferences, PushSignOff atDez, bool onlyPending)
{
    try {
        auto queued = forgetChain().run<void>([preferences, atDez, onlyPending] {
            return forgetOnce(preferences, atDez, onlyPending);
        });
        co_await std::move(queued);
    } catch (...) {
        // Never fails: what could not be done stays pending in the preferences.
    }
}

void setPhonePushLimits(PhonePushLimits limits)
{
    g_limits = limits;
}

} // namespace dez
