/*
 * Shows a security challenge page in a web view and passes on the tokens it posts. start()
 * initialises the view, subscribes to its address and messages and then loads the page, while
 * refresh() picks the busy circle, the page or the error view from m_error and the view's state.
 * retry() withdraws the last token by sending an empty one and runs start() again on the same
 * view.
 */
#include "kelvaro_dez_next/signin/windows_verification.h"

#include "kelvaro_dez_next/auth/time_limit.h"
#include "kelvaro_dez_next/signin/busy_circle.h"
#include "kelvaro_dez_next/signin/security_challenge.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "platform/challenge_view.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "platform/dez_origin.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace dez {

namespace {
const QString kPath = QStringLiteral("/mobile-verification");
const QString kStartFailure =
    QStringLiteral("Security verification could not start. Retry, or check that Microsoft Edge WebView2 is installed.");
// Gives the page a DezCaptcha.postMessage() that wraps its token in the message messageReceived()
// gets.
const QString kPostStatement = QStringLiteral(
    "window.DezCaptcha={postMessage:function(token){window.chrome.webview.postMessage({type:'dez-captcha',token:token});}};");
constexpr char32_t kRefreshIcon = 0xE5D5;
constexpr char32_t kDownloadIcon = 0xF090;

QPushButton *textButton(const QString &text, char32_t icon, QWidget *parent)
{
    auto *button = new QPushButton(glyphIcon(icon, 16, QColor::fromRgba(0xFF2864ED), IconFont::material), text, parent);
    setKitButtonLook(button, KitButtonLook::text);
    button->setIconSize(QSize(16, 16));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
// Whether the launcher took it shows in the browser it opens; nothing here waits for it.
QCoro::Task<> openDownload(QUrl url)
{
    auto opening = urlLauncher().open(std::move(url));
    co_await std::move(opening);
}
} // namespace

bool workspaceChallengeToken(const QString &token)
{
    // size() counts UTF-16 units, so a character outside the basic plane takes two of the 4096. An
    // empty text passes.
    return token.size() <= 4096 && !token.contains(u'\n');
}

bool onWorkspaceChallenge(const QString &address)
{
    const QUrl url(address);
    // The encoded path must match in full: "/mobile-verification/" with a closing slash is
    // refused.
    return url.isValid() && DezOrigin::sameOrigin(url, DezOrigin::currentUrl()) && url.path(QUrl::FullyEncoded) == kPath;
}

QUrl webView2DownloadUrl()
{
    const QString setting = qEnvironmentVariable("KELVARO_WEBVIEW2_DOWNLOAD");
    return QUrl(setting.isEmpty() ? QStringLiteral("https://developer.microsoft.com/microsoft-edge/webview2/") : setting);
}

WindowsVerification::WindowsVerification(ChallengeView::Factory factory, int stepLimitMs, QWidget *parent)
    : QWidget(parent)
    , m_stepLimitMs(stepLimitMs)
    , m_view(factory ? factory() : makeChallengeView())
    // The address may come from a setting: the program's launcher opens web addresses only.
    , m_launcher([](const QUrl &url) { startDetached(openDownload(url)); })
    , m_stack(new QStackedLayout(this))
    , m_waiting(new QWidget(this))
    , m_shown(new QWidget(this))
    , m_failure(new QWidget(this))
    , m_failureText(new DezText(QString(), TextStyle{13, 400, 0, 1.4}, m_failure))
{
    m_stack->setContentsMargins(0, 0, 0, 0);
    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->addWidget(new BusyCircle(24, QColor::fromRgba(0xFF2864ED), m_waiting), 0, Qt::AlignCenter);
    auto *shownLayout = new QVBoxLayout(m_shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);

    auto *failureLayout = new QVBoxLayout(m_failure);
    failureLayout->setContentsMargins(0, 4, 0, 4);
    m_failureText->setObjectName(QStringLiteral("challenge-error"));
    m_failureText->setColour(QColor::fromRgba(0xFF8F2436));
    failureLayout->addWidget(m_failureText);
    QPushButton *retryButton = textButton(QStringLiteral("Retry verification"), kRefreshIcon, m_failure);
    connect(retryButton, &QPushButton::clicked, this, [this] {
        // The outcome shows in this view; retry throws nothing.
        startDetached(retry());
    });
    failureLayout->addWidget(retryButton, 0, Qt::AlignLeft);
    QPushButton *download = textButton(QStringLiteral("Get Microsoft WebView2"), kDownloadIcon, m_failure);
    connect(download, &QPushButton::clicked, this, [this] {
        if (m_launcher)
            m_launcher(webView2DownloadUrl());
    });
    failureLayout->addWidget(download, 0, Qt::AlignLeft);

    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_shown);
    m_stack->addWidget(m_failure);
    // The page can thus replace the busy circle while start() is still loading it.
    connect(m_view.get(), &ChallengeView::initializedChanged, this, &WindowsVerification::refresh);
    refresh();
    startDetached(start()); // a failure ends in the error view
}

