/*
 * Drives one account's signal test from prepare through review and send to read-back, against a
 * fixture that plays the server, the broker's book and the clock. A typical case prepares a
 * preview, changes the stored answer, the book or the time, then checks both the refusal sentence
 * and what was actually posted. Three records have to agree after a send: the posted actions, the
 * device's journal entry and the account's outcome lock. The steps depend on their order, since a
 * review needs a preview, a send needs a review, and a change made between two steps has to be
 * noticed by the later one.
 */
#include "kelvaro_dez_next/tressane/signal_test_api.h"

#include "kelvaro_dez_next/tressane/dez_tressane_control_api.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/file_replace.h"
#include "kelvaro_workspace/core/trading/send_outcome_lock.h"

#include "testing/automation_fixture.h"
#include "testing/test_main.h"

#include <QScopeGuard>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// One sentence covers expiry, ratio, risk, stop side and generation, so a row that expects it
// proves a refusal but not which check caused it.
const QString kNativeChanged =
    QStringLiteral("The native test risk, prices or account changed. No order was sent. Prepare a fresh review.");
const QString kFollowExisting =
    QStringLiteral("Follow the existing test result before preparing another. No duplicate test was sent.");

using Edit = std::function<void(QJsonObject &)>;

// Edits the followed test (or its receipt, for keys under "receipt.") of a stored answer.
Edit testEdit(const QString &key, const QJsonValue &value)
{
    // QJsonObject is a value type: `value().toObject()` gives a copy, so each level is changed and
    // then inserted back into its parent, innermost first. Without the inserts the answer would
    // stay as it was.
    return [key, value](QJsonObject &answer) {
        QJsonObject test = answer.value(u"test").toObject();
        if (key.startsWith(u"receipt.")) {
            QJsonObject receipt = test.value(u"receipt").toObject();
            // "receipt." is 8 characters long, so "receipt.target" is stored under "target".
            receipt.insert(key.mid(8), value);
            test.insert(QStringLiteral("receipt"), receipt);
        } else {
            // The bare key "receipt" has no dot and lands here, which lets a row replace the whole
            // receipt at once.
            test.insert(key, value);
        }
        answer.insert(QStringLiteral("test"), test);
    };
}
} // namespace
// Qt Test carries data columns as QVariant, so a std::function type has to be declared before
// addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(Edit)

class SignalTestApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AutomationFixture> f;
    // Built on the fixture's control client and declared after the fixture, so that it is also
    // destroyed first.
    std::unique_ptr<DezSignalTestApi> api;

    SignalTestState status() { return runTask(api->status()); }
    // Reads the device's journal directly rather than through the API under test, so a wrong
    // recovery flag and a wrong entry show up separately.
    std::optional<QJsonObject> entry() { return runTask(f->signalTest.pending(f->memberId(), AutomationFixture::kAccount)); }
    SignalTestState prepared(const QString &side = QStringLiteral("buy")) { return runTask(api->prepare(side)); }
    QList<QJsonObject> sends() const
    {
        // The prepare is recorded among the same actions, so sends are picked out by their action
        // name before they are counted.
        QList<QJsonObject> out;
        for (const QJsonObject &body : f->tressane->actions) {
            if (body.value(u"action") == QJsonValue(QStringLiteral("test-send")))
                out.append(body);
        }
        return out;
    }
    // The formatted refusal of the current test record: empty when it reads, "<empty>" for an empty message.
    QString recordRefusal()
    {
        // Catches FormatError alone: a refusal of another type is not turned into text here and
        // fails the test instead.
        try {
            status();
        } catch (const FormatError &e) {
            // Some malformed records are refused with an empty message. The marker keeps those
            // apart from a record that reads well, which returns an empty string.
            return e.sentence().isEmpty() ? QStringLiteral("<empty>") : e.sentence();
        }
        return QString();
    }

