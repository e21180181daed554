#pragma once

#include <QPointer>
#include <QWidget>

class QStackedLayout;

namespace dez {

// Deletes a page that has been hidden once the window has had its next frame: a whole screen
// takes tens of ms to destroy, and the page shown in its place should not wait behind it.
void deleteAfterNextFrame(QObject *old);

// Shows `next` as the one page of the stack: the page shown before is hidden at once and
// deleted later (it may be the sender of the event that asked for the change), once the next
// page has had its first frame.
void replaceStackPage(QStackedLayout *stack, QPointer<QWidget> &page, QWidget *next);

} // namespace dez
