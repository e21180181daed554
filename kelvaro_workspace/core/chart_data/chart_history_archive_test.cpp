/*
 * Drives the chart archive against real temporary folders and checks both what it reports and
 * which files it leaves behind. runTask finishes a coroutine before the next step, so the steps
 * inside a test are strictly ordered. Archives are registered per process, so Folder removes its
 * registry entry when a test ends, and reopen() removes it earlier to force a fresh read from
 * disk. Tests of opening plant index.json and page files before the first acquire; the others go
 * through add, seed and finish.
 */
#include "kelvaro_workspace/core/chart_data/chart_history_archive.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/routes/chart_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace dez;
using testing::chartCandle;
using testing::chartDocument;
using testing::runTask;

namespace {
// Multiplies instead of summing, so rounding cannot build up over 10000 entries. The last time is
// from + (count - 1) * step: steps(6000, 3) gives 6000, 6060, 6120.
QList<double> steps(double from, int count, double step = 60)
{
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times.append(from + i * step);
    return times;
}

// An absent document gives an empty list, so comparing a missing page with expected times fails
// the test instead of reading an empty optional.
QList<double> candleTimes(const std::optional<QJsonObject> &doc)
{
    QList<double> times;
    if (doc) {
        for (const auto &c : objects(doc->value(u"candles")))
            times.append(c.value(u"time").toDouble());
    }
    return times;
}

// A file that cannot be opened or parsed gives an empty object, which is why a caller can test
// isEmpty() to learn whether a usable index exists.
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Writes straight into place, without a side file, to plant the states an archive must cope with.
// The file closes on return, so the whole text is on disk before an archive looks at it.
void writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Sorted by name, so two listings compare equal whenever the same files are present. Side files
// show up too, since their names end in ".tmp" and do not begin with a dot.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

// One archive directory per test; the registry forgets it afterwards.
struct Folder {
    // Must stay declared before path, whose initialiser uses it. It is also destroyed after the
    // destructor body, so the registry entry is gone before the directory is deleted. The "chart"
    // folder itself is not made here: acquire has to do it, or a test that plants files first.
    QTemporaryDir root;
    QString path = QDir(root.path()).filePath(QStringLiteral("chart"));
    ~Folder() { ChartArchive::forget(path); }
    std::shared_ptr<ChartArchive> acquire(qint64 quota = ChartArchive::kQuota)
    {
        return runTask(ChartArchive::acquire(path, quota));
    }
    // As a new run of the program would find it.
    std::shared_ptr<ChartArchive> reopen()
    {
        // Without this, acquire would hand back the object the test still holds, and the test
        // would compare memory with itself. The older pointer stays usable, so the two states can
        // be compared. The new archive gets the default quota.
        ChartArchive::forget(path);
        return acquire();
    }
    QString file(const QString &name) const { return QDir(path).filePath(name); }
};

// Gives the sentence of the failure, or a null string when the task succeeds, so an unexpected
// success also fails the comparison. Exceptions that are not a Failure pass through to the test.
QString failureOf(QCoro::Task<int> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &f) {
        return f.sentence();
    }
    return {};
}
} // namespace

