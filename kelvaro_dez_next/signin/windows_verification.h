#pragma once

#include "platform/challenge_view.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace dez {

class DezText;

// The workspace's challenge token rule: a text of at most 4096 characters without a line feed.
bool workspaceChallengeToken(const QString &token);
// The workspace's challenge page test: the Dez origin (scheme, host, any port) and the path
// "/mobile-verification"; a query or fragment does not matter.
bool onWorkspaceChallenge(const QString &address);
// Where "Get Microsoft WebView2" leads: KELVARO_WEBVIEW2_DOWNLOAD, else Microsoft's page.
QUrl webView2DownloadUrl();

// The workspace sign-in page's view of the security challenge. It keeps one web view controller
// for its whole life and starts it again on retry; it accepts messages while the page shown is
// the challenge and lets the page navigate elsewhere, ignoring what arrives meanwhile.
class WindowsVerification : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepLimitMs = 12000;
    static constexpr int kHeight = 90;
    using Launcher = std::function<void(const QUrl &)>;

    // Without a factory the platform's web view is used; without a launcher the desktop's.
    explicit WindowsVerification(ChallengeView::Factory factory = {}, int stepLimitMs = kStepLimitMs,
                                 QWidget *parent = nullptr);
    ~WindowsVerification() override;

    void setLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    const QString &error() const { return m_error; }
    ChallengeView *view() const { return m_view.get(); }
    // "Retry verification": withdraws the token and starts the same controller again.
    QCoro::Task<> retry();

Q_SIGNALS:
    void tokenReceived(const QString &token);

private:
    QCoro::Task<> start();
    void messageReceived(const QJsonValue &message);
    void unsubscribe();
    void refresh();

    int m_stepLimitMs;
    std::unique_ptr<ChallengeView> m_view;
    Launcher m_launcher;
    QList<QMetaObject::Connection> m_subscriptions;
    QString m_address;
    QString m_error;
    QStackedLayout *m_stack;
    QWidget *m_waiting;
    QWidget *m_shown;
    QWidget *m_failure;
    DezText *m_failureText;
};

namespace workspace {
// The workspace's security challenge is its Windows view.
using SecurityChallenge = WindowsVerification;
} // namespace workspace

} // namespace dez
