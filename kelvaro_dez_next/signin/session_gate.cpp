/*
 * Shows one of three widgets in a stacked layout, picked by refresh() from the controller's stage
 * and session whenever the controller reports a change. Widgets that no longer apply leave through
 * drop(), and m_homeHost wraps the built home and its checking layer in an inner stack of their
 * own. Window states go to m_absence, and a long enough absence starts a revalidation whose
 * outcome comes back through refresh(). Once no session is left, a queued call closes the pages,
 * panels and dialogs over the gate.
 */
#include "kelvaro_dez_next/signin/session_gate.h"

#include "kelvaro_workspace/ui/kit/dez_startup_splash.h"
#include "kelvaro_dez_next/signin/window_lifecycle.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QApplication>
#include <QDialog>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

namespace {
// A plain page of the theme's background under the check of a returning session.
class CheckingLayer : public QWidget {
public:
    explicit CheckingLayer(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("session-checking"));
        auto *page = new QVBoxLayout(this);
        // The 24 on either side make up the 48 that resizeEvent() takes off the width, so the two
        // have to change together.
        page->setContentsMargins(24, 0, 24, 0);
        page->setSpacing(0);
        page->addStretch();
        page->addWidget(new ReadViewSkeleton(true, this), 0, Qt::AlignHCenter);
        page->addSpacing(20);
        auto *text = new DezText(QStringLiteral("Checking your secure session…"), TextRole::bodyMedium, this);
        text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        page->addWidget(text);
        page->addStretch();
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), dezThemeOf(this).pageBackground); }
    void resizeEvent(QResizeEvent *event) override
    {
        // A layer 1200 wide gives min(560, 1152) = 560, one 400 wide gives 352, and below 48 the
        // qMax holds the width at 0.
        QWidget::resizeEvent(event);
        // 560 wide, or the width there is.
        if (auto *skeleton = findChild<ReadViewSkeleton *>())
            skeleton->setFixedWidth(qMax(0, qMin(560, width() - 48)));
    }
};
} // namespace

SessionGate::SessionGate(AuthController *controller, HomeBuilder builder, AuthPageOptions pageOptions, QWidget *parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_builder(std::move(builder))
    , m_pageOptions(std::move(pageOptions))
    , m_stack(new QStackedLayout(this))
    , m_lifecycle(new WindowLifecycle(this))
{
    setObjectName(QStringLiteral("session-gate"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    connect(m_controller, &AuthController::changed, this, &SessionGate::refresh);
    connect(m_lifecycle, &WindowLifecycle::changed, this, &SessionGate::lifecycleChanged);
    // The signal reports only later changes, so the stage the controller already has is applied
    // here.
    refresh();
}

SessionGate::~SessionGate() = default;

// Leaves the pointer null at once, so refresh() can build a replacement while the old widget still
// waits for the event loop to delete it. After m_homeHost is dropped, m_homeStack must not be read
// until a new host has set it again.
template<typename T>
void SessionGate::drop(QPointer<T> &widget)
{
    if (!widget)
        return;
    // Later: the widget may be the one whose action led here.
    widget->hide();
    m_stack->removeWidget(widget);
    widget->deleteLater();
    widget = nullptr;
}

void SessionGate::refresh()
{
    const AuthStage stage = m_controller->stage();
    const std::optional<AuthSession> &session = m_controller->session();

    if (stage == AuthStage::restoring) {
        drop(m_page);
        drop(m_homeHost);
        m_homeMember.clear();
        if (!m_splash) {
            m_splash = new DezStartupSplash(QStringLiteral("Opening Kelvaro Dez…"), this);
            m_stack->addWidget(m_splash);
        }
        m_stack->setCurrentWidget(m_splash);
        m_shown = Shown::splash;
    } else if (stage == AuthStage::verified && session) {
        drop(m_splash);
        drop(m_page);
        // With a host for member-1 and a session for member-2 the host goes, and the null pointer
        // makes the next block build a new one. With the same id the home and its state stay.
        if (m_homeHost && m_homeMember != session->identity.id) {
            // Another member: nothing of the previous home is kept.
            drop(m_homeHost);
        }
        if (!m_homeHost) {
            m_homeMember = session->identity.id;
            m_homeHost = new QWidget(this);
            m_homeHost->setObjectName(QStringLiteral("home-") + m_homeMember);
            m_homeStack = new QStackedLayout(m_homeHost);
            m_homeStack->setContentsMargins(0, 0, 0, 0);
            // The builder runs with the session already set, so it may read the member from the
            // controller. It must return a widget, which the host then owns; without a builder an
            // empty widget stands in.
            m_home = m_builder ? m_builder(*m_controller) : new QWidget;
            m_home->setParent(m_homeHost);
            m_checkingLayer = new CheckingLayer(m_homeHost);
            m_homeStack->addWidget(m_home);
            m_homeStack->addWidget(m_checkingLayer);
            m_stack->addWidget(m_homeHost);
        }
        // While the session is checked the home is kept but not painted and not hit.
        m_homeStack->setCurrentWidget(m_controller->checking() ? m_checkingLayer.data() : m_home.data());
        m_stack->setCurrentWidget(m_homeHost);
        m_shown = Shown::home;
    } else {
        drop(m_splash);
        drop(m_homeHost);
        m_homeMember.clear();
        if (!m_page) {
            m_page = new AuthPage(m_controller, m_pageOptions, this);
            m_stack->addWidget(m_page);
        }
        m_stack->setCurrentWidget(m_page);
        m_shown = Shown::page;
    }

    if (!session) {
        // After the current frame: a sign-out, an expiry or a failed check closes every page,
        // panel and dialog that the signed-in home opened.
        QTimer::singleShot(0, this, [this] {
            // Asked again because a new sign-in may have come in before the timer fired, and its
            // routes must stay open.
            if (!m_controller->session())
                closeRoutesAbove();
        });
    }
}

void SessionGate::closeRoutesAbove()
{
    if (DezPageStack *stack = DezPageStack::of(this)) {
        while (stack->pop()) {
        }
    }
    QWidget *window = this->window();
    // Finishing one panel may uncover another, so the open panel is looked up anew each time. If
    // finish() leaves the same panel open, it equals previous and the loop ends instead of
    // spinning.
    for (DezPanelOverlay *panel = openDezPanel(window), *previous = nullptr; panel && panel != previous;
         previous = panel, panel = openDezPanel(window))
        panel->finish(QVariant());
    for (QWidget *top : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(top);
        if (dialog && dialog->isVisible() && dialog->parentWidget() && dialog->parentWidget()->window() == window)
            dialog->reject();
    }
}

void SessionGate::lifecycleChanged(SessionAbsence::State state)
{
    // observe() comes first so that absences are tracked without a session too; swapped, the &&
    // would skip it while signed out.
    if (m_absence.observe(state, deviceNow()) && m_controller->session()) {
        // The controller refuses the check unless the session is verified and nothing runs;
        // the outcome is its stage and sentence.
        startDetached(m_controller->revalidate());
    }
}

} // namespace dez

#include "moc_session_gate.cpp"
