#pragma once

#include <QString>

namespace dez {

// The application-support and temporary folders of the application (XDG folders on the desktop).
class AppFolders {
public:
    AppFolders() = delete;

    // Both are created when missing; the temporary one is the user's alone (mode 0700).
    static QString support();
    static QString temporary();
    // Points both folders elsewhere (tests); empty texts restore the defaults.
    static void setOverride(const QString &support, const QString &temporary);
};

} // namespace dez
