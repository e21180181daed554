/*
 * Builds the kit's views one by one and checks what a user would meet: texts, resolved colours,
 * sizes, grabbed pixels, and the reaction to clicks and drags. Views that depend on a theme are
 * made as children of a host widget on which the theme is already installed; the others are made
 * without a parent. A store held in memory stands in for the workspace store, and a fake clock
 * fixes today for the month picker. Some tests override the running platform, which is shared by
 * the whole run, so it is put back after each test.
 */
#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_backdrop.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/metric_grid.h"
#include "kelvaro_workspace/ui/kit/month_picker.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"
#include "kelvaro_workspace/ui/kit/workspace_navigation.h"
#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using namespace dez;
using Lots = std::optional<double>;

namespace {

// A store with just enough behaviour for the month picker: it keeps the month, while the glass
// level is fixed at 1 and setting it does nothing. A test may seed `selected` directly, but that
// does not emit changed().
class MemoryKitStore : public WorkspaceKitStore {
public:
    QDateTime selected;
    qint64 glassLevel() const override { return 1; }
    void setGlassLevel(qint64) override {}
    QDateTime month() const override { return selected; }
    void setMonth(const QDateTime &date) override
    {
        // Brings any date to the first of its month at 00:00, as the interface promises for
        // month(). The value is stored before changed() goes out, so a listener that reads month()
        // gets the new one.
        selected = QDateTime(QDate(date.date().year(), date.date().month(), 1), QTime(0, 0));
        Q_EMIT changed();
    }
};

// A trade in which only the three amounts vary; std::nullopt stands for an amount that is not
// known, which is not the same as 0.
Trade trade(std::optional<double> profit, std::optional<double> commission, std::optional<double> swap)
{
    Trade t;
    t.symbol = QStringLiteral("XAUUSDm");
    t.side = QStringLiteral("buy");
    t.lots = 1;
    t.day = QStringLiteral("2026-12-14");
    t.profit = profit;
    t.commission = commission;
    t.swap = swap;
    return t;
}

} // namespace

class KitViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Qt Test runs this after each test function and each data row, also when a check failed and
    // the test returned early, so an android override cannot leak into the next one.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }
    // Qt Test finds the rows of a test by the suffix _data, so both names have to change together.
    void edgeBack_data();
    void edgeBack();
    void edgeBackByPointer();
    void monthPicker();
    void lots_data();
    void lots();
    void tradeResult();
    void brokerMark();
    void glassCardDensities();
    void pillIsToned();
    void spinnerTurnsOnlyWhileShown();
    void headingHidesTitleInTheShell();
    void expansionTileKeepsItsState();
    void openTileIsStyledInItsPlace();
    void backdrop();
    void metricTile();
};

void KitViewsTest::edgeBack_data()
{
    QTest::addColumn<QList<double>>("moves");
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("back");
    // The drag must go further than 80: 50 + 30 stops exactly there and does nothing, 50 + 31 goes
    // back. What counts is where the drag ends, not how far it once got: 120 - 60 leaves 60.
    QTest::newRow("exactly 80") << QList<double>{50, 30} << false << false;
    QTest::newRow("81") << QList<double>{50, 31} << false << true;
    QTest::newRow("back and forth") << QList<double>{120, -60} << false << false;
    QTest::newRow("cancelled") << QList<double>{200} << true << false;
}

void KitViewsTest::edgeBack()
{
    QFETCH(QList<double>, moves);
    QFETCH(bool, cancel);
    QFETCH(bool, back);
    int backs = 0;
    EdgeBackRegion region([&] { ++backs; }, new QLabel, true);
    region.dragStart();
    for (double dx : moves)
        region.dragUpdate(dx);
    if (cancel)
        region.dragCancel();
    // Also runs after a cancel, to show that ending a cancelled drag of 200 no longer goes back.
    region.dragEnd();
    QCOMPARE(backs, back ? 1 : 0);
    QVERIFY(!region.tracking());
    // A new drag starts from nothing.
    region.dragStart();
    QCOMPARE(region.distance(), 0.0);
}

