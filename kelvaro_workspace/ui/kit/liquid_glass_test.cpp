/*
 * Checks the glass profiles, the surface, the level chooser and the floating dock through their
 * public methods, grabbed pixels and simulated clicks. An in-memory store stands in for the real
 * one and signals within the setter, so a click's effects can be checked on the next line.
 * Accessibility settings are process-wide, so tests that change them rely on `cleanup` to put the
 * defaults back. Data-driven tests pair a `_data` slot, which fills the rows, with the slot that
 * runs once per row.
 */
#include "kelvaro_workspace/ui/kit/liquid_glass.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/floating_dez_navigation.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace dez;

namespace {

// The store's glass level as the chooser sees it.
class MemoryKitStore : public WorkspaceKitStore {
public:
    qint64 level = 1;
    QDateTime selectedMonth;
    qint64 glassLevel() const override { return level; }
    void setGlassLevel(qint64 value) override
    {
        // Clamped to the three levels, then announced even if the value did not change. A panel in
        // the same thread refreshes before this returns.
        level = std::clamp<qint64>(value, 0, 2);
        Q_EMIT changed();
    }
    QDateTime month() const override { return selectedMonth; }
    void setMonth(const QDateTime &date) override { selectedMonth = date; Q_EMIT changed(); }
};

// Five places with Trade in the middle, at index 2. Chat has a fixed count of 3, while the first
// and middle counts are the caller's.
QList<DezDockItem> dockItems(int unreadOnFirst = 0, int unreadOnMiddle = 0)
{
    return {
        {QStringLiteral("Home"), 0xE0FF, argb(tone::accentBlue), unreadOnFirst},
        {QStringLiteral("Bots"), 0xE0FF, argb(tone::gainGreen), 0},
        {QStringLiteral("Trade"), 0xE0FF, argb(tone::accentBlue), unreadOnMiddle},
        {QStringLiteral("Chat"), 0xE0FF, argb(tone::pink), 3},
        {QStringLiteral("Menu"), 0xE0FF, argb(tone::violet), 0},
    };
}

} // namespace

class LiquidGlassTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // If this fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Runs after each test function and data row, also after a failure. Without it the high
    // contrast set in one test would make the surfaces of the next one solid.
    void cleanup() { setPlatformAccessibility({}); }
    void profiles_data();
    void profiles();
    void surfaceWithoutScopeIsBalanced();
    void highContrastMakesEverySurfaceSolid();
    void surfaceBlursWhatLiesBehind();
    void chooserStoresTheChoice();
    void chooserLine_data();
    void chooserLine();
    void dockBadges_data();
    void dockBadges();
    void dockHeightFollowsTextScale();
    void dockHighlight();
    void theMiddlePlaceTakesTapsOnItsCircleAndItsLabel_data();
    void theMiddlePlaceTakesTapsOnItsCircleAndItsLabel();
    void aTapOnTheSelectedPlaceLeavesItSelected();
    void dockGlassLevels();
    void liveMark();
};

void LiquidGlassTest::profiles_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<bool>("highContrast");
    QTest::addColumn<double>("opacity");
    QTest::addColumn<double>("blur");
    QTest::addColumn<double>("thickness");
    QTest::addColumn<double>("refraction");
    QTest::newRow("solid") << 2 << false << false << 1.0 << 0.0 << 0.0 << 1.0;
    // Level 0 with the flag set must give the solid numbers, which holds only while contrast is
    // tested before the level.
    QTest::newRow("high contrast over clear") << 0 << true << true << 1.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("clear light") << 0 << false << false << 0.16 << 1.5 << 22.0 << 1.33;
    QTest::newRow("clear dark") << 0 << true << false << 0.27 << 1.5 << 22.0 << 1.33;
    QTest::newRow("balanced light") << 1 << false << false << 0.70 << 12.0 << 14.0 << 1.18;
    QTest::newRow("unknown level is balanced") << 7 << true << false << 0.77 << 12.0 << 14.0 << 1.18;
}

void LiquidGlassTest::profiles()
{
    QFETCH(int, level);
    QFETCH(bool, dark);
    QFETCH(bool, highContrast);
    QFETCH(double, opacity);
    QFETCH(double, blur);
    QFETCH(double, thickness);
    QFETCH(double, refraction);
    // The extra parentheses keep the commas in the braces from splitting the macro's arguments.
    // Profiles compare with exact equality, so the rows must use the same literals as `forLevel`.
    QCOMPARE(GlassProfile::forLevel(level, dark, highContrast), (GlassProfile{opacity, blur, thickness, refraction}));
}

