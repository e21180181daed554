#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace dez {

// A modal dialog over the context's window with the title, the text (scrolling when long),
// "Cancel" and a filled button with the given label. True only when that button is chosen;
// "Cancel", Escape, closing the dialog or losing its window give false.
QCoro::Task<bool> confirmAction(QWidget *context, QString title, QString text,
                                QString button = QStringLiteral("Confirm"));

} // namespace dez
