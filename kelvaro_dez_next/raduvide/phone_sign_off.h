#pragma once

#include <QCoroTask>

#include <memory>

namespace dez {

struct AuthSession;

// Whether this device is a phone (push messaging exists only there); false on the desktop.
bool isPhone();

// Ends this device's push registration when its session ends; the session, when there is one,
// signs the device off at the Dez server. Completes at once on the desktop.
QCoro::Task<> endPhoneNotifications(std::shared_ptr<const AuthSession> session);

// Finishes a push sign-off an earlier run left pending. Completes at once on the desktop.
QCoro::Task<> finishPhoneSignOut();

} // namespace dez
