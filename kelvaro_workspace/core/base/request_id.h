#pragma once

#include <QString>

namespace dez {

// A new request id: a version 4 UUID from the secure random source, in lower case with dashes.
QString controlRequestId();

} // namespace dez
