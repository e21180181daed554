/*
 * Passes method calls between two in-process sides through the Qt event loop, and builds the
 * application's knowledge of its window on top of that. A call is posted, then looked up in the
 * other side's half of a shared handler table, and its answer is posted back the same way. The
 * window part keeps one process-wide state: start() fills it from the runner's answers, later
 * reports update it, and its setters emit the notifier's signals. Commands go out only while the
 * custom flag is on. The messenger must be set before start(), which counts as done even when it
 * finds none.
 */
#include "kelvaro_dez_next/window/window_channel_client.h"

#include <QCoreApplication>
#include <QHash>
#include <QTimer>

#include <coroutine>
#include <optional>

namespace dez {

// ---- LocalMessenger

struct LocalMessenger::Hub {
    QHash<QString, MethodHandler> handlers[2]; // by side: 0 the runner, 1 the application
};

class LocalMessenger::Side : public MethodMessenger {
public:
    Side(std::weak_ptr<Hub> hub, int index)
        : m_hub(std::move(hub))
        , m_index(index)
    {
    }

    void invokeMethod(const QString &channel, const QString &method, const QVariant &argument,
                      MethodResultSink result) override
    {
        // Side 1 calling gives 1 - 1 = 0, so the application's call is looked up among the
        // runner's handlers, and the reverse.
        const int other = 1 - m_index;
        // The queued call must not keep the hub alive: once the messenger is destroyed, lock()
        // gives null and the call ends without an answer.
        std::weak_ptr<Hub> weak = m_hub;
        QTimer::singleShot(0, QCoreApplication::instance(), [weak, other, channel, method, argument, result] {
            const auto hub = weak.lock();
            if (!hub)
                return;
            // Every call is answered at most once, and the answer too arrives from the event loop.
            auto answered = std::make_shared<bool>(false);
            // Copies of this sink share one flag, so a handler may keep a copy and answer later;
            // only the first answer gets through. It holds no reference to the hub.
            MethodResultSink reply = [answered, result](const MethodResult &answer) {
                if (*answered)
                    return;
                *answered = true;
                if (result)
                    QTimer::singleShot(0, QCoreApplication::instance(), [result, answer] { result(answer); });
            };
            // Looked up at delivery, not at sending, so a handler installed in between still gets
            // the call. The copy stays valid if the handler replaces or removes itself while it
            // runs.
            const MethodHandler handler = hub->handlers[other].value(channel);
            if (!handler) {
                reply(MethodResult::notImplemented());
                return;
            }
            handler(method, argument, reply);
        });
    }

    void setMethodCallHandler(const QString &channel, MethodHandler handler) override
    {
        const auto hub = m_hub.lock();
        if (!hub)
            return;
        if (handler)
            hub->handlers[m_index].insert(channel, std::move(handler));
        else
            hub->handlers[m_index].remove(channel);
    }

private:
    std::weak_ptr<Hub> m_hub;
    int m_index;
};

LocalMessenger::LocalMessenger()
    : m_hub(std::make_shared<Hub>())
    , m_runner(std::make_unique<Side>(m_hub, 0))
    , m_application(std::make_unique<Side>(m_hub, 1))
{
}

LocalMessenger::~LocalMessenger() = default;

MethodMessenger *LocalMessenger::runnerSide()
{
    return m_runner.get();
}

MethodMessenger *LocalMessenger::applicationSide()
{
    return m_application.get();
}

// ---- DezWindow

const QString DezWindow::kChannel = QStringLiteral("kelvaro.dez/window");

namespace {

struct WindowState {
    bool started = false;
    bool custom = false;
    bool maximized = false;
    MethodMessenger *messenger = nullptr;
};

WindowState &state()
{
    static WindowState s;
    return s;
}

bool isTrue(const QVariant &value)
{
    // The type is checked first because QVariant would also convert the number 1 or the text
    // "true" to true.
    return value.typeId() == QMetaType::Bool && value.toBool();
}

// An answer the coroutine waits for. The runner may never answer; the coroutine then stays
// suspended, which costs nothing since every view follows the observables, not the task.
struct PendingAnswer {
    struct Shared {
        std::optional<MethodResult> result;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<Shared> shared;

