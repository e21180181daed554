/*
 * Checks the fund boxes by painting them and comparing pixels or resolved colours with expected
 * values, and by clicking a key-value row. The window test runs from a table of parts and themes
 * and moves each box through two parents before it looks at the paint. Most expected colours
 * repeat the literals in the boxes' colours(), so a colour changed there has to change here too.
 */
#include "kelvaro_workspace/ui/fund/fund_boxes.h"

#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/fund/fund_payment.h"
#include "kelvaro_workspace/ui/fund/fund_test_paint.h"
#include "testing/test_main.h"

#include <QTest>
#include <QVBoxLayout>

using namespace dez;
using test::inkOf;
using test::nearColour;
using test::paintOf;

class FundBoxesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this first and skips the other tests if it fails, so no box is measured or
    // painted without its fonts. An empty result counts as success.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void boxColours()
    {
        FundAlert light(QStringLiteral("The transfer was not confirmed."), QStringLiteral("Not confirmed"));
        light.resize(300, 80);
        // Row 76 of 80 lies in the bottom padding: the text area ends at 80 - 12 = 68 and the edge
        // runs along the last rows, so this pixel shows the plain background.
        QCOMPARE(paintOf(light).pixel(150, 76), 0xFFFBE9ECu);
        QCOMPARE(light.body()->resolvedColour().rgba(), 0xFF7C1F31u);
        QWidget dark;
        // The theme goes on the parent before the warning is made as its child, so the box finds
        // the dark colours from its constructor on.
        installDezTheme(&dark, dezTheme(true, true));
        auto *warn = new FundWarn(0xE193, QStringLiteral("Money under <b>$9,000</b> ends the contract."), &dark);
        warn->resize(300, 80);
        QCOMPARE(paintOf(*warn).pixel(150, 76), 0xFF2E2412u);
    }

    // The screens make their boxes before the boxes have a parent; the window they land in gives
    // the colours they paint.
    void boxesPaintTheThemeOfTheirWindow_data()
    {
        // The column names and types have to match the QFETCH calls of the test below, which runs
        // once for each row.
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<quint32>("ink");
        QTest::newRow("alert text, dark") << QStringLiteral("alert text") << true << 0xFFFFC2CCu;
        QTest::newRow("alert title, dark") << QStringLiteral("alert title") << true << 0xFFFF94A5u;
        QTest::newRow("warning text, dark") << QStringLiteral("warning text") << true << 0xFFE9C98Du;
        QTest::newRow("warning icon, dark") << QStringLiteral("warning icon") << true << 0xFFF0B866u;
        // The note icon takes the theme's primary colour, so the expected value is read from the
        // theme instead of being a literal.
        QTest::newRow("note icon, dark") << QStringLiteral("note icon") << true << dezTheme(true, true).primary().rgba();
        QTest::newRow("alert text, light") << QStringLiteral("alert text") << false << 0xFF7C1F31u;
        QTest::newRow("warning icon, light") << QStringLiteral("warning icon") << false << 0xFFB7700Bu;
    }

    void boxesPaintTheThemeOfTheirWindow()
    {
        QFETCH(QString, part);
        QFETCH(bool, dark);
        QFETCH(quint32, ink);
        QWidget window;
        installDezTheme(&window, dezTheme(dark, true));
        window.resize(420, 160);
        QWidget *painted = nullptr;
        QWidget *box = nullptr;
        // The start of the part name picks the box and its ending picks the text or the other
        // child. A name that starts with neither word falls through to the note, so a new kind of
        // box needs its own branch.
        if (part.startsWith(u"alert")) {
            auto *alert = new FundAlert(QStringLiteral("The transfer was not confirmed."), QStringLiteral("Not confirmed"));
            // The child is picked while the box has no parent; moving the box later keeps the same
            // child objects, so the pointer stays valid.
            painted = part.endsWith(u"text") ? static_cast<QWidget *>(alert->body()) : alert->findChild<FundEyebrow *>()->label();
            box = alert;
        } else if (part.startsWith(u"warning")) {
            auto *warn = new FundWarn(fund_glyph::warning, QStringLiteral("Money under <b>$9,000</b> ends the contract."));
            painted = part.endsWith(u"text") ? static_cast<QWidget *>(warn->body()) : warn->findChild<DezIcon *>();
            box = warn;
        } else {
            box = new FundNote(fund_glyph::info, QStringLiteral("Requests are made 7 days ahead."));
            painted = box->findChild<DezIcon *>();
        }
        // In a holder of its own first, as a screen's column holds it before the page takes it.
        auto *holder = new QWidget;
        (new QVBoxLayout(holder))->addWidget(box);
        (new QVBoxLayout(&window))->addWidget(holder);
        // The colours are read only after the window is exposed, when the box has reached its
        // final parent. The window owns holder and box through the layouts and deletes them at the
        // end of each row.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QColor shown = inkOf(painted);
        QVERIFY2(nearColour(shown, argb(ink)), qPrintable(shown.name() + QStringLiteral(" painted, ") + argb(ink).name() + QStringLiteral(" wanted")));
    }

    void keyValue()
    {
        int taps = 0;
        FundKvOptions options;
        options.valueColor = argb(0xFF087D74);
        options.valueKey = QStringLiteral("fund-balance");
        options.onTap = [&taps] { ++taps; };
        FundKv kv(QStringLiteral("Balance"), QStringLiteral("$9,800.00"), options);
        // The layout is applied on show, so the width checked below is the one given by the row's
        // 300: 300 * 0.62 = 186.
        kv.resize(300, 30);
        kv.show();
        QCOMPARE(kv.findChild<DezText *>(QStringLiteral("fund-balance")), kv.valueText());
        QCOMPARE(kv.valueText()->resolvedColour().rgba(), 0xFF087D74u);
        QCOMPARE(kv.labelText()->resolvedColour(), dezTheme(false).mutedColour());
        QVERIFY(kv.valueText()->width() <= 186);
        // mouseClick sends a press and a release, and the count of 1 shows that the pair runs the
        // tap once.
        QTest::mouseClick(&kv, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }

    void numberedCircle()
    {
        FundNumbered step(1, QStringLiteral("Open your bank app"));
        step.resize(300, 40);
        // Without a detail the circle is centred in the height of 40, from 7 to 33. The point 10
        // above the middle, at y = 10, is inside the circle but above the digit, so it shows the
        // fill and not the ink.
        QCOMPARE(paintOf(step).pixel(13, 20 - 10), 0xFFE4ECFFu);
    }
};

DEZ_TEST_MAIN(FundBoxesTest)
#include "fund_boxes_test.moc"
