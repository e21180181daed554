#pragma once

#include <QCoroTask>
#include <QUrl>

#include <memory>

namespace dez {

// Hands an address to the system's default handler.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // Whether something took the address; may also fail. The desktop's launcher refuses (false)
    // anything but an http or https address with a host.
    virtual QCoro::Task<bool> open(QUrl url);
    // Opens an existing local file with the system's default program for its type; whether
    // something took it. Anything but a plain file is refused (false).
    virtual QCoro::Task<bool> openFile(QString path);
    static bool launchable(const QUrl &url);
};

// The process's launcher. Setting none restores the desktop's.
UrlLauncher &urlLauncher();
void setUrlLauncher(std::shared_ptr<UrlLauncher> launcher);

} // namespace dez
