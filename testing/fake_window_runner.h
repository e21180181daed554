#pragma once

#include "kelvaro_dez_next/window/window_channel_client.h"
#include "testing/run_task.h"

#include <QHash>
#include <QList>
#include <QStringList>

namespace dez::testing {

// The runner's end of the window channel, scripted: answers by method name, a log of the calls,
// and answers held back until the test lets them go.
class FakeWindowRunner {
public:
    explicit FakeWindowRunner(MethodMessenger *runnerSide)
        : m_side(runnerSide)
    {
        m_side->setMethodCallHandler(DezWindow::kChannel,
                                     [this](const QString &method, const QVariant &, MethodResultSink result) {
                                         m_calls.append(method);
                                         if (m_held.contains(method)) {
                                             m_waiting.append({method, result});
                                             return;
                                         }
                                         result(m_answers.value(method, MethodResult::notImplemented()));
                                     });
    }

    void answer(const QString &method, const MethodResult &result) { m_answers.insert(method, result); }
    void hold(const QString &method) { m_held.append(method); }
    // Sends the held answers of that method.
    void release(const QString &method)
    {
        m_held.removeAll(method);
        for (int i = 0; i < m_waiting.size();) {
            if (m_waiting[i].first == method) {
                m_waiting.takeAt(i).second(m_answers.value(method, MethodResult::notImplemented()));
            } else {
                ++i;
            }
        }
    }
    // A call from the runner to the application, without an answer.
    void tell(const QString &method, const QVariant &argument) { m_side->invokeMethod(DezWindow::kChannel, method, argument, {}); }

    // Sends a call from the application side on a channel of its own and turns the event loop until
    // it is answered: every call the application sent before has arrived by then. It is not logged.
    bool laterCallAnswered(MethodMessenger *applicationSide)
    {
        const QString channel = QStringLiteral("later");
        m_side->setMethodCallHandler(channel, [](const QString &, const QVariant &, MethodResultSink result) {
            result(MethodResult::success());
        });
        bool answered = false;
        applicationSide->invokeMethod(channel, channel, {}, [&answered](const MethodResult &) { answered = true; });
        const bool arrived = spinUntil([&] { return answered; });
        m_side->setMethodCallHandler(channel, {});
        return arrived;
    }

    const QStringList &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    MethodMessenger *m_side;
    QHash<QString, MethodResult> m_answers;
    QStringList m_held;
    QList<QPair<QString, MethodResultSink>> m_waiting;
    QStringList m_calls;
};

} // namespace dez::testing
