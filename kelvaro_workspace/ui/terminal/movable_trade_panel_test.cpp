#include "kelvaro_workspace/ui/terminal/movable_trade_panel.h"

#include "testing/test_main.h"

#include <QJsonObject>
#include <QtTest>

using namespace dez;

namespace {

// A chart area with a panel carrying a content of the dock's default size.
struct Area {
    explicit Area(QJsonObject layout = {})
    {
        area.resize(1000, 600);
        MovableTradePanel::Callbacks callbacks;
        callbacks.onLayout = [this](const QJsonObject &saved) { layouts.append(saved); };
        callbacks.onBounds = [this](const QRectF &rect) { bounds.append(rect); };
        callbacks.contentHeight = [] { return 220; };
        panel = new MovableTradePanel(std::move(layout), callbacks, &area);
        auto *content = new QWidget;
        content->setFixedWidth(232);
        panel->setContent(content);
        area.show();
        panel->show();
    }
    QWidget area;
    MovableTradePanel *panel = nullptr;
    QList<QJsonObject> layouts;
    QList<QRectF> bounds;
};

} // namespace

class MovableTradePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void itOpensInTheLowerRightCornerAndReportsItsPlace()
    {
        Area x;
        QTRY_VERIFY(!x.bounds.isEmpty());
        QCOMPARE(x.panel->pos(), QPoint(758, 350));
        QCOMPARE(x.bounds.last(), QRectF(758, 350, 232, 220));
        QCOMPARE(x.panel->offset(), std::optional<QPointF>(QPointF(758, 350)));
        QVERIFY(x.layouts.isEmpty()); // showing saves nothing
    }

    void aDragStopsAtTheEdgeAndSavesTheBoundedFractions()
    {
        Area x(QJsonObject{{"collapsed", true}});
        QTRY_VERIFY(!x.bounds.isEmpty());
        x.panel->dragStart();
        x.panel->dragMove(QPointF(400, -100));
        x.panel->dragMove(QPointF(400, -600));
        x.panel->dragFinish();
        QCOMPARE(x.panel->pos(), QPoint(760, 8));
        QCOMPARE(x.layouts.size(), 1);
        QCOMPARE(x.layouts.last().value("x").toDouble(), 0.76);
        QCOMPARE(x.layouts.last().value("y").toDouble(), 8.0 / 600);
        QCOMPARE(x.layouts.last().value("collapsed"), QJsonValue(true));
        QCOMPARE(x.bounds.last(), QRectF(760, 8, 232, 220));

        // A larger window keeps the pixel place and the saved fractions.
        x.area.resize(1200, 700);
        QCoreApplication::sendPostedEvents(); // a queued re-place would have run now
        QCOMPARE(x.panel->pos(), QPoint(760, 8));
        QCOMPARE(x.layouts.size(), 1);
        // A smaller one pulls it back inside.
        x.area.resize(700, 500);
        QTRY_COMPARE(x.panel->pos(), QPoint(460, 8));
    }

    void theShownPlaceIsTheBoundedOneAfterTheAreaShrank()
    {
        Area x;
        QTRY_VERIFY(!x.bounds.isEmpty());
        QCOMPARE(x.panel->offset(), std::optional<QPointF>(QPointF(758, 350)));
        x.area.resize(500, 300);
        QTRY_COMPARE(x.panel->pos(), QPoint(260, 72));
        // visible() bounds the pinned place too, so what is reported and saved is where the panel is.
        QCOMPARE(x.panel->visible(), QPointF(260, 72));
        const int reported = int(x.bounds.size());
        x.panel->resized();
        QTRY_COMPARE(int(x.bounds.size()), reported + 1);
        QCOMPARE(x.bounds.last(), QRectF(260, 72, 232, 220));
        QCOMPARE(x.panel->offset(), std::optional<QPointF>(QPointF(260, 72)));
        // A drag that does not move saves the fractions of the bounded place.
        x.area.resize(400, 250);
        QTRY_COMPARE(x.panel->pos(), QPoint(160, 22));
        x.panel->dragStart();
        x.panel->dragFinish();
        QCOMPARE(x.layouts.last().value("x").toDouble(), 160.0 / 400);
        QCOMPARE(x.layouts.last().value("y").toDouble(), 22.0 / 250);
        QCOMPARE(x.bounds.last(), QRectF(160, 22, 232, 220));
    }

    void aResetForgetsThePlaceButKeepsCollapsed()
    {
        Area x(QJsonObject{{"collapsed", true}, {"x", 0.1}, {"y", 0.1}});
        QTRY_VERIFY(!x.bounds.isEmpty());
        QCOMPARE(x.panel->pos(), QPoint(100, 60));
        const int reported = int(x.bounds.size());
        x.panel->resetPosition();
        QCOMPARE(x.layouts, (QList<QJsonObject>{QJsonObject{{"collapsed", true}}}));
        QCOMPARE(x.panel->pos(), QPoint(758, 350));
        QCOMPARE(int(x.bounds.size()), reported); // a reset reports no bounds
    }
};

DEZ_TEST_MAIN(MovableTradePanelTest)
#include "movable_trade_panel_test.moc"