void KitViewsTest::edgeBackByPointer()
{
    int backs = 0;
    int childPresses = 0;
    // Counts the presses that reach the widget inside the region. The pointer has no initial
    // value, so it must be set before the first press, which writes through it.
    struct Child : QWidget {
        int *presses;
        void mousePressEvent(QMouseEvent *) override { ++*presses; }
    };
    auto *child = new Child;
    child->presses = &childPresses;
    EdgeBackRegion region([&] { ++backs; }, child, true);
    region.resize(400, 600);
    region.show();
    // Pressed at x 10 and released at 120, the drag covers 110, more than the 80 needed.
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(10, 300));
    QTest::mouseMove(child, QPoint(60, 302));
    QTest::mouseMove(child, QPoint(120, 304));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(120, 304));
    QCOMPARE(backs, 1);
    QCOMPARE(childPresses, 1);  // the press reached the child below the strip too
    // A press outside the strip never goes back; nor does a disabled region.
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(40, 300));
    // This drag covers 160, far enough to go back, so only its starting place can hold it off.
    QTest::mouseMove(child, QPoint(200, 300));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(200, 300));
    region.setBackEnabled(false);
    // Starts nearer the edge than the drag that worked and covers 195, so only the disabled state
    // can stop it.
    QTest::mousePress(child, Qt::LeftButton, {}, QPoint(5, 300));
    QTest::mouseMove(child, QPoint(200, 300));
    QTest::mouseRelease(child, Qt::LeftButton, {}, QPoint(200, 300));
    QCOMPARE(backs, 1);
}

void KitViewsTest::monthPicker()
{
    // Today is fixed in January 2026, the month the store starts with, so there is no later month
    // to step to and the next button is off.
    testing::FakeClock clock(QDateTime(QDate(2026, 1, 20), QTime(12, 0)));
    MemoryKitStore store;
    store.selected = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    MonthPicker picker(&store);
    QCOMPARE(picker.monthText(), QStringLiteral("January 2026"));
    QVERIFY(!picker.nextButton()->isEnabled());
    QCOMPARE(picker.previousButton()->toolTip(), QStringLiteral("Previous month"));
    // Steps over the turn of the year, from January 2026 to December 2025, and the next button
    // comes on again.
    picker.previousButton()->click();
    QCOMPARE(store.selected.date(), QDate(2025, 12, 1));
    QCOMPARE(picker.monthText(), QStringLiteral("December 2025"));
    QVERIFY(picker.nextButton()->isEnabled());
    picker.nextButton()->click();
    QCOMPARE(store.selected.date(), QDate(2026, 1, 1));
    // The 31st has no counterpart in February; the step lands on the first of the month at
    // midnight, dropping the 09:00 as well.
    QCOMPARE(steppedMonth(QDateTime(QDate(2024, 3, 31), QTime(9, 0)), -1), QDateTime(QDate(2024, 2, 1), QTime(0, 0)));

    // Under the theme's style sheet the arrows are still drawn from the icon font.
    QWidget host;
    installDezTheme(&host, dezTheme(false, true, runningPlatform()));
    auto *themed = new MonthPicker(&store, &host);
    host.show();
    // A style sheet sets a widget's font when the widget is polished, so the font is read only
    // after that.
    themed->previousButton()->ensurePolished();
    QCOMPARE(themed->previousButton()->fontInfo().family(), lucideFont(18).family());
}

// A whole number keeps one decimal, 0.05 keeps both of its own, and a missing value gives a dash
// instead of a zero.
void KitViewsTest::lots_data()
{
    QTest::addColumn<Lots>("lots");
    QTest::addColumn<QString>("text");
    QTest::newRow("0.05") << Lots(0.05) << QStringLiteral("0.05");
    QTest::newRow("whole") << Lots(1) << QStringLiteral("1.0");
    QTest::newRow("0.1") << Lots(0.1) << QStringLiteral("0.1");
    QTest::newRow("none") << Lots() << QStringLiteral("—");
}

void KitViewsTest::lots()
{
    QFETCH(Lots, lots);
    QFETCH(QString, text);
    QCOMPARE(lotsText(lots), text);
}

