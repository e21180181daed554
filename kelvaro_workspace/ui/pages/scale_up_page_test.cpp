/*
 * Checks the scale-up page against a fake server, and the number helpers and the equity chart
 * painter on their own. A page test routes its answer for kPath first and then opens the page,
 * because signing in and building the page start the load. Small answers come from sixTrades(),
 * while the tests that type into the plan use addScaleUpRoutes() with the demo plan. Results that
 * arrive through the event loop are polled with the QTRY macros, and widgets are found by object
 * name. The chart tests paint into an image and read its pixels.
 */
#include "kelvaro_workspace/ui/pages/scale_up_page.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/pages/scale_up_equity_chart.h"
#include "testing/routes/scale_up_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The page loads with GET and posts its saves and previews to this same path, so counts and route
// overrides must name the method too.
const QString kPath = QStringLiteral("/api/scale-up");

// Trades differ in their outcome alone; stop and note stay fixed, so a test's result can depend on
// nothing else in them.
QJsonObject tradeOf(const QString &outcome)
{
    return QJsonObject{{QStringLiteral("stopPips"), 20}, {QStringLiteral("outcome"), outcome}, {QStringLiteral("note"), QString()}};
}

// One phase of six trades whose sixth alone is pending, with the projection given.
QJsonObject sixTrades(QJsonObject phaseProjection)
{
    QJsonArray trades;
    for (int i = 0; i < 5; ++i)
        trades.append(tradeOf(QStringLiteral("win")));
    trades.append(tradeOf(QStringLiteral("pending")));
    QJsonObject plan{{QStringLiteral("phases"), QJsonArray{QJsonObject{{QStringLiteral("openingBalance"), 1000},
                                                                        {QStringLiteral("targetBalance"), 2000},
                                                                        {QStringLiteral("withdrawal"), 100},
                                                                        {QStringLiteral("trades"), trades}}}},
                     {QStringLiteral("symbol"), QStringLiteral("XAUUSD")}};
    QJsonArray rows;
    // Row i moves away from 1000 in fixed steps: the last one, i = 5, has balance 1050, win
    // balance 1100 and loss balance 950.
    for (int i = 0; i < 6; ++i)
        rows.append(QJsonObject{{QStringLiteral("balance"), 1000 + i * 10}, {QStringLiteral("winBalance"), 1000 + i * 20},
                                {QStringLiteral("lossBalance"), 1000 - i * 10}, {QStringLiteral("lots"), 0.1}});
    // A caller may pass its own rows; the default ones fill in when the key is absent. The
    // parameter is a copy, so the insert does not reach the caller's object.
    if (!phaseProjection.contains(u"rows"))
        phaseProjection.insert(QStringLiteral("rows"), rows);
    return QJsonObject{{QStringLiteral("plan"), plan},
                       {QStringLiteral("projection"), QJsonObject{{QStringLiteral("phases"), QJsonArray{phaseProjection}}}},
                       {QStringLiteral("revision"), 3}};
}

// Gives an empty string when no such text exists, so a comparison fails with a readable message
// instead of dereferencing null.
QString textOf(const QWidget *widget, const QString &name)
{
    const auto *t = widget->findChild<DezText *>(name);
    return t ? t->text() : QString();
}

