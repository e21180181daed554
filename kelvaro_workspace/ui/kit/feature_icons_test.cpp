/*
 * Checks the icon code at two levels: free functions paint into QImages whose pixels or buffers
 * are then read, and widgets are built whole, in one test shown in a window and grabbed. Qt Test
 * runs initTestCase first, so the fonts are loaded before a test draws, and a slot ending in _data
 * feeds its rows to the slot of the same name. The probe points follow from the tile's place and
 * size, so a changed offset or size means moving the points too.
 */
#include "kelvaro_workspace/ui/kit/feature_icons.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>

using namespace dez;
using Glyph = std::optional<DezGlyph>;

namespace {

// Puts a 60 px tile at (30, 30) in a 120 px picture, so it covers 30 to 90 both ways and the
// callers' pixels are chosen from that. The default base is the blue that dezGlyphColor gives for
// no glyph.
QImage tileOn(bool strongShadow, QColor base = argb(0xFF2864ED))
{
    // The tile sits in the middle of a larger picture so its shadow below it is kept.
    QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. On a transparent ground the alpha outside the tile
    // is that of the shadow alone.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(30, 30);
    paintDezIconTile(p, QSizeF(60, 60), base, strongShadow);
    return image;
}

} // namespace

class FeatureIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void glyphs_data();
    void glyphs();
    void colours();
    void darkThemeStrengthensTheShadowOnly();
    void eachShadowIsBlurredOnce();
    void everyFigureDrawsWhite();
    void fallbackIconOnAccentBlue();
    void lockMark();
    void aShownIconCastsItsShadowBeyondItsPlace_data();
    void aShownIconCastsItsShadowBeyondItsPlace();
};

void FeatureIconsTest::glyphs_data()
{
    QTest::addColumn<QString>("title");
    // The rows must stream exactly this type, so they wrap the value in Glyph(...); a bare
    // DezGlyph would fail Qt Test's type check.
    QTest::addColumn<Glyph>("glyph");
    QTest::newRow("Private fund") << QStringLiteral("Private fund") << Glyph(DezGlyph::fund);
    QTest::newRow("Performance") << QStringLiteral("Performance") << Glyph(DezGlyph::stats);
    QTest::newRow("Analytics") << QStringLiteral("Analytics") << Glyph(DezGlyph::stats);
    QTest::newRow("Positions") << QStringLiteral("Positions") << Glyph(DezGlyph::positions);
    QTest::newRow("Scale Up") << QStringLiteral("Scale Up") << Glyph(DezGlyph::scaleUp);
    QTest::newRow("Order Flow") << QStringLiteral("Order Flow") << Glyph(DezGlyph::orderFlow);
    QTest::newRow("Trade Manager") << QStringLiteral("Trade Manager") << Glyph(DezGlyph::tradeManager);
    // This title also contains the whole word "Calendar", so the P&L match has to win over the
    // plain calendar glyph.
    QTest::newRow("P&L Calendar") << QStringLiteral("P&L Calendar") << Glyph(DezGlyph::pnlCalendar);
    QTest::newRow("capitals") << QStringLiteral("P&L CALENDAR") << Glyph(DezGlyph::pnlCalendar);
    QTest::newRow("Smart Calendar") << QStringLiteral("Smart Calendar") << Glyph(DezGlyph::calendar);
    // Both this title and the next contain "Account", yet they give profile and accounts, so the
    // narrower phrase must take precedence.
    QTest::newRow("My Account") << QStringLiteral("My Account") << Glyph(DezGlyph::profile);
    QTest::newRow("Trading Accounts") << QStringLiteral("Trading Accounts") << Glyph(DezGlyph::accounts);
    QTest::newRow("MT5 Connection") << QStringLiteral("MT5 Connection") << Glyph(DezGlyph::connection);
    QTest::newRow("account and connection") << QStringLiteral("Account connection") << Glyph(DezGlyph::accounts);
    // Precedence among keywords decides, not their place in the title: "Bot" comes first here, yet
    // the result is stats.
    QTest::newRow("analytics and bot") << QStringLiteral("Bot analytics") << Glyph(DezGlyph::stats);
    QTest::newRow("Dez Assistant") << QStringLiteral("Dez Assistant") << Glyph(DezGlyph::assistant);
    QTest::newRow("All features") << QStringLiteral("All features") << Glyph(DezGlyph::features);
    QTest::newRow("no keyword") << QStringLiteral("Settings") << Glyph();
}

