#include "kelvaro_workspace/ui/fund/fund_boxes.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/fund/fund_test_paint.h"
#include "testing/test_main.h"

#include <QTest>

using namespace dez;
using test::paintOf;

class FundBoxesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void boxColours()
    {
        FundAlert light(QStringLiteral("The transfer was not confirmed."), QStringLiteral("Not confirmed"));
        light.resize(300, 80);
        QCOMPARE(paintOf(light).pixel(150, 76), 0xFFFBE9ECu);
        QCOMPARE(light.body()->resolvedColour().rgba(), 0xFF7C1F31u);
        QWidget dark;
        installDezTheme(&dark, dezTheme(true, true));
        auto *warn = new FundWarn(0xE193, QStringLiteral("Money under <b>$9,000</b> ends the contract."), &dark);
        warn->resize(300, 80);
        QCOMPARE(paintOf(*warn).pixel(150, 76), 0xFF2E2412u);
        QCOMPARE(warn->colours().text.rgba(), 0xFFE9C98Du);
    }

    void keyValue()
    {
        int taps = 0;
        FundKvOptions options;
        options.valueColor = argb(0xFF087D74);
        options.valueKey = QStringLiteral("fund-balance");
        options.onTap = [&taps] { ++taps; };
        FundKv kv(QStringLiteral("Balance"), QStringLiteral("$9,800.00"), options);
        kv.resize(300, 30);
        kv.show();
        QCOMPARE(kv.findChild<DezText *>(QStringLiteral("fund-balance")), kv.valueText());
        QCOMPARE(kv.valueText()->resolvedColour().rgba(), 0xFF087D74u);
        QCOMPARE(kv.labelText()->resolvedColour(), dezTheme(false).mutedColour());
        QVERIFY(kv.valueText()->width() <= 186);
        QTest::mouseClick(&kv, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void numberedCircle()
    {
        FundNumbered step(1, QStringLiteral("Open your bank app"));
        step.resize(300, 40);
        QCOMPARE(paintOf(step).pixel(13, 20 - 10), 0xFFE4ECFFu);
    }
};

DEZ_TEST_MAIN(FundBoxesTest)
#include "fund_boxes_test.moc"
