/*
 * Checks that the drawing toolbar fills its menus on demand and reports choices back. Both tests
 * give the toolbar an Actions struct whose callback writes to a local variable, find a button by
 * object name and open its menu with pressOpen. They compare the entries with nativeDrawingTools()
 * or with the palette passed in, then trigger one and wait for the callback. The callbacks capture
 * locals by reference, so those locals are declared before the toolbar and outlive it.
 */
#include "kelvaro_workspace/ui/native_chart/native_drawing_toolbar.h"

#include "kelvaro_workspace/core/native_chart/drawings/drawing_tools.h"
#include "testing/menu_press.h"
#include "testing/test_main.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <optional>

using namespace dez;

using dez::testing::pressOpen;

class NativeDrawingToolbarTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A group's menu is shut while the chart opens: its tools are put in when the member opens
    // it, with the chosen tool ticked, and each entry still chooses its tool.
    void aGroupListsItsToolsWhenItsMenuOpens_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("picked");
        // Here the selected tool is one of the Lines tools, so one tick is expected; in the next
        // row cursor is not, so none is. In both rows picked differs from selected, so triggering
        // it is a real change of tool.
        QTest::newRow("the chosen tool's group") << "Lines" << "trend_line" << "horizontal_line";
        QTest::newRow("another group") << "Lines" << "cursor" << "trend_line";
    }
    void aGroupListsItsToolsWhenItsMenuOpens()
    {
        QFETCH(QString, group);
        QFETCH(QString, selected);
        QFETCH(QString, picked);
        QString chosen;
        NativeDrawingToolbar::Actions actions;
        actions.toolSelected = [&chosen](const QString &tool) { chosen = tool; };
        NativeDrawingToolbar toolbar(NativeDrawingPalette(), selected, false, actions);
        toolbar.resize(NativeDrawingToolbar::kWidth, 600);
        toolbar.show();
        auto *button = toolbar.findChild<QToolButton *>(u"drawing-tool-group:" + group);
        QVERIFY(button);
        const auto toolEntries = [&toolbar] {
            QStringList names;
            // findChildren searches the whole tree below the toolbar, so this also sees entries
            // that sit in a menu of any group, not just the one under test.
            for (const QAction *entry : toolbar.findChildren<QAction *>()) {
                if (entry->objectName().startsWith(u"drawing-tool:"))
                    names.append(entry->objectName());
            }
            return names;
        };
        // No menu of the toolbar is made before the member opens one.
        QVERIFY(toolbar.findChildren<QMenu *>().isEmpty());
        QCOMPARE(toolEntries(), QStringList());

        QMenu *menu = pressOpen(button);
        QVERIFY(menu);
        QStringList listed;
        QStringList ticked;
        for (QAction *entry : menu->actions()) {
            listed.append(entry->objectName());
            if (entry->isChecked())
                ticked.append(entry->objectName());
        }
        QStringList expected;
        // The expected list follows the order of the tool table, so the comparison below checks
        // the order of the entries as well as their presence.
        for (const NativeDrawingToolGroup &entry : nativeDrawingTools()) {
            if (entry.first != group)
                continue;
            for (const NativeDrawingTool &tool : entry.second)
                expected.append(u"drawing-tool:" + tool.id);
        }
        QCOMPARE(listed, expected);
        const QString selectedEntry = u"drawing-tool:" + selected;
        QCOMPARE(ticked, expected.contains(selectedEntry) ? QStringList{selectedEntry} : QStringList());
        // The other groups are still shut.
        QCOMPARE(toolEntries(), expected);

        // Opened again, the menu keeps the entries it has.
        menu->close();
        // The popup is opened directly this time; entries added a second time would show up as a
        // larger count in the next line.
        menu->popup(button->mapToGlobal(QPoint(button->width(), 0)));
        QCOMPARE(menu->actions().size(), expected.size());
        QAction *entry = menu->findChild<QAction *>(u"drawing-tool:" + picked);
        QVERIFY(entry);
        entry->trigger();
        QTRY_COMPARE(chosen, picked);
    }

    // The switches' menu is made when the member opens it: it shows the palette's switches as they
    // stand then, and a switch flipped there reports the palette with it flipped.
    void theSwitchesShowThePaletteWhenTheirMenuOpens()
    {
        // An optional tells a callback that has not run yet from one that reported a default
        // palette.
        std::optional<NativeDrawingPalette> reported;
        NativeDrawingToolbar::Actions actions;
        actions.paletteChanged = [&reported](const NativeDrawingPalette &palette) { reported = palette; };
        NativeDrawingPalette::Changes magnet;
        magnet.magnet = true;
        NativeDrawingToolbar toolbar(NativeDrawingPalette().copyWith(magnet), QStringLiteral("cursor"), false, actions);
        toolbar.resize(NativeDrawingToolbar::kWidth, 600);
        toolbar.show();
        auto *switches = toolbar.findChild<QToolButton *>(QStringLiteral("drawing-toolbar-switches"));
        QVERIFY(switches);
        QVERIFY(!toolbar.findChild<QAction *>(QStringLiteral("drawing-switch:magnet")));

        QMenu *menu = pressOpen(switches);
        QVERIFY(menu);
        QStringList ticked;
        for (const QAction *entry : menu->actions()) {
            if (entry->isChecked())
                ticked.append(entry->objectName());
        }
        QCOMPARE(ticked, QStringList{QStringLiteral("drawing-switch:magnet")});
        menu->findChild<QAction *>(QStringLiteral("drawing-switch:lock"))->trigger();
        QTRY_VERIFY(reported.has_value());
        // The magnet was on before the lock was triggered, so finding both on shows that the
        // report carries the whole palette and not only the flipped switch.
        QVERIFY(reported->magnet());
        QVERIFY(reported->lockDrawings());
    }
};

DEZ_TEST_MAIN(NativeDrawingToolbarTest)
#include "native_drawing_toolbar_test.moc"
