/*
 * Tests the report cache against real files in a temporary support folder. Most tests make a
 * TempFolders first, then a cache that finds its folder through AppFolders::support, and drive the
 * coroutines to their end with runTask. The helpers build a result that passes the cache's checks,
 * list the stored files and set their times back. What is checked covers file names, the round
 * trip, skipped results, pruning, foreign or damaged files, size limits and removal.
 */
#include "kelvaro_workspace/core/store/research_cache.h"

#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The smallest shape that both write and read accept: a numeric "count" and an object "report".
// Passing another count makes either a distinguishable version or, with text, one that is refused.
QJsonObject result(const QJsonValue &count = 12)
{
    return QJsonObject{{QStringLiteral("count"), count}, {QStringLiteral("report"), QJsonObject{{QStringLiteral("net"), 4.5}}}};
}
const QJsonObject kInputs{{QStringLiteral("risk"), 1}};

// Lists only "*.json", the same pattern that pruning uses, so side files do not count. A folder
// that does not exist gives an empty list.
QStringList reports(const ResearchCache &cache)
{
    return QDir(cache.folder()).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
}

// Moves a stored report's modification time into the past, since reports written in quick
// succession may not differ enough in time to have a clear oldest. It returns void because QVERIFY
// leaves the function with a plain return.
void age(const ResearchCache &cache, const QString &owner, const QString &market, const QString &frame, int secondsAgo)
{
    // setFileTime needs an open file, and ReadWrite opens it without truncating, so the report can
    // still be read afterwards.
    QFile file(QDir(cache.folder()).filePath(ResearchCache::key(owner, market, frame) + QStringLiteral(".json")));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
}
} // namespace

class ResearchCacheTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keyIsUrlSafeBase64WithoutPadding()
    {
        QCOMPARE(ResearchCache::key(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1")),
                 QStringLiteral("bTE6WEFVX1VTRDpIMQ"));
        // Bytes that base64 writes as "+" and "/" come out as "-" and "_".
        QCOMPARE(ResearchCache::key(QStringLiteral("\u00FF\u00FE"), QStringLiteral("?"), QStringLiteral("~")),
                 QStringLiteral("w7_Dvjo_On4"));
    }

    void writesAndReadsBack()
    {
        // Must exist before the cache is used: the cache gets no folder function, and the
        // comparison of folder() below shows that it then works inside this temporary folder.
        TempFolders folders;
        ResearchCache cache;
        QCOMPARE(cache.folder(), QDir(folders.support()).filePath(QStringLiteral("dez-research-v1")));
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, result()));
        const auto stored = runTask(cache.read(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1")));
        QVERIFY(stored);
        QCOMPARE(stored->value(QStringLiteral("inputs")).toObject(), kInputs);
        QCOMPARE(stored->value(QStringLiteral("result")).toObject(), result());
        QCOMPARE(reports(cache), QStringList{QStringLiteral("bTE6WEFVX1VTRDpIMQ.json")});
        // The side file must be gone after a successful write, as it was moved to the ".json"
        // name.
        QVERIFY(!QFile::exists(QDir(cache.folder()).filePath(QStringLiteral("bTE6WEFVX1VTRDpIMQ.tmp"))));
        QFile file(QDir(cache.folder()).filePath(QStringLiteral("bTE6WEFVX1VTRDpIMQ.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Pins the key order that encode builds by hand. An object written by QJsonDocument as a
        // whole would start with "frame".
        QVERIFY(file.readAll().startsWith("{\"owner\":\"m1\",\"market\":\"XAU_USD\",\"frame\":\"H1\",\"inputs\":"));
        // Another frame gives another file name, so this finds no file. The empty owner below
        // returns before the disk is touched.
        QVERIFY(!runTask(cache.read(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("M5"))));
        QVERIFY(!runTask(cache.read(QString(), QStringLiteral("XAU_USD"), QStringLiteral("H1"))));
    }

    // Each row breaks one condition of write and keeps the others, so a row that fails points at
    // the check concerned.
    void resultsThatAreNotKept_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QJsonObject>("result");
        QTest::newRow("count as text") << QStringLiteral("m1") << result(QStringLiteral("12"));
        QTest::newRow("no count") << QStringLiteral("m1") << QJsonObject{{QStringLiteral("report"), QJsonObject()}};
        QTest::newRow("report not an object")
            << QStringLiteral("m1") << QJsonObject{{QStringLiteral("count"), 1}, {QStringLiteral("report"), 3}};
        QTest::newRow("no owner") << QString() << result();
    }
    void resultsThatAreNotKept()
    {
        QFETCH(QString, owner);
        QFETCH(QJsonObject, result);
        TempFolders folders;
        ResearchCache cache;
        runTask(cache.write(owner, QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, result));
        // These writes return before the folder is made, so the list is empty because there is no
        // folder at all.
        QVERIFY(reports(cache).isEmpty());
    }

    void aFifthReportDropsTheOldestByTime()
    {
        TempFolders folders;
        ResearchCache cache;
        // The oldest by time is neither first nor last by name.
        const QStringList markets = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
        // Seconds into the past for A, B, C and D, which makes B the oldest.
        const int ages[] = {10, 500, 20, 30};
        for (int i = 0; i < markets.size(); ++i)
            runTask(cache.write(QStringLiteral("m1"), markets[i], QStringLiteral("H1"), kInputs, result()));
        for (int i = 0; i < markets.size(); ++i)
            age(cache, QStringLiteral("m1"), markets[i], QStringLiteral("H1"), ages[i]);
        // The order by time is now E, A, C, D, B. Four are kept, so B at index 4 goes.
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("E"), QStringLiteral("H1"), kInputs, result()));
        QCOMPARE(reports(cache).size(), 4);
        QVERIFY(!runTask(cache.read(QStringLiteral("m1"), QStringLiteral("B"), QStringLiteral("H1"))));
        for (const QString &kept : {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D"), QStringLiteral("E")})
            QVERIFY(runTask(cache.read(QStringLiteral("m1"), kept, QStringLiteral("H1"))));

        // Writing an existing key again replaces it and keeps four.
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("A"), QStringLiteral("H1"), kInputs, result(13)));
        // The rewritten A replaces its own file, so there are still four and none is pruned.
        QCOMPARE(reports(cache).size(), 4);
        QCOMPARE(runTask(cache.read(QStringLiteral("m1"), QStringLiteral("A"), QStringLiteral("H1")))
                     ->value(QStringLiteral("result")).toObject().value(QStringLiteral("count")).toInt(), 13);
        // A left-over side file is not a report.
        QFile side(QDir(cache.folder()).filePath(QStringLiteral("zzz.tmp")));
        QVERIFY(side.open(QIODevice::WriteOnly));
        side.close();
        // With F there are five reports, and D, now the oldest, is dropped. Were the side file
        // counted, it would take one of the four places and only three reports would be left.
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("F"), QStringLiteral("H1"), kInputs, result()));
        QCOMPARE(reports(cache).size(), 4);
    }

    void foreignAndDamagedFiles()
    {
        TempFolders folders;
        ResearchCache cache;
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, result()));
        const QString path = QDir(cache.folder()).filePath(ResearchCache::key(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1")) + QStringLiteral(".json"));
        // Replaces the stored file's text directly, past the checks of write. The QFile closes
        // when the lambda ends, so the text is on disk before the next read.
        const auto overwrite = [&path](const QByteArray &text) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text);
        };
        // Another member's record under the same name reads as none.
        overwrite(QJsonDocument(QJsonObject{{QStringLiteral("owner"), QStringLiteral("m2")}, {QStringLiteral("market"), QStringLiteral("XAU_USD")},
                                            {QStringLiteral("frame"), QStringLiteral("H1")}, {QStringLiteral("result"), result()}})
                      .toJson());
        // Market, frame and result all match, so only the owner "m2" can be the reason for none.
        // The missing "inputs" plays no part, as read does not check it.
        QVERIFY(!runTask(cache.read(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"))));
        // Text cut off in the middle is a syntax error, which must surface as FormatError and not
        // pass for a missing report.
        overwrite("{\"owner\":\"m1\",\"mar");
        QVERIFY_THROWS_EXCEPTION(FormatError, runTask(cache.read(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"))));
    }

    void sizeLimits()
    {
        TempFolders folders;
        // Both limits are 150, and the text of 200 letters in the report exceeds them by itself.
        // The first half tests the limit on writing, the second the limit on reading.
        ResearchCacheLimits limits;
        limits.mostTextChars = 150;
        limits.mostFileBytes = 150;
        ResearchCache cache({}, limits);
        QJsonObject big = result();
        big.insert(QStringLiteral("report"), QJsonObject{{QStringLiteral("text"), QString(200, u'x')}});
        // Caught by hand, since the sentence is compared as well as the type.
        try {
            runTask(cache.write(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, big));
            QFAIL("an oversized report was written");
        } catch (const ResearchCacheError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("Research report exceeds device cache limit."));
        }
        QVERIFY(reports(cache).isEmpty());

        // Has the default limits but the same folder, so it can store the file that the small
        // cache must then refuse by its size, as none and without an exception.
        ResearchCache roomy;
        runTask(roomy.write(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, big));
        QVERIFY(!runTask(cache.read(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1")))); // file too large
    }

    void clear()
    {
        TempFolders folders;
        ResearchCache cache;
        runTask(cache.clear()); // nothing stored: nothing to do
        // Shows that clear does not create the folder it looks for.
        QVERIFY(!QDir(cache.folder()).exists());
        runTask(cache.write(QStringLiteral("m1"), QStringLiteral("XAU_USD"), QStringLiteral("H1"), kInputs, result()));
        runTask(cache.clear());
        QVERIFY(!QDir(cache.folder()).exists());
    }
};

DEZ_TEST_GUILESS_MAIN(ResearchCacheTest)
#include "research_cache_test.moc"
