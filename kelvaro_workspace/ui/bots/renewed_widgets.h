#pragma once

class QWidget;

namespace dez {

// Renews a tree of widgets on screen from one the same code has just made for the latest state.
// Where both have the same structure (child by child the same classes, names, explicit hiding and
// the values their handlers act on, kept as dynamic properties), the widgets on screen take the
// new texts, accessible names, tool tips, enabling, checks, bar and list values, and keep the
// focus and scroll places they hold; the caller then drops the new tree. False where the structure
// differs or there is nothing on screen yet: the caller puts the new tree in place of the old. Either
// way a named section the member opened is open in the new tree too.
bool renewInPlace(QWidget *shown, QWidget *fresh);

} // namespace dez
