#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/accounts/account_tab.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/social/trader_profile.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"
#include "testing/test_main.h"

#include <QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QtTest>

#include <optional>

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

QCoro::Task<> waitThen(PageGate *gate, bool *done)
{
    co_await qCoro(gate, &PageGate::open);
    *done = true;
}

QCoro::Task<> endsInto(QCoro::Task<> task, bool *ended)
{
    co_await std::move(task);
    *ended = true;
}

QCoro::Task<QJsonObject> failNow()
{
    throw DezApiError(QStringLiteral("The feed is resting."));
    co_return QJsonObject();
}

// A shown page of the workspace's theme with a column for an overview.
struct ShownHost : QWidget {
    QVBoxLayout *column = new QVBoxLayout(this);
    ShownHost()
    {
        installDezTheme(this, dezTheme(false, true));
        resize(900, 900);
        show();
    }
};

// The events of one type that the objects of one name receive while an overview is made in the
// host; the overview then joins the host's column.
int eventsWhileMade(ShownHost &host, QEvent::Type type, const QString &name, AccountOverview *&made)
{
    struct Seen : QObject {
        QEvent::Type type;
        QString name;
        int count = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == type && watched->objectName() == name)
                ++count;
            return false;
        }
    } seen;
    seen.type = type;
    seen.name = name;
    if (!QTest::qWaitForWindowExposed(&host))
        return -1;
    qApp->installEventFilter(&seen);
    made = new AccountOverview(AccountOverview::Inputs(), new QWidget, &host);
    qApp->removeEventFilter(&seen);
    host.column->addWidget(made);
    return seen.count;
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

// The full page's counts as "value label", in order.
QStringList wholeCounts(const AccountOverview &overview)
{
    QStringList found;
    for (auto *row : overview.findChildren<QWidget *>(u"profile-counts"_s)) {
        if (!row->isVisibleTo(&overview))
            continue;
        const auto values = row->findChildren<DezText *>(u"profile-count-value"_s);
        const auto labels = row->findChildren<DezText *>(u"profile-count-label"_s);
        for (qsizetype i = 0; i < values.size() && i < labels.size(); ++i)
            found.append(values.at(i)->text() + u' ' + labels.at(i)->text());
    }
    return found;
}

