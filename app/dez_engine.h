#pragma once

#include "kelvaro_dez_next/window/window_channel_client.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace dez {

// What the runner hands the application: the "data" folder beside the program (it holds the
// assets and the application library) and the program's arguments after its name.
struct EngineProject {
    QString dataFolder;
    QStringList arguments;
};

// The application as the runner sees it. The interface is header-only: the runner loads the
// application library at run time and knows nothing else of it.
class DezEngine {
public:
    virtual ~DezEngine() = default;

    // The application's whole view; the runner puts it into its window.
    virtual QWidget *view() = 0;
    // The runner's side of the messenger (the window channel lives on it).
    virtual MethodMessenger *messenger() = 0;
    // Runs the callback once, after the application has drawn its first frame.
    virtual void runAfterNextFrame(std::function<void()> callback) = 0;
    // A later start of the program handed its arguments (without the program name) to this one.
    virtual void receiveStart(const QStringList &arguments) = 0;
    // The process is about to end: calls `done` once the writes already queued have ended, and
    // at the latest after `limitMs`.
    virtual void finishQueuedWrites(int limitMs, std::function<void()> done) = 0;
};

} // namespace dez

// The entry point the application library exports: the data folder and the arguments, each as
// UTF-8 text. Gives the engine (the caller owns it), or none when the application cannot start.
extern "C" {
typedef dez::DezEngine *(*KelvaroAppMain)(const char *dataFolder, int argumentCount, const char *const *arguments);
}
inline constexpr char kKelvaroAppMainName[] = "kelvaro_app_main";
