/*
 * Checks the studio's bars at two levels: the functions that list menu entries are called on a
 * bare FlowSettings, and the built page is driven through its buttons and menus. The page tests
 * make a BarsPage, which signs in, adds the demo's order flow and waits for the controller's first
 * snapshot before the test acts. From there a click or a menu action writes the controller's
 * settings, and the test reads both those settings and what the bars then show. Controls are found
 * by object name and menu entries by label, so renaming either breaks these tests. Two helpers
 * count styling and arranging across the application, and have to be in place before the page is
 * built.
 */
#include "kelvaro_workspace/ui/order_flow/flow_studio_bars.h"

#include "kelvaro_workspace/core/order_flow/order_flow_controller.h"
#include "kelvaro_workspace/ui/order_flow/order_flow_studio_page.h"
#include "kelvaro_workspace/ui/shell/desktop_workspace.h"
#include "testing/routes/order_flow_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QDateTime>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QProxyStyle>
#include <QScopeGuard>
#include <QStyleFactory>
#include <QtTest>

using namespace dez;
using namespace dez::flow;
using namespace dez::testing;

namespace {
// The demo's studio in a host, which may carry the desktop workspace's scope.
struct BarsPage {
    // Members are destroyed from the bottom up: the host goes first with the page it owns, then
    // the store the page was given, then the folders. Keep this order when adding a member.
    TempFolders folders;
    StoreFixture f;
    QWidget host;
    // Owned by host through its layout, so it is not deleted here.
    OrderFlowStudioPage *page = nullptr;
    // The width picks the arrangement: 850 is laid out as desktop, 849 as phone. A non-empty
    // onClose makes the page the terminal's pane, with a close button.
    explicit BarsPage(int width, std::function<void()> onClose = {}, DesktopWorkspaceScope **scope = nullptr)
    {
        f.signIn();
        addOrderFlowDemo(f.server, QDateTime::currentMSecsSinceEpoch());
        // The scope is put on the host before the page is made, so the page never stands in a host
        // that still lacks it.
        if (scope)
            *scope = DesktopWorkspaceScope::install(&host);
        auto *column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        page = new OrderFlowStudioPage(f.store.get(), true, std::move(onClose));
        column->addWidget(page);
        // Sized before it is shown, so the first arrangement is already the one for the tested
        // width.
        host.resize(width, 700);
        host.show();
        // Runs the event loop until the snapshot arrives; the tests read the series and settings
        // straight after.
        QVERIFY(QTest::qWaitFor([this] { return bool(page->controller()->snapshot()); }));
    }
    OrderFlowController &controller() const { return *page->controller(); }
    FlowStudioBars *bars() const { return page->bars(); }
    template<typename T = QToolButton>
    T *control(const QString &key) const
    {
        return page->findChild<T *>(key);
    }
    // The menu of a bar button as it opens.
    QAction *entry(QToolButton *button, const QString &label) const
    {
        // The menu is not opened: sending the signal by hand lets the bars fill it from the
        // settings of this moment. Ticks are as fresh as the last call, so ask again after a
        // change instead of keeping an action.
        Q_EMIT button->menu()->aboutToShow();
        for (QAction *action : button->menu()->actions()) {
            if (action->text() == label)
                return action;
        }
        // Null means the menu has no such entry, which several tests check for.
        return nullptr;
    }
    QString caption(QToolButton *button) const { return button->property("caption").toString(); }
};

// Counts, wherever they are made, the style changes that reach the widgets of one name and the
// widgets of another name placed in a parent.
class BarsWork : public QObject {
public:
    // The filter sits on the application, so it also sees widgets that do not exist yet when the
    // counting starts.
    BarsWork(QString styled, QString placed) : m_styled(std::move(styled)), m_placed(std::move(placed))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    int styled = 0;
    int placed = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::StyleChange && watched->objectName() == m_styled)
            ++styled;
        // The event is sent while the child gets its parent, and the name is read at that moment:
        // a widget counts only if it was named before it was placed. Moving it to another parent
        // counts again.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->objectName() == m_placed)
            ++placed;
        // False passes the event on, so counting does not change what the widgets do.
        return false;
    }