void KitViewsTest::tradeResult()
{
    // The result is the sum of the three amounts: 10 - 1 - 9 is 0. Zero is shown without a sign
    // and not in the colour of a loss.
    TradeTile even(trade(10, -1, -9), QStringLiteral("USD"));
    QCOMPARE(even.resultText()->text(), QStringLiteral("$0.00"));
    QCOMPARE(even.resultText()->resolvedColour().rgba(), 0xFF087D74u);
    QCOMPARE(even.detailText()->text(), QStringLiteral("XAUUSDm · buy · 1.0 lots"));
    QCOMPARE(even.badge()->size(), QSize(40, 40));
    // The minus stands before the currency, and EUR is written as a code with a space where USD
    // gets its sign.
    TradeTile loss(trade(-5, 0, 0), QStringLiteral("EUR"));
    QCOMPARE(loss.resultText()->text(), QStringLiteral("-EUR 5.00"));
    QCOMPARE(loss.resultText()->resolvedColour().rgba(), 0xFFC3465Bu);
    // One missing amount makes the whole result unknown. Counting the commission as 0 would show a
    // gain of 10 that may not be true.
    TradeTile unknown(trade(10, std::nullopt, 0), QStringLiteral("USD"));
    QCOMPARE(unknown.resultText()->text(), QStringLiteral("—"));
    QCOMPARE(unknown.resultText()->resolvedColour().rgba(), 0xFF131722u);
}

void KitViewsTest::brokerMark()
{
    BrokerMark exness(QStringLiteral("Exness-MT5Real"));
    QVERIFY(exness.showsPicture());
    QCOMPARE(exness.accessibleName(), QStringLiteral("Exness"));
    // Looks for the picture on disk as well, apart from what the mark says of itself.
    QVERIFY(QFile::exists(dezAssetPath(QStringLiteral("assets/brokers/exness.svg"))));
    BrokerMark other(QStringLiteral("ICMarkets-Live"));
    QVERIFY(!other.showsPicture());
    QCOMPARE(exness.size(), QSize(32, 32));
    // The picture lies on white; the icon on the accent blue at 8 %.
    const QImage picture = exness.grab().toImage();
    // The top middle of the 32 px mark, one row in from the edge.
    QCOMPARE(picture.pixel(16, 1), 0xFFFFFFFFu);
}

void KitViewsTest::glassCardDensities()
{
    GlassCard standard(new QLabel);
    QCOMPARE(standard.effectivePadding(), QMarginsF(16, 16, 16, 16));
    QCOMPARE(standard.effectiveRadius(), 8.0);
    GlassCard roomy(new QLabel);
    roomy.setPadding(20);
    roomy.setRadius(14);
    QCOMPARE(roomy.effectivePadding(), QMarginsF(20, 20, 20, 20));
    QCOMPARE(roomy.effectiveRadius(), 14.0);
    // The platform is read when the value is asked for: this card was made before the override and
    // still goes from 16 to 18 in padding and from 8 to 22 in radius.
    setRunningPlatformForTesting(DezPlatform::android);
    QCOMPARE(standard.effectivePadding(), QMarginsF(18, 18, 18, 18));
    QCOMPARE(standard.effectiveRadius(), 22.0);
    // The fill is the surface colour, the border the outline colour.
    setRunningPlatformForTesting(std::nullopt);
    QWidget dark;
    installDezTheme(&dark, dezTheme(true, true));
    auto *card = new GlassCard(nullptr, &dark);
    card->resize(80, 60);
    const QImage image = card->grab().toImage();
    // The middle of the 80 x 60 card shows its fill; row 0 shows the border.
    QCOMPARE(image.pixel(40, 30), 0xFF131519u);
    QCOMPARE(image.pixel(40, 0), 0xFF2A2E39u);
}

void KitViewsTest::pillIsToned()
{
    QWidget dark;
    installDezTheme(&dark, dezTheme(true, true));
    auto *pill = new Pill(QStringLiteral("Running"), argb(tone::gainGreen), 0xE13C, &dark);
    // The tone is resolved for the dark theme of the host; metricTile() expects the same colour
    // for the same tone.
    QCOMPARE(pill->label()->resolvedColour().rgba(), 0xFF68CABCu);
    QCOMPARE(pill->label()->resolvedStyle().weight, 600);
    // Made without a parent, so it is outside the dark host. The text is given in mixed case and
    // the view puts it in capitals.
    Eyebrow eyebrow(QStringLiteral("Balance"));
    QCOMPARE(eyebrow.label()->text(), QStringLiteral("BALANCE"));
    QCOMPARE(eyebrow.label()->resolvedStyle().letterSpacing, 1.8);
    QCOMPARE(eyebrow.label()->resolvedColour().rgba(), 0xFF6A6D78u);
}

