#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace dez {

// One automation journal file in the application-support folder; its reads and writes run one
// at a time on its own chain.
class FileTressaneJournal {
public:
    // The folder is the application-support folder when empty.
    explicit FileTressaneJournal(QString fileName, QString folder = {});

    QString path() const;
    // The journal's entries; an empty object for a missing or unreadable file.
    QCoro::Task<QJsonObject> read();
    QCoro::Task<> write(QJsonObject entries);

private:
    QString m_fileName;
    QString m_folder;
    std::shared_ptr<WriteChain> m_chain;
};

} // namespace dez
