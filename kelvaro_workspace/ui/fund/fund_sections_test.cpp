/*
 * Checks the fund widgets by rendering them into images and reading single pixels, by sending
 * mouse clicks, and by looking up child widgets and resolved text styles. The tests start on the
 * default platform, which the widgets treat as a desktop. Some switch to Android part way through,
 * and this affects the widgets built after the switch. cleanup() then takes the override back for
 * the next test.
 */
#include "kelvaro_workspace/ui/fund/fund_sections.h"

#include "kelvaro_workspace/ui/fund/fund_kit.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/fund/fund_test_paint.h"
#include "testing/test_main.h"

#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QTest>

using namespace dez;

using test::paintOf;

class FundSectionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests; if the fonts do not load, none of them runs.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }
    // Qt Test calls this after each test function, also after a failed one, so an Android override
    // cannot leak into the next.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }

    void heroGridLines()
    {
        // At 40 px wide the second vertical line, at 46.5, falls outside, while a height of 100
        // leaves room for three horizontal ones.
        QImage image(40, 100, QImage::Format_ARGB32);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // The image needs no clearing first, because paintHeroGrid fills the whole area before it
        // draws lines.
        paintHeroGrid(painter, image.size(), argb(0xFF14296B));
        painter.end();
        // One vertical line, at x = 0.5; horizontal ones at 0.5 and 46.5 and 92.5.
        QVERIFY(image.pixel(0, 20) != 0xFF14296Bu);
        // Row 20 lies between the horizontal lines in rows 0 and 46, so every column after the
        // first must show the plain colour.
        for (int x = 1; x < 40; ++x)
            QCOMPARE(image.pixel(x, 20), 0xFF14296Bu);
        QVERIFY(image.pixel(20, 46) != 0xFF14296Bu);
        QVERIFY(image.pixel(20, 92) != 0xFF14296Bu);
        QCOMPARE(image.pixel(20, 47), 0xFF14296Bu);
    }

    void dashedFrame()
    {
        QImage image(60, 30, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintDashedFrame(painter, image.size(), Qt::red, 6);
        painter.end();
        int drawn = 0;
        int blank = 0;
        // The range skips the rounded corners of radius 6 and covers 44 pixels. Dashes and gaps of
        // 3 px make about 22 of them drawn; the bounds allow for where the pattern happens to
        // start.
        for (int x = 8; x < 52; ++x)
            (qAlpha(image.pixel(x, 0)) > 0 ? drawn : blank) += 1;
        // Half of the straight top edge is dashes, half gaps.
        QVERIFY(drawn >= 18 && drawn <= 26);
        QVERIFY(blank >= 18);
        // The frame is an outline without a fill, so the middle stays transparent.
        QCOMPARE(qAlpha(image.pixel(30, 15)), 0);
    }

    void heroFollowsTheTheme()
    {
        QWidget host;
        installDezTheme(&host, dezTheme(false, true));
        auto *running = new FundHero(new QLabel(QStringLiteral("Balance")), false, &host);
        auto *ended = new FundHero(nullptr, true, &host);
        running->resize(200, 120);
        ended->resize(200, 120);
        // The sample point misses the grid: the nearest lines are in columns 92 and 138 and rows
        // 46 and 92.
        QCOMPARE(running->grab().toImage().pixel(100, 60), 0xFF14296Bu);
        QCOMPARE(ended->grab().toImage().pixel(100, 60), 0xFF2A2F3Du);
        // The same two panels are grabbed again, which shows that the colour is worked out at
        // paint time and not stored at construction.
        installDezTheme(&host, dezTheme(true, true));
        QCOMPARE(running->grab().toImage().pixel(100, 60), 0xFF16275Fu);
        QCOMPARE(ended->grab().toImage().pixel(100, 60), 0xFF2A2F3Du);
        // The rounded corner is outside the panel.
        QVERIFY(!running->mask().contains(QPoint(1, 1)));
        QCOMPARE(running->palette().color(QPalette::WindowText), QColor(Qt::white));
    }

    void plainRowDoesNotReact()
    {
        FundRow row(QStringLiteral("Payout"), QStringLiteral("3 Mar"));
        row.resize(300, 60);
        row.show();
        QVERIFY(!row.tappable());
        // With no handler set, this click must pass without calling the empty function.
        QTest::mouseClick(&row, Qt::LeftButton);
        QCOMPARE(row.subtitleText()->resolvedColour(), dezTheme(false).mutedColour());
        QCOMPARE(row.layout()->contentsMargins().top(), 10);
        int taps = 0;
        FundRowOptions options;
        options.pill = new FundPill(QStringLiteral("Paid"), FundTone::ok);
        options.titleColour = argb(0xFF087D74);
        options.onTap = [&taps] { ++taps; };
        FundRow tappable(QStringLiteral("Payout"), QStringLiteral("3 Mar"), options);
        tappable.resize(300, 60);
        tappable.show();
        QTest::mouseClick(&tappable, Qt::LeftButton);
        QCOMPARE(taps, 1);
        QCOMPARE(tappable.titleText()->resolvedColour().rgba(), 0xFF087D74u);
        // The row received a copy of the options, but the copied pointer names the same pill, so
        // its laid-out width can be read here. The limit is 0.42 of 300 px.
        QVERIFY(options.pill->width() <= 126);
        // The rows above were built before the switch and keep their desktop layout; the new one
        // takes the phone's padding and title size.
        setRunningPlatformForTesting(DezPlatform::android);
        FundRow phone(QStringLiteral("Payout"), QString());
        QCOMPARE(phone.layout()->contentsMargins().top(), 12);
        QCOMPARE(phone.titleText()->resolvedStyle().size, 15.0);
    }

    void sections()
    {
        FundSection plain(QStringLiteral("Payouts"), new QLabel(QStringLiteral("rows")));
        QVERIFY(plain.boxed());
        auto *heading = plain.findChild<FundHeading *>();
        QCOMPARE(heading->title()->text(), QStringLiteral("Payouts"));
        // Without a trailing widget the heading holds no FundEnds; the section with a trailing
        // label below does.
        QVERIFY(!heading->findChild<FundEnds *>());
        plain.resize(300, 120);
        // paintOf leaves out the window background, so the pixels come from the section's own
        // painting and its children.
        const QImage image = paintOf(plain);
        // The surface fill inside, and a divider across the whole box under the heading.
        QCOMPARE(image.pixel(150, 116), dezTheme(false).surface().rgba());
        // The heading's parent is the padded head widget. QRect::bottom() is its last row, so one
        // more is the divider's row.
        const int dividerY = plain.findChild<FundHeading *>()->parentWidget()->geometry().bottom() + 1;
        // Columns 1 and 298 lie just inside the border of the 300 px box, so a divider inset like
        // the text would fail here.
        QCOMPARE(image.pixel(1, dividerY), dezTheme(false).outlineColour().rgba());
        QCOMPARE(image.pixel(298, dividerY), dezTheme(false).outlineColour().rgba());
        FundSection withTrailing(QStringLiteral("Nights"), new QLabel, new QLabel(QStringLiteral("+1.25%")));
        QVERIFY(withTrailing.findChild<FundEnds *>());
        setRunningPlatformForTesting(DezPlatform::android);
        FundSection phone(QStringLiteral("Payouts"), new QLabel);
        QVERIFY(!phone.boxed());
        QVERIFY(phone.findChild<FundCard *>());
    }

    void showAllAndFigures()
    {
        int presses = 0;
        FundShowAll all(5, QStringLiteral("payouts"), [&presses] { ++presses; });
        QCOMPARE(all.text(), QStringLiteral("Show all 5 payouts"));
        QVERIFY(all.minimumHeight() >= 40 && all.minimumWidth() >= 44);
        all.show();
        QTest::mouseClick(&all, Qt::LeftButton);
        QCOMPARE(presses, 1);
        FlatFigure figure(QStringLiteral("Balance"), QStringLiteral("$9,800"));
        QCOMPARE(figure.valueText()->resolvedStyle().size, 18.0);
        // The eyebrow shows its label in capitals, so "Balance" is expected as "BALANCE".
        QCOMPARE(figure.findChild<FundEyebrow *>()->label()->text(), QStringLiteral("BALANCE"));
        int taps = 0;
        RoundButton back(QStringLiteral("Back"), 0xE048, [&taps] { ++taps; });
        // setFixedSize takes effect at once, so the size is right before the button is shown.
        QCOMPARE(back.size(), QSize(42, 42));
        QCOMPARE(back.toolTip(), QStringLiteral("Back"));
        back.show();
        QTest::mouseClick(&back, Qt::LeftButton);
        QCOMPARE(taps, 1);
    }
};

DEZ_TEST_MAIN(FundSectionsTest)
#include "fund_sections_test.moc"
