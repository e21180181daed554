/*
 * Checks that `glyphIcon` returns the cached icon for an equal look and a separate one for any
 * other. Each data row takes the base look and changes at most one field, so a failing row names
 * the field that the cache mixes up. The icons are told apart by `cacheKey`, which copies of one
 * `QIcon` share.
 */
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"

#include <QTest>

using namespace dez;

namespace {

// The defaults are the base look that the test compares every row with.
struct GlyphLook {
    char32_t codePoint = 0xE5CB;
    double size = 24;
    QColor colour = QColor::fromRgba(0xFF6A6D78);
    IconFont font = IconFont::material;
};

QIcon iconOf(const GlyphLook &look) { return glyphIcon(look.codePoint, look.size, look.colour, look.font); }

} // namespace

// Lets the struct travel through a `QVariant`, as the columns of a data table and `QFETCH` need.
Q_DECLARE_METATYPE(GlyphLook)

class KitIconsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before the other tests, so the fonts are loaded when the first glyph is painted; a
    // failure here stops the rest from running.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    void aLookIsRenderedOnce_data();
    void aLookIsRenderedOnce();
};

void KitIconsTest::aLookIsRenderedOnce_data()
{
    QTest::addColumn<GlyphLook>("other");
    QTest::addColumn<bool>("same");
    const GlyphLook base;
    QTest::newRow("same look") << base << true;
    GlyphLook glyph = base;
    glyph.codePoint = 0xE7F4;
    QTest::newRow("other glyph") << glyph << false;
    GlyphLook size = base;
    size.size = 17;
    QTest::newRow("other size") << size << false;
    GlyphLook colour = base;
    colour.colour = QColor::fromRgba(0xFFE5484D);
    QTest::newRow("other colour") << colour << false;
    GlyphLook font = base;
    font.font = IconFont::lucide;
    QTest::newRow("other font") << font << false;
}

void KitIconsTest::aLookIsRenderedOnce()
{
    QFETCH(GlyphLook, other);
    QFETCH(bool, same);
    const QIcon first = iconOf(GlyphLook());
    const QIcon second = iconOf(other);
    // An icon rendered again would be a new icon with a key of its own.
    QCOMPARE(first.cacheKey() == second.cacheKey(), same);
    const QSize side(int(other.size), int(other.size));
    // Asking for the same look again must give the same picture, whether or not it differs from
    // the base.
    QCOMPARE(second.pixmap(side).toImage(), iconOf(other).pixmap(side).toImage());
    QVERIFY(!second.pixmap(side).isNull());
}

DEZ_TEST_MAIN(KitIconsTest)
#include "kit_icons_test.moc"
