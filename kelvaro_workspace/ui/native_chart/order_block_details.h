#pragma once

#include "kelvaro_workspace/core/native_chart/painters/native_order_block.h"

#include <QCoroTask>
#include <QWidget>

namespace dez {

// The details of one order block: buyer and seller shares with their bars, the estimated delta
// and the note that it is the indicator's estimate. Finished when the member closes it.
QCoro::Task<> showNativeOrderBlockDetails(QWidget *context, NativeOrderBlock block);

// The sheet's content, as the panel shows it.
QWidget *nativeOrderBlockDetails(const NativeOrderBlock &block, bool dark);

} // namespace dez
