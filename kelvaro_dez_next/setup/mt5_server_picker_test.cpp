/*
 * Runs the server catalogue, its search, the dialog and the picker through real widgets and
 * simulated clicks. Each search row is checked on matchingServers() and again through the dialog's
 * search box, so the two have to agree. The picker tests follow the path from a click on the field
 * to a chosen row or a cancel. Names and counts are pinned, so an edit of the catalogue has to be
 * repeated here.
 */
#include "kelvaro_dez_next/setup/mt5_server_picker.h"

#include "testing/test_main.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

using namespace dez;

class Mt5ServerPickerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogueHoldsEveryServer()
    {
        const auto &catalogue = mt5Servers();
        QCOMPARE(catalogue.size(), 2);
        QCOMPARE(catalogue.at(0).first, QStringLiteral("Exness"));
        const QStringList exness = catalogue.at(0).second;
        QCOMPARE(exness.size(), 46);
        QCOMPARE(exness.first(), QStringLiteral("Exness-MT5Real"));
        // The numbers in the names have gaps, so a position does not follow from them: index 12
        // holds Real15, and the 46th entry is Real51.
        QCOMPARE(exness.at(12), QStringLiteral("Exness-MT5Real15"));
        QCOMPARE(exness.last(), QStringLiteral("Exness-MT5Real51"));
        QVERIFY(!exness.contains(QStringLiteral("Exness-MT5Real45")));
        QCOMPARE(catalogue.at(1).second.last(), QStringLiteral("LirunexLimited-Demo"));
    }

    void searchKeepsMatches_data()
    {
        QTest::addColumn<QString>("broker");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QStringList real2{QStringLiteral("Exness-MT5Real2")};
        // The search matches any part of a name: "real2" finds Real2 and Real20 to Real29, eleven
        // names in catalogue order.
        for (int n = 20; n <= 29; ++n)
            real2 << QStringLiteral("Exness-MT5Real%1").arg(n);
        QTest::newRow("blanks around real2") << "Exness" << " real2 " << real2;
        QTest::newRow("demo at Lirunex") << "Lirunex Limited" << "demo" << QStringList{QStringLiteral("LirunexLimited-Demo")};
        QTest::newRow("demo at Exness") << "Exness" << "demo" << QStringList();
        // An empty search is part of every name, so the empty result comes from the broker alone.
        QTest::newRow("unknown broker") << "Other" << "" << QStringList();
    }
    void searchKeepsMatches()
    {
        QFETCH(QString, broker);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QCOMPARE(matchingServers(broker, search), expected);
        ServerDialog dialog(broker, QString());
        dialog.search()->setText(search);
        QCOMPARE(dialog.list()->count(), expected.size());
        // isHidden() reads the widget's own flag; isVisible() would be false in every row, as this
        // dialog is not shown.
        QCOMPARE(dialog.emptyText()->isHidden(), !expected.isEmpty());
    }

    void selectionIsExact()
    {
        ServerDialog dialog(QStringLiteral("Exness"), QStringLiteral("exness-mt5real8"));
        QVERIFY(dialog.list()->selectedItems().isEmpty());
        ServerDialog exact(QStringLiteral("Exness"), QStringLiteral("Exness-MT5Real8"));
        QCOMPARE(exact.list()->selectedItems().size(), 1);
        QCOMPARE(exact.list()->selectedItems().first()->text(), QStringLiteral("Exness-MT5Real8"));
    }

    void choiceFillsTheFieldAndCancelKeepsIt()
    {
        Mt5ServerPicker picker(QStringLiteral("Lirunex Limited"));
        picker.setText(QStringLiteral("LirunexLimited-Live-MT5"));
        picker.show();
        QTest::mouseClick(picker.field(), Qt::LeftButton);
        QVERIFY(picker.dialog());
        picker.dialog()->reject();
        QCOMPARE(picker.text(), QStringLiteral("LirunexLimited-Live-MT5"));
        // The dialog may go away only once the event loop has run, so the check is retried before
        // the next click opens another.
        QTRY_VERIFY(!picker.dialog());
        QTest::mouseClick(picker.field(), Qt::LeftButton);
        QListWidget *list = picker.dialog()->list();
        QListWidgetItem *demo = list->item(2);
        // Item views take the mouse on their viewport, and visualItemRect() is in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(demo).center());
        QCOMPARE(picker.text(), QStringLiteral("LirunexLimited-Demo"));
    }

    void disabledFieldOpensNothing()
    {
        Mt5ServerPicker picker(QStringLiteral("Exness"), false);
        picker.show();
        QTest::mouseClick(picker.field(), Qt::LeftButton);
        // The direct call has to be refused as well, not just the click.
        picker.openDialog();
        QVERIFY(!picker.dialog());
    }
};

DEZ_TEST_MAIN(Mt5ServerPickerTest)
#include "mt5_server_picker_test.moc"
