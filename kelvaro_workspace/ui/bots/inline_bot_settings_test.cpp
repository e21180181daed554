/*
 * Drives an InlineBotSettings form through its real widgets and checks both what a member sees and
 * what the form's host receives. Form signs a member in, completes the inputs, shows the form in a
 * window and records the drafts, revisions and timeframes that come back. Tests act through type,
 * click and update, then look widgets up by object name or read the draft. The form may replace
 * its inputs on later events, so flush or settle has to come between an action and the next
 * lookup. Slots ending in _data supply the rows for the test of the same name.
 */
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"

#include "kelvaro_workspace/ui/bots/bot_settings_presets.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QGridLayout>
#include <QtTest>

#include <memory>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
const QString kQuick = u"tavio-quick-scalp"_s;
const QString kSemi = u"tavio-semi-auto"_s;

QJsonObject field(const QString &name, const QString &group = u"Grid"_s, const QJsonObject &more = {})
{
    QJsonObject f{{u"name"_s, name}, {u"group"_s, group}};
    // Inserted last, so an entry of `more` with the key name or group replaces the one set above;
    // any other key, such as max, is added to the field.
    for (auto it = more.begin(); it != more.end(); ++it)
        f.insert(it.key(), it.value());
    return f;
}

// Gives each setting a field in the default Grid group, with no type or limits, so a form built
// from it has to judge values by the setting's name and the other settings.
QList<QJsonObject> schemaOf(const QJsonObject &settings)
{
    QList<QJsonObject> fields;
    for (auto it = settings.begin(); it != settings.end(); ++it)
        fields << field(it.key());
    return fields;
}

// Several expectations are worked out from these numbers: the 15 entries, the multiplier 1.5 with
// a limit of 4 layers, the spacing of 150 and SL_Mode 3. There is deliberately no DisasterStop
// entry here; tests that need one insert it.
QJsonObject quickSettings()
{
    return QJsonObject{{u"TP_Mode"_s, 1},           {u"TP_Value"_s, 15},          {u"EnableBasketTP"_s, true},
                       {u"SL_Mode"_s, 3},           {u"SL_Value"_s, 2},           {u"EnableBasketSL"_s, true},
                       {u"AutoCloseAtSL"_s, true},  {u"EnableMartingale"_s, true}, {u"GridStepPips"_s, 150},
                       {u"GridLotMultiplier"_s, 1.5}, {u"GridTotalLevelLimit"_s, 4}, {u"GridMaxOrderLots"_s, 0},
                       {u"PipSizeOverride"_s, 0},   {u"GridMaxLevels"_s, 5},      {u"MagicNumber"_s, 260301}};
}

// Names, while it lives, the widgets moved while they or a widget inside them have a style sheet
// of their own: in a styled window each such move styles that widget again with all it holds.
class StyledMoves : public QObject {
public:
    // A filter on the application sees the events of widgets that don't exist yet, so the ones a
    // form creates while it is being built are watched too.
    StyledMoves() { QCoreApplication::instance()->installEventFilter(this); }
    ~StyledMoves() override { QCoreApplication::instance()->removeEventFilter(this); }
    QStringList moved;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends ParentChange once the widget already has its new parent, so what is examined
        // below is the state in which it was moved.
        if (event->type() != QEvent::ParentChange)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        // findChildren goes down the whole subtree, so a plain container counts as soon as
        // something deep inside it has a sheet.
        QList<QWidget *> held = widget->findChildren<QWidget *>();
        held.prepend(widget);
        for (const QWidget *w : std::as_const(held)) {
            if (!w->styleSheet().isEmpty()) {
                // One entry per move is enough. A widget without a name adds an empty string, so
                // the list still stops being empty.
                moved << w->objectName();
                break;
            }
        }
        // Only watches: returning false lets the event go on to its receiver.
        return false;
    }
};

// The form of a signed-in member, its host's apply answering `applies` and counting the drafts.
struct Form {
    // Members are destroyed in reverse order, so being first keeps the store alive until `window`,
    // and the form inside it, are gone.
    StoreFixture f;
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Not owned here but by its Qt parent, which is `window` until a test moves the form
    // elsewhere.
    InlineBotSettings *form = nullptr;
    // The last inputs given to the form; update edits this copy, so changes add up from one update
    // to the next.
    InlineBotSettings::Inputs inputs;
    QList<QJsonObject> applied;
    QList<qint64> appliedRevisions;
    // What the host answers to an apply; false plays a failed one.
    bool applies = true;
    QStringList timeframes;