    bool await_ready() const { return shared->result.has_value(); }
    // Reached only when no answer is there yet; the handle stored here is what the answer callback
    // resumes.
    void await_suspend(std::coroutine_handle<> handle) { shared->waiter = handle; }
    MethodResult await_resume() const { return *shared->result; }
};

PendingAnswer ask(MethodMessenger *messenger, const QString &method)
{
    auto shared = std::make_shared<PendingAnswer::Shared>();
    // The callback co-owns the shared part, so an answer has somewhere to land whatever became of
    // the awaiter. The result is stored before resuming, since await_resume() reads it at once,
    // and the handle is cleared first so that it is resumed only once.
    messenger->invokeMethod(DezWindow::kChannel, method, {}, [shared](const MethodResult &result) {
        shared->result = result;
        if (auto waiter = std::exchange(shared->waiter, {}))
            waiter.resume();
    });
    return {shared};
}

} // namespace

DezWindowNotifier *DezWindow::notifier()
{
    static DezWindowNotifier *instance = new DezWindowNotifier; // lives for the process
    return instance;
}

bool DezWindow::custom()
{
    return state().custom;
}

bool DezWindow::maximized()
{
    return state().maximized;
}

void DezWindow::setMessenger(MethodMessenger *messenger)
{
    state().messenger = messenger;
}

void DezWindow::resetForTests()
{
    // Goes through the setters, so connected views hear of the change back to false.
    setCustom(false);
    setMaximized(false);
    state().started = false;
    state().messenger = nullptr;
}

void DezWindow::setCustom(bool on)
{
    if (state().custom == on)
        return;
    // Stored before the signal, because slots read custom() again instead of relying on the
    // argument.
    state().custom = on;
    Q_EMIT notifier()->customChanged(on);
}

void DezWindow::setMaximized(bool on)
{
    if (state().maximized == on)
        return;
    state().maximized = on;
    Q_EMIT notifier()->maximizedChanged(on);
}

void DezWindow::handleCall(const QString &method, const QVariant &argument, MethodResultSink result)
{
    if (method == u"maximized") {
        setMaximized(isTrue(argument));
        return; // the runner expects no answer
    }
    result(MethodResult::notImplemented());
}

QCoro::Task<> DezWindow::start()
{
    if (state().started)
        co_return;
    // Set before the first wait, so a second start() made while the first is suspended returns at
    // once and asks nothing.
    state().started = true;
    MethodMessenger *messenger = state().messenger;
    if (!messenger)
        co_return; // no runner: the application draws no caption
    // Installed before the first question, so a "maximized" report that comes in during the waits
    // is handled.
    messenger->setMethodCallHandler(kChannel, &DezWindow::handleCall);

    PendingAnswer frameAnswer = ask(messenger, QStringLiteral("frame"));
    const MethodResult frame = co_await frameAnswer;
    // Not implemented (no runner side) and platform errors both leave the caption off.
    if (!frame.isSuccess())
        co_return;
    setCustom(isTrue(frame.value));
    if (!state().custom)
        co_return;

    PendingAnswer maximizedAnswer = ask(messenger, QStringLiteral("isMaximized"));
    const MethodResult maximized = co_await maximizedAnswer;
    if (maximized.isSuccess())
        setMaximized(isTrue(maximized.value));
}

void DezWindow::send(const QString &method)
{
    // This also drops commands given before the "frame" answer has arrived.
    if (!state().custom || !state().messenger)
        return;
    state().messenger->invokeMethod(kChannel, method, {}, {}); // the answer is of no use
}

void DezWindow::drag()
{
    send(QStringLiteral("drag"));
}

void DezWindow::minimize()
{
    send(QStringLiteral("minimize"));
}

void DezWindow::toggleMaximize()
{
    send(QStringLiteral("toggleMaximize"));
}

void DezWindow::close()
{
    send(QStringLiteral("close"));
}

} // namespace dez

#include "moc_window_channel_client.cpp"
