/*
 * Checks the pill's labels, its presses and its waiting for a pause, against a server double whose
 * account answer each test can edit. The fixture prepares and signs in the account, open() shows
 * the pill, and read() waits until the first answer has arrived. The pause tests then cover a
 * confirmed, a refused and a lost pause, and look at both what was sent and what the pill still
 * waits for. Changes to the double's answer reach the pill at its next read.
 */
#include "kelvaro_workspace/ui/bots/tressane_power_pill.h"

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/bots/bot_power_switch.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kAccount = u"acc-1"_s;

// A signed-in member whose account has a saved paused Tressane configuration on the double.
struct Pill {
    // Order matters: the routes refer to f.server and to one another, and the pill, declared after
    // f, is destroyed before the store it points to.
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    DocumentRoutes documents{f.server};
    TressaneRoutes tressane{f.server, accounts, documents};
    std::unique_ptr<TressanePowerPill> pill;
    int opened = 0;

    explicit Pill(const std::function<void(QJsonObject &)> &edit = {})
    {
        accounts.sessionCookie.clear(); // the store signs its requests in its own way
        accounts.addAccount(kAccount, u"5001"_s, u"Kel-Live"_s);
        documents.set(u"preferences"_s, 4, TressaneRoutes::savedStrategy());
        tressane.addSettings(kAccount);
        // Applied before the sign-in, so the first answer the pill reads already carries the edit.
        if (edit)
            answer(edit);
        f.signIn(kAccount);
    }
    void answer(const std::function<void(QJsonObject &)> &edit)
    {
        // value() returns a copy, so the edited object has to be put back into the map to take
        // effect.
        QJsonObject a = accounts.tressane.value(kAccount);
        edit(a);
        accounts.tressane.insert(kAccount, a);
    }
    void open(bool selected)
    {
        pill = std::make_unique<TressanePowerPill>(f.store.get(), selected, [this] { ++opened; });
        pill->show();
    }
    // The status stays empty until the first answer is merged, so a non-empty one shows that a
    // read has finished.
    void read() const { QTRY_VERIFY(!pill->status().isEmpty()); }
    BotPowerSwitch *control() const { return pill->powerSwitch(); }
};

void enabled(QJsonObject &a)
{
    a.insert(u"enabled"_s, true);
    a.insert(u"pending"_s, false);
    a.insert(u"engineInstalled"_s, true);
    a.insert(u"strategy"_s, QJsonObject{{u"name"_s, u"Kelvaro Strategy Dez"_s}});
}
} // namespace

class TressanePowerPillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lifecycle object is shared by the whole process; without the reset, a state left by one
    // test would decide whether the next pill polls.
    void init() { AppLifecycle::instance().reset(); }

    void beforeTheFirstAnswer()
    {
        Pill x;
        x.open(true);
        // Compared straight after open() with no wait between, so this is the label of a pill with
        // an empty status.
        QCOMPARE(x.control()->label(), u"Set up"_s);
        QCOMPARE(x.control()->toolTip(), u"Save a paused Tressane For Life setup for this account"_s);
        Pill y;
        y.open(false);
        QCOMPARE(y.control()->label(), u"Select Bot"_s);
    }

    void pendingStartCannotBePressed()
    {
        // Pending with enabled false is a start under way. The same pending on a running Bot would
        // still leave the pause available.
        Pill x([](QJsonObject &a) {
            a.insert(u"pending"_s, true);
            a.insert(u"enabled"_s, false);
        });
        x.open(true);
        x.read();
        QCOMPARE(x.control()->label(), u"Confirming"_s);
        QVERIFY(x.control()->busy());
        QCOMPARE(x.control()->toolTip(), u"Waiting for this account’s Bot confirmation"_s);
        QVERIFY(!x.control()->isEnabled());
    }

    void stopPausesAtOnceAndWaitsForTheEngine()
    {
        Pill x(enabled);
        x.open(true);
        x.read();
        QCOMPARE(x.control()->label(), u"Stop"_s);
        QCOMPARE(x.control()->toolTip(), u"Pause new Kelvaro Strategy Dez entries"_s);
        // Noted before the click, because the status read afterwards already carries the higher
        // revision.
        const qint64 revision = x.pill->status().value(u"revision"_s).toInteger();
        x.control()->click();
        QTRY_COMPARE(x.tressane.actions.size(), 1);
        const QJsonObject sent = x.tressane.actions.first();
        QCOMPARE(sent.value(u"action"_s).toString(), u"pause"_s);
        // The server reads the four keys in their order.
        QList<LoggedRequest> posts = x.f.server.requests(u"/api/tressane"_s);
        // Reads use the same path, so the GET requests are dropped before the pause is counted.
        posts.removeIf([](const LoggedRequest &r) { return r.method != u"POST"; });
        QCOMPARE(posts.size(), 1);
        QCOMPARE(JsonKeyOrder::read(posts.first().body).keys(QString()),
                 (QStringList{u"action"_s, u"login"_s, u"server"_s, u"revision"_s}));
        QTRY_VERIFY(!x.pill->busy());
        // The double's engine reports the pause at once, so it is seen applied.
        QTRY_VERIFY(!x.pill->pendingPauseRevision());
        QVERIFY(!x.control()->on());
        // Still one: waiting for the confirmation reads the status but does not post again.
        QCOMPARE(x.tressane.actions.size(), 1);
        // The pill also puts what it learns into the store's resource, under a key made of
        // "tressane:" and the account id.
        QCOMPARE(x.f.store->resource(u"tressane:acc-1"_s)->data()->value(u"enabled"_s), QJsonValue(false));
        QVERIFY(x.pill->status().value(u"revision"_s).toInteger() > revision);
    }

    void aRefusedPauseCanBeSentAgain()
    {
        Pill x(enabled);
        x.open(true);
        x.read();
        // Another session moved the revision on: the server refuses the pause as stale.
        x.answer([](QJsonObject &a) { a.insert(u"revision"_s, a.value(u"revision"_s).toInteger() + 5); });
        // The pill still holds the old revision, as nothing has made it read since the edit, so
        // its pause goes out with a revision five behind the server's.
        x.control()->click();
        QTRY_VERIFY(!x.pill->message().isEmpty());
        QVERIFY(x.pill->message().startsWith(u"Pause is not confirmed. Refresh status; no automatic retry was sent. "_s));
        // Said in the window's message bar, which goes by itself.
        auto *note = x.pill->window()->findChild<BriefNotice *>();
        QVERIFY(note && note->showing());
        QCOMPARE(note->text(), x.pill->message());
        // The refusal has cleared the target at once, so the switch is back on "Stop" and can be
        // pressed without waiting for another read.
        QVERIFY(!x.pill->pendingPauseRevision());
        QCOMPARE(x.control()->label(), u"Stop"_s);
        QVERIFY(x.control()->isEnabled());
    }

    // A pause whose answer was lost keeps "Confirming" past the twenty quick reads, until a read
    // shows the pause.
    void aLostPauseKeepsConfirmingPastTheFastReads()
    {
        Pill x(enabled);
        x.open(true);
        x.read();
        // This single reply stands in for the normal handling of the pause, so the double records
        // no action. A 503 leaves open whether the pause took effect.
        x.f.server.routeOnce(u"POST"_s, u"/api/tressane"_s,
                             DoubleReply::json(QJsonObject{{u"error"_s, u"Service unavailable"_s}}, 503).date(deviceNow()));
        x.control()->click();
        QTRY_VERIFY(!x.pill->busy() && !x.pill->message().isEmpty());
        QVERIFY(x.pill->pendingPauseRevision().has_value());
        // Calling schedule() by hand uses up the quick reads without waiting a second for each.
        // pause() has already started one of the twenty, so at most 19 more stay at 1000 ms before
        // the interval turns to 30000; the bound of 25 just stops a runaway loop.
        for (int fast = 0; fast < 25 && x.pill->pollInterval() == std::optional<int>(1000); ++fast)
            x.pill->schedule();
        QCOMPARE(x.pill->pollInterval(), std::optional<int>(30000));
        QVERIFY(x.pill->pendingPauseRevision().has_value());
        QCOMPARE(x.control()->label(), u"Confirming"_s);
        QVERIFY(!x.control()->isEnabled());
        QVERIFY(x.tressane.actions.isEmpty()); // nothing was sent again by itself

        x.answer([](QJsonObject &a) {
            // One above the revision the pill sent is exactly the target it waits for. The nested
            // status carries the same number with entries off, as a confirmed pause does.
            const qint64 next = a.value(u"revision"_s).toInteger() + 1;
            a.insert(u"revision"_s, next);
            a.insert(u"enabled"_s, false);
            a.insert(u"status"_s, QJsonObject{{u"revision"_s, next}, {u"entriesEnabled"_s, false}});
        });
        // Run by hand, so the test does not sit through the 30 second interval.
        runTask(x.pill->load());
        QVERIFY(!x.pill->pendingPauseRevision());
        QVERIFY(x.control()->label() != u"Confirming"_s);
        QVERIFY(x.control()->isEnabled());
    }

    void aPausedPillNotSelectedOpensTheDisplayedBot()
    {
        Pill x;
        x.open(false);
        x.read();
        // Without a review host around it, the press falls through to the callback given by
        // open(), which counts the call.
        runTask(x.pill->press());
        QCOMPARE(x.opened, 1);
        QVERIFY(x.tressane.actions.isEmpty());
    }
};

DEZ_TEST_MAIN(TressanePowerPillTest)
#include "tressane_power_pill_test.moc"
