#pragma once

#include <QCoroTask>

#include <optional>

class QDialog;
class QObject;

namespace dez {

// Waits for a dialog made on the heap: its result once it finished, none once it went away first.
// When the owner goes, the dialog goes with it and the wait ends; the caller reads the dialog only
// through a QPointer and deletes it when done.
QCoro::Task<std::optional<int>> dialogResult(QDialog *dialog, QObject *owner = nullptr);

} // namespace dez
