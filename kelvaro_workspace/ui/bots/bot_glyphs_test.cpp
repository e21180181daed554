/*
 * Checks that a glyph set on a button without a window takes the text colour of the window it
 * later joins, and follows a palette change.
 */
#include "kelvaro_workspace/ui/bots/bot_glyphs.h"

#include "testing/test_main.h"

#include <QImage>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {
// The colour of the glyph's most opaque pixel.
QRgb inkOf(const QAbstractButton &button)
{
    // This format does not scale colours by alpha, so channels can be compared directly.
    const QImage image = button.icon().pixmap(QSize(18, 18)).toImage().convertToFormat(QImage::Format_ARGB32);
    QRgb ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A fully transparent image leaves 0, which matches none of the expected colours.
            if (qAlpha(image.pixel(x, y)) > qAlpha(ink))
                ink = image.pixel(x, y);
        }
    }
    return ink;
}
} // namespace

class BotGlyphsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A button made before it joins its window draws its glyph in that window's colours, and
    // again when they change.
    void theGlyphTakesTheColoursOfItsWindow()
    {
        // Has no parent yet; the layout later gives it to the window, which deletes it.
        auto *button = new QToolButton;
        setButtonGlyph(button, 0xE5CA);
        QWidget window;
        QPalette dark = window.palette();
        dark.setColor(QPalette::ButtonText, QColor::fromRgb(0xFF, 0x40, 0x20));
        window.setPalette(dark);
        (new QVBoxLayout(&window))->addWidget(button);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(qRed(inkOf(*button)), 0xFF);
        QCOMPARE(qGreen(inkOf(*button)), 0x40);

        dark.setColor(QPalette::ButtonText, QColor::fromRgb(0x20, 0x80, 0xFF));
        window.setPalette(dark);
        // The first palette's blue was 0x20, so 0xFF proves a new painting.
        QTRY_COMPARE(qBlue(inkOf(*button)), 0xFF);
        QCOMPARE(qGreen(inkOf(*button)), 0x80);
    }
};

DEZ_TEST_MAIN(BotGlyphsTest)
#include "bot_glyphs_test.moc"