WindowsVerification::~WindowsVerification()
{
    // The handlers use this widget, so they are cut before the view is disposed of.
    unsubscribe();
    // Moving the view out leaves m_view null, which refresh() copes with if dispose() still sends
    // initializedChanged.
    if (const std::unique_ptr<ChallengeView> view = std::move(m_view))
        view->dispose();
}

QCoro::Task<> WindowsVerification::start()
{
    // The coroutine can outlive the widget, so self is tested after each wait before a member is
    // touched.
    QPointer self(this);
    // A retry after a failed load finds the earlier handlers still connected; left in place, they
    // would deliver each token twice.
    unsubscribe();
    ChallengeView *view = m_view.get();
    bool failed = false;
    try {
        // The limit holds for each step by itself: with 12000 ms, initialising and loading may
        // take about 24 seconds together.
        auto starting = withinTime(view->initialize(), m_stepLimitMs);
        co_await std::move(starting);
        if (!self)
            co_return;
        // Connected before load(), so that m_address is already followed when the page sends its
        // first message.
        m_subscriptions.append(connect(view, &ChallengeView::addressChanged, this,
                                       [this](const QString &address) { m_address = address; }));
        m_subscriptions.append(connect(view, &ChallengeView::webMessage, this, &WindowsVerification::messageReceived));
        view->denyPopups();
        view->addDocumentScript(kPostStatement);
        auto loading = withinTime(view->load(QUrl(DezOrigin::current() + kPath)), m_stepLimitMs);
        co_await std::move(loading);
        if (!self)
            co_return;
        refresh();
    } catch (const std::exception &) {
        failed = true;
    }
    if (failed && self) {
        m_error = kStartFailure;
        refresh();
    }
}

void WindowsVerification::messageReceived(const QJsonValue &message)
{
    // An empty m_address, as before the first address change, is no valid URL and fails this test
    // too.
    if (!onWorkspaceChallenge(m_address))
        return;
    const std::optional<QString> token = challengeToken(message);
    if (token && workspaceChallengeToken(*token))
        Q_EMIT tokenReceived(*token);
}

void WindowsVerification::unsubscribe()
{
    cancelSubscriptions(m_subscriptions);
}

QCoro::Task<> WindowsVerification::retry()
{
    QPointer self(this);
    // A slot of this signal may delete the widget, hence the test of self before m_error is
    // cleared.
    Q_EMIT tokenReceived(QString());
    if (!self)
        co_return;
    m_error.clear();
    refresh();
    auto starting = start();
    co_await std::move(starting);
}

void WindowsVerification::refresh()
{
    if (!m_error.isEmpty()) {
        m_failureText->setText(m_error);
        m_stack->setCurrentWidget(m_failure);
        // The error text and its buttons need more room than kHeight, so both limits left by
        // setFixedHeight() are lifted.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    setFixedHeight(kHeight);
    showChallengeDisplay(m_stack, m_waiting, m_shown, m_view && m_view->initialized() ? m_view->display() : nullptr);
}

} // namespace dez

#include "moc_windows_verification.cpp"
