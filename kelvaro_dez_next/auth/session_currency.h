#pragma once

#include <functional>
#include <memory>

namespace dez {

struct AuthSession;

// The currency test of the per-session clients: true while the record is the sign-in
// controller's current session and no re-check runs.
using SessionCurrency = std::function<bool(const std::shared_ptr<const AuthSession> &)>;

} // namespace dez
