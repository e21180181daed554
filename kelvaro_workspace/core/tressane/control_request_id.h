#pragma once

#include <QString>

namespace dez {

// A new id for a command that must not run twice: a UUID version 4 from the secure random
// source, as 32 lower-case hexadecimal digits in the groups 8-4-4-4-12.
QString controlRequestId();

} // namespace dez