void KitViewsTest::spinnerTurnsOnlyWhileShown()
{
    QWidget page;
    installDezTheme(&page, dezTheme(false, true));
    auto *spinner = new KitSpinner(22, 2.4, &page);
    QCOMPARE(spinner->sizeHint(), QSize(22, 22));
    QVERIFY(!spinner->spinning());
    page.show();
    // show() delivers the show events of the children before it returns, so the timer already runs
    // and no wait is needed.
    QVERIFY(spinner->spinning());
    // A ring in the theme's primary, hollow in the middle.
    const QImage picture = spinner->grab().toImage();
    // Counts pixels more than half opaque. Even the shortest arc, a quarter turn at radius 9.8 and
    // 2.4 thick, covers about 37 square pixels, so 20 holds at any step.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += qAlpha(picture.pixel(x, y)) > 128 ? 1 : 0;
    QVERIFY(inked > 20);
    QCOMPARE(qAlpha(picture.pixel(11, 11)), 0);
    page.hide();
    QVERIFY(!spinner->spinning());
}

void KitViewsTest::headingHidesTitleInTheShell()
{
    QWidget page;
    auto *heading = new PageHeading(QStringLiteral("History"), QStringLiteral("Closed trades"), nullptr, &page);
    page.show();
    QVERIFY(heading->titleShown());
    QVERIFY(heading->titleText()->isVisible());
    QWidget shell;
    // Installed before the heading is made, so the heading finds the navigation above it. Only the
    // title goes; the subtitle stays visible.
    WorkspaceNavigation::install(&shell, [](const QString &, const QString &) {});
    auto *inShell = new PageHeading(QStringLiteral("History"), QStringLiteral("Closed trades"), nullptr, &shell);
    shell.show();
    QVERIFY(!inShell->titleShown());
    QVERIFY(!inShell->titleText()->isVisible());
    QVERIFY(inShell->subtitleText()->isVisible());
    QWidget withBar;
    markHasAppBar(&withBar);
    auto *underBar = new PageHeading(QStringLiteral("History"), QString(), nullptr, &withBar);
    // Holds for a window that is never shown: the answer comes from the mark on the parent, not
    // from visibility.
    QVERIFY(!underBar->titleShown());
}

void KitViewsTest::expansionTileKeepsItsState()
{
    // Declared before the tile, which is given its address, so it is destroyed after the tile.
    DezExpansionController controller;
    auto *child = new QLabel(QStringLiteral("inside"));
    DezExpansionTile tile(new QLabel(QStringLiteral("Risk")), nullptr, {child},
                          DezExpansionTile::Options{std::nullopt, std::nullopt, false, false, &controller, true});
    tile.show();
    QVERIFY(!tile.isExpanded());
    QVERIFY(!child->isVisible());
    // The last option sets the height of the header: 50 here, 56 for the tile below, where it is
    // false. That tile also starts open through its fourth option.
    QCOMPARE(tile.header()->minimumHeight(), 50);
    QTest::mouseClick(tile.header(), Qt::LeftButton);
    QVERIFY(tile.isExpanded());
    QVERIFY(child->isVisible());
    controller.collapse();
    QVERIFY(!tile.isExpanded());
    DezExpansionTile open(new QLabel, nullptr, {}, DezExpansionTile::Options{std::nullopt, std::nullopt, false, true, nullptr, false});
    QVERIFY(open.isExpanded());
    QCOMPARE(open.header()->minimumHeight(), 56);
}