    explicit Form(InlineBotSettings::Inputs given = {}, bool quick = true)
    {
        f.signIn(u"acc-1"_s);
        inputs = std::move(given);
        // Without a bot id the caller gave no inputs and the whole usual set is filled in; `quick`
        // counts only in that case. Inputs that name a bot are taken as they are, so an empty
        // defaults object stays empty.
        if (inputs.botId.isEmpty()) {
            inputs.botId = quick ? kQuick : u"dar-udada-ziredo"_s;
            inputs.settings = quickSettings();
            inputs.defaults = quickSettings();
            inputs.schema = schemaOf(inputs.settings);
            inputs.revision = 2;
            inputs.allowed = true;
            inputs.timeframe = u"M5"_s;
            inputs.symbol = u"EURUSD"_s;
        }
        // Set for given inputs as well, so a callback passed in by a test would be replaced.
        inputs.onTimeframe = [this](const QString &t) { timeframes << t; };
        window->resize(800, 1200);
        form = new InlineBotSettings(
            f.store.get(),
            [this](QJsonObject draft, qint64 revision) -> QCoro::Task<bool> {
                // Recorded before the answer, so an apply that fails is counted too.
                applied << draft;
                appliedRevisions << revision;
                return answer(applies);
            },
            new QWidget, inputs, window.get());
        // `window` has no layout, so the form doesn't follow its size and needs its own. At 800
        // wide it has two columns.
        form->resize(800, 1200);
        window->show();
    }
    // A coroutine takes its parameters into its own frame, so the answer is the value `applies`
    // had at the call. Being static, it also serves a test that has no Form.
    static QCoro::Task<bool> answer(bool applies) { co_return applies; }
    void update(const std::function<void(InlineBotSettings::Inputs &)> &change)
    {
        change(inputs);
        form->setInputs(inputs);
        flush();
    }
    // The name is the setting's key, except for u"$gold", the input that shows the spacing in
    // dollars.
    QLineEdit *edit(const QString &name) const { return form->findChild<QLineEdit *>(u"bot-setting:"_s + name); }
    QPushButton *button(const QString &name) const { return form->findChild<QPushButton *>(name); }
    // Two widgets can share a name while an earlier build waits for deletion, so one is preferred
    // that is not hidden and whose parent is not hidden. Failing that, the first of the name is
    // returned, even a hidden one; a test for null therefore demands that no such widget exists at
    // all.
    QWidget *widget(const QString &name) const
    {
        for (QWidget *w : form->findChildren<QWidget *>(name)) {
            if (!w->isHidden() && w->parentWidget() && !w->parentWidget()->isHidden())
                return w;
        }
        return form->findChild<QWidget *>(name);
    }
    // Gives an empty string both when nothing has this name and when the widget is no DezText.
    QString text(const QString &name) const
    {
        auto *t = qobject_cast<DezText *>(widget(name));
        return t ? t->text() : QString();
    }
    // Sends real key events, so the form reacts as it does to a member. A failed check in here
    // only leaves this helper: the test is marked failed, but its next lines still run.
    void type(const QString &name, const QString &text) const
    {
        QLineEdit *e = edit(name);
        QVERIFY2(e, qPrintable(name));
        e->setFocus();
        // With everything selected the first key replaces the old text instead of adding to it.
        e->selectAll();
        // keyClicks with an empty string would send nothing and leave the old text, so Backspace
        // removes the selection.
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
        flush();
    }
    // The inputs of an earlier build go once the form's rebuild is done.
    static void flush() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    // Runs queued rebuilds (switches and choices rebuild after their event).
    void settle() const
    {
        // processEvents called outside an event loop leaves deferred deletions waiting, so flush
        // has to follow it.
        QCoreApplication::processEvents();
        flush();
    }
    void click(const QString &name) const
    {
        QPushButton *b = button(name);
        QVERIFY2(b, qPrintable(name));
        // click() does nothing on a disabled button and reports nothing, so a test that cares
        // checks isEnabled itself.
        b->click();
        settle();
    }
};
} // namespace

