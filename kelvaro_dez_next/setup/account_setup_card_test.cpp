/*
 * Runs the card in a real window over a store and a server double, and looks at what it shows,
 * what it sends and when it would poll next. CardFixture sets the reply, shows the card and waits
 * for reads to settle; widgets are then found by object name. Polls are set off by raising the
 * timer's signal by hand, so no test waits out an interval. Journey parsing is tested by itself
 * from a table.
 */
#include "kelvaro_dez_next/setup/account_setup_card.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kGet = QStringLiteral("GET");
const QString kSetup = QStringLiteral("/api/accounts/setup");

// Builds a usual answer: 3 of 6 steps, a poll of 10 seconds, one finished and one current step,
// and an action. Entries in more replace whole fields, so a changed "action" or "steps" is not
// merged with the one here.
QJsonObject journey(const QString &state, const QJsonObject &more = {})
{
    QJsonObject j{{QStringLiteral("state"), state},
                  {QStringLiteral("title"), QStringLiteral("Connect MT5")},
                  {QStringLiteral("detail"), QStringLiteral("Enter the MT5 password once.")},
                  {QStringLiteral("completed"), 3},
                  {QStringLiteral("total"), 6},
                  {QStringLiteral("pollAfter"), 10},
                  {QStringLiteral("steps"), QJsonArray{QJsonObject{{QStringLiteral("label"), QStringLiteral("Approved")},
                                                                   {QStringLiteral("state"), QStringLiteral("complete")}},
                                                       QJsonObject{{QStringLiteral("label"), QStringLiteral("Connect")},
                                                                   {QStringLiteral("state"), QStringLiteral("current")}}}},
                  {QStringLiteral("action"), QJsonObject{{QStringLiteral("label"), QStringLiteral("Connect MT5")},
                                                         {QStringLiteral("href"), QStringLiteral("/app/automation")}}}};
    for (auto it = more.begin(); it != more.end(); ++it)
        j.insert(it.key(), it.value());
    return QJsonObject{{QStringLiteral("journey"), j}};
}

// Comparing the result with a list of one text also shows that no second label of that name was
// left behind by a redraw.
QStringList texts(const QWidget &card, const QString &key)
{
    QStringList out;
    for (const DezText *t : card.findChildren<DezText *>(key))
        out.append(t->text());
    return out;
}

// A signed-in store on account a1 over the server double, and a card in a window.
struct CardFixture {
    // The order matters: members are destroyed from the last to the first, so the card goes before
    // the store it uses, and the folders go last.
    TempFolders folders;
    StoreFixture s;
    QList<QString> opened;
    int completions = 0;
    std::unique_ptr<AccountSetupCard> card;

    CardFixture() { s.signIn(QStringLiteral("a1")); }
    // The lifecycle object is shared by the whole process. Without the reset, a test that sent the
    // application to the background would leave it there for the next one.
    ~CardFixture() { AppLifecycle::instance().reset(); }

    // Can be called again in the middle of a test: the next read then gets the new body and
    // status.
    void answer(const QJsonObject &body, int status = 200)
    {
        s.server.route(kGet, kSetup, DoubleReply::json(body, status));
    }
    // Also makes a second card on the same store once the first is gone, which is how the tests
    // imitate a host that builds its page anew.
    void show(bool compact = false)
    {
        AccountSetupCard::Settings settings;
        settings.onOpen = [this](const QString &path) { opened.append(path); };
        settings.compact = compact;
        settings.onComplete = [this] { ++completions; };
        card = std::make_unique<AccountSetupCard>(s.store.get(), settings);
        card->resize(700, 600);
        card->show();
    }
    bool readsSettle(int reads)
    {
        // Both halves are needed. The card is not loading before its first read has begun, and the
        // count alone is reached while the answer is still on its way.
        return spinUntil([&] { return s.sent(kSetup) >= reads && !card->loading(); });
    }
};

} // namespace

class AccountSetupCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void journeyIsReadTolerantly_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("count");
        QTest::addColumn<double>("progress");
        QTest::addColumn<int>("poll");
        QTest::addColumn<QString>("title");
        const auto j = [](QJsonObject o) { return QJsonObject{{QStringLiteral("journey"), o}}; };
        // The count line prints the numbers as given, while a total of 0 makes the progress 0
        // instead of dividing. The missing title reads as a dash.
        QTest::newRow("total 0") << j({{"completed", 2}, {"total", 0}}) << "2 of 0 steps confirmed" << 0.0 << 30 << "—";
        QTest::newRow("nothing given") << j({{"title", "T"}}) << "0 of 6 steps confirmed" << 0.0 << 30 << "T";
        // 7.9 is cut to 7, and 7 of 6 is held at a progress of 1.0.
        QTest::newRow("truncated, over the total") << j({{"completed", 7.9}, {"total", 6}}) << "7 of 6 steps confirmed"
                                                   << 1.0 << 30 << "—";
        QTest::newRow("no journey: the answer itself") << QJsonObject{{"title", "Root"}, {"completed", 3}}
                                                       << "3 of 6 steps confirmed" << 0.5 << 30 << "Root";
        // The title comes from the top level, which shows that an empty journey object does not
        // hide the fields around it.
        QTest::newRow("empty journey counts as missing")
            << QJsonObject{{"journey", QJsonObject()}, {"title", "Root"}} << "0 of 6 steps confirmed" << 0.0 << 30 << "Root";
        // Below the lower limit, so 2 is raised to 5; the next row brings 600 down to 60.
        QTest::newRow("poll 2") << j({{"pollAfter", 2}}) << "0 of 6 steps confirmed" << 0.0 << 5 << "—";
        QTest::newRow("poll 600") << j({{"pollAfter", 600}}) << "0 of 6 steps confirmed" << 0.0 << 60 << "—";
        // The text "10" is not taken for a number, so the usual 30 seconds apply.
        QTest::newRow("poll as text") << j({{"pollAfter", "10"}}) << "0 of 6 steps confirmed" << 0.0 << 30 << "—";
        // The journey has no pollAfter of its own, so the outer one counts, with 12.7 cut to 12.
        QTest::newRow("poll from the top level") << QJsonObject{{"journey", QJsonObject{{"title", "T"}}}, {"pollAfter", 12.7}}
                                                 << "0 of 6 steps confirmed" << 0.0 << 12 << "T";
    }
    void journeyIsReadTolerantly()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QString, count);
        QFETCH(double, progress);
        QFETCH(int, poll);
        QFETCH(QString, title);
        const SetupJourney journey = SetupJourney::read(answer);
        QCOMPARE(journey.countLine(), count);
        QCOMPARE(journey.progress(), progress);
        QCOMPARE(journey.pollSeconds, poll);
        QCOMPARE(journey.title, title);
    }

    void actionNeedsAnAddress_data()
    {
        QTest::addColumn<QJsonObject>("action");
        QTest::addColumn<bool>("shown");
        QTest::newRow("label and href") << QJsonObject{{"label", "Pay"}, {"href", "/app/billing"}} << true;
        QTest::newRow("label without href") << QJsonObject{{"label", "Pay"}} << false;
        // An empty address is treated like a missing one, because a button for it would have
        // nothing to open.
        QTest::newRow("empty href") << QJsonObject{{"label", "Pay"}, {"href", ""}} << false;
        QTest::newRow("empty object") << QJsonObject() << false;
    }
    void actionNeedsAnAddress()
    {
        QFETCH(QJsonObject, action);
        QFETCH(bool, shown);
        CardFixture f;
        f.answer(journey(QStringLiteral("required"), {{QStringLiteral("action"), action}}));
        f.show();
        QVERIFY(f.readsSettle(1));
        auto *button = f.card->findChild<QPushButton *>(QStringLiteral("setup-action"));
        // Without an address there must be no button at all, not a disabled one, so the rest of
        // the test has nothing to click.
        QCOMPARE(bool(button), shown);
        if (!button)
            return;
        QTest::mouseClick(button, Qt::LeftButton);
        // The card goes nowhere itself: the click hands the path to onOpen, once.
        QCOMPARE(f.opened, QStringList{QStringLiteral("/app/billing")});
    }

    void readsPollAndShowTheProgress()
    {
        CardFixture f;
        f.answer(journey(QStringLiteral("required")));
        f.show();
        // Can be seen right after showing, since the first read waits for a later turn of the
        // event loop and this account has no kept data.
        QVERIFY(f.card->findChild<QWidget *>(QStringLiteral("setup-read-skeleton")));
        QVERIFY(f.readsSettle(1));
        QCOMPARE(f.s.server.requests(kSetup).first().header("x-dez-account-id"), QByteArray("a1"));
        QCOMPARE(texts(*f.card, QStringLiteral("setup-title")), QStringList{QStringLiteral("Connect MT5")});
        QCOMPARE(texts(*f.card, QStringLiteral("setup-count")), QStringList{QStringLiteral("3 of 6 steps confirmed")});
        auto *bar = f.card->findChild<QProgressBar *>(QStringLiteral("setup-progress"));
        // 3 of 6 on the bar's scale of 1000.
        QCOMPARE(bar->value(), 500);
        QCOMPARE(bar->accessibleName(), QStringLiteral("Trading workspace setup"));
        QVERIFY(f.card->timer().isActive());
        QCOMPARE(f.card->timer().interval(), 10000);
        // Raising the signal runs the connected refresh at once instead of after 10 seconds. The
        // cast is needed because the card hands out its timer as const.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(f.readsSettle(2));
        // Two answers came in, but neither was complete, so the host was not told anything.
        QCOMPARE(f.completions, 0);
    }

    void aPollWithTheSameAnswerKeepsTheCard_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("compact");
        QTest::newRow("a step to take") << QStringLiteral("required") << false;
        QTest::newRow("complete, on the dashboard") << QStringLiteral("complete") << true;
    }
    // The card reads its progress every few seconds: an answer like the last leaves every widget.
    void aPollWithTheSameAnswerKeepsTheCard()
    {
        QFETCH(QString, state);
        QFETCH(bool, compact);
        CardFixture f;
        // Each answer carries the server's clock.
        const auto answer = [&f](QJsonObject body, qint64 serverTime) {
            body.insert(QStringLiteral("serverTime"), serverTime);
            f.answer(body);
        };
        answer(journey(state), 1797537344246);
        f.show(compact);
        QVERIFY(f.readsSettle(1));
        // The reply now differs in serverTime alone, which rebuild() leaves out of its comparison.
        answer(journey(state), 1797537354246);
        // A QPointer turns null when its widget is deleted, so these tell surviving widgets from
        // new ones that look the same.
        QList<QPointer<QWidget>> shown;
        for (QWidget *w : f.card->findChildren<QWidget *>())
            shown.append(w);
        QVERIFY(!shown.isEmpty());
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(f.readsSettle(2));
        // Carries out any pending deleteLater() first. Otherwise a widget already given up would
        // still count as alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const QPointer<QWidget> &w : shown)
            QVERIFY(w);
        // Another answer shows itself.
        if (compact)
            return;
        // Shows that the check above means something: one changed field does get through to the
        // screen. The finished compact card has no count label, so it has left the test by now.
        answer(journey(state, QJsonObject{{QStringLiteral("completed"), 4}}), 1797537364246);
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(f.readsSettle(3));
        QCOMPARE(texts(*f.card, QStringLiteral("setup-count")), QStringList{QStringLiteral("4 of 6 steps confirmed")});
    }

    void compactCompleteShowsNothingAndKeepsPolling()
    {
        CardFixture f;
        f.answer(journey(QStringLiteral("complete")));
        f.show(true);
        QVERIFY(f.readsSettle(1));
        // The host hears of completion at the first read and again at the second, since onComplete
        // follows each complete answer.
        QCOMPARE(f.completions, 1);
        QVERIFY(f.card->findChildren<DezText *>().isEmpty());
        // A finished set-up is still polled, so a later change on the server would show.
        QVERIFY(f.card->timer().isActive());
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(f.readsSettle(2));
        QCOMPARE(f.completions, 2);
    }

    // The open state of "View verified setup steps" is remembered, so a card the host
    // creates anew on its next build opens as the member left it.
    void theVerifiedStepsStayOpenForTheNextCard()
    {
        CardFixture f;
        f.answer(journey(QStringLiteral("complete")));
        f.show();
        QVERIFY(f.readsSettle(1));
        // The toggle belongs to the desktop layout of a finished journey, so finding it also
        // confirms which body was built.
        auto *toggle = f.card->findChild<QPushButton *>(QStringLiteral("setup-evidence-toggle"));
        QVERIFY(toggle);
        auto *steps = f.card->findChild<QWidget *>(QStringLiteral("setup-steps"));
        QVERIFY(steps);
        QVERIFY(!steps->isVisible());
        toggle->click();
        QVERIFY(steps->isVisible());

        // The first card is destroyed while the store lives on in the fixture. The open state is a
        // property of the store, so the next card can pick it up.
        f.card.reset();
        f.show();
        // Waits for the toggle and not for a read count: the second card starts from the kept
        // complete answer and need not send anything.
        QVERIFY(spinUntil([&] { return f.card->findChild<QPushButton *>(QStringLiteral("setup-evidence-toggle")) != nullptr; }));
        auto *again = f.card->findChild<QWidget *>(QStringLiteral("setup-steps"));
        QVERIFY(again);
        QVERIFY(again->isVisible());

        // Closed again, the next card starts closed.
        f.card->findChild<QPushButton *>(QStringLiteral("setup-evidence-toggle"))->click();
        f.card.reset();
        f.show();
        QVERIFY(spinUntil([&] { return f.card->findChild<QPushButton *>(QStringLiteral("setup-evidence-toggle")) != nullptr; }));
        QVERIFY(!f.card->findChild<QWidget *>(QStringLiteral("setup-steps"))->isVisible());
    }

    void failuresKeepOrDropTheProgress_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("kept");
        // 500 says nothing about the progress shown so far, while 403 and 409 are among the
        // statuses that make refresh() drop it.
        QTest::newRow("500 keeps it") << 500 << true;
        QTest::newRow("403 drops it") << 403 << false;
        QTest::newRow("409 drops it") << 409 << false;
    }
    void failuresKeepOrDropTheProgress()
    {
        QFETCH(int, status);
        QFETCH(bool, kept);
        CardFixture f;
        f.answer(journey(QStringLiteral("required")));
        f.show();
        QVERIFY(f.readsSettle(1));
        f.answer(QJsonObject{{QStringLiteral("error"), QStringLiteral("Setup status is unavailable.")}}, status);
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(f.readsSettle(2));
        QVERIFY(f.card->error());
        // Taken from the card, so the test checks where the sentence appears and does not depend
        // on how the store words it.
        const QString sentence = *f.card->error();
        QCOMPARE(bool(f.card->data()), kept);
        if (kept) {
            QCOMPARE(texts(*f.card, QStringLiteral("setup-error")), QStringList{sentence + AccountSetupCard::kStillShown});
            QCOMPARE(texts(*f.card, QStringLiteral("setup-title")), QStringList{QStringLiteral("Connect MT5")});
            // The kept answer goes on setting the pace, here its pollAfter of 10.
            QCOMPARE(f.card->timer().interval(), 10000);
        } else {
            QCOMPARE(texts(*f.card, QStringLiteral("setup-error")), QStringList{sentence});
            auto *retry = f.card->findChild<QPushButton *>(QStringLiteral("setup-retry"));
            QVERIFY(retry);
            QCOMPARE(retry->text(), QStringLiteral("Retry setup status"));
            // With the data dropped there is no pollAfter to go by, so the next try comes after 30
            // seconds.
            QCOMPARE(f.card->timer().interval(), 30000);
            // The server works again before the click, so data on the card afterwards can only
            // come from the retry.
            f.answer(journey(QStringLiteral("required")));
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY(f.readsSettle(3));
            QVERIFY(f.card->data());
        }
    }

    void anAccountSwitchDropsTheOldAnswer()
    {
        CardFixture f;
        // Puts an answer for a2 into the store before the card exists, under the same key that the
        // card looks up when the account changes.
        f.s.store->updateResource(AccountSetupCard::resourceKey(QStringLiteral("a2")),
                                  journey(QStringLiteral("required"), {{QStringLiteral("title"), QStringLiteral("Cached a2")}}));
        // The reply for a1 is held back so that the account can be switched while its read is
        // under way. The header tells which account a read is for.
        f.s.server.route(kGet, kSetup, [](const LoggedRequest &r) {
            if (r.header("x-dez-account-id") == "a1")
                return DoubleReply::json(journey(QStringLiteral("required"), {{QStringLiteral("title"), QStringLiteral("Old a1")}}))
                    .held();
            return DoubleReply::json(journey(QStringLiteral("required"), {{QStringLiteral("title"), QStringLiteral("Fresh a2")}}));
        });
        f.show();
        QVERIFY(spinUntil([&] { return f.s.server.heldCount() == 1; }));
        // The switch redraws the card at once, but its own refresh is turned away because the read
        // for a1 is still loading.
        f.s.store->setAccount(QStringLiteral("a2"));
        // The new account's cached view shows at once.
        QCOMPARE(texts(*f.card, QStringLiteral("setup-title")), QStringList{QStringLiteral("Cached a2")});
        f.s.server.releaseAll();
        QVERIFY(spinUntil([&] { return !f.card->loading() && f.card->timer().isActive(); }));
        // The late a1 answer belongs to another account and is thrown away. The read that follows
        // is not forced, so the freshly stored view of a2 still stands.
        QCOMPARE(texts(*f.card, QStringLiteral("setup-title")), QStringList{QStringLiteral("Cached a2")});
        QVERIFY(!f.card->error());
        // The timer forces its read, so this time the server's answer for a2 replaces the stored
        // one.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&f.card->timer()), "timeout");
        QVERIFY(spinUntil([&] { return texts(*f.card, QStringLiteral("setup-title")) == QStringList{QStringLiteral("Fresh a2")}; }));
    }

    void readsOnlyWhileTheApplicationIsInFront()
    {
        CardFixture f;
        f.answer(journey(QStringLiteral("required")));
        f.show();
        QVERIFY(f.readsSettle(1));
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        // Leaving the front stops the timer directly, before any refresh has been asked for.
        QVERIFY(!f.card->timer().isActive());
        // Even a forced refresh must not read while the application is hidden. It arms the 30
        // second check instead, which the interval below confirms.
        QMetaObject::invokeMethod(f.card.get(), [&] { startDetached(f.card->refresh(true)); });
        QVERIFY(f.s.laterReadAnswered()); // a read the refresh had sent has reached the double
        QCOMPARE(f.s.sent(kSetup), 1);
        QCOMPARE(f.card->timer().interval(), 30000); // the check timer
        // Coming back reads at once and does not wait for the check timer.
        AppLifecycle::instance().notify(AppLifecycleState::resumed);
        QVERIFY(f.readsSettle(2));
    }

    void sampleWorkspaceReadsNothing()
    {
        TempFolders folders;
        StoreFixture s;
        s.store->startPreview();
        // Default settings leave the card active, so the preview store is the one thing that keeps
        // it from reading.
        AccountSetupCard card(s.store.get(), {});
        card.show();
        QCoreApplication::sendPostedEvents(); // a read asked on showing would have started now
        QCOMPARE(s.sent(kSetup), 0);
        QVERIFY(!card.timer().isActive());
        // With nothing read and nothing kept, the card stays on its placeholder and shows no
        // error.
        QVERIFY(card.findChild<QWidget *>(QStringLiteral("setup-read-skeleton")));
    }
};

DEZ_TEST_MAIN(AccountSetupCardTest)
#include "account_setup_card_test.moc"
