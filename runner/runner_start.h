#pragma once

#include "app/dez_engine.h"

#include <QByteArrayList>
#include <QString>

#include <future>
#include <memory>
#include <thread>

namespace dez {

// The program's arguments after its name, as UTF-8 texts in their order; one that is not valid
// UTF-8 becomes an empty text and keeps its place.
QByteArrayList commandLineArguments(int argc, const char *const *argv);

// The "data" folder beside the program whose path is given: the path's parent joined with "data".
QString dataFolderOf(const QString &programPath);

// Reads the system's font configuration (fontconfig's first start: its configuration files parsed
// and its caches opened) on a thread of its own from the program's first line, beside the
// application object's start: otherwise the first text pays it, before the first window. The
// runner's icon, the first text, waits for it. Waits for that thread when it ends.
class FontConfigAhead {
public:
    FontConfigAhead();
    ~FontConfigAhead();
    FontConfigAhead(const FontConfigAhead &) = delete;
    FontConfigAhead &operator=(const FontConfigAhead &) = delete;

    // Returns once the configuration is read; at once when none is being read.
    static void wait();

private:
    std::shared_future<void> m_read;
};

// Loads "app.so" from the data folder on a thread of its own, so that the libraries it needs, its
// relocations and its static constructors run while the runner prepares its window; the load in
// loadApplication() then finds it loaded. Waits for that thread when it ends (or in wait()).
class ApplicationPreload {
public:
    explicit ApplicationPreload(const QString &dataFolder);
    ~ApplicationPreload();
    ApplicationPreload(const ApplicationPreload &) = delete;
    ApplicationPreload &operator=(const ApplicationPreload &) = delete;

    void wait();

private:
    std::thread m_thread;
};

// Loads "app.so" from the project's data folder and starts the application with the project's
// arguments; none (and a line on standard error) when it cannot be loaded or refuses to start.
std::unique_ptr<DezEngine> loadApplication(const EngineProject &project, const QByteArrayList &arguments);

} // namespace dez
