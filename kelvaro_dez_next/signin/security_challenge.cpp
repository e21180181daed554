/*
 * Runs a web challenge page inside a widget and passes on the tokens it posts, with the address
 * and message checks as free functions beside it. start() creates the view, sets its navigation
 * rule, subscriptions and script, and only then loads the page. refresh() picks the waiting, web
 * or error pane from m_error and the view's state. Messages count only while no error is set and
 * the last reported address is the challenge page. retry() drops the subscriptions and the old
 * view before it runs start() again.
 */
#include "kelvaro_dez_next/signin/security_challenge.h"

#include "kelvaro_dez_next/auth/time_limit.h"
#include "kelvaro_dez_next/signin/busy_circle.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "platform/challenge_view.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "platform/dez_origin.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace dez {

namespace {
const QString kPath = QStringLiteral("/mobile-verification");
const QString kStartFailure = QStringLiteral(
    "Security verification could not start. Check your connection and Microsoft Edge WebView2, then retry.");
const QString kBlocked = QStringLiteral("Verification navigation was blocked. Please retry.");

// The page's way to post its token, as the WebView2 host bridge offers it.
const QString kPostStatement = QStringLiteral(
    "window.DezCaptcha={postMessage:function(token){window.chrome.webview.postMessage({type:'dez-captcha',token:token});}};");

int defaultPort(const QString &scheme)
{
    // For other schemes the answer is -1, which is also what QUrl gives for a missing port, so a
    // missing port then equals only another missing port.
    return scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1;
}
} // namespace

