/*
 * Exercises the temporary media cache with real files and a real HTTP client talking to a local
 * server double. The downloading tests build a Fixture, route one canned reply for the media path,
 * fetch through the cache, then compare the number of requests the server saw with the files left
 * in the member's folder. Held replies freeze a transfer midway, so that a second caller can join
 * it or a clear can interrupt it. Limits go in through the Fixture, which keeps the timeout and
 * size cases quick and small.
 */
#include "kelvaro_workspace/core/chat/chat_media_files.h"

#include "kelvaro_workspace/core/chat/chat_outside.h"

#include "kelvaro_workspace/core/feed/feed_media.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

using namespace dez;
using dez::testing::DoubleReply;
using dez::testing::runTask;

namespace {

// The path alone, without the query that Fixture::address adds; routes and request counts are both
// looked up by it.
const QString kPath = QStringLiteral("/api/chat/media");

// Sets just the fields the cache works from: the key names the file, the type picks its extension
// and the size tells whether a copy is complete. With the default type a key of "media/n1" is kept
// as "n1.m4a".
ChatAttachment voice(const QString &key, qint64 bytes, const QString &mime = QStringLiteral("audio/mp4"))
{
    ChatAttachment attachment;
    attachment.key = key;
    attachment.mime = mime;
    attachment.bytes = bytes;
    return attachment;
}

// The order of the members matters: files holds a plain pointer to http, and members are destroyed
// in reverse, so the cache goes first, then the client, then the server and the folders.
struct Fixture {
    testing::TempFolders folders;
    testing::ServerDouble server;
    NetworkHttpClient http;
    ChatMediaLimits limits;
    std::unique_ptr<TemporaryChatMediaFiles> files;

    explicit Fixture(ChatMediaLimits chosen = {})
        : limits(chosen)
    {
        QVERIFY(server.start());
        files = std::make_unique<TemporaryChatMediaFiles>(&http, limits);
    }
    // The "secret-pass" in the query is a marker: the failure tests search the sentences for it to
    // show that the address does not leak into them.
    QUrl address(const QString &key) const
    {
        return QUrl(server.origin() + kPath + QStringLiteral("?c=c1&k=") + key + QStringLiteral("&t=secret-pass"));
    }
    QString fetch(const ChatAttachment &attachment, const QString &owner = QStringLiteral("m1"))
    {
        return runTask(files->fetch(owner, address(attachment.key), attachment));
    }
    // Gives "no failure" where nothing was thrown, so a comparison with an expected sentence fails
    // with a readable text.
    QString failure(const ChatAttachment &attachment)
    {
        try {
            fetch(attachment);
        } catch (const Failure &failure) {
            return failure.sentence();
        }
        return QStringLiteral("no failure");
    }
    // Sorted by name, so results compare directly with a list. A missing folder gives an empty
    // list. A left-over "n4.m4a.part" would be listed too, but subfolders, and so the copies made
    // for opening, are not.
    QStringList kept(const QString &owner = QStringLiteral("m1")) const
    {
        return QDir(TemporaryChatMediaFiles::folderOf(owner)).entryList(QDir::Files, QDir::Name);
    }
};

} // namespace

