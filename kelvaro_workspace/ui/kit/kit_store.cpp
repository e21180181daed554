#include "kelvaro_workspace/ui/kit_store.h"

#include "moc_kit_store.cpp"