// Each test builds its own form or calls plain functions, so the order of the slots doesn't
// matter. The one global change, the running platform, is undone by a scope guard.
class InlineBotSettingsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aFocusedFieldStaysClearOfTheOnScreenKeyboard_data()
    {
        QTest::addColumn<bool>("keyboardShrinksTheView");
        QTest::newRow("on focus") << false;
        QTest::newRow("when the keyboard shrinks the view") << true;
    }

    // The lowest input must end at least 120 pixels above the bottom of the view. One row focuses
    // it in a view already 400 high; the other focuses it at 1000 and then shrinks the view, so
    // the form has to react to the resize as well as to the focus.
    void aFocusedFieldStaysClearOfTheOnScreenKeyboard()
    {
        QFETCH(bool, keyboardShrinksTheView);
        // Has to come before the form is built, so that it is built as on Android.
        setRunningPlatformForTesting(DezPlatform::android);
        // Runs also when a failed check returns early; otherwise later tests would run as Android.
        auto restore = qScopeGuard([] { setRunningPlatformForTesting(std::nullopt); });
        Form x;
        QWidget host; // a child's resize lands at once, as a phone window's does for the scroll area
        auto *scroll = new QScrollArea(&host);
        host.resize(800, 1000);
        scroll->setGeometry(0, 0, 800, keyboardShrinksTheView ? 1000 : 400);
        // The scroll area takes ownership of the form. `host` is declared after `x`, so it goes
        // first and deletes the form while the store in `x` is still alive.
        scroll->setWidget(x.form);
        host.show();
        QApplication::setActiveWindow(&host); // focus events reach only the active window
        x.settle(); // the rebuild for the scroll area's width
        x.settle(); // which shows its new inputs on the next turn
        QLineEdit *lowest = nullptr;
        for (QLineEdit *e : x.form->findChildren<QLineEdit *>()) {
            // isVisibleTo leaves out inputs inside closed sections, which have no place on the
            // screen to scroll to.
            if (e->isVisibleTo(x.form) && e->isEnabled()
                && (!lowest || e->mapTo(x.form, QPoint()).y() > lowest->mapTo(x.form, QPoint()).y()))
                lowest = e;
        }
        QVERIFY(lowest);
        // Space between the input's lower edge and the bottom of the view: in a view 400 high, an
        // edge at 280 leaves exactly 120.
        const auto roomBelow = [&] {
            return scroll->viewport()->height() - lowest->mapTo(scroll->viewport(), QPoint(0, lowest->height())).y();
        };
        // Makes sure the test can fail: without scrolling, a 400-pixel view would leave this input
        // less than 120 pixels. An edge at 350, say, would leave 50.
        QVERIFY(lowest->mapTo(x.form, QPoint(0, lowest->height())).y() + 120 > 400);
        lowest->setFocus(Qt::MouseFocusReason);
        if (keyboardShrinksTheView) {
            scroll->resize(800, 400);
            x.settle();
        }
        QVERIFY2(roomBelow() >= 120, qPrintable(QString::number(roomBelow())));
    }

    // A new width moves the inputs between one column and two: nothing is built again, so the
    // inputs themselves and what was typed in them stay.
    void aNewWidthMovesTheInputsWithoutBuildingAgain()
    {
        Form x;
        x.settle();
        // Counts the columns really in use, as the highest column of an item in the form's grids
        // plus one. An empty grid adds nothing.
        const auto across = [&x] {
            int most = 0;
            for (QGridLayout *grid : x.form->findChildren<QGridLayout *>()) {
                for (int i = 0; i < grid->count(); ++i) {
                    int row = 0, column = 0, rows = 0, columns = 0;
                    grid->getItemPosition(i, &row, &column, &rows, &columns);
                    most = std::max(most, column + 1);
                }
            }
            return most;
        };
        QCOMPARE(across(), 2);
        x.type(u"TP_Value"_s, u"25"_s);
        // A QPointer turns null when its object is deleted, so a replaced input can't pass for the
        // old one.
        const QPointer<QLineEdit> typed = x.edit(u"TP_Value"_s);
        QVERIFY(typed);
        // Taken after typing, so only builds caused by the two resizes would show as a difference.
        const int builds = x.form->builds();
        x.form->resize(500, 1200);
        x.settle();
        QCOMPARE(across(), 1);
        x.form->resize(800, 1200);
        x.settle();
        QCOMPARE(across(), 2);
        QCOMPARE(x.form->builds(), builds);
        QCOMPARE(x.edit(u"TP_Value"_s), typed.data());
        QCOMPARE(typed->text(), u"25"_s);
    }

    // Pins the limits from both sides. Two columns begin at 600 for plain text, since 599 gives
    // one. A unit stands beside its input at 1.5 from 330 wide, and 330 / 1.5 = 220, in line with
    // 219 being too narrow at a scale of 1.
    void theLayoutFollowsTheTextScale_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("beside");
        QTest::newRow("plain text, wide") << 600.0 << 1.0 << 2 << true;
        QTest::newRow("plain text, narrow") << 599.0 << 1.0 << 1 << true;
        QTest::newRow("plain text, a unit under its input") << 219.0 << 1.0 << 1 << false;
        QTest::newRow("14 points made 20") << 600.0 << 20.0 / 14 << 2 << true;
        // The column rule is not the width divided by the scale: 900 / 1.5 is 600, yet there is
        // one column. Up to 20 / 14, about 1.43, a width of 600 still gives two.
        QTest::newRow("14 points made 21") << 900.0 << 1.5 << 1 << true;
        QTest::newRow("a unit under its input at 1.5") << 329.0 << 1.5 << 1 << false;
        QTest::newRow("a unit beside its input at 1.5") << 330.0 << 1.5 << 1 << true;
    }
    // Both functions work on numbers alone, so no form is needed.
    void theLayoutFollowsTheTextScale()
    {
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(int, columns);
        QFETCH(bool, beside);
        QCOMPARE(inlineSettingsColumns(width, scale), columns);
        QCOMPARE(inlineSettingsSideBySide(width, scale), beside);
    }

    // The form is built under the workspace's style sheet; its cards and switches of a style of
    // their own take it where they stand, never before a move that would style them all over again.
    void styledWidgetsTakeTheirSheetsWhereTheyStand_data()
    {
        QTest::addColumn<QString>("botId");
        QTest::newRow("quick scalp") << kQuick;
        QTest::newRow("semi-auto") << kSemi;
        QTest::newRow("another bot") << u"dar-udada-ziredo"_s;
    }
    void styledWidgetsTakeTheirSheetsWhereTheyStand()
    {
        QFETCH(QString, botId);
        StoreFixture f;
        f.signIn(u"acc-1"_s);
        QWidget window;
        // The theme has to be in place before the form is built, because only in a styled window
        // does a move style a widget again.
        installDezTheme(&window, dezTheme(false, true));
        window.resize(800, 1200);
        window.show();
        InlineBotSettings::Inputs in;
        in.botId = botId;
        in.settings = quickSettings();
        in.defaults = quickSettings();
        in.schema = schemaOf(in.settings);
        in.revision = 2;
        in.allowed = true;
        // Created after the window is set up and just before the form, so only moves made while
        // building the form are recorded.
        StyledMoves moves;
        auto *form = new InlineBotSettings(
            f.store.get(), [](QJsonObject, qint64) { return Form::answer(true); }, new QWidget, in, &window);
        QVERIFY2(moves.moved.isEmpty(), qPrintable(moves.moved.join(u", "_s)));
        // Keeps the check above from passing for want of styled widgets: this switch exists and
        // does have a sheet of its own.
        QVERIFY(form->findChild<QPushButton *>(u"bot-switch:EnableBasketTP"_s));
        QVERIFY(!form->findChild<QPushButton *>(u"bot-switch:EnableBasketTP"_s)->styleSheet().isEmpty());
    }

    void tavioGroupsAllGoUnderAdvanced()
    {
        Form x;
        auto *advanced = x.form->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s);
        QVERIFY(advanced);
        QVERIFY(!advanced->isExpanded());
        // The essentials take TP and SL values and modes, the layer switch, the broker stop, spacing and total.
        QStringList said;
        for (const DezText *t : advanced->header()->findChildren<DezText *>())
            said << t->text();
        // The fixture has 15 settings. Two values, two modes, the layer switch, the spacing and
        // the total make 7 that stand in the essentials, which leaves 8; the broker stop has no
        // entry to count.
        QVERIFY2(said.contains(u"8 more settings · optional"_s), qPrintable(said.join(u'|')));
        QVERIFY(x.widget(u"bot-essential:take-profit"_s));
        QVERIFY(advanced->isAncestorOf(x.form->findChild<QWidget *>(u"inline-bot-group:Grid"_s)));
    }

    void otherBotGroups()
    {
        InlineBotSettings::Inputs in;
        in.botId = u"dar-udada-ziredo"_s;
        in.settings = QJsonObject{{u"LotSize"_s, 0.01}, {u"GridStep"_s, 10}, {u"Loose"_s, u"a"_s}, {u"Two"_s, 1},
                                  {u"Hidden"_s, 3}};
        // Covers the odd cases of a schema: no group goes under "Settings", a numeric group 2 is
        // titled "2", and a field without a setting gets no input. Hidden is the reverse, a
        // setting without a field.
        in.schema = {field(u"LotSize"_s, u"LOT SETTINGS"_s), field(u"GridStep"_s, u"GRID SETTINGS"_s),
                     QJsonObject{{u"name"_s, u"Loose"_s}}, QJsonObject{{u"name"_s, u"Two"_s}, {u"group"_s, 2}},
                     field(u"Absent"_s, u"LOT SETTINGS"_s)};
        in.revision = 1;
        in.allowed = true;
        Form x(in);
        auto *lot = x.form->findChild<DezExpansionTile *>(u"inline-bot-group:LOT SETTINGS"_s);
        QVERIFY(lot && lot->isExpanded());
        // The lot group stands open outside the advanced section, while the grid group belongs
        // inside it.
        QVERIFY(!x.form->findChild<QWidget *>(u"inline-bot-advanced"_s)->isAncestorOf(lot));
        auto *grid = x.form->findChild<DezExpansionTile *>(u"inline-bot-group:GRID SETTINGS"_s);
        QVERIFY(x.form->findChild<QWidget *>(u"inline-bot-advanced"_s)->isAncestorOf(grid));
        QVERIFY(x.form->findChild<DezExpansionTile *>(u"inline-bot-group:Settings"_s));
        QVERIFY(x.form->findChild<DezExpansionTile *>(u"inline-bot-group:2"_s));
        QVERIFY(!x.edit(u"Absent"_s));  // no entry of that name
        QVERIFY(!x.edit(u"Hidden"_s));  // no field, but part of the draft
        QVERIFY(!x.form->findChild<QWidget *>(u"bot-essential:take-profit"_s));
        const std::optional<QJsonObject> draft = x.form->readDraft();
        QVERIFY(draft);
        // Settings the schema doesn't list must still travel with the draft, or applying would
        // drop them.
        QCOMPARE(draft->value(u"Hidden"_s).toInt(), 3);
    }

    // An empty message means that the typed text must give a draft.
    void numberChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::newRow("whole by name") << u"GridMaxLevels"_s << QJsonObject() << u"2.5"_s << u"Use a whole number"_s;
        // A type given in the schema wins over the guess from the name, so 2.5 passes here
        // although the row above refuses it.
        QTest::newRow("typed other than int") << u"GridMaxLevels"_s << QJsonObject{{u"type"_s, u"double"_s}} << u"2.5"_s << QString();
        // The limit of 100 holds because the fixture's SL_Mode is 3, which makes the stop a
        // percentage.
        QTest::newRow("percent stop over 100") << u"SL_Value"_s << QJsonObject() << u"150"_s << u"Use 100% of balance or less"_s;
        QTest::newRow("not a number") << u"MagicNumber"_s << QJsonObject() << u"abc"_s << u"Enter a finite number"_s;
        // The maximum itself is allowed: 1000 passes and 1001 doesn't.
        QTest::newRow("over the maximum") << u"MagicNumber"_s << QJsonObject{{u"max"_s, 1000}} << u"1001"_s << u"Outside allowed range"_s;
        QTest::newRow("at the maximum") << u"MagicNumber"_s << QJsonObject{{u"max"_s, 1000}} << u"1000"_s << QString();
    }
    void numberChecks()
    {
        QFETCH(QString, name);
        QFETCH(QJsonObject, extra);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        InlineBotSettings::Inputs in;
        in.botId = kQuick;
        in.settings = quickSettings();
        in.defaults = quickSettings();
        // Only the field under test gets the extra entries, so the message can't come from another
        // one.
        for (auto it = in.settings.begin(); it != in.settings.end(); ++it)
            in.schema << field(it.key(), u"Grid"_s, it.key() == name ? extra : QJsonObject());
        in.revision = 2;
        in.allowed = true;
        Form x(in);
        x.type(name, typed);
        const std::optional<QJsonObject> draft = x.form->readDraft();
        // A refused draft changes what the form shows, so widgets on their way out are removed
        // before the message is looked up.
        x.flush();
        if (message.isEmpty()) {
            QVERIFY(draft);
            return;
        }
        QVERIFY(!draft);
        QCOMPARE(x.text(u"bot-setting-error:"_s + name), message);
        // Both sections around the input must have opened, or the message would be out of sight.
        QVERIFY(x.form->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s)->isExpanded());
        QVERIFY(x.form->findChild<DezExpansionTile *>(u"inline-bot-group:Grid"_s)->isExpanded());
        // A refused value must not reach the host through the button either.
        x.button(u"inline-bot-apply"_s)->click();
        QVERIFY(x.applied.isEmpty());
    }

    // The same 150 is refused as a percentage and accepted once the mode changes, and the typed
    // text has to survive that change.
    void percentStopFollowsTheMode()
    {
        Form x;
        x.type(u"SL_Value"_s, u"150"_s);
        QVERIFY(!x.form->readDraft());
        x.flush();
        auto *mode = x.form->findChild<QComboBox *>(u"bot-choice:SL_Mode:3"_s);
        QVERIFY(mode);
        mode->setCurrentIndex(1);
        // QComboBox sends activated only when a user chooses, so setting the index in code needs
        // the signal sent by hand.
        Q_EMIT mode->activated(1);
        x.settle();
        const std::optional<QJsonObject> draft = x.form->readDraft();
        QVERIFY(draft);
        QCOMPARE(draft->value(u"SL_Value"_s).toDouble(), 150.0);
        QCOMPARE(draft->value(u"SL_Mode"_s).toDouble(), 1.0);
    }

    // With the usual settings EnableBasketSL and AutoCloseAtSL can't be turned off, whether by the
    // switch, the defaults or a preset.
    void lockedSettingsKeepTheirSavedValues()
    {
        Form x;
        QVERIFY(!x.form->findChild<QPushButton *>(u"bot-switch:EnableBasketSL"_s)->isEnabled());
        // The fixture's defaults equal its settings, so they have to differ here for a lost lock
        // to show.
        x.update([](InlineBotSettings::Inputs &in) { in.defaults.insert(u"EnableBasketSL"_s, false); });
        x.form->restoreDefaults();
        QCOMPARE(x.form->values().value(u"EnableBasketSL"_s), QJsonValue(true));
        QJsonObject preset = quickSettings();
        preset.insert(u"AutoCloseAtSL"_s, false);
        x.form->loadPreset(preset, u"H1"_s);
        QCOMPARE(x.form->values().value(u"AutoCloseAtSL"_s), QJsonValue(true));
        // The locked entry is skipped, but the preset's timeframe is still passed on, once.
        QCOMPARE(x.timeframes, QStringList{u"H1"_s});
        // The preset differs from the saved settings only in the locked entry, and the form counts
        // as edited all the same.
        QVERIFY(x.form->edited());
    }

    void restoreDefaultsAndTheBrokerStop_data()
    {
        QTest::addColumn<QJsonValue>("defaultStop");
        QTest::addColumn<QJsonValue>("after");
        QTest::newRow("defaults hold it on") << QJsonValue(true) << QJsonValue(true);
        // Off is stored as no entry at all, not as false; value() gives Undefined for a missing
        // key.
        QTest::newRow("defaults hold it off") << QJsonValue(false) << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("defaults lack it") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined);
    }
    void restoreDefaultsAndTheBrokerStop()
    {
        QFETCH(QJsonValue, defaultStop);
        QFETCH(QJsonValue, after);
        Form x;
        x.update([&](InlineBotSettings::Inputs &in) {
            in.settings.insert(u"DisasterStop"_s, true);
            in.defaults.remove(u"DisasterStop"_s);
            // Leaves the key out when the row gives no value, so defaults that lack it are really
            // tested.
            if (!defaultStop.isUndefined())
                in.defaults.insert(u"DisasterStop"_s, defaultStop);
            in.defaults.insert(u"TP_Value"_s, 25);
        });
        x.form->restoreDefaults();
        QCOMPARE(x.form->values().value(u"DisasterStop"_s), after);
        // Shows that the other defaults were restored too, not just the broker stop handled.
        QCOMPARE(x.form->values().value(u"TP_Value"_s).toInt(), 25);
        QVERIFY(x.form->edited());
    }

    void applySendsTheDraftAndTheRevisionTheEditsStartedFrom()
    {
        Form x;
        QVERIFY(!x.button(u"inline-bot-apply"_s)->isEnabled());
        x.type(u"TP_Value"_s, u"30"_s);
        QVERIFY(x.button(u"inline-bot-apply"_s)->isEnabled());
        x.applies = false;
        x.button(u"inline-bot-apply"_s)->click();
        // The click starts a task that the test can't wait for directly, so this keeps processing
        // events until the draft arrives or the time runs out.
        QTRY_COMPARE(x.applied.size(), 1);
        QCOMPARE(x.applied.first().value(u"TP_Value"_s).toInt(), 30);
        // 2 is the revision the form was given when the edit began.
        QCOMPARE(x.appliedRevisions.first(), 2);
        QVERIFY(x.form->edited()); // a failed apply keeps the edits
        QCOMPARE(x.edit(u"TP_Value"_s)->text(), u"30"_s);

        x.applies = true;
        // Calls apply directly, so its own result can be checked; only the successful one ends the
        // edits.
        QVERIFY(runTask(x.form->apply()));
        QVERIFY(!x.form->edited());
    }

    // While a configuration is pending, Apply works without an edit and sends the saved values,
    // here the fixture's 15.
    void configurationPendingAppliesUnchangedSettings()
    {
        Form x;
        x.update([](InlineBotSettings::Inputs &in) { in.configurationPending = true; });
        QVERIFY(x.button(u"inline-bot-apply"_s)->isEnabled());
        QVERIFY(runTask(x.form->apply()));
        QCOMPARE(x.applied.size(), 1);
        QCOMPARE(x.applied.first().value(u"TP_Value"_s).toInt(), 15);
    }

    // Typed values are never overwritten by a newer revision: the 30 stays in place of the saved
    // 20, and applying, defaults and saving a preset are blocked until the member reverts.
    void savedSettingsMovingUnderEditsMakeTheFormStale()
    {
        Form x;
        x.type(u"TP_Value"_s, u"30"_s);
        x.update([](InlineBotSettings::Inputs &in) {
            in.revision = 3;
            in.settings.insert(u"TP_Value"_s, 20);
        });
        QVERIFY(x.form->stale());
        QVERIFY(x.widget(u"inline-bot-stale"_s));
        QCOMPARE(x.edit(u"TP_Value"_s)->text(), u"30"_s);
        QVERIFY(!x.button(u"inline-bot-apply"_s)->isEnabled());
        QVERIFY(!x.button(u"inline-bot-defaults"_s)->isEnabled());
        QVERIFY(!x.form->presets()->findChild<QPushButton *>(u"bot-presets-save"_s)->isEnabled());

        x.click(u"inline-bot-revert"_s);
        QVERIFY(!x.form->stale());
        QCOMPARE(x.edit(u"TP_Value"_s)->text(), u"20"_s);
        // Reverting also takes over the new revision, so a later apply is sent against 3 and not
        // the 2 that the first edit began from.
        QCOMPARE(x.form->editingRevision(), 3);
        QVERIFY(!x.button(u"inline-bot-apply"_s)->isEnabled());
        x.type(u"TP_Value"_s, u"21"_s);
        QVERIFY(x.button(u"inline-bot-apply"_s)->isEnabled());

        // Without edits a new revision simply replaces the values.
        x.click(u"inline-bot-revert"_s);
        // The revert just before threw the typed 21 away, so this revision meets a form without
        // edits.
        x.update([](InlineBotSettings::Inputs &in) {
            in.revision = 4;
            in.settings.insert(u"TP_Value"_s, 22);
        });
        QVERIFY(!x.form->stale());
        QCOMPARE(x.edit(u"TP_Value"_s)->text(), u"22"_s);
    }

    // While the host is applying, even Revert is locked, so the values can't change under a draft
    // already sent.
    void applyingLocksEverything()
    {
        Form x;
        x.type(u"TP_Value"_s, u"30"_s);
        x.update([](InlineBotSettings::Inputs &in) { in.applying = true; });
        QCOMPARE(x.button(u"inline-bot-apply"_s)->text(), u"Applying settings…"_s);
        QVERIFY(!x.button(u"inline-bot-apply"_s)->isEnabled());
        QVERIFY(!x.button(u"inline-bot-revert"_s)->isEnabled());
        QVERIFY(!x.edit(u"TP_Value"_s)->isEnabled());
        QVERIFY(!x.form->presets()->findChild<QPushButton *>(u"bot-presets-library"_s)->isEnabled());
    }

    // --- Essentials ---

    void layerLineFollowsTyping()
    {
        Form x;
        // Each size is 1.5 times the one before and cut, not rounded, to two decimals: 0.075,
        // 0.1125, 0.16875 and 0.253 show as 0.07, 0.11, 0.16 and 0.25. The sum runs on the uncut
        // size; from 0.07 the second would be 0.10. The limit of 4 gives four sizes.
        QCOMPARE(x.text(u"bot-layer-sizes"_s), u"For a 0.05-lot trade: 0.07 · 0.11 · 0.16 · 0.25 lots."_s);
        // The fixture's cap is 0, which means no cap and so no line about one.
        QVERIFY(!x.widget(u"bot-layer-cap"_s));
        x.type(u"GridMaxOrderLots"_s, u"0.1"_s);
        QCOMPARE(x.text(u"bot-layer-cap"_s), u"Layers stop at the first one over 0.1 lots."_s);
        // The first layer of a 0.10-lot trade would be 0.10 × 1.5 = 0.15, already over 0.1.
        QCOMPARE(x.text(u"bot-layer-none"_s), u"A 0.10-lot trade gets no layers: its first layer is over the 0.1-lot cap."_s);
        x.type(u"GridTotalLevelLimit"_s, u"0"_s);
        // A limit of 0 means no limit, so three sizes and an ellipsis stand for an open row. The
        // sizes are listed past the cap, whose own line tells where layers stop.
        QCOMPARE(x.text(u"bot-layer-sizes"_s), u"For a 0.05-lot trade: 0.07 · 0.11 · 0.16 · … lots."_s);
        QCOMPARE(x.text(u"bot-setting-suffix:GridTotalLevelLimit"_s), u"No limit"_s);
        x.type(u"GridLotMultiplier"_s, u"0"_s);
        // With a multiplier of 0 there are no sizes to show, so the whole line goes.
        QVERIFY(!x.widget(u"bot-layer-sizes"_s));
        x.type(u"GridLotMultiplier"_s, u"2"_s);
        QCOMPARE(qobject_cast<DezText *>(x.widget(u"bot-essential:layers"_s)->findChild<DezText *>(u"bot-essential-description"_s))->text(),
                 u"Each layer 2× the one before"_s);
    }

    void goldSpacingInDollars()
    {
        Form x;
        // Gold has to be recognised in lower case and with a suffix after the symbol.
        x.update([](InlineBotSettings::Inputs &in) { in.symbol = u"xauusd.m"_s; });
        QVERIFY(x.form->goldMode());
        // A dollar is 100 of the stored unit, so the saved 150 shows as 1.50.
        QCOMPARE(x.edit(u"$gold"_s)->text(), u"1.50"_s);
        x.type(u"$gold"_s, u"1.25"_s);
        // Typing dollars writes the stored setting: 1.25 becomes 125, which is what the draft
        // carries.
        QCOMPARE(x.form->typedText(u"GridStepPips"_s), u"125"_s);
        QCOMPARE(x.edit(u"$gold"_s)->text(), u"1.25"_s);
        QCOMPARE(x.form->readDraft()->value(u"GridStepPips"_s).toInt(), 125);
        // A pip size set by hand ends the dollar input, and the plain one takes over with the same
        // 125. Setting it back to 0 brings the dollars back.
        x.type(u"PipSizeOverride"_s, u"0.1"_s);
        QVERIFY(!x.form->goldMode());
        QCOMPARE(x.edit(u"GridStepPips"_s)->text(), u"125"_s);
        x.type(u"PipSizeOverride"_s, u"0"_s);
        QCOMPARE(x.edit(u"$gold"_s)->text(), u"1.25"_s);
    }

    void layersOffLockValidCards()
    {
        Form x;
        x.click(u"bot-switch:EnableMartingale"_s);
        QCOMPARE(x.form->values().value(u"EnableMartingale"_s), QJsonValue(false));
        QVERIFY(!x.edit(u"GridStepPips"_s)->isEnabled());
        QVERIFY(x.widget(u"bot-essential:layer-spacing"_s)->property("dimmed").toBool());
        QVERIFY(!x.edit(u"GridTotalLevelLimit"_s)->isEnabled());
        QVERIFY(!x.widget(u"bot-layer-sizes"_s));

        // An empty spacing stays editable so the form can still be put right.
        Form y;
        // An empty spacing is invalid. If turning layers off locked it, the draft would stay
        // refused with no way to correct it.
        y.type(u"GridStepPips"_s, QString());
        y.click(u"bot-switch:EnableMartingale"_s);
        QVERIFY(y.edit(u"GridStepPips"_s)->isEnabled());
        QVERIFY(!y.form->readDraft());
        y.flush();
        QCOMPARE(y.text(u"bot-setting-error:GridStepPips"_s), u"Enter a finite number"_s);
    }

    // The card appears when the engine is ready for a broker stop or one is saved on. The line
    // about layers mentions the missing broker stop only when neither holds.
    void brokerStopCard_data()
    {
        QTest::addColumn<bool>("engineReady");
        QTest::addColumn<QJsonValue>("saved");
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("layersLine");
        QTest::newRow("nothing holds it") << false << QJsonValue(QJsonValue::Undefined) << false
                                          << u"Off: no layers and no broker stop. The Bot closes trades itself."_s;
        QTest::newRow("engine ready") << true << QJsonValue(QJsonValue::Undefined) << true
                                      << u"Off: no layers. The Bot closes trades itself."_s;
        QTest::newRow("saved on") << false << QJsonValue(true) << true << u"Off: no layers. The Bot closes trades itself."_s;
    }
    void brokerStopCard()
    {
        QFETCH(bool, engineReady);
        QFETCH(QJsonValue, saved);
        QFETCH(bool, card);
        QFETCH(QString, layersLine);
        InlineBotSettings::Inputs in;
        in.botId = kQuick;
        in.settings = quickSettings();
        // Layers are off so that their card shows the line under test.
        in.settings.insert(u"EnableMartingale"_s, false);
        if (!saved.isUndefined())
            in.settings.insert(u"DisasterStop"_s, saved);
        in.defaults = in.settings;
        in.schema = schemaOf(in.settings);
        in.revision = 2;
        in.allowed = true;
        in.disasterStopReady = engineReady;
        Form x(in);
        QCOMPARE(bool(x.widget(u"bot-essential:broker-stop"_s)), card);
        QCOMPARE(x.widget(u"bot-essential:add-layers"_s)->findChild<DezText *>(u"bot-essential-description"_s)->text(), layersLine);
        // The broker stop is never among the groups.
        QVERIFY(!x.form->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s)->findChild<QPushButton *>(u"bot-switch:DisasterStop"_s));
        // Turning a saved stop off leaves a note that it is off. Only the last row gets here, as
        // an Undefined value doesn't equal true.
        if (saved == QJsonValue(true)) {
            QVERIFY(!x.widget(u"bot-broker-stop-off"_s));
            x.click(u"bot-switch:DisasterStop"_s);
            QVERIFY(x.widget(u"bot-broker-stop-off"_s));
        }
    }

    // In mode 1 the card holds the ATR multiplier, while the pips value, which that mode doesn't
    // use, stays reachable under the advanced section.
    void semiAutoTakeProfitFollowsItsUnit()
    {
        InlineBotSettings::Inputs in;
        in.botId = kSemi;
        in.settings = QJsonObject{{u"EnableBasketTakeProfit"_s, true}, {u"BasketTakeProfitMode"_s, 1},
                                  {u"BasketTP_FixedPips"_s, 120},      {u"BasketTP_ATRMultiplierK"_s, 1.5},
                                  {u"EnableBuy"_s, true},              {u"StartingLots"_s, 0.01},
                                  {u"MaxTrades"_s, 6}};
        in.defaults = in.settings;
        in.schema = schemaOf(in.settings);
        in.revision = 1;
        in.allowed = true;
        Form x(in);
        QWidget *card = x.widget(u"bot-essential:take-profit"_s);
        QVERIFY(card->findChild<QLineEdit *>(u"bot-setting:BasketTP_ATRMultiplierK"_s));
        auto *advanced = x.form->findChild<DezExpansionTile *>(u"inline-bot-advanced"_s);
        QVERIFY(advanced->findChild<QLineEdit *>(u"bot-setting:BasketTP_FixedPips"_s));
        QVERIFY(x.widget(u"bot-essential:direction"_s)->findChild<QPushButton *>(u"bot-switch:EnableBuy"_s));
        QVERIFY(x.widget(u"bot-essential:StartingLots"_s));
        QWidget *trades = x.form->findChild<QWidget *>(u"bot-essential:max-trades"_s);
        QVERIFY(trades && trades->findChild<QLineEdit *>(u"bot-setting:MaxTrades"_s));
    }
};

DEZ_TEST_MAIN(InlineBotSettingsTest)
#include "inline_bot_settings_test.moc"
