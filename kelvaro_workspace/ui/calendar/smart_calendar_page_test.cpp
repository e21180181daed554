/*
 * Drives the smart calendar page in a real page stack, fed by a fixture server and a clock the
 * tests move by hand. A test gives PageFixture an answer, opens the page, waits until the load
 * shows in a widget, then reads texts and cards by object name. Many tests then send a store
 * notice, another answer or a change of list, and check which widgets stayed and which were made
 * anew. The server-time offset in DezTime is shared by the whole process, so the fixture clears it
 * when it goes. The order matters: answer first, then open, then the lookups, as these go through
 * the page.
 */
#include "kelvaro_workspace/ui/calendar/smart_calendar_page.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/ui/calendar/calendar_alert_settings.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/fake_clock.h"
#include "testing/routes/smart_calendar_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/rebuild_keeps.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include <QCheckBox>
#include <QAbstractTextDocumentLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QPointer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Fixed start of the tests. The page writes its times in UTC+7, so a source check two minutes
// before this moment reads "9 Mar · 07:03".
const QDateTime kNow(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC); // 07:05 in UTC+7
constexpr qint64 kMinute = 60000;

// The least an event needs here: no forecast, previous or actual figure and no analysis, so a test
// that wants one inserts it. The time is in milliseconds since the epoch and goes in as a double,
// which holds such a value exactly.
QJsonObject releaseAt(const QString &id, qint64 at)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("title"), QString(QStringLiteral("Release ") + id)},
                       {QStringLiteral("currency"), QStringLiteral("USD")},
                       {QStringLiteral("impact"), QStringLiteral("High")},
                       {QStringLiteral("at"), double(at)}};
}

// An answer in the format the page reads. Schema version 1 matters: the same body with version 2
// is shown as unreadable. Optional fields such as aiState and alertsEnabled are left out and added
// by the tests that depend on them.
QJsonObject answerWith(const QJsonArray &events)
{
    return QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("enabled"), true},
                       {QStringLiteral("stale"), false}, {QStringLiteral("events"), events}};
}

// Member order counts, as members are destroyed in reverse: the stack goes before the store
// fixture whose store the page was given, and the clock goes last. The page pointer stays null
// until open() runs, and the lookups below go through it unchecked, so open() has to come first.
struct PageFixture {
    FakeClock clock{kNow};
    StoreFixture f;
    SmartCalendarRoutes calendar{f.server};
    DezPageStack stack;
    SmartCalendarPage *page = nullptr;

    // The answer is set before a page exists, so the very first load already meets it. A test may
    // still replace the route between this and open().
    explicit PageFixture(QJsonObject answer, int status = 200) { calendar.setAnswer(std::move(answer), status); }
    ~PageFixture() { DezTime::reset(); }
    // Signs in before making the page, so the page starts with an account in the store. The size
    // is a parameter because some tests need a low window that scrolls, and others the width at
    // which the alert settings change their form.
    SmartCalendarPage *open(std::optional<QString> eventId = std::nullopt, QSize size = QSize(1200, 900))
    {
        f.signIn(QStringLiteral("acc-1"));
        page = new SmartCalendarPage(f.store.get(), true, std::move(eventId));
        stack.setRoot(page);
        stack.resize(size);
        stack.show();
        return page;
    }
    // Looks the widget up afresh at each call, so the result is right after a rebuild too; a
    // pointer kept from an earlier call may not be. Gives null when nothing has that name.
    template <typename T = QWidget> T *find(const QString &name) const { return page->content()->findChild<T *>(name); }
    // A missing label and an empty one both give an empty string. The refusal test relies on this:
    // its row without an error expects an empty text.
    QString text(const QString &name) const
    {
        auto *t = find<DezText>(name);
        return t ? t->text() : QString();
    }
    // The event cards in the order the page lays them out.
    QStringList cards() const
    {
        // Direct children are enough, since the cards sit straight in the content; searching
        // deeper could pick up inner widgets too. The prefix "calendar-event-" is 15 characters
        // long, so mid(15) leaves the bare event id.
        QStringList out;
        for (QWidget *w : page->content()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->objectName().startsWith(u"calendar-event-"))
                out << w->objectName().mid(15);
        }
        return out;
    }
    // Reads the figure of a metric tile. A tile that is not there gives an empty string, which
    // fails against an expected number instead of crashing.
    QString tile(const char *name) const
    {
        auto *t = find<TavioMetricTile>(QStringLiteral("calendar-tile-") + QLatin1String(name));
        return t ? t->valueText()->text() : QString();
    }
    QWidget *card(const QString &id) const { return find(QStringLiteral("calendar-event-") + id); }
};

