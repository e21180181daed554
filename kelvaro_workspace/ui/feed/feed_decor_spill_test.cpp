/*
 * Checks that a spill layer stays on its widget through layout changes, hiding and deletion, and
 * that its stacking matches the requested side. Each test builds the same small window from one
 * fixture, whose paint function fills the layer with a single colour, so a pixel grabbed from the
 * window tells whether the layer is on top there.
 */
#include "kelvaro_workspace/ui/feed/feed_decor_spill.h"

#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {

const QColor kSpillColour(0x10, 0xC0, 0x40);

// A window with a row holding the decorated widget between two plain ones.
struct SpillFixture {
    explicit SpillFixture(FeedDecorSpill::Layer layer)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(30, 30, 30, 30);
        column->addWidget(before);
        row = new QWidget;
        auto *inRow = new QVBoxLayout(row);
        inRow->setContentsMargins(0, 0, 0, 0);
        target->setFixedSize(60, 20);
        inRow->addWidget(target, 0, Qt::AlignCenter);
        column->addWidget(row);
        column->addWidget(after);
        // The filled rectangle is far larger than the layer and is clipped to it, so the whole
        // layer takes the colour.
        spill = new FeedDecorSpill(target, QMargins(8, 8, 8, 8), layer,
                                   [](QPainter &painter, const QRectF &) { painter.fillRect(QRect(0, 0, 1000, 1000), kSpillColour); });
        window.resize(300, 200);
        window.show();
    }

    QWidget window;
    QWidget *before = new QWidget;
    QWidget *row = nullptr;
    QWidget *target = new QWidget;
    QWidget *after = new QWidget;
    // A QPointer turns null when the layer deletes itself, which is how followsItsWidget sees that
    // it has gone.
    QPointer<FeedDecorSpill> spill;
};

} // namespace

class FeedDecorSpillTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The spill covers the widget and its room wherever the widget goes, shows only while the
    // widget does and goes with it.
    void followsItsWidget()
    {
        SpillFixture x(FeedDecorSpill::Layer::over);
        QVERIFY(QTest::qWaitForWindowExposed(&x.window));
        // Works out the expected place afresh at each call, in the coordinates of whatever parent
        // the layer has at that moment.
        const auto where = [&x] {
            return QRect(x.target->mapTo(x.spill->parentWidget(), QPoint(0, 0)), x.target->size()).marginsAdded(QMargins(8, 8, 8, 8));
        };
        QTRY_VERIFY(x.spill->isVisible());
        QCOMPARE(x.spill->geometry(), where());
        // The room of 8 moves the origin of the widget's box to (8, 8), while its 60 by 20 size
        // stays as it was.
        QCOMPARE(x.spill->box(), QRect(8, 8, 60, 20));
        const QImage picture = x.window.grab().toImage();
        QCOMPARE(picture.pixelColor(x.target->mapTo(&x.window, QPoint(-6, 10))), kSpillColour); // past the widget's box

        // A taller widget above pushes the row down, so the target moves although nothing touches
        // it directly.
        x.before->setFixedHeight(70);
        QTRY_COMPARE(x.spill->geometry(), where());
        x.window.resize(420, 260);
        QTRY_COMPARE(x.spill->geometry(), where());

        x.row->hide();
        // There is no retry here: the layer must be hidden by the time hide() on the surrounding
        // row returns.
        QVERIFY(!x.spill->isVisible());
        x.row->show();
        QTRY_VERIFY(x.spill->isVisible());
        QTRY_COMPARE(x.spill->geometry(), where());

        delete x.target;
        // The layer goes through deleteLater, so the event loop has to run before the pointer
        // clears.
        QTRY_VERIFY(!x.spill);
    }

    void liesUnderOrOverTheBranch_data()
    {
        QTest::addColumn<bool>("over");
        QTest::newRow("under") << false;
        QTest::newRow("over") << true;
    }
    void liesUnderOrOverTheBranch()
    {
        QFETCH(bool, over);
        SpillFixture x(over ? FeedDecorSpill::Layer::over : FeedDecorSpill::Layer::under);
        QVERIFY(QTest::qWaitForWindowExposed(&x.window));
        QTRY_VERIFY(x.spill->isVisible());
        x.target->setAutoFillBackground(true); // an opaque widget hides what lies under it
        const QImage picture = x.window.grab().toImage();
        // The point (30, 10) is the middle of the target: its opaque background covers a layer
        // below it, while a layer above shows its colour.
        QCOMPARE(picture.pixelColor(x.target->mapTo(&x.window, QPoint(30, 10))) == kSpillColour, over);
    }
};

DEZ_TEST_MAIN(FeedDecorSpillTest)
#include "feed_decor_spill_test.moc"
