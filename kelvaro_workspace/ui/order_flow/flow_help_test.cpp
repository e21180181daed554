/*
 * Checks the chart help with Qt Test: which sections it offers and in what order, how the wording,
 * the open sheet and the heat sample follow the theme and device, and what line it writes about
 * recorded history. The plain functions are called directly, while the sheet tests open a real
 * window, let the event loop run and then search or measure the overlay. Controllers are built
 * from the two small coroutines below and in-memory preferences, and the history test feeds its
 * frame by hand.
 */
#include "kelvaro_workspace/ui/order_flow/flow_help.h"

#include "kelvaro_workspace/core/order_flow/flow_heat_image.h"
#include "kelvaro_workspace/core/order_flow/flow_preferences.h"
#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QScrollArea>

#include <QImage>
#include <QPainter>
#include <QWebSocket>
#include <QPointer>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// Finishes at once with true, so a controller built on it has no answer to wait for.
QCoro::Task<bool> granted()
{
    co_return true;
}
// Hands back a null socket, so no test here depends on a network.
QCoro::Task<std::unique_ptr<QWebSocket>> noStream()
{
    co_return std::unique_ptr<QWebSocket>();
}

// Keeps the order of the sections, so one comparison checks presence, order and repeats together.
QStringList kindsOf(const QList<FlowHelpSection> &sections)
{
    QStringList kinds;
    for (const FlowHelpSection &section : sections)
        kinds << section.kind;
    return kinds;
}

// Takes the first section of that kind. A missing kind gives an empty string, which then fails the
// caller's startsWith or contains check.
QString textOf(const QList<FlowHelpSection> &sections, const QString &kind)
{
    for (const FlowHelpSection &section : sections) {
        if (section.kind == kind)
            return section.text;
    }
    return {};
}

constexpr qint64 kFirstOfMarch = 1772323200000;    // 1 Mar 2026 00:00 UTC
constexpr qint64 kThirdOfMarch = 1772546760000;    // 3 Mar 2026 14:06 UTC
} // namespace

class FlowHelpTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sectionsFollowTheHunt_data()
    {
        QTest::addColumn<bool>("hunt");
        QTest::addColumn<bool>("setups");
        QTest::addColumn<QStringList>("kinds");
        const QStringList always{"heat", "wall", "bubble", "profile", "lines", "move"};
        // Setups stay switched on in this row, which shows that the hunt setting alone is enough
        // to drop the setup section as well.
        QTest::newRow("hunt off") << false << true << always;
        QTest::newRow("hunt without setups") << true << false << QStringList{"stops", "hunt", "lasting"} + always;
        QTest::newRow("hunt with setups") << true << true << QStringList{"stops", "hunt", "lasting", "setup"} + always;
    }
    void sectionsFollowTheHunt()
    {
        QFETCH(bool, hunt);
        QFETCH(bool, setups);
        QFETCH(QStringList, kinds);
        FlowSettings settings;
        settings.hunt = hunt;
        settings.setups = setups;
        QCOMPARE(kindsOf(flowHelpSections(settings, true, false)), kinds);
    }

    void wordingFollowsTheThemeAndDevice()
    {
        // The lasting text is looked up below, so this test relies on the hunt being on in default
        // settings.
        const FlowSettings settings;
        // Dark goes with the mouse and light with touch, so two lists cover both themes and both
        // kinds of device.
        const auto dark = flowHelpSections(settings, true, false);
        const auto light = flowHelpSections(settings, false, true);
        QVERIFY(textOf(dark, QStringLiteral("lasting")).startsWith(QStringLiteral("A light blue line")));
        QVERIFY(textOf(light, QStringLiteral("lasting")).startsWith(QStringLiteral("A dark blue line")));
        QVERIFY(textOf(dark, QStringLiteral("heat")).contains(QStringLiteral("bright amber and white means a lot")));
        QVERIFY(textOf(light, QStringLiteral("heat")).contains(QStringLiteral("bright dark blue means a lot")));
        QVERIFY(textOf(dark, QStringLiteral("move")).contains(QStringLiteral("double-click it to fit")));
        QVERIFY(textOf(light, QStringLiteral("move")).contains(QStringLiteral("Pinch to zoom")));
    }

    void theSheetContentIsCentredAndAtMost640Wide()
    {
        QWidget window;
        window.resize(1440, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OrderFlowController controller([] { return granted(); }, [] { return noStream(); },
                                       std::make_shared<MemoryFlowPreferences>(), [] { return true; });
        // The task runs up to its first wait inside this call, which is why the overlay can be
        // looked up on the next line. It is kept in a variable while the sheet is open.
        auto showing = flowHelpSheet(&window, &controller);
        DezPanelOverlay *overlay = openDezPanel(&window);
        QVERIFY(overlay);
        auto *help = overlay->findChild<QWidget *>(QStringLiteral("flow-help"));
        auto *back = overlay->findChild<QPushButton *>(QStringLiteral("flow-help-back"));
        auto *sheet = overlay->findChild<QWidget *>(QStringLiteral("flow-help-sheet"));
        QVERIFY(help && back && sheet);
        // A sheet wider than 700 makes the limit of 640 meaningful: in a narrower one the help
        // could pass just for lack of room.
        QTRY_VERIFY(help->isVisible() && sheet->width() > 700);
        QCoreApplication::processEvents();
        // Centred in the scrolling part, beside its scroll bar when it shows one.
        QWidget *view = sheet->findChild<QScrollArea *>()->viewport();
        // Dividing by 2.0 keeps the half pixel of an odd width: 639 gives 319.5.
        const auto centreOf = [view](QWidget *w) { return w->mapTo(view, QPoint()).x() + w->width() / 2.0; };
        QVERIFY(help->width() <= 640);
        QVERIFY2(std::abs(centreOf(help) - view->width() / 2.0) <= 1.5,
                 qPrintable(QStringLiteral("%1 of %2").arg(centreOf(help)).arg(view->width())));
        // The button keeps to the same column.
        QVERIFY(back->mapTo(sheet, QPoint()).x() >= help->mapTo(sheet, QPoint()).x());
        QVERIFY(back->mapTo(sheet, QPoint()).x() + back->width() <= help->mapTo(sheet, QPoint()).x() + help->width());
        // Closed before the controller and the window go out of scope, since the sheet was given
        // pointers to both.
        closeDezPanel(back, true);
    }

    // The open sheet follows a theme switch: its samples and wording are made again.
    void theOpenSheetFollowsTheTheme()
    {
        QWidget window;
        installDezTheme(&window, dezTheme(false));
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        OrderFlowController controller([] { return granted(); }, [] { return noStream(); },
                                       std::make_shared<MemoryFlowPreferences>(), [] { return true; });
        auto showing = flowHelpSheet(&window, &controller);
        DezPanelOverlay *overlay = openDezPanel(&window);
        QVERIFY(overlay);
        // The pointer turns null when the widget is destroyed, so the check below proves that the
        // content was replaced and not merely recoloured.
        QPointer<QWidget> light = overlay->findChild<QWidget *>(QStringLiteral("flow-help"));
        QVERIFY(light);
        installDezTheme(&window, dezTheme(true));
        // Waits through the event loop, because the old content need not be gone by the time the
        // theme call returns.
        QTRY_VERIFY(!light);
        QVERIFY(overlay->findChild<QWidget *>(QStringLiteral("flow-help")));
        closeDezPanel(overlay->findChild<QPushButton *>(QStringLiteral("flow-help-back")), true);
    }

    void historyLine_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QJsonObject>("coverage");
        QTest::addColumn<QString>("line");
        // The coverage is the same as in the candles only row, so the protocol alone decides that
        // no line is written.
        QTest::newRow("first protocol") << 1 << QJsonObject{{"candlesFrom", kFirstOfMarch}} << QString();
        QTest::newRow("empty coverage") << 2 << QJsonObject() << QString();
        QTest::newRow("candles only") << 2 << QJsonObject{{"candlesFrom", kFirstOfMarch}}
                                      << "History: candles from 1 Mar";
        QTest::newRow("all three")
            << 2 << QJsonObject{{"tradesFrom", kThirdOfMarch}, {"candlesFrom", kFirstOfMarch}, {"heatFrom", kThirdOfMarch}}
            << "History: Footprint from 3 Mar 14:06 · candles from 1 Mar · heatmap from 3 Mar 14:06";
        // A start given as text is skipped by itself, while the valid heatmap start beside it is
        // still written.
        QTest::newRow("text left out") << 2 << QJsonObject{{"tradesFrom", "soon"}, {"heatFrom", kThirdOfMarch}}
                                       << "History: heatmap from 3 Mar 14:06";
    }
    void historyLine()
    {
        QFETCH(int, protocol);
        QFETCH(QJsonObject, coverage);
        QFETCH(QString, line);
        OrderFlowController controller([] { return granted(); }, [] { return noStream(); },
                                       std::make_shared<MemoryFlowPreferences>(), [] { return true; });
        // A fixed zone keeps the expected 14:06 independent of the machine the test runs on.
        controller.settings().timezone = QStringLiteral("UTC");
        QJsonObject document = flowDocument(kThirdOfMarch);
        document.insert(QStringLiteral("coverage"), coverage);
        controller.acceptText(flowFrame(QStringLiteral("snapshot"), protocol == 2 ? 2 : 0, 1, document));
        // Without this check the rows that expect no line would also pass if the frame had been
        // refused.
        QVERIFY(controller.snapshot());
        const auto history = flowHistoryLine(controller);
        // No line and an empty line compare equal here, which lets the data rows use QString() for
        // none.
        QCOMPARE(history.value_or(QString()), line);
    }

    void heatSampleShowsTheGroundWhereTheTableIsClear_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void heatSampleShowsTheGroundWhereTheTableIsClear()
    {
        QFETCH(bool, dark);
        QImage image(64, 38, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            FlowSamplePainter{QStringLiteral("heat"), dark, Qt::green, Qt::red, Qt::white}.paint(p, QSizeF(64, 38));
        }
        const QColor ground = QColor::fromRgba(dark ? 0xFF0F1622 : 0xFFF3F5F9);
        const auto table = flowHeatColours(dark, 1, 1);
        for (int i = 0; i < 16; ++i) {
            // Samples the table at the middle of each of 16 stripes: i = 0 gives 8.94, so entry 9,
            // and i = 15 gives 247.06, so entry 247. Entry 0 is never read.
            const quint32 entry = (*table)[size_t(std::lround((i + 0.5) / 16 * 254 + 1))];
            // Stripes are 4 pixels wide on the 64 pixel image, so the x values run from 2 to 62,
            // at half the height.
            const QColor pixel = image.pixelColor(i * 4 + 2, 19);
            if ((entry & 0xFF) == 0)
                QCOMPARE(pixel, ground);
            else if ((entry & 0xFF) > 16) // fainter stripes may round to the ground
                QVERIFY2(pixel != ground, qPrintable(QString::number(i)));
        }
    }

    void repaintIgnoresTheInk()
    {
        const FlowSamplePainter a{QStringLiteral("wall"), true, Qt::green, Qt::red, Qt::white};
        FlowSamplePainter b = a;
        // Only the ink differs from a at this point; the sell colour changed next is therefore
        // what turns the answer to true.
        b.ink = Qt::black;
        QVERIFY(!b.shouldRepaint(a));
        b.sell = Qt::blue;
        QVERIFY(b.shouldRepaint(a));
        FlowSamplePainter c = a;
        c.dark = false;
        QVERIFY(c.shouldRepaint(a));
    }
};

DEZ_TEST_MAIN(FlowHelpTest)
#include "flow_help_test.moc"