// Qt Test runs each private slot as a test; a slot with the same name plus "_data" supplies its
// rows instead of being a test itself.
class ChatMediaFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void namesKeepOnlyPlainCharacters_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("name");
        // The last segment "ab_cd-01.m4a" loses "_" and ".", leaving "abcd-01m4a"; the extension
        // is then added from the type, not taken from the key.
        QTest::newRow("voice") << "media/2024/ab_cd-01.m4a" << "audio/mp4" << "abcd-01m4a.m4a";
        QTest::newRow("quicktime") << "v/clip" << "video/quicktime" << "clip.mov";
        QTest::newRow("mp4") << "v/clip" << "video/mp4" << "clip.mp4";
        QTest::newRow("m4a") << "v/a" << "audio/x-m4a" << "a.m4a";
        QTest::newRow("aac") << "v/a" << "audio/aac" << "a.aac";
        QTest::newRow("other type") << "v/a" << "application/x-sh" << "a.bin";
        // The key is not percent-decoded, so "%2F" does not act as a separator: it loses its "%"
        // and stays as "2F" between the "t" and the "x".
        QTest::newRow("no letters beyond ASCII") << "v/\u00e9t\u00e9..%2F..x" << "audio/aac" << "t2Fx.aac";
        // With no characters left the whole name is empty, not a bare ".m4a"; fetch relies on that
        // to refuse the attachment.
        QTest::newRow("ends in a slash") << "media/" << "audio/mp4" << "";
        QTest::newRow("only removed characters") << "media/.._~" << "audio/mp4" << "";
    }
    void namesKeepOnlyPlainCharacters()
    {
        QFETCH(QString, key);
        QFETCH(QString, mime);
        QTEST(TemporaryChatMediaFiles::fileName(voice(key, 1, mime)), "name");
    }

    // No route is set here, and the request count of 0 shows that the name is checked before the
    // network is used.
    void aFileWithoutANameFailsBeforeAnyRequest()
    {
        Fixture f;
        QCOMPARE(f.failure(voice(QStringLiteral("media/"), 10)), QStringLiteral("This attachment has no name."));
        QCOMPARE(f.server.requests(kPath).size(), 0);
    }

    void callersOfOneFileShareOneTransfer()
    {
        Fixture f;
        const QByteArray body(4000, 'v');
        // Holding the reply keeps the first transfer unfinished while the second caller arrives.
        // Otherwise the second could find a complete copy and the test would not show sharing.
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text(body, 200, "audio/mp4").held());
        const ChatAttachment note = voice(QStringLiteral("media/n1"), body.size());
        QList<double> first;
        QList<double> second;
        auto a = f.files->fetch(QStringLiteral("m1"), f.address(note.key), note, [&](double p) { first.append(p); });
        auto b = f.files->fetch(QStringLiteral("m1"), f.address(note.key), note, [&](double p) { second.append(p); });
        // One held request for two fetches: the second caller joined the first.
        QTRY_COMPARE(f.server.heldCount(), 1);
        f.server.releaseAll();
        const QString one = runTask(std::move(a));
        const QString two = runTask(std::move(b));
        QCOMPARE(one, two);
        QCOMPARE(f.server.requests(kPath).size(), 1);
        QVERIFY(!f.server.requests(kPath).first().hasHeader("cookie"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Progress is a fraction of the attachment's size, 4000 of 4000 bytes here, and both
        // callers hear of it although there is one transfer.
        QCOMPARE(first.last(), 1.0);
        QCOMPARE(second.last(), 1.0);
        QFile file(one);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), body);
        QCOMPARE(QFileInfo(one).fileName(), QStringLiteral("n1.m4a"));
        // The side file has taken the final name by the time the callers get the path.
        QVERIFY(!QFile::exists(one + QStringLiteral(".part")));
    }

    void aCompleteCopyIsReusedAndAWrongOneReplaced()
    {
        Fixture f;
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text("0123456789"));
        const ChatAttachment note = voice(QStringLiteral("media/n2"), 10);
        const QString path = f.fetch(note);
        // The kept file has the 10 bytes the attachment states, so this call is answered from disk
        // and the count stays at 1.
        f.fetch(note);
        QCOMPARE(f.server.requests(kPath).size(), 1);
        // Cuts the kept file to 5 bytes in place. Its size no longer equals the stated 10, so the
        // next fetch downloads it again.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly | QIODevice::Truncate));
        stale.write("short");
        stale.close();
        f.fetch(note);
        QCOMPARE(f.server.requests(kPath).size(), 2);
        QCOMPARE(QFileInfo(path).size(), 10);
    }

    // A size of 0 means unknown: there is nothing to compare a kept copy with, so it is not
    // reused, and no total to express progress against, so the callback stays silent.
    void anUnknownSizeIsFetchedEachTimeWithoutProgress()
    {
        Fixture f;
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text("abc"));
        const ChatAttachment note = voice(QStringLiteral("media/n3"), 0);
        QList<double> progress;
        runTask(f.files->fetch(QStringLiteral("m1"), f.address(note.key), note, [&](double p) { progress.append(p); }));
        f.fetch(note);
        QCOMPARE(f.server.requests(kPath).size(), 2);
        QVERIFY(progress.isEmpty());
    }

    // The rows are measured against an attachment that states 100 bytes: 50 is too few, and 150 is
    // refused as well rather than cut to fit.
    void failuresLeaveNoFileAndNameNoAddress_data()
    {
        QTest::addColumn<DoubleReply>("reply");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("refused") << DoubleReply::text("no", 403) << "The attachment answered 403.";
        QTest::newRow("half the bytes") << DoubleReply::text(QByteArray(50, 'h')).withoutLength()
                                        << "The attachment did not arrive whole.";
        QTest::newRow("more than announced") << DoubleReply::text(QByteArray(150, 'h'))
                                             << "The attachment did not arrive whole.";
    }
    void failuresLeaveNoFileAndNameNoAddress()
    {
        QFETCH(DoubleReply, reply);
        Fixture f;
        f.server.route(QStringLiteral("GET"), kPath, reply);
        const QString sentence = f.failure(voice(QStringLiteral("media/n4"), 100));
        QTEST(sentence, "sentence");
        QVERIFY(!sentence.contains(QStringLiteral("secret-pass")));
        // Empty also means that no ".part" file was left by the broken transfer.
        QCOMPARE(f.kept(), QStringList());
    }

    // The reply stops after 10 of its 100 bytes. The wait limit covers the gaps between pieces as
    // well as the first answer, so 300 ms of silence ends the transfer even though it had begun.
    void silenceEndsTheTransfer()
    {
        ChatMediaLimits limits;
        limits.waitMs = 300;
        Fixture f(limits);
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text(QByteArray(100, 's')).stalledAfter(10));
        const QString sentence = f.failure(voice(QStringLiteral("media/n5"), 100));
        QVERIFY(!sentence.contains(QStringLiteral("secret-pass")));
        QCOMPARE(f.kept(), QStringList());
    }

    void oldFilesArePrunedAndTheFolderIsCapped()
    {
        ChatMediaLimits limits;
        limits.folderBytes = 100;
        Fixture f(limits);
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text(QByteArray(60, 'c')));
        const QString old = f.fetch(voice(QStringLiteral("media/old"), 60));
        // A file's time can be set only while it is open. 25 hours is 90,000 seconds, past the
        // default age limit of 86,400.
        QFile file(old);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
        file.close();
        f.fetch(voice(QStringLiteral("media/a"), 60));
        QCOMPARE(f.kept(), QStringList({QStringLiteral("a.m4a")})); // the day-old file went
        // 60 + 60 = 120 bytes is over the cap of 100, so the older file makes room and the one
        // just fetched stays.
        f.fetch(voice(QStringLiteral("media/b"), 60));
        QCOMPARE(f.kept(), QStringList({QStringLiteral("b.m4a")})); // two would pass the cap
        // A file larger than the whole cap is never kept.
        QCOMPARE(f.failure(voice(QStringLiteral("media/big"), 200)), QStringLiteral("This attachment is too large to keep."));
    }

    void copiesMadeToOpenOutsideGoWithThePruneAndTheCap()
    {
        ChatMediaLimits limits;
        limits.folderBytes = 100;
        Fixture f(limits);
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text(QByteArray(40, 't')));
        const QString plan = f.fetch(voice(QStringLiteral("media/plan"), 40, QStringLiteral("text/plain")));
        const QString copy = chatOpenableCopy(plan, QStringLiteral("Weekly plan.txt"));
        QVERIFY(!copy.isEmpty());
        // Unlike kept(), this walks into subfolders and counts hidden files, because the copies
        // for opening lie in "open-" folders below the member's.
        const auto keptBytes = [] {
            qint64 total = 0;
            QDirIterator walk(TemporaryChatMediaFiles::folderOf(QStringLiteral("m1")), QDir::Files | QDir::Hidden,
                              QDirIterator::Subdirectories);
            while (walk.hasNext()) {
                walk.next();
                total += walk.fileInfo().size();
            }
            return total;
        };
        // The 40 bytes of the download plus the 40 of its copy: both count towards the cap.
        QCOMPARE(keptBytes(), 80);
        f.fetch(voice(QStringLiteral("media/next"), 40, QStringLiteral("text/plain")));
        QVERIFY(keptBytes() <= 100); // three files of 40 would pass the cap
        // A day-old copy goes with its folder.
        const QString again = chatOpenableCopy(f.fetch(voice(QStringLiteral("media/next"), 40, QStringLiteral("text/plain"))),
                                               QStringLiteral("notes.txt"));
        QFile file(again);
        // Ages the copy alone; the download it was made from keeps its recent time.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-25 * 3600), QFileDevice::FileModificationTime));
        file.close();
        f.fetch(voice(QStringLiteral("media/last"), 40, QStringLiteral("text/plain")));
        QVERIFY(!QFileInfo::exists(again));
        // The folder made for the copy must go as well, or emptied ones would pile up.
        QVERIFY(!QFileInfo::exists(QFileInfo(again).absolutePath()));
    }

    void signOutClearsTheMembersFiles()
    {
        Fixture f;
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text("0123456789"));
        f.fetch(voice(QStringLiteral("media/mine"), 10), QStringLiteral("m1"));
        f.fetch(voice(QStringLiteral("media/theirs"), 10), QStringLiteral("m2"));
        QCOMPARE(f.kept(QStringLiteral("m2")), QStringList({QStringLiteral("theirs.m4a")}));
        QVERIFY(TemporaryChatMediaFiles::folderOf(QStringLiteral("m1")) != TemporaryChatMediaFiles::folderOf(QStringLiteral("m2")));
        f.files->clear(QStringLiteral("m1"));
        QCOMPARE(f.kept(QStringLiteral("m1")), QStringList());
        QCOMPARE(f.kept(QStringLiteral("m2")).size(), 1);
        // A download still running for the member is dropped and leaves nothing behind.
        f.server.route(QStringLiteral("GET"), kPath, DoubleReply::text("0123456789").held());
        const ChatAttachment late = voice(QStringLiteral("media/late"), 10);
        auto running = f.files->fetch(QStringLiteral("m2"), f.address(late.key), late);
        // Waits until the request has reached the server, so that the clear below meets a transfer
        // that is really in flight.
        QTRY_COMPARE(f.server.heldCount(), 1);
        f.files->clear(std::nullopt);
        // The body is let go only after the clear, when a late write could bring the deleted
        // folder back; the last check looks for that.
        f.server.releaseAll();
        try {
            // A waiting caller is not left hanging by the clear: its task ends by throwing.
            runTask(std::move(running));
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.sentence(), QStringLiteral("The attachment download was stopped."));
        }
        QVERIFY(!QFileInfo::exists(TemporaryChatMediaFiles::root()));
    }

    void feedMediaBecomeAttachments()
    {
        const auto video = FeedMedia::of(QJsonObject{{QStringLiteral("kind"), QStringLiteral("video")},
                                                     {QStringLiteral("key"), QStringLiteral("feed/v1")},
                                                     {QStringLiteral("mime"), QStringLiteral("video/mp4")},
                                                     {QStringLiteral("bytes"), 900},
                                                     {QStringLiteral("durationMs"), 65000},
                                                     {QStringLiteral("thumb"), true}});
        const ChatAttachment attachment = feedAttachment(*video);
        QCOMPARE(attachment.name, QStringLiteral("video.mp4"));
        QCOMPARE(attachment.bytes, 900);
        QCOMPARE(attachment.durationMs, std::optional<qint64>(65000));
        QVERIFY(attachment.thumb);
        // The cache name comes from the key "feed/v1", not from the fixed name "video.mp4", so
        // videos with different last key segments get different files.
        QCOMPARE(TemporaryChatMediaFiles::fileName(attachment), QStringLiteral("v1.mp4"));
    }
};

DEZ_TEST_MAIN(ChatMediaFilesTest)
#include "chat_media_files_test.moc"
