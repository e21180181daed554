/*
 * Tests NativePage as a whole: when it reads, what it keeps across redraws and how it lays out its
 * dashboard, accounts, positions, journal and more pages. PageFixture scripts the server and the
 * replaceable page parts, a test signs in or starts the sample, and the page is then opened and
 * watched through request counts, named widgets and the store. Routes and parts have to be set
 * before the page that uses them is opened. To show that something is not read, the tests first
 * wait for a later read to be answered and only then compare counts. The first few tests check
 * plain calculations without a page.
 */
#include "kelvaro_workspace/ui/calendar/journal_page.h"
#include "kelvaro_workspace/ui/pages/native_page.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/resource_view.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/calendar/performance_curve.h"
#include "kelvaro_workspace/ui/kit/home_glance.h"
#include "kelvaro_workspace/ui/pages/balance_card_inputs.h"
#include "kelvaro_workspace/core/base/performance.h"
#include "kelvaro_workspace/core/base/trade.h"
#include "kelvaro_workspace/ui/terminal/native_trade_ticket.h"
#include "testing/routes/journal_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kGet = QStringLiteral("GET");

// With balance 1000 and equity 950 the drawdown is 50 / 1000, the 5.0% the positions test looks
// for. Passing an empty array means a known, empty book, which differs from an answer without
// positions.
QJsonObject live(QJsonArray positions)
{
    return QJsonObject{{QStringLiteral("info"), QJsonObject{{QStringLiteral("currency"), QStringLiteral("USD")},
                                                             {QStringLiteral("balance"), 1000},
                                                             {QStringLiteral("equity"), 950},
                                                             {QStringLiteral("login"), QStringLiteral("5001")},
                                                             {QStringLiteral("server"), QStringLiteral("Demo-1")}}},
                       {QStringLiteral("positions"), positions}};
}

// Two approved accounts and a pending one: the picker test relies on acc-3 being left out of its
// entries.
QJsonObject billing()
{
    return QJsonObject{{QStringLiteral("accounts"),
                        QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-1")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                               {QStringLiteral("login"), QStringLiteral("5001")}, {QStringLiteral("status"), QStringLiteral("approved")},
                                               {QStringLiteral("connected"), 1}},
                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-2")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                               {QStringLiteral("login"), QStringLiteral("5002")}, {QStringLiteral("status"), QStringLiteral("approved")}},
                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("acc-3")}, {QStringLiteral("broker"), QStringLiteral("Exness")},
                                               {QStringLiteral("login"), QStringLiteral("5003")}, {QStringLiteral("status"), QStringLiteral("pending")}}}}};
}

// The page is declared after the store fixture, so it is destroyed first, while its store still
// exists.
struct PageFixture {
    StoreFixture f;
    std::unique_ptr<NativePage> page;
    QList<DezPage> opened;

    // Sets the answers and page parts that suit an account ready for use. It replaces the parts in
    // force, so a test with parts of its own must set them after constructing the fixture.
    PageFixture()
    {
        f.server.route(kGet, QStringLiteral("/api/billing"), DoubleReply::json(billing()));
        f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(live({})));
        f.server.route(kGet, QStringLiteral("/api/mobile/review"), DoubleReply::json(QJsonObject{{QStringLiteral("trades"), QJsonArray{}}}));
        NativePageParts parts;
        // A connected account keeps the dashboard from being held back by set-up.
        parts.selectedAccount = [](DezStore *) { return QJsonObject{{QStringLiteral("connected"), 1}}; };
        setNativePageParts(parts);
    }
    // The page is a window of its own without a parent. It gets its size before it is shown, so
    // its first show already happens at the width under test.
    void open(DezPage which, bool inShell, bool active, QSize size = QSize(1280, 900))
    {
        page = std::make_unique<NativePage>(f.store.get(), which, inShell, active, [this](DezPage p) { opened.append(p); });
        page->resize(size);
        page->show();
    }
    int billingReads() const { return f.sent(QStringLiteral("/api/billing")); }
    // Runs the accounts page's pending refresh now instead of after its 30 seconds.
    void fireAccountsTimer()
    {
        // A failed check here leaves only this helper; the test is marked as failed but its next
        // lines still run.
        QVERIFY(page->accountsTimer().isActive());
        // The timeout signal of QTimer is private and cannot be emitted from outside, so it is
        // invoked by name. The cast is needed because the page hands out its timer as const.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->accountsTimer()), "timeout");
    }
    // Wheel notches upward over the page's list.
    void wheelUp(int notches)
    {
        // A scroll area gets its wheel events through its viewport, so they are sent there and not
        // to the page.
        QWidget *viewport = page->scrollArea()->viewport();
        for (int i = 0; i < notches; ++i) {
            const QPointF at(viewport->width() / 2.0, 40);
            // An angle delta of 120 is one notch of a usual wheel, and a positive value turns away
            // from the user, which scrolls up.
            QWheelEvent event(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            // The event is delivered before this call returns, so a test can check the effect
            // right after wheelUp.
            QApplication::sendEvent(viewport, &event);
        }
    }
    // Searches all levels below the page and gives null when there is no such widget or it has
    // another type.
    template<typename T>
    T *child(const QString &name) const { return page->findChild<T *>(name); }
    // The text must match in full. Visibility is judged relative to the page, so hidden texts are
    // passed over but the page itself need not be on screen.
    bool hasText(const QString &text) const
    {
        for (DezText *t : page->findChildren<DezText *>()) {
            if (t->text() == text && t->isVisibleTo(page.get()))
                return true;
        }
        return false;
    }
};

