#include "kelvaro_dez_next/raduvide/phone_sign_off.h"

#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/raduvide/preview_trading_vault.h"
#include "kelvaro_dez_next/raduvide/raduvide_session_client.h"
#include "kelvaro_workspace/core/store/device_preferences.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/store/phone_push.h"

#include <QJsonObject>

namespace dez {

namespace {

QCoro::Task<> signOffAtDez(std::shared_ptr<const AuthSession> session, QString deviceId)
{
    // Through the hosted-workspace gate like every request of the session; it names no account
    // and is always allowed, the gate's push rule checks the id.
    auto gate = std::make_shared<RaduvideSessionClient>(std::nullopt, nullptr, [] { return true; }, *session);
    // Deleted from the event loop once closed, never while its answer is being handled.
    DezApi *api = new DezApi(std::move(gate), std::make_shared<SessionLease>());
    api->setSession(std::make_shared<const DezSession>(
        DezSession{session->credential.name, session->credential.value, session->expires}));
    std::exception_ptr failure;
    try {
        auto sending = api->request(QStringLiteral("DELETE"), QStringLiteral("/api/activity/push"),
                                   DezRequestOptions{QJsonObject{{QStringLiteral("id"), deviceId}}, {}, {}});
        co_await std::move(sending);
    } catch (...) {
        failure = std::current_exception();
    }
    api->close();
    api->deleteLater();
    if (failure)
        std::rethrow_exception(failure); // forgetPhonePush keeps the sign-off pending
}

} // namespace

bool isPhone()
{
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return true;
#else
    return false;
#endif
}

QCoro::Task<> endPhoneNotifications(std::shared_ptr<const AuthSession> session)
{
    if (!isPhone())
        co_return;
    PushSignOff atDez;
    if (session)
        atDez = [session](QString deviceId) { return signOffAtDez(session, std::move(deviceId)); };
    auto forgetting = forgetPhonePush(std::make_shared<SecureDevicePreferences>(), std::move(atDez));
    co_await std::move(forgetting);
}

QCoro::Task<> finishPhoneSignOut()
{
    if (!isPhone())
        co_return;
    auto forgetting = forgetPhonePush(std::make_shared<SecureDevicePreferences>(), {}, true);
    co_await std::move(forgetting);
}

} // namespace dez
