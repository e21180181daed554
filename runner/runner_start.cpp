#include "runner/runner_start.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStringDecoder>

#include <cstdio>
#include <system_error>
#include <vector>

#include <dlfcn.h>
#ifdef DEZ_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace dez {

QByteArrayList commandLineArguments(int argc, const char *const *argv)
{
    QByteArrayList arguments;
    for (int i = 1; i < argc; ++i) {
        const QByteArray bytes(argv[i] ? argv[i] : "");
        QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString decoded = check.decode(bytes);
        arguments.append(check.hasError() ? QByteArray() : bytes);
    }
    return arguments;
}

QString dataFolderOf(const QString &programPath)
{
    QString folder = programPath;
    while (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder.chop(1); // the last component
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1); // the separators before it; a root stays
    if (folder.isEmpty())
        folder = QStringLiteral(".");
    return folder.endsWith(u'/') ? folder + QStringLiteral("data") : folder + QStringLiteral("/data");
}

namespace {
std::shared_future<void> g_fontConfig;
} // namespace

FontConfigAhead::FontConfigAhead()
{
#ifdef DEZ_FONTCONFIG
    try {
        // Fontconfig starts once per process whichever thread asks first; Qt's own start then finds it.
        m_read = std::async(std::launch::async, [] { FcInit(); }).share();
    } catch (const std::system_error &) {
        return; // no thread: the first text reads it
    }
    g_fontConfig = m_read;
#endif
}

FontConfigAhead::~FontConfigAhead()
{
    if (m_read.valid()) {
        m_read.wait();
        g_fontConfig = {};
    }
}

void FontConfigAhead::wait()
{
    const std::shared_future<void> read = g_fontConfig;
    if (read.valid())
        read.wait();
}

ApplicationPreload::ApplicationPreload(const QString &dataFolder)
{
    QByteArray path = QFile::encodeName(QDir(dataFolder).filePath(QStringLiteral("app.so")));
    try {
        m_thread = std::thread([path = std::move(path)] {
            // QLibrary's own flags, so that its load is this one; it reports a failure itself.
            // The handle stays open: the library is never unloaded.
            ::dlopen(path.constData(), RTLD_LAZY | RTLD_LOCAL);
        });
    } catch (const std::system_error &) {
        // No thread: loadApplication() loads it.
    }
}

ApplicationPreload::~ApplicationPreload()
{
    wait();
}

void ApplicationPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::unique_ptr<DezEngine> loadApplication(const EngineProject &project, const QByteArrayList &arguments)
{
    // Never unloaded: the application's code runs until the process ends.
    auto *library = new QLibrary(QDir(project.dataFolder).filePath(QStringLiteral("app.so")));
    if (!library->load()) {
        std::fprintf(stderr, "kelvaro_dez: %s\n", qPrintable(library->errorString()));
        return nullptr;
    }
    const auto main = reinterpret_cast<KelvaroAppMain>(library->resolve(kKelvaroAppMainName));
    if (!main) {
        std::fprintf(stderr, "kelvaro_dez: %s\n", qPrintable(library->errorString()));
        return nullptr;
    }
    std::vector<const char *> pointers;
    for (const QByteArray &argument : arguments)
        pointers.push_back(argument.constData());
    const QByteArray folder = project.dataFolder.toUtf8();
    return std::unique_ptr<DezEngine>(main(folder.constData(), int(pointers.size()), pointers.data()));
}

} // namespace dez
