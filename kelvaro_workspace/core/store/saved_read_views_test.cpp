/*
 * Tests the store against real files in temporary folders with a fixed clock. Fixture ties a store
 * to such a folder and supplies the helpers that write, read or plant raw bytes. Several tests
 * build files by hand, to show that read accepts the format itself and turns down near misses.
 * BlockedPool holds the thread pool so that a write can be caught halfway and cleared. The write
 * generation is shared by the whole process and is never reset, so tests read its current value
 * instead of assuming one.
 */
#include "kelvaro_workspace/core/store/saved_read_views.h"

#include "testing/gzip.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <zlib.h>

using namespace dez;
using namespace dez::testing;

namespace {

// Both keys end in ":a1", so the store accepts them for that account and no other used here.
const QString kHistory = QStringLiteral("history:2026-3:a1");
const QString kHome = QStringLiteral("home:week:2026-03-09:a1");

// Unpacks with zlib directly instead of the store's own reader, so a mistake shared by packing and
// unpacking can't go unnoticed. The buffer is fixed at 1 MiB; longer contents would not reach the
// stream end and give an empty result.
QByteArray gunzipped(const QByteArray &bytes)
{
    z_stream stream{};
    inflateInit2(&stream, MAX_WBITS + 16);
    QByteArray out(1 << 20, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int result = inflate(&stream, Z_FINISH);
    out.resize(result == Z_STREAM_END ? qsizetype(stream.total_out) : 0);
    inflateEnd(&stream);
    return out;
}

// Builds the file's JSON by hand with a single view. The view's key stays on "a1" whatever account
// is passed, so the arguments change just the version and the identity in the file's head.
QByteArray fileText(const QDateTime &at, const QByteArray &owner = "m1", const QByteArray &account = "a1",
                    int version = 1)
{
    return "{\"version\":" + QByteArray::number(version) + ",\"owner\":\"" + owner + "\",\"account\":\"" + account
        + "\",\"views\":[{\"key\":\"history:2026-3:a1\",\"at\":" + QByteArray::number(at.toMSecsSinceEpoch())
        + ",\"data\":{\"net\":5}}]}";
}

// Holds every thread of the global pool, so a background step stays pending until release().
class BlockedPool {
public:
    BlockedPool()
    {
        // One blocking task per thread is needed, since a single free thread would run the step
        // under test.
        m_threads = QThreadPool::globalInstance()->maxThreadCount();
        // Shared with the tasks: a task may still be leaving the gate after this object is gone.
        for (int i = 0; i < m_threads; ++i) {
            QThreadPool::globalInstance()->start([gates = m_gates] {
                gates->started.release();
                gates->open.acquire();
            });
        }
        // Waits until every task has really begun. Without this, work queued by the test could
        // still find an idle thread.
        m_gates->started.acquire(m_threads);
    }
    ~BlockedPool() { release(); }
    void release()
    {
        m_gates->open.release(m_threads);
        // Makes a second call release nothing, so the destructor may follow an explicit release().
        m_threads = 0;
    }

private:
    struct Gates {
        QSemaphore started;
        QSemaphore open;
    };
    int m_threads = 0;
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
};

} // namespace

// Each test builds its own Fixture, so no files or clock settings carry over from one to the next.
class SavedReadViewsTest : public QObject {
    Q_OBJECT

    struct Fixture {
        TempFolders folders;
        // Five minutes past midnight UTC, and fixed, so age limits can be tested to the second
        // without depending on the running time.
        QDateTime now = QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC);
        // The lambdas hold a pointer to this Fixture, so it must not be copied or moved. They read
        // the members on each call, and a test that changed now would move the store's clock too.
        SavedReadViews views{[this] { return folders.support(); }, [this] { return now; }};

