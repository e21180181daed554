#include "kelvaro_workspace/core/abort_trigger.h"

#include "moc_abort_trigger.cpp"
