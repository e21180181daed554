#pragma once

#include <QCoroTask>

class QDialog;

namespace dez {

// Completes once the dialog finished or went away, however it went.
QCoro::Task<> chatDialogClosed(QDialog *dialog);

} // namespace dez
