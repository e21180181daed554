/*
 * Keeps downloaded chart history on disk as page files plus an index, within a byte quota. One
 * archive per folder is shared through a registry; writes go through a queue one after another,
 * while reads look up a page in memory and decode its file on a worker thread. A write filters out
 * candles already held, puts the page file in place and then rewrites the index. Pages are held
 * newest first, and gaps record stretches still to be downloaded, the front one being worked on.
 */
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"

#include "kelvaro_workspace/core/chart_data/bar.h"
#include "kelvaro_workspace/core/chart_data/chart_history.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "platform/app_folders.h"

#include <QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace dez {

const QString ChartArchiveFull::kSentence =
    QStringLiteral("Chart history storage is full. Your downloaded history is still available.");

ChartArchiveFull::ChartArchiveFull()
    : Failure(kSentence)
{
}

const QString ChartArchive::kInvalidPage = QStringLiteral("The chart history page is invalid.");
const QString ChartArchive::kIndexFile = QStringLiteral("index.json");

namespace {

const QString kCannotOpen = QStringLiteral("Chart history storage could not be opened.");
const QString kCannotWrite = QStringLiteral("Chart history could not be saved.");
const QString kCandles = QStringLiteral("candles");

const QRegularExpression &pageFilePattern()
{
    // The pattern covers the whole name, so a file name taken from the index cannot contain a path
    // separator and lead out of the archive's folder.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.json")));
    return pattern;
}

const QRegularExpression &sideFilePattern()
{
    // Has to match the ".tmp" suffix that writeReplacing gives its side files; with another
    // suffix, open() would leave them on the disk.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+|index)\\.json\\.tmp")));
    return pattern;
}

// Holds a strong reference to every acquired archive until forget() drops it. There is no lock, so
// acquire, forget and inUse belong on one thread.
QHash<QString, std::shared_ptr<ChartArchive>> &instances()
{
    static QHash<QString, std::shared_ptr<ChartArchive>> registry;
    return registry;
}

// Different spellings of one folder must give one key, such as "a/../b" and "b"; otherwise two
// archives would write the same index.
QString registryKey(const QString &directory)
{
    return QDir::cleanPath(QDir(directory).absolutePath());
}

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    if (replaceFile(path, path + QStringLiteral(".tmp"), bytes))
        throw StateError(kCannotWrite);
}