// Keeps, while it lives, the widgets polished apart from a window: polished in the plain style
// first, each is unpolished and polished again once it stands under the window's style sheet.
class PolishedApart : public QObject {
public:
    explicit PolishedApart(const QWidget *window)
        : m_window(window)
    {
        // A filter on the application object sees the events of all widgets in this thread, also
        // of those created later or not yet given a parent.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~PolishedApart() override { QCoreApplication::instance()->removeEventFilter(this); }
    // Those of them that `screen` still shows in its own window.
    QStringList shownBy(const QWidget *screen) const
    {
        QStringList names;
        // The pointers are guarded: a widget deleted since it was noted reads as null and is
        // skipped.
        for (const QPointer<QWidget> &widget : m_widgets) {
            if (widget && screen->isAncestorOf(widget))
                names << QString::fromLatin1(widget->metaObject()->className()) + u'#' + widget->objectName();
        }
        return names;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Both exits return false, so the filter merely watches and polishing goes on as usual.
        if (event->type() != QEvent::Polish || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        const QWidget *up = widget;
        // Climbs the parents until it meets the window or runs out of them. A null `up` means the
        // widget did not stand under the window when it was polished.
        while (up && up != m_window)
            up = up->parentWidget();
        if (!up)
            m_widgets << widget;
        return false;
    }

private:
    const QWidget *m_window;
    QList<QPointer<QWidget>> m_widgets;
};

// Holds the fake server and store together with the page. The page is declared last and so
// destroyed first, while the store whose API it was given still exists.
struct ScaleFixture {
    StoreFixture f;
    std::unique_ptr<ScaleUpPage> page;

    // Call it after the route for kPath is set. It shows the page 900 wide and waits until a plan
    // is held and no request is running, so a test can read the widgets straight away.
    void open()
    {
        f.signIn(QStringLiteral("acc-1"));
        page = std::make_unique<ScaleUpPage>(f.store->api());
        page->resize(900, 1400);
        page->show();
        QTRY_VERIFY(page->plan().has_value() && !page->busy());
    }
    // Takes the part of the name after the prefix, for example "p0/targetBalance" for the first
    // phase or "p0.t0/note" for its first trade. Returns null while the input is not built.
    QLineEdit *input(const QString &name) { return page->findChild<QLineEdit *>(QStringLiteral("scale-up-field:") + name); }
    int posts() const { return f.server.count(QStringLiteral("POST"), kPath); }
};

// Starts from a fully transparent image, so a pixel with alpha above zero is one the chart
// painted. The tests for tiny boxes and for label positions rely on that.
QImage painted(QSize size, const ScaleUpEquity &equity)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintScaleUpEquity(painter, QSizeF(size), equity);
    return image;
}

} // namespace

