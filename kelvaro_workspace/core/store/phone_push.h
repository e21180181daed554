#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace dez {

class DevicePreferences;

// Unregisters a push device id at the Dez server.
using PushSignOff = std::function<QCoro::Task<>(QString deviceId)>;

// Withdraws this device's push registration at the Dez server and at the push service; calls run
// one after another and never fail. What could not be done stays as "pushForgetPending".
QCoro::Task<> forgetPhonePush(std::shared_ptr<DevicePreferences> preferences, PushSignOff atDez = {},
                              bool onlyPending = false);

// How long a forget waits for the Dez server and for the push service.
struct PhonePushLimits {
    int atDezMs = 8000;
    int forgetMs = 12000;
};
// Process-wide; tests shorten them. Setting the default restores them.
void setPhonePushLimits(PhonePushLimits limits);

} // namespace dez
