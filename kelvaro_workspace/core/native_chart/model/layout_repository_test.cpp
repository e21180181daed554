/*
 * Runs the repository and the session against real files in temporary folders, and tells layouts
 * apart by their number of drawings. Cases that depend on timing mostly take a PoolHold, start
 * their tasks, act on the session while the reads cannot finish, then release the hold and finish
 * the tasks. Where timing does not matter, runTask brings a task to its end before the next step.
 * Files that write would refuse are planted directly, and the tests on unreadable layouts compare
 * the bytes afterwards to show that autosave left them alone.
 */
#include "kelvaro_workspace/core/native_chart/model/layout_repository.h"

#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"

#include "testing/routes/store_routes.h"
#include "testing/failure_sentence.h"
#include "testing/folder_flushes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QtTest>

#include <algorithm>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kOwner = QStringLiteral("member-1");
const QString kAccount = QStringLiteral("acct-9");

// The parameter is the chart session, varied by some tests to show that files are found without
// it. The identity has no login or server, as readAnalysis demands.
NativeChartIdentity analysis(const QString &generation = QStringLiteral("1:1"))
{
    return NativeChartIdentity::analysis(kOwner, QStringLiteral("XAU_USD"), QStringLiteral("M5"), kAccount, generation);
}

// The same chart as analysis() with a login and server added, so it gets another file name while
// the four fields scanEarlier compares stay equal. Each other login gives one more earlier layout
// of that chart.
NativeChartIdentity broker(const QString &login = QStringLiteral("5001234"))
{
    return NativeChartIdentity(kOwner, kAccount, QStringLiteral("XAU_USD"), QStringLiteral("M5"), QStringLiteral("1:1"),
                               login, QStringLiteral("Kelvaro-Live"));
}

// A layout told apart by its number of drawings.
NativeChartDocument layout(int drawings)
{
    QList<NativeDrawing> list;
    for (int i = 0; i < drawings; ++i)
        list.append(NativeDrawing(QStringLiteral("d%1").arg(i), QStringLiteral("trend_line"),
                                  {{1700000000.0 + i, 2300.25}, {1700000600.0 + i, 2310.5}}));
    // Owner, account, symbol and timeframe must match analysis() and broker(), or write refuses
    // the document.
    return NativeChartDocument(kOwner, kAccount, QStringLiteral("XAU_USD"), QStringLiteral("M5"), list, {},
                               NativeChartAppearance(), NativeDrawingPalette());
}

std::function<bool()> always()
{
    return [] { return true; };
}

QString folderOf(const TempFolders &folders)
{
    // Spelled out and not taken from kFolder, so a changed folder name makes tests fail instead of
    // moving along with it.
    return folders.support() + QStringLiteral("/native-chart-layouts-v1");
}

