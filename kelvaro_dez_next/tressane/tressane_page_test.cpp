/*
 * Drives a real TressanePage against the fixture's server double and checks what a member would
 * see: fields, texts, buttons, messages and the requests that reach the server. Each test starts
 * with a new fixture, sets the answers it needs, opens the page, then presses buttons by object
 * name and waits until the page is no longer busy. The order matters, because an answer must be
 * changed before the step that reads it: before opening for the first load, or between edit and
 * review for a change the review has to notice. The page borrows the fixture's client, so the page
 * goes first at the end of a test.
 */
#include "kelvaro_dez_next/tressane/tressane_page.h"

#include "kelvaro_dez_next/tressane/control_panel.h"
#include "kelvaro_dez_next/tressane/signal_test_page.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "testing/announcements.h"
#include "testing/automation_fixture.h"
#include "testing/rebuild_keeps.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

class TressanePageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    // Declared after the fixture, so even default destruction removes the page before the client
    // it points to.
    std::unique_ptr<TressanePage> page;
    int backs = 0;

    // The page starts out busy and does its first read without a call to load() here. Waiting for
    // busy to clear therefore means that settings, or a failure message, are in place before the
    // test goes on.
    void open()
    {
        page = std::make_unique<TressanePage>(*f->control, f->session, f->catalog, f->account(), [this] { ++backs; });
        // 1200 is above the page's kWideFrom of 1000; the rebuild test later goes down to 700 to
        // be below it.
        page->resize(1200, 1000);
        page->show();
        QTRY_VERIFY(!page->busy());
    }
    // A first set-up: no saved configuration, and the broker symbol answer given.
    void openFirstSetUp(const QJsonObject &symbols)
    {
        // Taking the configuration out of the account answer is what makes this a first set-up. It
        // has to happen before open(), which triggers the read.
        f->editAnswer([](QJsonObject &a) { a.remove(QStringLiteral("configuration")); });
        QJsonObject answer = symbols;
        // The check time and the reply's date both come from the fixture's clock, so the list's
        // age does not depend on the machine's time.
        answer.insert(QStringLiteral("checkedAt"), f->clock.nowMillis());
        answer.insert(QStringLiteral("stale"), false);
        // A test that gives no full symbol list gets its candidates as that list: for GOLD alone,
        // both arrays hold the one entry named GOLD.
        if (!answer.contains(u"symbols"))
            answer.insert(QStringLiteral("symbols"), answer.value(u"candidates"));
        // The answer is captured by value because the server keeps the handler after this function
        // returns. The date is read from the clock at each request.
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/broker-symbols"),
                        [answer, this](const LoggedRequest &) { return DoubleReply::json(answer).date(f->clock.now()); });
        open();
        QVERIFY(page->settings());
    }
    // Looks the button up anew on each call, since a rebuild can replace the page's body and leave
    // an older pointer dangling. Null when there is no body or no such button.
    QPushButton *pushButton(const char *name) const
    {
        return page->content() ? page->content()->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    }
    // Fails with the button's name when it is absent or disabled. The pointer is not used after
    // the click, because the click may rebuild the body; a click that starts no request passes the
    // wait at once.
    void press(const char *name)
    {
        QPushButton *pressed = pushButton(name);
        QVERIFY2(pressed && pressed->isEnabled(), name);
        pressed->click();
        QTRY_VERIFY(!page->busy());
    }
    // Collects the text of each DezText in the body, hidden ones included, so a match proves the
    // text was built, not that it is on screen.
    QStringList texts() const
    {
        QStringList out;
        for (const DezText *shown : page->content()->findChildren<DezText *>())
            out << shown->text();
        return out;
    }
    // Takes a page with a saved configuration to an open review. The risk of 0.75 is the mark that
    // later checks look for in the summary, the draft and the saved request. If no draft appears,
    // the failure prints the page's own message.
    void reviewEdited()
    {
        press("tressane-edit");
        QVERIFY(page->editing());
        page->field(QStringLiteral("risk"))->setText(QStringLiteral("0.75"));
        press("tressane-review");
        QVERIFY2(page->draft(), qPrintable(page->message().value_or(QString())));
    }
    // Builds the part of the broker answer that differs between rows; openFirstSetUp adds the
    // time, the stale flag and the symbol list. A call with GOLD in both lists gives one candidate
    // object named GOLD and a selectedSymbols array holding the string GOLD.
    static QJsonObject candidates(const QStringList &names, const QStringList &selected = {})
    {
        QJsonArray list;
        for (const QString &name : names)
            list.append(QJsonObject{{QStringLiteral("name"), name}});
        return QJsonObject{{QStringLiteral("candidates"), list},
                           {QStringLiteral("selectedSymbols"), QJsonArray::fromStringList(selected)}};
    }

