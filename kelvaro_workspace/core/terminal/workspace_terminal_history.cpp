// The terminal page's history archive: the archive of the chart shown, its background download
// page by page back in time, and older pages brought onto the screen.
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace dez {

namespace {

const QString kHistoryChartPath = QStringLiteral("/api/mobile/chart");
constexpr int kMostMergedCandles = 30000;

// The compact JSON text of one value (a map keeps the order the caller writes it in).
QString compactValue(const QJsonValue &value)
{
    const QByteArray text = QJsonDocument(QJsonArray{value.isUndefined() ? QJsonValue(QJsonValue::Null) : value})
                                .toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

bool historyDenied(int status)
{
    return status == 401 || status == 402 || status == 403;
}

} // namespace

const QString TerminalPageState::kPageDownloading =
    QStringLiteral("This history page is downloading. Try again in a moment.");
const QString TerminalPageState::kHistoryNotice = QStringLiteral("terminal-history");

int TerminalPageState::historyRetrySeconds(int failuresBefore)
{
    return std::min(30 * (1 << std::clamp(failuresBefore, 0, 4)), 300);
}

QString TerminalPageState::archiveKey()
{
    // Key order matters: the text is hashed as written.
    QStringList entries;
    auto add = [&entries, this](const QString &key) {
        entries.append(compactValue(QJsonValue(key)) + u':' + compactValue(m_prefs.value(key)));
    };
    for (const char *family : {"kelvaro", "velmora", "strategy"})
        add(QString::fromLatin1(family));
    for (const char *family : {"darevid", "toolkit", "oscillator", "sideway"}) {
        const QString key = QString::fromLatin1(family);
        add(key);
        add(key + QStringLiteral("OnChart"));
        add(key + QStringLiteral("Enabled"));
    }
    add(QStringLiteral("kelvaroEnabled"));
    add(QStringLiteral("velmoraEnabled"));
    const bool dark = m_store && m_store->dark();
    entries.append(QStringLiteral("\"theme\":") + compactValue(QJsonValue(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
    const QString studies = u'{' + entries.join(u',') + u'}';
    const QString text = (m_store ? m_store->owner() : QString()) + u':' + cacheKey() + u':' + studies;
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject TerminalPageState::historyBody(double before) const
{
    QJsonObject body = calculationPrefs();
    body.insert(QStringLiteral("instrument"), m_instrument);
    body.insert(QStringLiteral("timeframe"), m_timeframe);
    body.insert(QStringLiteral("historical"), true);
    body.insert(QStringLiteral("before"), qint64(std::floor(before)));
    body.insert(QStringLiteral("theme"), m_store && m_store->dark() ? QStringLiteral("dark") : QStringLiteral("light"));
    return body;
}

std::optional<double> TerminalPageState::historyTarget() const
{
    if (!m_archive)
        return std::nullopt;
    // The index keeps its gaps newest first: the first gap to close is the newest.
    if (!m_archive->gaps().isEmpty())
        return m_archive->gaps().first().before;
    return m_archive->oldest();
}

namespace {
// The name prefix of archive folders set aside for removal.
const QString kArchiveTrash = QStringLiteral(".removing-");
} // namespace

QThreadPool *TerminalPageState::archiveCleaner()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool; // lives as long as the process, so no removal is cut short
        made->setMaxThreadCount(1);
        return made;
    }();
    return pool;
}

void TerminalPageState::cleanArchives(const QString &keep)
{
    QDir root(ChartArchive::rootFolder());
    // Links are neither listed nor followed: only real directories of the archive folder go.
    QFileInfoList others = root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | QDir::Hidden);
    others.removeIf([&keep](const QFileInfo &info) { return info.fileName() == keep; });
    QStringList doomed;
    // Folders set aside by an earlier clean-up that did not end (the program quit meanwhile).
    others.removeIf([&doomed](const QFileInfo &info) {
        if (!info.fileName().startsWith(kArchiveTrash))
            return false;
        doomed.append(info.absoluteFilePath());
        return true;
    });
    std::sort(others.begin(), others.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (qsizetype i = 1; i < others.size(); ++i) {
        const QString path = others[i].absoluteFilePath();
        // Another page shows this chart: its archive stays until that page lets it go.
        if (ChartArchive::inUse(path))
            continue;
        // Renamed aside at once, so no page opens it again while the worker removes it; a folder
        // that cannot be renamed stays for the next clean-up.
        const QString aside = root.filePath(kArchiveTrash + QUuid::createUuid().toString(QUuid::WithoutBraces));
        ChartArchive::forget(path);
        if (root.rename(path, aside))
            doomed.append(aside);
    }
    if (doomed.isEmpty())
        return;
    // Removing reads and deletes every page of the folder, up to 512 MiB: never on the UI thread.
    archiveCleaner()->start([doomed] {
        for (const QString &path : doomed)
            QDir(path).removeRecursively(); // removes links inside, never what they point to
    });
}

QCoro::Task<> TerminalPageState::prepareArchive(QJsonObject chart)
{
    return runPrepareArchive(QPointer<TerminalPageState>(this), std::move(chart));
}

QCoro::Task<> TerminalPageState::runPrepareArchive(QPointer<TerminalPageState> self, QJsonObject chart)
{
    if (!self || self->m_closed || self->m_replay)
        co_return;
    const QString key = self->archiveKey();
    if (!self->m_archive || self->m_archiveKey != key) {
        const qint64 generation = ++self->m_archiveGeneration;
        self->m_historySyncing = false;
        std::shared_ptr<ChartArchive> archive;
        try {
            const QString root = ChartArchive::rootFolder();
            if (!QDir().mkpath(root))
                co_return; // no archive on this device: the chart works without one
            auto opening = ChartArchive::acquire(QDir(root).filePath(key));
            archive = co_await std::move(opening);
        } catch (const Failure &) {
            co_return; // a temporary folder that cannot be used: the chart works without its archive
        }
        if (!self || self->m_closed || self->m_archiveGeneration != generation || !self->m_active)
            co_return;
        self->cleanArchives(key);
        try {
            co_await archive->seed(chart);
        } catch (const Failure &) {
            co_return; // a seed that could not be written: the next answer tries again
        }
        if (!self || self->m_closed || self->m_archiveGeneration != generation)
            co_return;
        self->m_archive = archive;
        self->m_archiveKey = key;
    }
    TerminalPageState &s = *self;
    if (s.m_historySyncing || s.m_historyStopped || s.m_archive->complete())
        co_return;
    if (!s.m_historyRetryAt || *s.m_historyRetryAt <= deviceNow()) {
        // The sync reports its own failures to the member.
        startDetached(s.syncHistory());
    }
}

QCoro::Task<> TerminalPageState::syncHistory()
{
    return runSyncHistory(QPointer<TerminalPageState>(this));
}

void TerminalPageState::historyFailed(qint64 generation, const Failure &failure)
{
    if (m_closed || m_archiveGeneration != generation)
        return;
    if (dynamic_cast<const ChartArchiveFull *>(&failure)) {
        m_historyStopped = true;
        redraw();
        Q_EMIT notice(kHistoryNotice, failure.sentence(), ChartAlertAnnouncer::kNoticeMs);
        return;
    }
    if (const auto *api = dynamic_cast<const DezApiError *>(&failure); api && historyDenied(api->status())) {
        denyChartAccess(api->status());
        return;
    }
    const int seconds = historyRetrySeconds(m_historyFailures);
    ++m_historyFailures;
    m_historyRetryAt = deviceNow().addSecs(seconds);
    Q_EMIT notice(kHistoryNotice, QStringLiteral("History paused \u00B7 retrying in ") + QString::number(seconds)
                                      + QStringLiteral(" seconds. ") + failure.sentence(),
                  ChartAlertAnnouncer::kNoticeMs);
}

QCoro::Task<> TerminalPageState::runSyncHistory(QPointer<TerminalPageState> self)
{
    if (!self || self->m_closed || !self->m_archive || !self->m_store || self->m_store->preview()
        || self->m_historySyncing)
        co_return;
    if (self->m_archive->complete() && self->m_archive->gaps().isEmpty())
        co_return;
    const qint64 generation = self->m_archiveGeneration;
    const std::shared_ptr<ChartArchive> archive = self->m_archive;
    QPointer<DezStore> store = self->m_store;
    self->m_historySyncing = true;
    self->redraw();
    auto stillGoing = [&self, generation] {
        return self && !self->m_closed && self->m_active && !self->m_covered
            && self->m_archiveGeneration == generation && !self->m_historyStopped;
    };
    try {
        while (stillGoing()) {
            if (self->m_loading || self->m_olderLoading || self->m_historyRequestActive) {
                co_await QCoro::sleepFor(std::chrono::milliseconds(self->m_timing.historyPollMs));
                continue;
            }
            const std::optional<double> target = self->historyTarget();
            if (!target)
                break;
            if (*target <= 1) {
                co_await archive->finish();
                break;
            }
            const QJsonObject body = self->historyBody(*target);
            self->m_historyRequestActive = true;
            QJsonObject page;
            try {
                page = co_await store->api()->post(kHistoryChartPath, body);
            } catch (...) {
                if (self)
                    self->m_historyRequestActive = false;
                throw;
            }
            if (!self)
                co_return;
            self->m_historyRequestActive = false;
            if (!stillGoing() || !store)
                break;
            const int stored = co_await archive->add(page, *target);
            if (!self || self->m_closed || self->m_archiveGeneration != generation)
                co_return;
            if (stored == 0 && self->historyTarget() == target) {
                // The server had nothing before the target: close that gap (or end the history)
                // instead of asking for the same page again.
                co_await archive->finish(*target);
                if (!self || self->m_archiveGeneration != generation)
                    co_return;
                self->redraw();
                if (archive->complete() && archive->gaps().isEmpty())
                    break;
            }
            self->m_historyFailures = 0;
            self->m_historyRetryAt.reset();
            self->redraw();
            if (archive->complete() && archive->gaps().isEmpty())
                break;
            co_await QCoro::sleepFor(std::chrono::milliseconds(self->m_timing.historyPageGapMs));
        }
    } catch (const Failure &failure) {
        if (self)
            self->historyFailed(generation, failure);
    }
    if (self && !self->m_closed && self->m_archiveGeneration == generation) {
        self->m_historySyncing = false;
        self->redraw();
    }
}

QCoro::Task<> TerminalPageState::older()
{
    return runOlder(QPointer<TerminalPageState>(this));
}

QCoro::Task<> TerminalPageState::runOlder(QPointer<TerminalPageState> self)
{
    if (!self || self->m_closed || !self->m_store || self->m_loading || self->m_olderLoading || self->m_olderExhausted
        || self->m_store->preview() || !self->m_active)
        co_return;
    const QList<Bar> shown = chartBars(self->m_chart);
    if (shown.isEmpty())
        co_return;
    TerminalPageState *s = self.data();
    QPointer<DezStore> store = s->m_store;
    s->m_refreshTimer.stop();
    const qint64 generation = ++s->m_loadGeneration;
    const QString key = s->cacheKey();
    s->m_olderLoading = true;
    s->m_error.reset();
    s->redraw();
    auto current = [&self, generation, &key] {
        return self && !self->m_closed && self->m_loadGeneration == generation && self->cacheKey() == key;
    };

    const double first = shown.first().time;
    // The raw time of the first candle: the archive and the server speak unsnapped daily times.
    const QList<QJsonObject> rawCandles = objects(s->m_chart.value(u"candles"));
    double firstRaw = first;
    for (const QJsonObject &candle : rawCandles) {
        if (const std::optional<double> time = number(candle.value(u"time")))
            firstRaw = std::min(firstRaw, *time);
    }
    try {
        std::optional<QJsonObject> page;
        const std::shared_ptr<ChartArchive> archive = s->m_archive;
        if (archive)
            page = co_await archive->before(firstRaw);
        if (!self)
            co_return;
        if (!page) {
            if (self->m_historyRequestActive) {
                Q_EMIT self->notice(kHistoryNotice, kPageDownloading, ChartAlertAnnouncer::kNoticeMs);
            } else if (firstRaw <= 1) {
                self->m_olderExhausted = true;
                self->redraw();
            } else {
                QJsonObject answer = co_await store->api()->post(kHistoryChartPath, self->historyBody(firstRaw));
                if (!self)
                    co_return;
                if (archive)
                    co_await archive->add(answer, std::nullopt);
                if (!self)
                    co_return;
                page = answer;
            }
        }
        if (page && current()) {
            int olderCandles = 0;
            for (const Bar &bar : chartBars(*page))
                olderCandles += bar.time < first ? 1 : 0;
            const QJsonObject merged = mergeChartHistory(*page, self->m_chart, true);
            const qsizetype dropped = shown.size() + olderCandles - chartBars(merged).size();
            self->m_olderExhausted = olderCandles == 0;
            self->replaceChart(merged);
            if (dropped > 0) {
                // The newest candles were cut: the painted chart stays on the candles it showed.
                self->m_browsingHistory = !self->nativeIdentity().has_value();
                self->m_rightOffset = std::clamp(self->m_rightOffset - double(dropped), 0.0, double(kMostMergedCandles));
            }
            self->rememberChart(key, merged);
            self->redraw();
        }
    } catch (const Failure &failure) {
        if (self && !self->m_closed && self->m_loadGeneration == generation) {
            self->m_error = failure.sentence();
            self->redraw();
        }
    }
    if (!self || self->m_closed)
        co_return;
    self->m_olderLoading = false;
    self->redraw();
    if (self->m_loadGeneration == generation && self->m_active && !self->m_browsingHistory)
        self->armRefresh(self->m_refreshSeconds * 1000);
}

} // namespace dez
