/*
 * Runs the alert announcer against a fake server and a real store, and checks what the member is
 * shown and what is saved to the "workspace" document. Showing happens within the call, while
 * recordings started by announceAlerts() run detached, so their effects are awaited with QTRY
 * checks. Counts of PUT and GET requests reveal tries and reloads. The document's revision and
 * content then tell whether an edit really landed.
 */
#include "kelvaro_workspace/core/terminal/chart_alert_announcer.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include "testing/routes/document_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kDocuments = QStringLiteral("/api/workspace");
const QString kActivity = QStringLiteral("/api/activity");

// `ruleId` may be a text or a number, as in the rules themselves; the event's own id is built from
// its text form.
QJsonObject firedAlert(const QJsonValue &ruleId, const QString &message)
{
    return QJsonObject{{"id", QString(textValue(ruleId) + QStringLiteral(":1700000000"))},
                       {"ruleId", ruleId}, {"message", message}, {"instrument", "XAU_USD"}};
}

// Starts with the server and the store both at revision 1 of a document with one enabled rule, so
// a test can put the store behind by setting a higher revision on the server.
struct Announcing {
    Announcing()
    {
        f.signIn(QStringLiteral("acc-1"));
        documents.set("workspace", 1, QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "r1"}, {"enabled", true}}}}});
        runTask(f.store->loadDocument("workspace"));
    }
    // Members are built in this order: the routes need the fixture's server and the announcer its
    // store, so the fixture must stay first.
    StoreFixture f;
    DocumentRoutes documents{f.server};
    ChartAlertAnnouncer announcer{f.store.get()};
};

} // namespace

class ChartAlertAnnouncerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theBannerGoesToTheActivityElseTheNotice()
    {
        Announcing x;
        QStringList notices;
        x.announcer.setNotice([&notices](const QString &key, const QString &text) { notices << key << text; });
        // The spaces around the first message check trimming, and the numeric 12 checks that rule
        // ids are handled as text.
        const QList<QJsonObject> three{firedAlert("r1", " Gold crossed up "), firedAlert("r2", "b"), firedAlert(12, "c")};
        x.announcer.announceAlerts(three);
        // The notice gets one text with line breaks, under the banner's key.
        QCOMPARE(notices, (QStringList{"chart-alert-banner",
                                       "Chart alert · Gold crossed up\n+ 2 more in Chart alerts › History"}));
        // Rule 12 was noted as the text "12", which the store finds again inside this longer id.
        QVERIFY(x.f.store->chartAlertShownHere("n:chart-alert:12:5"));

        MemberActivity activity(x.f.store.get());
        x.announcer.setActivity(&activity);
        x.announcer.announceAlerts(three);
        // Still the key and text of the first call: once an activity is set, the notice is not
        // used.
        QCOMPARE(notices.size(), 2);
        // The toast takes the banner's first line as title and the remaining lines as body.
        QCOMPARE(activity.toast()->value("title").toString(), QStringLiteral("Chart alert · Gold crossed up"));
        QCOMPARE(activity.toast()->value("body").toString(), QStringLiteral("+ 2 more in Chart alerts › History"));

        // A closed page shows nothing more but still records.
        QTRY_COMPARE(x.f.server.count("PUT", kDocuments), 2); // both earlier recordings are in
        // The old toast must go first, or the check below could not tell it from a new one.
        activity.dismissToast();
        x.announcer.close();
        const int saves = x.f.server.count("PUT", kDocuments);
        x.announcer.announceAlerts({firedAlert("r1", "again")});
        // No waiting is needed, as a toast would have been set before announceAlerts() returned.
        QVERIFY(!activity.toast());
        QTRY_COMPARE(x.f.server.count("PUT", kDocuments), saves + 1);
    }

    // Both rows expect two saves: the first try clashes either way, and a second clash ends the
    // attempts instead of leading to a third.
    void aClashReadsTheDocumentOnceAndTriesAgain_data()
    {
        QTest::addColumn<int>("clashes");
        QTest::addColumn<int>("saves");
        QTest::newRow("one clash: saved on the second try") << 1 << 2;
        QTest::newRow("two clashes: given up quietly") << 2 << 2;
    }
    void aClashReadsTheDocumentOnceAndTriesAgain()
    {
        QFETCH(int, clashes);
        QFETCH(int, saves);
        Announcing x;
        MemberActivity activity(x.f.store.get());
        x.announcer.setActivity(&activity);
        // The activity's own first read is over, so the next one follows the recording.
        QTRY_VERIFY(x.f.server.count("GET", kActivity) == 1 && !activity.loading());
        // Another session added a rule meanwhile.
        x.documents.set("workspace", 2, QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "r1"}, {"enabled", true}},
                                                                         QJsonObject{{"id", "r9"}, {"enabled", true}}}}});
        // The held revision is behind the server's, so the first try clashes by itself; a second
        // clash needs both answers scripted.
        for (int i = 0; clashes == 2 && i < 2; ++i)
            x.f.server.routeOnce("PUT", kDocuments, DoubleReply::json(QJsonObject{{"error", "Changed."}}, 409));
        // Reads are counted from here because the fixture has already loaded the document.
        const int reads = x.f.server.count("GET", kDocuments);
        runTask(x.announcer.recordAlerts({firedAlert("r1", "a")}));
        QCOMPARE(x.f.server.count("PUT", kDocuments), saves);
        // Only a clash on the first try reloads; after the second the loop ends without reading
        // again.
        QCOMPARE(x.f.server.count("GET", kDocuments), reads + 1);
        // The activity is refreshed whether or not the save succeeded, and a little later, hence
        // the wait.
        QTRY_COMPARE(x.f.server.count("GET", kActivity), 2);
        const QJsonObject stored = x.documents.value("workspace").toObject();
        if (clashes == 1) {
            // The edit went onto the fresh document: the other session's rule survives.
            QCOMPARE(x.documents.revision("workspace"), 3);
            QCOMPARE(stored.value("rules").toArray().size(), 2);
            // Recording a fired alert switches its rule off, here r1, the first in the list.
            QCOMPARE(stored.value("rules").toArray().at(0).toObject().value("enabled").toBool(), false);
            QCOMPARE(stored.value("history").toArray().size(), 1);
        } else {
            // Both saves got the scripted 409, so the document stays at the other session's
            // revision 2 with no history.
            QCOMPARE(x.documents.revision("workspace"), 2);
            QVERIFY(!stored.contains("history"));
        }
    }

    void alertsOfTwoAnswersAreBothRecorded()
    {
        Announcing x;
        x.documents.set("workspace", 1, QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", "r1"}, {"enabled", true}},
                                                                         QJsonObject{{"id", "r2"}, {"enabled", true}}}}});
        // The forced load brings r2 into the store, which so far holds the fixture's document with
        // r1 alone.
        runTask(x.f.store->loadDocument("workspace", true));
        x.documents.holdSaves(true);
        x.announcer.announceAlerts({firedAlert("r1", "a")});
        x.announcer.announceAlerts({firedAlert("r2", "b")});
        // Only the first save has reached the server: the second recording waits its turn in the
        // write chain and has not yet read the document.
        QTRY_COMPARE(x.f.server.heldCount(), 1);
        // Holding ends before the release, so that the second save, sent once the first is
        // answered, is not held as well.
        x.documents.holdSaves(false);
        x.f.server.releaseAll();
        // Revision 1 becomes 2 with the first recording and 3 with the second.
        QTRY_COMPARE(x.documents.revision("workspace"), 3);
        const QJsonObject stored = x.documents.value("workspace").toObject();
        // The second edit was built on the document the first one saved, so neither history entry
        // nor switched-off rule is lost.
        QCOMPARE(stored.value("history").toArray().size(), 2);
        for (const QJsonValue &rule : stored.value("rules").toArray())
            QCOMPARE(rule.toObject().value("enabled").toBool(), false);
    }

    void heldIndicatorRulesAreToldOnce()
    {
        Announcing x;
        QStringList notices;
        x.announcer.setNotice([&notices](const QString &key, const QString &text) { notices << key << text; });
        // Of these three, only rule 7 qualifies: "p" is not an indicator rule and "off" is
        // disabled. Its numeric id must match the text "7" in the status.
        x.documents.set("workspace", 2,
                        QJsonObject{{"rules", QJsonArray{QJsonObject{{"id", 7}, {"kind", "indicator"}, {"enabled", true}},
                                                         QJsonObject{{"id", "p"}, {"kind", "price"}, {"enabled", true}},
                                                         QJsonObject{{"id", "off"}, {"kind", "indicator"}, {"enabled", false}}}}});
        // The announcer takes the rule kinds from the store's copy of the document, so it has to
        // be loaded before the call.
        runTask(x.f.store->loadDocument("workspace", true));
        const ChartAlertStatus status("XAU_USD", "M5", {}, {{"7", "Needs the 1h chart."}, {"p", "Paused."}, {"off", "Off."}}, "server");
        x.announcer.announceHeldAlerts(status);
        // A single held rule gets the singular title, with its reason as the body.
        QCOMPARE(notices, (QStringList{"chart-alert-held-banner", "Chart alert is not being watched\nNeeds the 1h chart."}));
        // The same status again stays quiet, because the announcer remembers the ids it has told.
        x.announcer.announceHeldAlerts(status);
        QCOMPARE(notices.size(), 2);
    }
};

DEZ_TEST_GUILESS_MAIN(ChartAlertAnnouncerTest)
#include "chart_alert_announcer_test.moc"