// An open tile made before its place is styled and laid out once, in the window it is put in.
void KitViewsTest::openTileIsStyledInItsPlace()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("QLabel { font-size: 21px; }"));
    auto *column = new QVBoxLayout(&window);
    window.show();
    auto *child = new QLabel(QStringLiteral("inside"));
    auto *tile = new DezExpansionTile(new QLabel(QStringLiteral("Risk")), nullptr, {child},
                                      DezExpansionTile::Options{std::nullopt, std::nullopt, false, true, nullptr, false});
    // Polishing the label before it has a window would settle its font without the window's style
    // sheet, and it would have to be done again.
    QVERIFY(!child->testAttribute(Qt::WA_WState_Polished));
    column->addWidget(tile);
    // A layout shows a widget added to a visible window from the event loop, not within
    // addWidget(), so this has to wait.
    QTRY_VERIFY(child->isVisible());
    // Only the window's style sheet asks for 21 px, so this size proves that the label was styled
    // in its final place.
    QCOMPARE(child->font().pixelSize(), 21);
    QVERIFY(tile->body()->isVisible());
}

void KitViewsTest::backdrop()
{
    // 855 is 0.95 of 900, the shorter side.
    QCOMPARE(AmbientLight::radiusFor(QSizeF(1440, 900)), 855.0);
    DezBackdrop backdrop;
    backdrop.resize(1440, 900);
    const QImage image = backdrop.grab().toImage();
    const QColor page = argb(DezBackdrop::kPageColour);
    // The bottom middle lies beyond both spots: the page colour itself.
    QCOMPARE(image.pixel(720, 899), page.rgba());
    // Violet light at the top left, blue light at the right.
    const QColor topLeft = image.pixelColor(2, 2);
    const QColor right = image.pixelColor(1437, 300);
    // The light takes red out of the page colour and leaves blue nearly alone; the - 1 allows for
    // rounding.
    QVERIFY(topLeft.red() < page.red() && topLeft.blue() >= page.blue() - 1);
    QVERIFY(right.red() < page.red());
    QVERIFY(topLeft != right);
    // The light is painted once per size, not on every repaint.
    backdrop.grab();
    // Two grabs at the same size count as one painting; only the resize below adds a second.
    QCOMPARE(backdrop.paintedSizes(), 1);
    backdrop.resize(800, 600);
    backdrop.grab();
    QCOMPARE(backdrop.paintedSizes(), 2);
}

void KitViewsTest::metricTile()
{
    QWidget dark;
    installDezTheme(&dark, dezTheme(true, true));
    // The gain tone colours the value itself. The violet tile below keeps the theme's text colour
    // for its value, so not every accent reaches the number.
    auto *gain = new TavioMetricTile(QStringLiteral("Net"), QStringLiteral("$10"), QStringLiteral("today"), 0xE191,
                                     argb(tone::gainGreen), nullptr, &dark);
    QCOMPARE(gain->valueText()->resolvedColour().rgba(), 0xFF68CABCu);
    QCOMPARE(gain->valueText()->resolvedStyle().weight, 500);
    QCOMPARE(gain->fill().rgba(), 0xFF131519u);
    QCOMPARE(gain->border().rgba(), 0xFF2A2E39u);
    auto *plain = new TavioMetricTile(QStringLiteral("Trades"), QStringLiteral("9"), QString(), 0xE038, argb(tone::violet),
                                      nullptr, &dark);
    QCOMPARE(plain->valueText()->resolvedColour().rgba(), 0xFFD1D4DCu);
    // Without a parent the tile finds no dark host, and its fill is see-through white.
    TavioMetricTile light(QStringLiteral("Trades"), QStringLiteral("9"), QString(), 0xE038, argb(tone::violet));
    QCOMPARE(light.fill(), withOpacity(Qt::white, 0.72));
    // Needs no reset here, as cleanup() takes the override back.
    setRunningPlatformForTesting(DezPlatform::android);
    TavioMetricTile phone(QStringLiteral("Trades"), QStringLiteral("9"), QString(), 0xE038, argb(tone::violet));
    QCOMPARE(phone.radius(), 22.0);
    QCOMPARE(phone.valueText()->resolvedStyle().weight, 700);
    QCOMPARE(phone.valueText()->resolvedStyle().letterSpacing, -0.6);
}

DEZ_TEST_MAIN(KitViewsTest)
#include "kit_views_test.moc"
