/*
 * Checks the studio widgets by their data and by their pixels: how symbols map to identities, what
 * a badge paints, how tabs treat clicks, which hero box each platform gets and which backdrop
 * colour a theme gives. The identity cases run from a table, one run per row. The platform
 * override is global state, so it is cleared after every test.
 */
#include "kelvaro_workspace/ui/kit/studio_layout.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace dez;

class StudioLayoutTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // heroDecoration() switches the platform to Android; without this reset the tests after it
    // would run as on a phone.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }
    void identities_data();
    void identities();
    void badgeDrawsTheMarketColour();
    void tabsReportPressesAndSelection();
    void heroDecoration();
    void auroraUsesThePageBackground();
};

void StudioLayoutTest::identities_data()
{
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pair");
    QTest::addColumn<quint32>("colour");
    // The first three rows reach one identity by different ways: lower case with an underscore, a
    // slash, and a trailing letter from the broker.
    QTest::newRow("xau_usd") << QStringLiteral("xau_usd") << QStringLiteral("Au") << QStringLiteral("Gold · US Dollar") << QStringLiteral("XAU/USD") << 0xFFA67416u;
    QTest::newRow("XAU/USD") << QStringLiteral("XAU/USD") << QStringLiteral("Au") << QStringLiteral("Gold · US Dollar") << QStringLiteral("XAU/USD") << 0xFFA67416u;
    QTest::newRow("XAUUSDm") << QStringLiteral("XAUUSDm") << QStringLiteral("Au") << QStringLiteral("Gold · US Dollar") << QStringLiteral("XAU/USD") << 0xFFA67416u;
    QTest::newRow("EURUSD.raw") << QStringLiteral("EURUSD.raw") << QStringLiteral("€") << QStringLiteral("Euro · US Dollar") << QStringLiteral("EUR/USD") << 0xFF2768E9u;
    QTest::newRow("GBPUSD.pro") << QStringLiteral("GBPUSD.pro") << QStringLiteral("£") << QStringLiteral("Pound · US Dollar") << QStringLiteral("GBP/USD") << 0xFF8157C8u;
    QTest::newRow("usd_jpy") << QStringLiteral("usd_jpy") << QStringLiteral("¥") << QStringLiteral("US Dollar · Yen") << QStringLiteral("USD/JPY") << 0xFF087D74u;
    // An unknown symbol keeps its own case, so the mark is "b" and not "B", although matching is
    // done in upper case.
    QTest::newRow("btcusd") << QStringLiteral("btcusd") << QStringLiteral("b") << QStringLiteral("Broker contract") << QStringLiteral("btcusd") << 0xFF65758Bu;
    // With no first character to show, the mark falls back to a dot.
    QTest::newRow("empty") << QString() << QStringLiteral("·") << QStringLiteral("Broker contract") << QString() << 0xFF65758Bu;
}

void StudioLayoutTest::identities()
{
    QFETCH(QString, symbol);
    QFETCH(QString, mark);
    QFETCH(QString, name);
    QFETCH(QString, pair);
    QFETCH(quint32, colour);
    const MarketIdentity identity = marketIdentity(symbol);
    QCOMPARE(identity.mark, mark);
    QCOMPARE(identity.name, name);
    QCOMPARE(identity.pair, pair);
    // The alpha is compared too, so the expected values must carry the leading 0xFF.
    QCOMPARE(identity.color.rgba(), colour);
}

void StudioLayoutTest::badgeDrawsTheMarketColour()
{
    // This market's colour, 0x087D74, has red 8 against green 125, so comparing the two channels
    // is enough to recognise it in a faint fill.
    MarketBadge badge(QStringLiteral("USDJPY"), 40);
    QCOMPARE(badge.size(), QSize(40, 40));
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // The empty flags leave out the widget's window background, which the default flags would draw
    // and which would make the corner pixel opaque.
    badge.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    // The corner lies outside the rounded square (radius 0.32 × 40).
    QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    // Its fill is the market colour at 14 % to 5.5 % over nothing: green dominates.
    const QColor inside = image.pixelColor(8, 8);
    QVERIFY(inside.alpha() > 0);
    QVERIFY(inside.green() > inside.red());
}

void StudioLayoutTest::tabsReportPressesAndSelection()
{
    QList<int> pressed;
    // Starts on index 1, so the two clicks cover both cases: first a tab that is not selected,
    // then the one that is.
    StudioTabs tabs({QStringLiteral("Overview"), QStringLiteral("Rules"), QStringLiteral("Results")}, 1,
                    [&](int i) { pressed << i; });
    tabs.resize(400, tabs.height());
    tabs.show();
    QTest::mouseClick(tabs.tabs()[2], Qt::LeftButton);
    // Clicking the selected tab would by itself uncheck it. It must still be reported, and stay
    // checked.
    QTest::mouseClick(tabs.tabs()[1], Qt::LeftButton);
    QCOMPARE(pressed, QList<int>({2, 1}));
    // The selection stays the caller's.
    QVERIFY(tabs.tabs()[1]->isChecked());
    QVERIFY(!tabs.tabs()[2]->isChecked());
    // An index past the end is allowed and means that no tab is selected.
    tabs.setSelectedIndex(7);
    for (QAbstractButton *tab : tabs.tabs())
        QVERIFY(!tab->isChecked());
}

void StudioLayoutTest::heroDecoration()
{
    // No override is set yet, so this half expects the tests to run on a desktop platform.
    const BoxDecoration desktop = dashboardHeroDecoration();
    QCOMPARE(desktop.radius, 8.0);
    QCOMPARE(desktop.border.value().rgba(), 0xFF487DCCu);
    QCOMPARE(desktop.colours.first().rgba(), 0xFF2052B8u);
    setRunningPlatformForTesting(DezPlatform::android);
    const BoxDecoration phone = dashboardHeroDecoration();
    QCOMPARE(phone.radius, 26.0);
    QVERIFY(!phone.border);
    // The stops must match the three colours in number, or gradient() would ignore them and space
    // the colours evenly.
    QCOMPARE(phone.stops, QList<double>({0, 0.55, 1}));
    QCOMPARE(phone.colours.last().rgba(), 0xFF3A8BE8u);
}

void StudioLayoutTest::auroraUsesThePageBackground()
{
    QWidget host;
    // The theme is installed on the host and not on the backdrop itself, so the child has to pick
    // it up from the widget above it.
    installDezTheme(&host, dezTheme(true, true));
    auto *aurora = new Aurora(nullptr, &host);
    aurora->resize(20, 20);
    QCOMPARE(aurora->grab().toImage().pixel(10, 10), 0xFF131519u);
}

DEZ_TEST_MAIN(StudioLayoutTest)
#include "studio_layout_test.moc"
