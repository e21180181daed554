/*
 * Checks the two promises of a kept text layout: that it is found again just for the same words,
 * font and measurements, and that drawing its kept glyphs gives the same pixels as the painter
 * drawing the words. The first two tests compare widths and line lists, while the last is run once
 * per data row and compares whole images. The kept layouts belong to the thread and outlive a
 * test, so a row can meet glyphs shaped by an earlier row with the same words and style.
 */
#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include "testing/test_main.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtTest>

#include <cmath>

using namespace dez;

// Lets a Style travel through the data table, where addColumn and QFETCH handle values by their
// meta type.
Q_DECLARE_METATYPE(ChartText::Style)

class ChartTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_font = QGuiApplication::font(); }
    // Runs after each test function and data row, even one that a failed check ended early, so a
    // changed application font does not leak into the next.
    void cleanup() { QGuiApplication::setFont(m_font); }

    // Laid-out texts are kept between frames: a text in the application's font must follow a
    // change of that font, not keep the size it had in the old one.
    void aChangedApplicationFontLaysTheTextOutAgain()
    {
        const QString words = QStringLiteral("iiii Level 12");
        // The empty family matters: ChartText::font then sets no family and the text takes the
        // application's. A named family would not follow the change.
        const ChartText::Style style{12, 400, 0, 1, false, QString()};
        QList<double> widths;
        for (const QString &family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans")}) {
            QGuiApplication::setFont(QFont(family));
            const ChartText laid(words, Qt::black, style);
            // Same size, weight and empty family as the style, asked for after the font change, so
            // this measures in the font the text should have used.
            const double measured = QFontMetricsF(ChartText::font(12)).horizontalAdvance(words);
            QVERIFY2(std::abs(laid.width() - measured) < 0.5, qPrintable(family));
            widths.append(laid.width());
        }
        // The narrow letters take far more room in the fixed-width family. Without this check the
        // loop could also pass when both names resolve to one font, where an old layout would
        // measure right.
        QVERIFY(std::abs(widths[0] - widths[1]) > 2);
    }

    // The same words in another style or wrap are laid out for that style.
    void eachStyleAndWrapHasItsOwnLayout()
    {
        const QString words = QStringLiteral("Previous Day High 2350.5");
        const ChartText wide(words, Qt::black, ChartText::Style{10, 400, 1.15, 3, false, QString()});
        // Differs from the text above in the wrap width alone, so a key without it would return
        // the single-line layout here.
        const ChartText wrapped(words, Qt::black, ChartText::Style{10, 400, 1.15, 3, false, QString()}, 60);
        const ChartText larger(words, Qt::black, ChartText::Style{14, 400, 1.15, 3, false, QString()});
        QCOMPARE(wide.lines().size(), 1);
        QVERIFY(wrapped.lines().size() > 1);
        QVERIFY(wrapped.width() <= 60);
        QVERIFY(larger.width() > wide.width());
        // The colour is not part of the key: red words share the black ones' lines, and each text
        // paints with its own colour.
        QCOMPARE(ChartText(words, Qt::red, ChartText::Style{10, 400, 1.15, 3, false, QString()}, 60).lines(),
                 wrapped.lines());
    }

    // Kept layouts draw their lines from glyphs shaped once: every line must land as the painter
    // draws the same words itself, on whole and in-between pixels, in every script and fallback
    // font, on a scaled canvas too (which the painter shapes for itself).
    void linesLandAsThePainterDrawsTheirWords_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<ChartText::Style>("style");
        QTest::addColumn<double>("wrap");
        QTest::addColumn<double>("ratio");
        // False where the canvas has more than a translation, so that paint falls back to
        // drawText.
        QTest::addColumn<bool>("kept"); // the glyphs shaped once are drawn
        QTest::addColumn<Qt::LayoutDirection>("direction");
        const ChartText::Style label{10, 400, 1.15, 5, false, QStringLiteral("Roboto")};
        const ChartText::Style headline{11, 700, 1.3, 1, false, QStringLiteral("Roboto")};
        const ChartText::Style cut{10, 600, 0, 1, true, QStringLiteral("Roboto")};
        QTest::newRow("a level") << QStringLiteral("Level 12") << label << 0.0 << 1.0 << true << Qt::LeftToRight;
        QTest::newRow("a headline with an arrow") << QStringLiteral("\u2197 BULL ACCEL") << headline << 0.0 << 1.0 << true << Qt::LeftToRight;
        QTest::newRow("a detail line") << QStringLiteral("\u0394 +1.2K  \u00b7  R 2.5\u00d7  \u00b7  \u0394r 1.1\u00d7")
                                       << ChartText::Style{9.5, 400, 1.3, 4, false, QStringLiteral("Roboto")} << 0.0 << 1.0 << true << Qt::LeftToRight;
        // The line break becomes a line separator before layout, so this row has lines ended by
        // the break and may have others ended by the width of 70.
        QTest::newRow("broken and wrapped lines") << QStringLiteral("Previous Day High\n2350.5 fi ffl Wave above")
                                                  << label << 70.0 << 1.0 << true << Qt::LeftToRight;
        QTest::newRow("right to left") << QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12 \u0645\u0631\u062d\u0628\u0627")
                                       << label << 0.0 << 1.0 << true << Qt::LeftToRight;
        // The extra "abc" keeps this text apart from the row above. With equal words both rows
        // would share glyphs already shaped left to right, and drawsKeptGlyphs would answer false
        // on this canvas.
        QTest::newRow("right to left on a right to left canvas")
            << QStringLiteral("\u05e9\u05dc\u05d5\u05dd 12 \u0645\u0631\u062d\u0628\u0627 abc") << label << 0.0 << 1.0 << true
            << Qt::RightToLeft;
        QTest::newRow("cut short") << QStringLiteral("Entry 2350.50 long position held") << cut << 80.0 << 1.0 << true << Qt::LeftToRight;
        // A ratio of 2 puts a scale in the painter's device transform, which rules the kept glyphs
        // out.
        QTest::newRow("two device pixels a pixel") << QStringLiteral("Level 12\nPrevious Day Low") << label << 0.0 << 2.0 << false << Qt::LeftToRight;
    }
    void linesLandAsThePainterDrawsTheirWords()
    {
        QFETCH(QString, words);
        QFETCH(ChartText::Style, style);
        QFETCH(double, wrap);
        QFETCH(double, ratio);
        QFETCH(bool, kept);
        QFETCH(Qt::LayoutDirection, direction);
        const ChartText laid(words, QColor(0x6C, 0xE1, 0xBB), style, wrap);
        QVERIFY(!laid.lines().isEmpty());
        // Fractions in both directions put the baselines between pixels, where a difference in
        // rounding between the two ways of drawing would show.
        const QPointF origin(7.37, 5.61);
        QImage background(QSize(260, 90) * ratio, QImage::Format_ARGB32_Premultiplied);
        background.setDevicePixelRatio(ratio);
        background.fill(QColor::fromRgba(0xFF18202C));
        QImage expected = background.copy();
        {
            // The reference is drawn by hand with drawText, repeating the baseline sum of
            // ChartText::paint. The inner scope ends the painter before the image is compared.
            QPainter canvas(&expected);
            canvas.setLayoutDirection(direction);
            canvas.setFont(laid.font());
            canvas.setPen(laid.colour());
            const QFontMetricsF metrics(laid.font());
            // The height is the line spacing times the number of lines, so dividing gives the
            // spacing back: two lines at size 10 and line height 1.15 are 23 high, 11.5 each.
            const double spacing = laid.height() / double(laid.lines().size());
            const double lead = (spacing - metrics.height()) / 2;
            for (qsizetype i = 0; i < laid.lines().size(); ++i)
                canvas.drawText(origin + QPointF(0, lead + metrics.ascent() + spacing * double(i)), laid.lines().at(i));
        }
        // The first paint shapes the glyphs, the next draws them kept, and a new text of the same
        // words finds them kept.
        const ChartText again(words, laid.colour(), style, wrap);
        for (const ChartText *text : {&laid, &laid, &again}) {
            QImage image = background.copy();
            {
                QPainter canvas(&image);
                canvas.setLayoutDirection(direction);
                // Asked before each paint: the first time no glyphs are made and any direction
                // will do, later the canvas must have the direction they were shaped in.
                QCOMPARE(text->drawsKeptGlyphs(canvas), kept);
                text->paint(canvas, origin);
            }
            QCOMPARE(image, expected);
        }
    }

private:
    QFont m_font;
};

DEZ_TEST_MAIN(ChartTextTest)
#include "chart_text_test.moc"
