/*
 * Exercises the sound code at four levels: clip names and lengths against the packaged wav files,
 * the switches and minimum gaps, the queue that plays one clip after another, and the watcher that
 * turns successive position lists into sounds. Voice, switches, gaps and the installed player are
 * process-wide, so init() resets the first three before each test and the tests that install a
 * player take it out again at their end. Time comes from FakeClock and clip lengths from waits
 * released by hand, so nothing here sits through a real clip.
 */
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "platform/audio_player.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

// The data tables keep their values as QVariant, so the type has to be known to the meta-type
// system.
Q_DECLARE_METATYPE(dez::DezSound)

namespace {

// Records the sounds handed to the player.
class RecordingPlayer : public DezSoundPlayer {
public:
    // Finishes without suspending, so played already holds the sound when playDezSound() returns
    // and tests can compare the list without spinning an event loop.
    QCoro::Task<> play(DezSound sound) override
    {
        played.append(sound);
        co_return;
    }
    QList<DezSound> played;
};

// Clip lengths that pass only when the test says so.
class ManualWaits : public QObject {
    Q_OBJECT
public:
    // Length in milliseconds of each wait asked for, in order. Entries stay after the release, so
    // a growing size also tells that another clip has begun.
    QList<int> asked;
    // Waits begun and not yet released: 1 while a clip holds the line, 0 between clips.
    int waiting = 0;
    // The signal reaches only a wait that is already suspended; sent earlier it is lost. Tests
    // therefore spin until waiting is 1 before they release.
    void releaseOne() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

QCoro::Task<> manualWait(ManualWaits *waits, int ms)
{
    // Recorded before suspending, so that a test can read the length while the clip still counts
    // as playing.
    waits->asked.append(ms);
    ++waits->waiting;
    co_await qCoro(waits, &ManualWaits::released);
    --waits->waiting;
}

// Builds the position list of one reading. An Undefined ticket or profit leaves its key out of the
// object, which lets a row tell a missing field from a field with an unusual value.
QJsonArray positions(const QList<QPair<QJsonValue, QJsonValue>> &tickets)
{
    QJsonArray list;
    for (const auto &[ticket, profit] : tickets) {
        QJsonObject position;
        if (!ticket.isUndefined())
            position.insert(QStringLiteral("ticket"), ticket);
        if (!profit.isUndefined())
            position.insert(QStringLiteral("profit"), profit);
        list.append(position);
    }
    return list;
}

// The asset player on a fake sound output with waits the test releases.
struct QueueFixture {
    std::shared_ptr<FakeAudioOutput> output = std::make_shared<FakeAudioOutput>();
    ManualWaits waits;
    // The wait function reaches waits through this fixture, so the player must not start another
    // clip once the fixture is gone. Output and waits are declared first because members are built
    // in that order.
    std::shared_ptr<AssetDezSoundPlayer> player = std::make_shared<AssetDezSoundPlayer>(
        output, QStringLiteral("/assets"), [this](int ms) { return manualWait(&waits, ms); });

    QueueFixture() { setDezSoundPlayer(player); }
    ~QueueFixture()
    {
        // Let every queued sound end before the waits go away.
        for (int i = 0; i < 10 && player->queued() > 0; ++i) {
            // A release ends the current clip; then either the next one asks for its wait or the
            // queue is empty, and the spin ends on whichever comes first. The loop is bounded so
            // that a stuck queue ends in the warning below and not in a hang.
            const int before = int(waits.asked.size());
            waits.releaseOne();
            spinUntil([&] { return int(waits.asked.size()) > before || player->queued() == 0; }, 1000);
        }
        if (player->queued() > 0)
            qWarning("sounds still queued: %d", player->queued());
        // The process-wide player would otherwise outlive the waits that its wait function points
        // to.
        setDezSoundPlayer({});
    }
    // plays counts from the start of the fixture, not from the previous call: once three clips
    // have been played, the next start is nextStarts(4). Requiring one active wait as well makes
    // sure that a following releaseOne() finds something to release.
    bool nextStarts(int plays) { return spinUntil([&] { return int(output->plays.size()) == plays && waits.waiting == 1; }); }
    QStringList files() const
    {
        QStringList out;
        for (const auto &play : output->plays)
            out.append(play.file);
        return out;
    }
};

} // namespace

class DezSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this before every test function and every data row. Without it, the start time
    // of a message in one test could hold back the first message of the next.
    void init()
    {
        setDezSoundVoice(QStringLiteral("km"));
        setDezSoundsOn(true);
        setDezSoundsSilenced(false);
        resetDezSoundGaps();
    }

