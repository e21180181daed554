#include "platform/url_launcher.h"

#include <QDesktopServices>
#include <QFileInfo>

namespace dez {

namespace {
std::shared_ptr<UrlLauncher> &current()
{
    static std::shared_ptr<UrlLauncher> launcher = std::make_shared<UrlLauncher>();
    return launcher;
}
} // namespace

bool UrlLauncher::launchable(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"https" || scheme == u"http") && !url.host().isEmpty();
}

QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    // The system handler runs programs for file:, custom and script addresses; a web address is all
    // the system ever means to show.
    if (!launchable(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

QCoro::Task<bool> UrlLauncher::openFile(QString path)
{
    const QFileInfo file(path);
    if (path.isEmpty() || !file.isFile() || file.isSymLink())
        co_return false;
    co_return QDesktopServices::openUrl(QUrl::fromLocalFile(file.absoluteFilePath()));
}

UrlLauncher &urlLauncher()
{
    return *current();
}

void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher)
{
    current() = launcher ? std::move(launcher) : std::make_shared<UrlLauncher>();
}

} // namespace dez
