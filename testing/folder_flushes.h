#pragma once
// Records the folders a durable file replace flushes, in place of the flush itself.

#include "kelvaro_workspace/core/base/file_replace.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace dez::testing {

class FolderFlushes {
public:
    FolderFlushes()
    {
        setFolderFlush([this](const QString &folder) {
            QMutexLocker lock(&m_mutex);
            m_folders.append(folder);
            return m_succeeds;
        });
    }
    ~FolderFlushes() { setFolderFlush({}); }
    FolderFlushes(const FolderFlushes &) = delete;
    FolderFlushes &operator=(const FolderFlushes &) = delete;

    QStringList folders() const
    {
        QMutexLocker lock(&m_mutex);
        return m_folders;
    }
    // The folder a file lies in, as the flush is given it.
    static QString folderOf(const QString &file) { return QFileInfo(file).absolutePath(); }
    void failFromNowOn()
    {
        QMutexLocker lock(&m_mutex);
        m_succeeds = false;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_folders;
    bool m_succeeds = true;
};

} // namespace dez::testing
