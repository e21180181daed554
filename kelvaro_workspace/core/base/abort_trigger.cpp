#include "kelvaro_workspace/core/base/abort_trigger.h"

#include "moc_abort_trigger.cpp"
