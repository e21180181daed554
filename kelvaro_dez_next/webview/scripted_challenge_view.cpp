/*
 * Plays a challenge view from a script: each step can fail, or park its coroutine in m_waiting
 * until release() resumes it. Disposal alone does not wake parked steps.
 */
#include "kelvaro_dez_next/webview/scripted_challenge_view.h"

#include <QWidget>

namespace dez {

ScriptedChallengeView::ScriptedChallengeView()
    : ScriptedChallengeView(Script())
{
}

ScriptedChallengeView::ScriptedChallengeView(Script script, QObject *parent)
    : ChallengeView(parent)
    , m_script(script)
{
}

ScriptedChallengeView::~ScriptedChallengeView()
{
    // Disposing first makes the resumed steps see m_disposed and throw.
    dispose();
    release(); // waiting steps end as failures of a disposed view
}

QCoro::Task<> ScriptedChallengeView::initialize()
{
    QPointer self(this);
    if (m_script.holdStart)
        co_await Hold{this};
    // Checked after the wait, so a setScript made meanwhile decides the outcome. The self test
    // comes first because the view may be gone by then.
    if (!self || m_disposed || m_script.failStart)
        throw ChallengeViewError(QStringLiteral("The web view is not running."));
    m_display = new QWidget;
    m_initialized = true;
    Q_EMIT initializedChanged(true);
}

QCoro::Task<> ScriptedChallengeView::load(QUrl address)
{
    QPointer self(this);
    m_loads.append(address);
    Q_EMIT addressChanged(address.toString(QUrl::FullyEncoded));
    if (m_script.holdLoad)
        co_await Hold{this};
    if (!self || m_disposed || m_script.failLoad)
        throw ChallengeViewError(QStringLiteral("The page did not load."));
}

void ScriptedChallengeView::release()
{
    // Emptied before resuming, so a step that parks again waits for the next release.
    const auto waiting = std::exchange(m_waiting, {});
    for (auto handle : waiting)
        handle.resume();
}

void ScriptedChallengeView::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    m_initialized = false;
    delete m_display.data();
}

} // namespace dez

#include "moc_scripted_challenge_view.cpp"