    // The km clips have a folder and lengths of their own, while en uses the files directly under
    // sounds/. The length therefore depends on the voice: tradeWon takes 1750 ms in km and 2350 ms
    // in en.
    void assetsAndLengths()
    {
        const DezSound won = DezSound::tradeWon;
        QCOMPARE(won.asset(QStringLiteral("km")), QStringLiteral("sounds/km/trade-won.wav"));
        QCOMPARE(won.asset(QStringLiteral("en")), QStringLiteral("sounds/trade-won.wav"));
        QCOMPARE(won.length(QStringLiteral("km")), 1750);
        QCOMPARE(won.length(QStringLiteral("en")), 2350);
        QCOMPARE(DezSound(DezSound::orderFilled).name(), QStringLiteral("orderFilled"));
    }

    // Every packaged clip exists and lasts the length the player waits for it.
    void packagedClipsMatchTheirLengths()
    {
        // The environment variable has to name the source tree when the test runs; unset, the
        // clips are looked for under assets in the working directory.
        const QString assets = QDir(qEnvironmentVariable("DEZ_SOURCE_DIR")).filePath(QStringLiteral("assets"));
        for (const DezSound sound : DezSound::all()) {
            for (const QString &voice : {QStringLiteral("km"), QStringLiteral("en")}) {
                QFile file(QDir(assets).filePath(sound.asset(voice)));
                QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
                const QByteArray wav = file.readAll();
                QVERIFY(wav.startsWith("RIFF") && wav.mid(8, 4) == "WAVE");
                // The chunks are searched by name because other chunks may stand before them. The
                // file begins with RIFF, so a real match lies above 0, and -1 means not found.
                const qint64 fmt = wav.indexOf("fmt ");
                const qint64 data = wav.indexOf("data");
                QVERIFY(fmt > 0 && data > 0);
                // A chunk starts with a 4-byte name and a 4-byte size. The byte rate lies 8 bytes
                // into the fmt body, hence 16 from its name; the size of the sample data lies 4
                // from the name data.
                const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + fmt + 16);
                const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + data + 4);
                // Bytes divided by bytes per second, in milliseconds: 176400 bytes at 88200 per
                // second give 2000. The factor 1000.0 keeps the division in floating point.
                const double ms = 1000.0 * dataBytes / byteRate;
                QVERIFY2(std::abs(ms - sound.length(voice)) < 5, qPrintable(file.fileName() + QString::number(ms)));
            }
        }
    }

    // Each row plays a sound, moves the clock by apartMs and plays it again; plays is how many of
    // the two must get through. The gap is inclusive: 5999 ms after a notification is too soon,
    // 6000 ms is enough.
    void minimumGaps_data()
    {
        QTest::addColumn<DezSound>("sound");
        QTest::addColumn<qint64>("apartMs");
        QTest::addColumn<int>("plays");
        QTest::newRow("message 9 s apart") << DezSound(DezSound::message) << qint64(9000) << 1;
        QTest::newRow("message 10 s apart") << DezSound(DezSound::message) << qint64(10000) << 2;
        QTest::newRow("notification 5.9 s apart") << DezSound(DezSound::notification) << qint64(5999) << 1;
        QTest::newRow("notification 6 s apart") << DezSound(DezSound::notification) << qint64(6000) << 2;
        QTest::newRow("order filled at once") << DezSound(DezSound::orderFilled) << qint64(0) << 2;
        // A negative distance must not count as too soon, or the sound would stay mute until the
        // clock had caught up with its last start.
        QTest::newRow("clock set back") << DezSound(DezSound::message) << qint64(-60000) << 2;
    }

    void minimumGaps()
    {
        QFETCH(DezSound, sound);
        QFETCH(qint64, apartMs);
        QFETCH(int, plays);
        FakeClock clock;
        auto player = std::make_shared<RecordingPlayer>();
        setDezSoundPlayer(player);
        playDezSound(sound);
        clock.advance(apartMs);
        playDezSound(sound);
        QCOMPARE(player->played.size(), plays);
        // Other sounds keep their own gaps; a reset forgets them all.
        playDezSound(DezSound::alert);
        resetDezSoundGaps();
        playDezSound(sound);
        // One more play comes from alert, which no row uses as its own sound, and one from the
        // repeated sound, let through by the reset although the clock has not moved.
        QCOMPARE(player->played.size(), plays + 2);
        setDezSoundPlayer({});
    }

    // Two separate controls: with sounds switched off, a call that passes true still plays, while
    // silence stops both kinds of call even with the switch on.
    void switchAndSilence()
    {
        FakeClock clock;
        auto player = std::make_shared<RecordingPlayer>();
        setDezSoundPlayer(player);
        setDezSoundsOn(false);
        playDezSound(DezSound::notification);
        playDezSound(DezSound::alert, true);
        QCOMPARE(player->played, QList<DezSound>{DezSound::alert});
        setDezSoundsSilenced(true);
        setDezSoundsOn(true);
        // The alert above has just been played at this same clock time; clearing the gaps leaves
        // the silence as the only thing that can hold back the next two sounds.
        resetDezSoundGaps();
        playDezSound(DezSound::alert, true);
        playDezSound(DezSound::message);
        QCOMPARE(player->played.size(), 1);
        setDezSoundsSilenced(false);
        // A silenced sound does not count as started.
        playDezSound(DezSound::message);
        QCOMPARE(player->played.size(), 2);
        setDezSoundPlayer({});
    }

    // All five requests come at the same clock time, so it is the queue and not a minimum gap that
    // limits them. The clip being played counts towards the three.
    void queueOfThreePlaysInTurn()
    {
        FakeClock clock;
        QueueFixture q;
        for (int i = 0; i < 5; ++i)
            playDezSound(DezSound::tradeWon);
        QCOMPARE(q.player->queued(), 3);
        QVERIFY(q.nextStarts(1));
        QCOMPARE(q.output->plays.first().id, QStringLiteral("dez-sound-tradeWon"));
        QCOMPARE(q.output->plays.first().file, QStringLiteral("/assets/sounds/km/trade-won.wav"));
        QCOMPARE(q.output->plays.first().volume, 0.9);
        // 1750 ms is the km length of tradeWon, km being the voice set in init(). A single entry
        // shows that the two queued clips have not begun their waits.
        QCOMPARE(q.waits.asked, QList<int>{1750});
        QCoreApplication::sendPostedEvents(); // a queued next start would have run now
        QCOMPARE(q.output->plays.size(), 1); // never overlapping
        q.waits.releaseOne();
        QVERIFY(q.nextStarts(2));
        q.waits.releaseOne();
        QVERIFY(q.nextStarts(3));
        q.waits.releaseOne();
        // The last clip counts as queued until its wait has ended, and that happens after the
        // release, once the task resumes.
        QVERIFY(spinUntil([&] { return q.player->queued() == 0; }));
        QCOMPARE(q.output->plays.size(), 3); // the fourth and fifth were dropped
        QCOMPARE(q.output->created, QStringList{QStringLiteral("dez-sound-tradeWon")}); // one player per sound
        QCOMPARE(q.output->stopped.size(), 3);                                          // stopped before each play
        // The line is free again.
        playDezSound(DezSound::tradeLost);
        QVERIFY(q.nextStarts(4));
        QVERIFY(q.player->prepared());
    }

    void queuedSoundTakesTheVoiceOfItsTurn()
    {
        FakeClock clock;
        QueueFixture q;
        playDezSound(DezSound::notification);
        playDezSound(DezSound::message);
        QVERIFY(q.nextStarts(1));
        // Changed while the first clip is playing and the second is still queued: the first keeps
        // its km file and 1200 ms, the second takes the en file and its 1000 ms.
        setDezSoundVoice(QStringLiteral("en"));
        q.waits.releaseOne();
        QVERIFY(q.nextStarts(2));
        QCOMPARE(q.files(), (QStringList{QStringLiteral("/assets/sounds/km/notification.wav"),
                                         QStringLiteral("/assets/sounds/message.wav")}));
        QCOMPARE(q.waits.asked, (QList<int>{1200, 1000}));
    }

    void unplayableClipFallsBackToTheSystemSound()
    {
        FakeClock clock;
        QueueFixture q;
        q.output->failing.insert(QStringLiteral("/assets/sounds/km/alert.wav"));
        playDezSound(DezSound::alert, true);
        // nextStarts() does not fit here, because it waits for an entry in plays and the refused
        // clip leaves none.
        QVERIFY(spinUntil([&] { return q.waits.waiting == 1; }));
        QCOMPARE(q.output->systemSounds, 1);
        QVERIFY(q.output->plays.isEmpty());
        QCOMPARE(q.waits.asked, QList<int>{1350}); // still holds the line for its length
        q.waits.releaseOne();
        QVERIFY(spinUntil([&] { return q.player->queued() == 0; }));
    }

    // Each row is a series of readings from one source and one account; last holds the sounds
    // expected from the final reading alone.
    void tradeSounds_data()
    {
        using Tickets = QList<QPair<QJsonValue, QJsonValue>>;
        QTest::addColumn<QList<QJsonArray>>("readings");
        QTest::addColumn<QList<DezSound>>("last");
        const QJsonValue none(QJsonValue::Undefined);
        // Tickets 1 and 2 are gone in the reading that follows and share one sound: -30 against 10
        // makes it a loss. Ticket 3 stays open.
        const QJsonArray two = positions(Tickets{{1, -30}, {2, 10}, {3, 5}});
        QTest::newRow("first reading is silent") << QList{positions(Tickets{{1, 5}})} << QList<DezSound>{};
        QTest::newRow("loss outweighs") << QList{two, positions(Tickets{{3, 5}})} << QList<DezSound>{DezSound::tradeLost};
        QTest::newRow("win outweighs")
            << QList{positions(Tickets{{1, 30}, {2, -10}, {3, 5}}), positions(Tickets{{3, 5}})}
            << QList<DezSound>{DezSound::tradeWon};
        // One closed ticket of unknown profit is enough for the won sound, even next to a loss of
        // 30. A profit given as text counts as unknown too, as the next row shows.
        QTest::newRow("closed without profit")
            << QList{positions(Tickets{{1, -30}, {2, none}}), positions(Tickets{})} << QList<DezSound>{DezSound::tradeWon};
        QTest::newRow("profit as text is none")
            << QList{positions(Tickets{{1, QStringLiteral("-30")}}), positions(Tickets{})} << QList<DezSound>{DezSound::tradeWon};
        // When one reading both closes and opens tickets, the result of the closed ones comes
        // first.
        QTest::newRow("closed and opened")
            << QList{positions(Tickets{{1, -5}}), positions(Tickets{{4, 0}})}
            << QList<DezSound>{DezSound::tradeLost, DezSound::orderFilled};
        QTest::newRow("opened")
            << QList{positions(Tickets{}), positions(Tickets{{QStringLiteral("A7"), 0}, {QStringLiteral("A8"), 0}})}
            << QList<DezSound>{DezSound::orderFilled};
        // A ticket is announced as closed once. Ticket 1 already was when it first vanished, so
        // neither its return nor its second end makes a sound.
        QTest::newRow("closes, reappears, closes again")
            << QList{positions(Tickets{{1, 5}}), positions(Tickets{}), positions(Tickets{{1, 5}}), positions(Tickets{})}
            << QList<DezSound>{};
        QTest::newRow("reappearing ticket is not new")
            << QList{positions(Tickets{{1, 5}}), positions(Tickets{}), positions(Tickets{{1, 5}})} << QList<DezSound>{};
        // The number 9 and the text 9 are one ticket; taken as two, this row would report a close
        // and an opening.
        QTest::newRow("ticket as number and as text")
            << QList{positions(Tickets{{9, 5}}), positions(Tickets{{QStringLiteral("9"), 5}})} << QList<DezSound>{};
        QTest::newRow("positions without ticket are skipped")
            << QList{positions(Tickets{{none, 5}}), positions(Tickets{{none, 7}, {QString(), 1}})} << QList<DezSound>{};
    }

    void tradeSounds()
    {
        QFETCH(QList<QJsonArray>, readings);
        QFETCH(QList<DezSound>, last);
        TradeSoundWatcher watcher;
        QList<DezSound> sounds;
        // sounds is overwritten on each round: the earlier readings only set up the state that the
        // last one is compared with.
        for (const QJsonArray &reading : readings)
            sounds = watcher.reading(QStringLiteral("summary"), QStringLiteral("acc-1"), reading);
        QCOMPARE(sounds, last);
    }

    // Two sources report the same account to one watcher. An order heard through summary is not
    // heard again through terminal, and whichever source first shows it gone brings the closing
    // sound.
    void sourcesShareWhatWasAnnounced()
    {
        TradeSoundWatcher watcher;
        const QString account = QStringLiteral("acc-1");
        const QJsonArray none;
        const QJsonArray one = positions({{QJsonValue(77), QJsonValue(12)}});
        QVERIFY(watcher.reading(QStringLiteral("summary"), account, none).isEmpty());
        QVERIFY(watcher.reading(QStringLiteral("terminal"), account, none).isEmpty());
        QCOMPARE(watcher.reading(QStringLiteral("summary"), account, one), QList<DezSound>{DezSound::orderFilled});
        QVERIFY(watcher.reading(QStringLiteral("terminal"), account, one).isEmpty());
        QCOMPARE(watcher.reading(QStringLiteral("terminal"), account, none), QList<DezSound>{DezSound::tradeWon});
        QVERIFY(watcher.reading(QStringLiteral("summary"), account, none).isEmpty());
        // An empty account changes nothing.
        QVERIFY(watcher.reading(QStringLiteral("summary"), QString(), one).isEmpty());
        QVERIFY(watcher.reading(QStringLiteral("summary"), QStringLiteral("acc-2"), one).isEmpty());
    }

    void hearPositionsPlaysInOrder()
    {
        FakeClock clock;
        auto player = std::make_shared<RecordingPlayer>();
        setDezSoundPlayer(player);
        // The watcher behind hearPositions() lives on between calls. This first reading of the
        // account is silent; the second finds ticket 1 gone at -3 and ticket 2 new, which gives
        // both sounds in that order.
        hearPositions(QStringLiteral("summary"), QStringLiteral("acc-9"), positions({{QJsonValue(1), QJsonValue(-3)}}));
        hearPositions(QStringLiteral("summary"), QStringLiteral("acc-9"), positions({{QJsonValue(2), QJsonValue(0)}}));
        QCOMPARE(player->played, (QList<DezSound>{DezSound::tradeLost, DezSound::orderFilled}));
        setDezSoundPlayer({});
    }

    void headlessRunIsSilent()
    {
        // With no player set the silent one answers, which is also the state the other tests leave
        // behind.
        setDezSoundPlayer({});
        QVERIFY(dynamic_cast<SilentDezSoundPlayer *>(&dezSoundPlayer()));
    }
};

DEZ_TEST_GUILESS_MAIN(DezSoundTest)
#include "dez_sound_test.moc"
