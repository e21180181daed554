#include "kelvaro_workspace/core/native_chart/studies/native_profile_data.h"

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

NativeProfileDataRequest requestOf(qint64 start, qint64 end, const QString &revision = QStringLiteral("fixture-1"))
{
    return NativeProfileDataRequest(QStringLiteral("o1"), QStringLiteral("a1"), QStringLiteral("5001"),
                                    QStringLiteral("Demo-Server"), QStringLiteral("EURUSD"), revision, start, end);
}

std::vector<Bar> minutes(qint64 from, int count, double volume = 2)
{
    std::vector<Bar> out;
    for (int i = 0; i < count; ++i)
        out.push_back(Bar{double(from + 60 * i), 1.1, 1.2, 1.0, 1.15, volume});
    return out;
}

// A source the test answers by hand; each read waits for `open`.
struct Source {
    struct Read {
        NativeProfileDataRequest request;
        std::shared_ptr<NativeQueueTurn> turn = std::make_shared<NativeQueueTurn>();
        std::optional<NativeProfileBarWindow> answer;
    };
    std::vector<std::shared_ptr<Read>> reads;
    bool covered = true;
    bool answerAnother = false;

    static QCoro::Task<NativeProfileBarWindow> wait(std::shared_ptr<Read> read)
    {
        co_await qCoro(read->turn.get(), &NativeQueueTurn::given);
        co_return *read->answer;
    }
    NativeProfileReader reader()
    {
        return [this](NativeProfileDataRequest request, NativeProfileReadCancellation) {
            auto read = std::make_shared<Read>(Read{request});
            reads.push_back(read);
            return wait(read);
        };
    }
    // Answers read i with `count` bars from the request's start (another request's when asked).
    void open(std::size_t i, int count = 3)
    {
        const auto &read = reads[i];
        const NativeProfileDataRequest asked =
            answerAnother ? read->request.withRange(read->request.start(), read->request.end() + 1) : read->request;
        read->answer.emplace(asked, minutes(asked.start(), count), asked.start(), asked.end(), covered, false);
        read->turn->give();
    }
};

struct Outcome {
    std::optional<NativeProfileBarWindow> window;
    QString failure;
    bool done = false;
};

QCoro::Task<> keep(QCoro::Task<NativeProfileBarWindow> task, std::shared_ptr<Outcome> out)
{
    try {
        out->window.emplace(co_await std::move(task));
    } catch (const Failure &f) {
        out->failure = f.sentence();
    }
    out->done = true;
}

std::shared_ptr<Outcome> load(NativeProfileDataCache &cache, const NativeProfileDataRequest &request)
{
    auto out = std::make_shared<Outcome>();
    startDetached(keep(cache.load(request), out));
    return out;
}