void LiquidGlassTest::surfaceWithoutScopeIsBalanced()
{
    // Without a parent there is no scope to find, so the level falls back to balanced; the
    // expected profile also relies on a light theme when none is installed.
    LiquidSurface surface;
    QVERIFY(!surface.solid());
    QCOMPARE(surface.profile(), GlassProfile::forLevel(1, false, false));
}

void LiquidGlassTest::highContrastMakesEverySurfaceSolid()
{
    QWidget host;
    // The scope sits on the parent and is looked up at each call, so later installs change the
    // answers of the same surface.
    LiquidGlassScope::install(&host, LiquidGlassScope{glassClear, true});
    auto *surface = new LiquidSurface(nullptr, 0, &host);
    QVERIFY(surface->solid());
    QCOMPARE(surface->profile().blur, 0.0);
    LiquidGlassScope::install(&host, LiquidGlassScope{glassClear, false});
    QVERIFY(!surface->solid());
    // The scope now says clear without contrast, so only the platform flag can make the surface
    // solid.
    setPlatformAccessibility(PlatformAccessibility{true, false, 1.0});
    QVERIFY(surface->solid());
}

void LiquidGlassTest::surfaceBlursWhatLiesBehind()
{
    // A sharp black and white edge behind a clear surface comes through softened; a solid one hides it.
    struct Stripes : QWidget {
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.fillRect(rect(), Qt::white);
            // At a width of 200 the black half covers columns 0 to 99 and white starts at 100.
            p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
        }
    };
    Stripes back;
    back.resize(200, 120);
    auto *surface = new LiquidSurface(nullptr, 0, &back);
    surface->setGeometry(20, 20, 160, 80);
    LiquidGlassScope::install(&back, LiquidGlassScope{glassBalanced, false});
    back.show();
    const QImage balanced = back.grab().toImage();
    // Column 97 lies just inside the black half, where the bare stripe has lightness 0. The bounds
    // ask for a value between that black and an opaque white cover.
    const QColor nearEdge = balanced.pixelColor(97, 60);
    QVERIFY(nearEdge.lightness() > 40 && nearEdge.lightness() < 230);
    LiquidGlassScope::install(&back, LiquidGlassScope{glassSolid, false});
    const QImage solid = back.grab().toImage();
    // This point lies well inside the black half, so a light pixel means nothing of the stripe
    // comes through.
    QVERIFY(solid.pixelColor(60, 60).lightness() > 240);
}

void LiquidGlassTest::chooserStoresTheChoice()
{
    MemoryKitStore store;
    QWidget window;
    window.resize(900, 700);
    // The button reads this contrast flag from its ancestors when it opens the panel and hands it
    // on, which is what keeps the preview solid below.
    LiquidGlassScope::install(&window, LiquidGlassScope{1, true});
    auto *button = new GlassAppearanceButton(&store, &window);
    window.show();
    QCOMPARE(button->button()->toolTip(), QStringLiteral("Glass appearance"));
    GlassAppearancePanel *panel = button->openPanel();
    // A non-null result also shows that the panel was built before `openPanel` returned.
    QVERIFY(panel);
    QVERIFY(openDezPanel(&window));
    // Children are found in the order they were created, so index 0 is Clear and the index equals
    // the level.
    const auto segments = panel->findChildren<QPushButton *>();
    QCOMPARE(segments.size(), 3);
    QCOMPARE(segments[0]->text(), QStringLiteral("Clear"));
    QTest::mouseClick(segments[0], Qt::LeftButton);
    // The store started at 1, so 0 can only come from the click.
    QCOMPARE(store.level, 0);
    QVERIFY(segments[0]->isChecked());
    // The preview follows the store, but high contrast keeps it solid and says why.
    QCOMPARE(LiquidGlassScope::of(panel->preview())->level, 0);
    QVERIFY(panel->preview()->surface()->solid());
    // The level is now clear, yet the accessibility sentence takes precedence over the one for
    // clear.
    QCOMPARE(panel->lineText(), QStringLiteral("Your device accessibility settings currently require Solid glass."));
}

void LiquidGlassTest::chooserLine_data()
{
    QTest::addColumn<qint64>("level");
    QTest::addColumn<QString>("line");
    QTest::newRow("clear") << qint64(0) << QStringLiteral("Clear: transparent lens, stronger edge refraction.");
    QTest::newRow("balanced") << qint64(1) << QStringLiteral("Balanced: frosted glass for comfortable contrast.");
    QTest::newRow("solid") << qint64(2) << QStringLiteral("Solid: opaque navigation with refraction and blur off.");
}

