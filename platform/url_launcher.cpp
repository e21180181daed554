#include "platform/url_launcher.h"

#include <QDesktopServices>

namespace dez {

namespace {
std::shared_ptr<UrlLauncher> &current()
{
    static std::shared_ptr<UrlLauncher> launcher = std::make_shared<UrlLauncher>();
    return launcher;
}
} // namespace

QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    co_return QDesktopServices::openUrl(url);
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
