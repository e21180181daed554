/*
 * Builds the fund views and reads back their text, sizes and colours, in places painting one to an
 * image and checking single pixels. The money, buttons and stepLine checks run once for each row
 * that their "_data" partner adds. Without an installed theme the views are expected in their
 * light colours; dark cases install a theme on a parent widget and read a child or pass that
 * widget as context. Phone cases switch the platform for every view until cleanup puts it back.
 * Animated values are read once right after the trigger and then polled until they settle.
 */
#include "kelvaro_workspace/ui/fund/fund_kit.h"

#include "kelvaro_workspace/core/fund/fund_records.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/fund/fund_test_paint.h"
#include "testing/test_main.h"

#include <QLabel>
#include <QTest>
#include <QVariantAnimation>
#include <QTimeZone>

#include <limits>

using namespace dez;

using test::paintOf;

class FundKitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the other slots. If it fails, QtTest runs none of them, so sizes are never
    // judged with fonts missing.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // QtTest calls this after every slot and every data row, also after a failed one. A failing
    // QCOMPARE returns from its slot early, so a reset at the end of the slot itself could be
    // skipped and leave later checks on a phone platform.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }

    void money_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("signedText");
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("round");
        QTest::newRow("negative") << qint64(-12345) << false << "\u2212$123.45" << "\u2212$123.45";
        QTest::newRow("signed positive") << qint64(12345) << true << "+$123.45" << "$123.45";
        // Zero takes no plus sign even when signed text is asked for.
        QTest::newRow("signed zero") << qint64(0) << true << "$0.00" << "$0";
        QTest::newRow("round thousands") << qint64(500000) << false << "$5,000.00" << "$5,000";
        QTest::newRow("keeps cents") << qint64(500050) << false << "$5,000.50" << "$5,000.50";
        // The size of this amount, 9223372036854775808 cents, is one more than qint64 can hold, so
        // plainly negating it would overflow. It ends in 08 cents, so the round form keeps them.
        QTest::newRow("lowest amount") << std::numeric_limits<qint64>::min() << false
                                       << "\u2212$92,233,720,368,547,758.08" << "\u2212$92,233,720,368,547,758.08";
    }
    void money()
    {
        QFETCH(qint64, cents);
        QFETCH(bool, signedText);
        QFETCH(QString, money);
        QFETCH(QString, round);
        QCOMPARE(fundMoney(cents, signedText), money);
        // fundRoundMoney has no sign option, so the signed row of 12345 cents expects "+$123.45"
        // above but "$123.45" here.
        QCOMPARE(fundRoundMoney(cents), round);
    }

    void paidLabelAndResultColour()
    {
        FundPayout payout;
        QCOMPARE(fundPaidLabel(payout), QStringLiteral("To be paid"));
        payout.status = QStringLiteral("paid");
        // 18:00 UTC on 2 March must read as 3 March, so the label takes its day from a zone at
        // least six hours ahead of UTC. Formatting the UTC date would give 2 Mar.
        payout.paidAt = QDateTime(QDate(2025, 3, 2), QTime(18, 0), QTimeZone::utc()).toMSecsSinceEpoch();
        QCOMPARE(fundPaidLabel(payout), QStringLiteral("Paid 3 Mar"));
        QWidget dark;
        installDezTheme(&dark, dezTheme(true, true));
        QCOMPARE(fundResultColor(&dark, 5).rgba(), 0xFF68CABCu);
        // A null context is allowed and still gives a colour for a loss.
        QCOMPARE(fundResultColor(nullptr, -5).rgba(), 0xFFC3465Bu);
        // Zero is neither gain nor loss and takes the theme's plain text colour.
        QCOMPARE(fundResultColor(&dark, 0), dezTheme(true, true).textColour());
    }

    void pillColours()
    {
        QWidget dark;
        installDezTheme(&dark, dezTheme(true, true));
        auto *pill = new FundPill(QStringLiteral("Paid"), FundTone::ok, 0, &dark);
        pill->resize(pill->sizeHint());
        // Read before anything is shown or grabbed: the text colour must not wait for a first
        // show.
        QCOMPARE(pill->label()->resolvedColour().rgba(), 0xFF68CABCu);
        // Half way along and one pixel down lies above the label and away from the rounded ends,
        // so the pixel is pure background.
        QCOMPARE(pill->grab().toImage().pixel(pill->width() / 2, 1), 0xFF12332Fu);
        FundPill light(QStringLiteral("Waiting"), FundTone::wait);
        QCOMPARE(FundPill::colors(&light, FundTone::wait).first.rgba(), 0xFFFDF1DCu);
        QCOMPARE(light.label()->resolvedColour().rgba(), 0xFF94570Au);
        // A theme change recolours the text.
        QWidget host;
        auto *moving = new FundPill(QStringLiteral("Declined"), FundTone::end, 0, &host);
        QCOMPARE(moving->label()->resolvedColour().rgba(), 0xFFB0354Bu);
        installDezTheme(&host, dezTheme(true, true));
        // The host was never shown, so the new colour cannot have come from a show event.
        QCOMPARE(moving->label()->resolvedColour().rgba(), 0xFFFF94A5u);
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("reacts");
        QTest::addColumn<double>("opacity");
        QTest::newRow("with action") << true << false << false << true << 1.0;
        // Only a button with no action that is neither busy nor locked is dimmed; the busy and
        // locked rows below keep full strength although they do not react.
        QTest::newRow("no action is dimmed") << false << false << false << false << 0.45;
        QTest::newRow("busy keeps strength") << false << true << false << false << 1.0;
        QTest::newRow("busy with action") << true << true << false << false << 1.0;
        QTest::newRow("locked ignores its action") << true << false << true << false << 1.0;
    }
    void buttons()
    {
        QFETCH(bool, withAction);
        QFETCH(bool, busy);
        QFETCH(bool, locked);
        QFETCH(bool, reacts);
        QFETCH(double, opacity);
        // Declared before the button, so the counter outlives the action that refers to it.
        int taps = 0;
        FundButtonOptions options;
        if (withAction)
            options.onTap = [&taps] { ++taps; };
        options.busy = busy;
        options.locked = locked;
        options.note = locked ? QStringLiteral("from 3 Apr") : QString();
        FundButton button(QStringLiteral("Take money out"), FundButtonKind::ghost, options);
        button.resize(button.sizeHint());
        button.show();
        QCOMPARE(button.reacts(), reacts);
        QCOMPARE(button.opacity(), opacity);
        QCOMPARE(button.spinning(), busy);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(taps, reacts ? 1 : 0);
        const DezTheme &light = dezTheme(false);
        QCOMPARE(button.labelColour(), locked ? light.mutedColour() : light.textColour());
        // The fill at the middle of the left edge area shows the opacity.
        const QColor drawn = paintOf(button).pixelColor(3, button.height() / 2);
        // For the dimmed row 255 * 0.45 = 114.75, which rounds to 115. The other rows expect 255,
        // so the ghost fill itself has to be opaque.
        QCOMPARE(drawn.alpha(), qRound(255 * opacity));
    }

    void buttonLooks()
    {
        FundButton primary(QStringLiteral("Send"), FundButtonKind::primary);
        QCOMPARE(primary.fill().rgba(), kFundBlue);
        QCOMPARE(primary.labelColour(), QColor(Qt::white));
        QCOMPARE(primary.radius(), 7.0);
        QCOMPARE(primary.sizeHint().height(), 36);
        FundButton white(QStringLiteral("Apply"), FundButtonKind::white);
        QCOMPARE(white.labelColour().rgba(), 0xFF14296Bu);
        // The desktop sizes above are read before this switch, and the phone buttons are made
        // after it.
        setRunningPlatformForTesting(DezPlatform::android);
        FundButton phone(QStringLiteral("Send"), FundButtonKind::primary);
        QCOMPARE(phone.radius(), 16.0);
        QVERIFY(phone.sizeHint().height() >= 52);
        FundButtonOptions compact;
        compact.compact = true;
        FundButton small(QStringLiteral("Send"), FundButtonKind::primary, compact);
        QCOMPARE(small.radius(), 13.0);
    }

    void stepLine_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("caption");
        QTest::newRow("first") << 1 << QStringLiteral("Step 1 of 4 \u00B7 Apply");
        QTest::newRow("last") << 4 << QStringLiteral("Step 4 of 4 \u00B7 Payment");
    }
    void stepLine()
    {
        QFETCH(int, step);
        QFETCH(QString, caption);
        FundStepLine line(step);
        line.resize(400, 40);
        QCOMPARE(line.caption()->text(), caption);
        // The caption must also be found by its object name, so renaming it breaks such lookups.
        QCOMPARE(line.findChild<DezText *>(QStringLiteral("fund-step")), line.caption());
        const QImage image = paintOf(line);
        const QColor half = withOpacity(argb(kFundBlue), 0.45);
        const QColor pale = dezTheme(false).outlineColour();
        // Three gaps of 5 px leave 385 px, so each segment is 96.25 px wide. The second starts at
        // 101.25 and is sampled at x = 149.
        const double segment = (400 - 15) / 4.0;
        for (int i = 1; i <= 4; ++i) {
            // Steps already done are full blue, the current one half strength, later ones pale. At
            // step 4 that gives three blue segments and one half.
            const QColor expected = i < step ? argb(kFundBlue) : i == step ? half : pale;
            QCOMPARE(line.segmentColour(i), expected);
            // Blended over nothing, the half-strength segment keeps its alpha.
            const QColor drawn = image.pixelColor(int((i - 1) * (segment + 5) + segment / 2), 2);
            // Alpha only tells the half-strength segment from opaque ones; the hue is checked
            // through segmentColour.
            QCOMPARE(drawn.alpha(), expected.alpha());
        }
    }

    void rowsAndLines()
    {
        FundRows none({});
        // Lines stand between children, so n children give n - 1 of them, but an empty list must
        // give 0 and not -1.
        QCOMPARE(none.lineCount(), 0);
        FundRows one({new QLabel(QStringLiteral("a"))});
        QCOMPARE(one.lineCount(), 0);
        FundRows three({new QLabel(QStringLiteral("a")), new QLabel(QStringLiteral("b")), new QLabel(QStringLiteral("c"))});
        QCOMPARE(three.lineCount(), 2);
        FundLine light;
        QCOMPARE(light.colour().rgba(), 0xFFEEF0F5u);
        QWidget dark;
        installDezTheme(&dark, dezTheme(true, true));
        auto *line = new FundLine(&dark);
        QCOMPARE(line->colour(), dezTheme(true, true).outlineColour());
    }

    void eyebrowSpacing()
    {
        FundEyebrow small(QStringLiteral("Paid"), 10);
        QCOMPARE(small.label()->text(), QStringLiteral("PAID"));
        QCOMPARE(small.label()->resolvedStyle().letterSpacing, 0.8);
        FundEyebrow eleven(QStringLiteral("Paid"), 11, QColor(Qt::white));
        // Spacing is not one fixed share of the size: 10 gives 0.8 (8%), while 11 gives 1.1 (10%).
        QCOMPARE(eleven.label()->resolvedStyle().letterSpacing, 1.1);
        QCOMPARE(eleven.label()->resolvedColour(), QColor(Qt::white));
    }

    void cardLooks()
    {
        FundCard desktop(new QLabel);
        QCOMPARE(desktop.radius(), 8.0);
        // No inset is passed, so this is the platform's default one.
        QCOMPARE(desktop.inset(), QMarginsF(16, 13, 16, 13));
        setRunningPlatformForTesting(DezPlatform::iOS);
        FundCard phone(new QLabel);
        QCOMPARE(phone.radius(), 22.0);
        QCOMPARE(phone.inset(), QMarginsF(18, 16, 18, 16));
    }

    void tick()
    {
        QList<bool> asked;
        FundTick tick(false, QStringLiteral("I agree to the terms"), [&asked](bool value) { asked.append(value); });
        tick.resize(tick.sizeHint());
        tick.show();
        // Clicks 4 px from the right end, far from the box, because the whole widget has to take
        // taps.
        QTest::mouseClick(&tick, Qt::LeftButton, {}, QPoint(tick.width() - 4, tick.height() / 2));
        QCOMPARE(asked, QList<bool>{true});
        QVERIFY(!tick.isChecked()); // the owner decides
        FundTick fixed(true, QStringLiteral("I agree"));
        fixed.resize(fixed.sizeHint());
        fixed.show();
        // No callback was given here. Calling an empty std::function throws, so the tap has to be
        // ignored, and the tick stays as it was.
        QTest::mouseClick(&fixed, Qt::LeftButton);
        QVERIFY(fixed.isChecked());
        QCOMPARE(fixed.grab().toImage().pixel(12, fixed.height() / 2 - 8), kFundBlue);
    }

    // A tick shows its first value at once and eases its box into a later one.
    void theTickEasesItsBoxIntoANewValue()
    {
        FundTick tick(true, QStringLiteral("I agree"));
        QCOMPARE(tick.look(), 1.0);
        tick.setChecked(false);
        auto *ease = tick.findChild<QVariantAnimation *>();
        QVERIFY(ease);
        QCOMPARE(ease->duration(), 120);
        // The event loop has not run since setChecked, so the ease is still at its start. The
        // polling check below runs the loop and lets it finish.
        QCOMPARE(tick.look(), 1.0);
        QTRY_COMPARE(tick.look(), 0.0);
    }

    // A press does not snap the button to its pressed colour: the fill eases there, and a ripple
    // spreads from the press and fades.
    void aPressEasesTheButtonsColourAndRipples()
    {
        FundButtonOptions options;
        options.onTap = [] {};
        FundButton button(QStringLiteral("Send"), FundButtonKind::primary, options);
        button.resize(160, 40);
        button.show();
        (void)button.grab();
        // Copied before the press, as the pressed look is judged against this colour.
        const QColor rest = button.fill();
        // shownFill reports the last paint, hence the grab before this read.
        QCOMPARE(button.shownFill().rgba(), rest.rgba());
        QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(button.rippling());
        (void)button.grab();
        // The button is still held down and has just been painted again, yet the fill must not
        // have jumped to the darker colour.
        QCOMPARE(button.shownFill().rgba(), rest.rgba());
        QTRY_COMPARE(button.shownFill().rgba(), rest.darker(108).rgba());
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(20, 20));
        // The ripple has to end by itself; the check polls until it does.
        QTRY_VERIFY(!button.rippling());
        (void)button.grab();
        QTRY_COMPARE(button.shownFill().rgba(), rest.rgba());
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output is included below, after the
// class definition it needs.
DEZ_TEST_MAIN(FundKitTest)
#include "fund_kit_test.moc"
