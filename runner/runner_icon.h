#pragma once

#include <QIcon>

namespace dez {

// The program's icon in six sizes (16 to 256 pixels): the window's icon and the tray's.
QIcon runnerIcon();

} // namespace dez
