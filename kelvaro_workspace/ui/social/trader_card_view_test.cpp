/*
 * Checks TraderCardView from the outside: cases build a card from a small JSON month, or from no
 * month, and read back its panel names, texts, child widgets and geometry. Own or published mode
 * comes from the published flag of Inputs, not from the JSON. Object names such as
 * trader-card-note and trader-card-badges tie the view to these cases, so renaming one in the view
 * makes a lookup here fail. The later cases change a card that is already shown through setSharing
 * and setBadges, then run posted events by hand or wait on the event loop. Event filters record
 * the order of events and the sizes passed through on the way, which the final state would not
 * reveal.
 */
#include "kelvaro_workspace/ui/social/trader_card_view.h"

#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/social/trader_profile_head.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QtTest>

#include <limits>

using namespace dez;
using namespace dez::testing;

namespace {

// Used for own cards too, despite the name. Malformed JSON gives an empty object rather than a
// parse error, so a typo in a case shows up as missing card values.
TraderCard published(const QByteArray &json)
{
    return TraderCard::published(QJsonDocument::fromJson(json).object());
}

QString textOf(const QWidget *root, const QString &key)
{
    // The search covers the whole tree below root, and the placeholder returned for a missing
    // widget keeps it distinct from a widget whose text is empty.
    const auto *text = root->findChild<DezText *>(key);
    return text ? text->text() : QStringLiteral("<none>");
}

QStringList texts(const QWidget *root, const QString &key)
{
    // For names that several panels share, such as trader-card-headline and trader-card-footer,
    // where a single lookup would return just one of them.
    QStringList all;
    for (const DezText *text : root->findChildren<DezText *>(key))
        all.append(text->text());
    return all;
}

QList<TraderBadge> nineLocked()
{
    QList<TraderBadge> badges;
    // The order matters to other cases: "veteran" is last, so eightLocked() drops it, while the
    // empty month case looks for its locked widget by id.
    for (const char *id : {"member", "first", "active", "sharp", "edge", "streak", "steady", "voice", "veteran"})
        badges.append({QString::fromLatin1(id), QStringLiteral("Title"), QStringLiteral("Rule"), false});
    return badges;
}

// One badge fewer than the nine: the panel is made again, not told in place.
QList<TraderBadge> eightLocked()
{
    QList<TraderBadge> badges = nineLocked();
    badges.removeLast();
    return badges;
}

} // namespace