QString constructionFailure(const std::function<void()> &make)
{
    try {
        make();
    } catch (const Failure &f) {
        return f.sentence();
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(std::vector<dez::Bar>)

class NativeProfileDataTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void requestsNameExactIdentityAndRange_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("revision");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("a whole range") << QStringLiteral("5001") << QStringLiteral("fixture-1") << qint64(0)
                                       << NativeProfileDataRequest::kLatestSecond << true;
        QTest::newRow("no login") << QString() << QStringLiteral("fixture-1") << qint64(0) << qint64(60) << false;
        QTest::newRow("no revision") << QStringLiteral("5001") << QString() << qint64(0) << qint64(60) << false;
        QTest::newRow("a line break") << QStringLiteral("50\n01") << QStringLiteral("fixture-1") << qint64(0) << qint64(60) << false;
        QTest::newRow("301 characters") << QString(301, u'x') << QStringLiteral("fixture-1") << qint64(0) << qint64(60) << false;
        QTest::newRow("negative start") << QStringLiteral("5001") << QStringLiteral("fixture-1") << qint64(-1) << qint64(60) << false;
        QTest::newRow("end before start") << QStringLiteral("5001") << QStringLiteral("fixture-1") << qint64(61) << qint64(60) << false;
        QTest::newRow("end beyond 2^53 - 1") << QStringLiteral("5001") << QStringLiteral("fixture-1") << qint64(0)
                                             << NativeProfileDataRequest::kLatestSecond + 1 << false;
    }
    void requestsNameExactIdentityAndRange()
    {
        QFETCH(QString, login);
        QFETCH(QString, revision);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, accepted);
        const QString failure = constructionFailure([&] {
            NativeProfileDataRequest(QStringLiteral("o1"), QStringLiteral("a1"), login, QStringLiteral("S"),
                                     QStringLiteral("EURUSD"), revision, start, end);
        });
        QCOMPARE(failure, accepted ? QString() : QStringLiteral("Exact identity, revision and lower-bar range required"));
        QCOMPARE(requestOf(0, 60).key(), requestOf(0, 60).key());
        QVERIFY(requestOf(0, 60).key() != requestOf(0, 60, QStringLiteral("fixture-2")).key());
    }

    void windowsHoldOrderedBarsInsideTheirCoverage_data()
    {
        QTest::addColumn<std::vector<Bar>>("bars");
        QTest::addColumn<qint64>("coverageEnd");
        QTest::addColumn<QString>("failure");
        const Bar a{0, 1, 2, 0.5, 1.5, 1};
        auto at = [a](double time) {
            Bar b = a;
            b.time = time;
            return b;
        };
        QTest::newRow("a minute apart") << std::vector<Bar>{at(0), at(60)} << qint64(119) << QString();
        const QString bad = QStringLiteral("Unique ordered non-overlapping OHLCV bars required");
        QTest::newRow("59 seconds apart") << std::vector<Bar>{at(0), at(59)} << qint64(119) << bad;
        QTest::newRow("a fractional second") << std::vector<Bar>{at(0.5)} << qint64(119) << bad;
        QTest::newRow("outside the coverage") << std::vector<Bar>{at(120)} << qint64(119) << bad;
        Bar lowHigh = a;
        lowHigh.high = 1.2;
        QTest::newRow("high below the close") << std::vector<Bar>{lowHigh} << qint64(119) << bad;
        Bar negative = a;
        negative.volume = -1;
        QTest::newRow("negative volume") << std::vector<Bar>{negative} << qint64(119) << bad;
        Bar nan = a;
        nan.open = qQNaN();
        QTest::newRow("not a number") << std::vector<Bar>{nan} << qint64(119) << bad;
        QTest::newRow("coverage ends before it starts") << std::vector<Bar>{} << qint64(-1)
                                                        << QStringLiteral("Bounded lower-bar coverage required");
    }
    void windowsHoldOrderedBarsInsideTheirCoverage()
    {
        QFETCH(std::vector<Bar>, bars);
        QFETCH(qint64, coverageEnd);
        QFETCH(QString, failure);
        QCOMPARE(constructionFailure([&] { NativeProfileBarWindow(requestOf(0, 119), bars, 0, coverageEnd, true, false); }),
                 failure);
    }

    void aWindowSaysWhetherItCanBeCalculatedFrom_data()
    {
        QTest::addColumn<bool>("covered");
        QTest::addColumn<qint64>("coverageStart");
        QTest::addColumn<int>("bars");
        QTest::addColumn<bool>("confirmedEmpty");
        QTest::addColumn<QString>("reason");
        QTest::newRow("covered with bars") << true << qint64(600) << 2 << false << QString();
        QTest::newRow("not covered") << false << qint64(600) << 2 << false << QStringLiteral("Lower-bar coverage is incomplete");
        QTest::newRow("coverage starts late") << true << qint64(660) << 0 << true << QStringLiteral("Lower-bar coverage is incomplete");
        QTest::newRow("empty, unconfirmed") << true << qint64(600) << 0 << false
                                            << QStringLiteral("An empty lower-bar range has not been confirmed");
        QTest::newRow("empty, confirmed") << true << qint64(600) << 0 << true << QString();
    }
    void aWindowSaysWhetherItCanBeCalculatedFrom()
    {
        QFETCH(bool, covered);
        QFETCH(qint64, coverageStart);
        QFETCH(int, bars);
        QFETCH(bool, confirmedEmpty);
        QFETCH(QString, reason);
        const NativeProfileBarWindow window(requestOf(600, 1199), minutes(coverageStart, bars), coverageStart, 1199,
                                            covered, confirmedEmpty);
        QCOMPARE(window.incompleteReason().value_or(QString()), reason);
        QCOMPARE(window.canCalculate(), reason.isEmpty());
        if (!reason.isEmpty())
            QVERIFY_THROWS_EXCEPTION(StateError, window.requireCompleteBars());
    }

    void readsAreSharedKeptAndReadAnewAfterAClear()
    {
        Source source;
        NativeProfileDataCache cache(source.reader());
        const auto request = requestOf(600, 1199);
        auto first = load(cache, request);
        auto second = load(cache, request);
        QVERIFY(spinUntil([&] { return source.reads.size() == 1; }));
        source.open(0);
        QVERIFY(spinUntil([&] { return first->done && second->done; }));
        QVERIFY(first->window && second->window);
        QCOMPARE(first->window->bars().size(), std::size_t(3));

        auto kept = load(cache, request);
        QVERIFY(!kept->done); // answered after the caller's step, not inside it
        QVERIFY(spinUntil([&] { return kept->done; }));
        QVERIFY(kept->window);
        QCOMPARE(source.reads.size(), std::size_t(1));

        auto cleared = load(cache, request);
        cache.clear();
        QVERIFY(spinUntil([&] { return cleared->done; }));
        QCOMPARE(cleared->failure, QStringLiteral("Cached lower-bar read identity expired"));
        auto anew = load(cache, request);
        QVERIFY(spinUntil([&] { return source.reads.size() == 2; }));
        source.open(1);
        QVERIFY(spinUntil([&] { return anew->done; }));
        QVERIFY(anew->window);
    }

    void readsThatCannotBeUsedAreRefusedOrNotKept_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("failure");
        QTest::newRow("an incomplete window is answered, not kept") << QStringLiteral("incomplete") << QString();
        QTest::newRow("another request's window") << QStringLiteral("another")
                                                  << QStringLiteral("Lower-bar response identity or revision differs");
        QTest::newRow("cleared while reading") << QStringLiteral("clear") << QStringLiteral("Lower-bar read identity expired");
        QTest::newRow("disposed while reading") << QStringLiteral("dispose") << QStringLiteral("Lower-bar read identity expired");
    }
    void readsThatCannotBeUsedAreRefusedOrNotKept()
    {
        QFETCH(QString, mode);
        QFETCH(QString, failure);
        Source source;
        source.covered = mode != QStringLiteral("incomplete");
        source.answerAnother = mode == QStringLiteral("another");
        NativeProfileDataCache cache(source.reader());
        const auto request = requestOf(600, 1199);
        auto out = load(cache, request);
        QVERIFY(spinUntil([&] { return source.reads.size() == 1; }));
        if (mode == QStringLiteral("clear"))
            cache.clear();
        if (mode == QStringLiteral("dispose"))
            cache.dispose();
        source.open(0);
        QVERIFY(spinUntil([&] { return out->done; }));
        QCOMPARE(out->failure, failure);
        QCOMPARE(cache.windowCount(), 0);
        if (mode == QStringLiteral("incomplete")) {
            QCOMPARE(out->window->incompleteReason().value_or(QString()), QStringLiteral("Lower-bar coverage is incomplete"));
            load(cache, request);
            QVERIFY(spinUntil([&] { return source.reads.size() == 2; })); // read again every time
        }
        if (mode == QStringLiteral("dispose")) {
            auto later = load(cache, request);
            QVERIFY(spinUntil([&] { return later->done; }));
            QCOMPARE(later->failure, QStringLiteral("Lower-bar cache disposed"));
        }
    }

    void theBacklogOfReadsIsBounded()
    {
        Source source;
        NativeProfileDataCache cache(source.reader());
        std::vector<std::shared_ptr<Outcome>> outs;
        for (int i = 0; i < 11; ++i)
            outs.push_back(load(cache, requestOf(600 * i, 600 * i + 599)));
        QVERIFY(spinUntil([&] { return outs[10]->done; }));
        QCOMPARE(outs[10]->failure, QStringLiteral("Lower-bar read backlog is full"));
        QCOMPARE(source.reads.size(), std::size_t(2)); // two read at once, the rest wait
        for (std::size_t i = 0; i < 10; ++i) {
            QVERIFY(spinUntil([&] { return source.reads.size() > i; }));
            source.open(i);
        }
        QVERIFY(spinUntil([&] { return outs[9]->done; }));
        QVERIFY(outs[9]->window);
    }

    void keptWindowsAreBoundedByCountAndBars_data()
    {
        QTest::addColumn<QList<int>>("bars");
        QTest::addColumn<int>("kept");
        QTest::addColumn<qint64>("held");
        QTest::newRow("the ninth drops the oldest") << QList<int>(9, 10) << 8 << qint64(80);
        QTest::newRow("bars beyond 120,000 drop the oldest") << QList<int>{50000, 50000, 30000} << 2 << qint64(80000);
    }
    void keptWindowsAreBoundedByCountAndBars()
    {
        QFETCH(QList<int>, bars);
        QFETCH(int, kept);
        QFETCH(qint64, held);
        Source source;
        NativeProfileDataCache cache(source.reader());
        std::vector<NativeProfileDataRequest> requests;
        for (int i = 0; i < bars.size(); ++i) {
            requests.push_back(requestOf(qint64(i) * 10000000, qint64(i) * 10000000 + 5999999));
            auto out = load(cache, requests.back());
            QVERIFY(spinUntil([&] { return source.reads.size() == std::size_t(i + 1); }));
            source.open(std::size_t(i), bars[i]);
            QVERIFY(spinUntil([&] { return out->done; }));
            QVERIFY(out->window);
        }
        QCOMPARE(cache.windowCount(), kept);
        QCOMPARE(cache.barsHeld(), held);
        QVERIFY(!cache.holds(requests.front().key()));
        QVERIFY(cache.holds(requests.back().key()));
    }
};

DEZ_TEST_GUILESS_MAIN(NativeProfileDataTest)
#include "native_profile_data_test.moc"