// Qt Test runs each private slot as a test. A slot with a partner ending in _data runs once per
// row of it, and each run builds its own folder.
class ChartHistoryArchiveTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void oneArchivePerDirectoryReadsItsIndexOnce()
    {
        Folder folder;
        auto archive = folder.acquire();
        QCOMPARE(runTask(archive->add(chartDocument({1000, 1060}, 5))), 2);
        QVERIFY(!readJson(folder.file("index.json")).isEmpty());
        // Another writer's index is not read again by the open archive.
        writeText(folder.file("index.json"), R"({"format":1,"complete":true,"pages":[],"gaps":[]})");
        // Another spelling of the same directory, ".../chart/../chart", has to lead to the same
        // registry entry. Otherwise two archives would write to one folder.
        auto again = runTask(ChartArchive::acquire(folder.path + QStringLiteral("/../chart")));
        QCOMPARE(again.get(), archive.get());
        QCOMPARE(again->pages().size(), 1);
        QVERIFY(!again->complete());
    }

    void openingKeepsOnlyWhatTheIndexVouchesFor_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<int>("pages");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<int>("gaps");
        // The planted 1000.json is 14 bytes long while the entry says 10. The sound row still
        // expects the page, so opening takes the size from the index and does not measure the
        // file.
        const QByteArray page = R"({"file":"1000.json","first":1000,"last":1060,"count":2,"bytes":10})";
        // The index claims to be complete, yet complete() must be false while the gap from 2000 to
        // 9000 is listed.
        QTest::newRow("sound") << QByteArray(R"({"format":1,"complete":true,"pages":[)" + page
                                             + R"(],"gaps":[{"before":9000,"until":2000}]})")
                               << 1 << false << 1;
        QTest::newRow("complete, no gaps")
            << QByteArray(R"({"format":1,"complete":true,"pages":[)" + page + R"(],"gaps":[]})") << 1 << true << 0;
        QTest::newRow("another format") << QByteArray(R"({"format":2,"complete":true,"pages":[)" + page + "]}")
                                        << 0 << false << 0;
        QTest::newRow("damaged") << QByteArray(R"({"format":1,"pages":[)") << 0 << false << 0;
        // 5000.json is not planted. The page that exists survives, but the claim of completeness
        // must be dropped, since a stretch of history is now lost.
        QTest::newRow("listed page is missing")
            << QByteArray(R"({"format":1,"complete":true,"pages":[)" + page
                          + R"(,{"file":"5000.json","first":5000,"last":5060,"count":2,"bytes":10}]})")
            << 1 << false << 0;
        // A name with a directory part would lead outside the archive folder. The entry is
        // refused, which leaves the planted 1000.json unlisted and therefore removed.
        QTest::newRow("a path instead of a name")
            << QByteArray(R"({"format":1,"complete":true,"pages":[{"file":"../1000.json","first":1000,"last":1060,"count":2,"bytes":10}]})")
            << 0 << false << 0;
        // Both entries name a file that exists, so only the numbers can disqualify them: a count
        // of 0 in the first, 1.5 bytes in the second.
        QTest::newRow("count zero, fractional bytes")
            << QByteArray(R"({"format":1,"pages":[{"file":"1000.json","first":1000,"last":1060,"count":0,"bytes":10},)"
                          R"({"file":"1000.json","first":1000,"last":1060,"count":2,"bytes":1.5}]})")
            << 0 << false << 0;
        // Only 90/80 survives. 10/20 has its upper end below its lower one, 30/0 has no positive
        // lower end, and "9" is text, not a number.
        QTest::newRow("bad gaps are skipped")
            << QByteArray(R"({"format":1,"pages":[)" + page
                          + R"(],"gaps":[{"before":10,"until":20},{"before":30,"until":0},{"before":"9","until":1},{"before":90,"until":80}]})")
            << 1 << false << 1;
    }
    void openingKeepsOnlyWhatTheIndexVouchesFor()
    {
        QFETCH(QByteArray, index);
        QFETCH(int, pages);
        QFETCH(bool, complete);
        QFETCH(int, gaps);
        Folder folder;
        // Made by hand because the files must be in place before the first acquire, which is when
        // the index is read.
        QDir().mkpath(folder.path);
        writeText(folder.file("1000.json"), R"({"candles":[]})");
        writeText(folder.file("index.json"), index);
        auto archive = folder.acquire();
        QCOMPARE(archive->pages().size(), pages);
        QCOMPARE(archive->complete(), complete);
        QCOMPARE(archive->gaps().size(), gaps);
        // A page the index does not vouch for is removed, so it cannot grow past the quota unseen.
        QCOMPARE(QFile::exists(folder.file("1000.json")), pages == 1);
    }

    // In many regular expressions "$" also matches just before a final line break, so a loosely
    // anchored name check would accept this one. The file exists under exactly that name, so the
    // entry cannot be refused merely because its page is missing.
    void aNameWithATrailingLineBreakIsNoPage()
    {
        Folder folder;
        QDir().mkpath(folder.path);
        writeText(folder.file("1000.json\n"), R"({"candles":[]})");
        writeText(folder.file("index.json"),
                  R"({"format":1,"complete":true,"pages":[{"file":"1000.json\n","first":1000,"last":1060,"count":2,"bytes":10}],"gaps":[]})");
        auto archive = folder.acquire();
        QCOMPARE(archive->pages().size(), 0);
        QVERIFY(!archive->complete());
    }

    void pageLimits()
    {
        Folder folder;
        auto archive = folder.acquire();
        QCOMPARE(runTask(archive->add(chartDocument(steps(60, 10000), 5))), 10000);
        // One candle over the limit. The times start at 1200060, well after the first page's last
        // candle at 600000, so the refusal comes from the size and not from overlap.
        QCOMPARE(failureOf(archive->add(chartDocument(steps(60 + 60 * 20000, 10001), 5))), ChartArchive::kInvalidPage);

        // Two sound candles followed by one that lacks most of its fields. The whole document is
        // refused: the sound ones are not stored either, and the folder listing stays the same.
        QJsonObject broken = chartDocument({2000000, 2000060}, 5);
        QJsonArray candles = broken.value(u"candles").toArray();
        candles.append(QJsonObject{{"time", 2000120}, {"open", 1}}); // not a candle
        broken.insert("candles", candles);
        const QStringList before = filesIn(folder.path);
        QCOMPARE(failureOf(archive->add(broken)), ChartArchive::kInvalidPage);
        QCOMPARE(filesIn(folder.path), before);
        QCOMPARE(archive->pages().size(), 1);
    }

    void onlyNewRisingCandlesAreStored()
    {
        Folder folder;
        auto archive = folder.acquire();
        // 150 does not rise above the 200 before it, so it is dropped and three candles remain.
        const QJsonObject answer = chartDocument({100, 200, 150, 300}, 5);
        QCOMPARE(runTask(archive->add(answer)), 3);
        // No candle has the time 150, yet the page is found because 150 lies between its first and
        // last times, 100 and 300.
        QCOMPARE(candleTimes(runTask(archive->at(150))), (QList<double>{100, 200, 300}));
        QCOMPARE(runTask(archive->add(answer)), 0); // the same answer again adds nothing
        QCOMPARE(archive->pages().size(), 1);
        QCOMPARE(filesIn(folder.path), (QStringList{"100.json", "index.json"}));
    }

    void pagesAreNamedAfterTheirFirstWholeSecond()
    {
        Folder folder;
        auto archive = folder.acquire();
        // 1000.5 is cut down to 1000 for the file name, while the page keeps its exact times.
        runTask(archive->add(chartDocument({1000.5, 1000.7}, 5)));
        QCOMPARE(archive->pages().front().file, QStringLiteral("1000.json"));
        // A second page starting in the same second must not replace the first.
        runTask(archive->add(chartDocument({1000.2, 1000.3}, 6)));
        QCOMPARE(archive->pages().size(), 2);
        // Both pages share the whole second 1000, so lookups must use the exact ranges, 1000.5 to
        // 1000.7 and 1000.2 to 1000.3, and not the file names.
        QCOMPARE(candleTimes(runTask(archive->at(1000.6))), (QList<double>{1000.5, 1000.7}));
        QCOMPARE(candleTimes(runTask(archive->at(1000.25))), (QList<double>{1000.2, 1000.3}));
    }

    void readsBackExactlyWhatItWrote()
    {
        Folder folder;
        auto archive = folder.acquire();
        runTask(archive->add(chartDocument(steps(6000, 3), 5)));

        QJsonObject answer = chartDocument({5880, 5940, 6000}, 7); // 6000 is stored already
        // Dropping the candle at 6000 removes the third position from the lists that run alongside
        // the candles. This one has only two entries, so it must come back unchanged, as must the
        // text under "e200" and the one-entry overlays list.
        answer.insert("rsi", QJsonArray{41.5, 42});                 // shorter than the candles
        answer.insert("e200", "not a list");
        answer.insert("overlays", QJsonArray{QJsonObject{{"key", "structure:x"}}});
        QCOMPARE(runTask(archive->add(answer)), 2);

        QJsonObject expected = chartDocument({5880, 5940}, 7);
        expected.insert("rsi", QJsonArray{41.5, 42});
        expected.insert("e200", "not a list");
        expected.insert("overlays", answer.value(u"overlays"));
        const auto page = runTask(archive->at(5900));
        QVERIFY(page);
        QVERIFY2(sameJson(*page, expected), QJsonDocument(*page).toJson().constData());

        const auto reopened = folder.reopen();
        QCOMPARE(reopened->pages(), archive->pages());
        QCOMPARE(reopened->bytes(), archive->bytes());
        // The comparison is strict: the page starting at 6000 does not count as before 6000, so
        // the one starting at 5880 is given. Asking before 6001 gives the page at 6000.
        const auto again = runTask(reopened->before(6000));
        QVERIFY(again && sameJson(*again, expected));
        QCOMPARE(candleTimes(runTask(reopened->before(6001))), steps(6000, 3));
        QVERIFY(!runTask(reopened->at(100)));
        QVERIFY(!runTask(reopened->before(5880)));
        QCOMPARE(reopened->oldest(), std::optional<double>(5880));
        QCOMPARE(reopened->newest(), std::optional<double>(6120));
    }

    void aPageThatCannotBeReadGivesNothing()
    {
        Folder folder;
        auto archive = folder.acquire();
        runTask(archive->add(chartDocument({100, 160}, 5)));
        // Overwrites the page behind the open archive. That at() then gives nothing shows the text
        // is read from disk on request and not kept from add(). A damaged file and a deleted one
        // both give an empty result, not an exception.
        writeText(folder.file("100.json"), "{\"candles\":[");
        QVERIFY(!runTask(archive->at(100)));
        QFile::remove(folder.file("100.json"));
        QVERIFY(!runTask(archive->before(200)));
    }

    void gapsNarrowAndClose_data()
    {
        QTest::addColumn<double>("olderPageStart");
        QTest::addColumn<bool>("finishInstead");
        QTest::addColumn<QList<double>>("gapAfter"); // before, until; empty: closed
        // Each row starts from the gap 5000/1000. A page reaching back to 3000 moves the upper end
        // down to 3000; one reaching 900 passes the lower end and closes the gap.
        QTest::newRow("page stops short") << 3000.0 << false << QList<double>{3000, 1000};
        QTest::newRow("page reaches past") << 900.0 << false << QList<double>{};
        QTest::newRow("finish before the gap") << 3000.0 << true << QList<double>{};
    }
    void gapsNarrowAndClose()
    {
        QFETCH(double, olderPageStart);
        QFETCH(bool, finishInstead);
        QFETCH(QList<double>, gapAfter);
        Folder folder;
        auto archive = folder.acquire();
        // Nothing was stored before this seed, so there is no older history to be separated from
        // and no gap arises.
        runTask(archive->seed(chartDocument({940, 1000}, 1)));
        QVERIFY(archive->gaps().isEmpty());
        // The gap runs from the newest candle stored so far, 1000, up to the first candle of the
        // fresh answer, 5000.
        runTask(archive->seed(chartDocument({5000, 5060}, 2)));
        QCOMPARE(archive->gaps(), (QList<ChartArchiveGap>{{5000, 1000}}));

        // The page before the gap's upper end, as the screen asks for it.
        const QJsonObject older = chartDocument({olderPageStart, 3500, 4000}, 3);
        if (finishInstead) {
            runTask(archive->add(older, 5000.0));
            QCOMPARE(archive->gaps(), (QList<ChartArchiveGap>{{3000, 1000}}));
            runTask(archive->finish(3000.0)); // the server has nothing more before 3000
        } else {
            // 5000 equals the gap's upper end, which ties this answer to that gap.
            runTask(archive->add(older, 5000.0));
        }
        QList<ChartArchiveGap> expected;
        if (!gapAfter.isEmpty())
            expected.append({gapAfter[0], gapAfter[1]});
        QCOMPARE(archive->gaps(), expected);
        // Candles inside the stored history at or below the gap's lower end are not stored twice.
        QCOMPARE(candleTimes(runTask(archive->at(1000))), (QList<double>{940, 1000}));
        // Narrowing and closing must reach index.json as well, or a restart would bring the old
        // gap back.
        QCOMPARE(folder.reopen()->gaps(), expected);
    }

    void completeOnlyWithoutGaps()
    {
        Folder folder;
        auto archive = folder.acquire();
        runTask(archive->seed(chartDocument({1000}, 1)));
        runTask(archive->seed(chartDocument({5000}, 2)));
        // Without a time this marks the oldest end as reached and leaves the gap 5000/1000 alone.
        // The later call with 5000 closes that gap, and only then is the history complete.
        runTask(archive->finish());
        QVERIFY(!archive->complete()); // the oldest end was reached, but a gap remains
        runTask(archive->finish(5000.0));
        QVERIFY(archive->complete());
        QVERIFY(folder.reopen()->complete());
    }

    void staysWithinItsQuota()
    {
        Folder folder;
        auto archive = folder.acquire();
        runTask(archive->add(chartDocument(steps(60, 50), 5)));
        const qint64 pageBytes = archive->bytes();
        // The quota is taken when the archive is created, so the entry has to go before a smaller
        // one can apply.
        ChartArchive::forget(folder.path);
        // Later pages carry longer time values and are somewhat larger than the measured one. Two
        // and a half page sizes leave slack for that, yet three pages cannot fit.
        archive = folder.acquire(pageBytes * 5 / 2); // room for two such pages, not three

        QCOMPARE(runTask(archive->add(chartDocument(steps(60 * 1000, 50), 5))), 50);
        const QStringList files = filesIn(folder.path);
        QCOMPARE(failureOf(archive->add(chartDocument(steps(60 * 2000, 50), 5))), ChartArchiveFull::kSentence);
        QCOMPARE(filesIn(folder.path), files); // nothing written
        QVERIFY(archive->bytes() <= archive->quota());
        QCOMPARE(candleTimes(runTask(archive->at(60))).size(), 50); // stored history still readable
        // Seeding fails the same way and records no gap.
        try {
            // The newest stored candle is at 62940 and this seed starts at 300000. A gap recorded
            // despite the failure would have an upper end at a page that does not exist.
            runTask(archive->seed(chartDocument(steps(60 * 5000, 50), 5)));
            QFAIL("a seed past the quota was stored");
        } catch (const ChartArchiveFull &) {
        }
        QVERIFY(archive->gaps().isEmpty());
    }

    // A folder whose index already records more than the quota (or sizes past any sum) stays
    // readable and takes no new page.
    void anIndexOverItsQuotaTakesNoNewPage_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("over the quota") << QByteArray("2000000");
        // This is 2 to the power of 62. Two such pages add up to one more than the largest qint64,
        // so a plain sum would overflow; bytes() must still come out above the quota.
        QTest::newRow("sizes past any sum") << QByteArray("4611686018427387904");
    }
    void anIndexOverItsQuotaTakesNoNewPage()
    {
        QFETCH(QByteArray, bytes);
        Folder folder;
        QDir().mkpath(folder.path);
        // The pages hold real documents, so they can still be read back, while the sizes in the
        // index are invented.
        const auto pageText = [](double first) {
            return QJsonDocument(chartDocument({first, first + 60}, 5)).toJson(QJsonDocument::Compact);
        };
        writeText(folder.file("1000.json"), pageText(1000));
        writeText(folder.file("2000.json"), pageText(2000));
        writeText(folder.file("index.json"),
                  R"({"format":1,"complete":false,"pages":[{"file":"2000.json","first":2000,"last":2060,"count":2,"bytes":)"
                      + bytes + R"(},{"file":"1000.json","first":1000,"last":1060,"count":2,"bytes":)" + bytes
                      + "}]}");
        // 1048576 bytes, less than either recorded size alone.
        auto archive = folder.acquire(1 << 20);
        QVERIFY(archive->bytes() > archive->quota());
        const QStringList files = filesIn(folder.path);
        // 60 and 120 are older than both pages and new to the archive, so only the quota can be
        // the reason for refusing them.
        QCOMPARE(failureOf(archive->add(chartDocument({60, 120}, 5))), ChartArchiveFull::kSentence);
        QCOMPARE(filesIn(folder.path), files); // nothing written
        QCOMPARE(archive->pages().size(), 2);
        QCOMPARE(candleTimes(runTask(archive->at(1000))), QList<double>({1000, 1060}));
    }

    void survivesACrashBetweenPageWriteAndIndexMove()
    {
        Folder folder;
        auto archive = folder.acquire();
        runTask(archive->add(chartDocument(steps(60, 10), 5)));
        // Kept from when only 60.json was listed, to be put back as the index that survived the
        // crash.
        const QByteArray indexBefore = [&] {
            QFile f(folder.file("index.json"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        runTask(archive->add(chartDocument(steps(6000, 10), 6)));
        // The crash: the new page is in place, the new index was still its side file.
        QFile::rename(folder.file("index.json"), folder.file("index.json.tmp"));
        writeText(folder.file("index.json"), indexBefore);
        writeText(folder.file("9000.json.tmp"), "{\"cand"); // a page cut off while written
        // Makes sure the page is there before reopening, so that its absence afterwards is the
        // work of opening.
        QVERIFY(QFile::exists(folder.file("6000.json")));

        const auto reopened = folder.reopen();
        QCOMPARE(reopened->pages().size(), 1);
        // Opening has removed the unlisted 6000.json and both side files, leaving what the old
        // index names.
        QCOMPARE(filesIn(folder.path), (QStringList{"60.json", "index.json"}));
        QCOMPARE(reopened->bytes(), reopened->pages().front().bytes);
        QCOMPARE(candleTimes(runTask(reopened->at(60))), steps(60, 10));
        // The lost page is simply fetched and stored again.
        QCOMPARE(runTask(reopened->add(chartDocument(steps(6000, 10), 6))), 10);
    }

    void theIndexIsNeverLeftHalfWritten()
    {
        Folder folder;
        auto archive = folder.acquire();
        // The pages start at 60, 6060, 12060, 18060 and 24060 and span 1140 seconds each, so none
        // overlap. They are added oldest first, which shows that the index puts them in order
        // itself.
        for (int i = 0; i < 5; ++i)
            runTask(archive->add(chartDocument(steps(60 + i * 6000, 20), 5)));
        QCOMPARE(filesIn(folder.path).filter(QStringLiteral(".tmp")), QStringList());
        const QJsonObject index = readJson(folder.file("index.json"));
        QCOMPARE(index.value(u"format").toInt(), 1);
        const auto pages = objects(index.value(u"pages"));
        QCOMPARE(pages.size(), 5);
        QCOMPARE(pages.front().value(u"file").toString(), QStringLiteral("24060.json")); // newest first
        QCOMPARE(pages.front().value(u"count").toInt(), 20);
        // Opening refuses an entry with fractional bytes, so the size must be written as a whole
        // number.
        QVERIFY(isJsonInteger(pages.front().value(u"bytes")));
    }

    void aFolderThatCannotBeMadeFailsEveryAcquire()
    {
        QTemporaryDir root;
        // A regular file standing where a parent folder is needed makes creating the folder fail.
        const QString blocker = QDir(root.path()).filePath("file");
        writeText(blocker, "x");
        const QString path = blocker + QStringLiteral("/chart");
        // The second round checks that the failed first attempt did not leave an archive in the
        // registry that would then be handed out as if it had opened.
        for (int i = 0; i < 2; ++i) {
            try {
                runTask(ChartArchive::acquire(path));
                QFAIL("opened under a file");
            } catch (const StateError &) {
            }
        }
        // No Folder is used here, so the registry entry has to be cleared by hand.
        ChartArchive::forget(path);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartHistoryArchiveTest)
#include "chart_history_archive_test.moc"