// Qt Test runs the private slots as cases. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and fetches its columns by name.
class TraderCardViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelsFollowTheCard_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("own");
        QTest::addColumn<QStringList>("panels");
        // An empty days array is not enough for an activity panel here: without trades, the
        // balance alone yields a panel.
        QTest::newRow("no trades with a balance")
            << QByteArray(R"({"month":"2026-03","trades":0,"balance":{"balance":1000,"currency":"USD"},"days":[]})") << false
            << QStringList{"account"};
        // Keys left out of a published month leave out their panels: no pnl, days, curve or
        // balance here. The style panel needs no key of its own.
        QTest::newRow("trades without pnl, published without days")
            << QByteArray(R"({"month":"2026-03","trades":4,"wins":2,"losses":2,"markets":[]})") << false
            << QStringList{"win-rate", "markets", "style"};
        // Own mode ends with the badges panel although this case passes no badges, and it lists
        // the hours panel although the JSON has no hours key.
        QTest::newRow("everything, own")
            << QByteArray(R"({"month":"2026-03","trades":4,"wins":2,"losses":2,"days":[],"markets":[],"curve":[0,1],
                "pnl":{"month":12.5,"today":0},"broker":"Exness"})")
            << true << QStringList{"win-rate", "pnl", "activity", "curve", "markets", "hours", "style", "account", "badges"};
    }
    void panelsFollowTheCard()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, own);
        QFETCH(QStringList, panels);
        // Inputs is filled by position: card, badges, onOpen, error, onRetry, sharing, published.
        // The staged field comes last and keeps its default of false. A field inserted earlier in
        // the struct would shift the values in these lists.
        TraderCardView view({published(json), {}, {}, {}, {}, nullptr, !own});
        QCOMPARE(view.panels(), panels);
    }

    // Staged, the card shows its first row of panels (three at the widest) and its badges at
    // once, and the rows below them in steps of their own after the first frame.
    void aStagedCardMakesItsFirstRowFirst_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QStringList>("all");
        // Eight panels besides the badges make rows of three, three and two. The badges come last
        // in both lists although they are there from the start.
        QTest::newRow("three rows")
            << QByteArray(R"({"month":"2026-03","trades":4,"wins":2,"losses":2,"days":[],"markets":[],"curve":[0,1],
                "pnl":{"month":12.5,"today":0},"broker":"Exness"})")
            << QStringList{"win-rate", "pnl", "activity", "badges"}
            << QStringList{"win-rate", "pnl", "activity", "curve", "markets", "hours", "style", "account", "badges"};
        // Three panels fill just the first row, so nothing is left for later and both lists are
        // the same.
        QTest::newRow("one row") << QByteArray(R"({"month":"2026-03","trades":4,"wins":2,"losses":2,"markets":[]})")
                                 << QStringList{"win-rate", "markets", "style", "badges"}
                                 << QStringList{"win-rate", "markets", "style", "badges"};
    }
    void aStagedCardMakesItsFirstRowFirst()
    {
        QFETCH(QByteArray, json);
        QFETCH(QStringList, first);
        QFETCH(QStringList, all);
        TraderCardView::Inputs in{published(json), nineLocked(), {}, {}, {}, nullptr, false};
        in.staged = true;
        TraderCardView view(std::move(in));
        view.resize(1000, 800);
        // Read before the card is shown and before the event loop runs, so this is what
        // construction alone has made.
        QCOMPARE(view.panels(), first);
        view.show();
        // The remaining rows arrive from the event loop, so the check has to wait; a plain compare
        // straight after show() would be too early.
        QTRY_COMPARE(view.panels(), all);
        // Every panel stands in the card's grid, in the order of an unstaged card.
        TraderCardView whole({published(json), nineLocked(), {}, {}, {}, nullptr, false});
        QCOMPARE(whole.panels(), all);
    }

    // Zero trades is still a card that was read, unlike std::nullopt: it gets the empty month
    // text, not the reading or failure text. Both notes turn "2026-03" into "March 2026".
    void emptyMonthSaysWhoFillsIn()
    {
        TraderCardView theirs({published(R"({"month":"2026-03","trades":0})"), {}, {}, {}, {}, nullptr, true});
        QCOMPARE(textOf(&theirs, QStringLiteral("trader-card-empty-detail")), QStringLiteral("Their win rate and trading fill in here as they trade."));
        QCOMPARE(textOf(&theirs, QStringLiteral("trader-card-note-text")), QStringLiteral("Read by Dez from their demo account · Closed trades in March 2026"));
        TraderCardView mine({published(R"({"month":"2026-03","trades":0})"), nineLocked(), {}, {}, {}, nullptr, false});
        QCOMPARE(textOf(&mine, QStringLiteral("trader-card-empty-detail")),
                 QStringLiteral("Your win rate, markets, trading hours and activity fill in here as you trade."));
        QCOMPARE(textOf(&mine, QStringLiteral("trader-card-note-text")),
                 QStringLiteral("Closed trades in March 2026. Counts and ratios only, no amounts. Only you see this."));
        // Own mode lists every badge with the earned count out of all.
        QVERIFY(texts(&mine, QStringLiteral("trader-card-headline")).contains(QStringLiteral("0 of 9 earned")));
        QVERIFY(mine.findChild<QWidget *>(QStringLiteral("badge-veteran-locked")));
    }

    // Without a card, the error decides the state: with one, the card reports the failure and
    // offers the retry; without one, it says that the month is being read.
    void missingCardReportsTheFailureAndOffersARetry()
    {
        int retries = 0;
        TraderCardView failed({std::nullopt, nineLocked(), {}, QStringLiteral("The server did not answer."), [&retries] { ++retries; }, nullptr, false});
        QCOMPARE(textOf(&failed, QStringLiteral("trader-card-state")), QStringLiteral("This month's trades could not be read. The server did not answer."));
        QCOMPARE(textOf(&failed, QStringLiteral("trader-card-note-text")), QStringLiteral("Only you see your trader card."));
        auto *retry = failed.findChild<QPushButton *>(QStringLiteral("trader-card-retry"));
        QVERIFY(retry);
        retry->click();
        QCOMPARE(retries, 1);
        // The badges do not depend on the month, so in own mode their panel stays when the card is
        // missing.
        QCOMPARE(failed.panels(), QStringList{QStringLiteral("badges")});

        // A retry callback is given on purpose: the missing button then follows from there being
        // no error, not from there being nothing to call.
        TraderCardView reading({std::nullopt, {}, {}, {}, [] {}, nullptr, true});
        QCOMPARE(textOf(&reading, QStringLiteral("trader-card-state")), QStringLiteral("Reading this month's trades…"));
        QVERIFY(!reading.findChild<QPushButton *>(QStringLiteral("trader-card-retry")));
        // Published with no badges to show: no badge panel.
        QVERIFY(reading.panels().isEmpty());
    }

    void sharingPanelStandsInForTheNote()
    {
        // Made without a parent. That findChild reaches it from the view shows that the card took
        // it into its own widget tree, so it is also deleted with the card.
        auto *sharing = new QWidget;
        sharing->setObjectName(QStringLiteral("sharing"));
        TraderCardView view({std::nullopt, {}, {}, {}, {}, sharing, false});
        QCOMPARE(view.findChild<QWidget *>(QStringLiteral("sharing")), sharing);
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("trader-card-note")));
    }

    void winSplitHasAGreyPartOnlyForTradesThatAreNeither_data()
    {
        QTest::addColumn<int>("losses");
        QTest::addColumn<QList<FeedSplitBar::Part>>("parts");
        // With 10 trades and 6 wins, 4 losses leave 10 - 6 - 4 = 0 trades over, so there is no
        // third part, not even one of size zero.
        QTest::newRow("all decided") << 4 << QList<FeedSplitBar::Part>{{FeedTone::win, 6}, {FeedTone::loss, 4}};
        // With 3 losses, 10 - 6 - 3 = 1 trade is neither won nor lost and becomes the part in the
        // line tone.
        QTest::newRow("one even") << 3 << QList<FeedSplitBar::Part>{{FeedTone::win, 6}, {FeedTone::loss, 3}, {FeedTone::line, 1}};
    }
    void winSplitHasAGreyPartOnlyForTradesThatAreNeither()
    {
        QFETCH(int, losses);
        QFETCH(QList<FeedSplitBar::Part>, parts);
        const QByteArray json = QByteArray(R"({"month":"2026-03","trades":10,"wins":6,"winRate":60,"losses":)") + QByteArray::number(losses) + '}';
        TraderCardView view({published(json), {}, {}, {}, {}, nullptr, true});
        QCOMPARE(view.findChild<FeedSplitBar *>(QStringLiteral("trader-card-win-split"))->parts(), parts);
        QCOMPARE(textOf(&view, QStringLiteral("trader-card-win-rate")), QStringLiteral("60%"));
    }

    void figuresReadAsTheirTexts()
    {
        TraderCardView view({published(R"({"month":"2026-03","trades":25,"wins":10,"losses":5,"winRate":49.9,"tradingDays":3,
            "automatedShare":0.625,"pnl":{"month":-12.5,"today":3,"currency":"USD"},"days":[],"hours":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,5]})"),
                             {}, {}, {}, {}, nullptr, true});
        const QStringList headlines = texts(&view, QStringLiteral("trader-card-headline"));
        // The headline follows winRate, not the counts: there are 10 wins against 5 losses, but
        // 49.9 is below 50. It also uses the unrounded rate, since the figure below reads 50%.
        QVERIFY(headlines.contains(QStringLiteral("More losses than wins")));
        // The trades sit in the last hour of the day, whose end is written as 00:00 and not 24:00.
        QVERIFY(headlines.contains(QStringLiteral("Busiest 23:00 to 00:00")));
        QCOMPARE(textOf(&view, QStringLiteral("trader-card-win-rate")), QStringLiteral("50%"));
        QCOMPARE(textOf(&view, QStringLiteral("trader-card-pnl-month")), QStringLiteral("-$12.50"));
        QCOMPARE(textOf(&view, QStringLiteral("trader-card-pnl-today")), QStringLiteral("+$3.00"));
        // A share of 0.625 is 62.5%, rounded up to 63. The manual side is the rest, 100 - 63 = 37;
        // rounding its own 37.5 would give 38 and a sum of 101. Buy and Sell carry no percentage,
        // as the JSON gives no share for them.
        QCOMPARE(texts(&view, QStringLiteral("trader-card-split-left")), (QStringList{QStringLiteral("Bot 63%"), QStringLiteral("Buy")}));
        QCOMPARE(texts(&view, QStringLiteral("trader-card-split-right")), (QStringList{QStringLiteral("Manual 37%"), QStringLiteral("Sell")}));
        // 25 trades over 3 trading days is 8.33, shown with one decimal.
        QVERIFY(texts(&view, QStringLiteral("trader-card-footer")).contains(QStringLiteral("About 8.3 trades on a trading day")));
        QVERIFY(texts(&view, QStringLiteral("trader-card-footer")).contains(QStringLiteral("25 closed trades this month")));
    }

    void calendarStartsOnMondayAndShadesByTrades()
    {
        // Fixes the current day at 10 March, so that the today() check below does not depend on
        // when the test runs.
        FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(3, 0), Qt::UTC));
        // March 2026 begins on a Sunday; every trading day has one trade.
        QJsonArray days;
        // The days divisible by 3 trade, 3 to 30, which makes ten and matches the trades count
        // below. The second number is 1 on odd days and -1 on even ones, so the shading check
        // covers both signs; other days are empty arrays.
        for (int d = 1; d <= 31; ++d)
            days.append(d % 3 == 0 ? QJsonArray{1, d % 2 ? 1 : -1} : QJsonArray{});
        QJsonObject map{{QStringLiteral("month"), QStringLiteral("2026-03")}, {QStringLiteral("trades"), 10}, {QStringLiteral("days"), days}};
        QString opened;
        TraderCardView view({TraderCard::published(map), {}, [&opened](const QString &path) { opened = path; }, {}, {}, nullptr, false});
        QWidget *calendar = view.findChild<QWidget *>(QStringLiteral("trader-card-calendar"));
        // Weeks start on Monday, so Sunday the 1st has 6 blanks before it. 6 + 31 = 37 cells, and
        // 5 more complete the sixth week at 42.
        QCOMPARE((calendar->findChildren<QWidget *>(QStringLiteral("trader-card-blank")).size()), 6 + 5); // before the 1st, after the 31st
        const QList<TraderDayCell *> cells = calendar->findChildren<TraderDayCell *>();
        QCOMPARE(cells.size(), 31);
        for (const TraderDayCell *cell : cells) {
            // The busiest day has one trade, so each trading day equals the busiest and must have
            // the full shade.
            if (cell->day().trades > 0)
                QCOMPARE(cell->fill().alphaF(), 1.0);
            QCOMPARE(cell->today(), cell->day().date == QDate(2026, 3, 10));
        }
        // Cells come in date order from index 0, so index 2 is the 3rd. The two tooltips cover the
        // singular and the wording for none.
        QCOMPARE(cells[2]->toolTip(), QStringLiteral("3 Mar: 1 trade"));
        QCOMPARE(cells[0]->toolTip(), QStringLiteral("1 Mar: no trades"));
        auto *link = view.findChild<ProfileTapText *>(QStringLiteral("trader-card-calendar-link"));
        QVERIFY(link);
        // The card is not shown in this case, so the link gets its size by hand: the click lands
        // at the centre of the widget.
        link->resize(link->sizeHint());
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(opened, QStringLiteral("/app/calendar"));

        // A published card links nowhere.
        TraderCardView theirs({TraderCard::published(map), {}, [](const QString &) {}, {}, {}, nullptr, true});
        QVERIFY(!theirs.findChild<QWidget *>(QStringLiteral("trader-card-calendar-link")));
    }

    // A part an answer makes again in a shown card (the badges for a new posts count, the
    // sharing row for the counts) shows before the card is laid out again, as the page that
    // holds it asks, not after a pass that lays the card out (and paints it) without it.
    void aNewPartShowsBeforeTheNextLayout_data()
    {
        QTest::addColumn<bool>("badges");
        QTest::newRow("badges") << true;
        QTest::newRow("sharing") << false;
    }

    void aNewPartShowsBeforeTheNextLayout()
    {
        QFETCH(bool, badges);
        // Filters the whole application and notes two things in the order they happen: a new part
        // being shown and the view being asked to lay out again. It returns false, so the events
        // still reach their receivers.
        struct Order : QObject {
            QWidget *view = nullptr;
            QList<QObject *> old;
            QStringList seen;
            bool eventFilter(QObject *watched, QEvent *event) override
            {
                const bool part = watched->objectName() == u"trader-card-badges" || watched->objectName() == u"sharing";
                if (event->type() == QEvent::Show && part && !old.contains(watched))
                    seen.append(QStringLiteral("shown"));
                if (event->type() == QEvent::LayoutRequest && watched == view)
                    seen.append(QStringLiteral("laid out"));
                return false;
            }
        } order;
        TraderCardView view({std::nullopt, nineLocked(), {}, {}, {}, nullptr, false});
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        order.view = &view;
        // Remembers the cards present before the change, so that a show event of an old badges
        // panel, which has the same object name as the new one, is not counted.
        for (QObject *card : view.findChildren<GlassCard *>())
            order.old.append(card);
        // Installed after the window is exposed, which keeps the show and layout events of the
        // first display out of the record.
        qApp->installEventFilter(&order);
        if (badges) {
            view.setBadges(eightLocked());
        } else {
            auto *sharing = new QWidget;
            sharing->setObjectName(QStringLiteral("sharing"));
            sharing->setMinimumHeight(40);
            view.setSharing(sharing);
        }
        view.showMadeParts(); // as the page that holds it does, its other changes made
        // Handling a posted event can post another, so one round might stop short of the layout
        // request.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        qApp->removeEventFilter(&order);
        QVERIFY2(!order.seen.isEmpty() && order.seen.constFirst() == u"shown", qPrintable(order.seen.join(u',')));
    }

    // The same answer shows a part of the page beside the card first (the header's counters for
    // the counts): that layout pass still finds the card whole, the old part standing until the
    // card shows the new one in its place.
    void aPartShownBesideKeepsTheCardWhole_data()
    {
        QTest::addColumn<bool>("badges");
        QTest::newRow("badges") << true;
        QTest::newRow("sharing") << false;
    }

    void aPartShownBesideKeepsTheCardWhole()
    {
        QFETCH(bool, badges);
        // Keeps the smallest height the watched widget was resized to, which catches a brief
        // collapse that is over by the time of the checks. Starting at the largest int means that
        // no resize at all also passes.
        struct Lowest : QObject {
            int height = std::numeric_limits<int>::max();
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() == QEvent::Resize)
                    height = std::min(height, static_cast<QResizeEvent *>(event)->size().height());
                return false;
            }
        } lowest;
        QWidget host;
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        auto *beside = new QWidget(&host);
        beside->setFixedHeight(30);
        // Hidden, it takes no room in the column; showing it later is what sets off the layout
        // pass under test.
        beside->hide();
        column->addWidget(beside);
        auto *view = new TraderCardView({std::nullopt, nineLocked(), {}, {}, {}, nullptr, false}, &host);
        column->addWidget(view);
        // Takes the spare height of the page, so the card keeps to the height it asks for.
        // Otherwise it would stretch to fill the host, and losing a part would not show in its
        // height.
        column->addStretch(1);
        host.resize(1000, 1400);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QTRY_VERIFY(view->height() > 0);
        const int before = view->height();
        // The card was built without a sharing widget, so there the part being replaced is the
        // note. The QPointer turns null when the widget is deleted, which is checked further down.
        const QPointer<QWidget> old = badges ? view->findChild<QWidget *>(QStringLiteral("trader-card-badges"))
                                             : view->findChild<QWidget *>(QStringLiteral("trader-card-note"));
        QVERIFY(old);
        const qsizetype badgeParts = view->findChildren<QWidget *>(QStringLiteral("trader-card-badges")).size();
        view->installEventFilter(&lowest);
        QWidget *made = nullptr;
        if (badges) {
            view->setBadges(eightLocked());
        } else {
            made = new QWidget;
            made->setObjectName(QStringLiteral("sharing"));
            // As tall as the note it replaces, so the swap itself gives no reason for the card to
            // shrink.
            made->setFixedHeight(old->height());
            view->setSharing(made);
        }
        beside->show(); // lays the page out at once
        view->showMadeParts();
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents();
        view->removeEventFilter(&lowest);
        QVERIFY2(lowest.height >= before, qPrintable(QStringLiteral("%1 < %2").arg(lowest.height).arg(before)));
        // sendPostedEvents() without a type leaves deleteLater() requests pending outside an event
        // loop, so they have to be asked for by type before the old part can be gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!old);
        if (made)
            QVERIFY(made->isVisible());
        else
            QCOMPARE(view->findChildren<QWidget *>(QStringLiteral("trader-card-badges")).size(), badgeParts);
    }

    // A holder that never asks still sees the new part in place of the old one.
    void aPartMadeAgainShowsWithoutBeingAsked()
    {
        TraderCardView view({std::nullopt, nineLocked(), {}, {}, {}, nullptr, false});
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QPointer<QWidget> note = view.findChild<QWidget *>(QStringLiteral("trader-card-note"));
        QVERIFY(note);
        auto *sharing = new QWidget;
        sharing->setObjectName(QStringLiteral("sharing"));
        view.setSharing(sharing);
        // showMadeParts() is not called here, so it is the card itself that has to show the part
        // once the event loop runs.
        QTRY_VERIFY(sharing->isVisible());
        QTRY_VERIFY(!note);
    }

    // Answers that replace a part at every turn still show each new part a turn after it came:
    // the next answer does not put that turn off, and the card never holds two parts at once.
    void aPartMadeAtEveryTurnShowsAtEachTurn()
    {
        TraderCardView view({std::nullopt, nineLocked(), {}, {}, {}, nullptr, false});
        view.resize(1000, 900);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPointer<QWidget> latest;
        // Each call replaces the sharing widget that the previous call set. latest is a QPointer,
        // so the check below can test it even if the card has deleted that widget.
        UpdateStream answers(16, [&] {
            auto *sharing = new QWidget;
            sharing->setObjectName(QStringLiteral("sharing"));
            latest = sharing;
            view.setSharing(sharing);
        });
        const std::optional<qint64> shown = answers.drive({}, 30 * 16, [&] {
            const QList<QWidget *> parts = view.findChildren<QWidget *>(QStringLiteral("sharing"));
            // Counts visible widgets rather than children, so a replaced part that is hidden and
            // waiting for deletion does not count as a second one.
            const auto visible = std::count_if(parts.cbegin(), parts.cend(), [](const QWidget *part) { return part->isVisible(); });
            return latest && latest->isVisible() && visible == 1 && !view.findChild<QWidget *>(QStringLiteral("trader-card-note"));
        });
        QCOMPARE(shown, std::optional<qint64>(0));
        QVERIFY(answers.kept());
    }

    // The limits are inclusive from below: 960 and up gives three columns, 620 to 959 two, and
    // less than 620 one.
    void columnsFollowTheWidth()
    {
        QCOMPARE(TraderCardView::columnsFor(960), 3);
        QCOMPARE(TraderCardView::columnsFor(959), 2);
        QCOMPARE(TraderCardView::columnsFor(620), 2);
        QCOMPARE(TraderCardView::columnsFor(619), 1);
        TraderCardView view({published(R"({"month":"2026-03","trades":4,"wins":2,"losses":2,"markets":[]})"), {}, {}, {}, {}, nullptr, true});
        view.resize(1000, 800);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QWidget *win = view.findChild<QWidget *>(QStringLiteral("trader-card-win-rate"));
        const QWidget *markets = view.findChild<QWidget *>(QStringLiteral("trader-card-markets"));
        const QWidget *style = view.findChild<QWidget *>(QStringLiteral("trader-card-style"));
        // Three across, one row, equal heights.
        QCOMPARE(win->y(), markets->y());
        QCOMPARE(markets->y(), style->y());
        QCOMPARE(win->height(), style->height());
        QVERIFY(markets->x() > win->x() && style->x() > markets->x());
        // 500 is below 620, so the grid falls to one column and the markets panel moves under the
        // first. The check waits, as the new arrangement may come with a later event.
        view.resize(500, 800);
        QTRY_VERIFY(markets->y() > win->y());
    }
};

// The test class has Q_OBJECT and is defined in a .cpp file, so its generated moc code has to be
// included after it; without that the program would not link.
DEZ_TEST_MAIN(TraderCardViewTest)
#include "trader_card_view_test.moc"
