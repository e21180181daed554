/*
 * Checks the painted faces of stories by drawing them into images and reading back pixels,
 * geometry and counters. Plain functions such as feedStoryClose and feedStoryChart are compared
 * with worked numbers, while the widgets are resized, grabbed and questioned through their
 * accessors. Many cases are table driven: a slot ending in _data adds the rows, and Qt Test runs
 * its namesake once for each of them. A test whose face needs a store makes its own StoreFixture
 * inside the run.
 */
#include "kelvaro_workspace/ui/feed/feed_story_faces.h"

#include "kelvaro_workspace/core/feed/media/feed_stories.h"
#include "kelvaro_workspace/ui/feed/feed_media_views.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Builds a text story without media, the kind that FeedStoryPicture draws as a take. Every call
// gives a fresh object, so a face can share ownership of it without touching the story of another
// test.
std::shared_ptr<FeedStory> take(const QString &text, const QString &style = QStringLiteral("night"),
                                const QString &mood = QString())
{
    auto story = std::make_shared<FeedStory>();
    story->id = QStringLiteral("s1");
    story->kind = QStringLiteral("text");
    story->text = text;
    story->style = style;
    story->mood = mood;
    return story;
}

// Compares the three colour channels one by one and leaves alpha out. The slack absorbs rounding
// in the gradient: with the default of 3, a red of 0x0F matches anything from 0x0C to 0x12.
bool near(QRgb a, QRgb b, int within = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= within && std::abs(qGreen(a) - qGreen(b)) <= within
        && std::abs(qBlue(a) - qBlue(b)) <= within;
}

// Paints a ground straight into an image, with no widget or window involved. The image is cleared
// first because a new QImage holds undefined memory.
QImage ground(const QString &style, const QString &mood, QSize size = QSize(180, 320))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintFeedStoryGround(painter, QRectF(QPointF(), size), feedStoryStyle(style), mood);
    return image;
}

} // namespace

class FeedStoryFacesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void groundsFillWithTheirStyleAndFallBackToNight_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<QRgb>("top");
        QTest::addColumn<QRgb>("bottom");
        QTest::newRow("night") << QStringLiteral("night") << QRgb(0xFF0F1B3D) << QRgb(0xFF1C2F72);
        QTest::newRow("ember") << QStringLiteral("ember") << QRgb(0xFF5F1522) << QRgb(0xFFB53A4F);
        QTest::newRow("ink") << QStringLiteral("ink") << QRgb(0xFF0B0D12) << QRgb(0xFF1D222D);
        // Neither an unknown key nor an empty one is an error: both rows expect the two colours of
        // the night row.
        QTest::newRow("unknown") << QStringLiteral("sunset") << QRgb(0xFF0F1B3D) << QRgb(0xFF1C2F72);
        QTest::newRow("empty") << QString() << QRgb(0xFF0F1B3D) << QRgb(0xFF1C2F72);
    }
    void groundsFillWithTheirStyleAndFallBackToNight()
    {
        QFETCH(QString, style);
        QFETCH(QRgb, top);
        QFETCH(QRgb, bottom);
        const QImage image = ground(style, QStringLiteral("bull"));
        // The gradient runs from top to bottom, so two pixels of the left column stand for its
        // ends; at the default size these are rows 0 and 319.
        QVERIFY(near(image.pixel(0, 0), top));
        QVERIFY(near(image.pixel(0, image.height() - 1), bottom));
    }

    void stylesComeInTheComposersOrder()
    {
        QStringList keys;
        for (const FeedStoryStyle &style : storyGrounds)
            keys << style.key;
        QCOMPARE(keys, (QStringList{QStringLiteral("night"), QStringLiteral("dawn"), QStringLiteral("ember"),
                                    QStringLiteral("mint"), QStringLiteral("gold"), QStringLiteral("ink")}));
    }

    void closesFollowTheMood_data()
    {
        QTest::addColumn<QString>("mood");
        QTest::addColumn<double>("first");
        QTest::addColumn<double>("last");
        // y grows downwards, so the bull row drops from 92.37 to 57.68 while its line climbs 34.69
        // px on a ground 100 tall, and the bear row does the reverse. An unknown mood shares the
        // numbers of no mood, a drift of 5.89 px.
        QTest::newRow("bull") << QStringLiteral("bull") << 92.37 << 57.68;
        QTest::newRow("bear") << QStringLiteral("bear") << 63.57 << 86.48;
        QTest::newRow("none") << QString() << 77.97 << 72.08;
        QTest::newRow("anything else") << QStringLiteral("calm") << 77.97 << 72.08;
    }
    void closesFollowTheMood()
    {
        QFETCH(QString, mood);
        QFETCH(double, first);
        QFETCH(double, last);
        QVERIFY(std::abs(feedStoryClose(0, 100, mood) - first) < 0.01);
        QVERIFY(std::abs(feedStoryClose(17, 100, mood) - last) < 0.01);
    }

    void theChartKeepsItsFloorsOnASmallGround()
    {
        // The width of 180 is shared by 18 candles, 10 px each, and a candle stands in the middle
        // of its share. Candle 17 is therefore centred at 17 * 10 + 5 = 175, which is also the x
        // of the last point.
        const FeedStoryChart chart = feedStoryChart(QSizeF(180, 320), QString());
        QCOMPARE(chart.candles.size(), 18);
        QCOMPARE(chart.candles[0].wick.x1(), 5.0); // a pitch of 10
        QCOMPARE(chart.candles[1].wick.x1(), 15.0);
        QCOMPARE(chart.wickWidth, 1.0);
        QCOMPARE(chart.lineWidth, 1.5);
        QCOMPARE(chart.dotRadius, 3.0);
        QCOMPARE(chart.haloRadius, 7.0);
        QCOMPARE(chart.last.x(), 175.0);
        // Five lines cut the height into six equal bands of about 53.3 px. The expected values are
        // written as divisions because 320 / 6 has no exact decimal form.
        QCOMPARE(chart.grid, (QList<double>{320.0 / 6, 640.0 / 6, 160, 1280.0 / 6, 1600.0 / 6}));
        // The first candle opens a little below its close (79.89); its wick reaches 0.04 A further.
        const FeedStoryChart hundred = feedStoryChart(QSizeF(180, 100), QString());
        // With A at 32 the wick ends at 79.89 + 1.28 = 81.17. The body keeps its top on the close
        // at 77.97, and its floor moves the bottom from 79.89 to 79.97.
        QVERIFY(std::abs(hundred.candles[0].wick.y2() - (79.89 + 0.04 * 32)) < 0.01);
        QVERIFY(std::abs(hundred.candles[0].body.top() - 77.97) < 0.01);
        QVERIFY(std::abs(hundred.candles[0].body.bottom() - (77.97 + 2)) < 0.01); // 1.92 px: the 2 px floor
        // On a large ground the widths grow with it.
        const FeedStoryChart large = feedStoryChart(QSizeF(1000, 1600), QStringLiteral("bull"));
        QVERIFY(std::abs(large.lineWidth - 6) < 1e-9);
        QVERIFY(std::abs(large.haloRadius - 34) < 1e-9);
    }

    void everyBodyIsAtLeastTwoPixelsTall()
    {
        // On a ground 4 px tall every open and close lie within a pixel of each other.
        for (const FeedStoryCandle &candle : feedStoryChart(QSizeF(180, 4), QStringLiteral("bear")).candles)
            QVERIFY(candle.body.height() >= 2 - 1e-9);
    }

    void theGroundRepaintsOnlyForANewPicture()
    {
        FeedStoryGround view(QStringLiteral("mint"), QStringLiteral("bull"));
        view.resize(90, 160);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const QImage before = view.grab().toImage();
        // The style stays mint, so only the chart can tell the two pictures apart: a change of
        // mood alone must reach the painting.
        view.setGround(QStringLiteral("mint"), QStringLiteral("bear"));
        QCOMPARE(view.mood(), QStringLiteral("bear"));
        QTRY_VERIFY(view.grab().toImage() != before);
        // style() hands back the entry that was found and not the key that was asked for, so an
        // unknown key reads as night.
        view.setGround(QStringLiteral("unknown"), QString());
        QCOMPARE(view.style().key, QStringLiteral("night"));
    }

    void badgesReadBullOrBear_data()
    {
        QTest::addColumn<QString>("mood");
        QTest::addColumn<bool>("bull");
        QTest::addColumn<QRgb>("colour");
        QTest::addColumn<QString>("word");
        QTest::newRow("bull") << QStringLiteral("bull") << true << QRgb(0xFF2FD3B5) << QStringLiteral("Bullish");
        QTest::newRow("bear") << QStringLiteral("bear") << false << QRgb(0xFFFF7B8E) << QStringLiteral("Bearish");
        QTest::newRow("anything else") << QString() << false << QRgb(0xFFFF7B8E) << QStringLiteral("Bearish");
    }
    void badgesReadBullOrBear()
    {
        QFETCH(QString, mood);
        FeedStoryMood large(mood, true);
        FeedStoryMood small(mood, false);
        QTEST(large.bull(), "bull");
        QTEST(large.colour().rgba(), "colour");
        QTEST(large.word(), "word");
        // The small form is the icon alone: 11 px and 6 px either side.
        QCOMPARE(small.sizeHint().width(), 23);
        // The fixed parts add up to 41 px. What goes beyond them is the word, so the check holds
        // whatever font the machine provides.
        QVERIFY(large.sizeHint().width() > 10 + 15 + 6 + 10);
        large.resize(large.sizeHint());
        const QImage picture = large.grab().toImage();
        // The border is drawn in the colour: green for bull, red for bear.
        const QRgb edge = picture.pixel(picture.width() / 2, 0);
        QCOMPARE(qGreen(edge) > qRed(edge), large.bull());
    }

    void takeTextSizeFollowsItsLength_data()
    {
        QTest::addColumn<int>("characters");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<double>("size");
        // The rows sit on both sides of each limit: 59 and 60 characters part 30 px from 24, 139
        // and 140 part 24 from 19. In the compact form the length has no say.
        QTest::newRow("59") << 59 << false << 30.0;
        QTest::newRow("60") << 60 << false << 24.0;
        QTest::newRow("139") << 139 << false << 24.0;
        QTest::newRow("140") << 140 << false << 19.0;
        QTest::newRow("compact, short") << 5 << true << 11.5;
        QTest::newRow("compact, long") << 300 << true << 11.5;
    }
    void takeTextSizeFollowsItsLength()
    {
        QFETCH(int, characters);
        QFETCH(bool, compact);
        QTEST(FeedStoryPicture::takeTextSize(QString(characters, u'a'), compact), "size");
    }

    void longTakesEndInAnEllipsis_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::addColumn<int>("most");
        QTest::newRow("full") << false << 9;
        QTest::newRow("compact") << true << 4;
    }
    void longTakesEndInAnEllipsis()
    {
        QFETCH(bool, compact);
        QFETCH(int, most);
        StoreFixture store;
        QString text;
        // Eighty repeats come to 1109 characters once trimmed, far more than the lines of either
        // form can hold.
        for (int i = 0; i < 80; ++i)
            text += QStringLiteral("gold holds %1 ").arg(i);
        FeedStoryPicture face(store.store.get(), take(text.trimmed()), compact);
        face.resize(compact ? 96 : 360, compact ? 150 : 640);
        const QStringList lines = face.lines();
        QCOMPARE(lines.size(), most);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(!lines.first().endsWith(QChar(0x2026)));
        // A short take stays whole, on one line, 40 % (compact) or 37.5 % down the free height.
        FeedStoryPicture shortFace(store.store.get(), take(QStringLiteral("Gold")), compact);
        shortFace.resize(face.size());
        QCOMPARE(shortFace.lines(), QStringList{QStringLiteral("Gold")});
        const double line = shortFace.textSize() * 1.25;
        // In the full form a line is 30 * 1.25 = 37.5 px, so the text starts at (640 - 37.5) *
        // 0.375 = 225.94. In the compact form it is 14.375 px, which gives (150 - 14.375) * 0.40 =
        // 54.25.
        QVERIFY(std::abs(shortFace.textTop() - (face.height() - line) * (compact ? 0.40 : 0.375)) < 1e-9);
    }

    void takesShowWhiteTextOverTheirGround()
    {
        StoreFixture store;
        FeedStoryPicture face(store.store.get(), take(QStringLiteral("XAUUSD up"), QStringLiteral("ember"), QStringLiteral("bull")),
                              false);
        face.resize(360, 640);
        const QImage picture = face.grab().toImage();
        QVERIFY(near(picture.pixel(0, 0), 0xFF5F1522));
        bool white = false;
        // Picks a row that crosses the letters: nine characters are set at 30 px, so this is 21 px
        // below the top of the text. One near-white pixel is enough, and the wider slack of 10
        // allows for smoothed edges.
        const int y = int(face.textTop() + face.textSize() * 0.7);
        for (int x = 0; x < picture.width() && !white; ++x)
            white = near(picture.pixel(x, y), 0xFFFFFFFF, 10);
        QVERIFY(white);
    }

    // A take is laid out once for the width it shows at and kept once painted twice at a size:
    // the repaints of the strip around it copy it, and a new size draws it anew, the same.
    void aTakeIsLaidOutOncePerSize_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("full") << false;
        QTest::newRow("compact") << true;
    }
    void aTakeIsLaidOutOncePerSize()
    {
        QFETCH(bool, compact);
        StoreFixture store;
        FeedStoryPicture face(store.store.get(), take(QStringLiteral("Gold holds the line above the old high"),
                                                      QStringLiteral("mint"), QStringLiteral("bull")),
                              compact);
        const QSize first = compact ? QSize(96, 150) : QSize(360, 640);
        face.resize(first);
        const QImage once = face.grab().toImage();
        // With the grab above this makes four paints: two draw the take and the other two copy the
        // kept picture. Equal images show that a copy cannot be told from a fresh drawing.
        for (int again = 0; again < 3; ++again)
            QCOMPARE(face.grab().toImage(), once);
        QCOMPARE(face.layouts(), 1);
        QCOMPARE(face.drawn(), 2);
        // It is the new width that calls for a second layout, since the lines are kept by width.
        face.resize(first + QSize(20, 20));
        face.grab();
        QCOMPARE(face.layouts(), 2);
        face.resize(first);
        QCOMPARE(face.grab().toImage(), once);
    }

    void mediaStoriesShowTheirPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("preview");
        QTest::newRow("photo in the tray") << QStringLiteral("image") << true << true;
        QTest::newRow("photo in the viewer") << QStringLiteral("image") << false << false;
        QTest::newRow("video in the viewer") << QStringLiteral("video") << false << true;
    }
    void mediaStoriesShowTheirPicture()
    {
        QFETCH(QString, kind);
        QFETCH(bool, compact);
        // The store is declared before the face, so it is destroyed after it and the pointer given
        // to the face stays valid for the face's whole life.
        StoreFixture store;
        store.signIn();
        auto story = std::make_shared<FeedStory>();
        story->kind = kind;
        FeedMedia media;
        media.kind = kind;
        media.key = QStringLiteral("feed/s/1");
        media.thumb = true;
        story->media = media;
        FeedStoryPicture face(store.store.get(), story, compact);
        face.resize(120, 200);
        // A widget that was never shown gets its pending resize event when it is grabbed, so the
        // grab has to come before the geometry is checked.
        face.grab();
        const auto *image = face.findChild<FeedMediaImage *>();
        QVERIFY(image);
        QCOMPARE(image->geometry(), face.rect());
        // A video is shown through a still picture as well, and it loads the preview even at full
        // size, where a photo does not.
        QTEST(image->loadsPreview(), "preview");
        QVERIFY(face.lines().isEmpty());
    }
};

// The test class has Q_OBJECT and is defined in a source file, so the moc output has to be
// included after it, as done below.
DEZ_TEST_MAIN(FeedStoryFacesTest)
#include "feed_story_faces_test.moc"
