// The runner's side of the window channel, fed the application's calls. The input is {"calls":
// [{"method": text, "argument": any}]}. Every call gets exactly one answer, "isMaximized" answers
// the window's own state, a method the runner does not know is "not implemented", and no call
// ends the process or destroys the window.
#include "fuzz/fuzz_input.h"
#include "runner/dez_window_host.h"

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

using namespace dez;

namespace {
// An engine with no page behind it. Both callbacks run inside the call that hands them over, so
// the host never waits for a frame or for queued writes.
class Engine : public DezEngine {
public:
    QWidget *view() override { return m_view; }
    MethodMessenger *messenger() override { return messengers.runnerSide(); }
    void runAfterNextFrame(std::function<void()> callback) override { callback(); }
    void receiveStart(const QStringList &) override {}
    void finishQueuedWrites(int, std::function<void()> done) override { done(); }

    LocalMessenger messengers;

private:
    // The engine does not delete the widget. The QPointer turns null if something else does, so
    // view() then gives null and not a dangling pointer.
    QPointer<QWidget> m_view = new QWidget;
};

DezWindowHost *g_host = nullptr;
// Borrowed: the host's factory hands the engine itself over as a unique_ptr, and this pointer only
// reaches its messengers.
Engine *g_engine = nullptr;
int g_ends = 0;

void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Qt reads the runtime folder and the platform choice from the environment, so both are set
    // before the QApplication is made.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the window outlives every input, and Qt must not be torn down under it at exit.
    new QApplication(*argc, *argv);
    g_host = new DezWindowHost(EngineProject{}, [](const EngineProject &) {
        auto made = std::make_unique<Engine>();
        // The plain pointer is taken before the move below empties "made".
        g_engine = made.get();
        return std::unique_ptr<DezEngine>(std::move(made));
    });
    // The process id keeps the message name apart from that of another fuzzing process running at
    // the same time.
    g_host->setQuitMessageName(QStringLiteral("Quit.WindowHostFuzz.%1").arg(QCoreApplication::applicationPid()));
    // An end of the process is counted instead of carried out, so that each call can be checked
    // for it.
    g_host->setProcessEnd([] { ++g_ends; }, 50);
    if (!g_host->createWindow(QStringLiteral("Kelvaro Dez"), QPoint(10, 10), QSize(1440, 900)))
        fuzz::broken("the runner's window could not be made");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    static const QStringList known{QStringLiteral("frame"),    QStringLiteral("isMaximized"), QStringLiteral("drag"),
                                   QStringLiteral("minimize"), QStringLiteral("toggleMaximize"), QStringLiteral("close")};
    MethodMessenger *application = g_engine->messengers.applicationSide();
    application->setMethodCallHandler(DezWindowHost::kChannel, [](const QString &, const QVariant &, MethodResultSink) {});
    for (const QJsonObject &call : objects(parsed->value(QStringLiteral("calls")))) {
        const QString method = call.value(QStringLiteral("method")).toString();
        QWidget *window = g_host->windowHandle();
        // Read before the call, since a call such as "toggleMaximize" may change it. A minimised
        // window can still carry the maximised flag, and counts here as not maximised.
        const bool maximized = window->isMaximized() && !window->isMinimized();
        int answers = 0;
        MethodResult answer;
        // The callback writes to locals of this round of the loop, so its answer has to arrive
        // before settle() returns.
        application->invokeMethod(DezWindowHost::kChannel, method, call.value(QStringLiteral("argument")).toVariant(),
                                  [&answers, &answer](const MethodResult &result) {
                                      ++answers;
                                      answer = result;
                                  });
        settle();
        fuzz::expect(answers == 1, "a window call got no answer or more than one");
        fuzz::expect(g_host->windowHandle() == window, "a window call destroyed the window");
        fuzz::expect(g_ends == 0, "a window call ended the process");
        // The match is exact, so "Close" is unknown while "close" is known. A known method has to
        // succeed whatever its argument is.
        if (!known.contains(method))
            fuzz::expect(answer.kind == MethodResult::Kind::NotImplemented, "an unknown window call was answered");
        else
            fuzz::expect(answer.isSuccess(), "a known window call failed");
        if (method == u"isMaximized")
            fuzz::expect(answer.value == QVariant(maximized), "isMaximized does not answer the window's state");
    }
    QWidget *window = g_host->windowHandle();
    // The same window serves the next input, so a minimised or maximised state left by these calls
    // is undone.
    window->showNormal();
    settle();
    return 0;
}
