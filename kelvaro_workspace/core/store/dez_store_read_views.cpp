// The store's copies of its recent history and home views: on disk across restarts, and handed
// to the next store of the same member and account.
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/saved_read_views.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonDocument>

namespace dez {

namespace {

constexpr std::chrono::milliseconds kSavedAge = std::chrono::seconds(SavedReadViews::kMostAgeSeconds);
constexpr std::chrono::milliseconds kPresentationAge = std::chrono::seconds(300);

// A view the member may no longer see is never kept.
bool refusedView(const std::optional<DezApiError> &error)
{
    // No error, or another status such as 500, lets the view through: a failed reload keeps its
    // older data, and that data is still worth saving.
    if (!error)
        return false;
    const int status = error->status();
    return status == 401 || status == 402 || status == 403 || status == 409;
}

// A missing key or a value that is not an array counts as zero rows, so an odd answer only lowers
// the estimate.
qint64 rows(const QJsonObject &data, const QString &key)
{
    const QJsonValue value = data.value(key);
    return value.isArray() ? value.toArray().size() : 0;
}

// Everything is taken by value so that the coroutine frame owns it. A reference could dangle once
// the step that started the write has returned.
QCoro::Task<> writeViews(std::shared_ptr<SavedReadViews> saved, QString owner, QString account,
                         SavedReadViewList views, qint64 generation)
{
    try {
        auto writing = saved->write(owner, account, views, generation);
        co_await std::move(writing);
    } catch (...) {
        // Swallowed: the copies are a convenience, and the next changed view writes them again.
    }
}

// The default step of saveReadViews, so that the queue is given something callable even when the
// store may not write.
QCoro::Task<> nothingToWrite()
{
    co_return;
}

} // namespace

// Collects the views that are fresh enough, within a limit on their number and one on their total
// characters. A view that fails a check is passed over rather than ending the walk, so a smaller,
// older one can still fit behind a huge one.
SavedReadViewList DezStore::readViews(std::chrono::milliseconds maxAge) const
{
    SavedReadViewList taken;
    qint64 chars = 0;
    const QDateTime now = deviceNow();
    // The most recently asked resource is at the back, so walking backwards spends the limits on
    // the newest views first.
    for (auto entry = m_resources.rbegin(); entry != m_resources.rend(); ++entry) {
        if (taken.size() >= SavedReadViews::kMostViews)
            break;
        const QString &key = entry->first;
        const Resource &res = *entry->second;
        // The null test on m_loadedAt has to come before the age test that dereferences it. The
        // age limit is inclusive: at 300 seconds a view of 300000 ms is taken and one of 300001 ms
        // is not.
        if (!SavedReadViews::holds(key, m_accountId) || !res.m_loadedAt || !res.m_data || refusedView(res.m_error)
            || res.m_loadedAt->msecsTo(now) > maxAge.count())
            continue;
        // A huge history is skipped before the cost of encoding it.
        const qint64 estimate = (rows(*res.m_data, QStringLiteral("trades")) + rows(*res.m_data, QStringLiteral("transactions")))
            * SavedReadViews::kEstimatedCharsPerRow;
        if (estimate + chars > SavedReadViews::kMostTotalChars)
            continue;
        const QString text =
            QString::fromUtf8(QJsonDocument(SavedReadViews::keptData(*res.m_data)).toJson(QJsonDocument::Compact));
        // The estimate above covers two arrays only, so the real length is checked again. Lengths
        // are QString sizes, not bytes on disk.
        if (text.size() > SavedReadViews::kMostViewChars || chars + text.size() > SavedReadViews::kMostTotalChars)
            continue;
        taken.append({key, SavedReadView{*res.m_loadedAt, text}});
        chars += text.size();
    }
    return taken;
}

void DezStore::loadChangedView(const QString &key)
{
    if (m_savedViews && SavedReadViews::holds(key, m_accountId))
        saveReadViewsSoon();
}

// Starts or restarts one single-shot timer, so a burst of changes ends in one write.
void DezStore::saveReadViewsSoon()
{
    if (!m_savedViews || m_disposed)
        return;
    std::chrono::milliseconds delay = m_savedViewsDelay;
    if (m_lastLargeSave) {
        const std::chrono::milliseconds since(m_lastLargeSave->msecsTo(deviceNow()));
        // After a large write the wait is what remains of the interval, never below the normal
        // delay. With an interval of 120 s and 60 s gone it is 60 s; with 130 s gone the
        // difference is negative and the normal delay applies.
        delay = std::max(m_largeSavedViewsEvery - since, m_savedViewsDelay);
    }
    if (!m_saveTimer) {
        m_saveTimer = new QTimer(this);
        m_saveTimer->setSingleShot(true);
        // saveReadViews never fails: its queue swallows the write's failure.
        connect(m_saveTimer, &QTimer::timeout, this, [this] { startDetached(saveReadViews()); });
    }
    m_saveTimer->start(delay);
}

void DezStore::stopReadViewSaves()
{
    if (m_saveTimer)
        m_saveTimer->stop(); // a pending write is not made
}

// Runs from the timer or from a direct call, which replaces the waiting save because the timer is
// stopped first.
QCoro::Task<> DezStore::saveReadViews()
{
    if (m_saveTimer)
        m_saveTimer->stop();
    std::function<QCoro::Task<>()> step = nothingToWrite;
    const QString who = owner();
    if (m_savedViews && !m_disposed && m_signedIn && !who.isEmpty() && !m_accountId.isEmpty()) {
        // The views are taken now, not when the queue reaches the step, so they always match the
        // owner and account captured with them. An empty list is written too, which removes the
        // file.
        const SavedReadViewList views = readViews(kSavedAge);
        qint64 chars = 0;
        for (const auto &view : views)
            chars += view.second.text.size();
        if (chars > SavedReadViews::kLargeWriteChars)
            m_lastLargeSave = deviceNow();
        else
            m_lastLargeSave.reset();
        // Captures copies and not the store, so a later change of account cannot mix into this
        // write.
        step = [saved = m_savedViews, who, account = m_accountId, views, generation = m_savedViewsGeneration] {
            return writeViews(saved, who, account, views, generation);
        };
    }
    auto queued = m_savedViewsWrite.run<void>(std::move(step));
    co_await std::move(queued);
}

void DezStore::restoreSavedReadViews(const SavedReadViewSet &set)
{
    const QString who = owner();
    if (m_disposed || !m_signedIn || who.isEmpty() || m_accountId.isEmpty() || set.owner != who
        || set.account != m_accountId)
        return;
    bool filled = false;
    for (const auto &[key, view] : set.views) {
        if (!SavedReadViews::holds(key, m_accountId))
            continue;
        const std::shared_ptr<Resource> res = resource(key);
        // An error counts as an answer as well, so a refused view is not covered by an old copy.
        if (res->m_data || res->m_error)
            continue; // the server answered before the copy arrived
        QJsonObject data = SavedReadViews::keptData(view.data);
        data.insert(QStringLiteral("stale"), true);
        res->m_data = data;
        // The original load time is kept, so a restart does not make the view any younger when its
        // age is next checked.
        res->m_loadedAt = view.at;
        res->m_stale = true;
        filled = true;
    }
    if (filled)
        notify();
}

std::optional<ReadPresentationSnapshot> DezStore::captureReadPresentation() const
{
    const QString who = owner();
    if (who.isEmpty() || m_accountId.isEmpty())
        return std::nullopt;
    return ReadPresentationSnapshot{who, m_accountId, readViews(kPresentationAge), m_terminalViews.copyFor(who, m_accountId)};
}

// Writes over whatever the resources hold, unlike restoreSavedReadViews, so it belongs before the
// first load of the new store.
void DezStore::restoreReadPresentation(const ReadPresentationSnapshot &snapshot)
{
    const QString who = owner();
    if (!m_signedIn || who.isEmpty() || snapshot.owner != who || snapshot.account != m_accountId)
        return;
    const QDateTime now = deviceNow();
    for (const auto &[key, view] : snapshot.views) {
        // Age is checked again because time passes between capture and restore: 200 s at capture
        // plus 150 s of waiting is 350 s, and the view is dropped. msecsTo gives 0 for an invalid
        // time, which would pass as fresh without the first test.
        if (!view.at.isValid() || view.at.msecsTo(now) > kPresentationAge.count())
            continue;
        const std::shared_ptr<Resource> res = resource(key);
        QJsonObject data = object(QJsonDocument::fromJson(view.text.toUtf8()).object());
        data.insert(QStringLiteral("stale"), true);
        res->m_data = data;
        res->m_loadedAt = view.at;
        res->m_stale = true;
    }
    m_terminalViews.restoreFrom(snapshot.terminalViews, who, m_accountId);
    // No notification: the caller restores before it shows the store.
}

} // namespace dez
