/*
 * Builds posts as JSON, turns them into pulses and live trades, and checks the strip, the card,
 * the start tiles and the ring painter by what they show and which callbacks fire. Tests that
 * click or depend on width put the widget in a real window and wait for it; the others read the
 * child widgets or a painted image directly. Child widgets are mostly found by object name, so
 * renaming one in the widgets breaks the lookup here. Slots ending in _data fill a table, and the
 * slot of the same name runs once per row.
 */
#include "kelvaro_workspace/ui/feed/feed_home_strip.h"

#include "kelvaro_workspace/ui/feed/feed_face.h"
#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/feed/feed_split_bar.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;

namespace {

// An odd n gives a sell and an even n a buy, and n also sets the id: livePost(1, QString(), -0.25)
// is a sell with id "p1", an empty authorId and a move of -0.25.
QJsonObject livePost(int n, const QString &authorId, std::optional<double> move)
{
    QJsonObject trade{{QStringLiteral("state"), QStringLiteral("open")},
                      {QStringLiteral("side"), n % 2 ? QStringLiteral("sell") : QStringLiteral("buy")},
                      {QStringLiteral("open"), 1.1},
                      {QStringLiteral("symbol"), QStringLiteral("EURUSD")}};
    // Without a value the key is left out altogether, so a test can tell a missing move from a
    // move of zero.
    if (move)
        trade.insert(QStringLiteral("move"), *move);
    return {{QStringLiteral("id"), QStringLiteral("p%1").arg(n)},
            {QStringLiteral("author"), QStringLiteral("Trader %1").arg(n)},
            {QStringLiteral("authorId"), authorId},
            {QStringLiteral("trade"), trade}};
}

QList<FeedLiveTrade> liveOf(const QList<QJsonObject> &posts)
{
    return feedLiveTrades(posts);
}

// findChildren searches the whole tree below the view, so the list holds the texts of nested
// columns and chips too, whether or not they are visible.
QStringList stripTexts(const QWidget &view)
{
    QStringList list;
    for (const DezText *text : view.findChildren<DezText *>())
        list.append(text->text());
    return list;
}

// Shows a view in a window of the given width and waits for its layout.
struct Shown {
    // The layout makes the view a child of this window, so the view dies with the Shown object.
    // Views passed in must therefore come from new, and the tests do not delete them.
    QWidget window;
    explicit Shown(QWidget *view, int width)
    {
        auto *box = new QVBoxLayout(&window);
        // Without margins the view gets exactly the window's width, which the tests at 559, 621
        // and 622 rely on.
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(view);
        // The stretch takes the spare height, so the view is not pulled out to the window's 600.
        box->addStretch(1);
        window.resize(width, 600);
        // show() returns before the window is on screen, so tests call qWaitForWindowExposed
        // before they click or measure.
        window.show();
    }
};

} // namespace

class FeedHomeStripTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void liveColumnCountsAllButShowsTwelveChips()
    {
        QList<QJsonObject> posts;
        // Twenty posts exceed the limit of 12 chips, so the text must still say 20 while the strip
        // stops at 12.
        for (int i = 0; i < 20; ++i)
            posts.append(livePost(i, QStringLiteral("m%1").arg(i), 0.5));
        const QList<FeedLiveTrade> live = liveOf(posts);
        // The values follow the field order of the card's Inputs: pulse, live, onThread, badges,
        // keyed, onAuthor. The strip's Inputs put onAuthor before the two flags, so the lists
        // cannot be swapped.
        auto *card = new FeedPulseCard({FeedPulse(posts, false, true, true), live, {}, false, false, {}});
        Shown shown(card, 800);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(stripTexts(*card).contains(QStringLiteral("20 positions followed by Dez")));
        QCOMPARE(card->strip()->chips().size(), 12);
        QVERIFY(!card->resultsColumn()); // nothing closed yet
        QVERIFY(!card->findChild<QWidget *>(QStringLiteral("feed-live-p0"))); // keyed only when asked
    }

    void chipOpensTheThreadAndTheAuthorOnlyWhenKnown()
    {
        // The three cases are p0 with an author id but no move, p1 with neither an author id nor
        // ownership, and p2 without an author id but marked as the reader's own below.
        const QList<QJsonObject> posts{livePost(0, QStringLiteral("m0"), std::nullopt), livePost(1, QString(), -0.25),
                                       livePost(2, QString(), 0.004)};
        QJsonObject mine = posts.at(2);
        mine.insert(QStringLiteral("mine"), true);
        const QList<QJsonObject> withMine{posts.at(0), posts.at(1), mine};
        QStringList threads;
        QStringList authors;
        // The last flag, keyed, must be true here, because the lookups below need the per-post
        // object names.
        auto *strip = new FeedLiveStrip({liveOf(withMine),
                                         [&threads](const QJsonObject &post) { threads.append(post.value(QLatin1String("id")).toString()); },
                                         [&authors](const QJsonObject &post) { authors.append(post.value(QLatin1String("id")).toString()); },
                                         false, true});
        Shown shown(strip, 900);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        auto *chip = strip->findChild<QAbstractButton *>(QStringLiteral("feed-live-p1"));
        QVERIFY(chip);
        QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(chip->width() - 6, chip->height() / 2));
        QCOMPARE(threads, QStringList{QStringLiteral("p1")});
        QVERIFY(!strip->findChild<QWidget *>(QStringLiteral("feed-live-author-p1"))); // no author id, not own
        auto *face = strip->findChild<QAbstractButton *>(QStringLiteral("feed-live-author-p0"));
        QVERIFY(face);
        QTest::mouseClick(face, Qt::LeftButton);
        QVERIFY(strip->findChild<QWidget *>(QStringLiteral("feed-live-author-p2"))); // own post
        QCOMPARE(authors, QStringList{QStringLiteral("p0")});
        // Still one thread after the click on the face: that click goes to the author action and
        // does not also open the thread.
        QCOMPARE(threads.size(), 1);

        // No move and no price: no figure; a move of 0.004 reads 0.00% in the win tone.
        QStringList moves;
        for (const DezText *text : strip->findChildren<DezText *>(QStringLiteral("feed-live-move"))) {
            moves.append(text->text());
            // 0.004 rounds to 0.00 at two decimals, yet it must not take the loss tone; the other
            // figure, from -0.25, must. The text is accepted with or without a plus sign.
            if (text->text() == u"0.00%" || text->text() == u"+0.00%")
                QCOMPARE(text->resolvedColour(), feedColour(text, FeedTone::win));
            else
                QCOMPARE(text->resolvedColour(), feedColour(text, FeedTone::loss));
        }
        // p0 adds no text, which leaves p1 and p2. The count also guards the loop above, which
        // would pass unnoticed if it found nothing.
        QCOMPARE(moves.size(), 2);
    }

    void resultsShowTheBarOnlyWithWinsAndLosses_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<bool>("bar");
        // Wins alone give nothing to split, so the pill appears without a bar.
        QTest::newRow("two wins") << QByteArray(R"([{"trade":{"state":"closed","side":"buy","open":1,"result":"win"}},
            {"trade":{"state":"closed","side":"buy","open":1,"result":"win"}}])")
                                  << QStringList{QStringLiteral("2 wins")} << false;
        // One win, one loss and one break-even give a bar, and the post with only a pnl object
        // gets its own pill. The expected list also fixes the singular form and the order of the
        // pills.
        QTest::newRow("mixed") << QByteArray(R"([{"trade":{"state":"closed","side":"buy","open":1,"result":"win"}},
            {"trade":{"state":"closed","side":"buy","open":1,"result":"loss"}},
            {"trade":{"state":"closed","side":"buy","open":1,"result":"even"}},
            {"pnl":{"period":"all","net":5}}])")
                               << QStringList{QStringLiteral("1 win"), QStringLiteral("1 loss"), QStringLiteral("1 break-even"),
                                              QStringLiteral("1 P&L shared")}
                               << true;
    }
    void resultsShowTheBarOnlyWithWinsAndLosses()
    {
        QFETCH(QByteArray, page);
        QFETCH(QStringList, pills);
        QFETCH(bool, bar);
        QList<QJsonObject> posts;
        for (const QJsonValue &value : QJsonDocument::fromJson(page).array())
            posts.append(value.toObject());
        const FeedPulse pulse(posts, false, true, true);
        // Closed results are enough to show the card, even with an empty live list.
        QVERIFY(FeedPulseCard::worthShowing(pulse, {}));
        auto *card = new FeedPulseCard({pulse, {}, {}, false, false, {}});
        QVERIFY(!card->liveColumn());
        QStringList shown;
        for (const FeedPill *pill : card->findChild<QWidget *>(QStringLiteral("feed-tally"))->findChildren<FeedPill *>())
            shown.append(pill->label()->text());
        QCOMPARE(shown, pills);
        QCOMPARE(bool(card->findChild<FeedSplitBar *>(QStringLiteral("feed-tally-bar"))), bar);
        // This card never entered a window or got a parent, so nothing else would free it.
        delete card;
        QVERIFY(!FeedPulseCard::worthShowing(FeedPulse({}, false, true, true), {}));
    }

    void columnsStandSideBySideFrom560()
    {
        // One open and one closed trade, so that both columns exist and can be compared.
        const QList<QJsonObject> posts{livePost(0, QStringLiteral("m0"), 1),
                                       QJsonDocument::fromJson(R"({"trade":{"state":"closed","side":"buy","open":1,"result":"win"}})").object()};
        auto *card = new FeedPulseCard({FeedPulse(posts, false, true, true), liveOf(posts), {}, false, false, {}});
        Shown shown(card, 700);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // The arrangement follows from resize events and layout passes, so the test polls instead
        // of checking once.
        QTRY_VERIFY(card->sideBySide());
        QTRY_COMPARE(card->resultsColumn()->width(), FeedPulseCard::kResultsWidth);
        QCOMPARE(card->resultsColumn()->y(), card->liveColumn()->y());
        // 559 is one pixel below kSideBySideWidth, so the results must drop under the live column.
        shown.window.resize(559, 600);
        QTRY_VERIFY(!card->sideBySide());
        QTRY_VERIFY(card->resultsColumn()->y() > card->liveColumn()->y());
    }

    void startTilesShareTheWidthOrScroll_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("scrolls");
        QTest::addColumn<int>("tileWidth");
        // Five tiles at the least width of 118 with four gaps of 8 need 5 * 118 + 4 * 8 = 622, so
        // this is the narrowest width that still fits.
        QTest::newRow("five fit at 622") << 622 << false << 118;
        // An equal share would be (1400 - 32) / 5 = 273.6, which the limit of 200 cuts down.
        QTest::newRow("capped at 200") << 1400 << false << 200;
        // One pixel less leaves (621 - 32) / 5 = 117.8 per tile, under 118, so the tiles take the
        // fixed 138 and scroll.
        QTest::newRow("too narrow") << 621 << true << 138;
    }
    void startTilesShareTheWidthOrScroll()
    {
        QFETCH(int, width);
        QFETCH(bool, scrolls);
        QFETCH(int, tileWidth);
        QList<FeedStart> picked;
        auto *tiles = new FeedStartTiles(feedStarts(true, true, true), [&picked](const FeedStart &start) { picked.append(start); });
        Shown shown(tiles, width);
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // The tile sizes depend on the widget's width, so they are read only after the window has
        // passed its width on.
        QTRY_COMPARE(tiles->width(), width);
        QCOMPARE(tiles->scrolls(), scrolls);
        QCOMPARE(tiles->tileWidth(), tileWidth);
        QCOMPARE(tiles->height(), FeedStartTiles::kHeight);
        auto *result = tiles->findChild<QAbstractButton *>(QStringLiteral("feed-start-result"));
        QVERIFY(result);
        QTest::mouseClick(result, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().topic, QStringLiteral("journal"));
        QCOMPARE(picked.first().start, QStringLiteral("trade"));
    }

    void startTilesWithoutAnActionAreDisabled()
    {
        // With all three flags off two tiles remain, and the empty action must leave both of them
        // disabled.
        FeedStartTiles tiles(feedStarts(false, false, false), {});
        QCOMPARE(tiles.tiles().size(), 2);
        for (QWidget *tile : tiles.tiles())
            QVERIFY(!tile->isEnabled());
    }

    void ringTurnsWithTheClock()
    {
        const auto ring = [](double phase, double value) {
            // The image starts fully transparent, so alpha above zero at a pixel means the painter
            // touched it.
            QImage image(50, 50, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintFeedLiveRing(painter, image.rect(), QColor(Qt::green), phase, value);
            return image;
        };
        const QImage still = ring(0, 0);
        QVERIFY(still.pixelColor(25, 2).alpha() > 0); // the faint circle runs all round
        QVERIFY(still.pixelColor(25, 25).alpha() == 0);
        QVERIFY(ring(0, 1) != still);
        // Phase 3 at clock 0 must match phase 0 at clock 2 pixel for pixel, so changing the rate
        // of either one breaks this check.
        QCOMPARE(ring(3, 0), ring(0, 2)); // the phase and the clock turn the same arc
    }
};

// The class has Q_OBJECT inside a .cpp file, so the .moc include after this line has to stay, or
// its meta-object code would be missing at link time.
DEZ_TEST_MAIN(FeedHomeStripTest)
#include "feed_home_strip_test.moc"
