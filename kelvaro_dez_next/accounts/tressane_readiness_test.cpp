/*
 * Checks how TressaneReadiness::parse maps an answer to label, flags and recheck delay, and which
 * answers it refuses. parsed() starts from a ready, paused answer, stamps it with the fake time
 * and applies an Edit, so each row states just its difference from that base. The last test shifts
 * the corrected clock away from the fake one to show which of the two the age is counted on.
 */
#include "kelvaro_dez_next/accounts/tressane_readiness.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "testing/routes/account_routes.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
using Edit = std::function<void(QJsonObject &, qint64 now)>;

// The fields are copied into a QList because the array behind an initializer_list ends with the
// call, while the lambda runs later. An empty list leaves the answer as it is.
Edit set(std::initializer_list<QPair<const char *, QJsonValue>> fields)
{
    QList<QPair<const char *, QJsonValue>> copy(fields);
    return [copy](QJsonObject &answer, qint64) {
        for (const auto &[key, value] : copy) {
            if (value.isUndefined())
                answer.remove(QLatin1String(key));
            else
                answer.insert(QLatin1String(key), value);
        }
    };
}

// Replaces the lastSeen that parsed() has already set; a negative ms lies in the future.
Edit seenAgo(qint64 ms)
{
    return [ms](QJsonObject &answer, qint64 now) { answer.insert(QStringLiteral("lastSeen"), now - ms); };
}

// Applied in order, so b wins where both write the same key.
Edit both(Edit a, Edit b)
{
    return [a, b](QJsonObject &answer, qint64 now) {
        a(answer, now);
        b(answer, now);
    };
}

// Switching entries on takes both sides, the saved flag and the engine's report of it. The status
// object is replaced whole, so it has to repeat the saved revision 3, or the state would fall back
// to Confirming.
Edit entriesOn()
{
    return set({{"enabled", true}, {"status", QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), true}}}});
}
} // namespace

Q_DECLARE_METATYPE(Edit)

class TressaneReadinessTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;

    // The base was seen 1000 ms ago. The edit runs last so that it can override everything, and it
    // receives the fake clock's time, not the corrected one.
    TressaneReadiness parsed(const Edit &edit)
    {
        QJsonObject answer = AccountRoutes::readyTressane(QStringLiteral("acc-1"), QStringLiteral("5001"), QStringLiteral("Kel"));
        answer.insert(QStringLiteral("lastSeen"), clock->nowMillis() - 1000);
        edit(answer, clock->nowMillis());
        return TressaneReadiness::parse(answer);
    }

