/*
 * Checks topic icons at two levels: the painter is drawn into transparent images whose pixels are
 * then inspected, and the widget is built and asked for the painter it holds. The helpers supply
 * the images, one with the whole tile and one with the figure alone, and whiteBounds reduces an
 * image to the rectangle its white figure covers. Each slot ending in _data fills a table, and Qt
 * Test runs the slot of the same name once per row.
 */
#include "kelvaro_workspace/ui/chat/chat_topic_icon.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include "testing/test_main.h"

#include <QPainter>
#include <QSet>
#include <QtTest>

using namespace dez;

namespace {

QImage painted(const ChatTopicIconPainter &icon, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(painter, QSizeF(size));
    return image;
}

// The figure alone, white on transparent.
QImage figure(ChatGlyph glyph, QSize size = QSize(96, 96))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // draw leaves the mapping to its caller: at 96 pixels, 96 / 24 = 4, so one grid unit covers 4
    // pixels.
    painter.scale(size.width() / 24.0, size.height() / 24.0);
    ChatTopicIconPainter::draw(painter, glyph, QColor(0xFF102040));
    return image;
}

// Where the figure's nearly white pixels lie.
QRect whiteBounds(const QImage &image)
{
    // Starts empty and grows one pixel square at a time, so an image without a matching pixel
    // gives an empty rectangle, which the tests check for.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits leave out half-covered edge pixels, so the bounds can be slightly tighter
            // than the drawn shape.
            if (c.alpha() > 250 && c.red() > 245 && c.green() > 245 && c.blue() > 245)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

} // namespace

class ChatTopicIconTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void iconNamesChooseFiguresExactly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("glyph");
        QTest::newRow("chat") << QStringLiteral("chat") << int(ChatGlyph::bubbles);
        QTest::newRow("Chat") << QStringLiteral("Chat") << int(ChatGlyph::room);
        QTest::newRow("CHAT") << QStringLiteral("CHAT") << int(ChatGlyph::room);
        QTest::newRow("chats") << QStringLiteral("chats") << int(ChatGlyph::room);
        QTest::newRow("empty") << QString() << int(ChatGlyph::room);
        QTest::newRow("megaphone") << QStringLiteral("megaphone") << int(ChatGlyph::megaphone);
        QTest::newRow("coffee") << QStringLiteral("coffee") << int(ChatGlyph::coffee);
        // The enum has a group figure, but code has to ask for it directly; as a topic's icon name
        // it falls back to room.
        QTest::newRow("group is no topic name") << QStringLiteral("group") << int(ChatGlyph::room);
    }
    void iconNamesChooseFiguresExactly()
    {
        QFETCH(QString, name);
        QFETCH(int, glyph);
        QCOMPARE(int(chatGlyphFor(name)), glyph);
    }

    void everyFigureIsItsOwn()
    {
        QSet<QByteArray> seen;
        // Relies on the enum values running from 0 without gaps and on group being the last; a
        // figure added after group would not be visited.
        for (int g = 0; g <= int(ChatGlyph::group); ++g) {
            const QImage image = figure(ChatGlyph(g));
            QVERIFY2(!whiteBounds(image).isEmpty(), qPrintable(QString::number(g)));
            // This constructor copies the pixels, so the stored bytes outlive the image, which
            // ends with each turn of the loop.
            const QByteArray bytes(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
            QVERIFY2(!seen.contains(bytes), qPrintable(QString::number(g)));
            seen.insert(bytes);
        }
    }

    void aTopicWithoutColourIsBlue()
    {
        ChatTopic topic;
        topic.icon = QStringLiteral("gold");
        // Made without a parent, so the test owns the widget.
        std::unique_ptr<ChatTopicIcon> icon(ChatTopicIcon::topic(topic, 48));
        QCOMPARE(icon->painter().colour(), QColor::fromRgba(0xFF2864ED));
        QCOMPARE(icon->painter().glyph(), ChatGlyph::gold);
        const QColor corner = painted(icon->painter(), QSize(48, 48)).pixelColor(8, 30);
        // The plain colour is 40, 100, 237: blue leads red by 197 and green by 137, so margins of
        // 60 and 30 leave room for the tile's shading.
        QVERIFY(corner.blue() > corner.red() + 60 && corner.blue() > corner.green() + 30);

        topic.colour = 0xFFC77D0A;
        std::unique_ptr<ChatTopicIcon> amber(ChatTopicIcon::topic(topic, 48));
        QCOMPARE(amber->painter().colour(), QColor::fromRgba(0xFFC77D0A));
    }

    void repaintsOnlyForAnotherFigureColourOrTheme_data()
    {
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("again");
        QTest::newRow("the same") << int(ChatGlyph::bot) << QColor(0xFF2864ED) << false << false;
        QTest::newRow("another figure") << int(ChatGlyph::book) << QColor(0xFF2864ED) << false << true;
        QTest::newRow("another colour") << int(ChatGlyph::bot) << QColor(0xFF7A5AF8) << false << true;
        QTest::newRow("the dark theme") << int(ChatGlyph::bot) << QColor(0xFF2864ED) << true << true;
    }
    void repaintsOnlyForAnotherFigureColourOrTheme()
    {
        QFETCH(int, glyph);
        QFETCH(QColor, colour);
        QFETCH(bool, dark);
        QFETCH(bool, again);
        // The fixed side of the comparison; each row after the first differs from it in one
        // property.
        const ChatTopicIconPainter old(ChatGlyph::bot, QColor(0xFF2864ED), false);
        QCOMPARE(ChatTopicIconPainter(ChatGlyph(glyph), colour, dark).shouldRepaint(old), again);
    }

    void theDarkThemeDeepensTheShadow()
    {
        // A 60-pixel tile in a larger picture: below the tile only its shadow paints.
        const auto shadowBelow = [](bool dark) {
            QImage image(QSize(100, 110), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.translate(20, 20);
            ChatTopicIconPainter(ChatGlyph::idea, QColor(0xFF2864ED), dark).paint(painter, QSizeF(60, 60));
            painter.end();
            // The tile ends at 20 + 60 = 80, so this point lies 4 pixels below it, on its centre
            // column.
            return image.pixelColor(50, 84).alpha();
        };
        QVERIFY(shadowBelow(false) > 0);
        QVERIFY(shadowBelow(true) > shadowBelow(false));
    }

    void theFigureStaysCentredOnAWideTile()
    {
        const QImage wide = painted(ChatTopicIconPainter(ChatGlyph::group, QColor(0xFF2864ED), false), QSize(120, 60));
        const QRect bounds = whiteBounds(wide);
        QVERIFY(!bounds.isEmpty());
        QVERIFY(std::abs(bounds.center().x() - 60) <= 2);
        // With a shorter side of 60 the limit is int(32.4) + 2 = 34 pixels; a figure scaled by the
        // width of 120 could exceed it.
        QVERIFY(bounds.width() <= int(0.54 * 60) + 2); // the grid spans 54 % of the shorter side
    }

    void theIconFollowsTheTheme()
    {
        QWidget host;
        installDezTheme(&host, dezTheme(false));
        auto *icon = new ChatTopicIcon(ChatGlyph::trophy, std::nullopt, 36, &host);
        QVERIFY(!icon->painter().dark());
        installDezTheme(&host, dezTheme(true));
        // Waits with the event loop running, so a theme change that reaches the child later still
        // counts.
        QTRY_VERIFY(icon->painter().dark());
    }
};

DEZ_TEST_MAIN(ChatTopicIconTest)

#include "chat_topic_icon_test.moc"
