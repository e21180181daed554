#pragma once

#include "kelvaro_workspace/core/terminal/native_trade_ticket_state.h"

#include <QCoroTask>

#include <optional>

class QWidget;

namespace dez {

// The dialog of a position change over the context's window: stop loss and take profit for a
// change of protection, the close share for a partial close, the execution allowance for a close.
// Gives the member's choice after "Review with broker"; none for "Cancel" or a closed dialog. A
// close share outside 0 < share <= 100 keeps the dialog open with its sentence.
QCoro::Task<std::optional<PositionChoice>> askPositionChange(QWidget *context, PositionDialogStart start);

} // namespace dez