// Takes a null card as well, so a card that is missing shows up as a failed comparison with an
// empty text.
QString inCard(QWidget *card, const QString &name)
{
    auto *t = card ? card->findChild<DezText *>(name) : nullptr;
    return t ? t->text() : QString();
}

// What a notice left, taken in: new children show on a queued call, old ones go on deferred deletes.
void settled()
{
    // The order is needed. The first pass runs queued calls, which may themselves put old widgets
    // up for deletion; deferred deletes are then sent by name, because processEvents() alone does
    // not carry them out at this loop level; the last pass takes in what those deletions posted.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}
} // namespace

// Each test builds its own fixture, so no page or store is carried from one to the next. A slot
// ending in _data supplies the rows for the slot of the same name, which runs once per row and
// reads its columns with QFETCH.
class SmartCalendarPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Fonts come first because later tests compare widths and wrapped heights. When this check
    // fails, Qt Test runs none of the test slots.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // A device clock an hour behind the server must not show a passed release as still to come.
    void theCountdownFollowsTheServerClock()
    {
        // By the device clock both releases are ahead, at 30 and 120 minutes. By the server, an
        // hour further on, the first passed 30 minutes ago and the second is 60 minutes away,
        // hence "01:00:00" and one released.
        PageFixture x(answerWith({releaseAt(QStringLiteral("soon"), kNow.toMSecsSinceEpoch() + 30 * kMinute),
                                  releaseAt(QStringLiteral("later"), kNow.toMSecsSinceEpoch() + 120 * kMinute)}));
        // Observed before the page opens, so that its first build already counts by server time.
        DezTime::observe(QJsonValue(double(kNow.toMSecsSinceEpoch() + 60 * kMinute)), kNow);
        x.open();
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("01:00:00"));
        QCOMPARE(x.text(QStringLiteral("calendar-next-title")), QStringLiteral("Release later"));
        QCOMPARE(x.tile("released"), QStringLiteral("1"));
        // Moving the device clock moves the server time with it: the offset stays, and one second
        // comes off the countdown.
        x.clock.advance(1000);
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("00:59:59"));
    }

    // The clock and a store notice that changes nothing set the next-release card's texts; the
    // card and the rest of the page stay the widgets they were.
    void theNextReleaseCardCountsDownInPlace()
    {
        PageFixture x(demoSmartCalendar(kNow.toMSecsSinceEpoch()));
        x.open();
        // The first upcoming release of the demo calendar is 1600 seconds after the start, which
        // is 26 minutes and 40 seconds.
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("00:26:40"));
        QVERIFY(QTest::qWaitForWindowExposed(&x.stack));
        // Anything still queued from the first build would count as a change against the snapshot
        // taken next.
        settled();
        const ScreenPlace before = ScreenPlace::of(x.page);

        x.clock.advance(1000);
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("00:26:39"));
        // The store's data is the same as before; the notice alone must not make the page rebuild.
        x.f.store->announce();
        settled();
        ScreenPlace::Changes changes = ScreenPlace::of(x.page).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));

        // Inside the news window the note says so, on the same card.
        x.clock.advance(12 * kMinute);
        // 26:39 less 12 minutes is 14:39, just under the 15 minutes at which the note changes its
        // wording.
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("00:14:39"));
        QCOMPARE(x.text(QStringLiteral("calendar-next-note")), QStringLiteral("Within the 15-minute news window · volatility may increase."));
        settled();
        // Compared with the snapshot from before the first tick, so this covers the ticks, the
        // notice and the change of note together.
        changes = ScreenPlace::of(x.page).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));
    }

    // A reload that brings another calendar makes the page again: the analyses the member opened
    // stay open and the view stays where they scrolled.
    void aNewCalendarKeepsWhatTheMemberOpened()
    {
        QJsonObject answer = demoSmartCalendar(kNow.toMSecsSinceEpoch());
        PageFixture x(answer);
        // The window is lower than usual so that the content can be scrolled and there is a
        // position to keep.
        x.open(std::nullopt, QSize(1200, 600));
        // The refresh button is enabled again once the load has ended. This has to be awaited, as
        // click() on a disabled button does nothing.
        QTRY_VERIFY(x.find(QStringLiteral("calendar-summary")) && x.find<QToolButton>(QStringLiteral("calendar-refresh"))->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(&x.stack));
        settled();
        // Counts across calls so that no two answers are alike: the forecast becomes "0.1%" on the
        // first call and "0.2%" on the second. An equal answer would leave the page as it is and
        // test nothing.
        int round = 0;
        const auto anotherCalendar = [&x, &answer, &round] {
            // A new figure on the first upcoming release.
            QJsonArray events = answer.value(u"events").toArray();
            // Changes one event, the first in the list that lies after the start, and stops there.
            for (qsizetype i = 0; i < events.size(); ++i) {
                QJsonObject event = events.at(i).toObject();
                if (event.value(u"at").toDouble() > double(kNow.toMSecsSinceEpoch())) {
                    event.insert(QStringLiteral("forecast"), QStringLiteral("0.%1%").arg(++round));
                    // The event and the array are copies, so the changed event is put back into
                    // the array, and the array back into the answer below.
                    events.replace(i, event);
                    break;
                }
            }
            answer.insert(QStringLiteral("events"), events);
            x.calendar.setAnswer(answer);
            // The count is taken before the click. Without it, the wait could find the resource
            // not loading because the request had not begun yet, and end too early.
            const int before = x.f.sent(SmartCalendarPage::kPath);
            x.find<QToolButton>(QStringLiteral("calendar-refresh"))->click();
            QTRY_VERIFY(x.f.sent(SmartCalendarPage::kPath) > before
                        && !x.f.store->resource(SmartCalendarPage::kKey)->loading());
            settled();
        };
        // The same step is given twice, so the state has to survive a rebuild of a page that was
        // itself a rebuild.
        RebuildKeeps keeps{x.page, QString(), QString(), {{QStringLiteral("a poll's answer"), anotherCalendar},
                                                          {QStringLiteral("another poll's answer"), anotherCalendar}}};
        // The saved notes open on their analysis; the member closes them.
        keeps.closes = {QStringLiteral("calendar-read-analysis")};
        checkRebuildKeeps(keeps);
    }

    // A reload in the background that brings the same calendar changes nothing on show, whatever
    // the store tells while it runs: the page keeps its widgets and its place.
    void aReloadOfTheSameCalendarKeepsThePage()
    {
        const QJsonObject answer = demoSmartCalendar(kNow.toMSecsSinceEpoch());
        PageFixture x(answer);
        x.open(std::nullopt, QSize(1200, 600));
        QTRY_VERIFY(x.find(QStringLiteral("calendar-summary")) && x.find<QToolButton>(QStringLiteral("calendar-refresh"))->isEnabled());
        QVERIFY(QTest::qWaitForWindowExposed(&x.stack));
        settled();
        // There must be something to scroll, or a kept position would prove nothing. Half way down
        // is chosen because a jump to either end would then show.
        auto *scroll = x.page->findChild<QScrollArea *>();
        QVERIFY(scroll && scroll->verticalScrollBar()->maximum() > 0);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
        const ScreenPlace before = ScreenPlace::of(x.page);

        // The reply is held back, so the test can look at the page while the reload is still
        // running. It carries the same answer the page already shows.
        x.f.server.routeOnce(QStringLiteral("GET"), SmartCalendarPage::kPath, DoubleReply::json(answer).held());
        x.find<QToolButton>(QStringLiteral("calendar-refresh"))->click();
        // Waits until the request has reached the server; until then a notice would not fall
        // within the reload.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        x.f.store->announce();
        settled();
        ScreenPlace::Changes changes = ScreenPlace::of(x.page).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));

        // Second half: the equal answer now arrives. The page is compared with the same snapshot
        // again, once the resource has stopped loading and another notice has gone out.
        x.f.server.releaseAll();
        QTRY_VERIFY(!x.f.store->resource(SmartCalendarPage::kKey)->loading());
        x.f.store->announce();
        settled();
        changes = ScreenPlace::of(x.page).since(before);
        QVERIFY2(changes.untouched(), qPrintable(changes.sentence()));
    }

    // The list is made whole at each rebuild, however fast they follow: with a release passing
    // every 50 ms and the store telling each time, every look finds each card still to come and
    // the source line under them, none left for a later turn that the next rebuild would drop.
    void theListComesWholeWhileReleasesPass()
    {
        // One step serves both the releases and the notices, so that about one card drops out
        // between two notices.
        constexpr qint64 kEveryMs = 50;
        QJsonArray events;
        QList<std::pair<QString, qint64>> times;
        for (int i = 0; i < 20; ++i) {
            // Padded to two digits, r00 to r19.
            const QString id = QStringLiteral("r%1").arg(i, 2, 10, QChar(u'0'));
            // Releases fall half a step away from the multiples of 50 ms: at 25, 75 and so on up
            // to 975 ms. None shares its moment with a multiple of the step, where it would be
            // unclear whether the card should still be there.
            const qint64 at = kNow.toMSecsSinceEpoch() + kEveryMs / 2 + i * kEveryMs;
            events.append(releaseAt(id, at));
            times.append({id, at});
        }
        PageFixture x(answerWith(events));
        x.open();
        QTRY_VERIFY(x.find(QStringLiteral("calendar-credit")));
        QCOMPARE(x.cards().size(), 20);
        settled();
        // The expected list is worked out from the clock at the moment of the look. A release
        // whose time is exactly now has passed, so it is not in it.
        const auto toCome = [&] {
            QStringList ids;
            for (const auto &[id, at] : std::as_const(times))
                if (at > x.clock.nowMillis())
                    ids.append(id);
            return ids;
        };
        UpdateStream notices(kEveryMs, [&] { x.f.store->announce(); });
        // The run covers 20 × 50 = 1000 ms, beyond the last release at 975 ms, which is why no
        // card is left at the end. The look compares the ids in order, so a card that is missing,
        // left over or misplaced fails it, and so does a missing credit line.
        const std::optional<qint64> whole = notices.drive([&](qint64 ms) { x.clock.advance(ms); }, 20 * kEveryMs, [&] {
            return x.cards() == toCome() && x.find(QStringLiteral("calendar-credit"));
        });
        QCOMPARE(whole, std::optional<qint64>(0));
        QVERIFY(notices.kept());
        QVERIFY(x.cards().isEmpty());
    }

    // Walks through both lists of the demo calendar. The saved notes usd-cpi and usd-jolts stand
    // at the end of either list, so a list is two cards longer than its tile says: 4 upcoming make
    // 6 cards, 2 released make 4. The tile for notes counts 3, as usd-claims has an analysis too.
    void showsTheCalendarByDayWithItsFiguresAndNotes()
    {
        PageFixture x(demoSmartCalendar(kNow.toMSecsSinceEpoch()));
        x.open();
        QTRY_COMPARE(x.text(QStringLiteral("calendar-countdown")), QStringLiteral("00:26:40"));
        QVERIFY(x.find(QStringLiteral("calendar-next-medium")));
        QCOMPARE(x.text(QStringLiteral("calendar-next-note")), QStringLiteral("USD release · 20-minute post-release gold reaction."));
        QCOMPARE(x.text(QStringLiteral("calendar-countdown-label")), QStringLiteral("TIME TO RELEASE"));
        QCOMPARE(x.tile("upcoming"), QStringLiteral("4"));
        QCOMPARE(x.tile("high"), QStringLiteral("2"));
        QCOMPARE(x.tile("released"), QStringLiteral("2"));
        QCOMPARE(x.tile("notes"), QStringLiteral("3"));
        QCOMPARE(x.cards(), (QStringList{QStringLiteral("usd-fomc-speech"), QStringLiteral("usd-retail"), QStringLiteral("usd-sentiment"),
                                         QStringLiteral("usd-nfp"), QStringLiteral("usd-cpi"), QStringLiteral("usd-jolts")}));
        // The day headings share one object name, so they are gathered in a list. Six cards fall
        // under three days, with one heading for each day.
        QStringList days;
        for (DezText *day : x.page->content()->findChildren<DezText *>(QStringLiteral("calendar-day")))
            days << day->text();
        QCOMPARE(days, (QStringList{QStringLiteral("Monday, 9 March"), QStringLiteral("Tuesday, 10 March"),
                                    QStringLiteral("Wednesday, 11 March")}));
        // This release has a forecast but is still to come, so its actual figure reads as awaited
        // and not as missing.
        QWidget *retail = x.card(QStringLiteral("usd-retail"));
        QCOMPARE(inCard(retail, QStringLiteral("calendar-stat-actual")), QStringLiteral("Awaiting release"));
        QCOMPARE(inCard(retail, QStringLiteral("calendar-stat-forecast")), QStringLiteral("0.3%"));
        QVERIFY(!retail->findChild<QWidget *>(QStringLiteral("calendar-divider")));
        // Each figure is a column 150 wide, however short its texts, side by side.
        const auto figure = [retail](const char *name) {
            // The named label is the value inside a figure; its parent is the column whose width
            // and place are checked.
            return retail->findChild<DezText *>(QLatin1String("calendar-stat-") + QLatin1String(name))->parentWidget();
        };
        QCOMPARE(figure("forecast")->width(), 150);
        // Waited for, as the columns get their final places when the layout runs. The second
        // column must start no further left than the first one ends.
        QTRY_VERIFY(figure("previous")->x() >= figure("forecast")->geometry().right());
        QCOMPARE(inCard(x.card(QStringLiteral("usd-fomc-speech")), QStringLiteral("calendar-stat-forecast")),
                 QStringLiteral("Not supplied"));
        // Saved notes open on their analysis; the reaction-only one says what it rests on.
        auto *cpiTile = x.card(QStringLiteral("usd-cpi"))->findChild<DezExpansionTile *>(QStringLiteral("calendar-read-analysis"));
        QVERIFY(cpiTile && cpiTile->isExpanded());
        QCOMPARE(inCard(x.card(QStringLiteral("usd-jolts")), QStringLiteral("calendar-basis")), QStringLiteral("Reaction context"));
        QCOMPARE(x.text(QStringLiteral("calendar-checked")), QStringLiteral("Source checked 9 Mar · 07:03"));

        // Goes through the chip as a member would; other tests call setShowReleased() directly.
        QTest::mouseClick(x.find<QPushButton>(QStringLiteral("calendar-show-released")), Qt::LeftButton);
        QTRY_VERIFY(x.page->showReleased());
        QCOMPARE(x.cards(), (QStringList{QStringLiteral("usd-ppi"), QStringLiteral("usd-claims"), QStringLiteral("usd-cpi"),
                                         QStringLiteral("usd-jolts")}));
        // Released, yet still inside the 20 minutes in which the gold reaction is gathered, so a
        // waiting line stands where the analysis would be.
        QCOMPARE(inCard(x.card(QStringLiteral("usd-ppi")), QStringLiteral("calendar-waiting")),
                 QStringLiteral("Collecting the 20-minute post-release reaction."));
        QWidget *claims = x.card(QStringLiteral("usd-claims"));
        QCOMPARE(inCard(claims, QStringLiteral("calendar-reaction")), QStringLiteral("2351.40 → 2344.85 · Indicative XAUUSD midpoint"));
        QCOMPARE(inCard(claims, QStringLiteral("calendar-stat-actual")), QStringLiteral("214K"));
        // A note on an event of the list starts closed, unlike the saved notes above. It starts
        // open when the page was opened for that event, which aNewsAlertShowsItsEventFirst checks.
        auto *claimsTile = claims->findChild<DezExpansionTile *>(QStringLiteral("calendar-read-analysis"));
        QVERIFY(claimsTile && !claimsTile->isExpanded());
        QVERIFY(claims->findChild<QWidget *>(QStringLiteral("calendar-outlook-long")));
    }

    // A release figure the server wrote as 3.0 is shown so, though the decoded answer holds 3.
    void aWholeRealFigureIsShownAsWritten()
    {
        // A JSON number loses its written form once decoded, and writing 3.0 from a QJsonObject
        // gives 3. The forecast therefore goes in as a marker word, swapped in the finished text
        // together with its quotes, which leaves a bare 3.0. The previous figure stays a plain 3,
        // so the page has to tell the two apart.
        QJsonObject event = releaseAt(QStringLiteral("gdp"), kNow.toMSecsSinceEpoch() + 90 * kMinute);
        event.insert(QStringLiteral("forecast"), QStringLiteral("FORECAST"));
        event.insert(QStringLiteral("previous"), 3);
        const QByteArray text = QJsonDocument(answerWith({event})).toJson(QJsonDocument::Compact).replace("\"FORECAST\"", "3.0");
        // The fixture starts with an empty calendar; the raw text is then routed in its place,
        // before open() sends the first request.
        PageFixture x(answerWith({}));
        x.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/smart-calendar"),
                         DoubleReply::text(text, 200, QByteArrayLiteral("application/json")));
        x.open();
        QTRY_VERIFY(x.card(QStringLiteral("gdp")));
        QCOMPARE(inCard(x.card(QStringLiteral("gdp")), QStringLiteral("calendar-stat-forecast")), QStringLiteral("3.0"));
        QCOMPARE(inCard(x.card(QStringLiteral("gdp")), QStringLiteral("calendar-stat-previous")), QStringLiteral("3"));
    }

    // The other list makes the list anew and keeps what stands above the chips: the heading, the
    // next release and the tiles are the same for both lists.
    void theOtherListKeepsWhatStandsAboveIt()
    {
        PageFixture x(demoSmartCalendar(kNow.toMSecsSinceEpoch()));
        x.open();
        QTRY_VERIFY(x.card(QStringLiteral("usd-retail")));
        settled();
        // QPointer turns null when its widget is deleted. With a plain pointer, a new widget made
        // at the same address could pass for the old one.
        const QPointer<QWidget> summary = x.find(QStringLiteral("calendar-summary"));
        const QPointer<QWidget> next = x.find(QStringLiteral("calendar-next-medium"));
        const QPointer<QWidget> alerts = x.find(QStringLiteral("calendar-alerts"));
        const QPointer<QWidget> retail = x.card(QStringLiteral("usd-retail"));
        QVERIFY(summary && next && alerts);
        // There and back. The pointer to the first retail card is null in both rounds: coming back
        // makes a new card, it does not bring the old one back.
        for (const bool released : {true, false}) {
            x.page->setShowReleased(released);
            // Old cards go by deferred delete, so without this the retail pointer would still be
            // set.
            settled();
            QVERIFY(!retail);
            QCOMPARE(x.find<QPushButton>(QStringLiteral("calendar-show-released"))->isChecked(), released);
            QCOMPARE(x.find<QPushButton>(QStringLiteral("calendar-show-upcoming"))->isChecked(), !released);
            QCOMPARE(x.cards().contains(QStringLiteral("usd-ppi")), released);
            QCOMPARE(x.cards().contains(QStringLiteral("usd-retail")), !released);
            QCOMPARE(x.find(QStringLiteral("calendar-summary")), summary.data());
            QCOMPARE(x.find(QStringLiteral("calendar-next-medium")), next.data());
            QCOMPARE(x.find(QStringLiteral("calendar-alerts")), alerts.data());
        }
        QCOMPARE(x.text(QStringLiteral("calendar-checked")), QStringLiteral("Source checked 9 Mar · 07:03"));
    }

    // A saved note's text stays selectable and wrapped; the layouts' many asks for its height at a
    // width it answered before lay nothing out again, nor do they for the label of the same note in
    // the page made again, and a new font is measured anew.
    void aNoteTextIsLaidOutOncePerWidth()
    {
        PageFixture x(demoSmartCalendar(kNow.toMSecsSinceEpoch()));
        x.open();
        QTRY_VERIFY(x.card(QStringLiteral("usd-jolts")));
        auto *text = x.card(QStringLiteral("usd-jolts"))->findChild<QLabel *>(QStringLiteral("calendar-explanation"));
        QVERIFY(text);
        QVERIFY(text->wordWrap());
        QCOMPARE(text->textFormat(), Qt::PlainText);
        QVERIFY(text->textInteractionFlags() & Qt::TextSelectableByMouse);
        // The label keeps its text in a document that is its child, which lets the test listen to
        // the layout directly.
        auto *document = text->findChild<QTextDocument *>();
        QVERIFY(document);
        // The narrower width wraps into more lines and must be taller. If the two heights were
        // equal, the asks below could not show which width was answered.
        const int narrow = text->heightForWidth(180);
        const int wide = text->heightForWidth(700);
        QVERIFY(narrow > wide);
        int layouts = 0;
        // Connected after both widths were measured once, so the first layouts are not counted.
        // From here, going between 180 and 700 would change the document size if the text were
        // laid out again.
        connect(document->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [&layouts] { ++layouts; });
        for (int ask = 0; ask < 3; ++ask) {
            QCOMPARE(text->heightForWidth(180), narrow);
            QCOMPARE(text->heightForWidth(700), wide);
        }
        QCOMPARE(layouts, 0);
        // The page made again, as the other list and back: the new label of the same note answers
        // for the widths measured before without laying its text out.
        const QSize hint = text->sizeHint();
        // Tells later whether the first label is really gone, so that the second one is known to
        // be new and not the same widget found again.
        const QPointer<QLabel> first(text);
        x.page->setShowReleased(true);
        x.page->setShowReleased(false);
        settled();
        auto *again = x.card(QStringLiteral("usd-jolts"))->findChild<QLabel *>(QStringLiteral("calendar-explanation"));
        QVERIFY(again && !first);
        auto *againDocument = again->findChild<QTextDocument *>();
        QVERIFY(againDocument);
        int againLayouts = 0;
        // Listening begins before the test asks the new label for a height, so a single layout
        // caused by the asks below would be counted.
        connect(againDocument->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [&againLayouts] { ++againLayouts; });
        QCOMPARE(again->heightForWidth(180), narrow);
        QCOMPARE(again->heightForWidth(700), wide);
        QCOMPARE(again->sizeHint(), hint);
        QCOMPARE(againLayouts, 0);
        // Heights kept for the old font must not answer for the new one: at 40 pixels the same 700
        // width needs more height.
        QFont larger = again->font();
        larger.setPixelSize(40);
        again->setFont(larger);
        QVERIFY(again->heightForWidth(700) > wide);
    }

    void aReleasedEventSaysWhyItHasNoNote_data()
    {
        // The rows place the release 1, 10 or 25 minutes in the past. Within 20 minutes the
        // reaction is still being gathered; after that the sentence depends on the answer's
        // aiState.
        QTest::addColumn<qint64>("agoMinutes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("aiState");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("inside the reaction window") << qint64(10) << QString() << QString()
                                                    << QStringLiteral("Collecting the 20-minute post-release reaction.");
        QTest::newRow("paused") << qint64(25) << QString() << QStringLiteral("ai_paused")
                                << QStringLiteral("AI release notes are paused. Event details remain available.");
        QTest::newRow("no provider") << qint64(25) << QString() << QStringLiteral("provider_missing")
                                     << QStringLiteral("AI release notes are not available yet. Event details remain available.");
        QTest::newRow("waiting") << qint64(25) << QString() << QString()
                                 << QStringLiteral("Waiting for confirmed release facts or a complete gold reaction window.");
        // One minute is well inside the reaction window, so this row also shows that an
        // unconfirmed note takes precedence over the collecting line.
        QTest::newRow("unconfirmed note") << qint64(1) << QStringLiteral("unknown") << QString()
                                          << QStringLiteral("This AI note could not be confirmed. Release facts remain available.");
    }
    void aReleasedEventSaysWhyItHasNoNote()
    {
        QFETCH(qint64, agoMinutes);
        QFETCH(QString, state);
        QFETCH(QString, aiState);
        QFETCH(QString, sentence);
        QJsonObject e = releaseAt(QStringLiteral("r"), kNow.toMSecsSinceEpoch() - agoMinutes * kMinute);
        // Rows without a state still send an analysis object with an empty state, so that case is
        // covered as well.
        e.insert(QStringLiteral("analysis"), QJsonObject{{QStringLiteral("state"), state}});
        QJsonObject answer = answerWith({e});
        answer.insert(QStringLiteral("aiState"), aiState);
        PageFixture x(answer);
        x.open();
        QTRY_VERIFY(x.find(QStringLiteral("calendar-show-released")));
        // Called directly, and the card is read straight after without settling: the list is
        // complete when the call returns.
        x.page->setShowReleased(true);
        QCOMPARE(inCard(x.card(QStringLiteral("r")), QStringLiteral("calendar-waiting")), sentence);
        // Once the release has passed, a missing actual figure is put down to the feed; before it,
        // the same gap reads "Awaiting release".
        QCOMPARE(inCard(x.card(QStringLiteral("r")), QStringLiteral("calendar-stat-actual")), QStringLiteral("Not supplied by feed"));
    }

    void refusalsAndUnreadableAnswersAreSaidPlainly_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("unreadable");
        // For both refusals the page shows its own sentence and not the error word the server
        // sent.
        QTest::newRow("402") << QJsonObject{{QStringLiteral("error"), QStringLiteral("Membership required")}} << 402
                             << QString(freeWithReferralText(QStringLiteral("Smart Calendar"))
                                        + QStringLiteral(" Your existing purchases are unchanged."))
                             << false;
        QTest::newRow("server down") << QJsonObject{{QStringLiteral("error"), QStringLiteral("Unavailable")}} << 503
                                     << QStringLiteral("Calendar update unavailable. Try refreshing shortly.") << false;
        // The event in this answer is a good one and the status is 200; the schema version alone
        // makes it unreadable. That is a notice of its own, so the error text stays empty.
        QJsonObject other = answerWith({releaseAt(QStringLiteral("a"), kNow.toMSecsSinceEpoch() + kMinute)});
        other.insert(QStringLiteral("schemaVersion"), 2);
        QTest::newRow("another format") << other << 200 << QString() << true;
    }
    void refusalsAndUnreadableAnswersAreSaidPlainly()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(int, status);
        QFETCH(QString, error);
        QFETCH(bool, unreadable);
        PageFixture x(answer, status);
        x.open();
        // A request must have gone out and ended. The other checks look for things that are
        // absent, and would pass too early on a page that is still loading.
        QTRY_VERIFY(x.f.sent(SmartCalendarPage::kPath) >= 1 && x.find(QStringLiteral("calendar-refresh"))
                    && x.find<QToolButton>(QStringLiteral("calendar-refresh"))->isEnabled());
        QCOMPARE(x.text(QStringLiteral("calendar-error-text")), error);
        QCOMPARE(bool(x.find(QStringLiteral("calendar-unreadable"))), unreadable);
        QVERIFY(!x.find(QStringLiteral("calendar-alerts")));
        QVERIFY(x.cards().isEmpty());
    }

    // The first two rows are chosen because neither event comes first in the plain released list:
    // usd-claims is second and usd-cpi third. An unknown id must leave the page as if none was
    // given.
    void aNewsAlertShowsItsEventFirst_data()
    {
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a listed event") << QStringLiteral("usd-claims") << true;
        QTest::newRow("a saved note") << QStringLiteral("usd-cpi") << true;
        QTest::newRow("an unknown event") << QStringLiteral("usd-gone") << false;
    }
    void aNewsAlertShowsItsEventFirst()
    {
        QFETCH(QString, eventId);
        QFETCH(bool, shown);
        PageFixture x(demoSmartCalendar(kNow.toMSecsSinceEpoch()));
        x.open(eventId);
        QTRY_VERIFY(x.find(QStringLiteral("calendar-summary")));
        QCOMPARE(bool(x.find(QStringLiteral("calendar-focus-title"))), shown);
        // The event comes from the released side, so its place is checked in that list.
        x.page->setShowReleased(true);
        const QStringList cards = x.cards();
        // A count of one shows that the card was moved to the top and not repeated in its usual
        // place.
        QCOMPARE(cards.count(eventId), shown ? 1 : 0);
        if (shown) {
            QCOMPARE(cards.constFirst(), eventId);
            auto *tile = x.card(eventId)->findChild<DezExpansionTile *>(QStringLiteral("calendar-read-analysis"));
            QVERIFY(tile && tile->isExpanded());
        }
    }

    // The two widths lie on either side of the limit: 600 is the first that gets a dialog.
    void alertSettingsOpenOnceAndCloseWhenNotCurrent_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("599 wide: a sheet") << 599 << false;
        QTest::newRow("600 wide: a dialog") << 600 << true;
    }
    void alertSettingsOpenOnceAndCloseWhenNotCurrent()
    {
        QFETCH(int, width);
        QFETCH(bool, dialog);
        QJsonObject answer = answerWith({releaseAt(QStringLiteral("a"), kNow.toMSecsSinceEpoch() + kMinute)});
        // Turned off in the answer, which is what the introduction compared below reports as
        // paused.
        answer.insert(QStringLiteral("alertsEnabled"), false);
        PageFixture x(answer);
        x.open(std::nullopt, QSize(width, 800));
        QTRY_VERIFY(x.find(QStringLiteral("calendar-alerts")));
        QTest::mouseClick(x.find<QPushButton>(QStringLiteral("calendar-alerts")), Qt::LeftButton);
        QVERIFY(x.page->alertRoute());
        QCOMPARE(x.page->alertRoute()->desktop(), dialog);
        auto *settings = x.page->alertRoute()->findChild<CalendarAlertSettings *>();
        QCOMPARE(settings->introduction(),
                 QStringLiteral("Delivery is paused. Your two alert choices remain saved for when Calendar alerts are available."));
        // Outside a hosted workspace there is no member activity: both show on and neither moves.
        for (const auto &alert : CalendarAlertSettings::alerts()) {
            QVERIFY(settings->alertSwitch(alert.category)->isChecked());
            QVERIFY(!settings->alertSwitch(alert.category)->isEnabled());
        }
        const QPointer<DezPanelOverlay> first = x.page->alertRoute();
        // The click is sent to the button itself, so it arrives even with the settings lying over
        // the page. It must neither replace the route nor add a second overlay.
        QTest::mouseClick(x.find<QPushButton>(QStringLiteral("calendar-alerts")), Qt::LeftButton);
        QCOMPARE(x.page->alertRoute(), first.data());
        QCOMPARE(x.stack.window()->findChildren<DezPanelOverlay *>().size(), 1);
        // Not current without an activity: the next store notification closes it.
        x.f.store->announce();
        QVERIFY(!x.page->alertRoute());
        // The page lets go of the route at once, as the line above checks, while the overlay
        // itself is deleted later, so that is waited for.
        QTRY_VERIFY(!first);
    }
};

// The test class has Q_OBJECT inside a source file, so its generated meta-object code has to be
// included by hand at the end.
DEZ_TEST_MAIN(SmartCalendarPageTest)
#include "smart_calendar_page_test.moc"
