/*
 * Builds the feed's trade widgets from small JSON trades and hand-written inputs, then checks what
 * a user would see or tap. Widgets are found by object name or by the texts of their labels, so
 * those names and wordings are part of what is tested. The track is painted straight into an image
 * and judged by single pixels, without a widget. Tests that depend on size, animation or clicks
 * show the widget and wait for exposure first.
 */
#include "kelvaro_workspace/ui/feed/feed_verified_trade.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/fake_clock.h"
#include "testing/test_main.h"

#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The parse result is dereferenced without a check, so the JSON must be a trade that FeedTrade::of
// accepts.
FeedTrade trade(const QByteArray &json)
{
    return *FeedTrade::of(QJsonDocument::fromJson(json).object());
}

// The search goes through all descendants and does not ask whether a label is visible, so a text
// found here is present but not necessarily on screen.
QStringList texts(const QWidget &view)
{
    QStringList list;
    for (const DezText *text : view.findChildren<DezText *>())
        list.append(text->text());
    return list;
}

// Each part of the track gets its own colour, so a pixel tells which part was drawn there. The
// order follows the struct: card, win, loss, line, surface.
const FeedTrackColours kColours{QColor(Qt::blue), QColor(Qt::green), QColor(Qt::red), QColor(Qt::gray), QColor(Qt::white)};

QImage track(const FeedTradeTrack &fractions)
{
    QImage image(214, 18, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the alpha checks below need a transparent start.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintFeedTradeTrack(painter, image.rect(), fractions, kColours);
    return image;
}

// Full opacity is required and each channel may be off by at most 7, so a faint half never passes
// as the strong progress colour.
bool solid(QColor colour, QColor expected)
{
    return colour.alpha() == 255 && std::abs(colour.red() - expected.red()) < 8 && std::abs(colour.green() - expected.green()) < 8
        && std::abs(colour.blue() - expected.blue()) < 8;
}
} // namespace

class FeedVerifiedTradeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openTradeInANarrowWindowTakesTwoCellsARow()
    {
        QWidget window;
        auto *box = new QVBoxLayout(&window);
        auto *card = new FeedVerifiedTrade(trade(R"({"state":"open","side":"buy","open":100,"stop":90,"target":120,"price":130,
            "symbol":"XAUUSD.r","broker":"Exness"})"));
        box->addWidget(card);
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(card->objectName(), QStringLiteral("feed-trade-live"));
        // The column count follows the layout, so it is polled instead of read once.
        QTRY_COMPARE(card->cellsPerRow(), 2);
        const auto values = card->cellValues();
        QCOMPARE(values.size(), 4);
        // Each value sits in a cell widget of its own, so rows are compared by the y of the
        // parents.
        QCOMPARE(values.at(0)->parentWidget()->y(), values.at(1)->parentWidget()->y()); // Entry and Now
        QVERIFY(values.at(2)->parentWidget()->y() > values.at(0)->parentWidget()->y()); // Stop and Target below
        QVERIFY(card->findChild<QWidget *>(QStringLiteral("feed-trade-track")));
        const QStringList shown = texts(*card);
        QVERIFY(shown.contains(QStringLiteral("LIVE")));
        QVERIFY(shown.contains(QStringLiteral("+30.0%")));
        QVERIFY(shown.contains(QStringLiteral("Verified by Kelvaro Dez \u00B7 Exness \u00B7 Real account")));
        QVERIFY(shown.contains(QStringLiteral("Dez is following this position")));

        // The same card is widened, which checks that cells already placed are arranged again,
        // from two a row to four.
        window.resize(600, 400);
        QTRY_COMPARE(card->cellsPerRow(), 4);
    }

    void closedTradeShowsItsResultBandAndNoTrack()
    {
        FakeClock clock;
        FeedVerifiedTrade card(trade(R"({"state":"closed","side":"sell","open":2,"close":1.5,"price":1.6,"stop":3,"target":1,
            "linked":true})"));
        QCOMPARE(card.objectName(), QStringLiteral("feed-trade-closed"));
        QCOMPARE(card.tone(), FeedTone::muted);
        QVERIFY(!card.findChild<QWidget *>(QStringLiteral("feed-trade-track")));
        QCOMPARE(card.findChild<DezText *>(QStringLiteral("feed-trade-result"))->text(), QStringLiteral("CLOSED"));
        QVERIFY(texts(card).contains(QStringLiteral("Called live: posted before the result")));
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.cellsPerRow(), 2); // Entry and Exit only, at any width

        // An open trade without stop or target, whose move is given as 0: the band reads PAUSED
        // instead of LIVE, and the zero carries no sign.
        FeedVerifiedTrade stale(trade(R"({"state":"open","side":"buy","open":1,"move":0,"stale":true})"));
        QCOMPARE(stale.tone(), FeedTone::accent);
        QCOMPARE(stale.findChild<DezText *>(QStringLiteral("feed-trade-result"))->text(), QStringLiteral("PAUSED"));
        QCOMPARE(stale.findChild<DezText *>(QStringLiteral("feed-trade-move"))->text(), QStringLiteral("0.00%"));
        QVERIFY(texts(stale).contains(QStringLiteral("Last reading a while ago")));
    }

    // Fractions run from 0 at the stop to 1 at the target. The image is 214 wide with 7 pixels
    // kept free at both ends, so a fraction f lies at x = 7 + 200 * f: 1/6 gives about 40 and 1
    // gives 207.
    void trackDrawsProgressFromTheEntry()
    {
        // Usable width 200 from x = 7: the entry at 1/3 lies at about x = 74.
        const QImage gaining = track({1.0 / 3, 1.0});
        QVERIFY(solid(gaining.pixelColor(150, 9), kColours.win)); // progress in the full win tone
        QVERIFY(solid(gaining.pixelColor(207, 9), kColours.card)); // the marker at the right end
        QVERIFY(gaining.pixelColor(30, 9).alpha() < 100);           // the faint loss half
        QVERIFY(solid(gaining.pixelColor(73, 3), kColours.line));   // the entry tick stands out of the strip

        const QImage losing = track({1.0 / 3, 1.0 / 6});
        // x = 55 lies between the marker at about 40 and the entry at about 74, so it must show
        // the progress and not the faint half.
        QVERIFY(solid(losing.pixelColor(55, 9), kColours.loss));  // back toward the stop in the loss tone
        QVERIFY(losing.pixelColor(150, 9).alpha() < 100);         // nothing strong on the win side
        QVERIFY(solid(losing.pixelColor(40, 9), kColours.card));  // the marker at 1/6
    }

    void pulseFlipsItsHaloWhileShown()
    {
        QWidget window;
        auto *pulse = new FeedLivePulse(FeedTone::loss, &window);
        // The pulse must not run before it is shown; the window is still hidden here.
        QVERIFY(!pulse->ticking());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(pulse->ticking());
        QVERIFY(pulse->halo());
        // The first flip comes with time, so it is polled; the wait has to outlast kPeriodMs, 1100
        // ms.
        QTRY_VERIFY(!pulse->halo());
    }

    void tradeLineRunsItsSubtitleAction()
    {
        int taps = 0;
        // The input is filled by position: side, title, subtitle, trailing text, its colour, the
        // action and the subtitle's object name. The action holds taps by reference, so the
        // counter is declared before the line.
        FeedTradeLine line({true, QStringLiteral("EURUSD"), QStringLiteral("Change"), QStringLiteral("+1.20%"), std::nullopt,
                            [&] { ++taps; }, QStringLiteral("feed-trade-change")});
        line.resize(300, 40);
        line.show();
        QVERIFY(QTest::qWaitForWindowExposed(&line));
        auto *subtitle = line.findChild<DezText *>(QStringLiteral("feed-trade-change"));
        QVERIFY(subtitle);
        QTest::mouseClick(subtitle, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(taps, 1);
        QCOMPARE(line.findChild<DezText *>(QStringLiteral("feed-trade-line-side"))->text(), QStringLiteral("BUY"));

        // Without a trailing text the label must not exist at all, rather than exist and be empty.
        FeedTradeLine plain({false, QStringLiteral("GBPUSD"), QStringLiteral("Closed"), std::nullopt, std::nullopt, {}, {}});
        QVERIFY(!plain.findChild<DezText *>(QStringLiteral("feed-trade-line-trailing")));
        QCOMPARE(plain.findChild<DezText *>(QStringLiteral("feed-trade-line-side"))->text(), QStringLiteral("SELL"));
    }
};

DEZ_TEST_MAIN(FeedVerifiedTradeTest)
#include "feed_verified_trade_test.moc"