// The dashboard of acc-1, held back by set-up, with a stand-in set-up card that keeps what the
// page handed it on its latest build.
void openHeldBackDashboard(PageFixture &x, SetupCardInputs &handed)
{
    // These parts replace the ones PageFixture set, so this has to run after its constructor and
    // before the page is opened.
    NativePageParts parts;
    parts.selectedAccount = [](DezStore *) { return QJsonObject{{QStringLiteral("connected"), 0}}; };
    // The function keeps a reference to the caller's handed, which must therefore outlive each
    // build of the page.
    parts.setupCard = [&handed](const SetupCardInputs &inputs) {
        handed = inputs;
        return new QWidget;
    };
    setNativePageParts(parts);
    // The summary gets an answer of its own, because the completion test counts the reads of it.
    x.f.server.route(kGet, QStringLiteral("/api/accounts/summary"), DoubleReply::json(QJsonObject{}));
    x.f.signIn(QStringLiteral("acc-1"));
    x.open(DezPage::dashboard, true, true);
    // Set-up does not count as pending before billing has been read, so the card can appear only
    // after that answer.
    QTRY_VERIFY(x.child<QWidget>(QStringLiteral("dashboard-next")));
}

} // namespace

// Qt Test runs a test once for each row of the function with the same name and the ending _data.
// The state that outlives a test is the lifecycle, the page parts and the platform override: the
// first is reset around each test, the parts are replaced by the next PageFixture, and the
// override is undone by a scope guard.
class NativePageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // When this check fails Qt Test runs none of the tests, so widths and texts are never judged
    // with fonts missing.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // A test that fails halfway could leave the lifecycle detached, and in that state a page is
    // not allowed to read.
    void init() { AppLifecycle::instance().reset(); }
    void cleanup() { AppLifecycle::instance().reset(); }

    void setupPending_data()
    {
        QTest::addColumn<bool>("sample");
        QTest::addColumn<bool>("billingRead");
        QTest::addColumn<QJsonObject>("access");
        QTest::addColumn<QJsonObject>("selected");
        QTest::addColumn<bool>("pending");
        const QJsonObject on{{QStringLiteral("connected"), 1}};
        // As long as billing is unknown nothing is held back, even though no account is selected.
        QTest::newRow("billing not read") << false << false << QJsonObject{} << QJsonObject{} << false;
        QTest::newRow("ready") << false << true << QJsonObject{} << on << false;
        QTest::newRow("connected true") << false << true << QJsonObject{} << QJsonObject{{QStringLiteral("connected"), true}} << false;
        // An inactive access holds the dashboard back even when the selected account is connected.
        QTest::newRow("access inactive") << false << true << QJsonObject{{QStringLiteral("active"), false}} << on << true;
        QTest::newRow("no account") << false << true << QJsonObject{} << QJsonObject{} << true;
        // The connected field may arrive as a number or as a boolean; both forms of yes and no
        // have a row.
        QTest::newRow("connected 0") << false << true << QJsonObject{} << QJsonObject{{QStringLiteral("connected"), 0}} << true;
        QTest::newRow("connected false") << false << true << QJsonObject{} << QJsonObject{{QStringLiteral("connected"), false}} << true;
        // This row has two reasons for being pending, inactive access and no account, and the
        // sample still overrides both.
        QTest::newRow("never in the sample") << true << true << QJsonObject{{QStringLiteral("active"), false}} << QJsonObject{} << false;
    }
    void setupPending()
    {
        QFETCH(bool, sample);
        QFETCH(bool, billingRead);
        QFETCH(QJsonObject, access);
        QFETCH(QJsonObject, selected);
        QFETCH(bool, pending);
        // Left unset, the answer stands for billing not read yet. A read answer whose access
        // column is empty has no access field at all, and that must not count as inactive.
        std::optional<QJsonObject> answer;
        if (billingRead)
            answer = access.isEmpty() ? QJsonObject{} : QJsonObject{{QStringLiteral("access"), access}};
        QCOMPARE(dashboardSetupPending(sample, answer, selected), pending);
    }

    void cashFlowsCountOnlyCompleteAnswers()
    {
        // The second deposit has no amount, and the withdrawals come with either sign.
        const QJsonArray transactions{QJsonObject{{QStringLiteral("kind"), QStringLiteral("Deposit")}, {QStringLiteral("amount"), 500}},
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("Deposit")}},
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("Withdrawal")}, {QStringLiteral("amount"), -120}},
                                      QJsonObject{{QStringLiteral("kind"), QStringLiteral("Withdrawal")}, {QStringLiteral("amount"), 30}}};
        const CashFlows incomplete = cashFlowsOf(QJsonObject{{QStringLiteral("transactions"), transactions}});
        // Without the completeness flag both sums stay unset, so a partial list is never presented
        // as a total.
        QVERIFY(!incomplete.deposits && !incomplete.withdrawals);
        const CashFlows flows = cashFlowsOf(QJsonObject{{QStringLiteral("transactions"), transactions}, {QStringLiteral("cashFlowsComplete"), true}});
        // The deposit without an amount adds nothing, so the sum is 500. The withdrawals are added
        // by size, 120 + 30 = 150.
        QCOMPARE(flows.deposits, std::optional<double>(500));
        QCOMPARE(flows.withdrawals, std::optional<double>(150)); // a negative withdrawal counts as taken out
    }

    void bookSums_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("floating");
        QTest::addColumn<QString>("lots");
        QTest::addColumn<QString>("drawdown");
        // An undefined equity leaves the field out, which is how the row with missing equity
        // differs from one with equity 0.
        const auto info = [](QJsonValue balance, QJsonValue equity) {
            QJsonObject i{{QStringLiteral("balance"), balance}};
            if (!equity.isUndefined())
                i.insert(QStringLiteral("equity"), equity);
            return i;
        };
        // The floating result is 12.5 - 2.5 = 10.00. The second position has no lots, so its
        // volume is used: 0.5 + 0.25 = 0.75.
        const QJsonArray two{QJsonObject{{QStringLiteral("profit"), 12.5}, {QStringLiteral("lots"), 0.5}},
                             QJsonObject{{QStringLiteral("profit"), -2.5}, {QStringLiteral("volume"), 0.25}}};
        // An empty book is known to be zero and shows zeros, while a missing one below shows
        // dashes.
        QTest::newRow("empty book")
            << QJsonObject{{QStringLiteral("info"), info(1000, 1000)}, {QStringLiteral("positions"), QJsonArray{}}} << "$0.00" << "0.00" << "0.0%";
        QTest::newRow("volume stands in for lots")
            << QJsonObject{{QStringLiteral("info"), info(1000, 900)}, {QStringLiteral("positions"), two}} << "$10.00" << "0.75" << "10.0%";
        // The drawdown needs only balance and equity, so it is still given: (1000 - 900) / 1000 =
        // 10.0%.
        QTest::newRow("book missing") << QJsonObject{{QStringLiteral("info"), info(1000, 900)}} << "\u2014" << "\u2014" << "10.0%";
        // One position without a profit makes the whole floating sum unknown, but the lots can
        // still be added up. A balance of 0 gives no drawdown, as there is nothing to divide by.
        QTest::newRow("a profit missing")
            << QJsonObject{{QStringLiteral("info"), info(0, 0)},
                           {QStringLiteral("positions"), QJsonArray{QJsonObject{{QStringLiteral("lots"), 1}}}}}
            << "\u2014" << "1.00" << "\u2014";
        QTest::newRow("equity missing")
            << QJsonObject{{QStringLiteral("info"), info(1000, QJsonValue::Undefined)}} << "\u2014" << "\u2014" << "\u2014";
        // Equity above the balance would give -20%, which is held at 0.
        QTest::newRow("equity above balance") << QJsonObject{{QStringLiteral("info"), info(1000, 1200)}} << "\u2014" << "\u2014" << "0.0%";
        // Here the plain quotient is 1050 / 1000 = 105%, which is capped at 100.
        QTest::newRow("equity below zero") << QJsonObject{{QStringLiteral("info"), info(1000, -50)}} << "\u2014" << "\u2014" << "100.0%";
    }
    void bookSums()
    {
        QFETCH(QJsonObject, answer);
        const BookSums sums = bookSumsOf(answer);
        // The sums are compared as the texts a member would read, so an unset value has to come
        // out as a dash and not as zero.
        QTEST(money(sums.floating), "floating");
        QTEST(sums.lots ? QString::number(*sums.lots, 'f', 2) : QStringLiteral("\u2014"), "lots");
        QTEST(percent(sums.drawdown), "drawdown");
    }

    void layoutThresholds()
    {
        // The step from one to two columns lies between 260 and 261. With 1.5 as the second
        // argument even 600 gets a single column, so the width alone does not decide.
        QCOMPARE(riskTileColumns(260, 1.0), 1);
        QCOMPARE(riskTileColumns(261, 1.0), 2);
        QCOMPARE(riskTileColumns(600, 1.5), 1);
        // The expected widths follow from gaps of 12 between cards: (800 - 12) / 2 = 394, (801 -
        // 24) / 3 = 259 and (900 - 12) / 2 = 444.
        QCOMPARE(shortcutCardWidth(800, true), 394.0);   // two columns
        QCOMPARE(shortcutCardWidth(801, true), 259.0);   // three
        QCOMPARE(shortcutCardWidth(900, false), 444.0);  // phones keep two
        // Two columns would come to (4 - 12) / 2 = -4, so the width is held at 0 and never turns
        // negative.
        QCOMPARE(shortcutCardWidth(4, true), 0.0);
        // Zero carries no sign; a plus is put only before a real gain.
        QCOMPARE(signedMoney(0.0, QStringLiteral("USD")), QStringLiteral("$0.00"));
        QCOMPARE(signedMoney(5.0, QStringLiteral("USD")), QStringLiteral("+$5.00"));
    }

    // The journal page shows the member's reflections.
    void theJournalPageShowsTheReflections()
    {
        PageFixture x;
        // The journal's answers are prepared before the sign-in and the opening, so the first read
        // already finds the entry.
        JournalRoutes journal(x.f.server);
        journal.setEntries({QJsonObject{{QStringLiteral("id"), QStringLiteral("j1")}, {QStringLiteral("symbol"), QStringLiteral("XAUUSD")},
                                        {QStringLiteral("note"), QStringLiteral("Waited for the retest.")}}});
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::journal, false, true);
        auto *body = x.page->findChild<JournalPage *>();
        QVERIFY(body && body->isVisible());
        // The page is visible at once but its cards wait for the read, hence the retry. A card's
        // title is the entry's symbol.
        QTRY_COMPARE(body->cardTitles(), QStringList{QStringLiteral("XAUUSD")});
    }

    void onlyTheActivePageAsksTheStore()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The page is shown on screen but opened as inactive, so being visible must not be enough
        // to make it read.
        x.open(DezPage::dashboard, true, false);
        QVERIFY(x.f.laterReadAnswered()); // reads a hidden page started have reached the double by then
        QCOMPARE(x.f.sent(QStringLiteral("/api/billing")), 0);
        QCOMPARE(x.f.sent(QStringLiteral("/api/account-insights")), 0);
        x.page->setActive(true);
        // The insights may be read more than once on activation, whereas billing must be read
        // exactly once.
        QTRY_VERIFY(x.f.sent(QStringLiteral("/api/account-insights")) >= 1);
        QTRY_COMPARE(x.f.sent(QStringLiteral("/api/billing")), 1);
    }

    void theAccountsPageReadsBillingAgainAfterEachRead_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("read") << 200 << true;
        QTest::newRow("failed") << 503 << false; // and the polling goes on
    }
    void theAccountsPageReadsBillingAgainAfterEachRead()
    {
        QFETCH(int, status);
        QFETCH(bool, confirmed);
        PageFixture x;
        // A route set again for the same path replaces the fixture's answer, here with the status
        // of the row.
        x.f.server.route(kGet, QStringLiteral("/api/billing"), DoubleReply::json(billing(), status));
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::accounts, true, true);
        QTRY_VERIFY(x.billingReads() >= 1);
        // The timer is armed once the read has ended, whether it succeeded or failed, so its
        // interval has to be awaited.
        QTRY_COMPARE(x.page->accountsTimer().interval(), NativePage::kAccountsRefreshMs);
        QVERIFY(x.page->accountsTimer().isActive());
        // A failed read leaves the connection unconfirmed although its body is the same as in the
        // successful row.
        QCOMPARE(x.page->connectionConfirmed(), confirmed);
        const int before = x.billingReads();
        x.fireAccountsTimer();
        // One tick must lead to exactly one read, after which the timer is armed again.
        QTRY_COMPARE(x.billingReads(), before + 1);
        QTRY_VERIFY(x.page->accountsTimer().isActive());
        QCOMPARE(x.page->accountsTimer().interval(), NativePage::kAccountsRefreshMs);
        // Another tab takes over: the polling stops, and the state is checked afresh on return.
        x.page->setActive(false);
        // Checked without waiting: the timer and the confirmation have to be dropped within the
        // setActive call.
        QVERIFY(!x.page->accountsTimer().isActive());
        QVERIFY(!x.page->connectionConfirmed());
    }

    void onlyAnActiveAccountsPagePolls_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("active");
        QTest::newRow("inactive accounts page") << int(DezPage::accounts) << false;
        // The dashboard is active and does read billing, but it must not start the timer for it.
        QTest::newRow("dashboard") << int(DezPage::dashboard) << true;
    }
    void onlyAnActiveAccountsPagePolls()
    {
        QFETCH(int, page);
        QFETCH(bool, active);
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage(page), true, active);
        QVERIFY(x.f.laterReadAnswered()); // reads the opening started have reached the double by then
        QVERIFY(!x.page->accountsTimer().isActive());
        // The count is checked for the inactive page only, as an active dashboard reads billing
        // itself.
        if (!active)
            QCOMPARE(x.billingReads(), 0);
    }

    void quittingStopsThePollingAndComingBackChecksAgain()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::accounts, true, true);
        QTRY_VERIFY(x.page->connectionConfirmed());
        // Hidden in the tray the desktop still reads.
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        // Hidden is not treated as quitting: reads stay allowed and the timer runs on.
        QVERIFY(x.page->readsAllowed());
        QVERIFY(x.page->accountsTimer().isActive());
        // Detached is the state that ends the reading; both checks below hold as soon as the
        // notification returns.
        AppLifecycle::instance().notify(AppLifecycleState::detached);
        QVERIFY(!x.page->readsAllowed());
        QVERIFY(!x.page->accountsTimer().isActive());
        const int before = x.billingReads();
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        // The old confirmation is dropped before the new answer can arrive, so a state from before
        // the break is never taken as current.
        QVERIFY(!x.page->connectionConfirmed());
        // Coming back reads at once, without waiting for the next tick.
        QTRY_COMPARE(x.billingReads(), before + 1);
        QTRY_VERIFY(x.page->connectionConfirmed());
    }

    void aCoveredAccountsPageSkipsTheReadButKeepsPolling()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The stack is declared after the fixture, so it is destroyed before the store its page
        // uses.
        DezPageStack stack;
        stack.resize(1280, 900);
        auto *page = new NativePage(x.f.store.get(), DezPage::accounts, false, true, {});
        stack.setRoot(page);
        stack.show();
        QTRY_VERIFY(page->connectionConfirmed());
        // The push is started detached so that the test can go on while the route is open. The
        // stack is passed as a parameter and not captured: a coroutine keeps its parameters, but
        // captures belong to the lambda object, which is gone after this statement.
        startDetached([](DezPageStack *on) -> QCoro::Task<> { co_await on->push(DezRoute{}); }(&stack));
        QTRY_COMPARE(stack.depth(), 2);
        const int before = x.billingReads();
        // The tick comes while the second route covers the page. It must send nothing and yet
        // leave the timer running, or the polling would end for good.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->accountsTimer()), "timeout");
        QVERIFY(x.f.laterReadAnswered()); // a read the tick started has reached the double by then
        QCOMPARE(x.billingReads(), before);
        QVERIFY(page->accountsTimer().isActive());
        // Once uncovered, the page reads on the next tick again.
        stack.pop();
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->accountsTimer()), "timeout");
        QTRY_COMPARE(x.billingReads(), before + 1);
    }

    // A failed view stays failed until the member pulls the list down, which reads every view.
    void aPullDownReadsEveryViewAgain()
    {
        PageFixture x;
        // The insights fail from the start, so the opening puts the live view into its failed
        // state.
        x.f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(QJsonObject{}, 503));
        x.f.server.route(kGet, QStringLiteral("/api/bots"), DoubleReply::json(QJsonObject{}));
        x.f.server.route(kGet, QStringLiteral("/api/journal"), DoubleReply::json(QJsonObject{}));
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::positions, true, true);
        QTRY_VERIFY(x.f.store->resource(x.f.store->liveKey())->error());
        QVERIFY(x.f.laterReadAnswered()); // a read asked again at once has reached the double by then
        // The opening may have read the journal already, so its later count is compared with this
        // one.
        const int journalReads = x.f.sent(QStringLiteral("/api/journal"));
        // One request in all: the failed view did not try again by itself.
        QCOMPARE(x.f.sent(QStringLiteral("/api/account-insights")), 1);
        // One notch is no pull yet.
        x.wheelUp(1);
        QCoreApplication::sendPostedEvents(); // a pull queued by the notch would have started now
        QVERIFY(!x.page->pullRefresh()->running());
        // The answer now succeeds but is held back, which keeps the pull running while the
        // indicator and further notches are checked.
        x.f.server.route(kGet, QStringLiteral("/api/account-insights"), DoubleReply::json(live({})).held());
        // This is the second notch, and the two together make a pull, which starts before the
        // event returns.
        x.wheelUp(1);
        QVERIFY(x.page->pullRefresh()->running());
        QTRY_COMPARE(x.f.sent(QStringLiteral("/api/account-insights")), 2);
        // The pull also reads a view the opening left alone, so the bots are counted from zero.
        QTRY_COMPARE(x.f.sent(QStringLiteral("/api/bots")), 1);
        QTRY_COMPARE(x.f.sent(QStringLiteral("/api/journal")), journalReads + 1);
        QWidget *indicator = x.page->findChild<QWidget *>(QStringLiteral("pull-refresh-indicator"));
        QVERIFY(indicator && indicator->isVisible()); // until every read has ended
        x.wheelUp(3);                                 // a pull while it runs sends nothing more
        // The held request has to reach the server first; released too early, there would be
        // nothing to let go and the pull would hang.
        QTRY_VERIFY(x.f.server.heldCount() > 0);
        x.f.server.releaseAll();
        QTRY_VERIFY(!x.page->pullRefresh()->running());
        QVERIFY(!indicator->isVisible());
        // Still two, so the three extra notches neither sent a read nor queued one for afterwards.
        QCOMPARE(x.f.sent(QStringLiteral("/api/account-insights")), 2);
        QTRY_VERIFY(!x.f.store->resource(x.f.store->liveKey())->error());
    }

    // A page made in its place in a shown window is built at the width it takes there: its first
    // show keeps what it built.
    void aPageMadeInItsPlaceIsNotBuiltAgainWhenShown_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("dashboard") << int(DezPage::dashboard);
        QTest::newRow("positions") << int(DezPage::positions);
    }
    void aPageMadeInItsPlaceIsNotBuiltAgainWhenShown()
    {
        QFETCH(int, which);
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        window.resize(1280, 900);
        // The window is on screen before the page exists, as when a tab is opened in a running
        // program.
        window.show();
        auto *slot = new QWidget(&window);
        (new QVBoxLayout(slot))->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(slot);
        // The slot is given as the parent and has not been shown yet, so the page is built before
        // its own first show.
        auto *page = new NativePage(x.f.store.get(), DezPage(which), true, true, {}, slot);
        slot->layout()->addWidget(page);
        // The pointer turns null if the body is deleted, so a replacement that happens to land on
        // the same address cannot pass for the old one.
        const QPointer<QWidget> built = page->findChild<QWidget *>(QStringLiteral("native-page-body"));
        QVERIFY(built);
        slot->show();
        QVERIFY(page->isVisible());
        // Showing the slot must find the same body still in place; a different one would mean that
        // it was built twice.
        QCOMPARE(page->findChild<QWidget *>(QStringLiteral("native-page-body")), built.data());
    }

    // Inside one host each page opens where it was left, also after a redraw or when built anew.
    void eachPageKeepsItsScrollPositionInItsHost()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        QWidget host;
        // The host owns this store of scroll positions, so it outlives the single pages and can
        // serve the next one.
        new PageScrollBucket(&host);
        auto *layout = new QVBoxLayout(&host);
        // The low height makes the dashboard overflow, otherwise there would be nothing to scroll.
        host.resize(1280, 420);
        host.show();
        const auto place = [&](DezPage which) {
            auto *page = new NativePage(x.f.store.get(), which, true, true, {});
            layout->addWidget(page);
            return page;
        };
        NativePage *dashboard = place(DezPage::dashboard);
        QScrollBar *bar = dashboard->scrollArea()->verticalScrollBar();
        // A scroll bar cuts a value down to its maximum, so setting 150 has to wait until the
        // content is tall enough.
        QTRY_VERIFY(bar->maximum() >= 150);
        bar->setValue(150);
        host.resize(1099, 420); // a narrower window lays the dashboard out anew
        // The overview disappears below a width of 1100, which proves that the redraw took place
        // before the position is checked.
        QTRY_VERIFY(!dashboard->findChild<QWidget *>(QStringLiteral("desktop-dashboard-overview")));
        QTRY_COMPARE(bar->value(), 150);
        // Deleting the page shows that the position is kept outside it.
        delete dashboard;
        dashboard = place(DezPage::dashboard);
        QTRY_COMPARE(dashboard->scrollArea()->verticalScrollBar()->value(), 150);
        delete dashboard;
        NativePage *positions = place(DezPage::positions);
        // The content is awaited first, because a list still empty would stand at 0 in any case.
        // The positions page must not take over the dashboard's 150.
        QTRY_VERIFY(positions->findChild<QWidget *>(QStringLiteral("positions-risk")));
        QCOMPARE(positions->scrollArea()->verticalScrollBar()->value(), 0);
    }

    void setupCompletionRereadsOnlyOnTheShownDashboard_data()
    {
        QTest::addColumn<bool>("active");
        QTest::newRow("shown") << true;
        QTest::newRow("background tab") << false;
    }
    void setupCompletionRereadsOnlyOnTheShownDashboard()
    {
        QFETCH(bool, active);
        PageFixture x;
        SetupCardInputs handed;
        openHeldBackDashboard(x, handed);
        QTRY_VERIFY(handed.onComplete);
        QVERIFY(x.f.laterReadAnswered()); // the opening's reads have been answered by then
        // The page was opened as active; the background row turns it inactive only here, before
        // the count is taken.
        x.page->setActive(active);
        const int billing = x.billingReads();
        // The function is copied before the call. Completing can redraw the page, which would
        // assign a new value to handed while its own function is still running.
        const std::function<void()> complete = handed.onComplete;
        complete();
        if (active) {
            QTRY_COMPARE(x.billingReads(), billing + 1);
            QTRY_COMPARE(x.f.sent(QStringLiteral("/api/accounts/summary")), 1);
        } else {
            // An inactive page reads nothing. A read asked after complete() has its answer only
            // once a wrong read complete() had asked would have reached the double too.
            x.f.server.route(kGet, QStringLiteral("/api/journal"), DoubleReply::json(QJsonObject{}));
            runTask(x.f.store->api()->get(QStringLiteral("/api/journal")));
        }
        // Checked again for both rows: the retries above stop at the first match, and the
        // background row has had no count compared yet.
        QCOMPARE(x.billingReads(), billing + (active ? 1 : 0));
        QCOMPARE(x.f.sent(QStringLiteral("/api/accounts/summary")), active ? 1 : 0);
        // The set-up part refers to the local handed, so it must not stay in force after this
        // test.
        setNativePageParts({});
    }

    // The card shows the button only while set-up has a step to show; a finished set-up hides both.
    void theAllStepsButtonGoesUnderTheSetupCard()
    {
        PageFixture x;
        SetupCardInputs handed;
        openHeldBackDashboard(x, handed);
        // The page may delete the footer on a later build, and the guarded pointer would then be
        // null.
        const QPointer<QWidget> footer(handed.footer);
        QVERIFY(footer);
        // The button may be the footer itself or sit inside it; findChild searches only below a
        // widget, so the first case needs its own check.
        auto *steps = footer->objectName() == u"dashboard-all-steps"
            ? qobject_cast<QPushButton *>(footer.data())
            : footer->findChild<QPushButton *>(QStringLiteral("dashboard-all-steps"));
        QVERIFY(steps);
        QCOMPARE(steps->text(), QStringLiteral("Getting started · all setup steps"));
        setNativePageParts({});
    }

    void theDashboardFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("sideBySide");
        QTest::addColumn<bool>("ratios");
        // The rows stand on both sides of the step at 1100, where the overview appears. The profit
        // factor tile needs more room: it is absent at 1100 and present at 1200.
        QTest::newRow("1099") << 1099 << false << false;
        QTest::newRow("1100") << 1100 << true << false;
        QTest::newRow("1200") << 1200 << true << true;
    }
    void theDashboardFollowsTheWindowWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, sideBySide);
        QFETCH(bool, ratios);
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::dashboard, true, true, QSize(width, 900));
        // The tiles need the page's data, and the two layout checks that follow mean something
        // only once the metrics are there.
        QTRY_VERIFY(x.child<TavioMetricTile>(QStringLiteral("metric-win-rate")));
        QCOMPARE(x.child<QWidget>(QStringLiteral("desktop-dashboard-overview")) != nullptr, sideBySide);
        QCOMPARE(x.child<TavioMetricTile>(QStringLiteral("metric-profit-factor")) != nullptr, ratios);
        QVERIFY(!x.hasText(QStringLiteral("Kelvaro Dez"))); // the shell shows its own title
        // A shortcut opens its page through the host.
        x.child<QWidget>(QStringLiteral("shortcut-Journal"))->setFocus();
        // The click lands in the middle of the card and opens the page through the function handed
        // to the fixture's page, so the list is filled at once.
        QTest::mouseClick(x.child<QWidget>(QStringLiteral("shortcut-Journal")), Qt::LeftButton);
        QCOMPARE(x.opened, QList<DezPage>{DezPage::journal});
    }

    // On a phone the win rate tile carries its ring and the net profit tile its daily bars.
    void theDashboardTilesCarryTheGlanceChartsOnThePhone_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("complete");
        QTest::newRow("phone") << true << true;
        QTest::newRow("phone, incomplete totals") << true << false;
        QTest::newRow("desktop") << false << true;
    }
    void theDashboardTilesCarryTheGlanceChartsOnThePhone()
    {
        QFETCH(bool, phone);
        QFETCH(bool, complete);
        PageFixture x;
        // The day and the closing time agree, and each trade has a commission of -1, so the bars
        // have charges to deal with as well as profits.
        const auto trade = [](const char *day, double profit) {
            const QString d = QString::fromLatin1(day);
            QJsonObject t;
            t.insert(QStringLiteral("day"), d);
            t.insert(QStringLiteral("closedAt"), QString(d + QStringLiteral("T10:00:00Z")));
            t.insert(QStringLiteral("profit"), profit);
            t.insert(QStringLiteral("commission"), -1);
            t.insert(QStringLiteral("swap"), 0);
            return t;
        };
        x.f.server.route(kGet, QStringLiteral("/api/mobile/review"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("complete"), complete},
                                                       {QStringLiteral("trades"), QJsonArray{trade("2026-12-14", 20), trade("2026-12-15", -9),
                                                                                             trade("2026-12-15", 4)}}}));
        x.f.signIn(QStringLiteral("acc-1"));
        // Built by hand and not through open, because the phone mark has to be set between
        // building the page and showing it.
        x.page = std::make_unique<NativePage>(x.f.store.get(), DezPage::dashboard, true, true, [](DezPage) {});
        markPhoneArrangement(x.page.get(), phone);
        x.page->resize(phone ? QSize(390, 844) : QSize(1280, 900));
        x.page->show();
        TavioMetricTile *win = nullptr;
        // Each retry looks the tile up again; the doubled parentheses mark the assignment inside
        // the condition as intended.
        QTRY_VERIFY((win = x.child<TavioMetricTile>(QStringLiteral("metric-win-rate"))));
        TavioMetricTile *profit = x.child<TavioMetricTile>(QStringLiteral("metric-net-profit"));
        QVERIFY(profit);
        // The ring depends on the arrangement alone and is there with incomplete totals too.
        QCOMPARE(win->findChild<WinRateRing *>() != nullptr, phone);
        DailyBars *bars = profit->findChild<DailyBars *>();
        // The daily bars need complete totals as well, since a partial history would show wrong
        // days.
        QCOMPARE(bars != nullptr, phone && complete);
        // The three trades fall on two days, so two bars are expected: 9 * 2 - 3 = 15 wide, with
        // no gap after the last.
        if (bars)
            QCOMPARE(bars->sizeHint(), QSize(9 * 2 - 3, 36)); // one bar per broker day
    }

    // A phone dashboard leads with its four shortcuts and lists the phone's page shortcuts; the
    // balance card gets the period's result and its curve (the tiles' glances are tested above).
    void aPhoneDashboardHasItsShortcutsAndPeriodCurve_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::newRow("phone") << true;
        QTest::newRow("desktop") << false;
    }
    void aPhoneDashboardHasItsShortcutsAndPeriodCurve()
    {
        QFETCH(bool, phone);
        // The platform is switched before the fixture and the page exist, so nothing is built for
        // the other one.
        if (phone)
            setRunningPlatformForTesting(DezPlatform::android);
        // A failed check returns from the test early, and the guard still puts the platform and
        // the parts back. It is declared before the fixture and so runs after the page is gone.
        const auto restore = qScopeGuard([] {
            setRunningPlatformForTesting(std::nullopt);
            setNativePageParts({});
        });
        PageFixture x;
        const auto trade = [](const char *ticket, const char *day, double profit) {
            return QJsonObject{{QStringLiteral("ticket"), QString::fromLatin1(ticket)}, {QStringLiteral("day"), QString::fromLatin1(day)},
                               {QStringLiteral("closedAt"), QString(QString::fromLatin1(day) + QStringLiteral(" 10:00:00"))},
                               {QStringLiteral("profit"), profit}, {QStringLiteral("commission"), 0}, {QStringLiteral("swap"), 0}};
        };
        x.f.server.route(kGet, QStringLiteral("/api/mobile/review"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("complete"), true},
                                                       {QStringLiteral("trades"), QJsonArray{trade("1", "2026-12-01", 40),
                                                                                             trade("2", "2026-12-02", -10),
                                                                                             trade("3", "2026-12-03", 25)}}}));
        std::optional<BalanceCardInputs> given;
        NativePageParts parts;
        parts.selectedAccount = [](DezStore *) { return QJsonObject{{QStringLiteral("connected"), 1}}; };
        // The part only records what the page hands it; the null result means that no card is
        // supplied.
        parts.balanceCard = [&given](const BalanceCardInputs &in) {
            given = in;
            return nullptr;
        };
        setNativePageParts(parts);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::dashboard, true, true, QSize(420, 900));
        QTRY_VERIFY(x.child<QWidget>(QStringLiteral("metric-win-rate")));
        // The part can be called before the account's data has arrived, so the test waits for
        // filled info and for the chart.
        QTRY_VERIFY(given && !given->info.isEmpty() && x.page->findChild<EquityChart *>());
        QStringList shortcuts;
        for (QWidget *w : x.page->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(u"home-shortcut-"))
                shortcuts << w->accessibleName();
        }
        QStringList grid;
        // Only the grid is searched here. The prefix shortcut- has 9 characters, which mid drops
        // to leave the page's name.
        for (QWidget *w : x.child<QWidget>(QStringLiteral("dashboard-shortcuts"))->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(u"shortcut-"))
                grid << w->objectName().mid(9);
        }
        if (!phone) {
            QVERIFY(shortcuts.isEmpty());
            // The lists are compared in order, so moving a shortcut fails as well. The desktop has
            // no period result or curve on its card.
            QCOMPARE(grid, (QStringList{"Terminal", "Research", "Journal", "Accounts", "Trade Manager", "P&L Calendar"}));
            QVERIFY(!given->periodResult && !given->resultCurve);
            return;
        }
        QCOMPARE(shortcuts, (QStringList{"History", "Stats", "Trade Manager", "Order Flow"}));
        // Terminal and Trade Manager are missing from the phone's grid; Trade Manager is among the
        // four shortcuts at the top.
        QCOMPARE(grid, (QStringList{"Research", "Journal", "Accounts", "P&L Calendar"}));
        // The sum of the three trades without charges: 40 - 10 + 25 = 55.
        QCOMPARE(given->periodResult, std::optional<double>(55));
        // The expected curve comes from the same functions and the same trades, so this checks
        // what the page passes on and not the shape of the curve.
        QCOMPARE(given->resultCurve, std::optional<QList<double>>(realizedCurve(Performance::fromJson(
                                         QJsonObject{{QStringLiteral("complete"), true},
                                                     {QStringLiteral("trades"), QJsonArray{trade("1", "2026-12-01", 40),
                                                                                           trade("2", "2026-12-02", -10),
                                                                                           trade("3", "2026-12-03", 25)}}})
                                                                                 .trades())));
        QTest::mouseClick(x.child<QWidget>(QStringLiteral("home-shortcut-Stats")), Qt::LeftButton);
        QTest::mouseClick(x.child<QWidget>(QStringLiteral("home-shortcut-History")), Qt::LeftButton);
        // The entries follow the order of the clicks, and Stats leads to the analytics page.
        QCOMPARE(x.opened, (QList<DezPage>{DezPage::analytics, DezPage::history}));
    }

    // A phone page is a centred column at most 1050 wide, with room for the shell's bar at the
    // bottom when it sits in the shell; the desktop's runs the full width.
    void aPageKeepsTheInsetsOfItsLayout_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("inShell");
        QTest::addColumn<QMargins>("insets");
        QTest::newRow("desktop") << false << true << QMargins(18, 18, 18, 28);
        // Only the bottom inset depends on the shell: 108 inside it against 26 for a page of its
        // own.
        QTest::newRow("phone in the shell") << true << true << QMargins(16, 8, 16, 108);
        QTest::newRow("phone page of its own") << true << false << QMargins(16, 8, 16, 26);
    }
    void aPageKeepsTheInsetsOfItsLayout()
    {
        QFETCH(bool, phone);
        QFETCH(bool, inShell);
        if (phone)
            setRunningPlatformForTesting(DezPlatform::android);
        const auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The window is wider than 1050, so the limit on the phone's column can take effect.
        x.open(DezPage::more, inShell, true, QSize(1400, 900));
        QTRY_VERIFY(x.child<QWidget>(QStringLiteral("native-page-body")));
        auto *column = x.child<QWidget>(QStringLiteral("native-page-body"))->findChild<QVBoxLayout *>();
        QVERIFY(column);
        QTEST(column->contentsMargins(), "insets");
        QWidget *content = column->parentWidget();
        if (!phone) {
            QVERIFY(content->width() > 1050);
        } else {
            // The width is final only after the layout has settled, hence the retry.
            QTRY_COMPARE(content->width(), 1050);
            const QRect inBody = content->geometry();
            // The right edge of a QRect is left + width - 1, so 1 more is taken off. In a body
            // 1400 wide the column has left 175 and right 1224, leaving 1400 - 1224 - 1 = 175. An
            // odd remainder may differ by 1.
            QVERIFY(qAbs(inBody.left() - (content->parentWidget()->width() - inBody.right() - 1)) <= 1); // centred
        }
    }

    void aNewCheckTimeKeepsTheDashboardsCards_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("view");
        QTest::newRow("the balance") << "/api/account-insights" << "dashboard-balance";
        QTest::newRow("the metrics") << "/api/mobile/review" << "dashboard-metrics";
    }
    // The broker's check time changes with every read; the stamp shows it, the cards do not and stay.
    // A new balance is a new card.
    void aNewCheckTimeKeepsTheDashboardsCards()
    {
        QFETCH(QString, path);
        QFETCH(QString, view);
        PageFixture x;
        // Each row starts from the answer of its own path, and the other path keeps the fixture's
        // answer.
        QJsonObject data = path.endsWith(u"insights") ? live({}) : QJsonObject{{QStringLiteral("trades"), QJsonArray{}}};
        // The data is held by reference, so repeated calls change the check time and whatever the
        // test itself has altered, and nothing else.
        const auto answer = [&x, &data, &path](double checkedAt) {
            data.insert(QStringLiteral("checkedAt"), checkedAt);
            x.f.server.route(kGet, path, DoubleReply::json(data));
        };
        // Both reads run to their end before this returns, so the views have been offered the new
        // answers when they are checked.
        const auto readAgain = [&x] {
            runTask(x.f.store->loadLive(DezLoadFlags{true, true}));
            runTask(x.f.store->loadHome(DezLoadFlags{true, true}));
        };
        answer(1797537344246.0);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::dashboard, true, true, QSize(1280, 900));
        ResourceView *shown = nullptr;
        QTRY_VERIFY((shown = x.child<ResourceView>(view)) && shown->content());
        // A guarded pointer: if the view deletes the card, it turns null and the check below
        // fails.
        const QPointer<QWidget> card = shown->content();
        answer(1797537403866.0);
        readAgain();
        QVERIFY(card);
        // The same widget must still be the content, not an equal copy of it.
        QCOMPARE(shown->content(), card.data());
        // The change of balance concerns the balance card only, so the metrics row ends here.
        if (view != u"dashboard-balance")
            return;
        // A JSON object is taken out as a copy, so the changed info has to be put back into the
        // answer.
        QJsonObject info = data.value(u"info").toObject();
        info.insert(QStringLiteral("balance"), 1250);
        data.insert(QStringLiteral("info"), info);
        answer(1797537433863.0);
        readAgain();
        // The opposite check: a value the card does show must replace it, or the page would go on
        // showing the old balance.
        QTRY_VERIFY(shown->content() && shown->content() != card.data());
        auto *value = shown->content()->findChild<DezText *>(QStringLiteral("dashboard-balance-value"));
        QVERIFY(value && value->text().contains(QStringLiteral("1,250")));
    }

    void anUnreadyAccountSeesItsNextStep()
    {
        PageFixture x;
        NativePageParts parts;
        // The account is there but not connected, which is enough to hold the dashboard back.
        parts.selectedAccount = [](DezStore *) { return QJsonObject{{QStringLiteral("connected"), 0}}; };
        setNativePageParts(parts);
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::dashboard, false, true);
        QTRY_VERIFY(x.child<QWidget>(QStringLiteral("dashboard-next")));
        // The next step takes the place of the balance card; the two are not shown together.
        QVERIFY(!x.child<QWidget>(QStringLiteral("dashboard-balance")));
        QVERIFY(x.hasText(QStringLiteral("Kelvaro Dez"))); // a page of its own keeps its heading
    }

    void thePickerListsApprovedAccountsAndHandsOnTheChoice()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        // The page is opened outside the shell, the case in which it brings its own picker.
        x.open(DezPage::positions, false, true);
        QComboBox *picker = nullptr;
        // The picker's object name carries the account in use, so finding it also shows that acc-1
        // is the current one.
        QTRY_VERIFY((picker = x.child<QComboBox>(QStringLiteral("account-picker:acc-1"))));
        QStringList entries;
        for (int i = 0; i < picker->count(); ++i)
            entries << picker->itemText(i);
        // The pending acc-3 is left out, and an entry without an account comes first.
        QCOMPARE(entries, (QStringList{QStringLiteral("Selected Dez account"), QStringLiteral("Exness · 5001"), QStringLiteral("Exness · 5002")}));
        // That first entry takes index 0, so acc-1 stands at 1.
        QCOMPARE(picker->currentIndex(), 1);
        // The entry without an account hands its empty id on: the member's selected Dez account.
        x.page->chooseAccount(QString());
        QCOMPARE(x.f.store->accountId(), QString());
        x.page->chooseAccount(QStringLiteral("acc-2"));
        QCOMPARE(x.f.store->accountId(), QStringLiteral("acc-2"));
    }

    void inTheShellThePositionsPageHasNoPicker()
    {
        PageFixture x;
        x.f.signIn(QStringLiteral("acc-1"));
        x.open(DezPage::positions, true, true);
        QTRY_VERIFY(x.child<QWidget>(QStringLiteral("positions-risk")));
        // The same name the picker has outside the shell; the risk card awaited above shows that
        // the page has been built by now.
        QVERIFY(!x.child<QComboBox>(QStringLiteral("account-picker:acc-1")));
        QVERIFY(x.page->ticket()); // a member manages the book through the ticket
        QTRY_VERIFY(x.hasText(QStringLiteral("No exposure"))); // once the page has its data
        // Details show the drawdown; the ticket survives the redraw.
        NativeTradeTicket *ticket = x.page->ticket();
        x.child<QPushButton>(QStringLiteral("positions-risk-details"))->click();
        QTRY_VERIFY(x.page->riskDetails());
        // The value comes from the fixture's figures: (1000 - 950) / 1000.
        QTRY_VERIFY(x.hasText(QStringLiteral("5.0%")));
        // The ticket must be the same object after the redraw, since a new one would lose what the
        // member had entered.
        QCOMPARE(x.page->ticket(), ticket);
        QTest::mouseClick(x.child<QPushButton>(QStringLiteral("positions-open-terminal")), Qt::LeftButton);
        QCOMPARE(x.opened, QList<DezPage>{DezPage::terminal});
    }

    void theSampleListsItsPositions()
    {
        PageFixture x;
        // The sample is started without signing in, so the page has to get by without an account.
        x.f.store->startPreview();
        x.open(DezPage::positions, true, true);
        // Either outcome shows that the page has been filled; which of them appears depends on the
        // sample's data.
        QTRY_VERIFY(!x.page->findChildren<QWidget *>(QStringLiteral("position-row")).isEmpty()
                    || x.child<QWidget>(QStringLiteral("positions-empty")));
        // The sample has no ticket, so its positions cannot be managed from the page.
        QVERIFY(!x.page->ticket());
    }
};

// The test class is declared in a source file, so its moc output has to be included after it for
// the build to link.
DEZ_TEST_MAIN(NativePageTest)
#include "native_page_test.moc"