void FeatureIconsTest::glyphs()
{
    QFETCH(QString, title);
    QFETCH(Glyph, glyph);
    // Compares the optionals themselves, so the Settings row passes only on an empty result, not
    // on some default glyph.
    QCOMPARE(dezGlyphFor(title), glyph);
}

void FeatureIconsTest::colours()
{
    QCOMPARE(dezGlyphColor(DezGlyph::orderFlow).rgba(), 0xFFDE701Au);
    QCOMPARE(dezGlyphColor(DezGlyph::academy).rgba(), 0xFF8A5A2Bu);
    QCOMPARE(dezGlyphColor(std::nullopt).rgba(), 0xFF2864EDu);
    QCOMPARE(dezGlyphText(DezGlyph::pnlCalendar), QStringLiteral("DezGlyph.pnlCalendar"));
}

void FeatureIconsTest::darkThemeStrengthensTheShadowOnly()
{
    const QImage soft = tileOn(false);
    const QImage strong = tileOn(true);
    // Just below the tile only the shadow is drawn: stronger in the dark theme.
    QVERIFY(qAlpha(strong.pixel(60, 93)) > qAlpha(soft.pixel(60, 93)));
    // The body is the same.
    QCOMPARE(strong.pixel(60, 60), soft.pixel(60, 60));
    // Light at the top, dark at the bottom, glossed above the middle.
    const QColor top = strong.pixelColor(60, 34);
    // Mirrors the upper probe: y = 34 is 4 px inside the top edge at 30, y = 86 is 4 px inside the
    // bottom edge at 90.
    const QColor bottom = strong.pixelColor(60, 86);
    QVERIFY(top.lightness() > bottom.lightness());
}

void FeatureIconsTest::eachShadowIsBlurredOnce()
{
    // A tile painted again takes the shadow made the first time, not a blur of its own.
    const QImage first = dezIconTileShadow(QSizeF(36, 36), argb(0xFF087D74), false, 1.0);
    const QImage again = dezIconTileShadow(QSizeF(36, 36), argb(0xFF087D74), false, 1.0);
    // Compares addresses, not pixels: copies of a QImage share one buffer until written to, and
    // constBits() does not detach, so equal pointers mean the same stored shadow.
    QCOMPARE(again.constBits(), first.constBits());
    // Strength and pixel ratio must each lead to a separate shadow. As first is still alive, its
    // buffer's address cannot be reused by another image.
    QVERIFY(dezIconTileShadow(QSizeF(36, 36), argb(0xFF087D74), true, 1.0).constBits() != first.constBits());
    QVERIFY(dezIconTileShadow(QSizeF(36, 36), argb(0xFF087D74), false, 2.0).constBits() != first.constBits());
    QCOMPARE(tileOn(false, argb(0xFF087D74)), tileOn(false, argb(0xFF087D74)));
}

void FeatureIconsTest::everyFigureDrawsWhite()
{
    // Relies on history and academy being the first and last enum values with no gaps; a glyph
    // added after academy would not be visited.
    for (int g = int(DezGlyph::history); g <= int(DezGlyph::academy); ++g) {
        QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        // Red as the dark tone keeps details drawn in it out of the count of pure white pixels.
        paintOnDezIconGrid(p, QSizeF(48, 48), [g](QPainter &painter) { paintDezGlyphFigure(painter, DezGlyph(g), Qt::red); });
        p.end();
        int white = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 48; ++x)
                white += image.pixel(x, y) == 0xFFFFFFFFu ? 1 : 0;
        QVERIFY2(white > 4, qPrintable(dezGlyphText(DezGlyph(g))));
        // Figures stay on the grid: 54 % of the side, centred.
        for (int x = 0; x < 48; ++x) {
            // At 48 px the grid is 0.54 × 48 = 25.92 wide, from 11.04 to 36.96, so the outermost
            // rows must keep the black ground.
            QCOMPARE(image.pixel(x, 0), 0xFF000000u);
            QCOMPARE(image.pixel(x, 47), 0xFF000000u);
        }
    }
}

void FeatureIconsTest::fallbackIconOnAccentBlue()
{
    FeatureIcon icon(QStringLiteral("Settings"), 0xE0FF, 40);
    QVERIFY(!icon.glyph());
    QCOMPARE(icon.tileColour().rgba(), 0xFF2864EDu);
    FeatureIcon journal(QStringLiteral("Journal"), 0xE0FF, 40);
    QCOMPARE(journal.tileColour().rgba(), 0xFFCF8410u);
    // The size is already set on construction, without a layout or show().
    QCOMPARE(journal.size(), QSize(40, 40));
}

