#include "kelvaro_workspace/ui/research/custom_dez_pane.h"

#include "testing/recording_painter.h"
#include "testing/test_main.h"

#include <QComboBox>
#include <QJsonArray>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>

using namespace dez;
using dez::testing::RecordedPaint;
using dez::testing::recordedOfKind;
using dez::testing::recordedTexts;
using dez::testing::RecordingPaintDevice;

namespace {

// 20 one-minute bars; with 20 in view the chart keeps 8 empty slots on the right, so bars 8 to 19
// are on show, 16.8 px apart.
QList<Bar> bars()
{
    QList<Bar> out;
    for (int i = 0; i < 20; ++i)
        out.append(Bar{1'700'000'000.0 + 60 * i, 2, 3, 1, 2, 0});
    return out;
}

double barTime(int i) { return 1'700'000'000.0 + 60 * i; }

QJsonObject value(int bar, const QJsonValue &v)
{
    QJsonObject point{{QStringLiteral("time"), barTime(bar)}};
    if (!v.isUndefined())
        point.insert(QStringLiteral("value"), v);
    return point;
}

QJsonObject pane(const QString &id, QJsonArray values = {})
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), QString(QStringLiteral("Study ") + id)},
                       {QStringLiteral("color"), QStringLiteral("#ff0000")},
                       {QStringLiteral("values"), values}};
}

QList<RecordedPaint> paint(const QJsonObject &shown, QSizeF size = QSizeF(400, 112))
{
    RecordingPaintDevice device(size.toSize());
    {
        QPainter canvas(&device);
        paintProtectedStudyPlot(canvas, size, shown, bars(), 20, 0, true);
    }
    return device.calls();
}

QList<RecordedPaint> paths(const QList<RecordedPaint> &calls)
{
    QList<RecordedPaint> out;
    for (const RecordedPaint &c : calls) {
        if (c.kind == RecordedPaint::Path)
            out.append(c);
    }
    return out;
}

// Whether a widget is painted again.
struct Painted : QObject {
    explicit Painted(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        heard = heard || event->type() == QEvent::Paint;
        paints += event->type() == QEvent::Paint;
        return false;
    }
    bool heard = false;
    int paints = 0;
};

QList<Bar> laterBars()
{
    QList<Bar> out = bars();
    for (Bar &bar : out)
        bar.time += 120; // two bars on: each value sits two slots further left
    return out;
}

// Whether a widget is styled again (a style sheet set on it once it has been polished).
struct Restyled : QObject {
    explicit Restyled(QWidget *widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        heard = heard || event->type() == QEvent::StyleChange;
        return false;
    }
    bool heard = false;
};

} // namespace

using PaneChange = std::function<void(ProtectedStudyPane &)>;
Q_DECLARE_METATYPE(PaneChange)

class ProtectedStudyPaneTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void valuesOutsideTheVisiblePeriodAreNotShown()
    {
        const auto calls = paint(pane(QStringLiteral("a"), {value(0, 1.0), value(3, 2.0)}));
        QCOMPARE(recordedTexts(calls), QStringList{QStringLiteral("No computed values in this visible period.")});
        QVERIFY(paths(calls).isEmpty());
    }

    void theVisibleValuesSpanTheGuides()
    {
        const auto calls = paint(pane(QStringLiteral("a"), {value(2, 50.0), value(10, 1.0), value(15, 3.0)}));
        QCOMPARE(recordedTexts(calls), (QStringList{QStringLiteral("3.000"), QStringLiteral("1.000")}));
        const QList<RecordedPaint> line = paths(calls);
        QCOMPARE(line.size(), 1);
        QCOMPARE(line[0].pen.color(), QColor(255, 0, 0));
        QCOMPARE(line[0].path.elementAt(0).y, 92.0 + 8); // the lowest value on the lower guide (G = 92)
        QCOMPARE(line[0].path.elementAt(1).y, 8.0);
        QCOMPARE(line[0].path.elementAt(0).x, 8.4 + 16.8 * 2);
        QCOMPARE(line[0].clip, std::optional(QRectF(0, 0, 336, 112)));
    }

    void equalValuesLieOnTheTopGuide()
    {
        const auto calls = paint(pane(QStringLiteral("a"), {value(10, 5.0), value(12, 5.0), value(14, 5.0)}));
        QCOMPARE(recordedTexts(calls), (QStringList{QStringLiteral("5.000"), QStringLiteral("5.000")}));
        const QPainterPath line = paths(calls).first().path;
        for (int i = 0; i < line.elementCount(); ++i)
            QCOMPARE(line.elementAt(i).y, 8.0);
    }

    void pointsWithoutANumberAreSkippedWithoutBreakingTheLine()
    {
        const auto calls = paint(pane(QStringLiteral("a"), {value(10, 1.0), value(11, QStringLiteral("2")),
                                                            value(12, QJsonValue::Undefined), value(13, 4.0)}));
        const QPainterPath line = paths(calls).first().path;
        QCOMPARE(line.elementCount(), 2);
        QVERIFY(line.elementAt(0).isMoveTo());
        QVERIFY(line.elementAt(1).isLineTo());
    }

    void thePaneShowsThePickedStudyOrTheFirst()
    {
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new ProtectedStudyPane;
        layout->addWidget(view);
        QStringList picked;
        view->onSelect = [&picked](const QString &id) { picked.append(id); };
        host.show();
        QVERIFY(view->isHidden()); // no panes, no space

        view->setPanes({pane(QStringLiteral("a")), pane(QStringLiteral("b"))});
        view->setSelectedId(QStringLiteral("gone"));
        QVERIFY(!view->isHidden());
        QCOMPARE(view->height(), ProtectedStudyPane::kHeight);
        QCOMPARE(view->shownPane().value(u"id").toString(), QStringLiteral("a"));
        QCOMPARE(view->choice()->currentText(), QStringLiteral("Study a"));

        view->setSelectedId(QStringLiteral("b"));
        QCOMPARE(view->choice()->currentText(), QStringLiteral("Study b"));
        QVERIFY(picked.isEmpty()); // only a member's choice reports

        Q_EMIT view->choice()->activated(0);
        QCOMPARE(picked, QStringList{QStringLiteral("a")});

        view->setPanes({});
        QVERIFY(view->isHidden());
    }

    // A change of what the plot draws repaints it on screen: a plot left as it was drawn would show
    // the old line.
    void aChangeOfWhatThePlotDrawsRepaintsIt_data()
    {
        QTest::addColumn<PaneChange>("change");
        QTest::newRow("later candles") << PaneChange([](ProtectedStudyPane &p) { p.setBars(laterBars()); });
        QTest::newRow("another view") << PaneChange([](ProtectedStudyPane &p) { p.setView(12, 0); });
        QTest::newRow("other values") << PaneChange([](ProtectedStudyPane &p) {
            p.setPanes({pane(QStringLiteral("a"), {value(10, 9.0), value(14, 1.0)})});
        });
        QTest::newRow("another theme") << PaneChange([](ProtectedStudyPane &p) { p.setDark(true); });
    }

    void aChangeOfWhatThePlotDrawsRepaintsIt()
    {
        QFETCH(PaneChange, change);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new ProtectedStudyPane;
        layout->addWidget(view);
        view->setBars(bars());
        view->setView(20, 0);
        view->setPanes({pane(QStringLiteral("a"), {value(10, 1.0), value(12, 4.0), value(14, 2.0)})});
        host.resize(400, ProtectedStudyPane::kHeight);
        Painted plot(view->plot());
        host.show();
        QTRY_VERIFY(plot.heard); // its first paint
        plot.heard = false;
        change(*view);
        QTRY_VERIFY(plot.heard);
    }

    // An answer that leaves what the plot draws as it was paints it no more: its antialiased line
    // is the pane's costliest paint, and answers come with every poll.
    void anAnswerThatChangesNothingPaintsThePlotNoMore_data()
    {
        QTest::addColumn<PaneChange>("change");
        QTest::newRow("new prices at the same times") << PaneChange([](ProtectedStudyPane &p) {
            QList<Bar> moved = bars();
            for (Bar &bar : moved)
                bar.close = bar.high;
            p.setBars(moved);
        });
        QTest::newRow("the same view") << PaneChange([](ProtectedStudyPane &p) { p.setView(20, 0); });
        QTest::newRow("the same values") << PaneChange([](ProtectedStudyPane &p) {
            p.setPanes({pane(QStringLiteral("a"), {value(10, 1.0), value(12, 4.0), value(14, 2.0)})});
        });
    }

    void anAnswerThatChangesNothingPaintsThePlotNoMore()
    {
        QFETCH(PaneChange, change);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new ProtectedStudyPane;
        layout->addWidget(view);
        auto *beside = new QWidget;
        beside->setFixedHeight(8);
        layout->addWidget(beside);
        view->setBars(bars());
        view->setView(20, 0);
        view->setPanes({pane(QStringLiteral("a"), {value(10, 1.0), value(12, 4.0), value(14, 2.0)})});
        host.resize(400, ProtectedStudyPane::kHeight + 40);
        Painted plot(view->plot());
        Painted mark(beside);
        host.show();
        QTRY_VERIFY(plot.heard); // its first paint
        // A window paints every widget asked for in one go: once a later ask of the one beside is
        // painted, every earlier ask of the plot is too.
        const auto settled = [&] {
            mark.heard = false;
            beside->update();
            return QTest::qWaitFor([&] { return mark.heard; });
        };
        QVERIFY(settled());
        const int before = plot.paints;
        change(*view);
        QVERIFY(settled());
        QCOMPARE(plot.paints, before);
    }

    void theListIsStyledAgainOnlyForAnotherTheme_data()
    {
        QTest::addColumn<PaneChange>("change");
        QTest::addColumn<bool>("restyled");
        QTest::newRow("new panes") << PaneChange([](ProtectedStudyPane &p) { p.setPanes({pane(QStringLiteral("c"))}); })
                                   << false;
        QTest::newRow("a pick") << PaneChange([](ProtectedStudyPane &p) { p.setSelectedId(QStringLiteral("b")); })
                                << false;
        QTest::newRow("the same theme") << PaneChange([](ProtectedStudyPane &p) { p.setDark(false); }) << false;
        QTest::newRow("another theme") << PaneChange([](ProtectedStudyPane &p) { p.setDark(true); }) << true;
    }

    void theListIsStyledAgainOnlyForAnotherTheme()
    {
        QFETCH(PaneChange, change);
        QFETCH(bool, restyled);
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new ProtectedStudyPane;
        layout->addWidget(view);
        view->setPanes({pane(QStringLiteral("a")), pane(QStringLiteral("b"))});
        host.show();
        QCoreApplication::sendPostedEvents();
        Restyled list(view->choice());
        change(*view);
        QCOMPARE(list.heard, restyled);
    }
};

DEZ_TEST_MAIN(ProtectedStudyPaneTest)
#include "custom_dez_pane_test.moc"
