#include "kelvaro_workspace/ui/accounts/account_overview.h"

#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace Qt::StringLiterals;

namespace {

QJsonObject overviewJson(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// Hands a page over when the test says so.
class PageGate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void open();
};

QCoro::Task<QJsonObject> answerWhenOpen(PageGate *gate, QJsonObject answer)
{
    co_await qCoro(gate, &PageGate::open);
    co_return answer;
}

QCoro::Task<QJsonObject> answerNow(QJsonObject answer)
{
    co_return answer;
}

QCoro::Task<QJsonObject> failNow()
{
    throw DezApiError(QStringLiteral("The feed is resting."));
    co_return QJsonObject();
}

TraderProfileHeader *shownHeader(const AccountOverview &overview)
{
    for (auto *header : overview.findChildren<TraderProfileHeader *>(QStringLiteral("account-overview-header")))
        if (header->isVisibleTo(&overview))
            return header;
    return nullptr;
}

QString counter(const AccountOverview &overview, const QString &label)
{
    const auto *header = shownHeader(overview);
    if (!header)
        return QStringLiteral("(none)");
    for (const auto &[l, value] : header->counters())
        if (l == label)
            return value;
    return QStringLiteral("(none)");
}

} // namespace

class AccountOverviewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // The first page of the member's posts gives the counts; only the member's own posts count.
    void postsGiveTheCounts_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("posts");
        QTest::addColumn<QString>("likes");
        QTest::newRow("one post, no more") << QByteArray(R"({"items":[{"id":"p1","mine":true,"likeCount":3.9}]})")
                                           << u"1"_s << u"3"_s;
        QTest::newRow("one post and older ones") << QByteArray(R"({"items":[{"id":"p1","mine":true,"likeCount":1}],"nextCursor":"10"})")
                                                 << u"1+"_s << u"1"_s;
        QTest::newRow("a post not the member's") << QByteArray(R"({"items":[{"id":"p1","mine":"true","likeCount":5},{"id":"p2","mine":true}]})")
                                                 << u"1"_s << u"0"_s;
    }
    void postsGiveTheCounts()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, posts);
        QFETCH(QString, likes);
        AccountOverview::Inputs in;
        const QJsonObject answer = overviewJson(page);
        in.readPosts = [answer] { return answerNow(answer); };
        in.profileLoaded = true;
        AccountOverview overview(in, new QWidget);
        overview.resize(900, 900);
        QTRY_VERIFY(overview.state().posts.has_value());
        QTRY_COMPARE(counter(overview, u"Posts"_s), posts);
        QCOMPARE(counter(overview, u"Likes"_s), likes);
    }

    // The sample workspace reads no posts: the counts show none at once, and no counts read runs.
    void theSampleWorkspaceShowsNoPosts()
    {
        AccountOverview::Inputs in;
        int counts = 0;
        in.readTrader = [&counts](QString) {
            ++counts;
            return answerNow({});
        };
        AccountOverview overview(in, new QWidget);
        QTRY_VERIFY(overview.state().posts.has_value());
        QVERIFY(overview.state().posts->isEmpty());
        QCOMPARE(counter(overview, u"Posts"_s), u"0"_s);
        QCOMPARE(counts, 0);
    }

    // A failed read leaves the posts unread and says why; trying again reads them.
    void aFailedPostsReadIsShownAndRetried()
    {
        AccountOverview::Inputs in;
        bool fail = true;
        in.readPosts = [&fail] { return fail ? failNow() : answerNow(overviewJson(R"({"items":[]})")); };
        AccountOverview overview(in, new QWidget);
        QTRY_COMPARE(overview.state().postsError, u"The feed is resting."_s);
        QVERIFY(!overview.state().posts);
        fail = false;
        overview.readPosts();
        QTRY_VERIFY(overview.state().posts.has_value());
        QVERIFY(overview.state().postsError.isEmpty());
    }

    // The counts of the author the page named; an answer for an author no longer shown is dropped.
    void countsFollowTheCurrentAuthor()
    {
        PageGate first;
        AccountOverview::Inputs in;
        QJsonObject page = overviewJson(R"({"items":[],"authorId":"author-one"})");
        in.readPosts = [&page] { return answerNow(page); };
        in.readTrader = [&first](QString id) {
            const QJsonObject trader{{u"trader"_s, QJsonObject{{u"followers"_s, id == u"author-one" ? 7 : 2}, {u"following"_s, 1}}}};
            return id == u"author-one" ? answerWhenOpen(&first, trader) : answerNow(trader);
        };
        AccountOverview overview(in, new QWidget);
        QTRY_COMPARE(overview.state().authorId, u"author-one"_s);
        page = overviewJson(R"({"items":[],"authorId":"author-two"})");
        overview.readPosts();
        QTRY_COMPARE(overview.state().followers, std::optional<qint64>(2));
        Q_EMIT first.open();
        QCoreApplication::processEvents();
        QCOMPARE(overview.state().followers, std::optional<qint64>(2));
        QCOMPARE(counter(overview, u"Followers"_s), u"2"_s);
    }

    // Decorations need the feature, the shop and an alias.
    void decoratingNeedsAnAlias_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("shop");
        QTest::addColumn<bool>("can");
        QTest::newRow("all three") << QByteArray(R"({"items":[],"author":"Gold Owl","features":{"decorations":true}})") << true << true;
        QTest::newRow("no alias") << QByteArray(R"({"items":[],"author":"","features":{"decorations":true}})") << true << false;
        QTest::newRow("feature off") << QByteArray(R"({"items":[],"author":"Gold Owl"})") << true << false;
        QTest::newRow("no shop") << QByteArray(R"({"items":[],"author":"Gold Owl","features":{"decorations":true}})") << false << false;
    }
    void decoratingNeedsAnAlias()
    {
        QFETCH(QByteArray, page);
        QFETCH(bool, shop);
        QFETCH(bool, can);
        AccountOverview::Inputs in;
        const QJsonObject answer = overviewJson(page);
        in.readPosts = [answer] { return answerNow(answer); };
        if (shop)
            in.openShop = [](QString, bool, QString, std::function<void(std::optional<FeedWear>)>) {};
        AccountOverview overview(in, new QWidget);
        QTRY_VERIFY(overview.state().page.has_value());
        QCOMPARE(overview.canDecorate(), can);
        QCOMPARE(bool(shownHeader(overview)->inputs().onDecorate), can);
    }

    // A month lost to an account change is read again once, after the next frame.
    void aLostMonthIsReadAgainOnce()
    {
        AccountOverview::Inputs in;
        int reloads = 0;
        in.month = QJsonObject{{u"trades"_s, QJsonArray()}};
        in.reloadMonth = [&reloads] { ++reloads; };
        AccountOverview overview(in, new QWidget);
        QTRY_VERIFY(overview.state().posts.has_value());
        QCOMPARE(reloads, 0); // the month was there at the start
        in.month.reset();
        overview.setInputs(in);
        QTRY_COMPARE(reloads, 1);
        overview.setInputs(in); // still none: no second read
        QCoreApplication::processEvents();
        QCOMPARE(reloads, 1);
    }

    // The tab is the member's choice and survives every read; the account tab keeps its card.
    void theTabSurvivesReads()
    {
        AccountOverview::Inputs in;
        auto *settings = new QWidget;
        AccountOverview overview(in, settings);
        overview.resize(900, 900);
        overview.show();
        QTRY_VERIFY(overview.state().posts.has_value());
        QPushButton *account = nullptr;
        const auto shownTab = [&overview, &account] {
            for (auto *b : overview.findChildren<QPushButton *>(u"profile-tab-2"_s))
                if (b->isVisible())
                    account = b;
            return account != nullptr;
        };
        QTRY_VERIFY(shownTab());
        account->click();
        QCOMPARE(overview.state().tab, 2);
        in.error = u"The profile could not be read."_s;
        overview.setInputs(in);
        overview.readPosts();
        QCOMPARE(overview.state().tab, 2);
        QVERIFY(settings->isVisibleTo(&overview));
        QVERIFY(overview.findChild<QPushButton *>(u"account-overview-retry"_s));
    }
};

DEZ_TEST_MAIN(AccountOverviewTest)
#include "account_overview_test.moc"
