/*
 * Checks the table overlay through what it exposes: group rectangles, child widgets found by
 * object name, label texts and painted pixels. Small helpers build a table as JSON and look up a
 * group or a card's rows, and the slots feed such tables to a view of known size. Most views are
 * never shown, and Qt holds back a hidden widget's resize event until it is shown, so the size is
 * set before setTables. The last test drives the overlay through the chart that hosts it.
 */
#include "kelvaro_workspace/ui/native_chart/native_company_tables.h"

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/core/native_chart/company/native_company_chart_data.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Without a position argument the value is JSON null, which is not undefined, so the key is still
// written. The view files such a table under top_right, as the grouping test expects.
QJsonObject table(const QString &id, const QJsonValue &position = QJsonValue(), int rows = 2)
{
    QJsonArray list;
    // Values are 0.5, 1.5 and so on.
    for (int i = 0; i < rows; ++i)
        list.append(QJsonObject{{"label", QStringLiteral("Row %1").arg(i)}, {"value", double(i) + 0.5}});
    QJsonObject out{{"id", id}, {"title", QString(QStringLiteral("Range ") + id)}, {"rows", list}};
    if (!position.isUndefined())
        out.insert(QStringLiteral("position"), position);
    return out;
}

// A position with no group gives a null rectangle, whose width is 0.
QRect groupAt(const NativeCompanyTables &view, const QString &position)
{
    for (const auto &group : view.groupRects()) {
        if (group.first == position)
            return group.second;
    }
    return {};
}

// The rows widget exists only while a card is expanded, so null means either a collapsed card or
// no card of that id.
QWidget *rowsOf(const NativeCompanyTables &view, const QString &id)
{
    QWidget *card = view.findChild<QWidget *>(u"native-table-card-" + id);
    return card ? card->findChild<QWidget *>(QStringLiteral("native-table-rows")) : nullptr;
}

void tap(QWidget *widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
}

} // namespace

class NativeCompanyTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groupsStandInTheirCornersAndEdges()
    {
        NativeCompanyTables view;
        view.resize(700, 500);
        view.setTables({table(QStringLiteral("a")), table(QStringLiteral("b"), QStringLiteral("bottom_left")),
                        table(QStringLiteral("c"), QStringLiteral("top_right")),
                        table(QStringLiteral("d"), QStringLiteral("middle_center")),
                        table(QStringLiteral("e"), QStringLiteral("nowhere"))},
                       false);
        const QList<std::pair<QString, QRect>> groups = view.groupRects();
        // Five tables make four groups, because a, with its null position, shares top_right with
        // c.
        QCOMPARE(groups.size(), qsizetype(4));
        QCOMPARE(groups.first().first, QStringLiteral("top_right"));
        const QRect topRight = groupAt(view, QStringLiteral("top_right"));
        QCOMPARE(topRight.width(), 230);
        // QRect::right() is left + width - 1, so the added 1 gives the outer edge: 464 + 230 =
        // 694, a margin of 6 from the 700 wide view.
        QCOMPARE(topRight.right() + 1, 700 - 6);
        QCOMPARE(topRight.top(), 6);
        const QRect bottomLeft = groupAt(view, QStringLiteral("bottom_left"));
        QCOMPARE(bottomLeft.left(), 6);
        QCOMPARE(bottomLeft.bottom() + 1, 500 - 6);
        const QRect middle = groupAt(view, QStringLiteral("middle_center"));
        // A width of 230 centred in 700 spans 235 to 464, and QRect::center() halves 699 down to
        // 349.
        QCOMPARE(middle.center().x(), 350 - 1);
        // The height depends on the cards' contents, so halving an odd number may shift the centre
        // by one pixel.
        QVERIFY(std::abs(middle.center().y() - 250) <= 1);
        // An unknown position is the top right corner of its own group.
        QCOMPARE(groupAt(view, QStringLiteral("nowhere")).topRight(), topRight.topRight());
        // Two tables of one corner stand one below the other, in list order.
        const QWidget *a = view.findChild<QWidget *>(QStringLiteral("native-table-card-a"));
        const QWidget *c = view.findChild<QWidget *>(QStringLiteral("native-table-card-c"));
        QVERIFY(a->geometry().bottom() < c->geometry().top());
        // 240 is 48 % of the 500 high view, the most a group may take.
        QVERIFY(groupAt(view, QStringLiteral("top_right")).height() <= 240);
    }

    void theWidthDecidesTheGroupWidthAndTheFirstState_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("groupWidth");
        QTest::addColumn<bool>("expanded");
        // 200 less a margin of 6 on both sides leaves 188; wider views stop at 230. The pair 599
        // and 600 pins the width from which cards start expanded.
        QTest::newRow("200") << 200 << 188 << false;
        QTest::newRow("599") << 599 << 230 << false;
        QTest::newRow("600") << 600 << 230 << true;
    }
    void theWidthDecidesTheGroupWidthAndTheFirstState()
    {
        QFETCH(int, width);
        QFETCH(int, groupWidth);
        QFETCH(bool, expanded);
        NativeCompanyTables view;
        view.resize(width, 400);
        view.setTables({table(QStringLiteral("a"))}, true);
        QCOMPARE(view.groupRects().first().second.width(), groupWidth);
        QCOMPARE(rowsOf(view, QStringLiteral("a")) != nullptr, expanded);
    }

    // The member's choice outlives the next chart answer.
    void aTapTurnsTheCardOverAndTheChoiceStays()
    {
        NativeCompanyTables view;
        // Below 600 wide, so the card starts collapsed and the tap has something to open.
        view.resize(500, 400);
        view.setTables({table(QStringLiteral("a"))}, false);
        QVERIFY(!rowsOf(view, QStringLiteral("a")));
        tap(view.findChild<QWidget *>(QStringLiteral("native-table-a")));
        // QTRY_VERIFY keeps the event loop running while it waits, so the card may also be rebuilt
        // after the click has returned.
        QTRY_VERIFY(rowsOf(view, QStringLiteral("a")));
        // Same id with another title: the choice has to follow the id.
        QJsonObject next = table(QStringLiteral("a"));
        next.insert(QStringLiteral("title"), QStringLiteral("Next answer"));
        view.setTables({next}, false);
        QVERIFY(rowsOf(view, QStringLiteral("a")));
    }

    void textsAndColoursFollowTheTable_data()
    {
        QTest::addColumn<QString>("colour");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("accent");
        QTest::newRow("opaque colour") << QStringLiteral("#1E90FF") << false << QStringLiteral("30,144,255");
        // Eight hex digits are refused and the accent falls back to 38,52,66, which is 0x26, 0x34,
        // 0x42.
        QTest::newRow("colour with alpha is not taken") << QStringLiteral("#1E90FF80") << true << QStringLiteral("38,52,66");
    }
    void textsAndColoursFollowTheTable()
    {
        QFETCH(QString, colour);
        QFETCH(bool, plain);
        QFETCH(QString, accent);
        QJsonObject t = table(QStringLiteral("a"));
        t.insert(QStringLiteral("color"), colour);
        t.insert(QStringLiteral("plain"), plain);
        // The row has no label, so a dash is expected in its place.
        QJsonArray rows{QJsonObject{{"value", 1.5}}};
        t.insert(QStringLiteral("rows"), rows);
        NativeCompanyTables view;
        // At least 600 wide, so the card starts expanded and rowsOf finds its rows below.
        view.resize(800, 400);
        view.setTables({t}, false);
        auto *title = view.findChild<QLabel *>(QStringLiteral("native-table-title"));
        // The match ends at the comma after blue, leaving the alpha open.
        QVERIFY(title->styleSheet().contains(u"rgba(" + accent + u","));
        QStringList texts;
        for (QLabel *label : rowsOf(view, QStringLiteral("a"))->findChildren<QLabel *>())
            texts.append(label->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("\u2014"), QStringLiteral("1.5")}));
        // The card's background is white, at 70 % when plain, else 94 %.
        view.show();
        QWidget *card = view.findChild<QWidget *>(QStringLiteral("native-table-card-a"));
        QVERIFY(card);
        QTRY_VERIFY(card->height() > 4);
        QImage picture(card->size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        // Empty flags leave out the children and the forced window background. On a transparent
        // image the sampled alpha is then the card's own painting.
        card->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
        const int alpha = qAlpha(picture.pixel(picture.width() / 2, picture.height() - 2));
        // 255 × 0.70 is 178.5 and 255 × 0.94 is 239.7; the tolerance of 2 absorbs rounding.
        QVERIFY(std::abs(alpha - (plain ? 178 : 240)) <= 2);
    }

    void onlyTheFirstTablesAndRowsShow()
    {
        QList<QJsonObject> tables;
        // Ten tables of 25 rows go past both limits, kMostTables (8) and kMostRows (20), so card 7
        // is the last one made.
        for (int i = 0; i < 10; ++i)
            tables.append(table(QString::number(i), QStringLiteral("top_left"), 25));
        NativeCompanyTables view;
        view.resize(800, 600);
        view.setTables(tables, false);
        QVERIFY(view.findChild<QWidget *>(QStringLiteral("native-table-card-7")));
        QVERIFY(!view.findChild<QWidget *>(QStringLiteral("native-table-card-8")));
        // Two labels per row, for the label and the value.
        QCOMPARE(rowsOf(view, QStringLiteral("0"))->findChildren<QLabel *>().size(), qsizetype(2 * 20));
        // Taller than 48 % of the plot, the column scrolls.
        QCOMPARE(view.groupRects().first().second.height(), 288);
    }

    // The chart lays the tables over its plot while the maker sends any, and forgets them after.
    void theChartShowsTheTablesOverThePlot()
    {
        NativeChartCandidateParams p = chartParams(60);
        // The table names neither rows nor a position, yet it has to be read and counted.
        const QJsonObject answer{{"overlays", QJsonArray()},
                                 {"companyTables", QJsonArray{QJsonObject{{"id", "sideway-range"}, {"title", "Range"}}}}};
        p.companyData = std::make_shared<const NativeCompanyChartData>(NativeCompanyChartData::read(answer, p.bars));
        QCOMPARE(p.companyData->tables().size(), qsizetype(1));
        NativeChartCandidate chart(p);
        chart.resize(900, 600);
        QVERIFY(chart.companyTables());
        const QRectF main = chart.paneLayout().main;
        QCOMPARE(chart.companyTables()->geometry().top(), int(main.top()));
        QVERIFY(chart.companyTables()->geometry().width() < main.width());
        NativeChartCandidateParams none = p;
        // Resets the pointer of this copy only; p keeps its data.
        none.companyData.reset();
        chart.setParams(none);
        // The chart is not shown in this test, so the layout is run by hand before the overlay is
        // checked.
        chart.layoutNow();
        QVERIFY(!chart.companyTables());
    }
};

DEZ_TEST_MAIN(NativeCompanyTablesTest)
#include "native_company_tables_test.moc"
