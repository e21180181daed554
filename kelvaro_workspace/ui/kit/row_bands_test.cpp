/*
 * Checks that the banded scroll bar paints pixel for pixel what a plain QScrollBar paints. Each
 * data row chooses a theme, a hover and a change of value; the test sets up both bars alike in one
 * window and compares the pictures grabbed from them.
 */
#include "kelvaro_workspace/ui/kit/row_bands.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/test_main.h"

#include <QHoverEvent>
#include <QStyleOptionSlider>
#include <QtTest>

using namespace dez;

class RowBandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theScrollBarLooksAsQtsOwn_data()
    {
        QTest::addColumn<bool>("themed");
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<bool>("moved"); // painted once, then moved: what it kept is drawn again
        QTest::newRow("the platform's style") << false << false << false;
        QTest::newRow("the platform's style, the handle hovered") << false << true << false;
        QTest::newRow("the workspace's theme") << true << false << false;
        QTest::newRow("the workspace's theme, the handle hovered") << true << true << false;
        QTest::newRow("the platform's style, moved") << false << false << true;
        QTest::newRow("the workspace's theme, the handle hovered, moved") << true << true << true;
    }
    void theScrollBarLooksAsQtsOwn()
    {
        QFETCH(bool, themed);
        QFETCH(bool, hovered);
        QFETCH(bool, moved);
        QWidget host;
        if (themed)
            installDezTheme(&host, dezTheme(false, true));
        auto *plain = new QScrollBar(Qt::Vertical, &host);
        QScrollBar *banded = new RowBandScrollBar(Qt::Vertical, &host);
        // Both stand clear of the pointer, which the platform leaves at the window's corner.
        int x = 30;
        for (QScrollBar *bar : {plain, banded}) {
            bar->setRange(0, 1000);
            bar->setPageStep(400);
            bar->setValue(300);
            // A height of 600 is well over the 48 rows of one band, so the bar is not sent to Qt's
            // painting for being short. Equal sizes also let one handle position serve both bars.
            bar->setGeometry(x, 0, bar->sizeHint().width(), 600);
            x += 40;
        }
        host.resize(120, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        if (hovered) {
            QStyleOptionSlider option;
            // Filled in by hand because initStyleOption is protected in QScrollBar; the numbers
            // must match the range, page step and value set above, or the point may miss the
            // handle.
            option.initFrom(plain);
            option.orientation = Qt::Vertical;
            option.minimum = 0;
            option.maximum = 1000;
            option.pageStep = 400;
            option.sliderPosition = option.sliderValue = 300;
            const QPoint handle =
                plain->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, plain).center();
            for (QScrollBar *bar : {plain, banded}) {
                // Sent straight to each bar, so both count as hovered at once, which a real
                // pointer could not do.
                QHoverEvent enter(QEvent::HoverEnter, handle, bar->mapToGlobal(handle), QPointF(-1, -1));
                QApplication::sendEvent(bar, &enter);
                QHoverEvent move(QEvent::HoverMove, handle, bar->mapToGlobal(handle), handle);
                QApplication::sendEvent(bar, &move);
            }
        }
        if (moved) {
            // This first grab makes the banded bar keep its bands for value 300. After the move to
            // 600 the last comparison fails if those old bands are drawn again.
            QCOMPARE(banded->grab().toImage(), plain->grab().toImage());
            for (QScrollBar *bar : {plain, banded})
                bar->setValue(600);
        }
        QCOMPARE(banded->grab().toImage(), plain->grab().toImage());
    }
};

DEZ_TEST_MAIN(RowBandsTest)
#include "row_bands_test.moc"
