#pragma once

#include "app/dez_engine.h"
#include "kelvaro_dez_next/app/dez_native_app.h"

#include <QObject>
#include <QPointer>

#include <future>
#include <memory>

namespace dez {

class DesktopLifecycle;
class WindowFrame;

// The application behind the runner's window: it starts the window channel client, waits for it
// at most 800 ms, then shows the window frame around its page and reports its first frame.
class AppEngine : public QObject, public DezEngine {
    Q_OBJECT
public:
    static constexpr int kChannelWaitMs = 800;

    explicit AppEngine(EngineProject project, int channelWaitMs = kChannelWaitMs, DezRunOptions runOptions = {});
    ~AppEngine() override;

    QWidget *view() override;
    MethodMessenger *messenger() override;
    void runAfterNextFrame(std::function<void()> callback) override;
    void finishQueuedWrites(int limitMs, std::function<void()> done) override;
    void receiveStart(const QStringList &arguments) override;

    bool built() const { return m_frame != nullptr; }
    WindowFrame *frame() const { return m_frame; }
    DezRun *run() const { return m_run; }
    QWidget *root() const { return m_root; }

    // Called when the window channel client has started (or failed quietly).
    void channelStarted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void followWindow();

    EngineProject m_project;
    std::unique_ptr<LocalMessenger> m_messenger;
    QPointer<QWidget> m_view;
    WindowFrame *m_frame = nullptr;
    DezRunOptions m_runOptions;
    DezRun *m_run = nullptr;
    QWidget *m_root = nullptr;
    bool m_frameDrawn = false;
    // The application's lifecycle follows the window that holds the view.
    DesktopLifecycle *m_lifecycle = nullptr;
    QPointer<QWidget> m_window;
    std::vector<std::function<void()>> m_afterFrame;
    // The text fonts, loaded on a thread of their own from the start; the page is built after them.
    std::future<void> m_textFonts;
};

} // namespace dez