void LiquidGlassTest::chooserLine()
{
    QFETCH(qint64, level);
    QFETCH(QString, line);
    MemoryKitStore store;
    // Set directly, without a signal, before the panel exists; the constructor's own refresh has
    // to pick it up.
    store.level = level;
    GlassAppearancePanel panel(&store, false);
    QCOMPARE(panel.lineText(), line);
    // Reads as an implication: a surface that is solid must come from level 2.
    QVERIFY(!panel.preview()->surface()->solid() || level == 2);
}

void LiquidGlassTest::dockBadges_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << QStringLiteral("1");
    // 99 and 100 sit on either side of the point where the badge stops counting.
    QTest::newRow("99") << 99 << QStringLiteral("99");
    QTest::newRow("100") << 100 << QStringLiteral("99+");
}

void LiquidGlassTest::dockBadges()
{
    QFETCH(int, unread);
    QFETCH(QString, text);
    QCOMPARE(dockBadgeText(unread), text);
    FloatingDezNavigation dock(dockItems(unread, 5), 0, [](int) {});
    const QString name = dock.places()[0]->accessibleName();
    // The spoken name keeps the full number: with 100 unread it says "Home, 100 unread" while the
    // badge text is "99+".
    QCOMPARE(name, unread >= 1 ? QStringLiteral("Home, %1 unread").arg(unread) : QStringLiteral("Home"));
    QCOMPARE(dock.middleButton()->accessibleName(), QStringLiteral("Trade"));  // the middle place has no badge
}

void LiquidGlassTest::dockHeightFollowsTextScale()
{
    QCOMPARE(floatingBarHeight(1.0), 70);
    QCOMPARE(floatingBarHeight(2.0), 83);
    // Set before the dock is built, so its height is taken at the doubled scale: a bar of 83 plus
    // 16 gives 99.
    setPlatformAccessibility(PlatformAccessibility{false, false, 2.0});
    FloatingDezNavigation dock(dockItems(), 0, [](int) {});
    QCOMPARE(dock.height(), 83 + 16);
}

void LiquidGlassTest::dockHighlight()
{
    setPlatformAccessibility(PlatformAccessibility{false, true, 1.0});  // reduced motion: no waiting
    QList<int> chosen;
    // An index of -1 selects no place, so the highlight starts hidden.
    FloatingDezNavigation dock(dockItems(), -1, [&](int i) { chosen << i; });
    dock.resize(400, dock.height());
    dock.show();
    QVERIFY(!dock.highlightShown());
    dock.setSelectedIndex(3);
    QVERIFY(dock.highlightShown());
    // The 400 wide dock leaves 5 at each side, so five slots share 390 at 78 each. Slot 3 starts
    // at 5 + 234 = 239.
    QCOMPARE(dock.highlightRect().left(), 5 + 3 * (390 / 5.0));
    // The middle place shows its selection on its own round button, so the moving highlight has to
    // disappear.
    dock.setSelectedIndex(2);
    QVERIFY(!dock.highlightShown());
    QVERIFY(dock.middleButton()->isChecked());
    QCOMPARE(dock.middleButton()->objectName(), QStringLiteral("phone-navigation-middle"));
    QTest::mouseClick(dock.places()[1], Qt::LeftButton);
    // A height of 28 is the centre of the round button, which is 56 across and starts at the top.
    QTest::mouseClick(dock.middleButton(), Qt::LeftButton, {}, QPoint(dock.middleButton()->width() / 2, 28));
    // Only the two taps are reported; the earlier `setSelectedIndex` calls for 3 and 2 must not
    // reach the callback.
    QCOMPARE(chosen, QList<int>({1, 2}));
}

void LiquidGlassTest::theMiddlePlaceTakesTapsOnItsCircleAndItsLabel_data()
{
    // Points in the dock, 400 wide: the round button is drawn from the top edge, 56 across, and
    // the middle label sits at the bottom of the middle slot.
    QTest::addColumn<QPoint>("at");
    QTest::addColumn<QList<int>>("chosen");
    // The horizontal 200 is the centre of the middle slot: 5 + 2 * 78 + 39. Only the height varies
    // between rows.
    QTest::newRow("top of the circle") << QPoint(200, 4) << QList<int>{2};
    QTest::newRow("middle label") << QPoint(200, 72) << QList<int>{2};
    // The circle ends at 56, so 62 falls in the gap, where a tap must choose nothing.
    QTest::newRow("under the circle, above the label") << QPoint(200, 62) << QList<int>{};
}

