#pragma once

#include "platform/challenge_view.h"

#include <QPointer>

#include <memory>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;

namespace dez {

class ChallengeBridge;
class ChallengePage;
struct ChallengeLoadWait;

// The challenge view on Qt WebEngine. Each controller has its own off-the-record profile, so no
// cookie or cache of one challenge reaches the next. Messages travel from the page's
// window.chrome.webview.postMessage through a DOM event to a bridge in a world of its own that
// page scripts cannot reach, and which exists in the top document only.
class WebEngineChallengeView : public ChallengeView {
    Q_OBJECT
public:
    explicit WebEngineChallengeView(QObject *parent = nullptr);
    ~WebEngineChallengeView() override;

    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_initialized; }
    void denyPopups() override;
    void addDocumentScript(const QString &source) override;
    QCoro::Task<> load(QUrl address) override;
    void stopLoading() override;
    QWidget *display() override;
    void dispose() override;

    // For a program that links the engine (a test): before the application object exists, asks
    // Qt for the engine's shared OpenGL context and makes these views the run's. The program
    // itself loads the engine's module instead (makeChallengeView).
    static void prepareApplication();

private:
    void settleLoad(bool ok);
    void received(const QString &text);

    QPointer<QWebEngineView> m_view;
    QPointer<QWebEngineProfile> m_profile;
    QPointer<ChallengePage> m_page;
    QWebChannel *m_channel = nullptr;
    ChallengeBridge *m_bridge = nullptr;
    std::shared_ptr<ChallengeLoadWait> m_pendingLoad;
    bool m_initialized = false;
    bool m_disposed = false;
};

} // namespace dez