QString shownText(const AccountOverview &overview, const QString &name)
{
    for (auto *text : overview.findChildren<DezText *>(name))
        if (text->isVisibleTo(&overview))
            return text->text();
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
    // Each tab of the embedded strip shows its icon; the chosen one's icon is blue, the others muted.
    void theEmbeddedTabsShowTheirIconsInTheirTone()
    {
        AccountOverview::Inputs in;
        AccountOverview overview(in, new QWidget);
        overview.resize(900, 900);
        overview.show();
        const auto tab = [&overview](int i) -> QPushButton * {
            for (auto *b : overview.findChildren<QPushButton *>(u"profile-tab-"_s + QString::number(i)))
                if (b->isVisible())
                    return b;
            return nullptr;
        };
        QTRY_VERIFY(tab(0) && tab(1) && tab(2));
        const auto inked = [](const QIcon &icon) {
            const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) == 255)
                        return QColor(image.pixel(x, y)).rgb();
            return QColor(Qt::transparent).rgba();
        };
        const DezTheme &theme = dezThemeOf(&overview);
        QCOMPARE(inked(tab(0)->icon()), dezTone(&overview, QColor::fromRgba(0xFF2864ED)).rgb());
        QCOMPARE(inked(tab(1)->icon()), theme.mutedColour().rgb());
        QCOMPARE(inked(tab(2)->icon()), theme.mutedColour().rgb());
        QVERIFY(tab(0)->font().weight() >= QFont::DemiBold);
        QWidget *holder = tab(0)->parentWidget();
        while (holder && !qobject_cast<QScrollArea *>(holder))
            holder = holder->parentWidget();
        QVERIFY(holder);
        // The row is as tall as its styled tabs: none is cut off at the bottom.
        QTRY_VERIFY2(holder->height() >= tab(0)->height(),
                     qPrintable(QString::number(holder->height()) + u" < "_s + QString::number(tab(0)->height())));
        QVERIFY(tab(0)->height() >= tab(0)->sizeHint().height());
    }

    // The tab pages are made in the column that shows them: a stack moved in after it was made
    // styles all it holds again (the account tab with its settings card).
    // In a page that scrolls, as the tools page holds it, the answer that grows the overview
    // gives the page its new height before the overview is painted: else a paint lays the page
    // out at the old height and the next one paints all of it again.
    void theScrollingPageTakesTheNewHeightBeforeThePaint()
    {
        ShownHost host;
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto *content = new QWidget;
        auto *list = new QVBoxLayout(content);
        list->setContentsMargins(0, 0, 0, 0);
        auto *tall = new QWidget;
        tall->setFixedHeight(700); // the page's other sections: the overview reaches past the window
        list->addWidget(tall);
        AccountOverview::Inputs in;
        in.month = overviewJson(R"({"summary":{"trades":0}})");
        auto *overview = new AccountOverview(in, new QWidget, content);
        list->addWidget(overview);
        list->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(content);
        host.column->addWidget(scroll);
        QTRY_VERIFY(overview->isVisible());
        QTRY_VERIFY(overview->state().posts.has_value());
        QCoreApplication::sendPostedEvents();
        struct FirstPaint : QObject {
            QScrollArea *scroll = nullptr;
            std::optional<bool> fitted;
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && !fitted) {
                    QWidget *page = scroll->widget();
                    fitted = page->height()
                        == std::max(scroll->viewport()->height(), page->heightForWidth(scroll->viewport()->width()));
                }
                return false;
            }
        } first;
        first.scroll = scroll;
        const int before = content->height();
        // A bio of several lines: the header grows past the line it kept while the profile was read.
        in.profile = overviewJson(R"({"name":"Ana","bio":"Swing trades on gold in the London session, with a fixed risk per trade and no trade in the hour before the US open. Journal shared every Friday, losses included."})");
        in.profileLoaded = true;
        overview->installEventFilter(&first);
        overview->setInputs(in);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest); // the paint it marked, first
        QTRY_VERIFY(first.fitted.has_value());
        QVERIFY(*first.fitted);
        QVERIFY(content->height() > before);
    }

    void theTabsAreMadeInTheirColumn()
    {
        ShownHost host;
        AccountOverview *overview = nullptr;
        QCOMPARE(eventsWhileMade(host, QEvent::ParentChange, u"account-overview-tab-pages"_s, overview), 0);
        QTRY_VERIFY(overview->accountTab()->parentWidget() && overview->accountTab()->parentWidget()->isVisible());
    }

    // The page opens with the header, the tabs and the chosen tab's page; the posts page behind
    // another tab is made after that frame, and at once when its tab is chosen.
    void thePostsPageBehindAnotherTabComesAfterTheFirstFrame_data()
    {
        QTest::addColumn<bool>("choosePosts");
        QTest::newRow("left behind its tab") << false;
        QTest::newRow("its tab chosen before the step") << true;
    }
    void thePostsPageBehindAnotherTabComesAfterTheFirstFrame()
    {
        QFETCH(bool, choosePosts);
        AccountOverview::Inputs in;
        in.readPosts = [] { return answerNow(overviewJson(R"({"items":[{"id":"p1","mine":true}]})")); };
        AccountOverview overview(in, new QWidget);
        QVERIFY(shownHeader(overview));
        QVERIFY(overview.findChild<QPushButton *>(u"profile-tab-1"_s));
        QVERIFY(overview.findChild<QWidget *>(u"account-overview-card"_s));
        QVERIFY(!overview.findChild<TraderPostsView *>());
        if (choosePosts) {
            overview.selectTab(1);
            QVERIFY(overview.findChild<TraderPostsView *>());
        }
        overview.resize(900, 900);
        overview.show();
        QTRY_VERIFY(overview.state().posts.has_value());
        QTRY_COMPARE(overview.findChildren<TraderPostsView *>().size(), qsizetype(1));
        QCOMPARE(overview.findChild<TraderPostsView *>()->isVisibleTo(&overview), choosePosts);
    }

    // The posts page made behind the card tab after the first frame repaints none of the card.
    void thePostsPageMadeLaterRepaintsNoneOfTheCard()
    {
        struct Paints : QObject {
            int badges = 0;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                if (event->type() == QEvent::Paint && watched->objectName() == u"trader-card-badges"_s
                    && qobject_cast<GlassCard *>(watched))
                    ++badges;
                return false;
            }
        } paints;
        ShownHost host;
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        PageGate gate; // the posts stay unread: nothing else changes the card
        AccountOverview::Inputs in;
        in.readPosts = [&gate] { return answerWhenOpen(&gate, QJsonObject()); };
        qApp->installEventFilter(&paints);
        auto *overview = new AccountOverview(in, new QWidget, &host);
        host.column->addWidget(overview);
        QTRY_VERIFY(overview->findChild<TraderPostsView *>());
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(); // the paint the step asks for
        qApp->removeEventFilter(&paints);
        QCOMPARE(paints.badges, 1);
    }

    // Made in a shown page, the account tab behind the card tab is not styled and laid out as the
    // page is made (as a shown page would be); chosen, it shows.
    void theAccountTabWaitsBehindTheCard()
    {
        ShownHost host;
        AccountOverview *overview = nullptr;
        QCOMPARE(eventsWhileMade(host, QEvent::Polish, u"account-tab"_s, overview), 0);
        QTRY_VERIFY(overview->isVisible() && overview->state().posts.has_value());
        overview->selectTab(2);
        QTRY_VERIFY(overview->accountTab()->isVisible());
    }

    // The tab pages stand one over the other, as tall as the tallest: within a layout pass a page
    // that is not shown is measured once per width, and a page that changes is measured again.
    void hiddenTabPagesAreMeasuredOncePerWidth()
    {
        struct Tall : QWidget {
            QList<int> asked;
            int extra = 0;
            bool hasHeightForWidth() const override { return true; }
            int heightForWidth(int width) const override
            {
                const_cast<Tall *>(this)->asked.append(width);
                return 3000 + extra;
            }
        };
        auto *settings = new Tall;
        AccountOverview overview(AccountOverview::Inputs(), settings);
        overview.resize(900, 900);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        QTRY_VERIFY(overview.state().posts.has_value());
        QCoreApplication::sendPostedEvents();
        auto *pages = overview.findChild<QWidget *>(u"account-overview-tab-pages"_s);
        QVERIFY(pages);
        QVERIFY(!overview.accountTab()->isVisible());
        const QList<int> widths{700, 600, 500};
        for (int width : widths)
            pages->heightForWidth(width);
        settings->asked.clear();
        int before = 0;
        for (int width : widths)
            before = pages->heightForWidth(width);
        QVERIFY(before >= 3000);
        QVERIFY2(settings->asked.isEmpty(), qPrintable(QString::number(settings->asked.size())));
        // Shown and changed, the page is measured again.
        overview.selectTab(2);
        QTRY_VERIFY(settings->isVisible());
        QCoreApplication::sendPostedEvents();
        const int shown = pages->heightForWidth(500);
        settings->extra = 100;
        settings->updateGeometry();
        QTRY_COMPARE(pages->heightForWidth(500), shown + 100);
    }

    // The posts and the counts answers change only the badges and the sharing row: the card's
    // panels stay as they are, and the new parts show what the answers said.
    void answersKeepTheCardPanels()
    {
        AccountOverview::Inputs in;
        in.month = overviewJson(R"({"month":"2026-03","trades":0})");
        in.readPosts = [] { return answerNow(overviewJson(R"({"items":[{"id":"p1","mine":true}],"authorId":"author-one"})")); };
        in.readTrader = [](QString) { return answerNow(overviewJson(R"({"trader":{"followers":4,"following":1}})")); };
        in.cardTop = [](QJsonObject trader, std::function<void()>) -> QWidget * {
            auto *row = new QWidget;
            row->setObjectName(u"sharing-row"_s);
            row->setProperty("followers", trader.value(u"followers"_s).toInt());
            return row;
        };
        AccountOverview overview(in, new QWidget);
        overview.resize(900, 900);
        overview.show();
        // The card page in the tabs, the one a member sees once its parts have settled.
        const auto shownCard = [&overview]() -> QWidget * {
            for (auto *card : overview.findChildren<QWidget *>(u"account-overview-card"_s))
                if (card->isVisibleTo(&overview) && !card->findChild<QWidget *>(u"badge-voice-locked"_s)
                    && card->findChild<QWidget *>(u"sharing-row"_s))
                    return card;
            return nullptr;
        };
        const QPointer<QWidget> first = overview.findChild<QWidget *>(u"account-overview-card"_s);
        QVERIFY(first);
        const QPointer<QWidget> panel = first->findChild<QWidget *>(u"trader-card-empty"_s);
        QVERIFY(panel);
        QVERIFY(first->findChild<QWidget *>(u"badge-voice-locked"_s));
        const auto badgesPanel = [](QWidget *card) -> GlassCard * {
            for (auto *glass : card->findChildren<GlassCard *>(u"trader-card-badges"_s))
                return glass;
            return nullptr;
        };
        const QPointer<GlassCard> badges = badgesPanel(first);
        QVERIFY(badges);
        const QString earnedBefore = badges->findChild<DezText *>(u"trader-card-headline"_s)->text();
        QTRY_VERIFY(shownCard());
        QWidget *card = shownCard();
        QCOMPARE(card, first.data());
        QVERIFY(panel);
        QVERIFY(card->findChild<QWidget *>(u"badge-voice-earned"_s));
        // The badges the posts answer earns are told in the panel that stands, every tile of it
        // (those of either width) and its count with them.
        QCOMPARE(badgesPanel(card), badges.data());
        QVERIFY(!card->findChild<QWidget *>(u"badge-voice-locked"_s));
        QCOMPARE(card->findChildren<QWidget *>(u"badge-voice-earned"_s).size(), 2);
        for (QWidget *tile : card->findChildren<QWidget *>(u"badge-voice-earned"_s)) {
            QStringList texts;
            for (const DezText *line : tile->findChildren<DezText *>())
                texts.append(line->text());
            QCOMPARE(texts, QStringList({u"Community voice"_s, u"Share a post in the Kelvaro Feed"_s}));
        }
        const QString earnedAfter = badges->findChild<DezText *>(u"trader-card-headline"_s)->text();
        QCOMPARE(earnedAfter.section(u' ', 0, 0).toInt(), earnedBefore.section(u' ', 0, 0).toInt() + 1);
        auto *sharing = card->findChild<QWidget *>(u"sharing-row"_s);
        QVERIFY(sharing);
        QCOMPARE(sharing->property("followers").toInt(), 4);
        QVERIFY(!card->findChild<QWidget *>(u"trader-card-note"_s));
    }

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

    // The full page's identity block follows the profile, the member and the counts.
    void theFullPageTellsWhoAndHowMany_data()
    {
        QTest::addColumn<QByteArray>("profile");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("trader");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QStringList>("counts");
        QTest::addColumn<bool>("published");
        // 1 March 2025 00:30 at UTC+7 is still February in UTC.
        QTest::newRow("handle, one post, one like")
            << QByteArray(R"({"name":"Ana","handle":"ana"})") << true
            << QByteArray(R"({"items":[{"id":"p1","mine":true,"likeCount":1}],"authorId":"a1"})")
            << QByteArray(R"({"trader":{"followers":1,"following":12000,"published":true}})") << u"@ana \u00B7 Joined Mar 2025"_s
            << QStringList{u"1 Post"_s, u"1 Like"_s, u"1 Follower"_s, u"12K Following"_s} << true;
        QTest::newRow("no handle yet, older posts")
            << QByteArray(R"({"name":"Ana"})") << true
            << QByteArray(R"({"items":[{"id":"p1","mine":true,"likeCount":2}],"nextCursor":"20"})") << QByteArray("{}")
            << u"No public handle yet \u00B7 Joined Mar 2025"_s << QStringList{u"1+ Posts"_s, u"2 Likes"_s} << false;
        QTest::newRow("profile unread") << QByteArray("{}") << false << QByteArray(R"({"items":[]})") << QByteArray("{}")
                                        << u"Reading the profile\u2026 \u00B7 Joined Mar 2025"_s
                                        << QStringList{u"0 Posts"_s, u"0 Likes"_s} << false;
    }
    void theFullPageTellsWhoAndHowMany()
    {
        QFETCH(QByteArray, profile);
        QFETCH(bool, loaded);
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, trader);
        QFETCH(QString, handle);
        QFETCH(QStringList, counts);
        QFETCH(bool, published);
        AccountOverview::Inputs in;
        in.fullPage = true;
        in.profile = overviewJson(profile);
        in.profileLoaded = loaded;
        in.member = QJsonObject{{u"name"_s, u"Member"_s}, {u"created_at"_s, 1740763800000.0}};
        const QJsonObject answer = overviewJson(page);
        const QJsonObject counted = overviewJson(trader);
        in.readPosts = [answer] { return answerNow(answer); };
        in.readTrader = [counted](QString) { return answerNow(counted); };
        AccountOverview overview(in, new QWidget);
        overview.resize(420, 860);
        overview.show();
        QTRY_VERIFY(overview.state().page.has_value());
        QTRY_COMPARE(wholeCounts(overview), counts);
        QCOMPARE(shownText(overview, u"own-profile-handle"_s), handle);
        QCOMPARE(shownText(overview, u"own-profile-numbers-note"_s).contains(u"Your published trader card"_s), published);
        QVERIFY(overview.findChild<QWidget *>(u"own-profile-scroll"_s));
        QVERIFY(overview.findChild<ProfileNumbers *>(u"profile-numbers"_s));
        QVERIFY(!shownHeader(overview));
    }

    // The full page's tab header scrolls with the list until it meets the collapsed top, and
    // stays pinned under it from there.
    void theFullPagesTabsStayPinnedUnderTheTop()
    {
        QJsonArray items;
        for (int i = 0; i < 30; ++i)
            items.append(QJsonObject{{u"id"_s, QString(u"p"_s + QString::number(i))}, {u"mine"_s, true}, {u"body"_s, u"Gold idea"_s}});
        AccountOverview::Inputs in;
        in.fullPage = true;
        in.profile = overviewJson(R"({"name":"Ana","handle":"ana"})");
        in.profileLoaded = true;
        const QJsonObject answer{{u"items"_s, items}};
        in.readPosts = [answer] { return answerNow(answer); };
        in.readTrader = [](QString) { return answerNow(QJsonObject()); };
        AccountOverview overview(in, new QWidget);
        overview.resize(420, 600);
        overview.show();
        QVERIFY(QTest::qWaitForWindowExposed(&overview));
        auto *scroll = overview.findChild<QScrollArea *>(u"own-profile-scroll"_s);
        QVERIFY(scroll);
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 1500);
        const auto tabs = [&overview] { return overview.findChild<QWidget *>(u"own-profile-tabs"_s); };
        const auto room = [&overview] { return overview.findChild<QWidget *>(u"own-profile-tabs-room"_s); };
        QVERIFY(tabs() && room());
        QTRY_COMPARE(tabs()->mapTo(&overview, QPoint(0, 0)).y(), room()->mapTo(&overview, QPoint(0, 0)).y());
        QVERIFY(tabs()->y() > overview.top()->height());
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QTRY_COMPARE(tabs()->geometry().top(), overview.top()->geometry().bottom() + 1);
        QVERIFY(tabs()->isVisible());
        QVERIFY(room()->mapTo(&overview, QPoint(0, 0)).y() < tabs()->y());
        QCOMPARE(tabs()->width(), scroll->viewport()->width());
    }

    // The full page's own-posts list is built once per posts answer and tells the counts; its
    // Back, its menu and the account tab follow the inputs.
    void theOwnPostsListIsKeptAndTellsTheCounts()
    {
        AccountOverview::Inputs in;
        in.fullPage = true;
        QJsonObject page = overviewJson(R"({"items":[{"id":"p1","mine":true}],"nextCursor":"x"})");
        in.readPosts = [&page] { return answerNow(page); };
        int built = 0;
        std::function<void(const QList<QJsonObject> &, bool)> report;
        in.ownPosts = [&built, &report](QJsonObject, std::function<void(const QList<QJsonObject> &, bool)> tell) -> QWidget * {
            ++built;
            report = std::move(tell);
            return new QWidget;
        };
        int backs = 0;
        in.onBack = [&backs] { ++backs; };
        auto *settings = new QWidget;
        AccountOverview overview(in, settings);
        overview.resize(420, 860);
        overview.show();
        QTRY_VERIFY(overview.state().page.has_value());
        overview.selectTab(1);
        QCOMPARE(built, 1);
        QVERIFY(overview.findChild<QWidget *>(u"own-profile-posts"_s)->isVisibleTo(&overview));
        report({overviewJson(R"({"id":"p1","mine":true})"), overviewJson(R"({"id":"p0","mine":true,"likeCount":4})")}, false);
        QTRY_COMPARE(wholeCounts(overview), (QStringList{u"2 Posts"_s, u"4 Likes"_s}));
        QCOMPARE(built, 1);
        page = overviewJson(R"({"items":[]})");
        overview.readPosts();
        QTRY_COMPARE(built, 2);

        auto *back = overview.top()->findChild<QWidget *>(u"own-profile-back"_s);
        QVERIFY(back);
        QTest::mouseClick(back, Qt::LeftButton);
        QCOMPARE(backs, 1);
        auto *more = overview.top()->findChild<ProfileOverMenu *>(u"own-profile-more"_s);
        QVERIFY(more && !more->offers(u"public"_s));
        overview.selectTab(2);
        QVERIFY(settings->isVisibleTo(&overview));
        in.onBack = nullptr;
        in.onPublicProfile = [] {};
        overview.setInputs(in);
        QVERIFY(!overview.top()->findChild<QWidget *>(u"own-profile-back"_s));
        QVERIFY(overview.top()->findChild<ProfileOverMenu *>(u"own-profile-more"_s)->offers(u"public"_s));
        QVERIFY(settings->isVisibleTo(&overview));
    }

    // A pull runs the page's refresh and the posts read at once and ends when both have.
    void aPullRunsBothReadsAtOnce()
    {
        PageGate posts;
        PageGate outer;
        AccountOverview::Inputs in;
        in.fullPage = true;
        int reads = 0;
        in.readPosts = [&posts, &reads] {
            ++reads;
            return reads == 1 ? answerNow(overviewJson(R"({"items":[]})")) : answerWhenOpen(&posts, overviewJson(R"({"items":[]})"));
        };
        bool refreshed = false;
        in.onRefresh = [&outer, &refreshed]() -> QCoro::Task<> { return waitThen(&outer, &refreshed); };
        AccountOverview overview(in, new QWidget);
        overview.show();
        QTRY_VERIFY(overview.state().posts.has_value());
        bool ended = false;
        startDetached(endsInto(overview.refresh(), &ended));
        QCOMPARE(reads, 2); // the posts read started beside the page's refresh
        Q_EMIT outer.open();
        QTRY_VERIFY(refreshed);
        QCoreApplication::processEvents();
        QVERIFY(!ended);
        Q_EMIT posts.open();
        QTRY_VERIFY(ended);
    }
};

DEZ_TEST_MAIN(AccountOverviewTest)
#include "account_overview_test.moc"
