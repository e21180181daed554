/*
 * Redirects the application's folders into a temporary directory for as long as one object lives.
 */
#pragma once

#include "platform/app_folders.h"

#include <QDir>
#include <QTemporaryDir>

namespace dez::testing {

// A fresh application-support folder and temporary folder for one test.
class TempFolders {
public:
    TempFolders()
    {
        QDir root(m_root.path());
        root.mkpath(QStringLiteral("support"));
        root.mkpath(QStringLiteral("tmp"));
        AppFolders::setOverride(support(), temporary());
    }
    // The override is cleared before m_root is destroyed and removes the directory.
    ~TempFolders() { AppFolders::setOverride({}, {}); }
    // A copy's destructor would clear the override while the first object still needs it.
    TempFolders(const TempFolders &) = delete;
    TempFolders &operator=(const TempFolders &) = delete;

    QString support() const { return QDir(m_root.path()).filePath(QStringLiteral("support")); }
    QString temporary() const { return QDir(m_root.path()).filePath(QStringLiteral("tmp")); }

private:
    QTemporaryDir m_root;
};

} // namespace dez::testing