bool validChallengeToken(const QString &token)
{
    if (token.size() > 2048)
        return false;
    for (const QChar c : token) {
        if (c.unicode() < 0x21 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

bool isDezChallengeUrl(const QString &address)
{
    if (address.isEmpty())
        return false;
    // Strict parsing makes a malformed address invalid instead of repairing it into one that might
    // match.
    const QUrl url(address, QUrl::StrictMode);
    const QUrl origin = DezOrigin::currentUrl();
    if (!url.isValid() || url.isRelative() || !origin.isValid())
        return false;
    const int port = defaultPort(origin.scheme());
    // hasQuery() and hasFragment() are true even when nothing follows the mark, so a bare question
    // mark at the end is refused too.
    return url.scheme() == origin.scheme() && url.host() == origin.host() && url.port(port) == origin.port(port)
        && url.path(QUrl::FullyEncoded) == kPath && url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

namespace {
// The challenge page of the Dez server, or the blank page a view starts on.
bool mayShowAddress(const QString &address)
{
    return address == u"about:blank" || isDezChallengeUrl(address);
}
} // namespace

QString dezChallengeScript(const QString &origin)
{
    // The origin is compared as a whole string with window.location.origin, so it must have the
    // browser's form, without a trailing slash.
    return QStringLiteral("if(window.top===window && window.location.origin==='") + origin + QStringLiteral("'){")
        + kPostStatement + u'}';
}

std::optional<QString> challengeToken(const QJsonValue &message)
{
    QJsonObject object;
    if (message.isString()) {
        // Text that is not JSON gives a null document, which is no object and ends as no token.
        const QJsonDocument document = QJsonDocument::fromJson(message.toString().toUtf8());
        if (!document.isObject())
            return std::nullopt;
        object = document.object();
    } else if (message.isObject()) {
        object = message.toObject();
    } else {
        return std::nullopt;
    }
    const QJsonValue type = object.value(u"type");
    const QJsonValue token = object.value(u"token");
    // Comparing JSON values checks kind and text together; a missing key reads as undefined and
    // fails both tests.
    if (type != QJsonValue(QStringLiteral("dez-captcha")) || !token.isString())
        return std::nullopt;
    return token.toString();
}

SecurityChallenge::SecurityChallenge(ChallengeView::Factory factory, int stepLimitMs, QWidget *parent)
    : QWidget(parent)
    , m_factory(std::move(factory))
    , m_stepLimitMs(stepLimitMs)
    , m_stack(new QStackedLayout(this))
    , m_waiting(new QWidget(this))
    , m_shown(new QWidget(this))
    , m_failure(new QWidget(this))
    , m_failureText(new DezText(QString(), TextStyle{13, 400, 0, 1.4}, m_failure))
{
    if (!m_factory)
        m_factory = makeChallengeView;
    m_stack->setContentsMargins(0, 0, 0, 0);

    auto *waitingLayout = new QVBoxLayout(m_waiting);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->addWidget(new BusyCircle(24, QColor::fromRgba(0xFF2864ED), m_waiting), 0, Qt::AlignCenter);
    m_waiting->setFixedHeight(kHeight);

    auto *shownLayout = new QVBoxLayout(m_shown);
    shownLayout->setContentsMargins(0, 0, 0, 0);
    m_shown->setFixedHeight(kHeight);

    // The error view: the sentence, and below it the way to start again.
    auto *failureLayout = new QVBoxLayout(m_failure);
    failureLayout->setContentsMargins(0, 4, 0, 4);
    m_failureText->setObjectName(QStringLiteral("challenge-error"));
    m_failureText->setColour(QColor::fromRgba(0xFF8F2436));
    auto *retryButton = new QPushButton(glyphIcon(0xE5D5, 18, QColor::fromRgba(0xFF2864ED), IconFont::material),
                                        QStringLiteral("Retry verification"), m_failure);
    setKitButtonLook(retryButton, KitButtonLook::text);
    retryButton->setIconSize(QSize(18, 18));
    retryButton->setCursor(Qt::PointingHandCursor);
    connect(retryButton, &QPushButton::clicked, this, [this] {
        // The outcome shows in this view; retry throws nothing.
        startDetached(retry());
    });
    failureLayout->addWidget(m_failureText);
    failureLayout->addWidget(retryButton, 0, Qt::AlignLeft);

    m_stack->addWidget(m_waiting);
    m_stack->addWidget(m_shown);
    m_stack->addWidget(m_failure);
    refresh();
    // The task runs at once up to its first real wait and calls refresh(), so the panes and
    // layouts must be complete by now.
    startDetached(start()); // a failure ends in the error view
}

SecurityChallenge::~SecurityChallenge()
{
    // Subscriptions go first and m_view is emptied before dispose(), so a signal sent while the
    // view closes finds no current view.
    unsubscribe();
    if (const std::unique_ptr<ChallengeView> view = std::move(m_view))
        view->dispose();
}

QCoro::Task<> SecurityChallenge::start()
{
    // The widget can be deleted or retried during a wait. After each one, self is tested before
    // any member is touched, and m_view must still be the view this run created.
    QPointer self(this);
    m_view = m_factory();
    ChallengeView *view = m_view.get();
    connect(view, &ChallengeView::initializedChanged, this, &SecurityChallenge::refresh);
    refresh();
    bool failed = false;
    try {
        // Each step has its own limit: at the default 15000 ms, start and load together may take
        // up to 30 seconds. An overrun arrives as an exception, like a failure of the step itself.
        auto starting = withinTime(view->initialize(), m_stepLimitMs);
        co_await std::move(starting);
        if (!self || m_view.get() != view)
            co_return;
        // Everything from here to the script must be in place before load(), so that it already
        // applies to the first document.
        view->denyPopups();
        view->setTopDocumentRule([](const QUrl &address) { return mayShowAddress(address.toString(QUrl::FullyEncoded)); });
        m_subscriptions.append(connect(view, &ChallengeView::addressChanged, this, &SecurityChallenge::addressChanged));
        m_subscriptions.append(connect(view, &ChallengeView::navigationRefused, this, &SecurityChallenge::blocked));
        m_subscriptions.append(connect(view, &ChallengeView::webMessage, this, &SecurityChallenge::messageReceived));
        view->addDocumentScript(dezChallengeScript(DezOrigin::current()));
        auto loading = withinTime(view->load(QUrl(DezOrigin::current() + kPath)), m_stepLimitMs);
        co_await std::move(loading);
        if (!self || m_view.get() != view)
            co_return;
        refresh();
    } catch (const std::exception &) {
        failed = true;
    }
    // A late failure of a view that retry() has replaced is dropped here and cannot put an error
    // over the new one.
    if (failed && self && m_view.get() == view) {
        // A navigation that was blocked keeps its own, more precise sentence.
        if (!m_error)
            m_error = kStartFailure;
        refresh();
    }
}

void SecurityChallenge::addressChanged(const QString &address)
{
    // Stored before the check, since messageReceived() judges by the latest address. The blank
    // page passes here but not there, so it may show without being able to deliver a token.
    m_address = address;
    if (!mayShowAddress(address))
        blocked();
}

void SecurityChallenge::blocked()
{
    if (m_view)
        m_view->stopLoading();
    Q_EMIT tokenReceived(QString());
    m_error = kBlocked;
    refresh();
}

void SecurityChallenge::messageReceived(const QJsonValue &message)
{
    // After a block, messages stay ignored even if the page returns to the challenge address; only
    // retry() clears m_error.
    if (m_error || !isDezChallengeUrl(m_address))
        return;
    const std::optional<QString> token = challengeToken(message);
    // An empty token is valid, so a page that posts one withdraws the earlier token.
    if (token && validChallengeToken(*token))
        Q_EMIT tokenReceived(*token);
}

void cancelSubscriptions(QList<QMetaObject::Connection> &subscriptions)
{
    for (const QMetaObject::Connection &connection : std::as_const(subscriptions))
        QObject::disconnect(connection);
    subscriptions.clear();
}

void showChallengeDisplay(QStackedLayout *stack, QWidget *waiting, QWidget *shown, QWidget *display)
{
    if (!display) {
        stack->setCurrentWidget(waiting);
        return;
    }
    // Only the first call with this display moves it into the pane; later refreshes just switch
    // panes.
    if (display->parentWidget() != shown) {
        display->setParent(shown);
        shown->layout()->addWidget(display);
    }
    stack->setCurrentWidget(shown);
}

void SecurityChallenge::unsubscribe()
{
    cancelSubscriptions(m_subscriptions);
}

QCoro::Task<> SecurityChallenge::retry()
{
    QPointer self(this);
    Q_EMIT tokenReceived(QString());
    // A receiver of the signal may have deleted this widget.
    if (!self)
        co_return;
    unsubscribe();
    // Forgotten before it is disposed, so nothing it still reports counts as current.
    if (const std::unique_ptr<ChallengeView> old = std::move(m_view))
        old->dispose();
    // Must be cleared before start(), whose first refresh() would otherwise keep the error pane
    // up.
    m_error.reset();
    m_address.clear();
    auto starting = start();
    co_await std::move(starting);
}

void SecurityChallenge::refresh()
{
    if (m_error) {
        m_failureText->setText(*m_error);
        m_stack->setCurrentWidget(m_failure);
        // setFixedHeight() pinned both minimum and maximum to 96, so both are released to give the
        // sentence and the button the height they need.
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    setFixedHeight(kHeight);
    showChallengeDisplay(m_stack, m_waiting, m_shown, m_view && m_view->initialized() ? m_view->display() : nullptr);
}

} // namespace dez

#include "moc_security_challenge.cpp"
