#include "kelvaro_dez_next/auth/secure_session_vault.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "platform/app_folders.h"
#include "platform/secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace dez {

const QString SecureSessionVault::kSessionKey = QStringLiteral("kelvaro.native.preview.session.v1");
const QString SecureSessionVault::kPendingTradingKey =
    QStringLiteral("kelvaro.native.preview.original-ui.pending-trading.v1");

namespace {
const QString kNotRetained = QStringLiteral("Secure storage did not retain this session");
const QString kMarkerNotWritten = QStringLiteral("Dez could not record the sign-out on this computer.");
const QString kMarkerNotRemoved = QStringLiteral("Dez could not clear its sign-out record on this computer.");

void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the marker to a side file, flushes it to disk and moves it into place, so a crash never
// leaves a half-written marker.
void writeMarker(const QString &path)
{
    const QString side = path + QStringLiteral(".next");
    QFile file(side);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw StateError(kMarkerNotWritten);
    const QByteArray content = QByteArrayLiteral("signed-out");
    const bool written = file.write(content) == content.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!written || std::rename(QFile::encodeName(side).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(side);
        throw StateError(kMarkerNotWritten);
    }
    syncFolder(QFileInfo(path).absolutePath());
}
} // namespace

SecureSessionVault::SecureSessionVault(QString key, SecureStore &store)
    : m_key(std::move(key))
    , m_store(&store)
{
}

QString SecureSessionVault::markerPath() const
{
    // The key becomes a file name: nothing but the listed characters may reach the path.
    static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("kelvaro[.a-zA-Z0-9_-]{1,100}")));
    if (!form.match(m_key).hasMatch())
        throw FormatError(QStringLiteral("Invalid secure storage key"));
    return AppFolders::support() + u'/' + m_key + QStringLiteral(".signed-out");
}

QCoro::Task<std::optional<QString>> SecureSessionVault::read() const
{
    const QString marker = markerPath();
    if (QFileInfo::exists(marker))
        co_return std::nullopt;
    const QString key = m_key;
    auto task = m_store->read(key);
    co_return co_await std::move(task);
}

QCoro::Task<> SecureSessionVault::write(QString text) const
{
    const QString marker = markerPath();
    const QString key = m_key;
    SecureStore *store = m_store;
    auto writing = store->write(key, text);
    co_await std::move(writing);
    auto reading = store->read(key);
    const std::optional<QString> back = co_await std::move(reading);
    if (back != text)
        throw StateError(kNotRetained);
    if (QFileInfo::exists(marker) && !QFile::remove(marker))
        throw StateError(kMarkerNotRemoved);
}

QCoro::Task<> SecureSessionVault::clear() const
{
    const QString marker = markerPath();
    writeMarker(marker);
    const QString key = m_key;
    auto removing = m_store->remove(key);
    co_await std::move(removing);
}

} // namespace dez
