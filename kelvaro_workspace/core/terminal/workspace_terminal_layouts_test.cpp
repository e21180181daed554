/*
 * Checks that a terminal layout survives the way from the preferences through layoutSnapshot() and
 * restoreLayout(), and that a layout cached on the device reaches the preferences only when it is
 * still wanted. The tests set the preferences directly, take or write a layout, restore it and
 * read the preferences back. The device tests place a file where the state looks for it and note
 * the layout generation before they start the read, since a generation that has moved on makes the
 * read drop its result.
 */
#include "kelvaro_workspace/core/terminal/workspace_terminal_page_state.h"

#include "kelvaro_workspace/core/trading/app_lifecycle.h"

#include "testing/routes/workspace_terminal_fixture.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The "charts" entry matters: it lets the layout be recognised again after the snapshot has laid
// it out flat.
const QJsonObject kAdvanced{{"charts", QJsonArray{QJsonObject{{"symbol", "XAU_USD"}}}}, {"layout", "2x2"}};

struct LayoutDesk : WorkspaceTerminalFixture {
    explicit LayoutDesk(bool prepare = true)
    {
        start(true);
        if (prepare)
            open();
    }
    // The device's cached advanced layout of this member and account.
    void writeLegacy(const QByteArray &bytes)
    {
        const QString folder = folders.support() + QStringLiteral("/chart-layouts");
        QDir().mkpath(folder);
        // The file name is the SHA-256 of the compact JSON array of owner and account. It has to
        // match the reader's byte for byte, so even a space in the array would make the file
        // impossible to find.
        const QByteArray name =
            QJsonDocument(QJsonArray{f.store->owner(), f.store->accountId()}).toJson(QJsonDocument::Compact);
        QFile file(folder + u'/' + QString::fromLatin1(QCryptographicHash::hash(name, QCryptographicHash::Sha256).toHex())
                   + QStringLiteral(".json"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QJsonObject chartPrefs() const { return state->prefs().value(u"chart").toObject(); }
};

} // namespace

class TerminalLayoutsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { AppLifecycle::instance().reset(); }

    void aSavedAdvancedLayoutComesBackWithTheDrawings()
    {
        LayoutDesk x;
        QJsonObject prefs = x.state->prefs();
        prefs.insert(QStringLiteral("chart"), QJsonObject{{"advancedLayout", kAdvanced}});
        x.state->setPrefs(prefs);
        const QJsonObject snapshot = x.state->layoutSnapshot();
        QCOMPARE(snapshot.value(u"instrument").toString(), QStringLiteral("XAU_USD"));
        QCOMPARE(snapshot.value(u"chart").toObject().value(u"layout").toString(), QStringLiteral("2x2"));
        QVERIFY(snapshot.value(u"manualAccounts").toObject().contains(u"acc-1"));

        // Empties the preferences, so what is found afterwards can only come from the snapshot.
        x.state->setPrefs(QJsonObject());
        x.state->restoreLayout(snapshot);
        QJsonObject expected = kAdvanced;
        // The snapshot keeps the drawings in the same flat object as the layout's entries, so the
        // restored advanced layout includes them, here as an empty array.
        expected.insert(QStringLiteral("nativeDrawings"), QJsonArray());
        QCOMPARE(x.chartPrefs().value(u"advancedLayout").toObject(), expected);
    }

    // The snapshot turns the wrapped layout into chart.layout = "single". Without "charts" that
    // flat form is not taken for an advanced layout on restore, so it stays where it is.
    void anAdvancedLayoutWithoutChartsComesBackFlat()
    {
        LayoutDesk x;
        QJsonObject prefs = x.state->prefs();
        prefs.insert(QStringLiteral("chart"), QJsonObject{{"advancedLayout", QJsonObject{{"layout", "single"}}}});
        x.state->setPrefs(prefs);
        x.state->restoreLayout(x.state->layoutSnapshot());
        QCOMPARE(x.chartPrefs().value(u"layout").toString(), QStringLiteral("single"));
        QVERIFY(!x.chartPrefs().contains(u"advancedLayout"));
    }

    // Every entry of the layout goes over the preferences, its id, name and time included.
    void aRestoreCopiesEveryEntryOfTheLayout()
    {
        LayoutDesk x;
        const QJsonObject layout{{"id", "l-1"},
                                 {"name", "Scalping"},
                                 {"savedAt", "2026-12-01T10:00:00.000Z"},
                                 {"instrument", "EUR_USD"},
                                 {"timeframe", "H1"},
                                 {"kelvaroOnChart", false},
                                 {"chart", QJsonObject{{"nativeDrawings", QJsonArray{QJsonObject{{"kind", "line"}}}}}}};
        x.state->restoreLayout(layout);
        for (const char *key : {"id", "name", "savedAt"})
            QCOMPARE(x.state->prefs().value(QLatin1String(key)), layout.value(QLatin1String(key)));
        // The default is true, so a missing entry would fail here instead of passing as false.
        QCOMPARE(x.state->prefs().value(u"kelvaroOnChart").toBool(true), false);
        QCOMPARE(x.state->instrument(), QStringLiteral("EUR_USD"));
        QCOMPARE(x.state->timeframe(), QStringLiteral("H1"));
        QCOMPARE(x.state->nativeDrawings().size(), 1);
        // restoreLayout() starts the save and does not wait for it, so the stored document is
        // polled.
        QTRY_COMPARE(x.documents.value(QStringLiteral("preferences")).toObject().value(u"instrument").toString(),
                     QStringLiteral("EUR_USD"));
        QCOMPARE(x.documents.value(QStringLiteral("preferences")).toObject().value(u"name").toString(),
                 QStringLiteral("Scalping"));
    }

    void aLayoutWithoutChartKeepsTheAdvancedLayoutAndDropsTheDrawings()
    {
        LayoutDesk x;
        QJsonObject prefs = x.state->prefs();
        prefs.insert(QStringLiteral("chart"), QJsonObject{{"advancedLayout", kAdvanced}});
        x.state->setPrefs(prefs);
        // One entry tests three paths: the number 42 becomes the text "42", the missing timeframe
        // falls back to M5, and the missing chart empties the drawings but leaves the chart
        // preferences untouched.
        x.state->restoreLayout(QJsonObject{{"instrument", 42}});
        QCOMPARE(x.state->instrument(), QStringLiteral("42"));
        QCOMPARE(x.state->timeframe(), QStringLiteral("M5"));
        QVERIFY(x.state->nativeDrawings().isEmpty());
        QCOMPARE(x.chartPrefs().value(u"advancedLayout").toObject(), kAdvanced);
    }

    void theDevicesAdvancedLayoutIsCarriedOnce_data()
    {
        QTest::addColumn<int>("padding");
        QTest::addColumn<bool>("carried");
        // {"charts":[],"pad":"…"} is 22 characters around the padding.
        QTest::newRow("1,500,000 characters") << 1500000 - 22 << true;
        // The rows sit on both sides of the limit: 1,499,978 + 22 = 1,500,000 characters are
        // accepted, and one more is refused.
        QTest::newRow("1,500,001 characters") << 1500000 - 21 << false;
    }
    void theDevicesAdvancedLayoutIsCarriedOnce()
    {
        QFETCH(int, padding);
        QFETCH(bool, carried);
        LayoutDesk x(false); // no read of its own runs beside this one
        x.writeLegacy("{\"charts\":[],\"pad\":\"" + QByteArray(padding, 'a') + "\"}");
        const qint64 generation = x.state->advancedLayoutGeneration();
        runTask(x.state->restoreAdvancedLayout(x.f.store->owner(), x.f.store->accountId(),
                                               x.f.store->chartSessionGeneration(), generation));
        // A file over the limit counts as no layout, so the preferences are left as they were.
        QCOMPARE(x.chartPrefs().contains(u"advancedLayout"), carried);
    }

    void aRestoredLayoutWinsOverALateDeviceRead()
    {
        LayoutDesk x(false);
        x.writeLegacy(QJsonDocument(kAdvanced).toJson());
        // Taken before the restore, as by a read that began earlier. restoreLayout() raises the
        // generation, so the read finds a different number and discards the file's layout.
        const qint64 generation = x.state->advancedLayoutGeneration();
        x.state->restoreLayout(QJsonObject{{"instrument", "GBP_USD"}});
        runTask(x.state->restoreAdvancedLayout(x.f.store->owner(), x.f.store->accountId(),
                                               x.f.store->chartSessionGeneration(), generation));
        // The restored layout has no chart, so an advanced layout found here could only have come
        // from the device.
        QVERIFY(!x.chartPrefs().contains(u"advancedLayout"));
    }
};

DEZ_TEST_GUILESS_MAIN(TerminalLayoutsTest)
#include "workspace_terminal_layouts_test.moc"
