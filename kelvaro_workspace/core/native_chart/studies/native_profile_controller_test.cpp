/*
 * Drives the profile controller with an in-memory sample of one-minute bars and checks its phases,
 * callbacks and kept profiles. Some cases pass a gated calculation that waits for a signal, so the
 * test can act while a load is halfway; the others calculate straight away in a worker. Each case
 * builds its own fixture, whose callback records the phase at every change. A gated case waits for
 * the started count to rise before it opens the gate, since a signal sent earlier would be missed.
 */
#include "kelvaro_workspace/core/native_chart/studies/native_profile_controller.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QtTest>

using namespace dez;
using namespace dez::chart;
using dez::testing::runTask;
using dez::testing::spinUntil;

namespace {

// Rounded down to a whole minute: 1700000000 leaves 20 when divided by 60, so the first bar starts
// at 1699999980.
constexpr qint64 kFirst = 1700000000 - 1700000000 % 60;

// Two hours of one-minute sample bars; with `silent` every volume is 0.
std::vector<Bar> sample(bool silent = false)
{
    std::vector<Bar> out;
    for (int i = 0; i < 120; ++i) {
        // Prices and volumes repeat in short cycles: bar 0 opens at 1.1, closes at 1.0995 and has
        // volume 1, while bar 1 rises from 1.101 to 1.1015 with volume 2. High and low lie 0.0002
        // outside open and close.
        const double open = 1.1 + 0.001 * (i % 7);
        const double close = open + (i % 2 ? 0.0005 : -0.0005);
        out.push_back(Bar{double(kFirst + 60 * i), open, std::max(open, close) + 0.0002,
                          std::min(open, close) - 0.0002, close, silent ? 0.0 : double(1 + i % 5)});
    }
    return out;
}

NativeProfileDataRequest base()
{
    // The range 0 to 0 passes the request's checks and merely fills the place; a load sets the
    // real one through withRange.
    return NativeProfileDataRequest(QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("5001"),
                                    QStringLiteral("Demo-Server"), QStringLiteral("EURUSD"), QStringLiteral("fixture-1"), 0, 0);
}

NativeProfileSettings settings(qint64 rows = 24, NativeProfileRangeMode mode = NativeProfileRangeMode::visible,
                               QString valueColor = {})
{
    NativeProfileSettings::Fields fields;
    fields.rowCount = rows;
    fields.mode = mode;
    fields.fixedStart = kFirst;
    fields.fixedEnd = kFirst + 3599;
    if (!valueColor.isEmpty()) {
        NativeProfileAppearance::Fields look;
        look.upColor = valueColor;
        fields.appearance = NativeProfileAppearance(look);
    }
    return NativeProfileSettings(fields);
}

NativeChartTimeRange minutesFrom(int first, int count)
{
    // The end second is included, hence the minus one: minutesFrom(10, 30) runs from kFirst + 600
    // to kFirst + 2399.
    return NativeChartTimeRange(kFirst + 60 * first, kFirst + 60 * (first + count) - 1);
}

// A calculation the test lets go when it likes; counts the calculations started.
struct Gate {
    std::shared_ptr<NativeQueueTurn> turn = std::make_shared<NativeQueueTurn>();
    int started = 0;
    std::shared_ptr<int> finished = std::make_shared<int>(0);

    // Static, with shared pointers passed by value, so a calculation still waiting does not depend
    // on the Gate being alive.
    static QCoro::Task<NativeVolumeProfile> wait(std::shared_ptr<NativeQueueTurn> turn, std::shared_ptr<int> finished,
                                                 NativeProfileBarWindow window, NativeProfileSettings s)
    {
        // One turn serves all waiting calculations, so a single open() releases them together; one
        // that starts later waits for the next open().
        co_await qCoro(turn.get(), &NativeQueueTurn::given);
        NativeVolumeProfile profile = co_await computeNativeProfile(std::move(window), std::move(s));
        ++*finished;
        co_return profile;
    }
    NativeProfileController::Calculation calculation()
    {
        return [this](NativeProfileBarWindow window, NativeProfileSettings s) {
            // wait() runs to its first suspension within the same call, so once a test sees this
            // count from its event loop, the signal is being listened for.
            ++started;
            return wait(turn, finished, std::move(window), std::move(s));
        };
    }
    void open() { turn->give(); }
};

// Member order matters: the controller's callback writes to changes and phases and its calculation
// points at gate, so these are built before it and destroyed after it. The captured this also
// means the object must stay where it was built.
struct Profile {
    Gate gate;
    int changes = 0;
    std::vector<NativeProfilePhase> phases;
    NativeProfileController controller;

