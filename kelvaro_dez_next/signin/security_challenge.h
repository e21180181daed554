#pragma once

#include "platform/challenge_view.h"

#include <QCoroTask>
#include <QJsonValue>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QStackedLayout;

namespace dez {

class DezText;

// A token as the challenge may hand it back: at most 2048 characters, each printable ASCII
// without the space. The empty text passes; to the host it means that there is none.
bool validChallengeToken(const QString &token);
// The challenge page of the configured Dez origin, exactly: the same scheme, host and port (no
// port, or the scheme's own), the path "/mobile-verification", no user, no query, no fragment.
bool isDezChallengeUrl(const QString &address);
// The script of every new document: the page's way to post its token, given only to the top
// window of a page on the Dez origin.
QString dezChallengeScript(const QString &origin);
// The token of a "dez-captcha" message (an object, or its JSON text), or none.
std::optional<QString> challengeToken(const QJsonValue &message);

// Both challenge views: drops the subscriptions, and shows the web view once it is there.
void cancelSubscriptions(QList<QMetaObject::Connection> &subscriptions);
void showChallengeDisplay(QStackedLayout *stack, QWidget *waiting, QWidget *shown, QWidget *display);

// The Dez server's security challenge in an embedded web view. It hands every token that the
// challenge page posts back through tokenReceived, and the empty text whenever it withdraws one
// (retry, blocked navigation). Navigation away from the challenge is stopped. The host replaces
// the whole element to load a fresh challenge.
class SecurityChallenge : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStepLimitMs = 15000;
    static constexpr int kHeight = 96;

    // Without a factory the platform's web view is used.
    explicit SecurityChallenge(ChallengeView::Factory factory = {}, int stepLimitMs = kStepLimitMs,
                               QWidget *parent = nullptr);
    ~SecurityChallenge() override;

    const std::optional<QString> &error() const { return m_error; }
    ChallengeView *view() const { return m_view.get(); }
    // The error view's button: withdraws the token and starts again with a new controller.
    QCoro::Task<> retry();

Q_SIGNALS:
    void tokenReceived(const QString &token);

private:
    QCoro::Task<> start();
    void addressChanged(const QString &address);
    void blocked();
    void messageReceived(const QJsonValue &message);
    void unsubscribe();
    void refresh();

    ChallengeView::Factory m_factory;
    int m_stepLimitMs;
    std::unique_ptr<ChallengeView> m_view;
    QList<QMetaObject::Connection> m_subscriptions;
    QString m_address;
    std::optional<QString> m_error;
    QStackedLayout *m_stack;
    QWidget *m_waiting;
    QWidget *m_shown;
    QWidget *m_failure;
    DezText *m_failureText;
};

} // namespace dez
