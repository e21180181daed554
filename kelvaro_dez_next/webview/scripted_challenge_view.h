#pragma once

#include "platform/challenge_view.h"

#include <QPointer>
#include <QStringList>

#include <coroutine>
#include <vector>

namespace dez {

// A challenge view without a browser engine, for tests and for machines without one: the caller
// decides how each step ends and what the page reports.
class ScriptedChallengeView : public ChallengeView {
    Q_OBJECT
public:
    struct Script {
        bool failStart = false;
        bool holdStart = false; // initialize waits for release()
        bool failLoad = false;
        bool holdLoad = false;  // load waits for release()
    };

    ScriptedChallengeView();
    explicit ScriptedChallengeView(Script script, QObject *parent = nullptr);
    ~ScriptedChallengeView() override;

    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_initialized; }
    void denyPopups() override { m_popupsDenied = true; }
    void addDocumentScript(const QString &source) override { m_scripts.append(source); }
    // Reports the address as the engine does when a navigation starts.
    QCoro::Task<> load(QUrl address) override;
    void stopLoading() override { ++m_stops; }
    QWidget *display() override { return m_display; }
    void dispose() override;

    // What the page does.
    void navigate(const QString &address) { Q_EMIT addressChanged(address); }
    void post(const QJsonValue &message) { Q_EMIT webMessage(message); }
    // How the next steps end.
    void setScript(Script script) { m_script = script; }
    // Ends the steps that wait.
    void release();

    bool popupsDenied() const { return m_popupsDenied; }
    const QStringList &scripts() const { return m_scripts; }
    const QList<QUrl> &loads() const { return m_loads; }
    int stops() const { return m_stops; }
    bool disposed() const { return m_disposed; }

private:
    struct Hold {
        ScriptedChallengeView *view;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { view->m_waiting.push_back(handle); }
        void await_resume() const {}
    };

    Script m_script;
    QPointer<QWidget> m_display;
    QStringList m_scripts;
    QList<QUrl> m_loads;
    std::vector<std::coroutine_handle<>> m_waiting;
    bool m_initialized = false;
    bool m_popupsDenied = false;
    bool m_disposed = false;
    int m_stops = 0;
};

} // namespace dez