    explicit Profile(std::vector<Bar> bars = sample(), NativeProfileSettings s = settings(), bool gated = true)
        : controller(std::make_unique<NativeProfileDataCache>(nativeSampleProfileReader(std::move(bars))),
                     [this] {
                         ++changes;
                         phases.push_back(controller.phase());
                     },
                     std::move(s), base(), gated ? gate.calculation() : NativeProfileController::Calculation())
    {
    }
    bool settled() const
    {
        const auto p = controller.phase();
        return p != NativeProfilePhase::loading && p != NativeProfilePhase::idle;
    }
};

} // namespace

Q_DECLARE_METATYPE(dez::NativeProfilePhase)

class NativeProfileControllerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theVisibleRangeIsProfiledFromTheLowerBars()
    {
        Profile p(sample(), settings(), false);
        QCOMPARE(p.controller.phase(), NativeProfilePhase::idle);
        QCOMPARE(p.changes, 0);
        runTask(p.controller.setVisibleRange(minutesFrom(10, 30)), 30000);
        QCOMPARE(p.phases, (std::vector<NativeProfilePhase>{NativeProfilePhase::loading, NativeProfilePhase::ready}));
        const NativeVolumeProfile &profile = *p.controller.profile();
        QCOMPARE(profile.start, minutesFrom(10, 30).fixedStart());
        QCOMPARE(profile.kind, chart::NativeVolumeKind::tick);
        const auto bars = sample();
        // The direct call gets all 120 bars and narrows them by start and end, while the
        // controller's reader hands over just the 30 in range. Equal rows show that both ways
        // select the same bars.
        const NativeVolumeProfile direct = NativeVolumeProfile::calculate(
            std::span(bars), profile.start, profile.end, 24, 0.7, chart::NativeVolumeKind::tick);
        QCOMPARE(profile.rows, direct.rows);
        QCOMPARE(p.controller.keptProfiles(), 1);
    }

    void aLookOnlyChangeJoinsTheLoadAndAKeptProfileShowsAtOnce()
    {
        Profile p;
        startDetached(p.controller.setVisibleRange(minutesFrom(0, 60)));
        QVERIFY(spinUntil([&] { return p.gate.started == 1; }));
        // Just the colour differs, so the key is the same and this call waits for the load already
        // running.
        auto joined = p.controller.apply(settings(24, NativeProfileRangeMode::visible, QStringLiteral("#112233")));
        p.gate.open();
        runTask(std::move(joined), 30000);
        QCOMPARE(p.gate.started, 1);
        QCOMPARE(p.controller.phase(), NativeProfilePhase::ready);

        // Another range, then back: the kept profile comes back without a read or a calculation.
        startDetached(p.controller.setVisibleRange(minutesFrom(60, 30)));
        QVERIFY(spinUntil([&] { return p.gate.started == 2; }));
        p.gate.open();
        QVERIFY(spinUntil([&] { return p.settled(); }, 30000));
        const int before = p.changes;
        runTask(p.controller.setVisibleRange(minutesFrom(0, 60)));
        // One callback and not two: a kept profile goes straight to ready, with no loading phase.
        QCOMPARE(p.changes, before + 1);
        QCOMPARE(p.controller.phase(), NativeProfilePhase::ready);
        QCOMPARE(p.controller.profile()->start, minutesFrom(0, 60).fixedStart());
        QCOMPARE(p.gate.started, 2);

        // Retry calculates again, showing loading first.
        startDetached(p.controller.retry());
        QCOMPARE(p.controller.phase(), NativeProfilePhase::loading);
        QVERIFY(!p.controller.profile());
        QVERIFY(spinUntil([&] { return p.gate.started == 3; }));
        p.gate.open();
        QVERIFY(spinUntil([&] { return p.settled(); }, 30000));
        QCOMPARE(p.controller.phase(), NativeProfilePhase::ready);
        // Two and not three, because the retry took out the entry it replaced.
        QCOMPARE(p.controller.keptProfiles(), 2);
    }

    void aFixedRangeIgnoresTheVisibleOne()
    {
        Profile p(sample(), settings(24, NativeProfileRangeMode::fixed), false);
        runTask(p.controller.setVisibleRange(minutesFrom(0, 10)), 30000);
        QCOMPARE(p.controller.profile()->end, kFirst + 3599);
        const int before = p.changes;
        runTask(p.controller.setVisibleRange(minutesFrom(30, 10)));
        QCOMPARE(p.changes, before + 1); // shown again from the kept profile
        QCOMPARE(p.controller.keptProfiles(), 1);
    }

    void aNewerLoadDropsTheOlderResult()
    {
        Profile p;
        startDetached(p.controller.setVisibleRange(minutesFrom(0, 60)));
        QVERIFY(spinUntil([&] { return p.gate.started == 1; }));
        // Twelve rows instead of 24 make a new key, so this load starts its own calculation while
        // the first still waits at the gate.
        startDetached(p.controller.apply(settings(12)));
        QVERIFY(spinUntil([&] { return p.gate.started == 2; }));
        p.phases.clear();
        p.gate.open(); // both calculations finish
        QVERIFY(spinUntil([&] { return p.settled(); }, 30000));
        // The older calculation finishes as well, but its load no longer owns the state and causes
        // no callback.
        QCOMPARE(p.phases, std::vector<NativeProfilePhase>{NativeProfilePhase::ready});
        QCOMPARE(p.controller.profile()->rows.size(), qsizetype(12));
    }

    void theLowerBarsDecideTheOutcome_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<NativeProfilePhase>("phase");
        QTest::addColumn<QString>("message");
        // Minutes 100 to 159 are asked for, but the sample ends with minute 119.
        QTest::newRow("a range beyond the sample") << false << 100 << 60 << NativeProfilePhase::incomplete
                                                   << QStringLiteral("Lower-bar coverage is incomplete");
        QTest::newRow("no volume at all") << true << 0 << 30 << NativeProfilePhase::empty << QString();
    }
    void theLowerBarsDecideTheOutcome()
    {
        QFETCH(bool, silent);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(NativeProfilePhase, phase);
        QFETCH(QString, message);
        Profile p(sample(silent), settings(), false);
        runTask(p.controller.setVisibleRange(minutesFrom(first, count)), 30000);
        QCOMPARE(p.controller.phase(), phase);
        QCOMPARE(p.controller.message().value_or(QString()), message);
        if (phase == NativeProfilePhase::empty) {
            // Moving away and back makes load take its kept branch, which works out empty or ready
            // separately from a fresh calculation.
            startDetached(p.controller.setVisibleRange(minutesFrom(first + 1, count)));
            QVERIFY(spinUntil([&] { return p.settled(); }, 30000));
            runTask(p.controller.setVisibleRange(minutesFrom(first, count)));
            QCOMPARE(p.controller.phase(), NativeProfilePhase::empty); // from the kept profile
        }
    }

    void aCoveredRangeWithoutBarsIsUnconfirmed()
    {
        std::vector<Bar> gap = sample();
        // Minutes 20 to 39 go missing while the first and last bars stay, so the sample still
        // covers minutes 25 to 34 but has no bar in them.
        gap.erase(gap.begin() + 20, gap.begin() + 40);
        Profile p(gap, settings(), false);
        runTask(p.controller.setVisibleRange(minutesFrom(25, 10)), 30000);
        QCOMPARE(p.controller.phase(), NativeProfilePhase::incomplete);
        QCOMPARE(p.controller.message().value_or(QString()), QStringLiteral("An empty lower-bar range has not been confirmed"));
    }

    void aFailedReadAsksForARetry()
    {
        Profile p(std::vector<Bar>{sample().front()}, settings(), false); // a source of one bar cannot vouch
        runTask(p.controller.setVisibleRange(minutesFrom(0, 1)), 30000);
        // The reader throws here, and an exception is shown as failed with the general message.
        // The incomplete phase comes from a window that was delivered but falls short.
        QCOMPARE(p.controller.phase(), NativeProfilePhase::failed);
        QCOMPARE(p.controller.message().value_or(QString()),
                 QStringLiteral("Profile data could not be verified. Retry when the source is available."));
    }

    void keptProfilesAreBounded()
    {
        Profile p(sample(), settings(10), false);
        // Thirteen ranges, each shifted by a minute, make thirteen keys, one more than the limit.
        // Twelve profiles of at most 10 rows give the 120 below.
        for (int i = 0; i < 13; ++i)
            runTask(p.controller.setVisibleRange(minutesFrom(i, 30)), 30000);
        QCOMPARE(p.controller.keptProfiles(), 12);
        QVERIFY(p.controller.rowsHeld() <= 120);
        p.phases.clear();
        runTask(p.controller.setVisibleRange(minutesFrom(0, 30)), 30000); // the first was dropped
        // A worker may finish before the call returns, so the phases are read from the callbacks.
        QCOMPARE(p.phases, (std::vector<NativeProfilePhase>{NativeProfilePhase::loading, NativeProfilePhase::ready}));
    }

    void disposeEndsEverythingSilently()
    {
        Profile p;
        startDetached(p.controller.setVisibleRange(minutesFrom(0, 60)));
        QVERIFY(spinUntil([&] { return p.gate.started == 1; }));
        const int changes = p.changes;
        p.controller.dispose();
        p.gate.open();
        // The calculation runs to its end even after dispose; waiting for it shows that a late
        // result changes nothing.
        QVERIFY(spinUntil([&] { return *p.gate.finished == 1; }));
        QCoreApplication::sendPostedEvents(); // the calculation's answer has been handed back
        QCOMPARE(p.changes, changes);
        QVERIFY(!p.controller.profile());
        runTask(p.controller.setVisibleRange(minutesFrom(0, 10)));
        QCOMPARE(p.changes, changes);
    }
};

DEZ_TEST_GUILESS_MAIN(NativeProfileControllerTest)
#include "native_profile_controller_test.moc"
