#pragma once

#include "platform/failure.h"

#include <QString>

namespace dez {

// A folder of the application that could not be made.
class AppFolderFailure : public Failure {
public:
    using Failure::Failure;
    static const QString kTemporary; // "The temporary folder could not be made."
};

// The application-support and temporary folders of the application (XDG folders on the desktop).
class AppFolders {
public:
    AppFolders() = delete;

    // Both are created when missing; the temporary one is the user's alone (mode 0700).
    static QString support();
    // Throws AppFolderFailure when it cannot be made: an empty path would put files beside the program.
    static QString temporary();
    // Points both folders elsewhere (tests); empty texts restore the defaults.
    static void setOverride(const QString &support, const QString &temporary);
};

} // namespace dez