        QString dir() const { return QDir(folders.support()).filePath(QStringLiteral("dez-read-views-v1")); }
        QString path(const QString &owner = QStringLiteral("m1"), const QString &account = QStringLiteral("a1")) const
        {
            return QDir(dir()).filePath(SavedReadViews::fileName(owner, account));
        }
        // Bypasses the store and places any bytes under any name. The folder is created here
        // because a test may call this before the first write.
        void put(const QByteArray &bytes, const QString &at) const
        {
            QDir().mkpath(dir());
            QFile file(at);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        SavedReadViewList one(const QDateTime &at, const QString &text = QStringLiteral("{\"net\":5}")) const
        {
            return {{kHistory, SavedReadView{at, text}}};
        }
        // Passes the current generation, as a store created at this moment would; the tests of
        // stopped writes call the store directly with an older one.
        void write(const SavedReadViewList &list, const QString &owner = QStringLiteral("m1"),
                   const QString &account = QStringLiteral("a1"))
        {
            runTask(views.write(owner, account, list, SavedReadViews::writeGeneration()));
        }
        SavedReadViewSet read() { return runTask(views.read(QStringLiteral("m1"), QStringLiteral("a1"))); }
    };

private Q_SLOTS:
    // The name is part of the format: a change here would orphan files already on disk. "m1", a
    // newline and "a1" make five bytes, which encode to seven characters plus one padding sign
    // that is dropped.
    void fileNameIsBase64UrlOfOwnerAndAccount()
    {
        QCOMPARE(SavedReadViews::fileName(QStringLiteral("m1"), QStringLiteral("a1")), QStringLiteral("bTEKYTE.gz"));
        // The URL-safe alphabet: "+" of the standard one becomes "-".
        QCOMPARE(SavedReadViews::fileName(QStringLiteral("a>>"), QStringLiteral("b")), QStringLiteral("YT4-CmI.gz"));
    }

    void holds_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("held");
        QTest::newRow("home of the account") << QStringLiteral("home:month:2025-03-06:a1") << QStringLiteral("a1") << true;
        QTest::newRow("history of the account") << QStringLiteral("history:2025-3:a1") << QStringLiteral("a1") << true;
        QTest::newRow("live view") << QStringLiteral("live:a1") << QStringLiteral("a1") << false;
        // The key ends in ":a12", not ":a1", so a shared beginning of the account id is not
        // enough.
        QTest::newRow("longer account id") << QStringLiteral("home:month:2025-03-06:a12") << QStringLiteral("a1") << false;
        // The key does end in a colon followed by the empty account, so only the explicit check
        // for emptiness refuses it.
        QTest::newRow("no account") << QStringLiteral("history:2025-3:") << QString() << false;
    }

    void holds()
    {
        QFETCH(QString, key);
        QFETCH(QString, account);
        QFETCH(bool, held);
        QCOMPARE(SavedReadViews::holds(key, account), held);
    }

    void fittingKeepsTheBounds()
    {
        const QDateTime at = QDateTime::currentDateTimeUtc();
        // Ten under the limit for one view: a single one fits, while two come to 23,999,980 and
        // break the total.
        const QString big(SavedReadViews::kMostViewChars - 10, u'x');
        const SavedReadViewList views = {
            {QStringLiteral("live:a1"), SavedReadView{at, QStringLiteral("{}")}},
            {QStringLiteral("history:2026-1:a1"), SavedReadView{at, QString(SavedReadViews::kMostViewChars + 1, u'x')}},
            {QStringLiteral("history:2026-2:a1"), SavedReadView{at, big}},
            {QStringLiteral("history:2026-3:a1"), SavedReadView{at, big}}, // past 16,000,000 together
            {QStringLiteral("history:2026-4:a1"), SavedReadView{at, QStringLiteral("{}")}},
            {QStringLiteral("history:2026-5:a1"), SavedReadView{at, QStringLiteral("{}")}},
            {QStringLiteral("history:2026-6:a1"), SavedReadView{at, QStringLiteral("{}")}},
        };
        QStringList keys;
        for (const auto &view : SavedReadViews::fitting(QStringLiteral("a1"), views))
            keys.append(view.first);
        // The live key is not held, 2026-1 is one character too long and 2026-3 breaks the total.
        // The two small views still fit, for 11,999,994 characters in all, and 2026-6 finds the
        // three places taken.
        QCOMPARE(keys, (QStringList{QStringLiteral("history:2026-2:a1"), QStringLiteral("history:2026-4:a1"),
                                    QStringLiteral("history:2026-5:a1")}));
    }

