#include "kelvaro_workspace/core/native_chart/overlay_map/chart_text.h"

#include "testing/test_main.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtTest>

#include <cmath>

using namespace dez;

class ChartTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_font = QGuiApplication::font(); }
    void cleanup() { QGuiApplication::setFont(m_font); }

    // Laid-out texts are kept between frames: a text in the application's font must follow a
    // change of that font, not keep the size it had in the old one.
    void aChangedApplicationFontLaysTheTextOutAgain()
    {
        const QString words = QStringLiteral("iiii Level 12");
        const ChartText::Style style{12, 400, 0, 1, false, QString()};
        QList<double> widths;
        for (const QString &family : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans")}) {
            QGuiApplication::setFont(QFont(family));
            const ChartText laid(words, Qt::black, style);
            const double measured = QFontMetricsF(ChartText::font(12)).horizontalAdvance(words);
            QVERIFY2(std::abs(laid.width() - measured) < 0.5, qPrintable(family));
            widths.append(laid.width());
        }
        QVERIFY(std::abs(widths[0] - widths[1]) > 2);
    }

    // The same words in another style or wrap are laid out for that style.
    void eachStyleAndWrapHasItsOwnLayout()
    {
        const QString words = QStringLiteral("Previous Day High 2350.5");
        const ChartText wide(words, Qt::black, ChartText::Style{10, 400, 1.15, 3, false, QString()});
        const ChartText wrapped(words, Qt::black, ChartText::Style{10, 400, 1.15, 3, false, QString()}, 60);
        const ChartText larger(words, Qt::black, ChartText::Style{14, 400, 1.15, 3, false, QString()});
        QCOMPARE(wide.lines().size(), 1);
        QVERIFY(wrapped.lines().size() > 1);
        QVERIFY(wrapped.width() <= 60);
        QVERIFY(larger.width() > wide.width());
        QCOMPARE(ChartText(words, Qt::red, ChartText::Style{10, 400, 1.15, 3, false, QString()}, 60).lines(),
                 wrapped.lines());
    }

private:
    QFont m_font;
};

DEZ_TEST_MAIN(ChartTextTest)
#include "chart_text_test.moc"
