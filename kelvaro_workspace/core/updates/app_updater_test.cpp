/*
 * Drives the updater against a local server double, a clock moved by hand and temporary folders,
 * and compares status, message, revision, saved files and request counts. Most tests bring the
 * updater to a verified revision 5 and then change one thing, so that a difference has one cause.
 * runTask() carries a task to its end; where two tasks must overlap, the server holds its answers
 * until the test releases them. A later run of the application is played by a second updater that
 * finds the files of the first.
 */
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/updates/update_feed.h"
#include "platform/dez_origin.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/routes/update_routes.h"
#include "testing/test_main.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <algorithm>
#include <memory>

using namespace dez;
using namespace dez::testing;

namespace {

using Fixture = UpdateFixture;

// Gives the sentence of the Failure a task ends with. A task that succeeds gives an empty text, so
// a comparison with an expected sentence fails then.
QString failureOf(QCoro::Task<QString> task)
{
    try {
        runTask(std::move(task));
    } catch (const Failure &failure) {
        return failure.sentence();
    }
    return {};
}

} // namespace

class AppUpdaterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Three builds that start() turns into 0: absent, "4a", which does not parse as a whole
    // number, and "0", which is not above zero.
    void withoutBuildNumberNeverChecks_data()
    {
        QTest::addColumn<std::optional<QString>>("build");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("not whole") << std::optional<QString>(QStringLiteral("4a"));
        QTest::newRow("zero") << std::optional<QString>(QStringLiteral("0"));
    }

    void withoutBuildNumberNeverChecks()
    {
        QFETCH(std::optional<QString>, build);
        Fixture f(build);
        runTask(f.updater->start());
        // A forced check skips the gap but not the guard on the build, so this makes no request
        // either.
        runTask(f.updater->check(true));
        // More than two periods of 900000 ms, so a check that was merely waiting would be due.
        f.clock.advance(2000000);
        // Nothing is armed that could check later.
        const auto timers = f.updater->findChildren<QTimer *>();
        QVERIFY(std::none_of(timers.begin(), timers.end(), [](const QTimer *timer) { return timer->isActive(); }));
        QCOMPARE(f.feedRequests(), 0);
        QCOMPARE(f.updater->build(), 0);
        // Even "checking" must not appear: both calls return before they touch the status.
        QCOMPARE(f.updater->status(), UpdateStatus::idle);
    }

    void checkKeepsTheVerifiedFeed()
    {
        Fixture f;
        const QJsonObject envelope = f.envelope(5, f.release());
        f.serveFeed(envelope);
        int changes = 0;
        connect(f.updater.get(), &AppUpdater::changed, this, [&] { ++changes; });
        runTask(f.updater->start());
        QCOMPARE(f.updater->status(), UpdateStatus::available);
        QCOMPARE(f.updater->version(), QStringLiteral("2.3.9"));
        QCOMPARE(f.updater->build(), 40);
        QCOMPARE(f.updater->revision(), 5);
        QCOMPARE(*f.updater->pending(), f.release());
        // A known size with nothing received gives 0.0; an absent value would mean that no size is
        // pending.
        QCOMPARE(f.updater->progress(), std::optional<double>(0.0));
        // The saved text is the full envelope as served, which a later start needs to verify it
        // again.
        QCOMPARE(QJsonDocument::fromJson(f.savedFeed()).object(), envelope);
        // The list also shows that the side file is gone once the feed was put in place.
        QCOMPARE(f.updateFiles(), QStringList{QStringLiteral("checked-release.json")});
        QVERIFY(changes >= 2); // checking, then available
        const LoggedRequest request = f.server.requests(kFeedPath).first();
        QVERIFY(!request.hasHeader("cookie"));

        // The same revision with the installed build current is accepted.
        f.serveFeed(f.envelope(5, f.release(40)));
        runTask(f.updater->check(true));
        // The feed now offers build 40, which is installed already, so releaseFor() gives none and
        // the pending release is dropped.
        QCOMPARE(f.updater->status(), UpdateStatus::current);
        QVERIFY(!f.updater->pending());
    }

    void refusedFeedKeepsTheLastVerified_data()
    {
        QTest::addColumn<QString>("fault");
        for (const char *fault : {"bad signature", "issued 6 minutes ahead", "expired", "span over 90 days",
                                  "payload too long", "older revision", "server error", "answer too large",
                                  "13 notes", "unreachable"})
            QTest::newRow(fault) << QString::fromLatin1(fault);
    }

    // Each row starts from a verified revision 5, offers one faulty answer and expects that
    // nothing kept has changed.
    void refusedFeedKeepsTheLastVerified()
    {
        QFETCH(QString, fault);
        Fixture f;
        QVERIFY(f.startWithRelease());
        const QByteArray saved = f.savedFeed();
        // Revision 6 with build 42 would be taken if it arrived intact, so a refusal in the rows
        // that use it comes from the fault.
        QJsonObject payload = updatePayload(f.clock.nowMillis(), 6, f.release(42));
        DoubleReply reply;
        if (fault == u"bad signature") {
            // The payload is in order, but another key signs it.
            UpdateSigner stranger(false);
            reply = DoubleReply::json(stranger.envelope(payload));
        } else if (fault == u"issued 6 minutes ahead") {
            // The date faults are put in before signing, so the signature holds and the dates
            // alone are wrong. 360000 ms are 6 minutes.
            payload[QStringLiteral("issuedAt")] = f.clock.nowMillis() + 360000;
            reply = DoubleReply::json(f.signer.envelope(payload));
        } else if (fault == u"expired") {
            // One millisecond in the past is enough to count as expired.
            payload[QStringLiteral("expiresAt")] = f.clock.nowMillis() - 1;
            reply = DoubleReply::json(f.signer.envelope(payload));
        } else if (fault == u"span over 90 days") {
            // 90 days are 90 × 86400000 = 7776000000 ms, so this span is too long by 1 ms.
            payload[QStringLiteral("expiresAt")] = payload[QStringLiteral("issuedAt")].toDouble() + 7776000001.0;
            reply = DoubleReply::json(f.signer.envelope(payload));
        } else if (fault == u"payload too long") {
            // The padding alone has 65536 characters, and the other keys come on top.
            payload[QStringLiteral("padding")] = QString(65536, u'p');
            reply = DoubleReply::json(f.signer.envelope(payload));
        } else if (fault == u"older revision") {
            // Properly signed and in date: what speaks against it is revision 4 below the kept 5.
            reply = DoubleReply::json(f.envelope(4, f.release(42)));
        } else if (fault == u"server error") {
            // The body would be accepted with status 200, so the 503 decides.
            reply = DoubleReply::json(f.envelope(6, f.release(42)), 503);
        } else if (fault == u"answer too large") {
            QJsonObject envelope = f.envelope(6, f.release(42));
            // Put outside the signed payload. 100001 characters exceed the limit of 100000 bytes
            // for the answer by themselves.
            envelope[QStringLiteral("extra")] = QString(100001, u'x');
            reply = DoubleReply::json(envelope);
        } else if (fault == u"13 notes") {
            QJsonObject release = f.release(42);
            QJsonArray notes;
            for (int i = 0; i < 13; ++i)
                notes.append(QStringLiteral("note"));
            release[QStringLiteral("notes")] = notes;
            reply = DoubleReply::json(f.envelope(6, release));
        }
        // Points the updater at a local port where the test runs no server, so the request ends
        // without any answer.
        if (fault == u"unreachable")
            DezOrigin::set(QStringLiteral("http://127.0.0.1:1"));
        else
            f.server.routeOnce(QStringLiteral("GET"), kFeedPath, reply);

        runTask(f.updater->check(true));
        QCOMPARE(f.updater->status(), UpdateStatus::offline);
        // A release is still pending, which selects this sentence instead of the one for a failed
        // first check.
        QCOMPARE(f.updater->message(),
                 QStringLiteral("Could not refresh updates. The verified update is still required. Retry when connected."));
        QCOMPARE(*f.updater->pending(), f.release());
        QCOMPARE(f.updater->revision(), 5);
        // A refused answer is thrown out before the floor or the feed is written, so the saved
        // bytes stay identical.
        QCOMPARE(f.savedFeed(), saved);
        // The flag must fall after a failure too, or no later check would start.
        QVERIFY(!f.updater->busy());
    }

    void failedFirstCheckSaysSo()
    {
        Fixture f;
        // An object without a signed payload fails verification, although it is valid JSON with
        // status 200.
        f.serveFeed(QJsonObject{{QStringLiteral("schema"), 1}});
        runTask(f.updater->start());
        QCOMPARE(f.updater->status(), UpdateStatus::offline);
        QCOMPARE(f.updater->message(), QStringLiteral("Could not check updates. Try again when connected."));
        QVERIFY(!f.updater->pending());
        // A refused feed must not reach the disk, where the next start would try to restore it.
        QVERIFY(f.updateFiles().isEmpty());
    }

    void savedFeedIsRestoredBeforeTheCheckEnds()
    {
        Fixture f;
        const QJsonObject saved = f.envelope(5, f.release());
        QDir().mkpath(f.updates());
        QFile file(QDir(f.updates()).filePath(QStringLiteral("checked-release.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(saved).toJson());
        file.close();
        // The answer is held back, so what the updater shows before releaseAll() can come from the
        // file alone.
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(saved).held());

        std::optional<UpdateStatus> firstStatus;
        // Keeps the status of the first signal. If the check began before the saved feed was
        // restored, this would be "checking".
        connect(f.updater.get(), &AppUpdater::changed, this, [&] {
            if (!firstStatus)
                firstStatus = f.updater->status();
        });
        // The coroutine runs at once until it has to wait for the server, so the restored state
        // can be read without awaiting it.
        auto start = f.updater->start();
        QCOMPARE(firstStatus, std::optional(UpdateStatus::available)); // before any answer
        QCOMPARE(*f.updater->pending(), f.release());
        QCOMPARE(f.updater->revision(), 5);
        // The request must have arrived before releaseAll(), or there would be no held answer to
        // release.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.releaseAll();
        runTask(std::move(start));
        QCOMPARE(f.updater->status(), UpdateStatus::available);
    }

    void savedFeedThatNoLongerVerifiesIsIgnored()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        const QByteArray saved = f.savedFeed();
        // Plays the later run: it gets the saved bytes of the first and a clock two days ahead.
        Fixture later;
        later.clock.set(f.clock.now().addDays(2)); // the saved feed has expired
        QDir().mkpath(later.updates());
        QFile file(QDir(later.updates()).filePath(QStringLiteral("checked-release.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
        file.close();
        // With any other key the feed would be refused for its signature, and its expiry would not
        // be tested.
        useUpdateSigningKeyForTests(f.signer.publicKey()); // the key that signed the saved feed
        // The server gives no release either, so a pending one could come only from the saved
        // feed.
        later.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::text("down", 503));
        runTask(later.updater->start());
        QVERIFY(!later.updater->pending());
        QCOMPARE(later.updater->status(), UpdateStatus::offline);
        // This sentence is the one for no pending release, which shows that the expired feed was
        // not restored.
        QCOMPARE(later.updater->message(), QStringLiteral("Could not check updates. Try again when connected."));
    }

    // A feed replayed from before the last one accepted is refused in a later run too, once the
    // saved feed has expired: it would hold back the newer release.
    void anOlderFeedIsRefusedAfterTheSavedOneExpired()
    {
        Fixture f;
        // Made at the first clock time with revision 4 and 30 days to live. Two days later it is
        // still in date, so it can be refused only for its revision.
        QJsonObject older = updatePayload(f.clock.nowMillis(), 4, f.release(41));
        older[QStringLiteral("expiresAt")] = f.clock.nowMillis() + 30LL * 86400000; // still valid later
        const QJsonObject replayed = f.signer.envelope(older);
        QVERIFY(f.startWithRelease(f.release(42)));
        const QByteArray saved = f.savedFeed();
        // Ends the first run, so that its timer adds no request and writes no file while the
        // second one is examined.
        f.updater->dispose();

        f.clock.advance(2LL * 86400000); // the saved feed has expired
        AppUpdaterOptions options;
        // The same build 40 as in the first run, so both builds offered, 41 and 42, would count as
        // newer.
        options.installedRelease = [] { return InstalledRelease{QStringLiteral("2.3.9"), QStringLiteral("40")}; };
        options.launcher = [](const QUrl &) { return false; };
        options.feedLimitMs = 2000;
        // Reads the files the first updater left, as a restarted application would.
        AppUpdater later(options);
        f.serveFeed(replayed);
        runTask(later.start());
        // One request from the first run and at least one from this one: the older feed was really
        // asked for and then refused.
        QVERIFY(f.feedRequests() >= 2);
        QVERIFY(!later.pending());
        QCOMPARE(later.status(), UpdateStatus::offline);
        // The saved feed no longer verifies, so 5 can come only from the update-revision file.
        QCOMPARE(later.revision(), 5);
        // The refused feed must not replace the saved one, even though that has expired.
        QCOMPARE(f.savedFeed(), saved);

        // A newer feed is still taken.
        f.serveFeed(f.envelope(6, f.release(42)));
        runTask(later.check(true));
        QCOMPARE(later.status(), UpdateStatus::available);
        // The kept floor bars lower revisions only: 6 is above 5 and is taken.
        QCOMPARE(later.revision(), 6);
        later.dispose();
    }

    // A feed restored at start sets the floor as a check would: a run whose checks all failed,
    // then a later run after that feed expired, still refuses the older feed. A floor that cannot
    // be written costs the floor only, not the restored release.
    void aRestoredFeedKeepsItsFloor_data()
    {
        QTest::addColumn<bool>("floorWritable");
        QTest::newRow("floor written") << true;
        QTest::newRow("floor cannot be written") << false;
    }
    // The first run has a saved feed but no floor, and its checks fail; the second run then meets
    // an older feed after the saved one expired.
    void aRestoredFeedKeepsItsFloor()
    {
        QFETCH(bool, floorWritable);
        Fixture f;
        QJsonObject older = updatePayload(f.clock.nowMillis(), 4, f.release(41));
        older[QStringLiteral("expiresAt")] = f.clock.nowMillis() + 30LL * 86400000; // still valid later
        const QJsonObject replayed = f.signer.envelope(older);
        // A store from a build that kept no floor: the saved feed alone.
        QDir().mkpath(f.updates());
        QFile file(QDir(f.updates()).filePath(QStringLiteral("checked-release.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(f.envelope(5, f.release(42))).toJson());
        file.close();
        // A folder that bears the name of the side file makes the write of the floor fail, while
        // the saved feed can still be read.
        if (!floorWritable)
            QVERIFY(QDir(f.folders.support()).mkpath(QStringLiteral("update-revision.tmp")));
        // With each check failing, restoreSaved() is the one place that can write the floor.
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::text("down", 503));
        runTask(f.updater->start());
        QCOMPARE(f.updater->status(), UpdateStatus::offline);
        // Expected in both rows: the failed write is caught inside restoreSaved(), ahead of the
        // line that sets the pending release, and must not end the restore.
        QCOMPARE(*f.updater->pending(), f.release(42));
        QCOMPARE(f.updater->revision(), 5);
        f.updater->dispose();
        // What follows relies on a floor on disk, which this row does not have.
        if (!floorWritable)
            return;

        f.clock.advance(2LL * 86400000); // the saved feed has expired
        AppUpdaterOptions options;
        options.installedRelease = [] { return InstalledRelease{QStringLiteral("2.3.9"), QStringLiteral("40")}; };
        options.launcher = [](const QUrl &) { return false; };
        options.feedLimitMs = 2000;
        AppUpdater later(options);
        f.serveFeed(replayed);
        runTask(later.start());
        // Build 41 is newer than 40 and its feed is in date, so without the floor it would be
        // pending here.
        QVERIFY(!later.pending());
        QCOMPARE(later.status(), UpdateStatus::offline);
        QCOMPARE(later.revision(), 5);
        later.dispose();
    }

    // The kept floor of a store from before it existed, or one that was damaged, is no floor.
    void theKeptFloorIsReadTolerantly_data()
    {
        // "kept" is the raw content of the update-revision file; "taken" says whether a feed of
        // revision 4 is then accepted.
        QTest::addColumn<QByteArray>("kept");
        QTest::addColumn<bool>("taken");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("not a number") << QByteArray("five") << true;
        QTest::newRow("below one") << QByteArray("-3") << true;
        // Not cut down to 5: text that is no whole number sets no floor at all.
        QTest::newRow("a fraction") << QByteArray("5.5") << true;
        // The line end is trimmed, so this row sets a floor of 5, and revision 4 is below it.
        QTest::newRow("a newer revision") << QByteArray("5\n") << false;
    }
    void theKeptFloorIsReadTolerantly()
    {
        QFETCH(QByteArray, kept);
        QFETCH(bool, taken);
        Fixture f;
        QFile file(QDir(f.folders.support()).filePath(QStringLiteral("update-revision")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(kept);
        file.close();
        // Revision 4 lies just under the one valid floor in the table, so acceptance depends on
        // how the kept text is read.
        f.serveFeed(f.envelope(4, f.release()));
        runTask(f.updater->start());
        QCOMPARE(f.updater->status(), taken ? UpdateStatus::available : UpdateStatus::offline);
        // With a floor of 5 the revision reads 5 although no feed was taken in this run.
        QCOMPARE(f.updater->revision(), taken ? 4 : 5);
    }

    void uncheckedChecksWaitNineHundredSeconds()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        QCOMPARE(f.feedRequests(), 1);
        f.clock.advance(800000);
        // 800 s after the first check an unforced one would be dropped; force skips the gap and
        // restarts it from here.
        runTask(f.updater->check(true)); // resume
        QCOMPARE(f.feedRequests(), 2);
        f.clock.advance(100000);
        runTask(f.updater->check()); // the periodic tick, 100 s after the forced check
        QCOMPARE(f.feedRequests(), 2);
        // 100000 + 800000 ms since the forced check make exactly the gap of 900000. The test in
        // check() is "less than", so this one runs.
        f.clock.advance(800000);
        runTask(f.updater->check());
        QCOMPARE(f.feedRequests(), 3);
        // The timer runs the same unforced check.
        f.clock.advance(900000);
        // Nobody calls check() here: the timer fires by itself, and the advanced clock lets its
        // check pass the gap.
        QVERIFY(spinUntil([&] { return f.feedRequests() == 4 && !f.updater->busy(); }));
        // Two more ticks of the periodic timer; a check one of them started would be busy now.
        auto *timer = f.updater->findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        // The clock is not moved during these ticks, so each finds the last check too recent and
        // returns without a request.
        QSignalSpy ticks(timer, &QTimer::timeout);
        QVERIFY(spinUntil([&] { return ticks.size() >= 2; }));
        QVERIFY(!f.updater->busy());
        QCOMPARE(f.feedRequests(), 4);
    }

    void downloadVerifiesAndOpensTheInstaller()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream"));
        QList<UpdateStatus> seen;
        // Progress signals repeat "downloading", so equal neighbours are folded and the list shows
        // the order of the states.
        connect(f.updater.get(), &AppUpdater::changed, this, [&] {
            if (seen.isEmpty() || seen.last() != f.updater->status())
                seen.append(f.updater->status());
        });
        // Covers the whole path: download, hash, rename, second hash and launch.
        runTask(openAppUpdate(f.updater.get()));
        QCOMPARE(seen, (QList{UpdateStatus::downloading, UpdateStatus::verifying, UpdateStatus::ready}));
        const QString target = QDir(f.updates()).filePath(QStringLiteral("KelvaroDezSetup.exe"));
        QCOMPARE(f.updater->installer(), target);
        QCOMPARE(f.updater->received(), f.installer.size());
        QCOMPARE(f.updater->progress(), std::optional<double>(1.0));
        QCOMPARE(f.launched, QList{QUrl::fromLocalFile(target)});
        // No ".partial" file remains: it was renamed to the installer once the hash matched.
        QCOMPARE(f.updateFiles(), (QStringList{QStringLiteral("KelvaroDezSetup.exe"), QStringLiteral("checked-release.json")}));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), f.installer);
        QVERIFY(f.updater->message().isEmpty());

        // The same release again keeps the installer; "available" until opened again.
        runTask(f.updater->check(true));
        // check() sets "available" for any pending release; that the installer is still there
        // shows in installer(), not in the status.
        QCOMPARE(f.updater->status(), UpdateStatus::available);
        QCOMPARE(f.updater->installer(), target);
        runTask(openAppUpdate(f.updater.get()));
        // openAppUpdate() found the installer path set, so it went straight to the second hash and
        // the launcher.
        QCOMPARE(f.server.count(QStringLiteral("GET"), kInstallerPath), 1); // not downloaded twice
        QCOMPARE(f.launched.size(), 2);

        // Another release drops it.
        f.installer += 'x';
        f.serveFeed(f.envelope(6, f.release()));
        runTask(f.updater->check(true));
        QVERIFY(f.updater->installer().isEmpty());
    }

    // Where the fault is caught depends on the length in the head. With one, a wrong size is
    // refused before a byte is written; without one, the chunk handler stops an excess byte and
    // the final test finds a missing one.
    void badDownloadLeavesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failure");
        const QString size = QStringLiteral("Installer size did not match release");
        const QString integrity = QStringLiteral("Installer integrity check failed");
        const QString oversized = QStringLiteral("Download interrupted or oversized");
        QTest::newRow("one byte short") << QStringLiteral("short") << size;
        QTest::newRow("one byte long") << QStringLiteral("long") << size;
        QTest::newRow("another hash") << QStringLiteral("hash") << integrity;
        QTest::newRow("redirect") << QStringLiteral("redirect") << size;
        QTest::newRow("not found") << QStringLiteral("missing") << size;
        QTest::newRow("no length, one byte long") << QStringLiteral("unsized long") << oversized;
        QTest::newRow("no length, one byte short") << QStringLiteral("unsized short") << integrity;
        // This sentence comes from the client's stream, not from the updater, and passes through
        // download() unchanged.
        QTest::newRow("stalls mid-way") << QStringLiteral("stall") << QStringLiteral("The Dez server did not answer in time.");
    }

    void badDownloadLeavesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failure);
        Fixture f;
        QVERIFY(f.startWithRelease());
        const QByteArray type = "application/octet-stream";
        QByteArray body = f.installer;
        DoubleReply reply;
        if (fault == u"short") {
            reply = DoubleReply::text(body.chopped(1), 200, type);
        } else if (fault == u"long") {
            reply = DoubleReply::text(body + 'x', 200, type);
        } else if (fault == u"hash") {
            // The length stays right, so the head and the byte count pass and only the hash can
            // tell.
            body[10] = 'z';
            reply = DoubleReply::text(body, 200, type);
        } else if (fault == u"redirect") {
            // The body is the right installer, so the 302 alone causes the refusal. The address in
            // Location must not be followed.
            reply = DoubleReply::text(body, 302, type).header("Location", (f.server.origin() + QStringLiteral("/downloads/b.exe")).toUtf8());
        } else if (fault == u"missing") {
            // A status other than 200 ends in the same sentence as a wrong size, since one test
            // covers both.
            reply = DoubleReply::text("no", 404);
        } else if (fault == u"unsized long") {
            reply = DoubleReply::text(body + 'x', 200, type).withoutLength();
        } else if (fault == u"unsized short") {
            reply = DoubleReply::text(body.chopped(1), 200, type).withoutLength();
        } else if (fault == u"stall") {
            // The first 1000 bytes arrive and then nothing more, so part of the installer is
            // already on disk when the time limit ends the stream.
            reply = DoubleReply::text(body, 200, type).stalledAfter(1000);
        }
        f.serveInstaller(reply);

        QCOMPARE(failureOf(f.updater->download()), failure);
        QCOMPARE(f.updater->status(), UpdateStatus::error);
        QCOMPARE(f.updater->message(), QStringLiteral("The update could not be verified. Nothing was installed. Retry the download."));
        QVERIFY(f.updater->installer().isEmpty());
        // Neither an installer nor a partial file may remain, not even in the rows where bytes
        // were written.
        QCOMPARE(f.updateFiles(), QStringList{QStringLiteral("checked-release.json")});

        // From the update dialog the same failure ends in the sentence with the download page.
        runTask(openAppUpdate(f.updater.get()));
        QCOMPARE(f.updater->status(), UpdateStatus::error);
        // openAppUpdate() downloads again because no installer is set, meets the same fault, and
        // its sentence replaces the one from download(). The status stays "error".
        QCOMPARE(f.updater->message(), QStringLiteral("Could not open the update. Retry, or download it from 127.0.0.1:")
                                           + QString::number(f.server.port()) + QStringLiteral("/download."));
        QVERIFY(f.launched.isEmpty());
        QCOMPARE(f.updateFiles(), QStringList{QStringLiteral("checked-release.json")});
    }

    void oneDownloadAtATimeAndNoCheckMeanwhile()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream").held());
        // Runs up to the held answer, so the status is already "downloading" when the call
        // returns.
        auto download = f.updater->download();
        QCOMPARE(f.updater->status(), UpdateStatus::downloading);
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        // Returns at its first test because a download runs, so the count of feed requests stays
        // at 1 even though the check is forced.
        runTask(f.updater->check(true));
        QCOMPARE(f.feedRequests(), 1);
        // Refused before it could reset the received bytes or empty the partial file of the
        // running download.
        QCOMPARE(failureOf(f.updater->download()), QStringLiteral("Choose an available desktop or Android update"));
        f.server.releaseAll();
        runTask(std::move(download));
        QCOMPARE(f.updater->status(), UpdateStatus::ready);
    }

    void checkDuringDownloadKeepsItsStatus()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        // A check that began first and ends while the download runs.
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(f.envelope(5, f.release())).held());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream").held());
        auto check = f.updater->check(true);
        // Wait for the feed request first: releaseOne() is meant to let the feed go and keep the
        // installer held.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        auto download = f.updater->download();
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 2; }));
        f.server.releaseOne(); // the feed
        runTask(std::move(check));
        // download() replaced "checking" with its own status, and the check that ends now must
        // leave it there.
        QCOMPARE(f.updater->status(), UpdateStatus::downloading);
        // If the check had set "available", this second call would start another download into the
        // same partial file.
        QCOMPARE(failureOf(f.updater->download()), QStringLiteral("Choose an available desktop or Android update"));
        f.server.releaseAll();
        runTask(std::move(download));
        QCOMPARE(f.updater->status(), UpdateStatus::ready);
    }

    void alteredInstallerIsRefusedAtOpening()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream"));
        const QString target = runTask(f.updater->download());
        {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Overwriting one byte keeps the file size, so the size test passes and the hash must
            // find the change.
            file.seek(5);
            file.write("X");
        }
        try {
            runTask(f.updater->verifiedInstallerUri());
            QFAIL("an altered installer was accepted");
        } catch (const FormatError &e) {
            QCOMPARE(e.sentence(), QStringLiteral("Cached installer integrity check failed"));
        }
        QCOMPARE(f.updater->status(), UpdateStatus::error);
        QCOMPARE(f.updater->message(), QStringLiteral("The downloaded update changed. Download it again before installing."));
        // The forgotten path is what sends the next opening back to the server.
        QVERIFY(f.updater->installer().isEmpty());
        QVERIFY(f.launched.isEmpty());
        // Opening downloads it again.
        runTask(openAppUpdate(f.updater.get()));
        // One download at the start and one after the refusal; the altered file was not launched,
        // so there is a single launch.
        QCOMPARE(f.server.count(QStringLiteral("GET"), kInstallerPath), 2);
        QCOMPARE(f.launched.size(), 1);
    }

    void launcherThatCannotOpenIsReported()
    {
        Fixture f;
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream"));
        // The launcher is called but reports that it could not open the address.
        f.launcherOpens = false;
        runTask(openAppUpdate(f.updater.get()));
        QCOMPARE(f.launched.size(), 1);
        // A failed launch says nothing against the file, so it stays "ready" and a retry needs no
        // new download.
        QCOMPARE(f.updater->status(), UpdateStatus::ready);
        QVERIFY(f.updater->message().startsWith(QStringLiteral("Could not open the update. Retry, or download it from")));
    }

    void nothingPendingOpensNothing()
    {
        Fixture f;
        // A signed feed without a release is valid: the check succeeds and gives "current", not
        // "offline".
        f.serveFeed(f.envelope(5, {}));
        runTask(f.updater->start());
        QCOMPARE(f.updater->status(), UpdateStatus::current);
        // openAppUpdate() returns before it reaches download(), so no failure is reported and the
        // message stays empty.
        runTask(openAppUpdate(f.updater.get()));
        QVERIFY(f.updater->message().isEmpty());
        // Called directly in the same state, download() throws, since it has no release to work
        // from.
        QCOMPARE(failureOf(f.updater->download()), QStringLiteral("Choose an available desktop or Android update"));
    }
};

DEZ_TEST_GUILESS_MAIN(AppUpdaterTest)
#include "app_updater_test.moc"
