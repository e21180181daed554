/*
 * Drives the chart's panels as a user would and checks what each one shows, answers or refuses.
 * Two kinds of test share the class: most build a single panel on the stack, find its controls by
 * object name, set them and read the edited result or the emitted signal; the rest put a whole
 * chart in a window and open panels through its state. The controls' object names and the exact
 * error texts are therefore part of what is checked. In the window tests panels open and close
 * through the event loop, so every step waits for its effect before the next one begins.
 */
#include "kelvaro_workspace/ui/native_chart/native_chart_panels.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_test_support.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_candidate.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_text_editor.h"
#include "kelvaro_workspace/ui/native_chart/native_chart_view_test_support.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using namespace dez::testing;

namespace {

// Both anchors are a time in epoch seconds and a price, here 3000 seconds (50 minutes) apart. The
// id is the caller's, so a test can later recognise the drawing as the selected one.
NativeDrawing lineDrawing(const QString &id)
{
    return NativeDrawing(id, QStringLiteral("trend_line"), {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
}

// Holds a real chart in a shown window of fixed size. The height of 700 matters: the sheet tests
// compute their expected heights from it. The layout makes the chart a child of the window, so the
// window deletes it and the raw pointer must not be deleted or outlive this struct.
struct Window {
    QWidget window;
    NativeChartCandidate *chart = nullptr;
    Window()
    {
        window.resize(1000, 700);
        auto *layout = new QVBoxLayout(&window);
        chart = new NativeChartCandidate(chartParams(60));
        layout->addWidget(chart);
        window.show();
        chart->layoutNow();
    }
    // Runs the event loop until a descendant of the window has this type and object name, since a
    // panel opened by a detached task need not exist yet when the caller asks. If the wait gives
    // up, the result is null, so callers verify it before use.
    template<typename T>
    T *panel(const QString &name)
    {
        T *found = nullptr;
        spinUntil([&] {
            found = window.findChild<T *>(name);
            return found != nullptr;
        });
        return found;
    }
};

} // namespace

// Qt Test runs a slot once for each row of the function with the same name plus _data. A failed
// QCOMPARE or QVERIFY returns from the slot at once, which is why pointers and optionals are
// verified before they are dereferenced. Each slot builds its own widgets, so none depends on the
// order in which they run.
class NativeChartPanelsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The query may sit anywhere in a name and in either case: "ma" keeps "Ultimate Oscillator"
    // for the letters inside "Ultimate", and "Double EMA" for its ending. "RSI" does not find the
    // Relative Strength Index, because only the written name counts. The expected lists are also
    // in the order in which the rows must appear.
    void thePickerKeepsTheNamesThatHoldTheQuery_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("kept");
        QTest::newRow("RSI") << QStringLiteral("RSI") << QStringList{QStringLiteral("Connors RSI"), QStringLiteral("Stochastic RSI")};
        QTest::newRow("ma") << QStringLiteral("ma")
                            << QStringList{QStringLiteral("Double EMA"), QStringLiteral("EMA Cross"), QStringLiteral("MA Cross"),
                                           QStringLiteral("MA with EMA Cross"), QStringLiteral("Mass Index"), QStringLiteral("MACD"),
                                           QStringLiteral("Majority Rule"), QStringLiteral("Triple EMA"),
                                           QStringLiteral("Ultimate Oscillator"), QStringLiteral("VWMA")};
    }
    void thePickerKeepsTheNamesThatHoldTheQuery()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, kept);
        NativeChartNamePicker picker(NativeChartCandidateState::defaultStudyNames(), QStringLiteral("Find an indicator"));
        auto *search = picker.findChild<QLineEdit *>(QStringLiteral("picker-search"));
        QCOMPARE(search->placeholderText(), QStringLiteral("Find an indicator"));
        // With nothing typed the whole list is shown. The count is that of the default study
        // names, so it changes whenever a study is added or removed.
        QCOMPARE(picker.shownNames().size(), 104);
        QTest::keyClicks(search, typed);
        QCOMPARE(picker.shownNames(), kept);
        QSignalSpy picked(&picker, &NativeChartNamePicker::picked);
        auto *list = picker.findChild<QListWidget *>(QStringLiteral("picker-list"));
        // The signal is emitted directly because the picker is never shown and has no row on
        // screen to click. Item 0 has to be the first name that was kept, so the filter must leave
        // the list without the refused rows in front of it.
        Q_EMIT list->itemClicked(list->item(0));
        QCOMPARE(picked.value(0).value(0).toString(), kept.constFirst());
    }

    void theTimeJumpReadsAWallTimeOfTheZone_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("seconds"); // 0: refused
        // Bangkok is seven hours ahead of UTC, so 14:30 there is 07:30 UTC, which is 1709623800.
        // Read as UTC, the same text would give a value 25200 seconds larger.
        QTest::newRow("14:30 in Bangkok") << QStringLiteral("2024-03-05 14:30") << qint64(1709623800);
        QTest::newRow("not a time") << QStringLiteral("next Tuesday") << qint64(0);
    }
    void theTimeJumpReadsAWallTimeOfTheZone()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, seconds);
        // The dialog takes milliseconds but answers in seconds. The cast comes before the
        // multiplication because the product does not fit a 32-bit int. The instant is 07:00 UTC,
        // hence the 14:00 expected in the field.
        NativeChartTimeJump jump(nativeChartResolveTimeZone(u"Asia/Bangkok"), qint64(1709622000) * 1000);
        auto *field = jump.findChild<QLineEdit *>(QStringLiteral("time-jump-field"));
        QCOMPARE(field->text(), QStringLiteral("2024-03-05 14:00"));
        QSignalSpy picked(&jump, &NativeChartTimeJump::picked);
        field->setText(typed);
        QTest::mouseClick(jump.findChild<QPushButton *>(QStringLiteral("dialog-apply")), Qt::LeftButton);
        if (seconds) {
            QCOMPARE(picked.size(), 1);
            QCOMPARE(picked.value(0).value(0).toLongLong(), seconds);
        } else {
            QCOMPARE(picked.size(), 0);
            // The dialog itself is never shown, so isVisible() would be false for the label in any
            // case. isHidden() reads the label's own state and tells whether the reason was
            // revealed.
            QVERIFY(!jump.findChild<QLabel *>(QStringLiteral("dialog-error"))->isHidden());
        }
    }

    // As a phone sheet the indicator picker asks for 75 % of the window's height and the objects
    // list for 70 %.
    void theChartsSheetsAskForTheirShareOfTheWindow()
    {
        Window w;
        // The task is started without being awaited, so that the test can go on and reach the
        // panel it opens.
        startDetached(w.chart->state().addStudy());
        auto *picker = w.panel<NativeChartNamePicker>(QStringLiteral("native-chart-name-picker"));
        QVERIFY(picker);
        // 75 % of the window's 700 is 525.
        QCOMPARE(picker->sizeHint().height(), 525);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack. The test then waits for the picker to be gone, so that the second sheet opens
        // over a window without a panel.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(openDezPanel(&w.window), &escape);
        QTRY_VERIFY(!openDezPanel(&w.window));
        startDetached(w.chart->state().showObjects());
        auto *list = w.panel<NativeChartObjects>(QStringLiteral("native-chart-objects"));
        QVERIFY(list);
        // 70 % of 700 is 490.
        QCOMPARE(list->sizeHint().height(), 490);
    }

    void theObjectsListShowsAndChangesTheChartsDrawings()
    {
        Window w;
        NativeChartCandidateState &state = w.chart->state();
        // The button has to be enabled even while the chart has no drawings; the list then shows
        // its empty label instead of rows.
        QToolButton *objects = shown(w.chart, QStringLiteral("chart-objects-button"));
        QVERIFY(objects && objects->isEnabled());
        QTest::mouseClick(objects, Qt::LeftButton);
        auto *list = w.panel<NativeChartObjects>(QStringLiteral("native-chart-objects"));
        QVERIFY(list);
        QVERIFY(list->findChild<QLabel *>(QStringLiteral("objects-empty")));
        // An invalid QVariant closes the list without a choice. It is closed before the drawing is
        // committed, so the list opened next starts from the new drawings.
        closeDezPanel(list, QVariant());

        state.commitDrawings({lineDrawing(QStringLiteral("a"))});
        auto done = std::make_shared<bool>(false);
        // The wrapper sets the flag once showObjects has run to its end. The lambda captures
        // nothing, because the closure is a temporary that is gone while the coroutine may still
        // be suspended; its parameters are kept in the coroutine's frame instead. The flag is
        // shared for a similar reason: a failed check can leave this function before the task
        // ends.
        startDetached([](QCoro::Task<> task, std::shared_ptr<bool> flag) -> QCoro::Task<> {
            co_await std::move(task);
            *flag = true;
        }(state.showObjects(), done));
        QVERIFY(spinUntil([&] { return shown<QToolButton>(&w.window, QStringLiteral("object-visibility")); }));
        QToolButton *eye = shown<QToolButton>(&w.window, QStringLiteral("object-visibility"));
        QCOMPARE(eye->toolTip(), QStringLiteral("Hide drawing"));
        QTest::mouseClick(eye, Qt::LeftButton);
        QVERIFY(spinUntil([&] { return !state.drawings().constFirst().visible(); }));
        // The button is looked up again on each pass instead of being reached through the earlier
        // pointer, so the check still works if the refresh has replaced the row's widgets.
        QVERIFY(spinUntil([&] {
            QToolButton *now = shown<QToolButton>(&w.window, QStringLiteral("object-visibility"));
            return now && now->toolTip() == u"Show drawing";
        }));
        // Choosing the row selects the drawing and opens its settings.
        QTest::mouseClick(shown<QPushButton>(&w.window, QStringLiteral("object-pick")), Qt::LeftButton);
        auto *settings = w.panel<NativeDrawingSettings>(QStringLiteral("native-drawing-settings"));
        QVERIFY(settings);
        QCOMPARE(state.selectedDrawingId(), std::optional(QStringLiteral("a")));
        settings->findChild<QLineEdit *>(QStringLiteral("drawing-color"))->setText(QStringLiteral("#ff0000"));
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("dialog-apply")), Qt::LeftButton);
        // Applying only answers the panel; the colour is read after the whole task has ended, so
        // the edited drawing has been taken into the state by then.
        QVERIFY(spinUntil([&done] { return *done; }));
        QCOMPARE(state.drawings().constFirst().color(), QStringLiteral("#ff0000"));
    }

    void theIndicatorSettingsPointToTheOptionalSmoothingLine_data()
    {
        QTest::addColumn<QString>("study");
        QTest::addColumn<bool>("hinted");
        QTest::newRow("RSI offers it") << QStringLiteral("Relative Strength Index") << true;
        QTest::newRow("MACD does not") << QStringLiteral("MACD") << false;
    }
    void theIndicatorSettingsPointToTheOptionalSmoothingLine()
    {
        QFETCH(QString, study);
        QFETCH(bool, hinted);
        NativeStudySettings settings(chart::NativeStudyConfiguration(QStringLiteral("study-1"), study));
        // The label must be absent, not merely hidden, for a study without the smoothing plot,
        // since findChild would also return a hidden one.
        auto *hint = settings.findChild<QLabel *>(QStringLiteral("study-smoothing-hint"));
        QCOMPARE(hint != nullptr, hinted);
        if (hint)
            QCOMPARE(hint->text(), QStringLiteral("Enable Smoothed MA in Appearance to show the optional smoothing line."));
    }

    // A field's object name is the kind of control and the plot's name, joined by a colon. The
    // width limit is inclusive: 6 passes and 6.01 does not. A colour has six hex digits, so the
    // eight-digit form with alpha is refused.
    void theIndicatorSettingsSetTheLookOfEachPlot_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed"); // "on": the switch is turned on
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the smoothing line shown") << QStringLiteral("plot-visible:Smoothed MA") << QStringLiteral("on") << true;
        QTest::newRow("a colour") << QStringLiteral("plot-color:RSI") << QStringLiteral("#112233") << true;
        QTest::newRow("a colour with alpha") << QStringLiteral("plot-color:RSI") << QStringLiteral("#11223344") << false;
        QTest::newRow("the widest line") << QStringLiteral("plot-width:RSI") << QStringLiteral("6") << true;
        QTest::newRow("too wide") << QStringLiteral("plot-width:RSI") << QStringLiteral("6.01") << false;
        QTest::newRow("no number") << QStringLiteral("plot-opacity:RSI") << QStringLiteral("half") << false;
    }
    void theIndicatorSettingsSetTheLookOfEachPlot()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        NativeStudySettings settings(chart::NativeStudyConfiguration(QStringLiteral("study-1"), QStringLiteral("Relative Strength Index")));
        if (typed == u"on") {
            auto *box = settings.findChild<QCheckBox *>(field);
            QVERIFY(box && !box->isChecked());
            box->setChecked(true);
        } else {
            auto *line = settings.findChild<QLineEdit *>(field);
            QVERIFY(line);
            line->setText(typed);
        }
        // One bad field refuses the whole edit: no configuration comes back, and the same message
        // appears whether the colour, the width or the opacity was wrong.
        const std::optional<chart::NativeStudyConfiguration> edited = settings.edited();
        QCOMPARE(edited.has_value(), accepted);
        if (!accepted) {
            QCOMPARE(settings.findChild<QLabel *>(QStringLiteral("dialog-error"))->text(),
                     QStringLiteral("Invalid bounded plot appearance"));
            return;
        }
        // Finds a plot's look by name in the edited configuration and falls back to a default look
        // when the plot is not listed. It dereferences the optional, so it may only be called past
        // the return for refused input above.
        const auto look = [&edited](const QString &plot) {
            for (const auto &[name, appearance] : edited->appearance()) {
                if (name == plot)
                    return appearance;
            }
            return NativePlotAppearance();
        };
        const NativePlotAppearance rsi = look(QStringLiteral("RSI"));
        const NativePlotAppearance smoothed = look(QStringLiteral("Smoothed MA"));
        // The last branch stands for the width row alone. A new accepted row for another field
        // needs a branch of its own here, or it would be compared with the width of 6.
        if (field == u"plot-visible:Smoothed MA")
            QVERIFY(smoothed.visible());
        else if (field == u"plot-color:RSI")
            QCOMPARE(rsi.color(), typed);
        else
            QCOMPARE(rsi.width(), 6.0);
    }

    // Version 1 is the old geometry and 2 the updated one. The first row guards the main rule:
    // editing a version 1 drawing without touching the switch must give version 1 back, so its
    // shape does not change unasked.
    void aDrawingOfTheOldGeometryMovesOnOnlyByItsSwitch_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("switched");
        QTest::addColumn<int>("stored");
        QTest::newRow("left as it was") << 1 << false << 1;
        QTest::newRow("switched to the updated geometry") << 1 << true << 2;
        QTest::newRow("already updated: no switch") << 2 << false << 2;
    }
    void aDrawingOfTheOldGeometryMovesOnOnlyByItsSwitch()
    {
        QFETCH(int, version);
        QFETCH(bool, switched);
        QFETCH(int, stored);
        NativeDrawing::Fields fields;
        fields.geometryVersion = version;
        const NativeDrawing box(QStringLiteral("g"), QStringLiteral("gannbox"),
                                {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}}, fields);
        NativeDrawingSettings settings(NativeDrawingSettingsRequest{box, std::nullopt, {}});
        auto *upgrade = settings.findChild<QCheckBox *>(QStringLiteral("drawing-updated-geometry"));
        // A drawing already at version 2 has no switch at all, so there is no control that could
        // take it back. The row's switched value is then unused.
        QCOMPARE(upgrade != nullptr, version == 1);
        if (upgrade) {
            QCOMPARE(upgrade->text(), QStringLiteral("Use updated geometry"));
            QVERIFY(!upgrade->isChecked());
            upgrade->setChecked(switched);
        }
        const std::optional<NativeDrawing> edited = settings.edited();
        QVERIFY(edited);
        QCOMPARE(edited->geometryVersion(), stored);
    }

    void theTwoLevelListsOfALevelToolAreEditedApart_data()
    {
        QTest::addColumn<QString>("levels");
        QTest::addColumn<QString>("timeLevels");
        QTest::addColumn<QList<double>>("storedLevels"); // empty: refused
        // A list holding only -1 marks a refused row. An empty list cannot serve as the mark,
        // because clearing both fields is accepted and stores two empty lists instead of bringing
        // back the defaults.
        QTest::addColumn<QList<double>>("storedTimeLevels");
        QTest::newRow("price levels only") << QStringLiteral("0, 0.5, 1") << QStringLiteral("0, 1, 2, 3")
                                           << QList<double>{0, 0.5, 1} << QList<double>{0, 1, 2, 3};
        QTest::newRow("no levels at all") << QString() << QString() << QList<double>{} << QList<double>{};
        // The time levels are valid in both refused rows, so a fault in one list is enough to
        // refuse the edit as a whole.
        QTest::newRow("a word among the levels") << QStringLiteral("0, half") << QStringLiteral("0") << QList<double>{}
                                                 << QList<double>{-1};
        QTest::newRow("a level out of bounds") << QStringLiteral("10000.5") << QStringLiteral("0") << QList<double>{}
                                               << QList<double>{-1};
    }
    void theTwoLevelListsOfALevelToolAreEditedApart()
    {
        QFETCH(QString, levels);
        QFETCH(QString, timeLevels);
        QFETCH(QList<double>, storedLevels);
        QFETCH(QList<double>, storedTimeLevels);
        const NativeDrawing fib(QStringLiteral("f"), QStringLiteral("fib_retracement"),
                                {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
        NativeDrawingSettings settings(NativeDrawingSettingsRequest{fib, std::nullopt, {}});
        auto *levelField = settings.findChild<QLineEdit *>(QStringLiteral("drawing-levels"));
        auto *timeField = settings.findChild<QLineEdit *>(QStringLiteral("drawing-time-levels"));
        QVERIFY(levelField && timeField);
        // The field starts with the tool's default levels, written as plain numbers without
        // trailing zeros and separated by a comma and a space, the same form that is typed back
        // in.
        QCOMPARE(levelField->text(), QStringLiteral("0, 0.236, 0.382, 0.5, 0.618, 0.786, 1, 1.272, 1.618, 2.618"));
        levelField->setText(levels);
        timeField->setText(timeLevels);
        const std::optional<NativeDrawing> edited = settings.edited();
        if (storedTimeLevels == QList<double>{-1}) {
            QVERIFY(!edited);
            QVERIFY(!settings.findChild<QLabel *>(QStringLiteral("dialog-error"))->isHidden());
            return;
        }
        QVERIFY(edited);
        QCOMPARE(edited->levels(), storedLevels);
        QCOMPARE(edited->timeLevels(), storedTimeLevels);
    }

    // The expected value is JSON text, which lets one column cover a number, a list and null. An
    // empty string can therefore mark a refusal: a cleared box opacity is accepted and stored as
    // "null", which is not empty. The rows setting takes whole numbers only, and the multipliers
    // need more than two values.
    void theVolumeSettingsOfAVolumeDrawingAreEdited_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("rows") << QStringLiteral("rows") << QStringLiteral("48") << QStringLiteral("48");
        QTest::newRow("501 rows") << QStringLiteral("rows") << QStringLiteral("501") << QString();
        QTest::newRow("rows written as a real") << QStringLiteral("rows") << QStringLiteral("24.5") << QString();
        QTest::newRow("band multipliers") << QStringLiteral("bandMultipliers") << QStringLiteral("1, 2.5, 3")
                                          << QStringLiteral("[1,2.5,3]");
        QTest::newRow("two band multipliers") << QStringLiteral("bandMultipliers") << QStringLiteral("1, 2") << QString();
        QTest::newRow("box opacity left to the drawing") << QStringLiteral("boxOpacity") << QString()
                                                         << QStringLiteral("null");
        QTest::newRow("a colour name") << QStringLiteral("upColor") << QStringLiteral("red") << QString();
    }
    void theVolumeSettingsOfAVolumeDrawingAreEdited()
    {
        QFETCH(QString, key);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const NativeDrawing vwap(QStringLiteral("v"), QStringLiteral("anchored_vwap"), {{1700000400.0, 2301.0}});
        NativeDrawingSettings settings(NativeDrawingSettingsRequest{vwap, std::nullopt, {}});
        // The control is found by its settings key. The same tool is used for all rows, so the
        // dialog of an anchored VWAP has to offer the row count and the box opacity too.
        auto *field = settings.findChild<QLineEdit *>(u"volume-setting:" + key);
        QVERIFY(field);
        field->setText(typed);
        const std::optional<NativeDrawing> edited = settings.edited();
        auto *error = settings.findChild<QLabel *>(QStringLiteral("dialog-error"));
        if (stored.isEmpty()) {
            QVERIFY(!edited);
            QCOMPARE(error->text(), QStringLiteral("Invalid volume drawing settings"));
            return;
        }
        QVERIFY(edited);
        QCOMPARE(nativeJsonText(edited->volumeSettings().toJson().value(key)), stored);
    }

    void onlyTheVolumeToolsShowVolumeSettings()
    {
        NativeDrawingSettings line(NativeDrawingSettingsRequest{lineDrawing(QStringLiteral("l")), std::nullopt, {}});
        QVERIFY(!line.findChild<QLineEdit *>(QStringLiteral("volume-setting:rows")));
        QVERIFY(!line.findChild<QLineEdit *>(QStringLiteral("drawing-levels"))); // a trend line draws no levels
        const NativeDrawing profile(QStringLiteral("p"), QStringLiteral("fixed_range_volume_profile"),
                                    {{1700000400.0, 2301.0}, {1700003400.0, 2309.5}});
        NativeDrawingSettings settings(NativeDrawingSettingsRequest{profile, std::nullopt, {}});
        // A yes-or-no setting is a check box, while the others tested here are line edits, so the
        // type given to findChild has to match the setting.
        auto *show = settings.findChild<QCheckBox *>(QStringLiteral("volume-setting:showValues"));
        QVERIFY(show && !show->isChecked());
        show->setChecked(true);
        QCOMPARE(settings.findChild<QLineEdit *>(QStringLiteral("volume-setting:rows"))->text(), QStringLiteral("24"));
        const std::optional<NativeDrawing> edited = settings.edited();
        QVERIFY(edited);
        QVERIFY(edited->volumeSettings().showValues());
        // Only the switch was changed; the untouched row count must come back with its default of
        // 24.
        QCOMPARE(edited->volumeSettings().rows(), 24);
    }

    void aTextIsTypedOnTheChart_data()
    {
        QTest::addColumn<bool>("submit");
        QTest::newRow("Ctrl+Enter saves") << true;
        QTest::newRow("Escape drops the new text") << false;
    }
    void aTextIsTypedOnTheChart()
    {
        QFETCH(bool, submit);
        Window w;
        // A widget has keyboard focus only in an active window, so without this wait the check of
        // the editor's focus below could fail.
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        NativeChartCandidateState &state = w.chart->state();
        state.selectDrawingTool(QStringLiteral("text"));
        // The anchor sits on the close of the bar at index 50, so the chart's parameters must hold
        // at least 51 bars. The tool is chosen before the anchor is added, and finishing the
        // drawing is what opens the editor.
        state.addDraftAnchor(NativeAnchor{state.params().bars.at(50).time, state.params().bars.at(50).close});
        state.finishDrawing();
        QVERIFY(spinUntil([&] { return w.chart->textEditor() && w.chart->textEditor()->hasFocus(); }));
        NativeChartTextEditor *editor = w.chart->textEditor();
        QCOMPARE(editor->placeholderText(), QStringLiteral("Text"));
        QTest::keyClicks(editor, QStringLiteral("Breakout"));
        // The typed text reaches the state with each key, before anything is saved. Escape
        // therefore has to drop it there as well as close the editor.
        QCOMPARE(state.textField(), QStringLiteral("Breakout"));
        if (submit)
            QTest::keyClick(editor, Qt::Key_Return, Qt::ControlModifier);
        else
            QTest::keyClick(editor, Qt::Key_Escape);
        // The edit is over when the state no longer has an edit id. Only then is the count
        // meaningful: one drawing after saving, none after Escape, since a new text that is given
        // up leaves no empty drawing behind.
        QVERIFY(spinUntil([&] { return !state.textEditId(); }));
        QCOMPARE(state.drawings().size(), submit ? 1 : 0);
        if (submit)
            QCOMPARE(state.drawings().constFirst().text(), QStringLiteral("Breakout"));
        // The chart gives up its editor shortly after the edit ends, so the editor pointer taken
        // above must not be used from here on.
        QVERIFY(spinUntil([&] { return !w.chart->textEditor(); }));
    }
};

// The test class is declared in a source file with Q_OBJECT, so its generated moc code has to be
// included below, after the class; without it the meta-object would be undefined at link time.
DEZ_TEST_MAIN(NativeChartPanelsTest)

#include "native_chart_panels_test.moc"
