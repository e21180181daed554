#pragma once

#include <QCoroTask>

class QDialog;
class QMenu;

namespace dez {

// Completes once the dialog finished or went away, however it went.
QCoro::Task<> chatDialogClosed(QDialog *dialog);
// Completes once the menu hid or went away.
QCoro::Task<> chatMenuClosed(QMenu *menu);

} // namespace dez
