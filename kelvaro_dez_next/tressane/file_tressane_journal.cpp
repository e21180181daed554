#include "kelvaro_dez_next/tressane/file_tressane_journal.h"

#include "kelvaro_workspace/core/base/file_replace.h"
#include "platform/app_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <stdexcept>

namespace dez {

FileTressaneJournal::FileTressaneJournal(QString fileName, QString folder)
    : m_fileName(std::move(fileName))
    , m_folder(std::move(folder))
    , m_chain(std::make_shared<WriteChain>())
{
}

QString FileTressaneJournal::path() const
{
    return QDir(m_folder.isEmpty() ? AppFolders::support() : m_folder).filePath(m_fileName);
}

QCoro::Task<QJsonObject> FileTressaneJournal::read()
{
    const QString file = path();
    co_return co_await m_chain->run<QJsonObject>([file]() -> QCoro::Task<QJsonObject> {
        return [](QString file) -> QCoro::Task<QJsonObject> {
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly))
                co_return QJsonObject();
            co_return QJsonDocument::fromJson(in.readAll()).object();
        }(file);
    });
}

QCoro::Task<> FileTressaneJournal::write(QJsonObject entries)
{
    const QString file = path();
    co_await m_chain->run<void>([file, entries]() -> QCoro::Task<> {
        return [](QString file, QJsonObject entries) -> QCoro::Task<> {
            QDir().mkpath(QFileInfo(file).absolutePath());
            if (const auto failure = replaceFile(file, file + QStringLiteral(".tmp"),
                                                 QJsonDocument(entries).toJson(QJsonDocument::Compact)))
                throw std::runtime_error(failure->toStdString());
            co_return;
        }(file, entries);
    });
}

} // namespace dez