private Q_SLOTS:
    void init()
    {
        // The lifecycle object is shared by the whole process, so it is reset on both sides of a
        // test to keep one test's state out of the next.
        AppLifecycle::instance().reset();
        backs = 0;
        f = std::make_unique<AutomationFixture>();
        // A failure in init() makes Qt Test skip the test function, so no test runs against a
        // server that did not start.
        QVERIFY(f->started);
    }
    void cleanup()
    {
        // The page holds a pointer to the fixture's control client, so it must be gone before the
        // fixture is.
        page.reset();
        f.reset();
        AppLifecycle::instance().reset();
    }

    void aFirstSetUpPrefillsTheSymbolFromTheBrokerList_data()
    {
        QTest::addColumn<QJsonObject>("symbols");
        QTest::addColumn<QString>("prefilled");
        QTest::addColumn<bool>("dropDown");
        QJsonObject mapped = candidates({QStringLiteral("XAUUSD"), QStringLiteral("XAUUSD.m")});
        mapped.insert(QStringLiteral("mapped"), QStringLiteral("XAUUSD.m"));
        // Two candidates would be ambiguous, but the mapped name settles it. The drop-down is
        // still offered.
        QTest::newRow("the instrument's mapped contract") << mapped << QStringLiteral("XAUUSD.m") << true;
        QTest::newRow("two candidates: a choice, no guess")
            << candidates({QStringLiteral("XAUUSD"), QStringLiteral("XAUUSD.m")}) << QString() << true;
        // Without a mapping, the one candidate that is also in selectedSymbols is taken.
        QTest::newRow("two candidates, one listed")
            << candidates({QStringLiteral("XAUUSD"), QStringLiteral("XAUUSD.m")}, {QStringLiteral("XAUUSD.m")})
            << QStringLiteral("XAUUSD.m") << true;
        QTest::newRow("one listed candidate")
            << candidates({QStringLiteral("GOLD")}, {QStringLiteral("GOLD")}) << QStringLiteral("GOLD") << false;
        // Being the sole candidate is not enough: GOLD is filled in when it is also selected, as
        // in the row above, and left empty here. With one candidate there is nothing to choose, so
        // the drop-down stays hidden.
        QTest::newRow("one candidate not listed") << candidates({QStringLiteral("GOLD")}) << QString() << false;
    }
    void aFirstSetUpPrefillsTheSymbolFromTheBrokerList()
    {
        QFETCH(QJsonObject, symbols);
        QFETCH(QString, prefilled);
        QFETCH(bool, dropDown);
        openFirstSetUp(symbols);
        QCOMPARE(page->field(QStringLiteral("symbol"))->text(), prefilled);
        QCOMPARE(!page->symbolChoice()->isHidden(), dropDown);
        // The editor's first values without a configuration.
        QCOMPARE(page->field(QStringLiteral("risk"))->text(), QStringLiteral("1"));
        QCOMPARE(page->field(QStringLiteral("spread"))->text(), QStringLiteral("500"));
        QCOMPARE(page->field(QStringLiteral("deviation"))->text(), QStringLiteral("20"));
        QCOMPARE(page->field(QStringLiteral("drift"))->text(), QStringLiteral("0.25"));
        QCOMPARE(page->field(QStringLiteral("commission"))->text(), QStringLiteral("0"));
        // The control panel needs a saved configuration, which a first set-up lacks.
        QVERIFY(!page->controlPanel());
    }

    // The symbol list is a help, not a condition: after a 503 the list stays unset, no message is
    // shown, the drop-down is hidden and the review button still works with a typed symbol.
    void aBrokerListThatFailsLeavesThePageUsable()
    {
        f->editAnswer([](QJsonObject &a) { a.remove(QStringLiteral("configuration")); });
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/broker-symbols"), [](const LoggedRequest &) {
            return DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("down")}}, 503);
        });
        open();
        QVERIFY(page->settings());
        QCOMPARE(page->symbols(), std::nullopt);
        QCOMPARE(page->message(), std::nullopt);
        QVERIFY(page->symbolChoice()->isHidden());
        QVERIFY(pushButton("tressane-review")->isEnabled());
    }

    // The mode column sets the risk unit, which matters for the risk rows; the other rows carry
    // percent just to fill the column.
    void fieldChecks_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("symbol with a space") << QStringLiteral("symbol") << QStringLiteral("percent") << QStringLiteral("XAU USD") << QStringLiteral("Enter the exact broker symbol.");
        // Spaces around the name are accepted, while the space inside XAU USD in the row above is
        // refused.
        QTest::newRow("symbol with its suffix") << QStringLiteral("symbol") << QStringLiteral("percent") << QStringLiteral(" XAUUSD.m ") << QStringLiteral("");
        // 20.5 lies within 0 to 1000, so it is the whole-number rule that refuses it.
        QTest::newRow("deviation 20.5") << QStringLiteral("deviation") << QStringLiteral("percent") << QStringLiteral("20.5")
                                        << QStringLiteral("Enter a whole number from 0.0 to 1000.0.");
        QTest::newRow("deviation 20") << QStringLiteral("deviation") << QStringLiteral("percent") << QStringLiteral("20") << QStringLiteral("");
        QTest::newRow("risk 11 %") << QStringLiteral("risk") << QStringLiteral("percent") << QStringLiteral("11") << QStringLiteral("Enter a number from 0.01 to 10.0.");
        // The same 11 that is over the 10.0 limit in percent is well inside the cash limit of
        // 100000000.
        QTest::newRow("risk 11 in cash") << QStringLiteral("risk") << QStringLiteral("amount") << QStringLiteral("11") << QStringLiteral("");
        QTest::newRow("risk too much cash") << QStringLiteral("risk") << QStringLiteral("amount") << QStringLiteral("100000001")
                                            << QStringLiteral("Enter a number from 0.01 to 100000000.0.");
        QTest::newRow("spread 0") << QStringLiteral("spread") << QStringLiteral("percent") << QStringLiteral("0") << QStringLiteral("Enter a number from 1.0 to 100000.0.");
        QTest::newRow("drift 1.5") << QStringLiteral("drift") << QStringLiteral("percent") << QStringLiteral("1.5") << QStringLiteral("Enter a number from 0.01 to 1.0.");
        QTest::newRow("commission not a number") << QStringLiteral("commission") << QStringLiteral("percent") << QStringLiteral("seven")
                                                 << QStringLiteral("Enter a number from 0.0 to 1000.0.");
        // Qt's number parsing accepts inf as a valid double, so a check for parse failure alone
        // would let it through; the range has to catch it.
        QTest::newRow("commission infinite") << QStringLiteral("commission") << QStringLiteral("percent") << QStringLiteral("inf") << QStringLiteral("Enter a number from 0.0 to 1000.0.");
    }
    void fieldChecks()
    {
        QFETCH(QString, key);
        QFETCH(QString, mode);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        open();
        // The unit must be set before the check, because fieldError judges the text under the
        // page's current units. The text is passed in directly and never typed into the field.
        page->setRiskMode(mode);
        QCOMPARE(page->fieldError(key, typed), message);
    }

    void switchingTheRiskUnitKeepsTheTypedValue()
    {
        open();
        page->edit();
        page->field(QStringLiteral("risk"))->setText(QStringLiteral("250"));
        auto *unit = page->content()->findChild<QComboBox *>(QStringLiteral("tressane-risk-mode"));
        QVERIFY(unit);
        // Setting the index from code does not emit activated, which Qt sends for a user's choice,
        // so the next line emits it by hand.
        unit->setCurrentIndex(1);
        Q_EMIT unit->activated(1);
        QCOMPARE(page->riskMode(), QStringLiteral("amount"));
        QCOMPARE(page->field(QStringLiteral("risk"))->text(), QStringLiteral("250"));
        QVERIFY(texts().contains(QStringLiteral("Risk · USD")));
        // 250 would break the 10.0 limit in percent; passing here shows that the range moved to
        // cash together with the label.
        QCOMPARE(page->fieldError(QStringLiteral("risk"), QStringLiteral("250")), QString());
    }

    void aReviewedDraftIsSavedPausedAndProven()
    {
        open();
        QVERIFY(page->controlPanel());
        QCOMPARE(page->field(QStringLiteral("symbol"))->text(), QStringLiteral("XAUUSD.m"));
        QCOMPARE(page->dailyLossMode(), QStringLiteral("percent"));
        reviewEdited();
        QVERIFY(!page->controlPanel());
        QVERIFY(page->expiryTimer().isActive());
        QVERIFY(texts().contains(QStringLiteral("0.75 % of balance")));
        QVERIFY(texts().contains(QStringLiteral("20 broker points")));
        // A fresh review is not enough to save: the button stays disabled until the consent box is
        // ticked.
        QVERIFY(!pushButton("tressane-save")->isEnabled());
        page->content()->findChild<QCheckBox *>(QStringLiteral("tressane-consent"))->click();
        // The control panel's first read waits at the double, so the saved card is read before it goes.
        bool holdPanel = true;
        // Installed before the save, since the panel starts reading once it is built. The exchange
        // returns true once and false afterwards, so the first request is held and later ones pass
        // straight through.
        f->server.route(QStringLiteral("GET"), QStringLiteral("/api/bots"), [&holdPanel](const LoggedRequest &) {
            return std::exchange(holdPanel, false) ? DoubleReply::passedOn().held() : DoubleReply::passedOn();
        });
        press("tressane-save");
        QVERIFY2(page->saved(), qPrintable(page->message().value_or(QString())));
        QCOMPARE(f->tressane->configures.size(), 1);
        QCOMPARE(f->tressane->configures.first().value(u"config").toObject().value(u"liveRiskValue").toDouble(), 0.75);
        QVERIFY(texts().contains(QStringLiteral("Settings saved · entries paused")));
        QVERIFY(page->controlPanel());
        // The panel's first read is an update: the card goes.
        QTRY_COMPARE(f->server.heldCount(), 1);
        f->server.releaseAll();
        QTRY_VERIFY(!page->saved());
    }

    void aReviewRunsOutAfterThirtySeconds()
    {
        open();
        reviewEdited();
        // Emits the timer's signal by name, so the page's handler runs at once instead of after 30
        // s. The cast is needed because the accessor returns a const reference.
        QMetaObject::invokeMethod(const_cast<QTimer *>(&page->expiryTimer()), "timeout");
        QVERIFY(page->expired());
        QVERIFY(!pushButton("tressane-save")->isEnabled());
        QVERIFY(texts().contains(
            QStringLiteral("This review expired. Refresh the review to recheck the account while keeping your draft.")));
        // Refreshing starts a new review period with the same draft: the risk is still 0.75, the
        // timer runs again and no configure request has been sent.
        press("tressane-refresh-review");
        QVERIFY(!page->expired());
        QVERIFY(page->expiryTimer().isActive());
        QCOMPARE(page->draft()->liveRiskValue, 0.75);
        QCOMPARE(f->tressane->configures.size(), 0);
    }

    void rulesThatMovedBeforeTheReviewAskForANewOne()
    {
        open();
        press("tressane-edit");
        // Changed after the page has loaded, so the page still holds a commission of 7 while the
        // review's new read returns 8. That difference makes the page refuse the draft.
        f->editAnswer([](QJsonObject &a) {
            QJsonObject configuration = a.value(u"configuration").toObject();
            configuration.insert(QStringLiteral("commissionPerLot"), 8);
            a.insert(QStringLiteral("configuration"), configuration);
        });
        press("tressane-review");
        QCOMPARE(page->draft(), std::nullopt);
        QCOMPARE(page->message().value_or(QString()),
                 QStringLiteral("The account or saved rules changed. Refresh and review the latest settings."));
        QVERIFY(page->expired());
        QCOMPARE(page->field(QStringLiteral("commission"))->text(), QStringLiteral("7")); // the typed values stay
    }

    void aSaveWithoutProofNeedsANewReview()
    {
        // Set before the save so that the server double answers it without the settings having
        // been applied.
        f->tressane->save = TressaneRoutes::Save::notApplied;
        open();
        reviewEdited();
        page->content()->findChild<QCheckBox *>(QStringLiteral("tressane-consent"))->click();
        press("tressane-save");
        QVERIFY(!page->saved());
        QVERIFY(page->message());
        QVERIFY(page->message()->startsWith(QStringLiteral("Saving has not been confirmed.")));
        // The failed proof also withdraws the consent and expires the review, so the member has to
        // review and tick again before another save.
        QVERIFY(!page->consent());
        QVERIFY(page->expired());
        QVERIFY(!pushButton("tressane-save")->isEnabled());
        QCOMPARE(f->tressane->configures.size(), 1); // nothing resent
    }

    void theSignalTestOpensInPlaceAndClosingItReloads()
    {
        open();
        // A typed value the server never saw. Closing the signal test reloads without keeping the
        // draft, so 99 must give way to the saved 7.
        page->field(QStringLiteral("commission"))->setText(QStringLiteral("99"));
        press("tressane-signal-test");
        QVERIFY(page->signalTestPage());
        QVERIFY(page->signalTestPage()->isVisible());
        QTRY_VERIFY(!page->signalTestPage()->busy());
        page->signalTestPage()->findChild<QAbstractButton *>(QStringLiteral("signal-test-back"))->click();
        QVERIFY(!page->signalTestPage());
        QTRY_VERIFY(!page->busy());
        QCOMPARE(page->field(QStringLiteral("commission"))->text(), QStringLiteral("7"));
        // The signal test's back button returns to this page and must not call the page's own back
        // callback.
        QCOMPARE(backs, 0);
    }

    // What the member opened, typed and scrolled survives each of the page's rebuilds.
    void whatTheMemberHeldSurvivesEveryRebuild_data()
    {
        QTest::addColumn<bool>("reviewing");
        QTest::newRow("editing") << false;
        QTest::newRow("reviewing") << true;
    }
    void whatTheMemberHeldSurvivesEveryRebuild()
    {
        QFETCH(bool, reviewing);
        open();
        page->resize(700, 460);
        RebuildKeeps keeps;
        keeps.screen = page.get();
        // Switches a two-entry unit box to its other entry, whichever it starts on: 1 - 0 gives 1
        // and 1 - 1 gives 0. The box is searched for on each call, as an earlier rebuild may have
        // replaced it.
        const auto unit = [this](const char *name) {
            auto *choice = page->findChild<QComboBox *>(QLatin1String(name));
            const int other = 1 - choice->currentIndex();
            choice->setCurrentIndex(other);
            Q_EMIT choice->activated(other);
        };
        if (reviewing) {
            // The consent box and the running timer exist only once a review is open, so the
            // review is made before the rebuild steps are listed.
            reviewEdited();
            keeps.rebuilds = {
                {QStringLiteral("the consent"), [this] { page->content()->findChild<QCheckBox *>(QStringLiteral("tressane-consent"))->click(); }},
                {QStringLiteral("the review running out"),
                 [this] { QMetaObject::invokeMethod(const_cast<QTimer *>(&page->expiryTimer()), "timeout"); }},
            };
        } else {
            press("tressane-edit");
            keeps.field = QStringLiteral("tressane.risk");
            keeps.sections = false;
            keeps.rebuilds = {
                {QStringLiteral("the risk unit"), [unit] { unit("tressane-risk-mode"); }},
                {QStringLiteral("the daily limit unit"), [unit] { unit("tressane-daily-mode"); }},
            };
        }
        checkRebuildKeeps(keeps);
    }

    // The page's message is read out when it is new, not again at each rebuild that shows it.
    void theMessageIsHeardOncePerSentence()
    {
        // Created before the page so that it hears announcements from the first load on.
        Announcements heard;
        open();
        press("tressane-edit");
        f->editAnswer([](QJsonObject &a) {
            QJsonObject configuration = a.value(u"configuration").toObject();
            configuration.insert(QStringLiteral("commissionPerLot"), 8);
            a.insert(QStringLiteral("configuration"), configuration);
        });
        press("tressane-review");
        const QString said = page->message().value_or(QString());
        QVERIFY(!said.isEmpty());
        // Announcements may arrive after the request ends, hence the retrying check.
        QTRY_COMPARE(heard.said().count(said), 1);
        auto *risk = page->findChild<QComboBox *>(QStringLiteral("tressane-risk-mode"));
        // Changing the unit rebuilds the page with the message still set, which is the moment a
        // second announcement could slip out.
        risk->setCurrentIndex(1);
        Q_EMIT risk->activated(1);
        // Delivers queued events first, so a late repeat would be counted below. The check that
        // the message is unchanged shows that it was still there to be repeated.
        QCoreApplication::processEvents();
        QCOMPARE(page->message().value_or(QString()), said);
        QCOMPARE(heard.said().count(said), 1);
    }

    void theBackActionWaitsForARunningRequest()
    {
        open();
        // The coroutine runs up to its first wait before startDetached returns, so the page is
        // already busy on the next line.
        startDetached(page->load());
        QVERIFY(page->busy());
        // Ignored rather than queued: after the load ends the count is still 0, and the second
        // back() alone brings it to 1.
        page->back();
        QCOMPARE(backs, 0);
        QTRY_VERIFY(!page->busy());
        page->back();
        QCOMPARE(backs, 1);
    }
};

// The test class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included
// here, after the class.
DEZ_TEST_MAIN(TressanePageTest)
#include "tressane_page_test.moc"
