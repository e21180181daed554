#include "kelvaro_workspace/ui/kit/kit_store.h"

#include "moc_kit_store.cpp"