// Qt Test runs the private slots as tests; a slot named with the suffix _data supplies the rows,
// and its partner runs once per row.
class ScaleUpPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fonts are loaded before the first test, since text widths and label pixels depend on them.
    // The returned list must be empty for the run to go on.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void numberTexts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("whole") << QStringLiteral("5") << QJsonValue(5);
        QTest::newRow("fraction") << QStringLiteral("1.25") << QJsonValue(1.25);
        // A number still being typed is stored as null, not as the 1.5 it begins with. The same
        // goes for a comma used as decimal sign and for an empty field.
        QTest::newRow("half an exponent") << QStringLiteral("1.5e") << QJsonValue(QJsonValue::Null);
        QTest::newRow("decimal comma") << QStringLiteral("12,5") << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty") << QString() << QJsonValue(QJsonValue::Null);
    }
    void numberTexts()
    {
        QFETCH(QString, typed);
        QFETCH(QJsonValue, stored);
        QCOMPARE(scaleUpNumber(typed), stored);
        // From here on the checks do not use the row's data. They fix the formats: 0.1 lots is
        // padded to two decimals, while 0.125 keeps its third.
        QCOMPARE(scaleUpFieldText(5.0), QStringLiteral("5"));
        QCOMPARE(scaleUpFieldText(0.1), QStringLiteral("0.1"));
        QCOMPARE(scaleUpLots(0.1), QStringLiteral("0.10"));
        QCOMPARE(scaleUpLots(0.125), QStringLiteral("0.125"));
        QCOMPARE(scaleUpPercent(12.0), QStringLiteral("12%"));
        QCOMPARE(scaleUpMoney(-1234.5), QStringLiteral("-$1,234.50"));
        // A value that is not a number shows as an em dash.
        QCOMPARE(scaleUpMoney(QStringLiteral("x")), QStringLiteral("\u2014"));
    }

    void onlyPendingTradeRemovable_data()
    {
        QTest::addColumn<bool>("canAdd");
        QTest::addColumn<bool>("removable");
        // The server's canAddTrade decides: while another trade may be added nothing can be
        // removed, and once none may be added the pending sixth gets the one remove button.
        QTest::newRow("another trade may be added") << true << false;
        QTest::newRow("no trade may be added") << false << true;
    }
    void onlyPendingTradeRemovable()
    {
        QFETCH(bool, canAdd);
        QFETCH(bool, removable);
        ScaleFixture x;
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{{QStringLiteral("canAddTrade"), canAdd}})));
        x.open();
        const auto removes = x.page->findChildren<QToolButton *>(QStringLiteral("scale-up-remove"));
        QCOMPARE(removes.size(), removable ? 1 : 0);
        if (removable)
            QCOMPARE(removes.first()->toolTip(), QStringLiteral("Remove pending trade 6"));
        // The first five are the workbook's: never removable, never "Continuation".
        QStringList tags;
        for (const DezText *t : x.page->findChildren<DezText *>(QStringLiteral("scale-up-tag")))
            tags.append(t->text());
        // Comparing the whole list also proves that the five won trades carry no tag at all.
        QCOMPARE(tags, QStringList{QStringLiteral("Next to record")});
    }

    // Opened in a styled window, the page and its plan are polished where they stand, once.
    void thePlanIsPolishedUnderTheWindowsStyle()
    {
        ScaleFixture x;
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{{QStringLiteral("canAddTrade"), true}})));
        x.f.signIn(QStringLiteral("acc-1"));
        // Declared after the fixture, so the window and the page it owns are destroyed before the
        // store the page uses.
        QWidget window;
        installDezTheme(&window, dezTheme(false, true));
        window.resize(900, 1400);
        window.show();
        // Installed before the page is built, so that the polishing of the page's own widgets is
        // seen from the start; the window itself has been shown already.
        PolishedApart apart(&window);
        auto *page = new ScaleUpPage(x.f.store->api(), &window);
        page->resize(900, 1400);
        page->show();
        // Waits for an input as well, because the plan may be held before its widgets are built.
        QTRY_VERIFY(page->plan().has_value() && !page->busy() && page->findChild<QLineEdit *>());
        // Delivers events still waiting in the queue, so that late polishing is counted before the
        // list is read.
        QCoreApplication::sendPostedEvents();
        QVERIFY(page->findChild<QLineEdit *>()->isVisible());
        const QStringList apartShown = apart.shownBy(page);
        // Names at most eight of the offending widgets, as class name and object name, to keep the
        // failure message short.
        QVERIFY2(apartShown.isEmpty(), qPrintable(apartShown.mid(0, 8).join(QStringLiteral(", "))));
    }

    // Server counts past any whole number the page can hold read as unknown, never as a wrapped number.
    void countsOutOfRangeReadAsUnknown_data()
    {
        QTest::addColumn<double>("huge");
        // 1e12 is far above 2147483647, the largest value of a 32-bit int, so a plain conversion
        // could not hold it.
        QTest::newRow("past the largest count") << 1e12;
        QTest::newRow("below zero") << -3.0;
    }
    void countsOutOfRangeReadAsUnknown()
    {
        QFETCH(double, huge);
        ScaleFixture x;
        QJsonObject answer = sixTrades(QJsonObject{{QStringLiteral("logged"), huge}});
        // The same bad value goes into three places: the phase's logged count, the plan's revision
        // and, below, the projection's completed phases.
        answer.insert(QStringLiteral("revision"), huge);
        QJsonObject projection = answer.value(u"projection").toObject();
        projection.insert(QStringLiteral("completedPhases"), huge);
        // value().toObject() gave a copy, so the changed projection has to be put back into the
        // answer.
        answer.insert(QStringLiteral("projection"), projection);
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(answer));
        x.open();
        // An unusable revision falls back to 0, whereas the two counts shown on the page turn into
        // a dash.
        QCOMPARE(x.page->revision(), 0);
        QCOMPARE(textOf(x.page.get(), QStringLiteral("scale-up-completed")), QStringLiteral("\u2014 / 4"));
        QVERIFY(textOf(x.page.get(), QStringLiteral("scale-up-logged")).startsWith(QStringLiteral("\u2014 recorded")));
    }

    // Counts the server leaves out are none yet.
    void missingCountsReadAsZero()
    {
        ScaleFixture x;
        // This answer has neither "logged" nor "completedPhases", which must read as 0 and not as
        // the dash used for values out of range.
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{{QStringLiteral("canAddTrade"), true}})));
        x.open();
        QCOMPARE(textOf(x.page.get(), QStringLiteral("scale-up-completed")), QStringLiteral("0 / 4"));
        QVERIFY(textOf(x.page.get(), QStringLiteral("scale-up-logged")).startsWith(QStringLiteral("0 recorded")));
    }

    // A window resized after loading lays the list out for its new width.
    void resizeLaysTheListOutAgain_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("side");
        QTest::addColumn<bool>("twoColumns");
        // The side margin takes up what is left beyond 1080: (1400 - 1080) / 2 = 160. At 340 there
        // is nothing left over and a margin of 16 remains.
        QTest::newRow("widened past 1080") << 1400 << 160 << true;
        QTest::newRow("narrowed to one column") << 340 << 16 << false;
    }
    void resizeLaysTheListOutAgain()
    {
        QFETCH(int, width);
        QFETCH(int, side);
        QFETCH(bool, twoColumns);
        ScaleFixture x;
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{{QStringLiteral("canAddTrade"), true}})));
        x.open();
        x.page->resize(width, 1400);
        // Gives -1 while there is no scroll area or content. No row expects that, so the polling
        // goes on until the list exists.
        const auto listSide = [&] {
            const auto *scroll = x.page->findChild<QScrollArea *>();
            return scroll && scroll->widget() ? scroll->widget()->layout()->contentsMargins().left() : -1;
        };
        QTRY_COMPARE(listSide(), side);
        const auto sameRow = [&] {
            // The two inputs may have different parents, so both positions are mapped to the page
            // before their heights are compared.
            const QLineEdit *opening = x.input(QStringLiteral("p0/openingBalance"));
            const QLineEdit *target = x.input(QStringLiteral("p0/targetBalance"));
            return opening && target && opening->mapTo(x.page.get(), QPoint()).y() == target->mapTo(x.page.get(), QPoint()).y();
        };
        QTRY_COMPARE(sameRow(), twoColumns);
    }

    void statusLineAfterSave_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("status");
        // A changed balance affects the projection, so the status asks for a calculation. A
        // changed note does not, and is merely reported as unsaved.
        QTest::newRow("number") << QStringLiteral("p0/openingBalance") << QStringLiteral("Calculate to refresh your projection.");
        QTest::newRow("note") << QStringLiteral("p0.t0/note") << QStringLiteral("Unsaved changes");
    }
    void statusLineAfterSave()
    {
        QFETCH(QString, field);
        QFETCH(QString, status);
        ScaleFixture x;
        addScaleUpRoutes(x.f.server, ScaleUpRoutes{demoScaleUpPlan(), 1});
        x.open();
        QLineEdit *symbol = nullptr;
        // The symbol input appears after this button is clicked, so the lookup is repeated until
        // it succeeds.
        x.page->findChild<QToolButton *>(QStringLiteral("scale-up-instrument"))->click();
        QTRY_VERIFY((symbol = x.input(QStringLiteral("/symbol"))) != nullptr);
        QTest::keyClicks(symbol, QStringLiteral("x"));
        QTRY_VERIFY(x.page->unsaved());
        // The symbol is part of the plan but not of the calculation: typing it leaves a change to
        // save, yet the projection stays valid.
        QVERIFY(!x.page->projectionStale());
        QCOMPARE(x.page->plan()->value(u"symbol").toString(), QStringLiteral("XAUUSDX"));
        // The page redraws after the keystroke's turn of the event loop; then "Save plan" is on.
        QTRY_VERIFY(x.page->findChild<QPushButton *>(QStringLiteral("scale-up-save"))->isEnabled());
        x.page->findChild<QPushButton *>(QStringLiteral("scale-up-save"))->click();
        QTRY_COMPARE(textOf(x.page.get(), QStringLiteral("scale-up-status")), QStringLiteral("Plan saved."));
        // The save sends the revision the page loaded, 1, and takes over the next one, 2, from the
        // answer. The request body is checked for the former just below.
        QCOMPARE(x.page->revision(), 2);
        QCOMPARE(QJsonDocument::fromJson(x.f.server.requests(kPath).constLast().body).object().value(u"revision").toInt(), 1);
        QLineEdit *typed = x.input(field);
        QVERIFY(typed);
        typed->setFocus();
        // Typed after a successful save, so the status must move on from "Plan saved." to the text
        // for this kind of field.
        QTest::keyClicks(typed, QStringLiteral("7"));
        QTRY_COMPARE(textOf(x.page.get(), QStringLiteral("scale-up-status")), status);
        // The input the member types into stays the same one, with what was typed.
        QCOMPARE(x.input(field), typed);
        QVERIFY(typed->text().endsWith(u'7'));
    }

    void symbolIsUpperCaseAndShort()
    {
        ScaleFixture x;
        addScaleUpRoutes(x.f.server, ScaleUpRoutes{demoScaleUpPlan(), 1});
        x.open();
        x.page->findChild<QToolButton *>(QStringLiteral("scale-up-instrument"))->click();
        QLineEdit *symbol = nullptr;
        QTRY_VERIFY((symbol = x.input(QStringLiteral("/symbol"))) != nullptr);
        symbol->clear();
        // Types 6 + 20 = 26 characters. The plan keeps the first 24, the 6 of the pair and 18 of
        // the filler.
        QTest::keyClicks(symbol, QStringLiteral("eurusd") + QString(20, u'a'));
        QTRY_COMPARE(x.page->plan()->value(u"symbol").toString(), QString(QStringLiteral("EURUSD") + QString(18, u'A')));
        // The field is cut to the same length but keeps the case as typed; the upper case exists
        // in the plan alone.
        QCOMPARE(symbol->text(), QString(QStringLiteral("eurusd") + QString(18, u'a')));
    }

    void fundingGapShownFromHalfACent_data()
    {
        QTest::addColumn<double>("gap");
        QTest::addColumn<bool>("shown");
        // The size of the gap counts, not its sign: 0.004 is under half a cent and stays hidden,
        // while -0.005 reaches it and is shown.
        QTest::newRow("0.004") << 0.004 << false;
        QTest::newRow("-0.005") << -0.005 << true;
    }
    void fundingGapShownFromHalfACent()
    {
        QFETCH(double, gap);
        QFETCH(bool, shown);
        ScaleFixture x;
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{{QStringLiteral("fundingGap"), gap}})));
        x.open();
        // The metric's label is part of its object name, so a hidden gap means that no such widget
        // exists.
        QCOMPARE(x.page->findChild<DezText *>(QStringLiteral("metric:Opening balance adjustment")) != nullptr, shown);
    }

    void compareAddsTheOtherPaths()
    {
        ScaleFixture x;
        x.f.server.route(QStringLiteral("GET"), kPath, DoubleReply::json(sixTrades(QJsonObject{})));
        x.open();
        // Counts the legend's entries by the "legend:" prefix of their names; looking them up
        // afresh on each call survives a redraw.
        const auto legends = [&] { return x.page->findChild<QWidget *>(QStringLiteral("scale-up-legend"))->findChildren<QWidget *>(
                                       QRegularExpression(QStringLiteral("^legend:"))).size(); };
        QCOMPARE(legends(), 2);
        QVERIFY(!x.page->findChild<ScaleUpEquityChart *>()->equity().compare);
        x.page->findChild<QCheckBox *>(QStringLiteral("scale-up-compare"))->click();
        QTRY_COMPARE(legends(), 4);
        QVERIFY(x.page->findChild<ScaleUpEquityChart *>()->equity().compare);
        // Six trades give seven points, one more than the projection has rows.
        QCOMPARE(x.page->findChild<ScaleUpEquityChart *>()->equity().series.at(0).size(), 7);
    }

    void calculateTwiceSendsOnce()
    {
        ScaleFixture x;
        addScaleUpRoutes(x.f.server, ScaleUpRoutes{demoScaleUpPlan(), 1});
        x.open();
        // Typing the digit changes the target balance, which marks the projection as stale; that
        // is the state a calculation has to clear.
        QTest::keyClicks(x.input(QStringLiteral("p0/targetBalance")), QStringLiteral("0"));
        QTRY_VERIFY(x.page->projectionStale());
        x.page->request(QStringLiteral("preview"));
        // The event loop has not turned since the first call, so its answer cannot have arrived.
        // The second call must be dropped, which the single POST below confirms.
        x.page->request(QStringLiteral("preview"));
        QTRY_VERIFY(!x.page->busy());
        QCOMPARE(x.posts(), 1);
        QVERIFY(!x.page->projectionStale());
    }

    void failureKeepsThePlan()
    {
        ScaleFixture x;
        // The working routes serve the first load; the POST route is replaced once the page is
        // open, so just the save fails.
        addScaleUpRoutes(x.f.server, ScaleUpRoutes{demoScaleUpPlan(), 1});
        x.open();
        // Another device saved meanwhile: the revision sent is stale.
        x.f.server.route(QStringLiteral("POST"), kPath,
                         DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The plan changed elsewhere. Reload it first.")}}, 409));
        QTest::keyClicks(x.input(QStringLiteral("p0/targetBalance")), QStringLiteral("0"));
        QTRY_VERIFY(x.page->unsaved());
        x.page->request(QStringLiteral("save"));
        QTRY_VERIFY(!x.page->busy());
        // After the 409 the page shows an error and a reload button but still counts the typed
        // change as unsaved, so the member's work is not lost.
        QVERIFY(x.page->error().has_value());
        QVERIFY(x.page->unsaved());
        QVERIFY(x.page->findChild<QPushButton *>(QStringLiteral("scale-up-reload")));
    }

    void chartDrawsNothingInATinyBox_data()
    {
        QTest::addColumn<QSize>("size");
        // Each row has one side too small and the other ample, so both limits are tested
        // separately. The data and the target are ordinary, leaving the size as the reason for an
        // empty picture.
        QTest::newRow("64 wide") << QSize(64, 175);
        QTest::newRow("35 high") << QSize(300, 35);
    }
    void chartDrawsNothingInATinyBox()
    {
        QFETCH(QSize, size);
        const QImage image = painted(size, ScaleUpEquity{{{100, 110, 120}, {100, 130, 150}, {100, 90, 80}}, true, Qt::black, 200});
        QImage empty(size, QImage::Format_ARGB32);
        empty.fill(Qt::transparent);
        QCOMPARE(image, empty);
    }

    void chartPlacesThePath()
    {
        // A flat path on the target lies on the top line; the range stretches to a far target.
        const QSize size(312, 175);
        // With path and target all at 500 the range has no height of its own, which must not lead
        // to a division by zero. The line is expected at y = 10, read about halfway across.
        const QImage flat = painted(size, ScaleUpEquity{{{500, 500, 500}, {500, 500, 500}, {500, 500, 500}}, false, Qt::black, 500});
        // The mask leaves out alpha, so just red, green and blue are compared with the path's
        // green.
        QCOMPARE(QColor(flat.pixel(52 + 130, 10)).rgb() & 0xFFFFFF, QColor::fromRgba(0xFF19BA8E).rgb() & 0xFFFFFF);
        // The range runs from 100 to 1000, so a path that stays at 100 lies on the bottom line.
        const QImage far = painted(size, ScaleUpEquity{{{100, 100}, {100, 100}, {100, 100}}, false, Qt::black, 1000});
        // The target on the top line, the path on the bottom one (10 + 140).
        QCOMPARE(QColor(far.pixel(54, 150)).rgb() & 0xFFFFFF, QColor::fromRgba(0xFF19BA8E).rgb() & 0xFFFFFF);
        // Without compare the far all-wins path does not widen the range.
        const QImage narrow = painted(size, ScaleUpEquity{{{100, 200}, {100, 5000}, {100, 0}}, false, Qt::black, 200});
        // Near the right edge the path has climbed to 200, the target, and so meets the top line.
        // Were the 5000 counted into the range, 200 would sit close to the bottom instead.
        QCOMPARE(QColor(narrow.pixel(300, 10)).rgb() & 0xFFFFFF, QColor::fromRgba(0xFF19BA8E).rgb() & 0xFFFFFF);
        QCOMPARE(compactUsd(12500), QStringLiteral("$12.5K"));
    }

    // The scale labels stand above their lines: the top one shows whole, from 4 px down.
    void chartScaleLabelsSitAboveTheirLines()
    {
        const QSize size(312, 175);
        const QImage image = painted(size, ScaleUpEquity{{{100, 110, 120}, {100, 130, 150}, {100, 90, 80}}, false, Qt::black, 200});
        int top = -1;
        // Scans rows from the top through the 48 leftmost columns, the strip beside the plot where
        // the labels stand. The inner break leaves one row; the loop condition on `top` then ends
        // the scan.
        for (int y = 0; y < size.height() && top < 0; ++y) {
            for (int xx = 0; xx < 48; ++xx) {
                if (qAlpha(image.pixel(xx, y)) > 0) {
                    top = y;
                    break;
                }
            }
        }
        // The top line is at y = 10, so a first painted row from 4 to 9 means that the label
        // begins above its line and is not cut off by the image's edge.
        QVERIFY2(top >= 4 && top < 10, qPrintable(QString::number(top)));
    }
};

// The class with Q_OBJECT is declared in a source file and not in a header, so its moc output has
// to be included after it.
DEZ_TEST_MAIN(ScaleUpPageTest)
#include "scale_up_page_test.moc"
