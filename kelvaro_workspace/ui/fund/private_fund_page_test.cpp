#include "kelvaro_workspace/ui/fund/private_fund_page.h"

#include "kelvaro_workspace/ui/fund/fund_boxes.h"
#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/fund/fund_thumb.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/fund_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QBuffer>
#include <QDialog>
#include <QImage>
#include <QJsonArray>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kFundPagePath = QStringLiteral("/api/fund");
constexpr qint64 kFundPageNow = 1767225600000; // 2026-01-01 07:00 at UTC+7

QCoro::Task<std::optional<QByteArray>> fundPagePicture()
{
    QImage image(30, 40, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    co_return out;
}

struct FundPageFixture {
    StoreFixture f;
    std::unique_ptr<FundRoutes> routes;
    std::unique_ptr<PrivateFundPage> page;

    explicit FundPageFixture(const QString &state, const std::function<void(QJsonObject &)> &adjust = {})
    {
        f.signIn();
        FundState fund = fundViewIn(state, QStringLiteral("2026-01-01"), kFundPageNow);
        if (adjust)
            adjust(fund.view);
        routes = std::make_unique<FundRoutes>(f.server, std::move(fund));
        page = std::make_unique<PrivateFundPage>(f.store.get());
        page->resize(900, 900);
        page->show();
        settle();
    }
    // Waits for the read and the rebuild after it.
    void settle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(page->state()->view() && !page->state()->loading() && !page->state()->busy()
                                     && !page->rebuildPending(),
                                 30000);
    }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        return page->screen() ? page->screen()->findChild<T *>(key) : nullptr;
    }
    QString title() const { return page->screen()->property("fundTitle").toString(); }
    bool shows(const QString &text) const
    {
        for (DezText *words : page->screen()->findChildren<DezText *>())
            if (words->text() == text)
                return true;
        return false;
    }
    void tap(const QString &key) const
    {
        QWidget *button = find(key);
        QVERIFY2(button, qPrintable(key));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }
};

} // namespace

class PrivateFundPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { loadDezFonts(); }

    void lockedScreenOffersToApply()
    {
        FundPageFixture x(QStringLiteral("locked"));
        auto *apply = x.find<FundButton>(QStringLiteral("fund-apply"));
        QVERIFY(apply);
        QCOMPARE(apply->text(), QStringLiteral("Apply"));
        QVERIFY(!x.find(QStringLiteral("fund-declined")));
        QVERIFY(x.shows(QStringLiteral("$5,000")) && x.shows(QStringLiteral("3 months +")));
        // The desktop shell names the page itself.
        QVERIFY(!x.find(QStringLiteral("fund-title")));
        x.tap(QStringLiteral("fund-apply"));
        QCOMPARE(x.page->state()->step(), FundStep::apply);
    }

    void declinedApplicationOffersToApplyAgain()
    {
        FundPageFixture x(QStringLiteral("locked"), [](QJsonObject &view) {
            view.insert(QStringLiteral("application"),
                        QJsonObject{{QStringLiteral("id"), QStringLiteral("app-1")},
                                    {QStringLiteral("status"), QStringLiteral("declined")},
                                    // 12 Dec 2025 at UTC+7; the decision came later
                                    {QStringLiteral("createdAt"), 1765501200000.0}});
        });
        QCOMPARE(x.find<FundButton>(QStringLiteral("fund-apply"))->text(), QStringLiteral("Apply again"));
        auto *declined = x.find<FundAlert>(QStringLiteral("fund-declined"));
        QVERIFY(declined);
        QCOMPARE(declined->body()->text(), QStringLiteral("Your application of 12 Dec 2025 was declined. You can apply again."));
    }

    void appliedScreenWithoutChatDoesNotMentionIt()
    {
        FundPageFixture x(QStringLiteral("applied"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-applied-line"))->text(), QStringLiteral("Kelvaro is reading your application."));
        QVERIFY(!x.find(QStringLiteral("fund-open-chat")));
        QVERIFY(!x.find(QStringLiteral("fund-chat")));
        QVERIFY(x.shows(QStringLiteral("+855 12 345 678")));
    }

    void withdrawingAsksFirst_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("sent");
        QTest::newRow("kept") << QStringLiteral("fund-keep") << 0;
        QTest::newRow("withdrawn") << QStringLiteral("fund-confirm") << 1;
    }

    void withdrawingAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(int, sent);
        FundPageFixture x(QStringLiteral("applied"));
        x.tap(QStringLiteral("fund-withdraw-application"));
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = x.page->window()->findChild<QDialog *>(QStringLiteral("fund-confirm-dialog"))));
        QPushButton *button = dialog->findChild<QPushButton *>(answer);
        QVERIFY(button);
        button->click();
        x.settle();
        QTRY_COMPARE(x.routes->state().posts.size(), sent);
        if (sent) {
            QCOMPARE(x.routes->state().posts.constFirst().value(u"id").toString(), fundRecordId(1));
            QTRY_VERIFY(x.find(QStringLiteral("fund-apply")));
        }
    }

    void firstPaymentShowsWhereToPay()
    {
        FundPageFixture x(QStringLiteral("deposit"));
        QCOMPARE(x.title(), QStringLiteral("Payment"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-title"))->text(), QStringLiteral("Payment"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-pay-amount"))->text(), QStringLiteral("$25,000.00"));
        QCOMPARE(x.find<DezText>(QStringLiteral("fund-pay-account"))->text(), QStringLiteral("KELVARO CAPITAL LTD"));
        auto *qr = x.find<FundThumb>(QStringLiteral("fund-pay-qr"));
        QVERIFY(qr);
        QTRY_COMPARE(qr->shows(), FundThumb::Shows::picture);
        QVERIFY(x.find(QStringLiteral("fund-upload")));
        QVERIFY(x.find(QStringLiteral("fund-bank-missing")) == nullptr);
    }

    void withoutWhereToPayThereIsNoUpload()
    {
        FundPageFixture x(QStringLiteral("deposit"), [](QJsonObject &view) { view.remove(QStringLiteral("pay")); });
        QVERIFY(x.find(QStringLiteral("fund-pay-missing")));
        QVERIFY(!x.find(QStringLiteral("fund-upload")));
        QVERIFY(!x.find(QStringLiteral("fund-pay-qr")));
    }

    void uploadedScreenshotWaitsForKelvaro()
    {
        setFundPicturePicker([] { return fundPagePicture(); });
        FundPageFixture x(QStringLiteral("deposit"));
        x.tap(QStringLiteral("fund-upload"));
        QTRY_VERIFY_WITH_TIMEOUT(x.find(QStringLiteral("fund-sent-screenshot")), 30000);
        x.settle();
        setFundPicturePicker({});
        QCOMPARE(x.routes->state().posts.size(), 1);
        QCOMPARE(x.routes->state().posts.constFirst().value(u"kind").toString(), QStringLiteral("first"));
        QCOMPARE(x.routes->state().posts.constFirst().value(u"amountCents").toInteger(), 2500000);
        auto *thumb = x.find<FundThumb>(QStringLiteral("fund-sent-screenshot"));
        QTRY_COMPARE(thumb->shows(), FundThumb::Shows::picture);
        QVERIFY(x.find(QStringLiteral("fund-upload-again")));
        // No bank QR yet: the payouts need one.
        QVERIFY(x.find(QStringLiteral("fund-bank-missing")));
        x.tap(QStringLiteral("fund-bank-change"));
        QCOMPARE(x.page->state()->step(), FundStep::bank);
    }

    void rejectedScreenshotIsReported()
    {
        FundPageFixture x(QStringLiteral("deposit"), [](QJsonObject &view) {
            view.insert(QStringLiteral("deposits"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("dep-1")},
                                               {QStringLiteral("status"), QStringLiteral("rejected")},
                                               {QStringLiteral("amountCents"), 2500000},
                                               {QStringLiteral("createdAt"), 1765501200000.0}}});
        });
        auto *rejected = x.find<FundAlert>(QStringLiteral("fund-rejected"));
        QVERIFY(rejected);
        QCOMPARE(rejected->body()->text(), QStringLiteral("Kelvaro could not confirm the $25,000.00 you reported on 12 Dec 2025. "
                                                          "Upload the transfer screenshot again."));
    }

    void actionFailureComesFirstUntilTheStepChanges()
    {
        FundPageFixture x(QStringLiteral("applied"));
        x.f.server.routeOnce(QStringLiteral("POST"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Try later.")}}, 400));
        runTask(x.page->state()->act(QJsonObject{{QStringLiteral("action"), QStringLiteral("withdraw-application")},
                                                 {QStringLiteral("id"), fundRecordId(1)}}));
        x.settle();
        auto *problem = x.find<FundAlert>(QStringLiteral("fund-problem"));
        QVERIFY(problem);
        QCOMPARE(problem->body()->text(), QStringLiteral("Try later."));
        QLayout *column = problem->parentWidget()->layout();
        auto *card = problem->parentWidget()->findChildren<FundCard *>(Qt::FindDirectChildrenOnly).constFirst();
        QVERIFY(column->indexOf(problem) < column->indexOf(card));
        x.page->state()->go(FundStep::main);
        x.settle();
        QVERIFY(!x.find(QStringLiteral("fund-problem")));
    }

    void refreshWaitsForTheReadAndShowsItsFailure()
    {
        FundPageFixture x(QStringLiteral("locked"));
        QVERIFY(x.find<QToolButton>(QStringLiteral("fund-refresh"))->isEnabled());
        x.f.server.routeOnce(QStringLiteral("GET"), kFundPagePath,
                             DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Offline.")}}, 503).held());
        x.tap(QStringLiteral("fund-refresh"));
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        QTRY_VERIFY(!x.page->rebuildPending() && x.find(QStringLiteral("fund-progress")));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("fund-refresh"))->isEnabled());
        x.f.server.releaseAll();
        x.settle();
        QVERIFY(x.find(QStringLiteral("fund-unread")));
        QVERIFY(x.find(QStringLiteral("fund-apply")));
        QVERIFY(!x.find(QStringLiteral("fund-progress")));
    }

    void firstFailedReadOffersToTryAgain()
    {
        StoreFixture f;
        f.signIn();
        f.server.route(QStringLiteral("GET"), kFundPagePath,
                       DoubleReply::json(QJsonObject{{QStringLiteral("state"), QStringLiteral("paused")}}));
        PrivateFundPage page(f.store.get());
        QTRY_VERIFY_WITH_TIMEOUT(page.state()->loadError() && !page.rebuildPending(), 30000);
        QVERIFY(page.screen()->findChild<QWidget *>(QStringLiteral("fund-retry")));
        QCOMPARE(page.screen()->findChild<DezText *>(QStringLiteral("fund-line"))->text(), PrivateFundState::kUnreadable);
    }

    void signedOutStoreShowsTheFundClosed()
    {
        StoreFixture f;
        PrivateFundPage page(f.store.get());
        QCOMPARE(page.screen()->findChild<DezText *>(QStringLiteral("fund-line"))->text(),
                 QStringLiteral("The private fund is not open yet."));
        QCOMPARE(f.server.requests(kFundPagePath).size(), 0);
    }
};

DEZ_TEST_MAIN(PrivateFundPageTest)
#include "private_fund_page_test.moc"
