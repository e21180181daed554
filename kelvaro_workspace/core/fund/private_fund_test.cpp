#include "kelvaro_workspace/core/fund/private_fund.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "testing/routes/fund_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kFundPath = QStringLiteral("/api/fund");
constexpr qint64 kFundNow = 1767225600000; // 2026-01-01 07:00 at UTC+7

QByteArray fundPng()
{
    QImage image(24, 24, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QCoro::Task<std::optional<QByteArray>> fundGive(std::optional<QByteArray> bytes)
{
    co_return bytes;
}

QCoro::Task<std::optional<QByteArray>> fundUnreadable()
{
    throw FormatError(QStringLiteral("The picture could not be opened."));
    co_return std::nullopt;
}

QCoro::Task<> fundActed(QCoro::Task<std::optional<QJsonObject>> acting)
{
    co_await std::move(acting);
}

struct FundFixture {
    StoreFixture f;
    std::unique_ptr<FundRoutes> routes;
    std::unique_ptr<PrivateFundState> page;

    explicit FundFixture(const QString &state = QStringLiteral("locked"), bool signIn = true)
    {
        if (signIn)
            f.signIn();
        FundState fund = fundViewIn(state, QStringLiteral("2026-01-01"), kFundNow);
        routes = std::make_unique<FundRoutes>(f.server, std::move(fund));
        page = std::make_unique<PrivateFundState>(f.store.get());
    }
    void read()
    {
        QTRY_VERIFY_WITH_TIMEOUT(page->view() && !page->loading(), 30000);
    }
    int gets() const
    {
        int n = 0;
        for (const LoggedRequest &r : f.server.requests(kFundPath))
            n += r.method == u"GET" && r.query.isEmpty();
        return n;
    }
    QList<QJsonObject> posts() const { return routes->state().posts; }
};

} // namespace

class PrivateFundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signedOutStoreSendsNothing()
    {
        FundFixture x(QStringLiteral("locked"), false);
        QVERIFY(!x.page->offered());
        runTask(x.page->load());
        QVERIFY(!runTask(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("apply")}})));
        QCOMPARE(x.f.server.requests(kFundPath).size(), 0);
    }

    void goodReadTellsTheStore()
    {
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        QCOMPARE(x.page->view()->state, QStringLiteral("deposit"));
        QCOMPARE(x.f.store->fundState(), QStringLiteral("deposit"));
    }

    void failedReadKeepsTheView()
    {
        FundFixture x;
        x.read();
        x.f.server.routeOnce(QStringLiteral("GET"), kFundPath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The fund is resting.")}}, 503));
        runTask(x.page->load());
        QCOMPARE(x.page->loadError(), std::optional<QString>(QStringLiteral("The fund is resting.")));
        QCOMPARE(x.page->view()->state, QStringLiteral("locked"));
        // An answer in no known state counts as a failed read with the page's own sentence.
        x.f.server.routeOnce(QStringLiteral("GET"), kFundPath, DoubleReply::json(QJsonObject{{QStringLiteral("state"), QStringLiteral("paused")}}));
        runTask(x.page->load());
        QCOMPARE(x.page->loadError(), std::optional<QString>(PrivateFundState::kUnreadable));
        runTask(x.page->load());
        QVERIFY(!x.page->loadError());
    }

    void actionMovesToItsStepAndReadsAgain()
    {
        FundFixture x;
        x.read();
        x.page->go(FundStep::apply);
        const int before = x.gets();
        const auto answer = runTask(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("apply")},
                                                            {QStringLiteral("phone"), QStringLiteral("+855 12 345 678")},
                                                            {QStringLiteral("telegram"), QStringLiteral("@sokdara")},
                                                            {QStringLiteral("amountCents"), 500000}},
                                                FundStep::main));
        QVERIFY(answer);
        QCOMPARE(x.page->step(), FundStep::main);
        QCOMPARE(x.page->view()->state, QStringLiteral("applied"));
        QCOMPARE(x.gets(), before + 1);
        QVERIFY(!x.page->busy());
    }

    void openStepFallsBackWhenTheStateEnds()
    {
        FundFixture x(QStringLiteral("active"));
        x.read();
        x.page->go(FundStep::takeOut);
        x.routes->state().view.insert(QStringLiteral("state"), QStringLiteral("ended"));
        runTask(x.page->load());
        QCOMPARE(x.page->step(), FundStep::main);
        // The bank step stays while the first transfer is due.
        FundFixture y(QStringLiteral("deposit"));
        y.read();
        y.page->openBank(FundStep::main);
        runTask(y.page->load());
        QCOMPARE(y.page->step(), FundStep::bank);
    }

    void refusedActionShowsItsSentence_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("readsAgain");
        QTest::newRow("a conflict") << 409 << true;
        QTest::newRow("a bad request") << 400 << false;
    }

    void refusedActionShowsItsSentence()
    {
        QFETCH(int, status);
        QFETCH(bool, readsAgain);
        FundFixture x(QStringLiteral("active"));
        x.read();
        x.page->go(FundStep::takeOut);
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Not now.")}}, status));
        const int before = x.gets();
        const auto answer = runTask(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("take-out")},
                                                            {QStringLiteral("everything"), true}},
                                                FundStep::main));
        QVERIFY(!answer);
        QCOMPARE(x.page->actionError(), std::optional<QString>(QStringLiteral("Not now.")));
        QCOMPARE(x.page->step(), FundStep::takeOut);
        QCOMPARE(x.gets(), before + (readsAgain ? 1 : 0));
        x.page->go(FundStep::main);
        QVERIFY(!x.page->actionError());
    }

    void secondActionWhileOneRunsSendsNothing()
    {
        FundFixture x(QStringLiteral("applied"));
        x.read();
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPath, DoubleReply::json(QJsonObject{}).held());
        RunningTask first(fundActed(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("withdraw-application")},
                                                            {QStringLiteral("id"), fundRecordId(1)}})));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        QVERIFY(x.page->busy());
        QVERIFY(!runTask(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("withdraw-application")},
                                                 {QStringLiteral("id"), fundRecordId(1)}})));
        x.f.server.releaseAll();
        QVERIFY(first.finish());
        QCOMPARE(x.f.server.count(QStringLiteral("POST"), kFundPath), 1);
    }

    void moneyRequestKeepsItsIdUntilAnswered()
    {
        FundFixture x(QStringLiteral("active"));
        x.read();
        const QJsonObject takeOut{{QStringLiteral("action"), QStringLiteral("take-out")}, {QStringLiteral("everything"), true}};
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPath, DoubleReply::json(QJsonObject{}).cutOff());
        QVERIFY(!runTask(x.page->act(takeOut)));
        QVERIFY(x.page->actionError());
        runTask(x.page->act(takeOut));
        runTask(x.page->act(takeOut));
        const QList<LoggedRequest> sent = x.f.server.requests(kFundPath);
        QStringList ids;
        for (const LoggedRequest &r : sent)
            if (r.method == u"POST")
                ids.append(r.json().value(u"requestId").toString());
        QCOMPARE(ids.size(), 3);
        QVERIFY(!ids[0].isEmpty());
        QCOMPARE(ids[1], ids[0]); // the lost send again
        QVERIFY(ids[2] != ids[1]); // after an answer, a new request
        // An action that moves no money carries no id.
        runTask(x.page->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("take-out-cancel")},
                                        {QStringLiteral("id"), QStringLiteral("none")}}));
        QVERIFY(!x.posts().constLast().contains(u"requestId"));
    }

    void pictureIsReadOncePerId()
    {
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        const FundPictureRead a = x.page->picture(fundRecordId(900));
        const FundPictureRead b = x.page->picture(fundRecordId(900));
        const auto picture = runTask(a.wait());
        QVERIFY(picture && picture->png());
        QVERIFY(!QImage::fromData(picture->bytes).isNull());
        runTask(b.wait());
        QCOMPARE(x.f.server.requests(kFundPath).size() - x.gets(), 1);
        runTask(x.page->load());
        runTask(x.page->picture(fundRecordId(900)).wait());
        QCOMPARE(x.f.server.requests(kFundPath).size() - x.gets(), 1);
    }

    void failedPictureIsReadAgainAfterTheNextView()
    {
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        QVERIFY(!runTask(x.page->picture(QStringLiteral("gone")).wait()));
        QVERIFY(x.page->pictureFailed(QStringLiteral("gone")));
        runTask(x.page->picture(QStringLiteral("gone")).wait());
        const auto pictureReads = [&x] { return x.f.server.requests(kFundPath).size() - x.gets(); };
        QCOMPARE(pictureReads(), 1);
        runTask(x.page->load());
        QVERIFY(!x.page->pictureFailed(QStringLiteral("gone")));
        runTask(x.page->picture(QStringLiteral("gone")).wait());
        QCOMPARE(pictureReads(), 2);
    }

    void choosingTellsWhyNothingResults_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("cancelled") << 0 << QString();
        QTest::newRow("unreadable file") << 1 << QStringLiteral("The picture could not be opened. Choose another one.");
        QTest::newRow("not a picture") << 2 << QStringLiteral("This file is not a picture. Choose a PNG or JPEG picture.");
    }

    void choosingTellsWhyNothingResults()
    {
        QFETCH(int, choice);
        QFETCH(QString, sentence);
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        x.page->setPicker([choice]() -> QCoro::Task<std::optional<QByteArray>> {
            if (choice == 1)
                return fundUnreadable();
            return fundGive(choice == 0 ? std::nullopt : std::optional<QByteArray>(QByteArray("just words")));
        });
        runTask(x.page->sendScreenshot(2500000, QStringLiteral("first")));
        QCOMPARE(x.page->actionError().value_or(QString()), sentence);
        QVERIFY(!x.page->busy() && !x.page->picking());
        QCOMPARE(x.f.server.count(QStringLiteral("POST"), kFundPath), 0);
    }

    void screenshotOfAnAdditionRestarts()
    {
        FundFixture x(QStringLiteral("active"));
        x.read();
        x.page->setPicker([] { return fundGive(fundPng()); });
        x.page->setAddCents(100000);
        x.page->go(FundStep::addPayment);
        runTask(x.page->sendScreenshot(x.page->addCents(), QStringLiteral("add")));
        QCOMPARE(x.posts().size(), 1);
        const QJsonObject body = x.posts().constFirst();
        QCOMPARE(body.value(u"action").toString(), QStringLiteral("deposit"));
        QCOMPARE(body.value(u"kind").toString(), QStringLiteral("add"));
        QCOMPARE(body.value(u"amountCents").toInteger(), 100000);
        QCOMPARE(body.value(u"restart"), QJsonValue(true));
        QVERIFY(!QImage::fromData(QByteArray::fromBase64(body.value(u"picture").toString().toLatin1()), "JPEG").isNull());
        QCOMPARE(x.page->step(), FundStep::main);
        QCOMPARE(x.page->view()->deposit->amountCents, 100000);
    }

    void firstScreenshotDoesNotRestart()
    {
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        x.page->setPicker([] { return fundGive(fundPng()); });
        runTask(x.page->sendScreenshot(2500000, QStringLiteral("first")));
        QVERIFY(!x.posts().constFirst().contains(u"restart"));
        QVERIFY(x.page->view()->deposit);
    }

    void choosingWhileOneIsPreparedDoesNothing()
    {
        FundFixture x(QStringLiteral("deposit"));
        x.read();
        int asked = 0;
        x.page->setPicker([&asked] {
            ++asked;
            return fundGive(fundPng());
        });
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPath, DoubleReply::json(QJsonObject{}).held());
        RunningTask first(x.page->sendScreenshot(2500000, QStringLiteral("first")));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        QVERIFY(x.page->busy());
        QVERIFY(!runTask(x.page->pickPrepared()));
        x.f.server.releaseAll();
        QVERIFY(first.finish());
        QCOMPARE(asked, 1);
    }
};

DEZ_TEST_GUILESS_MAIN(PrivateFundTest)
#include "private_fund_test.moc"
