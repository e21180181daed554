/*
 * Runs a repeating refresh in which a one-shot timer starts a pass, the pass reads what the
 * visible page needs, and its end arms the timer again. An error in the view that judges the pass
 * stretches the wait; a good pass, a return to allowed reads or a renewed sign-in shortens it
 * again. Passes are coroutines that can outlive the object, so they hold guarded pointers and
 * check them again after waiting.
 */
#include "kelvaro_workspace/ui/shell/shell_refresh.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <chrono>
#include <exception>
#include <vector>

namespace dez {

namespace {
using Age = std::chrono::seconds;

// Key and path are taken by value so that they live in the coroutine's own frame while it waits.
QCoro::Task<> loadView(QPointer<DezStore> store, QString key, QString path, Age maxAge)
{
    if (!store)
        co_return;
    DezLoadOptions options;
    options.background = true;
    options.maxAge = maxAge;
    co_await store->load(std::move(key), std::move(path), options);
}

QCoro::Task<> forcedLive(QPointer<DezStore> store)
{
    if (!store)
        co_return;
    const DezLoadFlags live{true, true};
    co_await store->loadLive(live);
}
} // namespace

ShellRefresh::ShellRefresh(DezStore *store, std::function<ShellOnShow()> onShow, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_onShow(std::move(onShow))
{
    m_timer.setSingleShot(true);
    // The pass gets a QPointer, not this, so it can notice that the object was deleted during a
    // read.
    connect(&m_timer, &QTimer::timeout, this, [this] { startDetached(runPass(QPointer(this))); });
    if (store)
        connect(store, &DezStore::changed, this, &ShellRefresh::storeChanged);
}

ShellRefresh::~ShellRefresh()
{
    dispose();
}

void ShellRefresh::start()
{
    if (m_disposed)
        return;
    // A second start() arms the timer afresh but does not connect twice.
    if (!m_lifecycle)
        m_lifecycle = connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &ShellRefresh::lifecycleChanged);
    schedule();
}

void ShellRefresh::dispose()
{
    // Set first, as a waiting pass and schedule() both look at it. Running twice is harmless,
    // which matters because the destructor calls this again.
    m_disposed = true;
    disconnect(m_lifecycle);
    m_timer.stop();
}

void ShellRefresh::schedule()
{
    m_timer.stop();
    if (m_readsAllowed && !m_disposed)
        m_timer.start(m_seconds * 1000);
}

void ShellRefresh::storeChanged()
{
    // A sign-in that lapsed for a moment (a renewed session) must not leave the workspace unread
    // for the rest of its life: a timer that stopped for that reason starts again.
    if (!m_stoppedSignedOut || m_disposed || !m_store || !(m_store->signedIn() || m_store->preview()))
        return;
    // Cleared so that later store changes return early; otherwise each one would push the timer
    // back by another 30 s.
    m_stoppedSignedOut = false;
    m_seconds = kShortestSeconds;
    schedule();
}

void ShellRefresh::lifecycleChanged(AppLifecycleState state)
{
    if (m_disposed)
        return;
    const bool allowed = workspaceReadsAllowed(state, isDesktopPlatform(runningPlatform()));
    // Repeated notices of the same permission must not reset the wait or trigger another forced
    // read.
    if (allowed == m_readsAllowed)
        return;
    m_readsAllowed = allowed;
    if (!allowed) {
        // A pass already waiting is not cancelled, but its schedule() will find reads disallowed
        // and arm nothing.
        m_timer.stop();
        return;
    }
    m_seconds = kShortestSeconds;
    if (m_store && !m_store->preview()) {
        // Its failure lives in the live view, which the next pass judges.
        startDetached(forcedLive(m_store));
    }
    schedule();
}

QCoro::Task<> ShellRefresh::runPass(QPointer<ShellRefresh> self)
{
    if (!self || self->m_disposed)
        co_return;
    QPointer<DezStore> store = self->m_store;
    if (!store || store->disposed() || !(store->preview() || store->signedIn()) || !self->m_readsAllowed) {
        // True only for a living store that is neither signed in nor in preview, the case
        // storeChanged() can restart. A stop for disallowed reads is resumed by lifecycleChanged()
        // instead.
        self->m_stoppedSignedOut = store && !store->disposed() && !(store->preview() || store->signedIn());
        self->m_timer.stop();
        ++self->m_passes;
        Q_EMIT self->passEnded();
        co_return;
    }
    if (!store->preview()) {
        const ShellOnShow shown = self->m_onShow ? self->m_onShow() : ShellOnShow{};
        const QString account = store->accountId();
        // On a desktop an extra page replaces the tab's page, so the tab's own reads are skipped;
        // elsewhere the tab's page still counts.
        const DezPage page = shown.desktop && shown.extraShown ? DezPage::more : shown.page;
        const bool calendarPass = (shown.desktop && (page == DezPage::history || page == DezPage::analytics))
            || (shown.extraShown && shown.extraPath == QStringLiteral("/app/calendar"));

        std::vector<QCoro::Task<>> reads;
        // The account is part of the key, so one account's view is not taken for another's.
        const QString tressaneKey = QStringLiteral("tressane:") + account;
        if (store->resource(tressaneKey)->needsRefresh(Age(30)))
            reads.push_back(loadView(store, tressaneKey, QStringLiteral("/api/tressane"), Age(30)));
        // Live data has no age test here, so it is requested on each pass over these two pages.
        if (page == DezPage::dashboard || page == DezPage::positions)
            reads.push_back(store->loadLive(DezLoadFlags{true, true}));
        if (page == DezPage::dashboard && store->resource(store->homeKey())->needsRefresh(Age(60)))
            reads.push_back(store->loadHome(DezLoadFlags{true, true}));
        if (page == DezPage::analytics) {
            // All-history analytics waits 120 s; otherwise a desktop gets 20 s, since analytics
            // there makes calendarPass true, and a phone without the calendar gets 60 s.
            const Age limit = store->analyticsAllHistory() ? Age(120) : calendarPass ? Age(20) : Age(60);
            if (store->resource(store->analyticsHistoryKey())->needsRefresh(limit))
                reads.push_back(store->loadAnalytics(true, true));
        } else if (calendarPass && store->resource(store->historyKey())->needsRefresh(Age(20))) {
            reads.push_back(store->loadHistory(true, true));
        }
        if (page != DezPage::bots && store->resource(QStringLiteral("bots"))->needsRefresh(Age(60)))
            reads.push_back(loadView(store, QStringLiteral("bots"), QStringLiteral("/api/bots"), Age(60)));

        // QCoro tasks start when they are called, so the reads already run side by side and this
        // loop only collects them. The try sits inside it so that one failure does not skip the
        // rest.
        for (auto &read : reads) {
            try {
                co_await std::move(read);
            } catch (const std::exception &) {
                // Server failures live in the views; anything else must not end the refresh.
            }
        }
        // The object or the store may have gone while the reads were awaited.
        if (!self || self->m_disposed)
            co_return;
        if (store && !store->disposed()) {
            // Analytics is tested before calendarPass, matching the choice of read above. Pages
            // without a case of their own are judged by the live view.
            QString judged = store->liveKey();
            if (page == DezPage::analytics)
                judged = store->analyticsHistoryKey();
            else if (page == DezPage::history || calendarPass)
                judged = store->historyKey();
            // Repeated errors give 60, 120, 240 and then 300 s, as 480 is cut to the limit; one
            // pass without an error returns to 30 s.
            if (store->resource(judged)->error())
                self->m_seconds = qBound(kShortestSeconds, self->m_seconds * 2, kLongestSeconds);
            else
                self->m_seconds = kShortestSeconds;
        }
    }
    ++self->m_passes;
    // Armed before the signal, so listeners to passEnded() already see the next wait. A preview
    // store comes here without reading anything.
    self->schedule();
    Q_EMIT self->passEnded();
}

} // namespace dez

#include "moc_shell_refresh.cpp"
