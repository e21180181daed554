#pragma once

#include "kelvaro_workspace/core/store/lifecycle_gates.h"
#include "kelvaro_workspace/ui/shell/dez_shell_tabs.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

namespace dez {

class DezStore;

// What the shell shows when a pass starts.
struct ShellOnShow {
    DezPage page = DezPage::dashboard; // the selected tab's page
    bool extraShown = false;
    QString extraPath;                 // with its query; empty while a tab shows
    bool desktop = true;               // a desktop layout is in force
};

// Keeps the views on the member's screen fresh while a hosted workspace is open: one one-shot
// timer, armed again after each pass, every 30 s and doubling up to 300 s while the view that
// judges a pass holds an error, only while the lifecycle allows workspace reads. All reads go
// through the store in the background and age-limited.
class ShellRefresh : public QObject {
    Q_OBJECT
public:
    static constexpr int kShortestSeconds = 30;
    static constexpr int kLongestSeconds = 300;

    ShellRefresh(DezStore *store, std::function<ShellOnShow()> onShow, QObject *parent = nullptr);
    ~ShellRefresh() override;

    // Registers with the application lifecycle and arms the timer.
    void start();
    // Stops for good: no timer, and a pass still waiting ends without arming.
    void dispose();

    const QTimer &timer() const { return m_timer; }
    int seconds() const { return m_seconds; }
    bool readsAllowed() const { return m_readsAllowed; }
    // The passes that ended (read or not), for the views and tests that follow the timer.
    int passes() const { return m_passes; }

    void lifecycleChanged(AppLifecycleState state);

Q_SIGNALS:
    void passEnded();

private:
    void schedule();
    void storeChanged();
    static QCoro::Task<> runPass(QPointer<ShellRefresh> self);

    QPointer<DezStore> m_store;
    std::function<ShellOnShow()> m_onShow;
    QTimer m_timer;
    int m_seconds = kShortestSeconds;
    bool m_readsAllowed = true;
    bool m_disposed = false;
    // Stopped by a pass that found the store neither signed in nor in the sample.
    bool m_stoppedSignedOut = false;
    int m_passes = 0;
    QMetaObject::Connection m_lifecycle;
};

} // namespace dez