// Writes a layout file as another chart identity would have.
void plant(const TempFolders &folders, const NativeChartIdentity &identity, const QByteArray &bytes)
{
    // The folder may not exist yet, as files are often planted before the repository has been
    // used. The bytes go in unchecked, so they may be oversize or damaged.
    QDir().mkpath(folderOf(folders));
    QFile file(folderOf(folders) + u'/' + NativeLayoutRepository::fileName(identity));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Keeps every worker of the global pool busy, so a read started now cannot finish before the
// test's next steps, however the machine schedules it.
// It ends only once each of its tasks has ended: on a loaded machine a task may start after the
// release, and one left behind would wait on a gate that is gone (or on the next hold's, which
// then never opens for all of its own), and the pool would wait for it at exit.
struct PoolHold {
    PoolHold()
        : started(QThreadPool::globalInstance()->maxThreadCount())
        , count(started)
    {
        for (int i = 0; i < started; ++i)
            QThreadPool::globalInstance()->start([this] {
                // Blocks one worker until release opens the gate. The release of ended must stay
                // the last use of the hold, which may be destroyed right after it.
                gate.acquire();
                ended.release();
            });
    }
    ~PoolHold()
    {
        // Opens the gate if the test has not, for example when a failed QVERIFY returned early;
        // otherwise the wait below would not end.
        release();
        ended.acquire(started);
    }
    void release()
    {
        gate.release(count);
        // Makes a second call add nothing, so the destructor can call release after the test
        // already has.
        count = 0;
    }
    QSemaphore gate;
    QSemaphore ended;
    // Declared before count, whose initialiser reads it, since members are initialised in order of
    // declaration.
    const int started;
    int count;
};

// Leaves the answer in out, which stays empty until flush has ended. The session and out must
// outlive the task.
QCoro::Task<> flushInto(NativeLayoutSession &session, std::optional<bool> *out)
{
    auto flushing = session.flush(); // named: g++ 12 may destroy a co_await temporary twice
    *out = co_await std::move(flushing);
}

struct Session {
    // The callbacks capture this, so the object must stay where it was made.
    explicit Session(std::shared_ptr<NativeLayoutRepository> repo)
        : session(std::move(repo), [this](const NativeChartDocument &d) { restored.append(int(d.drawings().size())); },
                  [this](const QString &m) { failures.append(m); })
    {
    }
    // The lists stand before the session, so they are built before it and destroyed after it, as
    // its callbacks append to them.
    QList<int> restored;
    QStringList failures;
    NativeLayoutSession session;
};

} // namespace

class LayoutRepositoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filesAreNamedByChartNotBySession()
    {
        // The text that is hashed, written out by hand: compact JSON with the fields in this
        // order. Saved layouts are found again only while this stays the same.
        const QByteArray key = R"(["member-1","acct-9","5001234","Kelvaro-Live","XAU_USD","M5"])";
        QCOMPARE(NativeLayoutRepository::fileName(broker()),
                 QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) + ".json");
        QCOMPARE(NativeLayoutRepository::fileName(analysis("1:1")), NativeLayoutRepository::fileName(analysis("7:3")));
        // The server alone is enough to tell two charts apart.
        QVERIFY(NativeLayoutRepository::fileName(broker()) != NativeLayoutRepository::fileName(
                    NativeChartIdentity(kOwner, kAccount, "XAU_USD", "M5", "1:1", "5001234", "Other-Live")));
    }

    void writesAndReadsBack()
    {
        TempFolders folders;
        FolderFlushes flushes;
        NativeLayoutRepository repo;
        runTask(repo.write(analysis(), layout(3), always()));
        // The list must hold the layout folder exactly once, which ties the durable write to a
        // flush of the folder the file was put in.
        QCOMPARE(flushes.folders(), QStringList{QFileInfo(folderOf(folders)).absoluteFilePath()});
        const auto read = runTask(repo.read(analysis("9:9")));
        QVERIFY(read);
        QCOMPARE(read->drawings().size(), 3);
        QCOMPARE(QDir(folderOf(folders)).entryList(QDir::Files).size(), 1); // no side file left
        // A plain read looks up one file name and does not scan, so the broker chart finds nothing
        // although a layout with the same four fields lies in the folder.
        QVERIFY(!runTask(repo.read(broker())));
        // A write no longer wanted leaves the file as it was.
        runTask(repo.write(analysis(), layout(5), [] { return false; }));
        QCOMPARE(runTask(repo.read(analysis()))->drawings().size(), 3);
    }

    void refusesLinksAndOversizeFiles()
    {
        TempFolders folders;
        NativeLayoutRepository repo;
        QTemporaryDir elsewhere;
        // The target is a real folder that mkpath would accept, so the refusal must come from the
        // link test.
        QVERIFY(QFile::link(elsewhere.path(), folderOf(folders)));
        QCOMPARE(failureSentence<StateError>([&] { runTask(repo.read(analysis())); }),
                 QStringLiteral("Native chart directory must not be a link"));
        // Removes the link and not the folder it points to, so that a real folder can take its
        // place.
        QFile::remove(folderOf(folders));

        QDir().mkpath(folderOf(folders));
        // x.json does not exist, so the link leads nowhere; it must still count as a link and not
        // as an absent file.
        QVERIFY(QFile::link(elsewhere.filePath("x.json"), folderOf(folders) + u'/' + NativeLayoutRepository::fileName(analysis())));
        // This failure arises in the queued step, after write has accepted the document, and
        // reaches the caller through the task.
        QCOMPARE(failureSentence<StateError>([&] { runTask(repo.write(analysis(), layout(1), always())); }),
                 QStringLiteral("Native chart file must not be a link"));
        QFile::remove(folderOf(folders) + u'/' + NativeLayoutRepository::fileName(analysis()));

        // 2000001 blanks, one past the bound. The size is tested before decoding, hence this
        // sentence and not a decoding failure.
        plant(folders, analysis(), QByteArray(NativeLayoutRepository::kMostFileBytes + 1, ' '));
        QCOMPARE(failureSentence<FormatError>([&] { runTask(repo.read(analysis())); }),
                 QStringLiteral("Saved native chart exceeds its storage bound"));
    }

    void refusesWritesItCannotQueue()
    {
        TempFolders folders;
        NativeLayoutRepository repo;
        const auto other = NativeChartIdentity::analysis(kOwner, "EUR_USD", "M5", kAccount, "1:1");
        QCOMPARE(failureSentence<StateError>([&] { runTask(repo.write(other, layout(1), always())); }),
                 QStringLiteral("Native chart identity changed before save"));
        // None of the eight can end before the ninth is asked, however the machine schedules them.
        PoolHold hold;
        std::vector<std::unique_ptr<RunningTask>> writes;
        // Layouts with 0 to 7 drawings fill the eight places. The last one carries 7, the number
        // expected at the end.
        for (int i = 0; i < 8; ++i)
            writes.push_back(std::make_unique<RunningTask>(repo.write(analysis(), layout(i), always())));
        // Refused before it is queued, so the layout with 9 drawings must not turn up in the file
        // later.
        QCOMPARE(failureSentence<StateError>([&] { runTask(repo.write(analysis(), layout(9), always())); }),
                 QStringLiteral("Native chart save queue is full"));
        hold.release();
        for (const auto &write : writes)
            QVERIFY(write->finish());
        QCOMPARE(repo.pendingWrites(), 0);
        QCOMPARE(runTask(repo.read(analysis()))->drawings().size(), 7); // in the order asked
    }

    void analysisReadFindsTheEarlierChart()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        // Captured by reference below, so a change to it counts from the next read on.
        std::optional<NativeChartIdentity> binding;
        NativeAnalysisLayoutRepository terminal(repo, [&binding] { return binding; });

        // Nothing anywhere.
        QVERIFY(!runTask(terminal.read(analysis())));
        // The broker chart the binding names.
        runTask(repo->write(broker(), layout(2), always()));
        binding = broker();
        // analysis() has no file yet, so this layout comes from the file of the bound broker
        // identity.
        QCOMPARE(runTask(terminal.read(analysis()))->drawings().size(), 2);
        // Without a binding the one earlier layout of this chart is found by its contents.
        binding.reset();
        // The same layout by another way: with no previous identity, the scan opens the file and
        // compares its fields.
        QCOMPARE(runTask(terminal.read(analysis()))->drawings().size(), 2);
        // The chart's own layout comes first.
        runTask(terminal.write(analysis(), layout(4), always()));
        // Two files now name this chart, but the own file ends the search before the scan could
        // look at the other.
        QCOMPARE(runTask(terminal.read(analysis()))->drawings().size(), 4);

        QCOMPARE(failureSentence<NativeChartArgumentError>([&] { runTask(repo->readAnalysis(broker(), std::nullopt)); }),
                 QStringLiteral("Analysis layout namespace required"));
    }

    void ambiguousEarlierChartsAreNotGuessed_data()
    {
        // One letter per matching file in the order of their names: g decodes, b does not.
        QTest::addColumn<QByteArray>("files");
        QTest::addColumn<QString>("sentence");
        const QString broken = "A previous native chart could not be restored safely. The original file is retained; reconnect its original account or review its saved layout.";
        QTest::newRow("two matches") << QByteArray("gg")
                                     << "Several previous native charts match this account. Reconnect the original broker account to choose the correct saved chart. Original files are retained.";
        QTest::newRow("one that does not decode") << QByteArray("b") << broken;
        // The second match fails to decode before the test for several matches is reached, so the
        // sentence is the one for a broken layout.
        QTest::newRow("a good one, then one that does not decode") << QByteArray("gb") << broken;
        QTest::newRow("one that does not decode, then a good one") << QByteArray("bg") << broken;
        // One past kMostCandidates. The names are counted before contents are read, so this
        // sentence comes and not the one for several matches.
        QTest::newRow("501 candidates") << QByteArray(501, 'g')
                                        << "Too many previous native charts to resolve automatically. Reconnect the original account to restore its chart.";
    }
    void ambiguousEarlierChartsAreNotGuessed()
    {
        QFETCH(QByteArray, files);
        QFETCH(QString, sentence);
        TempFolders folders;
        NativeLayoutRepository repo;
        const QByteArray good = layout(1).encode().toUtf8();
        QByteArray broken = good;
        // Puts a bare 7 among the drawings. The text stays valid JSON with the same four fields,
        // so the scan takes it for a match and fails in decoding instead of skipping it.
        broken.replace("\"drawings\":[", "\"drawings\":[7,");
        QList<NativeChartIdentity> identities;
        for (int i = 0; i < files.size(); ++i)
            identities.append(broker(QString::number(7000 + i)));
        // File names are hashes, so their order does not follow the logins. Sorted this way, the
        // first letter of a row is the first file the scan meets, and so on.
        std::sort(identities.begin(), identities.end(), [](const NativeChartIdentity &a, const NativeChartIdentity &b) {
            return NativeLayoutRepository::fileName(a) < NativeLayoutRepository::fileName(b);
        });
        for (int i = 0; i < files.size(); ++i)
            plant(folders, identities[i], files[i] == 'b' ? broken : good);
        const QStringList before = QDir(folderOf(folders)).entryList(QDir::Files);
        QCOMPARE(failureSentence<NativeAnalysisLayoutRestoreException>([&] { runTask(repo.readAnalysis(analysis(), std::nullopt)); }),
                 sentence);
        QCOMPARE(QDir(folderOf(folders)).entryList(QDir::Files), before);
        // The owner's own analysis chart never looks through the folder.
        const auto ownerOnly = NativeChartIdentity::analysis(kOwner, "XAU_USD", "M5", QString(), "1:1");
        // With the planted files still there a scan would throw, so an empty answer shows that
        // none took place.
        QVERIFY(!runTask(repo.readAnalysis(ownerOnly, std::nullopt)));
    }

    void onlyTheNewestSaveIsWritten()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        // Gives open something to restore; without it the check for an empty restored list would
        // prove nothing.
        runTask(repo->write(analysis(), layout(1), always()));
        Session x(repo);
        PoolHold hold;
        RunningTask opening(x.session.open(analysis()));
        // The three saves wait for the held open and get the numbers 1, 2 and 3. When the restore
        // ends, saveSequence is 3, so the first two stop unwritten and without a failure.
        RunningTask first(x.session.save(layout(2)));
        RunningTask second(x.session.save(layout(3)));
        RunningTask third(x.session.save(layout(4)));
        hold.release();
        QVERIFY(opening.finish() && first.finish() && second.finish() && third.finish());
        QVERIFY(x.restored.isEmpty()); // the member's edits came first
        QCOMPARE(runTask(repo->read(analysis()))->drawings().size(), 4);
        QVERIFY(runTask(x.session.flush()));
        QVERIFY(x.failures.isEmpty());
    }

    // A save asked while flush waits for an older one is the one flush answers for.
    void flushAnswersForTheNewestSave()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        Session x(repo);
        runTask(x.session.open(analysis()));
        std::optional<bool> written;
        {
            PoolHold hold;
            RunningTask first(x.session.save(layout(2)));
            RunningTask flushing(flushInto(x.session, &written));
            // Lets pending events run, so that the check below does not pass merely because flush
            // had no chance to end.
            QCoreApplication::processEvents();
            QVERIFY(!flushing.done()); // waiting for the first save
            // Raises the sequence from 1 to 2 while flush waits for the first save, which sends
            // its loop round again.
            RunningTask second(x.session.save(layout(3)));
            hold.release();
            QVERIFY(flushing.finish() && first.finish() && second.finish());
        }
        QCOMPARE(written, std::optional<bool>(true));
        QCOMPARE(runTask(repo->read(analysis()))->drawings().size(), 3);
    }

    void aRestoreOnlyLandsOnAnUntouchedChart()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        runTask(repo->write(analysis(), layout(2), always()));
        {
            Session x(repo);
            runTask(x.session.open(analysis()));
            QCOMPARE(x.restored, QList<int>{2});
            // No save was asked for, and flush answers true to that.
            QVERIFY(runTask(x.session.flush()));
        }
        {
            Session x(repo);
            PoolHold hold;
            RunningTask opening(x.session.open(analysis()));
            // An edit without a save must be enough to keep the restore off.
            x.session.noteUserEdit();
            hold.release();
            QVERIFY(opening.finish());
            QVERIFY(x.restored.isEmpty());
        }
        {
            Session x(repo);
            PoolHold hold;
            RunningTask opening(x.session.open(analysis()));
            // The second open raises the generation to 2, so the layout read for generation 1 is
            // dropped. EUR_USD has no file, so the second open restores nothing either.
            RunningTask again(x.session.open(NativeChartIdentity::analysis(kOwner, "EUR_USD", "M5", kAccount, "1:1")));
            hold.release();
            QVERIFY(opening.finish() && again.finish());
            QVERIFY(x.restored.isEmpty());
        }
        {
            Session x(repo);
            PoolHold hold;
            RunningTask opening(x.session.open(analysis()));
            // The read ends after this, and neither callback may hear of it.
            x.session.dispose();
            hold.release();
            QVERIFY(opening.finish());
            QVERIFY(x.restored.isEmpty() && x.failures.isEmpty());
        }
    }

    void anUnreadableLayoutHoldsAutosave()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        const QByteArray oversize(NativeLayoutRepository::kMostFileBytes + 1, ' ');
        plant(folders, analysis(), oversize);
        Session x(repo);
        // A failed read is told to the callback, and open itself ends without throwing.
        runTask(x.session.open(analysis()));
        QVERIFY(x.session.restoreFailed());
        QCOMPARE(x.failures, QStringList{NativeLayoutSession::kRestoreFailed});
        runTask(x.session.save(layout(1)));
        QCOMPARE(x.failures.last(), NativeLayoutSession::kHeld);
        // A held save counts as not written, although save ended without an exception.
        QVERIFY(!runTask(x.session.flush()));
        QFile file(folderOf(folders) + u'/' + NativeLayoutRepository::fileName(analysis()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), oversize);
    }

    // The member edits while the read is under way and closes the chart before it ends.
    void anUnreadableLayoutHoldsAutosaveAfterDispose_data()
    {
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("oversize") << QByteArray(NativeLayoutRepository::kMostFileBytes + 1, ' ');
        QByteArray damaged = layout(1).encode().toUtf8();
        damaged.replace("\"drawings\":[", "\"drawings\":[7,");
        QTest::newRow("does not decode") << damaged;
    }
    void anUnreadableLayoutHoldsAutosaveAfterDispose()
    {
        QFETCH(QByteArray, saved);
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        plant(folders, analysis(), saved);
        Session x(repo);
        PoolHold hold;
        RunningTask opening(x.session.open(analysis()));
        // Asked before dispose, so it stays current afterwards. What stops it is heldAt, which the
        // failed read sets even though the session is gone.
        RunningTask saving(x.session.save(layout(3)));
        x.session.dispose();
        hold.release();
        QVERIFY(opening.finish() && saving.finish());
        // Lets a write that had been queued end first, so the bytes are not compared too early.
        runTask(repo->settled());
        QVERIFY(x.failures.isEmpty());
        QFile file(folderOf(folders) + u'/' + NativeLayoutRepository::fileName(analysis()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
    }

    // A layout that reads but that the chart cannot apply is kept like an unreadable one.
    void aLayoutTheChartRefusesHoldsAutosave()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        runTask(repo->write(analysis(), layout(2), always()));
        QStringList failures;
        // The file reads and decodes; the failure comes from the restore callback.
        NativeLayoutSession session(
            repo, [](const NativeChartDocument &) { throw FormatError(QStringLiteral("too many studies")); },
            [&failures](const QString &m) { failures.append(m); });
        // Unlike a failed read, the callback's own exception goes on to the caller of open.
        QCOMPARE(failureSentence<FormatError>([&] { runTask(session.open(analysis())); }),
                 QStringLiteral("too many studies"));
        QVERIFY(session.restoreFailed());
        QCOMPARE(failures, QStringList{NativeLayoutSession::kRestoreFailed});
        runTask(session.save(layout(5)));
        QCOMPARE(failures.last(), NativeLayoutSession::kHeld);
        QVERIFY(!runTask(session.flush()));
        // Still the two drawings saved first, and not the five of the held save.
        QCOMPARE(runTask(repo->read(analysis()))->drawings().size(), 2);
    }

    void aFailedWriteIsReportedByFlush()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        Session x(repo);
        runTask(x.session.open(analysis()));
        QVERIFY(runTask(x.session.flush())); // nothing asked yet
        // A folder in the file's place: the rename fails.
        QDir().mkpath(folderOf(folders) + u'/' + NativeLayoutRepository::fileName(analysis()) + QStringLiteral("/x"));
        // The write passes its checks and fails when the file is replaced. save does not throw for
        // it; the callback and flush carry the result.
        runTask(x.session.save(layout(1)));
        QCOMPARE(x.failures, QStringList{NativeLayoutSession::kSaveFailed});
        QVERIFY(!runTask(x.session.flush()));
        // QDir::Files leaves out the folder made above, so 0 means that no other file remained.
        QCOMPARE(QDir(folderOf(folders)).entryList(QDir::Files).size(), 0); // no side file left
    }

    void aSaveAskedBeforeDisposeIsStillWritten()
    {
        TempFolders folders;
        auto repo = std::make_shared<NativeLayoutRepository>();
        // Held by pointer, so that it can be destroyed in the middle of the save.
        auto x = std::make_unique<Session>(repo);
        RunningTask opening(x->session.open(analysis()));
        RunningTask saving(x->session.save(layout(6)));
        // The chart view goes away while the save waits for the restore.
        x.reset();
        // Both tasks own a share of the session's state, so they can end after the session is
        // gone.
        QVERIFY(opening.finish() && saving.finish());
        runTask(repo->settled());
        const auto written = runTask(repo->read(analysis()));
        QVERIFY(written);
        // Destroying the session raised the generation, but the save still counts as current
        // through disposedAt.
        QCOMPARE(written->drawings().size(), 6);
    }
};

DEZ_TEST_GUILESS_MAIN(LayoutRepositoryTest)
#include "layout_repository_test.moc"