private:
    QString m_styled;
    QString m_placed;
};

// The application's style while it is installed, counting the polishes of the widgets by name (a
// style sheet hands every polish of a widget on to it); the style before it comes back after.
class PolishCount : public QProxyStyle {
public:
    // A proxy style takes ownership of its base, so it gets a new style of the same name rather
    // than the one the application still owns.
    PolishCount() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    using QProxyStyle::polish;
    // Overriding this one overload would hide the others, which is why the using declaration above
    // brings them back.
    void polish(QWidget *widget) override
    {
        ++polishes[widget->objectName()];
        QProxyStyle::polish(widget);
    }
    QHash<QString, int> polishes;
};

QStringList labelsOf(const QList<FlowOverlaySwitch> &entries)
{
    QStringList labels;
    for (const FlowOverlaySwitch &entry : entries)
        labels << entry.label;
    return labels;
}
} // namespace

// A slot with a _data partner runs once for each row, and the row's name in the report tells which
// case failed.
class FlowStudioBarsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void overlayEntriesFollowTheHunt_data()
    {
        QTest::addColumn<bool>("hunt");
        QTest::addColumn<QString>("first");
        QTest::newRow("hunt off") << false << "Liquidity walls and book";
        QTest::newRow("hunt on") << true << "Setups after a hunt (test)";
    }
    // With the hunt on, the setups switch leads the list; with it off, the list starts at the
    // liquidity walls and has no setups switch.
    void overlayEntriesFollowTheHunt()
    {
        QFETCH(bool, hunt);
        QFETCH(QString, first);
        FlowSettings settings;
        settings.hunt = hunt;
        const auto entries = flowOverlaySwitches(settings);
        QCOMPARE(entries.first().label, first);
        // Comparing with hunt itself checks both that the switch is there and that it is gone.
        QCOMPARE(labelsOf(entries).contains(QStringLiteral("Setups after a hunt (test)")), hunt);
        // Only the strong zones are a server option.
        for (const FlowOverlaySwitch &entry : entries)
            QCOMPARE(entry.server, entry.label == u"Strong zones");
    }

    // The tick stands for exactly "large"; any other stored value counts as unticked.
    void largeBubblesOnlyFlipsTheFilter_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("written");
        QTest::newRow("large") << "large" << true << "all";
        QTest::newRow("all") << "all" << false << "large";
        QTest::newRow("anything else") << "medium" << false << "large";
    }
    void largeBubblesOnlyFlipsTheFilter()
    {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        QFETCH(QString, written);
        FlowSettings settings;
        settings.bubbleFilter = stored;
        for (const FlowOverlaySwitch &entry : flowOverlaySwitches(settings)) {
            if (entry.label != u"Large bubbles only")
                continue;
            QCOMPARE(entry.ticked, ticked);
            // Passes the negated tick, as the menu does. From "medium" the tick is false, so set
            // gets true and writes "large"; from "large" it gets false and writes "all".
            entry.set(settings, !entry.ticked);
            QCOMPARE(settings.bubbleFilter, written);
        }
    }

    void panelItemsByLayout_data()
    {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("multi");
        QTest::addColumn<bool>("triptych");
        QTest::addColumn<QStringList>("labels");
        // Both the multi-chart callback and the triptych setting are on here, yet the phone lists
        // the strips alone.
        QTest::newRow("phone: the strips") << true << true << true << QStringList{"Cumulative delta", "Book imbalance"};
        QTest::newRow("desktop, single chart")
            << false << true << false
            << QStringList{"Depth ladder", "Levels, big trades and tape", "Cumulative delta", "Book imbalance", "Multi-chart"};
        QTest::newRow("desktop, multi-chart: link too")
            << false << true << true
            << QStringList{"Depth ladder", "Levels, big trades and tape", "Cumulative delta", "Book imbalance",
                           "Multi-chart", "Link time and cursor"};
        // Without the callback the link entry stays out too, even though triptych is on: it needs
        // both.
        QTest::newRow("desktop, no linked charts to offer")
            << false << false << true
            << QStringList{"Depth ladder", "Levels, big trades and tape", "Cumulative delta", "Book imbalance"};
    }
    void panelItemsByLayout()
    {
        QFETCH(bool, phone);
        QFETCH(bool, multi);
        QFETCH(bool, triptych);
        QFETCH(QStringList, labels);
        FlowSettings settings;
        settings.triptych = triptych;
        QStringList found;
        // The callback only has to be non-empty for the entry to appear; no action is run here.
        for (const FlowPanelItem &item : flowPanelItems(settings, phone, multi ? std::function<void()>([] {}) : nullptr))
            found << item.label;
        QCOMPARE(found, labels);
    }

    // The two widths stand on either side of the switch between arrangements, so moving that limit
    // by one pixel fails a row.
    void menusAreInTheBarOfTheLayout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("viewIn");
        QTest::addColumn<QString>("overlaysIn");
        QTest::addColumn<bool>("live");
        QTest::newRow("850: desktop") << 850 << "flow-title-bar" << "flow-chart-bar" << true;
        QTest::newRow("849: phone") << 849 << "flow-chips" << "flow-chips" << false;
    }
    void menusAreInTheBarOfTheLayout()
    {
        QFETCH(int, width);
        QFETCH(QString, viewIn);
        QFETCH(QString, overlaysIn);
        QFETCH(bool, live);
        BarsPage x(width);
        QCOMPARE(x.bars()->viewMenu()->parentWidget()->objectName(), viewIn);
        QCOMPARE(x.bars()->overlaysMenu()->parentWidget()->objectName(), overlaysIn);
        // isVisible() is true only when the parents are shown as well, so this relies on the host
        // being on screen.
        QCOMPARE(x.bars()->liveButton()->isVisible(), live);
        // The page gives its own sheets, so help shows in both layouts; the embedded page has no "Back".
        QVERIFY(x.control(QStringLiteral("flow-help"))->isVisible());
        QVERIFY(!x.control(QStringLiteral("flow-back"))->isVisible());
        QVERIFY(x.page->findChild<QWidget *>(QStringLiteral("flow-title-glyph"))->isVisible());
    }

    void overlaysAndViewsChangeTheCaption()
    {
        BarsPage x(1000);
        QToolButton *view = x.bars()->viewMenu();
        QCOMPARE(x.caption(view), QStringLiteral("Hunt view"));
        // An overlay outside the preset signature leaves the view as it is.
        x.entry(x.bars()->overlaysMenu(), QStringLiteral("Untested bar POCs"))->trigger();
        QVERIFY(x.controller().settings().nakedPoc);
        QCOMPARE(x.caption(view), QStringLiteral("Hunt view"));
        // Unlike the POC overlay, VWAP is part of what identifies a preset, so switching it on
        // turns the caption to the custom view.
        QAction *vwap = x.entry(x.bars()->overlaysMenu(), QStringLiteral("Session VWAP and bands"));
        QVERIFY(!vwap->isChecked());
        vwap->trigger();
        QVERIFY(x.controller().settings().vwap);
        QCOMPARE(x.caption(view), QStringLiteral("Custom view"));
        QVERIFY(x.entry(x.bars()->overlaysMenu(), QStringLiteral("Session VWAP and bands"))->isChecked());

        // One preset writes several settings at once: it brings the volume profile in and switches
        // the hunt off.
        x.entry(view, QStringLiteral("Scalper"))->trigger();
        QCOMPARE(x.caption(view), QStringLiteral("Scalper view"));
        QVERIFY(x.controller().settings().volumeProfile);
        QVERIFY(!x.controller().settings().hunt);
        // With the hunt off the setups switch is gone from the menu.
        QVERIFY(!x.entry(x.bars()->overlaysMenu(), QStringLiteral("Setups after a hunt (test)")));
    }

    void chipsWriteModeAndTimeframe()
    {
        BarsPage x(1000);
        // Pins the view 60000 ms, one M1 bar, before the series' time. changed(false) then tells
        // the bars, and the button offers the way back.
        x.controller().setPinnedTo(x.controller().series().at() - 60000);
        x.controller().changed(false);
        QCOMPARE(x.bars()->liveButton()->text(), QStringLiteral("Return to latest"));

        auto *footprint = x.control<QPushButton>(QStringLiteral("flow-mode-footprint"));
        footprint->click();
        QCOMPARE(x.controller().settings().mode, QStringLiteral("footprint"));
        QVERIFY(footprint->isChecked());
        // Tapping the selected chip keeps it selected.
        footprint->click();
        QVERIFY(footprint->isChecked());
        QVERIFY(x.controller().pinnedTo()); // the mode alone does not unpin

        // A new timeframe drops the pin, where the mode click above kept it, so the live button
        // returns to its following text.
        x.control<QPushButton>(QStringLiteral("flow-timeframe-M1"))->click();
        QCOMPARE(x.controller().settings().timeframe, qint64(60000));
        QVERIFY(!x.controller().pinnedTo());
        QCOMPARE(x.bars()->liveButton()->text(), QStringLiteral("Follow latest"));
        QVERIFY(x.control<QPushButton>(QStringLiteral("flow-timeframe-M1"))->isChecked());
        QVERIFY(!x.control<QPushButton>(QStringLiteral("flow-timeframe-5s"))->isChecked());
    }

    void liveButtonFollowsTheLatestBar()
    {
        BarsPage x(1000);
        x.controller().setPinnedTo(x.controller().series().at() - 60000);
        x.controller().changed(false);
        x.bars()->liveButton()->click();
        QVERIFY(!x.controller().pinnedTo());
        QCOMPARE(x.bars()->liveButton()->text(), QStringLiteral("Follow latest"));
    }

    // The button needs both the desktop width and a page that is not a pane; the last row has the
    // width but also a close action.
    void fullScreenOnlyInTheDesktopWorkspace_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("pane");
        QTest::addColumn<bool>("shown");
        QTest::newRow("desktop") << 1000 << false << true;
        QTest::newRow("phone") << 700 << false << false;
        QTest::newRow("the terminal's pane") << 1000 << true << false;
    }
    void fullScreenOnlyInTheDesktopWorkspace()
    {
        QFETCH(int, width);
        QFETCH(bool, pane);
        QFETCH(bool, shown);
        // Declared before the page, so it outlives the close callback that refers to it.
        int closed = 0;
        DesktopWorkspaceScope *scope = nullptr;
        BarsPage x(width, pane ? std::function<void()>([&closed] { ++closed; }) : nullptr, &scope);
        int toggles = 0;
        // The scope is updated after the page was built, so the bars have to pick up the change by
        // themselves. With true as the first argument the tip offers to exit full screen.
        scope->update(true, [&toggles] { ++toggles; }, {}, false);
        QToolButton *full = x.control(QStringLiteral("flow-full-screen"));
        // Retried, because the button may follow the scope's update only after some events have
        // run.
        QTRY_COMPARE(full->isVisible(), shown);
        QCOMPARE(full->toolTip(), QStringLiteral("Exit full screen · Esc"));
        if (shown) {
            full->click();
            QCOMPARE(toggles, 1);
        }
        QToolButton *close = x.control(QStringLiteral("flow-close"));
        QCOMPARE(close->isVisible(), pane);
        if (pane) {
            close->click();
            QCOMPARE(closed, 1);
        }
    }

    // A restyled chip is polished again with everything in it, and each arrangement of the bars
    // makes its separators afresh: the bars are arranged once as the studio opens, at the width
    // it shows (two separators on the desktop), and neither the notices nor a hide and a show
    // arrange or style them again.
    void theBarsAreArrangedAndStyledOnceAsTheStudioOpens()
    {
        // Made before the page, or the work done while the studio opens would be missed.
        BarsWork work(QStringLiteral("flow-mode-footprint"), QStringLiteral("flow-separator"));
        BarsPage x(1280);
        QTRY_VERIFY(x.control<QPushButton>(QStringLiteral("flow-mode-footprint"))->isVisible());
        // Two separators mean one desktop arrangement; a second one would bring the count to four.
        QCOMPARE(work.placed, 2);
        // Opening styles the chip some number of times, so only the growth from here on is
        // compared.
        const int styled = work.styled;
        Q_EMIT x.controller().updated();
        x.controller().changed(false);
        x.host.hide();
        x.host.show();
        // Waits until the window is on screen again, so that work set off by the show is in the
        // counts.
        QVERIFY(QTest::qWaitForWindowExposed(&x.host));
        QCOMPARE(work.placed, 2);
        QCOMPARE(work.styled, styled);
    }

    // The bars' pieces take their style sheets before they are first polished: a sheet set on a
    // polished piece polishes it once more than the bar that holds it.
    void aStyledPieceIsPolishedAsOftenAsItsBar_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::newRow("a mode chip") << QStringLiteral("flow-mode-footprint");
        QTest::newRow("a timeframe chip") << QStringLiteral("flow-timeframe-M1");
        QTest::newRow("a menu") << QStringLiteral("flow-view-menu");
    }
    void aStyledPieceIsPolishedAsOftenAsItsBar()
    {
        QFETCH(QString, piece);
        // Kept by name, since the style object itself is deleted once another one is set.
        const QString before = QApplication::style()->name();
        auto *count = new PolishCount;
        QApplication::setStyle(count); // the application owns it
        // Declared before the page, so the page is gone before the style is put back. It also runs
        // when a check returns early. The restore deletes count, which must not be used after it.
        const auto restore = qScopeGuard([&before] { QApplication::setStyle(QStyleFactory::create(before)); });
        BarsPage x(1280);
        QWidget *shown = x.page->findChild<QWidget *>(piece);
        QVERIFY(shown);
        QTRY_VERIFY(shown->isVisible());
        const QString bar = shown->parentWidget()->objectName();
        QVERIFY(!bar.isEmpty());
        // Keeps the comparison below from passing on zero polishes for both.
        QVERIFY(count->polishes.value(bar) > 0);
        // A sheet set too late shows up as one more polish for the piece, for example 2 against 1.
        QCOMPARE(count->polishes.value(piece), count->polishes.value(bar));
    }

    void sheetsAndMultiChartOnceGiven()
    {
        BarsPage x(1000);
        int help = 0;
        int levels = 0;
        int multi = 0;
        // The sheets are given after the page is built, so the controls must use the new callbacks
        // from then on.
        x.page->setSheet(QStringLiteral("help"), [&help] { ++help; });
        x.page->setSheet(QStringLiteral("levels"), [&levels] { ++levels; });
        x.page->setSheet(QStringLiteral("multi"), [&multi] { ++multi; });
        QToolButton *helpButton = x.control(QStringLiteral("flow-help"));
        QVERIFY(helpButton->isVisible());
        helpButton->click();
        QCOMPARE(help, 1);
        x.control<QPushButton>(QStringLiteral("flow-strong-levels"))->click();
        QCOMPARE(levels, 1);
        QVERIFY(x.control(QStringLiteral("flow-settings"))->isVisible()); // the page gives its own sheet

        // Multi-chart flips the setting, then the page makes or drops the charts.
        QVERIFY(!x.entry(x.bars()->panelsMenu(), QStringLiteral("Link time and cursor")));
        // The same entry is used again further down to switch multi-chart off, which takes the
        // link entry away but leaves its setting.
        x.entry(x.bars()->panelsMenu(), QStringLiteral("Multi-chart"))->trigger();
        QVERIFY(x.controller().settings().triptych);
        QCOMPARE(multi, 1);
        QAction *link = x.entry(x.bars()->panelsMenu(), QStringLiteral("Link time and cursor"));
        QVERIFY(link);
        link->trigger();
        QVERIFY(x.controller().settings().linked);
        x.entry(x.bars()->panelsMenu(), QStringLiteral("Multi-chart"))->trigger();
        QVERIFY(!x.entry(x.bars()->panelsMenu(), QStringLiteral("Link time and cursor")));
        QVERIFY(x.controller().settings().linked); // kept for the next time
    }
};

// The test class is declared in a .cpp, so its moc output has to be included after it.
DEZ_TEST_MAIN(FlowStudioBarsTest)
#include "flow_studio_bars_test.moc"
