/*
 * Tests the card through the object names and texts of its child widgets, and the ring through
 * single pixels of an image. Cards are built from short JSON texts, which also shows which fields
 * may be left out. Renaming a child widget in the card therefore breaks these tests even when it
 * looks the same.
 */
#include "kelvaro_workspace/ui/feed/feed_pnl_card.h"

#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QPainter>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// Dereferences the parsed result unchecked, so the JSON has to be a summary that FeedPnl::of
// accepts.
FeedPnl pnl(const QByteArray &json)
{
    return *FeedPnl::of(QJsonDocument::fromJson(json).object());
}

// Uses the same 54 by 54 size as the ring widget. The image starts transparent, so pixels the ring
// does not touch have no alpha and fail green().
QImage ring(double fraction)
{
    QImage image(54, 54, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintFeedPnlRing(painter, image.rect(), fraction, QColor(Qt::gray), QColor(Qt::green));
    return image;
}

// The grey of the plain circle fails on both green and red, and a faint antialiased edge fails on
// alpha.
bool green(QColor c)
{
    return c.alpha() > 200 && c.green() > 200 && c.red() < 60;
}
} // namespace

class FeedPnlCardTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardShowsBandHeadlineAndSplit()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 9), QTime(3, 0), Qt::UTC));
        FeedPnlCard card(pnl(R"({"period":"month","net":1234.5,"currency":"USD","fromDay":"2026-03-01","throughDay":"2026-03-09",
            "trades":5,"wins":2,"losses":1,"profitFactor":1.5,"account":"real"})"));
        QCOMPARE(card.objectName(), QStringLiteral("feed-pnl-month"));
        QCOMPARE(card.tone(), FeedTone::win);
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-pnl-result"))->text(), QStringLiteral("+1,234.50 USD"));
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-pnl-headline"))->text(), QStringLiteral("March 2026"));
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-pnl-through"))->text(), QStringLiteral("through 9 Mar"));
        // Wins, then the other trades, then losses.
        const QList<FeedSplitBar::Part> parts{{FeedTone::win, 2}, {FeedTone::line, 2}, {FeedTone::loss, 1}};
        QCOMPARE(card.split()->parts(), parts);
        // The JSON gives no win rate, so it comes from the counts: 2 of all 5 trades, not 2 of the
        // 3 that were won or lost.
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-pnl-rate"))->text(), QStringLiteral("40%"));
        QStringList figures;
        for (const DezText *text : card.findChildren<DezText *>(QStringLiteral("feed-pnl-figure")))
            figures.append(text->text());
        QCOMPARE(figures, (QStringList{QStringLiteral("5"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("1.50")}));
    }

    void hiddenAmountAndNoTradesShowWordsAndAPlainBar()
    {
        // The JSON has no result word either: the profit is told from the positive net, even
        // though the amount itself is hidden.
        FeedPnlCard card(pnl(R"({"period":"day","net":1234.5,"currency":"USD"})").withAmount(false));
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-pnl-result"))->text(), QStringLiteral("PROFIT"));
        QVERIFY(!card.ring());
        QCOMPARE(card.split()->parts(), (QList<FeedSplitBar::Part>{{FeedTone::line, 1}}));
        QVERIFY(!card.findChild<DezText *>(QStringLiteral("feed-pnl-through")));
    }

    void ringDrawsTheWonShareClockwiseFromTheTop()
    {
        const QImage none = ring(0);
        QVERIFY(!green(none.pixelColor(27, 3))); // only the plain circle
        // The ring's centre is (27, 27) and its radius 24, so all three points lie on the stroke.
        // The round cap reaches about 3 pixels left of the top, to x = 24, which leaves x = 18
        // grey.
        const QImage quarter = ring(0.25);
        QVERIFY(green(quarter.pixelColor(36, 5)));  // just right of 12 o'clock
        QVERIFY(!green(quarter.pixelColor(18, 5))); // not left of it
        QVERIFY(!green(quarter.pixelColor(27, 50))); // nor at 6 o'clock

        // An explicit rate of 0 must show a ring, unlike a missing one.
        FeedPnlCard zero(pnl(R"({"period":"all","result":"loss","winRate":0})"));
        QVERIFY(zero.ring());
        QCOMPARE(zero.findChild<DezText *>(QStringLiteral("feed-pnl-rate"))->text(), QStringLiteral("0%"));
    }

    void figuresGiveTheLongLabelMoreWidth()
    {
        FeedPnlCard card(pnl(R"({"period":"all","result":"even","trades":1})"));
        // Of the 456 pixels, 24 go to margins and 24 to gaps. The remaining 408 are shared
        // 3:3:3:5, about 87 for a short column and 146 for the long one.
        card.resize(456, 300);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        const auto figures = card.findChildren<DezText *>(QStringLiteral("feed-pnl-figure"));
        QCOMPARE(figures.size(), 4);
        QCOMPARE(figures.last()->text(), QStringLiteral("\u2014"));
        const int trades = figures.first()->parentWidget()->width();
        const int factor = figures.last()->parentWidget()->width();
        // Compares the 3:5 ratio by cross-multiplying; the tolerance absorbs rounding to whole
        // pixels.
        QVERIFY2(std::abs(factor * 3 - trades * 5) <= 12, qPrintable(QStringLiteral("%1 %2").arg(trades).arg(factor)));
    }
};

DEZ_TEST_MAIN(FeedPnlCardTest)
#include "feed_pnl_card_test.moc"