// The shortest text that reads back as the same double. Gap ends are compared with ==, so a
// rounded number would no longer match after a restart.
QByteArray numberText(double value)
{
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

// The descending order is relied on throughout: newest() reads the front, oldest() the back, and
// at() and before() take the first match.
bool byNewest(const ChartArchivePage &a, const ChartArchivePage &b)
{
    return a.last > b.last;
}

std::optional<ChartArchivePage> readPageEntry(const QJsonObject &entry)
{
    const QJsonValue file = entry.value(u"file");
    const auto first = number(entry.value(u"first"));
    const auto last = number(entry.value(u"last"));
    const QJsonValue count = entry.value(u"count");
    const QJsonValue bytes = entry.value(u"bytes");
    if (!file.isString() || !pageFilePattern().match(file.toString()).hasMatch() || !first || !last)
        return std::nullopt;
    if (!isJsonInteger(count) || count.toInteger() <= 0)
        return std::nullopt;
    // A negative size would let pages grow past the quota.
    if (!isJsonInteger(bytes) || bytes.toInteger() < 0)
        return std::nullopt;
    return ChartArchivePage{file.toString(), *first, *last, count.toInteger(), bytes.toInteger()};
}

// A missing, unreadable or damaged page gives nullopt, which callers of at() and before() cannot
// tell from having no page there. It works from the path alone because it runs on a worker thread.
std::optional<QJsonObject> decodePage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

QString ChartArchive::rootFolder()
{
    return QDir(AppFolders::temporary()).filePath(QStringLiteral("dez-chart-history"));
}

ChartArchive::ChartArchive(QString directory, qint64 quota)
    : m_directory(std::move(directory))
    , m_quota(quota)
{
}

QCoro::Task<std::shared_ptr<ChartArchive>> ChartArchive::acquire(QString directory, qint64 quota)
{
    const QString key = registryKey(directory);
    auto &entry = instances()[key];
    // The quota counts when the archive is created; a later call for the same folder gets the
    // existing archive with its first quota.
    if (!entry)
        entry.reset(new ChartArchive(key, quota));
    // The copy keeps the archive alive independently of the registry, whose entry reference
    // becomes invalid when the hash grows or the entry is removed.
    const std::shared_ptr<ChartArchive> archive = entry;
    // Opening reads one small index and lists one directory, so it runs once, right here.
    if (!archive->m_opened) {
        // Set before opening, so a failed attempt is not repeated: the stored exception is thrown
        // again on each call until forget() removes the entry.
        archive->m_opened = true;
        try {
            archive->open();
        } catch (...) {
            archive->m_openFailure = std::current_exception();
        }
    }
    if (archive->m_openFailure)
        std::rethrow_exception(archive->m_openFailure);
    co_return archive;
}

// Only the registry's reference goes. Holders and queued steps keep the old archive working, while
// the next acquire builds a new one from the files.
void ChartArchive::forget(const QString &directory)
{
    instances().remove(registryKey(directory));
}

bool ChartArchive::inUse(const QString &directory)
{
    const auto entry = instances().constFind(registryKey(directory));
    // The registry holds one reference of its own.
    return entry != instances().constEnd() && entry.value().use_count() > 1;
}

void ChartArchive::open()
{
    if (!QDir().mkpath(m_directory))
        throw StateError(kCannotOpen);
    const QDir dir(m_directory);

    // A missing or damaged index leaves this object empty. No page is then named, and the cleanup
    // at the end removes every page file.
    QJsonObject index;
    QFile file(dir.filePath(kIndexFile));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (doc.isObject())
            index = doc.object();
    }

    QSet<QString> named;
    if (number(index.value(u"format")) == 1.0) {
        const QJsonArray listed = index.value(u"pages").toArray();
        for (const QJsonValue &value : listed) {
            if (!value.isObject())
                continue;
            const auto page = readPageEntry(value.toObject());
            // A file listed twice would count twice against the quota; keep its first entry.
            if (!page || named.contains(page->file) || !QFileInfo(dir.filePath(page->file)).isFile())
                continue;
            named.insert(page->file);
            m_pages.append(*page);
        }
        std::stable_sort(m_pages.begin(), m_pages.end(), byNewest);
        // If one of five listed pages was dropped, four remain and the history no longer counts as
        // complete, even though the index says so.
        m_complete = index.value(u"complete") == QJsonValue(true) && m_pages.size() == listed.size();
        for (const QJsonObject &gap : objects(index.value(u"gaps"))) {
            const auto before = number(gap.value(u"before"));
            const auto until = number(gap.value(u"until"));
            // Drops gaps that are empty or reversed, since advanceGap needs an upper end above the
            // lower one. The listed order is kept because the front gap is the active one.
            if (before && until && *before > *until && *until > 0)
                m_gaps.append(ChartArchiveGap{*before, *until});
        }
    }

    // Pages no index names (a crash after a page was moved into place, or a lost index) and side
    // files of interrupted writes would otherwise stay on the disk uncounted by the quota.
    const QStringList files = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : files) {
        // Needs the finished set of names, so the cleanup has to come after the index has been
        // read.
        const bool orphanPage = pageFilePattern().match(name).hasMatch() && !named.contains(name);
        if (orphanPage || sideFilePattern().match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

void ChartArchive::writeIndex() const
{
    // Written by hand to keep the documented key order.
    QByteArray text = "{\"format\":1,\"complete\":";
    text += m_complete ? "true" : "false";
    text += ",\"pages\":[";
    for (qsizetype i = 0; i < m_pages.size(); ++i) {
        const ChartArchivePage &p = m_pages[i];
        if (i > 0)
            text += ',';
        // A file name is digits and ".json" only, so it needs no escaping.
        text += "{\"file\":\"" + p.file.toLatin1() + "\",\"first\":" + numberText(p.first)
              + ",\"last\":" + numberText(p.last) + ",\"count\":" + QByteArray::number(p.count)
              + ",\"bytes\":" + QByteArray::number(p.bytes) + '}';
    }
    text += "],\"gaps\":[";
    for (qsizetype i = 0; i < m_gaps.size(); ++i) {
        if (i > 0)
            text += ',';
        text += "{\"before\":" + numberText(m_gaps[i].before) + ",\"until\":" + numberText(m_gaps[i].until) + '}';
    }
    text += "]}";
    writeReplacing(QDir(m_directory).filePath(kIndexFile), text);
}

QString ChartArchive::pageName(double firstTime) const
{
    // Named after the first candle's whole second. Two pages can start within one second only
    // with fractional candle times; the later one takes the next free number so that it never
    // replaces a page the index still lists.
    double n = std::trunc(firstTime);
    // If 1000.json is listed with a first candle at 1000.2, a page starting at 1000.7 becomes
    // 1001.json. Past 2^53 adding 1 may leave a double unchanged, so the search stops there
    // instead of trying one name again.
    for (int tries = 0; tries < 1000; ++tries, n += 1) {
        const QString name = QString::number(n, 'f', 0) + QStringLiteral(".json");
        const bool taken =
            std::any_of(m_pages.begin(), m_pages.end(), [&name](const ChartArchivePage &p) { return p.file == name; });
        if (!taken)
            return name;
        if (n + 1 == n)
            break;
    }
    throw StateError(kCannotWrite);
}

void ChartArchive::advanceGap(std::optional<double> requestedBefore, std::optional<double> firstTime)
{
    // Does nothing unless the request began exactly at the front gap's upper end. A page without
    // candles also leaves the gap as it is.
    if (!requestedBefore || !firstTime || m_gaps.isEmpty() || m_gaps.front().before != *requestedBefore)
        return;
    // For a gap from 5000 down to 2000, a page starting at 3000 leaves 3000 down to 2000, and one
    // starting at 1500 closes it. A first time at or above 5000 drops the gap too.
    const ChartArchiveGap gap = m_gaps.takeFirst();
    // A page that stops short of the gap's lower end narrows it; one reaching that far closes it.
    if (*firstTime > gap.until && *firstTime < gap.before)
        m_gaps.prepend(ChartArchiveGap{*firstTime, gap.until});
}

QCoro::Task<int> ChartArchive::add(QJsonObject document, std::optional<double> requestedBefore)
{
    // The step may run long after this call, so it holds its own copies and a reference that keeps
    // the archive alive. It hands them on by value, so the running task does not depend on the
    // lambda.
    auto self = shared_from_this();
    std::function<QCoro::Task<int>()> step = [self, document, requestedBefore] {
        return store(self, document, requestedBefore);
    };
    auto queued = m_chain.run<int>(std::move(step));
    co_return co_await std::move(queued);
}

QCoro::Task<> ChartArchive::seed(QJsonObject document)
{
    auto self = shared_from_this();
    std::function<QCoro::Task<>()> step = [self, document] { return seedStep(self, document); };
    auto queued = m_chain.run<void>(std::move(step));
    co_await std::move(queued);
}

QCoro::Task<> ChartArchive::finish(std::optional<double> before)
{
    // Queued like the writes, so it follows the work queued before it and the index has one writer.
    auto self = shared_from_this();
    std::function<QCoro::Task<>()> step = [self, before] { return finishStep(self, before); };
    auto queued = m_chain.run<void>(std::move(step));
    co_await std::move(queued);
}

QCoro::Task<int> ChartArchive::store(std::shared_ptr<ChartArchive> self, QJsonObject document,
                                     std::optional<double> requestedBefore)
{
    // Everything is checked before anything changes: one unreadable candle or too many candles
    // reject the whole document, with files, pages and gaps untouched.
    const QList<QJsonObject> candles = objects(document.value(kCandles));
    if (candles.size() > kMostCandlesPerPage)
        throw FormatError(kInvalidPage);
    std::vector<double> times;
    times.reserve(size_t(candles.size()));
    for (const QJsonObject &candle : candles) {
        const auto bar = Bar::read(candle);
        if (!bar)
            throw FormatError(kInvalidPage);
        times.push_back(bar->time);
    }

    // For an empty archive the bounds are infinity and -1, so no time falls between them and
    // nothing is taken as already stored.
    const double oldest = self->oldest().value_or(std::numeric_limits<double>::infinity());
    const double newest = self->newest().value_or(-1);
    std::optional<ChartArchiveGap> activeGap;
    if (requestedBefore && !self->m_gaps.isEmpty() && self->m_gaps.front().before == *requestedBefore)
        activeGap = self->m_gaps.front();
    const auto stored = [&self](double t) {
        return std::any_of(self->m_pages.begin(), self->m_pages.end(),
                           [t](const ChartArchivePage &p) { return p.first <= t && t <= p.last; });
    };

    std::vector<qsizetype> kept;
    for (size_t i = 0; i < times.size(); ++i) {
        const double t = times[i];
        if (oldest <= t && t <= newest && stored(t))
            continue;
        // Below the gap's lower end lies history from earlier downloads. With a gap from 5000 down
        // to 2000, times 1500, 2000 and 2500 leave only 2500.
        if (activeGap && t <= activeGap->until)
            continue;
        // Compares with the last kept candle, not the previous one: 10, 30, 20, 30, 40 gives 10,
        // 30, 40. This makes the first and last kept times the true range of the page.
        if (!kept.empty() && !(t > times[size_t(kept.back())]))
            continue; // a page keeps its candles in rising time
        kept.push_back(qsizetype(i));
    }
    // The document's first time, not the first kept one, tells how far back the download reached.
    // In the example above 1500 closes the gap, while 2500 would leave it open down to 2000.
    const std::optional<double> firstTime = times.empty() ? std::nullopt : std::optional<double>(times.front());
    if (kept.empty()) {
        // Nothing new to store can still mean progress: a page of known candles may narrow or
        // close the gap, and the index has to record that.
        self->advanceGap(requestedBefore, firstTime);
        self->writeIndex();
        co_return 0;
    }

    QJsonObject page = document;
    QJsonArray keptCandles;
    for (const qsizetype i : kept)
        keptCandles.append(candles[i]);
    page.insert(kCandles, keptCandles);
    for (const QString &key : {QStringLiteral("e200"), QStringLiteral("e69"), QStringLiteral("rsi")}) {
        const QJsonValue series = document.value(key);
        if (!series.isArray())
            continue;
        // Series are cut by the same candle indexes, so value and candle stay paired; a series
        // that is too short is filled with null. Other keys, such as overlays, go into the page
        // whole.
        const QJsonArray values = series.toArray();
        QJsonArray keptValues;
        for (const qsizetype i : kept)
            keptValues.append(i < values.size() ? values.at(i) : QJsonValue(QJsonValue::Null));
        page.insert(key, keptValues);
    }

    // The worker gets its own copy of the page. While this step waits, reads may run, but the
    // queue holds back other writes, so the kept indexes and the page list still fit together
    // afterwards.
    auto encoding = QtConcurrent::run([page] { return QJsonDocument(page).toJson(QJsonDocument::Compact); });
    const QByteArray text = co_await encoding;
    const qint64 size = text.size();
    // Subtracting avoids an overflow that size + bytes() could hit when bytes() is at its largest
    // value. The test precedes the write, so a full archive keeps its files, pages and gaps.
    if (size > self->m_quota - self->bytes())
        throw ChartArchiveFull();

    const double first = times[size_t(kept.front())];
    const double last = times[size_t(kept.back())];
    const QString name = self->pageName(first);
    // The page file goes first and the index last. A crash in between leaves a file no index
    // names, which open() removes, and not an index entry without its page.
    writeReplacing(QDir(self->m_directory).filePath(name), text);
    self->m_pages.append(ChartArchivePage{name, first, last, qint64(kept.size()), size});
    std::stable_sort(self->m_pages.begin(), self->m_pages.end(), byNewest);
    self->advanceGap(requestedBefore, firstTime);
    self->writeIndex();
    co_return int(kept.size());
}

// Calls store directly because it already runs as a queued step; going through add() would queue
// work behind the very step that waits for it.
QCoro::Task<> ChartArchive::seedStep(std::shared_ptr<ChartArchive> self, QJsonObject document)
{
    const QList<Bar> bars = chartBars(document);
    if (bars.isEmpty())
        co_return;
    // Has to be read before storing, which moves newest() to the seed's own end and would hide the
    // gap.
    const std::optional<double> newestBefore = self->newest();
    auto storing = store(self, document, std::nullopt);
    co_await std::move(storing);
    // With stored history up to 5000 and a seed starting at 8000, the gap runs from 8000 down to
    // 5000. It goes to the front, so the newest gap is filled first.
    if (newestBefore && bars.front().time > *newestBefore) {
        self->m_gaps.prepend(ChartArchiveGap{bars.front().time, *newestBefore});
        self->writeIndex();
    }
}

QCoro::Task<> ChartArchive::finishStep(std::shared_ptr<ChartArchive> self, std::optional<double> before)
{
    // Reaching the end of the available data inside the active gap closes that gap alone. In any
    // other case there is nothing older to fetch, and the history is marked complete.
    if (before && !self->m_gaps.isEmpty() && self->m_gaps.front().before == *before)
        self->m_gaps.removeFirst();
    else
        self->m_complete = true;
    self->writeIndex();
    co_return;
}

// Gives nullopt for a time between pages: with pages 1000 to 2000 and 3000 to 4000, 2500 finds
// nothing.
QCoro::Task<std::optional<QJsonObject>> ChartArchive::at(double time) const
{
    const auto page = std::find_if(m_pages.begin(), m_pages.end(),
                                   [time](const ChartArchivePage &p) { return p.first <= time && time <= p.last; });
    if (page == m_pages.end())
        co_return std::nullopt;
    auto reading = read(*page);
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QJsonObject>> ChartArchive::before(double time) const
{
    // Takes the newest page that starts before the time, so the page can also hold candles at or
    // after it. With pages 1000 to 2000 and 3000 to 4000, 3500 gives the second and 3000 the
    // first.
    const auto page =
        std::find_if(m_pages.begin(), m_pages.end(), [time](const ChartArchivePage &p) { return p.first < time; });
    if (page == m_pages.end())
        co_return std::nullopt;
    auto reading = read(*page);
    co_return co_await std::move(reading);
}

// Takes the page entry by value because a write may reorder the page list while the file is being
// decoded.
QCoro::Task<std::optional<QJsonObject>> ChartArchive::read(ChartArchivePage page) const
{
    const QString path = QDir(m_directory).filePath(page.file);
    // Read and decoded off the UI thread: a page may hold 10,000 candles with their overlays.
    auto decoding = QtConcurrent::run([path] { return decodePage(path); });
    co_return co_await decoding;
}

std::optional<double> ChartArchive::oldest() const
{
    if (m_pages.isEmpty())
        return std::nullopt;
    return m_pages.back().first;
}

std::optional<double> ChartArchive::newest() const
{
    if (m_pages.isEmpty())
        return std::nullopt;
    return m_pages.front().last;
}

// The stored mark says that the oldest end was reached and survives a later seed. A gap opened by
// that seed makes the answer false until it is closed.
bool ChartArchive::complete() const
{
    return m_complete && m_gaps.isEmpty();
}

qint64 ChartArchive::bytes() const
{
    // A damaged index may record sizes that no sum holds: the count stops at the largest size,
    // which is over any quota, rather than wrapping round to room for more.
    qint64 total = 0;
    // Sizes below zero are refused when the index is read, so the subtraction from the maximum
    // cannot overflow.
    for (const ChartArchivePage &p : m_pages)
        total = p.bytes > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max()
                                                                      : total + p.bytes;
    return total;
}

} // namespace dez
