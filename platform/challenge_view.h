#pragma once

#include "platform/failure.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QWidget;

namespace dez {

// A platform step of a challenge view that failed: the engine did not start or a page did not load.
class ChallengeViewError : public Failure {
public:
    using Failure::Failure;
};

// The embedded web view that shows the Dez server's security challenge: our layer over the
// platform's browser engine. A page posts to the application with
// window.chrome.webview.postMessage(value); only the top document of a page can post. Every
// permission request of a page (camera, microphone, location, notifications and the like) is
// denied. All of it runs on the user-interface thread.
class ChallengeView : public QObject {
    Q_OBJECT
public:
    // Makes a new controller; each start of a challenge takes a fresh one.
    using Factory = std::function<std::unique_ptr<ChallengeView>()>;

    explicit ChallengeView(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
    ~ChallengeView() override;

    // Starts the engine and makes the display. Throws ChallengeViewError when it cannot start.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool initialized() const = 0;
    // From now on pages cannot open new windows.
    virtual void denyPopups() = 0;
    // A script that runs in every new top document before the page's own scripts.
    virtual void addDocumentScript(const QString &source) = 0;
    // Ends when the page has loaded; throws ChallengeViewError when it did not.
    virtual QCoro::Task<> load(QUrl address) = 0;
    virtual void stopLoading() = 0;
    // The display, once initialised; the caller places it in its own widgets.
    virtual QWidget *display() = 0;
    // Closes the page and the display at once; nothing is reported afterwards.
    virtual void dispose() = 0;

    // Where the top document may go. A navigation elsewhere is refused before its request leaves
    // and reported with navigationRefused; without a rule the top document may go anywhere.
    using TopDocumentRule = std::function<bool(const QUrl &address)>;
    void setTopDocumentRule(TopDocumentRule rule) { m_topDocumentRule = std::move(rule); }
    bool topDocumentMayGo(const QUrl &address) const { return !m_topDocumentRule || m_topDocumentRule(address); }

Q_SIGNALS:
    // The address of the top document changed (also for redirects).
    void addressChanged(const QString &address);
    // A message a page posted: an object, or the text that was posted.
    void webMessage(const QJsonValue &message);
    void initializedChanged(bool initialized);
    // The top document was kept from going to this address (the rule above).
    void navigationRefused(const QString &address);

private:
    TopDocumentRule m_topDocumentRule;
};

// A new challenge view of the run: the platform's web view, whose browser engine is a module of
// its own loaded when the first view is made (the program starts without it), unless a test put
// another factory in its place. When the module cannot be loaded the view fails to initialise.
std::unique_ptr<ChallengeView> makeChallengeView();
// Replaces the run's views; none gives the module's back.
void setChallengeViewFactory(ChallengeView::Factory factory);
// Where the module lies; the application sets it at start.
void setChallengeViewModule(const QString &path);
// The browser engine draws with a shared OpenGL context; it is made here, before the engine
// loads or makes its first page, and not at start, so that the first window never waits for the
// graphics driver.
void prepareWebEngineGraphics();

} // namespace dez
