#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace dez {

// The answer to one method call: a success with an optional value, an error with a code, a
// message and optional details, or "not implemented".
struct MethodResult {
    enum class Kind { Success, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    QVariant value;
    QString code;
    QString message;
    QVariant details;

    static MethodResult success(QVariant value = {}) { return {Kind::Success, std::move(value), {}, {}, {}}; }
    static MethodResult error(QString code, QString message, QVariant details = {})
    {
        return {Kind::Error, {}, std::move(code), std::move(message), std::move(details)};
    }
    static MethodResult notImplemented() { return {}; }
    bool isSuccess() const { return kind == Kind::Success; }
};

using MethodResultSink = std::function<void(const MethodResult &)>;
using MethodHandler = std::function<void(const QString &method, const QVariant &argument, MethodResultSink result)>;

// One side of the messenger between the runner and the application: named method channels.
// Values cross as they are (both sides live in one process); calls and answers arrive from the
// event loop, never inside the sender's own call. The interface is header-only so that the
// runner needs nothing of the application's libraries to speak it.
class MethodMessenger {
public:
    virtual ~MethodMessenger() = default;
    // Calls `method` on the other side's handler of `channel`. `result` runs once with the answer
    // (not implemented when the other side has no handler); an empty sink asks for no answer.
    virtual void invokeMethod(const QString &channel, const QString &method, const QVariant &argument,
                              MethodResultSink result) = 0;
    // Installs this side's handler of calls on `channel`; an empty handler removes it.
    virtual void setMethodCallHandler(const QString &channel, MethodHandler handler) = 0;
};

// Both sides of an in-process messenger. Calls still queued when it is destroyed are dropped.
class LocalMessenger {
public:
    LocalMessenger();
    ~LocalMessenger();
    LocalMessenger(const LocalMessenger &) = delete;
    LocalMessenger &operator=(const LocalMessenger &) = delete;

    MethodMessenger *runnerSide();
    MethodMessenger *applicationSide();

private:
    struct Hub;
    class Side;
    std::shared_ptr<Hub> m_hub;
    std::unique_ptr<Side> m_runner;
    std::unique_ptr<Side> m_application;
};

// Tells views when the window channel's two observables change.
class DezWindowNotifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void customChanged(bool custom);
    void maximizedChanged(bool maximized);
};

// The application's side of the window channel: whether the runner draws its own frame (so the
// application draws the caption), whether the window is maximised, and the window commands.
class DezWindow {
public:
    DezWindow() = delete;

    static const QString kChannel;

    // Runs once per process: asks "frame" and, when that answers true, "isMaximized". Without a
    // channel, or on a platform error, it ends quietly with the caption off.
    static QCoro::Task<> start();

    // Sent only while the caption is on, without waiting; failures are dropped.
    static void drag();
    static void minimize();
    static void toggleMaximize();
    static void close();

    static bool custom();
    static bool maximized();
    static DezWindowNotifier *notifier();

    // The application's side of the messenger to the runner, set at start; none without a runner.
    static void setMessenger(MethodMessenger *messenger);
    // Back to the state of a fresh process (tests).
    static void resetForTests();

private:
    static void send(const QString &method);
    static void handleCall(const QString &method, const QVariant &argument, MethodResultSink result);
    static void setCustom(bool on);
    static void setMaximized(bool on);
};

} // namespace dez