private Q_SLOTS:
    // Qt Test calls this before each data row, so a row starts with its own server answers,
    // journal, locks and clock.
    void init()
    {
        f = std::make_unique<AutomationFixture>();
        QVERIFY(f->started);
        api = std::make_unique<DezSignalTestApi>(*f->control, f->session, f->catalog, f->account());
    }
    void cleanup()
    {
        // The API goes first because it points at the control client that the fixture owns.
        api.reset();
        f.reset();
    }

    void aTestIsPreparedReviewedSentOnceAndMatchedToItsPosition()
    {
        QCOMPARE(status().phase(), QStringLiteral("none"));
        const SignalTestState preview = prepared();
        QCOMPARE(preview.phase(), QStringLiteral("preview"));
        QVERIFY(preview.inTime());
        const QJsonObject prepare = f->tressane->actions.first();
        QCOMPARE(prepare.value(u"distancePoints").toInteger(), 500); // 5.00 at a point of 0.01
        QCOMPARE(prepare.value(u"volume").toDouble(), 0.01);
        QCOMPARE(prepare.value(u"revision").toInteger(), 3);
        // The id in the request is the id of the preview that comes back, so a test can be
        // followed by an id known before the server answers.
        QCOMPARE(prepare.value(u"testId").toString(), *preview.id());

        auto review = runTask(api->review(preview));
        const SignalTestState filled = runTask(api->send(review));
        QCOMPARE(sends().size(), 1);
        // The send carries the previewed receipt back unchanged, so what goes out is exactly what
        // was reviewed.
        QCOMPARE(sends().first().value(u"receipt").toObject(), *preview.receipt());
        QCOMPARE(filled.phase(), QStringLiteral("filled"));
        QVERIFY(!filled.recovery());
        // The broker lists the ticket as a number, the receipt as text: they are one ticket.
        QVERIFY2(filled.brokerPosition(), qPrintable(filled.brokerIssue().value_or(QString())));
        QCOMPARE(filled.brokerPosition()->value(u"ticket").toInteger(), 880200);
        // A known outcome clears the journal entry; one left behind would put the next status into
        // recovery.
        QCOMPARE(entry(), std::nullopt);

        // The review was used up by the first send, so a second try with the same object is
        // refused and the send count stays at 1.
        QCOMPARE(refusedBy(api->send(review)).sentence,
                 QStringLiteral("Review the exact native prices and risk before confirming one real test."));
        QCOMPARE(sends().size(), 1);
    }

    SendOutcomeLock *accountLock() const
    {
        // The lock is looked up by login and server in the control client's own set, so the tests
        // see the same hold that the API takes and releases.
        return f->control->outcomeLocks()->lock(f->account()->login, f->account()->server);
    }

    // The real test order and a one-tap order of the dock hold one lock for the account: neither
    // leaves while the other's outcome is open, and the refused one keeps its review.
    void theTestWaitsForTheAccountsOpenSend()
    {
        const QString other = QStringLiteral("0b0b0b0b-1111-4222-8333-444444444444");
        SendOutcomeLock *lock = accountLock();
        auto review = runTask(api->review(prepared()));
        // Stands in for the dock: another id now holds the account with its outcome still open.
        lock->sending(other, SendOutcomeLock::Send::oneTap);
        QCOMPARE(refusedBy(api->send(review)).sentence, SendOutcomeLock::kNeedsVerification);
        QCOMPARE(sends().size(), 0);
        QCOMPARE(entry(), std::nullopt);
        // The refused send must not overwrite the holder, or settling the dock's order would no
        // longer free the account.
        QCOMPARE(lock->id(), std::optional<QString>(other));

        lock->settled(other);
        // The same review object goes through now, which shows that the refusal above came before
        // the review was consumed.
        QCOMPARE(runTask(api->send(review)).phase(), QStringLiteral("filled"));
        QCOMPARE(sends().size(), 1);
        QVERIFY(!lock->open());
    }

    // A test order whose answer was lost holds every screen of the account until the server
    // shows that very test finished.
    void aLostTestHoldsTheAccountsOtherScreens()
    {
        SendOutcomeLock *lock = accountLock();
        const SignalTestState preview = prepared();
        auto review = runTask(api->review(preview));
        // The 502 is set up after the prepare and the review, because it answers a single POST and
        // the prepare would otherwise use it up.
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        QCOMPARE(refusedBy(api->send(review)).code, QStringLiteral("TEST_RESULT_UNKNOWN"));
        QVERIFY(f->control->outcomeLocks()->open(f->account()->login, f->account()->server));
        QCOMPARE(lock->id(), preview.id());

        // A second API object on the same control client still reports the recovery, so the open
        // send is not remembered in the object that sent it.
        DezSignalTestApi again(*f->control, f->session, f->catalog, f->account());
        QVERIFY(runTask(again.status()).recovery());
        QVERIFY(lock->open());

        // "expired" is a finished state, and id and generation still match the send, so the next
        // status may settle it.
        f->editAnswer(testEdit(QStringLiteral("state"), QStringLiteral("expired")));
        // Reading the status is what settles the send and releases the lock; editing the server's
        // answer alone does not.
        QVERIFY(!runTask(again.status()).recovery());
        QVERIFY(!lock->open());
    }

    // A send that stops before its order leaves ends the account's hold, also when its journal
    // entry cannot be cleared: the dock's orders are not held for a test that never went out.
    void aTestThatRanOutBeforeItsSendFreesTheAccount_data()
    {
        QTest::addColumn<bool>("clearFails");
        QTest::newRow("the entry is cleared") << false;
        QTest::newRow("the entry cannot be cleared") << true;
    }
    void aTestThatRanOutBeforeItsSendFreesTheAccount()
    {
        QFETCH(bool, clearFails);
        SendOutcomeLock *lock = accountLock();
        auto review = runTask(api->review(prepared()));
        // The review runs out while its journal entry is written; writing the clear fails or not.
        int flushes = 0;
        // The first flush belongs to writing the journal entry, the second to clearing it. Moving
        // the clock inside the first one lets the review expire after the send has begun but
        // before its order leaves.
        setFolderFlush([&](const QString &) {
            if (++flushes == 1) {
                // 120000 ms is the whole review window, so a preview made before this point has no
                // time left whatever its age.
                f->clock.advance(120000);
                return true;
            }
            return !clearFails;
        });
        // The hook is shared beyond this test and captures locals by reference. The guard removes
        // it even when a failed QVERIFY returns early, so it can't run later with dead references.
        const auto restore = qScopeGuard([] { setFolderFlush({}); });
        QString failure;
        try {
            runTask(api->send(review));
        } catch (const Failure &e) {
            failure = e.sentence();
        } catch (const std::exception &e) {
            // When the clear fails, the error may be something other than a Failure. That row asks
            // for some message, not for a particular one.
            failure = QString::fromUtf8(e.what());
        }
        // One write and one attempt to clear it: a failed clear is not tried again.
        QCOMPARE(flushes, 2);
        QVERIFY(!failure.isEmpty());
        if (!clearFails)
            QCOMPARE(failure, QStringLiteral("The test review expired or sign-in changed. No order was sent."));
        QCOMPARE(sends().size(), 0);
        QVERIFY(!f->control->outcomeLocks()->open(f->account()->login, f->account()->server));
        const QString dock = QStringLiteral("0b0b0b0b-1111-4222-8333-444444444444");
        // Taking the lock under a new id is the practical proof that the hold ended, beyond the
        // flag read above.
        lock->sending(dock, SendOutcomeLock::Send::oneTap);
        QCOMPARE(lock->id(), std::optional<QString>(dock));
    }

    void prepareRefusals_data()
    {
        QTest::addColumn<QString>("side");
        QTest::addColumn<QJsonValue>("point");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("neither side") << QStringLiteral("hold") << QJsonValue(0.01)
                                      << QStringLiteral("Choose Buy or Sell for the test.");
        // An empty sentence means the prepare is accepted: 5.00 / 0.001 is 5000 whole points.
        QTest::newRow("point of 0.001: 5000 points") << QStringLiteral("sell") << QJsonValue(0.001) << QString();
        // 5.00 / 0.00001 divides evenly too, so this row is refused for the size of the point
        // count, not for rounding.
        QTest::newRow("point of 0.00001: 500000 points")
            << QStringLiteral("buy") << QJsonValue(0.00001)
            << QStringLiteral("This contract cannot represent the reviewed 5.00 test stop. No test was prepared.");
        // 5.00 / 0.3 is 16.67; the nearest whole count, 17, gives 17 x 0.3 = 5.1, which is not the
        // reviewed distance.
        QTest::newRow("point of 0.3: 5.1 apart")
            << QStringLiteral("buy") << QJsonValue(0.3)
            << QStringLiteral("This contract cannot represent the reviewed 5.00 test stop. No test was prepared.");
        // Undefined is the table's sign for removing the key, which differs from a point that is
        // present with a bad value.
        QTest::newRow("no point size") << QStringLiteral("buy") << QJsonValue(QJsonValue::Undefined)
                                       << QStringLiteral("The broker point size is not verified. No test was prepared.");
    }
    void prepareRefusals()
    {
        QFETCH(QString, side);
        QFETCH(QJsonValue, point);
        QFETCH(QString, sentence);
        f->editBook([&](QJsonObject &book) {
            QJsonObject contract = book.value(u"spec").toObject();
            if (point.isUndefined())
                contract.remove(QStringLiteral("point"));
            else
                contract.insert(QStringLiteral("point"), point);
            book.insert(QStringLiteral("spec"), contract);
        });
        QCOMPARE(refusedBy(api->prepare(side)).sentence, sentence);
        // An accepted prepare posts one action and a refused one posts none, so these refusals are
        // made before the server is asked to act.
        QCOMPARE(f->tressane->actions.size(), sentence.isEmpty() ? 1 : 0);
    }

    void aTestNeedsAPausedSelectedFlatAccount()
    {
        // One empty object is enough: an order in the list blocks the test even when nothing about
        // it can be read.
        f->editBook([](QJsonObject &book) { book.insert(QStringLiteral("pendingOrders"), QJsonArray{QJsonObject()}); });
        QCOMPARE(refusedBy(api->prepare(QStringLiteral("buy"))).sentence,
                 QStringLiteral("Wait for exact paused Tressane confirmation and a flat account with no pending orders or "
                                "unresolved broker requests. No test order was sent."));
        QCOMPARE(f->tressane->actions.size(), 0);
    }

    void aLostSendKeepsItsRecoveryUntilTheServerSettlesIt()
    {
        auto review = runTask(api->review(prepared()));
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        const Refused lost = refusedBy(api->send(review));
        QCOMPARE(lost.code, QStringLiteral("TEST_RESULT_UNKNOWN"));
        QCOMPARE(lost.sentence, QStringLiteral("The test result is not confirmed. Check the existing test and broker result "
                                               "before another action. No automatic retry was sent."));
        // The 502 does not tell whether the order reached the broker, so the entry has to survive
        // the failed send.
        QVERIFY(entry());
        QVERIFY(status().recovery());
        QCOMPARE(refusedBy(api->prepare(QStringLiteral("buy"))).sentence, kFollowExisting);

        // Changes the state alone, so the record still names the test in the journal and can
        // settle it.
        f->editAnswer(testEdit(QStringLiteral("state"), QStringLiteral("expired")));
        const SignalTestState settled = status();
        QVERIFY(!settled.recovery());
        QCOMPARE(entry(), std::nullopt);
    }

    void aFillOfAnotherEngineGenerationStaysInRecovery()
    {
        auto review = runTask(api->review(prepared()));
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        refusedBy(api->send(review));
        // "rejected" is a finished state and would settle the send by itself; the foreign
        // generation in the next edit is what prevents that.
        f->editAnswer(testEdit(QStringLiteral("state"), QStringLiteral("rejected")));
        f->editAnswer(testEdit(QStringLiteral("receipt.generation"), QStringLiteral("11111111-2222-4333-8444-555555555555")));
        QVERIFY(status().recovery());
        QVERIFY(entry());
    }

    void aTestTheServerNoLongerShowsKeepsItsRecovery_data()
    {
        QTest::addColumn<Edit>("edit");
        const QString other = QStringLiteral("11111111-2222-4333-8444-555555555555");
        QTest::newRow("no test any more") << Edit([](QJsonObject &a) { a.remove(QStringLiteral("test")); });
        // The id is changed in both the test and its receipt so that the record agrees with
        // itself, and the state is a finished one. What remains to stop the settlement is that
        // this id is not the journaled one.
        QTest::newRow("another test") << Edit([other](QJsonObject &a) {
            testEdit(QStringLiteral("id"), other)(a);
            testEdit(QStringLiteral("receipt.id"), other)(a);
            testEdit(QStringLiteral("state"), QStringLiteral("rejected"))(a);
        });
    }
    // The lost send may still have filled at the broker: only the server showing that very test
    // finished settles it.
    void aTestTheServerNoLongerShowsKeepsItsRecovery()
    {
        QFETCH(Edit, edit);
        auto review = runTask(api->review(prepared()));
        f->server.routeOnce(QStringLiteral("POST"), QStringLiteral("/api/tressane"),
                            DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("gateway")}}, 502));
        refusedBy(api->send(review));
        f->editAnswer(edit);
        QVERIFY(status().recovery());
        QVERIFY(entry());
        // Counted after the lost send, so the later comparison covers the refused prepare alone.
        const qsizetype sent = f->tressane->actions.size();
        QCOMPARE(refusedBy(api->prepare(QStringLiteral("buy"))).sentence, kFollowExisting);
        QCOMPARE(f->tressane->actions.size(), sent);
    }

    void reviewChecks_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<QString>("sentence");
        const Edit none = [](QJsonObject &) {};
        QTest::newRow("as checked") << none << 0LL << QString();
        // The window is 120000 ms and more than 5000 must remain. Waiting 114999 leaves 5001 and
        // passes; the next row waits 115000, leaves exactly 5000 and is refused.
        QTest::newRow("5001 ms before it expires") << none << 114999LL << QString();
        QTest::newRow("5000 ms before it expires") << none << 115000LL << kNativeChanged;
        // Entry 2000, stop 1995: a target of 2015 is 3 R as saved; 2015.1 is off by more than 0.001 R.
        QTest::newRow("target off the saved ratio") << testEdit(QStringLiteral("receipt.target"), 2015.1) << 0LL << kNativeChanged;
        // (2015.004 - 2000) / 5 is 3.0008 R, off by 0.0008. The row above gives 15.1 / 5 = 3.02 R,
        // off by 0.02.
        QTest::newRow("target within the ratio margin") << testEdit(QStringLiteral("receipt.target"), 2015.004) << 0LL << QString();
        // The smaller of the live risk (0.5 % of 1000) and the daily allowance (2 %) is 5.
        QTest::newRow("risk equal to the live risk") << testEdit(QStringLiteral("receipt.risk"), 5.0) << 0LL << QString();
        QTest::newRow("risk a cent above it") << testEdit(QStringLiteral("receipt.risk"), 5.01) << 0LL << kNativeChanged;
        // A buy's stop has to lie below its entry; 2005 against an entry of 2000 is on the wrong
        // side.
        QTest::newRow("stop above the entry of a buy") << testEdit(QStringLiteral("receipt.stop"), 2005.0) << 0LL << kNativeChanged;
        QTest::newRow("checked by another engine generation")
            << testEdit(QStringLiteral("receipt.generation"), QStringLiteral("11111111-2222-4333-8444-555555555555")) << 0LL
            << kNativeChanged;
    }
    void reviewChecks()
    {
        QFETCH(Edit, edit);
        QFETCH(qint64, waitMs);
        QFETCH(QString, sentence);
        const SignalTestState preview = prepared();
        // The edit reaches the server's answer and not the preview already in hand, so the edited
        // rows are refused only if the review reads the test again.
        f->editAnswer(edit);
        f->clock.advance(waitMs);
        QCOMPARE(refusedBy(api->review(preview)).sentence, sentence);
    }

    void aSellAtTheSavedRatioPassesItsReview()
    {
        // Entry 2000, stop 2005, target 1985: 3 R below the entry.
        const SignalTestState preview = prepared(QStringLiteral("sell"));
        QCOMPARE(preview.receipt()->value(u"stop").toDouble(), 2005.0);
        QCOMPARE(preview.receipt()->value(u"target").toDouble(), 1985.0);
        QCOMPARE(refusedBy(api->review(preview)).sentence, QString());
    }

    void aReviewMovedOnBeforeTheSendIsNotSent()
    {
        auto review = runTask(api->review(prepared()));
        // Changes the book between review and send. A higher balance would allow more risk, yet
        // the send is still refused, because the account is no longer the one reviewed.
        f->editBook([](QJsonObject &book) {
            QJsonObject account = book.value(u"account").toObject();
            account.insert(QStringLiteral("balance"), 1200);
            book.insert(QStringLiteral("account"), account);
        });
        QCOMPARE(refusedBy(api->send(review)).sentence,
                 QStringLiteral("The reviewed account or broker state changed. No test was sent. Review fresh prices first."));
        QCOMPARE(sends().size(), 0);
        // The refused send must leave no journal entry, or the account would be held in recovery
        // for an order that never left.
        QCOMPARE(entry(), std::nullopt);
    }

    void brokerPositionIssues_data()
    {
        QTest::addColumn<Edit>("position");
        QTest::addColumn<QString>("issue");
        const auto set = [](const QString &key, const QJsonValue &value) {
            return Edit([key, value](QJsonObject &p) {
                if (value.isUndefined())
                    p.remove(key);
                else
                    p.insert(key, value);
            });
        };
        const QString mismatch = QStringLiteral("The filled ticket was found, but its current volume, side or SL/TP does not "
                                                "match the reviewed test. Review the position in MT5; no further action was sent.");
        QTest::newRow("as filled") << Edit([](QJsonObject &) {}) << QString();
        QTest::newRow("ticket as text") << set(QStringLiteral("ticket"), QStringLiteral("880200")) << QString();
        // The broker may give the side only as a position type; POSITION_TYPE_BUY has to count as
        // "buy".
        QTest::newRow("side only as its type")
            << Edit([](QJsonObject &p) {
                   p.remove(QStringLiteral("side"));
                   p.insert(QStringLiteral("type"), QStringLiteral("POSITION_TYPE_BUY"));
               })
            << QString();
        // Half a point is 0.005 at a point of 0.01: a stop off by 0.004 still matches 1995, while
        // 0.006 in the next row does not.
        QTest::newRow("stop moved by less than half a point") << set(QStringLiteral("stopLoss"), 1995.004) << QString();
        QTest::newRow("stop moved by more than half a point") << set(QStringLiteral("stopLoss"), 1995.006) << mismatch;
        QTest::newRow("other volume") << set(QStringLiteral("volume"), 0.02) << mismatch;
        // The fill was ticket 880200. With another number in the book the position counts as not
        // found, rather than as one that doesn't match.
        QTest::newRow("already closed") << set(QStringLiteral("ticket"), 880201)
                                        << QStringLiteral("No matching open broker position was found. The native fill remains "
                                                          "recorded; it may already have closed. Check MT5 history before another action.");
    }
    void brokerPositionIssues()
    {
        QFETCH(Edit, position);
        QFETCH(QString, issue);
        // Runs from the inside out: prepare, review, send. The fill puts the position into the
        // book, so the edit below has an entry 0 to change.
        runTask(api->send(runTask(api->review(prepared()))));
        f->editBook([&](QJsonObject &book) {
            QJsonArray positions = book.value(u"positions").toArray();
            QJsonObject held = positions.at(0).toObject();
            position(held);
            positions.replace(0, held);
            book.insert(QStringLiteral("positions"), positions);
        });
        // The position check is repeated on each status read, so a change made after the fill is
        // reported here although the send had already returned.
        const SignalTestState filled = status();
        QCOMPARE(filled.brokerIssue().value_or(QString()), issue);
        // A filled test carries either its matched position or an issue, not both and not neither.
        QCOMPARE(filled.brokerPosition().has_value(), issue.isEmpty());
    }

    void testRecords_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("as prepared") << Edit([](QJsonObject &) {}) << QString();
        QTest::newRow("expires 120001 ms after it was made")
            << Edit([](QJsonObject &a) {
                   // The limit applies to the span between the two times, so the expiry is set
                   // from the record's own creation time: 120001 ms is one more than the window
                   // allows.
                   const qint64 created = a.value(u"test").toObject().value(u"createdAt").toInteger();
                   testEdit(QStringLiteral("expiresAt"), created + 120001)(a);
               })
            << QStringLiteral("Invalid signal test");
        QTest::newRow("id in capitals") << testEdit(QStringLiteral("id"), QStringLiteral("ABCDEF00-0000-4000-8000-000000000000"))
                                        << QStringLiteral("Invalid signal test");
        QTest::newRow("volume of 0.02") << testEdit(QStringLiteral("volume"), 0.02) << QStringLiteral("Invalid signal test");
        // A number out of range is refused with the named message; the next row has the wrong JSON
        // type and is refused with an empty one.
        QTest::newRow("revision 0") << testEdit(QStringLiteral("revision"), 0) << QStringLiteral("Invalid signal test");
        QTest::newRow("revision as text") << testEdit(QStringLiteral("revision"), QStringLiteral("3")) << QStringLiteral("<empty>");
        // The clock is read when the edit runs, not when the table is built. Qt Test fills the
        // table before init() makes the row's fixture, so using `f` directly here would reach a
        // fixture that doesn't exist.
        QTest::newRow("checked 5000 ms ahead")
            << Edit([this](QJsonObject &a) { testEdit(QStringLiteral("receipt.checkedAt"), f->clock.nowMillis() + 5000)(a); })
            << QString();
        QTest::newRow("checked 5001 ms ahead")
            << Edit([this](QJsonObject &a) { testEdit(QStringLiteral("receipt.checkedAt"), f->clock.nowMillis() + 5001)(a); })
            << QStringLiteral("Invalid native signal receipt");
        QTest::newRow("receipt in another currency") << testEdit(QStringLiteral("receipt.currency"), QStringLiteral("USC"))
                                                     << QStringLiteral("Invalid native signal receipt");
        // The receipt's phase has to fit the test's state: a receipt from the send can't stand
        // behind a preview.
        QTest::newRow("receipt of the send phase in a preview") << testEdit(QStringLiteral("receipt.phase"), QStringLiteral("send"))
                                                                << QStringLiteral("<empty>");
        QTest::newRow("empty receipt in a preview") << testEdit(QStringLiteral("receipt"), QJsonObject()) << QStringLiteral("<empty>");
        // While the state is "checking" a record may have no receipt yet; the row above shows the
        // same empty receipt refused in a preview.
        QTest::newRow("empty receipt while checking")
            << Edit([](QJsonObject &a) {
                   testEdit(QStringLiteral("receipt"), QJsonObject())(a);
                   testEdit(QStringLiteral("state"), QStringLiteral("checking"))(a);
               })
            << QString();
    }
    void testRecords()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, refusal);
        // Starts from a record that reads well, so the refusal can be put down to the row's edit.
        prepared();
        f->editAnswer(edit);
        QCOMPARE(recordRefusal(), refusal);
    }

    void pauseSendsNothingWhenEntriesArePaused()
    {
        QCOMPARE(runTask(api->pause()).phase(), QStringLiteral("none"));
        // With entries already paused the call only reads, so nothing is posted.
        QCOMPARE(f->posts(), 0);
        f->editAnswer([](QJsonObject &a) {
            a.insert(QStringLiteral("enabled"), true);
            // Both the saved switch and the engine's reported status say that entries are on, so
            // the second pause has something to stop.
            a.insert(QStringLiteral("status"), QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), true}});
        });
        runTask(api->pause());
        // The first pause posted nothing, so the first body recorded must come from the second.
        QCOMPARE(f->bodies().first().value(u"action").toString(), QStringLiteral("pause"));
        // Checks the setting the server stored, not just that the request went out.
        QVERIFY(!strict::isTrue(f->accounts->tressane.value(AutomationFixture::kAccount).value(u"enabled")));
    }
};

DEZ_TEST_GUILESS_MAIN(SignalTestApiTest)
#include "signal_test_api_test.moc"
