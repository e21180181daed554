/*
 * Drives a real TerminalHeader through its inputs and checks what a member would see and press. A
 * small fixture wires the header's actions to counters and lists, so a test sets inputs, shows the
 * header, looks elements up by name, clicks them and reads what was reported. The data-driven
 * tests pair a width and chart kind with the form, buttons, tips or source text expected. The
 * later tests cover the cost of redraws: a new price leaves the buttons in place, and menus are
 * made at the press and stay while prices stream in.
 */
#include "kelvaro_workspace/ui/terminal/terminal_header.h"

#include "testing/menu_press.h"
#include "testing/test_main.h"
#include "testing/update_stream.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace dez;

namespace {

// Owns a header and records what its actions report. The callbacks capture this object's address,
// so each test builds its Header in place and keeps it there. The custom, alerts and studio
// actions stay unset here.
struct Header {
    Header()
    {
        TerminalHeaderActions actions;
        actions.frame = [this](const QString &code) { frames.append(code); };
        actions.selectInstrument = [this](const QString &code) { instruments.append(code); };
        actions.toggleTrade = [this] { ++toggles; };
        actions.fullChart = [this] { ++fullCharts; };
        actions.options = [] { return terminalOptions(TerminalOptionInputs{}); };
        actions.selectOption = [this](const QString &value) { options.append(value); };
        header = std::make_unique<TerminalHeader>(actions);
    }
    // The widget's size is separate from the inputs' width: the first is what the header has to
    // lay its row out in, the second is the page's width. Tests may set them apart, such as a page
    // of 1200 with a header of 850.
    void show(const TerminalHeaderInputs &in, int width)
    {
        header->resize(width, 60);
        header->setInputs(in);
        header->show();
    }
    // An element that the form does not show gives an empty tip, so a missing button fails as a
    // text mismatch instead of a null access.
    QString tip(const QString &name) const
    {
        QWidget *element = header->element(name);
        return element ? element->toolTip() : QString();
    }
    std::unique_ptr<TerminalHeader> header;
    QStringList frames;
    QStringList instruments;
    QStringList options;
    int toggles = 0;
    int fullCharts = 0;
};

using dez::testing::pressOpen;
using dez::testing::UpdateStream;

} // namespace

class TerminalHeaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theFormFollowsTheWidthAndTheChart_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("identity");
        QTest::addColumn<int>("form");
        QTest::newRow("1200, native") << 1200 << true << int(TerminalHeaderForm::desktop);
        QTest::newRow("1200, painted") << 1200 << false << int(TerminalHeaderForm::desktop);
        QTest::newRow("700, native") << 700 << true << int(TerminalHeaderForm::compact);
        QTest::newRow("700, painted") << 700 << false << int(TerminalHeaderForm::classic);
    }
    // The enum is carried and compared as int, so the data table needs no metatype for it. Only
    // the narrow rows depend on the chart: at 700 a native chart gives compact and a painted one
    // classic, while at 1200 both give desktop.
    void theFormFollowsTheWidthAndTheChart()
    {
        QFETCH(int, width);
        QFETCH(bool, identity);
        QFETCH(int, form);
        QCOMPARE(int(terminalHeaderForm(width, identity)), form);
    }

    // A native chart's wide header has the seven buttons only from 900 on; the painted chart's
    // has the focus button and no options menu.
    void theWideHeaderShowsWhatFits_data()
    {
        QTest::addColumn<bool>("identity");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("buttons");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("focus");
        QTest::newRow("native, 1000") << true << 1000 << true << true << true << false;
        QTest::newRow("native, 850") << true << 850 << false << true << true << false;
        QTest::newRow("painted, 1000") << false << 1000 << false << false << false << true;
    }
    void theWideHeaderShowsWhatFits()
    {
        QFETCH(bool, identity);
        QFETCH(int, width);
        QFETCH(bool, buttons);
        QFETCH(bool, menu);
        QFETCH(bool, options);
        QFETCH(bool, focus);
        Header x;
        TerminalHeaderInputs in;
        // The page stays at 1200 in each row, which keeps the desktop form, and only the widget's
        // own width varies. With a native chart, 1000 leaves room for the timeframe buttons, while
        // 850 leaves just the timeframe menu.
        in.width = 1200;
        in.identity = identity;
        x.show(in, width);
        // QTRY_COMPARE runs the event loop until the value matches or its time runs out, so a row
        // that is laid out on a later resize event still counts. The checks after it compare at
        // once.
        QTRY_COMPARE(bool(x.header->element("terminal-frame-M1")), buttons);
        QCOMPARE(bool(x.header->element("terminal-timeframe-menu")), menu);
        QCOMPARE(bool(x.header->element("terminal-options")), options);
        QCOMPARE(bool(x.header->element("terminal-focus")), focus);
        QVERIFY(!x.header->element("terminal-studio-toggle")); // no studio outside the shell
        if (buttons) {
            auto *m5 = qobject_cast<QPushButton *>(x.header->element("terminal-frame-M5"));
            // No timeframe is set above, so the checked button comes from the inputs' default, M5.
            QVERIFY(m5->isChecked());
            qobject_cast<QPushButton *>(x.header->element("terminal-frame-H4"))->click();
            QCOMPARE(x.frames, QStringList{"H4"});
        }
    }

    // H2 is not among the listed timeframes, so it tests the label of a value that has no entry to
    // tick. The button still reads "2h", and the opened menu must have no checked action.
    void aCustomTimeframeShowsItsLabelWithoutACheck()
    {
        Header x;
        TerminalHeaderInputs in;
        in.width = 700;
        in.identity = true;
        in.timeframe = QStringLiteral("H2");
        x.show(in, 700);
        auto *menu = qobject_cast<QToolButton *>(x.header->element("terminal-timeframe-menu"));
        QVERIFY(menu);
        // Only the start is compared, because the button's text goes on after the label with a
        // chevron.
        QVERIFY(menu->text().startsWith(QStringLiteral("2h")));
        QCOMPARE(menu->toolTip(), QStringLiteral("Chart timeframe"));
        // Its entries are made when the member opens it.
        QVERIFY(!menu->menu());
        QStringList labels;
        // Separators are left out of the labels but still go through the check test, so the loop
        // covers each action of the menu.
        for (QAction *action : pressOpen(menu)->actions()) {
            if (!action->isSeparator())
                labels.append(action->text());
            QVERIFY(!action->isChecked());
        }
        QCOMPARE(labels, (QStringList{"1m", "3m", "5m", "10m", "15m", "30m", "1h", "4h", "1D", "Custom timeframe\u2026"}));
    }

    void buttonsNameWhatTheyDo_data()
    {
        QTest::addColumn<bool>("focus");
        QTest::addColumn<bool>("dock");
        QTest::addColumn<QString>("ticket");
        QTest::addColumn<QString>("focusTip");
        // Focus mode wins over the dock's state: the dock is marked visible here too, yet the
        // ticket button offers the trading workspace and not to hide the ticket.
        QTest::newRow("focus mode") << true << true << "Show trading workspace" << "Exit chart focus \u00B7 Esc";
        QTest::newRow("dock shown") << false << true << "Hide order ticket" << "Focus chart";
        QTest::newRow("dock hidden") << false << false << "Show order ticket" << "Focus chart";
    }
    void buttonsNameWhatTheyDo()
    {
        QFETCH(bool, focus);
        QFETCH(bool, dock);
        QFETCH(QString, ticket);
        QFETCH(QString, focusTip);
        Header x;
        TerminalHeaderInputs in;
        in.width = 1000;
        in.shellFocus = focus;
        in.tradeDockVisible = dock;
        // Without this the studio button would not exist and its tip would come back empty. The
        // studio itself stays not visible by default, which is why the tip says "Show".
        in.studioOffered = true;
        x.show(in, 1000);
        QCOMPARE(x.tip("terminal-order-ticket"), ticket);
        QCOMPARE(x.tip("terminal-focus"), focusTip);
        QCOMPARE(x.tip("terminal-studio-toggle"), QStringLiteral("Show Order Flow Studio beside the chart \u00B7 Ctrl Shift O"));
        qobject_cast<QToolButton *>(x.header->element("terminal-order-ticket"))->click();
        qobject_cast<QToolButton *>(x.header->element("terminal-focus"))->click();
        // A count of exactly one in each row shows that a press reports once, and that the ticket
        // button uses the same action in focus mode as outside it.
        QCOMPARE(x.toggles, 1);
        QCOMPARE(x.fullCharts, 1);
    }

    // The history text needs both browsing and a date. With browsing on but an empty date, the
    // last row expects the same text as the live one.
    void theClassicHeaderNamesThePriceSource_data()
    {
        QTest::addColumn<bool>("sample");
        QTest::addColumn<bool>("browsing");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("source");
        QTest::newRow("sample") << true << false << "" << "Sample chart \u00B7 No live prices";
        QTest::newRow("live") << false << false << "" << "OANDA analysis \u00B7 Last available candle";
        QTest::newRow("history with an anchor") << false << true << "2 Mar 2024" << "OANDA history \u00B7 2 Mar 2024";
        QTest::newRow("history without an anchor") << false << true << "" << "OANDA analysis \u00B7 Last available candle";
    }
    void theClassicHeaderNamesThePriceSource()
    {
        QFETCH(bool, sample);
        QFETCH(bool, browsing);
        QFETCH(QString, date);
        QFETCH(QString, source);
        Header x;
        TerminalHeaderInputs in;
        // A width of 700 with identity left false selects the classic form, which is the one this
        // test reads its source text from.
        in.width = 700;
        in.sample = sample;
        in.browsingHistory = browsing;
        in.historyDate = date;
        in.instrument = QStringLiteral("USD_JPY");
        // The decimals follow the instrument: 151.2 on USD_JPY must read "151.200", where the
        // EUR_USD test below expects five decimals.
        in.price = 151.2;
        x.show(in, 700);
        QCOMPARE(x.header->form(), TerminalHeaderForm::classic);
        QCOMPARE(static_cast<DezText *>(x.header->element("terminal-source"))->text(), source);
        QCOMPARE(qobject_cast<DezText *>(x.header->element("terminal-price"))->text(), QStringLiteral("151.200"));
        QVERIFY(x.header->element("terminal-quick-trade"));
        QVERIFY(x.header->element("terminal-options"));
    }

    void aNewPriceOnlyChangesItsText()
    {
        Header x;
        TerminalHeaderInputs in;
        in.width = 1000;
        in.instrument = QStringLiteral("EUR_USD");
        in.price = 1.1;
        x.show(in, 1000);
        // The picker's address stands for the whole row. If a price change rebuilt the row, the
        // lookup after it would find another widget.
        QWidget *picker = x.header->element("terminal-instrument");
        in.price = 1.2;
        x.header->setInputs(in);
        QCOMPARE(x.header->element("terminal-instrument"), picker);
        QCOMPARE(x.header->priceText(), QStringLiteral("1.20000"));
        // An absent price is a valid input and shows a dash, so the last known price does not stay
        // on screen.
        in.price.reset();
        x.header->setInputs(in);
        QCOMPARE(qobject_cast<DezText *>(x.header->element("terminal-price"))->text(), QStringLiteral("\u2014"));
    }

    // The instrument list is made when the member opens it: the instrument shown is ticked and a
    // pick reports its code.
    void theInstrumentListIsMadeWhenItOpens()
    {
        Header x;
        TerminalHeaderInputs in;
        in.width = 1000;
        in.instrument = QStringLiteral("EUR_USD");
        x.show(in, 1000);
        auto *picker = qobject_cast<QToolButton *>(x.header->element("terminal-instrument"));
        QVERIFY(picker);
        QVERIFY(!picker->menu());
        QMenu *menu = pressOpen(picker);
        QVERIFY(menu);
        QStringList codes;
        QStringList ticked;
        for (const QAction *action : menu->actions()) {
            codes.append(action->data().toString());
            if (action->isChecked())
                ticked.append(action->data().toString());
        }
        // The entries must match in order as well as in content, since the whole lists are
        // compared. The code travels in each action's data, apart from the text shown.
        QCOMPARE(codes, terminalInstruments());
        QCOMPARE(ticked, QStringList{"EUR_USD"});
        menu->actions().constLast()->trigger();
        QCOMPARE(x.instruments, QStringList{terminalInstruments().constLast()});
    }

    // A menu made when the member first opens it is there at the press while prices stream in,
    // and the prices leave it made: a new price changes no button of the header.
    void theMenusAreMadeAtThePressWhilePricesStream_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("instruments") << "terminal-instrument";
        QTest::newRow("timeframes") << "terminal-timeframe-menu";
        QTest::newRow("options") << "terminal-options";
    }
    void theMenusAreMadeAtThePressWhilePricesStream()
    {
        QFETCH(QString, button);
        Header x;
        TerminalHeaderInputs in;
        // 700 with a native chart gives the compact form, where all three buttons of the data
        // table exist.
        in.width = 700;
        in.identity = true;
        in.price = 2650.0;
        x.show(in, 700);
        // The button is looked up afresh each time, so the test would notice a redraw that swapped
        // it for one without a menu.
        const auto shown = [&x, &button] { return qobject_cast<QToolButton *>(x.header->element(button)); };
        QVERIFY(shown() && !shown()->menu());
        constexpr qint64 kEveryMs = 50;
        constexpr int kPressAt = 5;
        int step = 0;
        // QPointer turns null when the menu is destroyed, so a menu lost to a later price makes
        // the condition below false instead of leaving a dangling pointer.
        QPointer<QMenu> opened;
        UpdateStream prices(kEveryMs, [&] {
            in.price = *in.price + 0.25;
            x.header->setInputs(in);
            // The press comes right after the fifth price is set, when the price stands at 2650 +
            // 5 × 0.25 = 2651.25.
            if (++step == kPressAt)
                opened = pressOpen(shown());
        });
        const std::optional<qint64> made = prices.drive({}, 20 * kEveryMs, [&] {
            return opened && shown() && shown()->menu() == opened && !opened->actions().isEmpty();
        });
        // The first price counts as 0 ms, so the fifth falls at (5 - 1) × 50 = 200 ms. Any later
        // value would mean the menu was not ready, with entries, at the press itself.
        QCOMPARE(made, std::optional<qint64>((kPressAt - 1) * kEveryMs));
        QVERIFY(prices.kept());
    }

    void theOptionsMenuIsBuiltWhenItOpens()
    {
        Header x;
        TerminalHeaderInputs in;
        in.width = 700;
        x.show(in, 700);
        auto *options = qobject_cast<QToolButton *>(x.header->element("terminal-options"));
        QVERIFY(!options->menu());
        QMenu *menu = pressOpen(options);
        QVERIFY(menu);
        // Equal sizes mean one action for each option, with no separators or headings added.
        QCOMPARE(menu->actions().size(), terminalOptions(TerminalOptionInputs{}).size());
        menu->actions().last()->trigger();
        QCOMPARE(x.options, QStringList{"fullscreen"});
    }
};

DEZ_TEST_MAIN(TerminalHeaderTest)
#include "terminal_header_test.moc"