void FeatureIconsTest::lockMark()
{
    // For 36: the side is 0.46 × 36 = 16.56 and the overhang 0.12 × 36 = 4.32, so the mark ends at
    // 40.32. QCOMPARE on doubles is fuzzy, which absorbs the rounding of the subtraction.
    const QRectF mark = lockMarkRect(36);
    QCOMPARE(mark.width(), 16.56);
    QCOMPARE(mark.right() - 36, 4.32);
    QCOMPARE(mark.bottom() - 36, 4.32);
    LockedFeatureIcon locked(QStringLiteral("Private fund"), 0xE58F, 36, true);
    QVERIFY(locked.lockMark());
    QCOMPARE(locked.lockMark()->objectName(), QStringLiteral("feature-lock-mark"));
    QVERIFY(locked.width() >= 40);
    QCOMPARE(locked.icon()->glyph(), Glyph(DezGlyph::fund));
    LockedFeatureIcon open(QStringLiteral("Private fund"), 0xE58F, 36, false);
    QVERIFY(!open.lockMark());
    QCOMPARE(open.size(), QSize(36, 36));
    // The mark: a surface disc with the padlock in the text colour in its middle.
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintLockMark(p, QRectF(0, 0, 40, 40), Qt::white, Qt::gray, Qt::black);
    p.end();
    QCOMPARE(image.pixel(20, 24), 0xFF000000u);
    // About 14 px from the centre, inside the disc's radius and clear of the padlock; (1, 1) lies
    // about 26 px away, outside the disc.
    QCOMPARE(image.pixel(10, 30), 0xFFFFFFFFu);
    QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
}

void FeatureIconsTest::aShownIconCastsItsShadowBeyondItsPlace_data()
{
    QTest::addColumn<int>("wrapped"); // -1: the icon alone; 0 and 1: in the lock wrapper, open or locked
    QTest::newRow("a feature icon") << -1;
    QTest::newRow("an open locked-feature icon") << 0;
    QTest::newRow("a locked feature icon") << 1;
}

// Laid out at its size, a shown icon's shadow still falls below it, on what stands around it,
// also past the box of the wrapper that adds the lock mark.
void FeatureIconsTest::aShownIconCastsItsShadowBeyondItsPlace()
{
    QFETCH(int, wrapped);
    QWidget around;
    around.setAutoFillBackground(true);
    QPalette white = around.palette();
    white.setColor(QPalette::Window, Qt::white);
    around.setPalette(white);
    around.resize(120, 120);
    QWidget *placed = nullptr;
    FeatureIcon *icon = nullptr;
    if (wrapped < 0) {
        icon = new FeatureIcon(QStringLiteral("Trading accounts"), 0xE850, 60, &around);
        placed = icon;
    } else {
        auto *wrapper = new LockedFeatureIcon(QStringLiteral("Trading accounts"), 0xE850, 60, wrapped == 1, &around);
        icon = wrapper->icon();
        placed = wrapper;
    }
    // The icon sits at the wrapper's top left, so the tile covers 30 to 90 in all three rows.
    placed->move(30, 30);
    around.show();
    QVERIFY(QTest::qWaitForWindowExposed(&around));
    QCOMPARE(icon->size(), QSize(60, 60));
    // The probe at x = 50 avoids the lock mark, which for a 60 px icon starts at 30 + 39.6 = 69.6
    // and would otherwise darken the pixel itself.
    const QImage shown = around.grab().toImage();
    // Just below the tile and just left of it, beside it the white of the page.
    QVERIFY(QColor(shown.pixel(50, 93)).lightness() < 250);
    QVERIFY(QColor(shown.pixel(27, 70)).lightness() < 255);
    QCOMPARE(shown.pixel(5, 5), 0xFFFFFFFFu);
    // Moved, the shadow goes with it.
    placed->move(10, 10);
    // The tile now covers 10 to 70, so (30, 73) is again 3 px below it and 20 px in from its left
    // edge.
    const QImage moved = around.grab().toImage();
    QVERIFY(QColor(moved.pixel(30, 73)).lightness() < 250);
    QCOMPARE(moved.pixel(60, 115), 0xFFFFFFFFu);
}

// The test class has Q_OBJECT in a .cpp, so the .moc include has to come after the class
// definition.
DEZ_TEST_MAIN(FeatureIconsTest)
#include "feature_icons_test.moc"
