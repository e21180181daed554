/*
 * Finishes as a coroutine without reading its arguments, so callers still await it.
 */
#include "kelvaro_workspace/core/phone_push.h"

#include "kelvaro_workspace/core/device_preferences.h"

namespace dez {

QCoro::Task<> forgetPhonePush(std::shared_ptr<DevicePreferences>, PushSignOff, bool)
{
    co_return;
}

} // namespace dez