private Q_SLOTS:
    void init()
    {
        // The correction made in ageCountsOnTheCorrectedClock() is static and would otherwise
        // carry over into another test.
        DezClock::reset();
        clock = std::make_unique<FakeClock>();
    }
    void cleanup() { clock.reset(); }

    void states_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<bool>("pauseConfirmed");
        // Numbers in this column need the LL suffix, as a plain int would be stored under a type
        // other than qint64.
        QTest::addColumn<qint64>("recheckAfter");
        QTest::newRow("paused, seen 1 s ago") << set({}) << "Paused" << true << true << 44000LL;
        QTest::newRow("active") << entriesOn() << "Active" << true << false << 44000LL;
        // 45000 - 44999 leaves 1 ms. At 45000 the confirmation has lapsed and the fixed 30000 ms
        // applies.
        QTest::newRow("seen 44999 ms ago") << seenAgo(44999) << "Paused" << true << true << 1LL;
        QTest::newRow("seen 45000 ms ago") << seenAgo(45000) << "Confirming" << false << false << 30000LL;
        QTest::newRow("seen 1 ms in the future") << seenAgo(-1) << "Confirming" << false << false << 30000LL;
        QTest::newRow("never seen") << set({{"lastSeen", QJsonValue::Undefined}}) << "Confirming" << false << false << 30000LL;
        QTest::newRow("seen null") << set({{"lastSeen", QJsonValue::Null}}) << "Confirming" << false << false << 30000LL;
        // Nothing saved and entries off: the pause counts without a confirmation, though the
        // recheck stays at 30000 ms.
        QTest::newRow("no configuration") << set({{"configuration", QJsonValue::Null}}) << "Needs settings" << false << true
                                          << 30000LL;
        // Native equals required, so no update is due, but a required protocol below 2 is not
        // confirmed.
        QTest::newRow("protocol 1 of 1") << set({{"nativeProtocol", 1}, {"requiredProtocol", 1}}) << "Confirming" << false
                                         << false << 30000LL;
        QTest::newRow("protocol behind") << set({{"nativeProtocol", 2}, {"requiredProtocol", 3}}) << "Update needed" << false
                                         << false << 30000LL;
        QTest::newRow("runtime update") << set({{"runtimeUpdateRequired", true}}) << "Update needed" << false << false
                                        << 30000LL;
        // Approval lies outside the confirmation, so this row keeps pauseConfirmed and the 44000
        // ms.
        QTest::newRow("release not approved, confirmed") << set({{"releaseApproved", false}}) << "Awaiting approval" << false
                                                         << true << 44000LL;
        // Shares its label with the blocked state; the detail tells them apart.
        QTest::newRow("currency") << set({{"supportedCurrency", false}}) << "Needs review" << false << false << 30000LL;
        QTest::newRow("engine missing") << set({{"engineInstalled", false}}) << "Needs setup" << false << false << 30000LL;
        // The missing configuration alone would give pauseConfirmed, as in the "no configuration"
        // row; the block keeps it false.
        QTest::newRow("blocked with every other problem")
            << set({{"blocked", true}, {"engineInstalled", false}, {"runtimeUpdateRequired", true}, {"configuration", QJsonValue::Null}})
            << "Needs review" << false << false << 30000LL;
        // Both revisions are 0 and so agree, which leaves the rule that a revision must be above 0
        // as the cause.
        QTest::newRow("revision 0") << set({{"revision", 0}, {"status", QJsonObject{{QStringLiteral("revision"), 0},
                                                                                    {QStringLiteral("entriesEnabled"), false}}}})
                                    << "Confirming" << false << false << 30000LL;
        QTest::newRow("engine confirmed another revision")
            << set({{"status", QJsonObject{{QStringLiteral("revision"), 2}, {QStringLiteral("entriesEnabled"), false}}}})
            << "Confirming" << false << false << 30000LL;
        // The engine reports entries on while the saved flag is off, so the pause is not
        // confirmed.
        QTest::newRow("engine confirmed other entries")
            << set({{"status", QJsonObject{{QStringLiteral("revision"), 3}, {QStringLiteral("entriesEnabled"), true}}}})
            << "Confirming" << false << false << 30000LL;
        QTest::newRow("pending change") << set({{"pending", true}}) << "Confirming" << false << false << 30000LL;
        QTest::newRow("entries on, unconfirmed") << both(entriesOn(), seenAgo(60000)) << "Confirming" << false << false
                                                 << 30000LL;
    }
    void states()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, label);
        QFETCH(bool, ready);
        QFETCH(bool, pauseConfirmed);
        QFETCH(qint64, recheckAfter);
        const TressaneReadiness state = parsed(edit);
        QCOMPARE(state.label, label);
        QCOMPARE(state.ready, ready);
        QCOMPARE(state.pauseConfirmed, pauseConfirmed);
        // QCOMPARE wants one type on both sides, and the count type of milliseconds need not be
        // qint64.
        QCOMPARE(qint64(state.recheckAfter.count()), recheckAfter);
        QVERIFY(!state.detail.isEmpty());
    }

    void sentences()
    {
        QCOMPARE(parsed(set({{"engineInstalled", false}})).detail,
                 QStringLiteral("Set up this account\u2019s shared trading engine before configuring Tressane For Life."));
        QCOMPARE(parsed(set({{"blocked", true}})).detail,
                 QStringLiteral("A previous broker result needs review. New entries stay blocked until it is reconciled."));
        QCOMPARE(parsed(entriesOn()).detail,
                 QStringLiteral("The engine confirmed automatic entries for this account\u2019s saved Tressane strategy."));
        QVERIFY(parsed(entriesOn()).enabled);
    }

    void malformedAnswers_data()
    {
        QTest::addColumn<Edit>("edit");
        // A null or missing configuration is a valid state; a list is not.
        QTest::newRow("configuration as a list") << set({{"configuration", QJsonArray()}});
        QTest::newRow("lastSeen as text") << set({{"lastSeen", QStringLiteral("1773014700000")}});
        QTest::newRow("lastSeen negative") << set({{"lastSeen", -5}});
        QTest::newRow("enabled missing") << set({{"enabled", QJsonValue::Undefined}});
        QTest::newRow("ready as 1") << set({{"ready", 1}});
        QTest::newRow("status missing") << set({{"status", QJsonValue::Undefined}});
        QTest::newRow("revision negative") << set({{"revision", -1}});
        // Counts are whole numbers, so 2.5 is refused rather than cut to 2.
        QTest::newRow("revision fractional") << set({{"revision", 2.5}});
        QTest::newRow("requiredProtocol as text") << set({{"requiredProtocol", QStringLiteral("2")}});
    }
    void malformedAnswers()
    {
        QFETCH(Edit, edit);
        QVERIFY_THROWS_EXCEPTION(FormatError, parsed(edit));
    }

    void ageCountsOnTheCorrectedClock()
    {
        // The server's clock runs 10 s ahead (11 s with the header's rounding second).
        DezClock::observe(QString::fromLatin1(ServerDouble::httpDate(clock->now().addSecs(10))), clock->now());
        // The corrected clock is 11000 ms ahead of the fake one, so 40000 ms ago becomes an age of
        // 51000 ms, past the limit of 45000.
        QCOMPARE(parsed(seenAgo(40000)).label, QStringLiteral("Confirming"));
        // This lastSeen is 33000 ms ago on the fake clock; the correction makes its age 44000 ms,
        // just inside the limit.
        QCOMPARE(parsed(Edit([](QJsonObject &a, qint64 now) { a.insert(QStringLiteral("lastSeen"), now + 11000 - 44000); })).label,
                 QStringLiteral("Paused"));
    }
};

DEZ_TEST_GUILESS_MAIN(TressaneReadinessTest)
#include "tressane_readiness_test.moc"