void LiquidGlassTest::theMiddlePlaceTakesTapsOnItsCircleAndItsLabel()
{
    QFETCH(QPoint, at);
    QFETCH(QList<int>, chosen);
    setPlatformAccessibility(PlatformAccessibility{false, true, 1.0});
    QList<int> picked;
    FloatingDezNavigation dock(dockItems(), 0, [&](int i) { picked << i; });
    dock.resize(400, dock.height());
    dock.show();
    // `mouseClick` delivers to the widget it is given, so the test first finds the one under the
    // point, as a real tap would. Where no child lies there, the dock itself takes the click. The
    // point is then translated into the target's coordinates.
    QWidget *target = dock.childAt(at);
    if (!target)
        target = &dock;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&dock, at));
    QCOMPARE(picked, chosen);
}

void LiquidGlassTest::aTapOnTheSelectedPlaceLeavesItSelected()
{
    // The owner may keep the same place on a second tap; the dock never unmarks it by itself.
    QList<int> picked;
    // The three docks here append to the same list, so the last check sees their taps in order.
    FloatingDezNavigation first(dockItems(), 0, [&](int i) { picked << i; });
    QTest::mouseClick(first.places()[0], Qt::LeftButton);
    QVERIFY(first.places()[0]->isChecked());
    FloatingDezNavigation middle(dockItems(), 2, [&](int i) { picked << i; });
    QTest::mouseClick(middle.middleButton(), Qt::LeftButton, {}, QPoint(middle.middleButton()->width() / 2, 28));
    QVERIFY(middle.middleButton()->isChecked());
    FloatingDezNavigation other(dockItems(), 0, [&](int i) { picked << i; });
    QTest::mouseClick(other.places()[1], Qt::LeftButton);
    QVERIFY(!other.places()[1]->isChecked()); // selection follows the owner, not the tap
    // Taps on the already selected places 0 and 2 are reported as well.
    QCOMPARE(picked, QList<int>({0, 2, 1}));
}

void LiquidGlassTest::dockGlassLevels()
{
    QWidget host;
    // The host owns the dock and deletes it at the end of the test.
    auto *dock = new FloatingDezNavigation(dockItems(), 0, [](int) {}, &host);
    QCOMPARE(dockGlassFor(dock, false).blur, 18.0);  // no scope
    QCOMPARE(dockGlassFor(dock, false).opacity, 0.87);
    LiquidGlassScope::install(&host, LiquidGlassScope{glassClear, false});
    // The second argument asks for the dark variant, so these numbers belong to clear in dark, not
    // to the light case above.
    QCOMPARE(dockGlassFor(dock, true).blur, 8.0);
    QCOMPARE(dockGlassFor(dock, true).opacity, 0.72);
    LiquidGlassScope::install(&host, LiquidGlassScope{glassSolid, false});
    QVERIFY(dockGlassFor(dock, false).solid);
    // Back to clear, so the last check can pass only through the platform flag.
    LiquidGlassScope::install(&host, LiquidGlassScope{glassClear, false});
    setPlatformAccessibility(PlatformAccessibility{true, false, 1.0});
    QVERIFY(dockGlassFor(dock, false).solid);
}

void LiquidGlassTest::liveMark()
{
    FeedLiveMark plain(false);
    // `rgba()` gives alpha in the top byte, so FF at the front means fully opaque. The `u` suffix
    // matches its unsigned type.
    QCOMPARE(plain.markColour().rgba(), 0xFF087D74u);
    FeedLiveMark banner(true);
    QCOMPARE(banner.markColour().rgba(), 0xFF6FF0C8u);
    QCOMPARE(banner.toolTip(), QStringLiteral("New posts, likes and replies show as they happen"));
    QWidget dark;
    // The theme goes on the parent, and the mark below has to find it from there. The same plain
    // mark then takes a different colour than it did without a theme.
    installDezTheme(&dark, dezTheme(true, true));
    auto *inDark = new FeedLiveMark(false, &dark);
    QCOMPARE(inDark->markColour().rgba(), 0xFF68CABCu);
}

DEZ_TEST_MAIN(LiquidGlassTest)
#include "liquid_glass_test.moc"
