#pragma once

// The failures are the platform layer's, the ground every other layer stands on.
#include "platform/failure.h"
