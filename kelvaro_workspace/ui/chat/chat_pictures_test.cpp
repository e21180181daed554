/*
 * Checks the byte cap of the picture store against a local server that returns the same small
 * picture for each member. The first picture's decoded size becomes the unit, and the cap is set
 * to three of them. A fourth must then push out the first while the other three stay.
 */
#include "kelvaro_workspace/ui/chat/chat_pictures.h"

#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/encoded_picture.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/test_main.h"

#include <QBuffer>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

using dez::testing::pngOf;

class ChatPicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Members' pictures are kept by their decoded bytes too: the oldest goes once the newest
    // would pass the cap.
    void keptPicturesStayWithinTheirBytes()
    {
        ServerDouble server;
        QVERIFY(server.start());
        server.route(QStringLiteral("GET"), QStringLiteral("/face"), DoubleReply::text(pngOf(QSize(120, 80)), 200, "image/png"));
        ChatPictures &pictures = ChatPictures::instance();
        pictures.setClient(std::make_shared<NetworkHttpClient>());
        const auto address = [&server](const char *who) {
            return QUrl(server.origin() + QStringLiteral("/face?m=") + QLatin1String(who));
        };
        // The first call starts the fetch; the repeated ones only look, since an entry being
        // loaded is not fetched again.
        const auto load = [&](const char *who) {
            pictures.picture(address(who));
            return spinUntil([&] { return !pictures.picture(address(who)).isNull(); });
        };
        QVERIFY(load("a"));
        // Measured, not computed, so the test does not depend on the pixel format the decoder
        // picks.
        const qint64 one = pictures.keptBytes();
        QVERIFY(one > 0);
        pictures.setMostKeptBytes(3 * one);
        QVERIFY(load("b"));
        QVERIFY(load("c"));
        QCOMPARE(pictures.keptBytes(), 3 * one); // at the cap: all kept
        QVERIFY(pictures.holds(address("a")));
        QVERIFY(load("d"));
        QCOMPARE(pictures.keptBytes(), 3 * one);
        QVERIFY(!pictures.holds(address("a")));
        for (const char *kept : {"b", "c", "d"})
            QVERIFY(pictures.holds(address(kept)));
        // The store is shared by the whole process, so the cap and the client are put back.
        pictures.setMostKeptBytes(ChatPictures::kMostKeptBytes);
        pictures.setClient({});
    }
};

DEZ_TEST_MAIN(ChatPicturesTest)
#include "chat_pictures_test.moc"
