/*
 * Answers the read-view calls without keeping any view: write and retain finish at once, and a
 * read returns an empty set carrying the owner and account it was given. The one state used is
 * g_writeGeneration, shared by all instances in the process and raised by clear().
 */
#include "kelvaro_workspace/core/saved_read_views.h"

namespace dez {

namespace {
qint64 g_writeGeneration = 0;
}

SavedReadViews::SavedReadViews(Directory directory, Clock clock)
    : m_directory(std::move(directory))
    , m_clock(std::move(clock))
{
}

qint64 SavedReadViews::writeGeneration()
{
    return g_writeGeneration;
}

bool SavedReadViews::holds(const QString &, const QString &)
{
    return false;
}

SavedReadViewList SavedReadViews::fitting(const QString &, const SavedReadViewList &)
{
    return {};
}

QCoro::Task<> SavedReadViews::write(QString, QString, SavedReadViewList, qint64)
{
    co_return;
}

QCoro::Task<SavedReadViewSet> SavedReadViews::read(QString owner, QString account)
{
    co_return SavedReadViewSet{owner, account, {}};
}

QCoro::Task<> SavedReadViews::retain(QString, QStringList)
{
    co_return;
}

QCoro::Task<> SavedReadViews::clear()
{
    ++g_writeGeneration;
    co_return;
}

} // namespace dez