    void writesGzipOfTheFileFormatAndReadsItBack()
    {
        Fixture f;
        const QDateTime first = f.now.addSecs(-60);
        const QDateTime second = f.now.addSecs(-30);
        // "secret" is not among the kept keys and is there to show at which stage such a key drops
        // out.
        f.write({{kHistory, SavedReadView{first, QStringLiteral("{\"net\":5,\"secret\":1}")}},
                 {kHome, SavedReadView{second, QStringLiteral("{\"wins\":2}")}}},
                QStringLiteral("m1"), QStringLiteral("a1"));
        // The side file must have been moved, not copied.
        QVERIFY(!QFileInfo::exists(f.path() + QStringLiteral(".tmp")));

        QFile file(f.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(bytes.left(2), QByteArray("\x1F\x8B"));
        // Compares the exact bytes, which pins the key order and shows that each view's text is
        // stored unchanged, "secret" included.
        QCOMPARE(gunzipped(bytes),
                 "{\"version\":1,\"owner\":\"m1\",\"account\":\"a1\",\"views\":[{\"key\":\"history:2026-3:a1\",\"at\":"
                     + QByteArray::number(first.toMSecsSinceEpoch())
                     + ",\"data\":{\"net\":5,\"secret\":1}},{\"key\":\"home:week:2026-03-09:a1\",\"at\":"
                     + QByteArray::number(second.toMSecsSinceEpoch()) + ",\"data\":{\"wins\":2}}]}");

        const SavedReadViewSet set = f.read();
        QCOMPARE(set.owner, QStringLiteral("m1"));
        QCOMPARE(set.account, QStringLiteral("a1"));
        QCOMPARE(set.views.size(), 2);
        QCOMPARE(set.views[0].first, kHistory);
        QCOMPARE(set.views[0].second.at, first);
        QCOMPARE(set.views[0].second.data, (QJsonObject{{QStringLiteral("net"), 5}})); // only the kept keys
        QCOMPARE(set.views[1].first, kHome);

        // Another member's file of the same account is not this one's.
        QCOMPARE(runTask(f.views.read(QStringLiteral("m2"), QStringLiteral("a1"))).views.size(), 0);
        // A write with nothing that fits removes the file.
        f.write({{QStringLiteral("live:a1"), SavedReadView{first, QStringLiteral("{}")}}});
        QVERIFY(!QFileInfo::exists(f.path()));
    }

    // The limit is 259,200 seconds and is inclusive: exactly that age is read, one second more is
    // not. A view from the future is refused too.
    void viewAge_data()
    {
        QTest::addColumn<qint64>("offsetMs");
        QTest::addColumn<bool>("read");
        QTest::newRow("3 days old") << -259200000LL << true;
        QTest::newRow("3 days and 1 s old") << -259201000LL << false;
        QTest::newRow("1 s ahead") << 1000LL << false;
    }

    void viewAge()
    {
        QFETCH(qint64, offsetMs);
        QFETCH(bool, read);
        Fixture f;
        f.write(f.one(f.now.addMSecs(offsetMs)));
        // Writing doesn't look at the age, so the file exists in all three cases and an empty
        // result must come from read.
        QVERIFY(QFileInfo::exists(f.path()));
        QCOMPARE(f.read().views.size(), read ? 1 : 0);
    }

    void unreadableFilesReadEmpty_data()
    {
        const QDateTime at = QDateTime(QDate(2026, 3, 9), QTime(0, 4), Qt::UTC);
        const QByteArray valid = gzipped(fileText(at));
        QByteArray damaged = valid;
        // Flipping bits in the middle leaves the header and trailer intact, so the early checks
        // pass and the fault has to be found while unpacking.
        damaged[valid.size() / 2] = char(damaged[valid.size() / 2] ^ 0x55);
        QByteArray claimsTooMuch = valid;
        const quint32 size = quint32(SavedReadViews::kMostFileBytes + 1);
        // Overwrites the length in the trailer, lowest byte first. 16,065,537 is F52401 in hex, so
        // the bytes become 01 24 F5 00.
        for (int i = 0; i < 4; ++i)
            claimsTooMuch[claimsTooMuch.size() - 4 + i] = char((size >> (8 * i)) & 0xFF);
        const QByteArray ms = QByteArray::number(at.toMSecsSinceEpoch());
        // Wraps the views in a correct version, owner and account, so that only the views
        // themselves can cause a rejection.
        const auto viewsFile = [](const QByteArray &views) {
            return gzipped("{\"version\":1,\"owner\":\"m1\",\"account\":\"a1\",\"views\":[" + views + "]}");
        };

        QTest::addColumn<QByteArray>("bytes");
        // A padded row is stretched on disk by the test, which avoids carrying 16 MB in the data
        // table.
        QTest::addColumn<bool>("padded");
        QTest::addColumn<int>("views");
        QTest::newRow("valid") << valid << false << 1;
        QTest::newRow("version 2") << gzipped(fileText(at, "m1", "a1", 2)) << false << 0;
        QTest::newRow("another owner inside") << gzipped(fileText(at, "m2")) << false << 0;
        QTest::newRow("another account inside") << gzipped(fileText(at, "m1", "a2")) << false << 0;
        QTest::newRow("plain JSON") << fileText(at) << false << 0;
        // Ten bytes less takes away the whole 8-byte trailer and the last two bytes of compressed
        // data.
        QTest::newRow("cut short") << valid.left(valid.size() - 10) << false << 0;
        QTest::newRow("damaged") << damaged << false << 0;
        // Keeps the magic bytes but is one byte below the minimum of 18.
        QTest::newRow("shorter than a gzip header") << valid.left(17) << false << 0;
        QTest::newRow("size above the bound") << claimsTooMuch << false << 0;
        QTest::newRow("file above the bound") << valid << true << 0;
        QTest::newRow("not a map") << gzipped("[1]") << false << 0;
        // The byte FF can't occur in UTF-8. It sits inside a string value, so the JSON around it
        // keeps its shape.
        QTest::newRow("not UTF-8") << gzipped(fileText(at).replace("\"net\":5", "\"warning\":\"\xFF\"")) << false << 0;
        // Each of the four views fails a different check: a key that is no string, a fractional
        // time, data that is an array, and a key that is not held.
        QTest::newRow("views of wrong shape")
            << viewsFile("{\"key\":1,\"at\":" + ms + ",\"data\":{}},{\"key\":\"history:2026-3:a1\",\"at\":1.5,\"data\":{}},"
                         "{\"key\":\"history:2026-3:a1\",\"at\":" + ms + ",\"data\":[]},"
                         "{\"key\":\"live:a1\",\"at\":" + ms + ",\"data\":{}}")
            << false << 0;
        // The cut to three comes before the checks on each view, so the last entry is never
        // reached. With the checks first it would become a third view and the count would be 3.
        QTest::newRow("only the first 3 maps")
            << viewsFile("7,{\"key\":\"history:2026-1:a1\",\"at\":" + ms + ",\"data\":{}},{\"key\":\"history:2026-2:a1\",\"at\":"
                         + ms + ",\"data\":{}},{\"key\":\"live:a1\",\"at\":" + ms
                         + ",\"data\":{}},{\"key\":\"history:2026-3:a1\",\"at\":" + ms + ",\"data\":{}}")
            << false << 2;
    }

    void unreadableFilesReadEmpty()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, padded);
        QFETCH(int, views);
        Fixture f;
        f.put(bytes, f.path());
        // One byte past the bound, so read turns the file down by its size before opening it.
        if (padded)
            QVERIFY(QFile::resize(f.path(), SavedReadViews::kMostFileBytes + 1));
        const SavedReadViewSet set = f.read();
        QCOMPARE(set.views.size(), views);
        // The identity comes from the request, not from the file, and is therefore set even when
        // nothing could be read.
        QCOMPARE(set.owner, QStringLiteral("m1"));
    }

    void largeContentsGoThroughTheWorker()
    {
        Fixture f;
        // Well above both direct limits, and still within the bounds.
        const QString text = QStringLiteral("{\"warning\":\"") + QString(300000, u'w') + QStringLiteral("\"}");
        // The text has 300,014 characters, above the 200,000 that write packs directly, so the
        // packing is handed to a pool thread.
        f.write(f.one(f.now, text));
        QVERIFY(QFileInfo(f.path()).size() > 0);
        const SavedReadViewSet set = f.read();
        QCOMPARE(set.views.size(), 1);
        // "warning" is a kept key, so its full length can be checked after the round trip.
        QCOMPARE(set.views[0].second.data.value(QStringLiteral("warning")).toString().size(), 300000);
    }

    void keepsTheSixNewestFiles()
    {
        Fixture f;
        // The real clock is used because the file just written gets its modification time from the
        // system, not from the fixture's fixed time.
        const QDateTime real = QDateTime::currentDateTimeUtc();
        for (int i = 1; i <= 6; ++i) {
            const QString other = f.path(QStringLiteral("o%1").arg(i));
            // The contents don't matter: pruning looks at names and modification times and doesn't
            // open the files.
            f.put("x", other);
            QFile file(other);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Makes o4 the oldest at 10 hours, the others being 1 to 6 hours old. As it is neither
            // the first nor the last by name or creation, only sorting by time can single it out.
            QVERIFY(file.setFileTime(real.addSecs(-3600 * (i == 4 ? 10 : i)), QFileDevice::FileModificationTime));
        }
        f.write(f.one(f.now));
        const QStringList names = QDir(f.dir()).entryList(QDir::Files);
        // The write makes seven files, one over the limit, so exactly one has to go.
        QCOMPARE(names.size(), 6);
        QVERIFY(names.contains(SavedReadViews::fileName(QStringLiteral("m1"), QStringLiteral("a1"))));
        QVERIFY(!names.contains(SavedReadViews::fileName(QStringLiteral("o4"), QStringLiteral("a1"))));
    }

    void clearStopsARunningWrite_data()
    {
        QTest::addColumn<bool>("packing");
        QTest::newRow("while packing") << true;
        QTest::newRow("while flushing the side file") << false;
    }

    void clearStopsARunningWrite()
    {
        QFETCH(bool, packing);
        Fixture f;
        // The long text passes the direct limit and waits in the pool while packing. The short one
        // is packed at once, so its first wait is the sync of the side file.
        const QString text = packing ? QStringLiteral("{\"warning\":\"") + QString(250000, u'w') + QStringLiteral("\"}")
                                     : QStringLiteral("{\"net\":5}");
        const qint64 generation = SavedReadViews::writeGeneration();
        const QString side = f.path() + QStringLiteral(".tmp");
        {
            // Must stand before the write starts, or the pool could finish the step before the
            // clear.
            BlockedPool pool;
            // A QCoro task starts running at once and returns at its first real wait, so the write
            // is already halfway when this line is done.
            RunningTask writing(f.views.write(QStringLiteral("m1"), QStringLiteral("a1"), f.one(f.now, text), generation));
            QVERIFY(!writing.done());
            // Confirms which wait was reached: the side file exists only once packing is over.
            QCOMPARE(QFileInfo::exists(side), !packing);
            // Uses no pool thread itself, so it can complete while the pool is held.
            runTask(f.views.clear());
            QCOMPARE(SavedReadViews::writeGeneration(), generation + 1);
            pool.release();
            QVERIFY(writing.finish());
            // A write stopped by a clear ends normally; giving up is not reported as an error.
            QVERIFY(!writing.failure());
        }
        QVERIFY(!QFileInfo::exists(f.path()));
        QVERIFY(!QFileInfo::exists(side));

        // The old generation never writes again; a store made after the clear does.
        f.write(f.one(f.now));
        QVERIFY(QFileInfo::exists(f.path()));
        // Uses another account, so the file written just above can't be mistaken for a result of
        // this call.
        runTask(f.views.write(QStringLiteral("m1"), QStringLiteral("a2"), f.one(f.now), generation));
        QVERIFY(!QFileInfo::exists(f.path(QStringLiteral("m1"), QStringLiteral("a2"))));
    }

    void retainKeepsTheOwnersAccounts()
    {
        Fixture f;
        for (const auto &[owner, account] : {std::pair{"m1", "a1"}, {"m1", "a2"}, {"m1", "a3"}, {"m2", "a1"}})
            f.put("x", f.path(QString::fromLatin1(owner), QString::fromLatin1(account)));
        const QDir dir(f.dir());
        f.put("x", dir.filePath(QStringLiteral("bTEKYTE=.gz")));       // padded: not a name the writer makes
        // Decodes without complaint to "m1", "a1" and "x" on three lines. The first two would
        // match, so it is the count of parts that rules it out.
        f.put("x", dir.filePath(QStringLiteral("bTEKYTEKeA.gz")));     // three lines
        f.put("x", dir.filePath(QStringLiteral("notes.txt")));
        runTask(f.views.retain(QStringLiteral("m1"), {QStringLiteral("a1"), QStringLiteral("a3")}));
        QStringList names = dir.entryList(QDir::Files);
        names.sort();
        // "a2" is missing from the list and "m2" is another owner, so both go, as do the two odd
        // names. The text file stays because retain touches only names ending in .gz.
        QStringList expected = {SavedReadViews::fileName(QStringLiteral("m1"), QStringLiteral("a1")),
                                SavedReadViews::fileName(QStringLiteral("m1"), QStringLiteral("a3")), QStringLiteral("notes.txt")};
        expected.sort();
        QCOMPARE(names, expected);

        runTask(f.views.clear());
        // Unlike retain, clear removes the folder with everything in it, the text file included.
        QVERIFY(!dir.exists());
        runTask(f.views.retain(QStringLiteral("m1"), {})); // nothing there: nothing to do
    }
};

DEZ_TEST_GUILESS_MAIN(SavedReadViewsTest)
#include "saved_read_views_test.moc"
