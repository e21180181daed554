/*
 * Exercises the Academy shelf through its widgets, on a page stack over a store whose server is a
 * double. The helpers for labels, summary lines, column counts and cover sheets are checked from
 * data tables. The widget tests build a Shelf, which sets the server's answers before the page is
 * shown, and then find widgets by object name. Loading is asynchronous, so results that depend on
 * an answer are awaited with the QTRY macros, and cards are looked up again after a change because
 * a rebuild can replace them.
 */
#include "kelvaro_workspace/ui/academy/academy_page.h"

#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/academy/academy_reader.h"
#include "kelvaro_workspace/ui/academy/academy_video.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// One entry as the server sends it. For a book, pages and page are page numbers; for a video they
// are seconds, so 90 and 30 read as 0:30 of 1:30. The tests pass readAt in milliseconds since the
// epoch, and the later one marks the item read last.
QJsonObject item(const QString &id, bool video, int pages, int page, qint64 readAt = 0)
{
    return QJsonObject{{QStringLiteral("id"), id},
                       {QStringLiteral("kind"), video ? QStringLiteral("video") : QStringLiteral("book")},
                       {QStringLiteral("title"), video ? QStringLiteral("A video") : QStringLiteral("A book")},
                       {QStringLiteral("media"), QString(QStringLiteral("a/") + id)},
                       {QStringLiteral("pages"), pages},
                       {QStringLiteral("width"), 1600},
                       {QStringLiteral("height"), 900},
                       {QStringLiteral("page"), page},
                       {QStringLiteral("readAt"), readAt}};
}

// Goes through the parser used for entries in JSON form. The result is dereferenced at once, so
// the entry must be one that AcademyBook::from accepts. Each call gives the same id, which is
// enough for helpers that only count or label.
AcademyBook book(bool video, qint64 pages)
{
    return *AcademyBook::from(item(QStringLiteral("3f2b8c1e-5d4a-4e7b-9c21-0a6d5e4f3b21"), video, int(pages), 0));
}

// The shelf on a page stack over a signed-in store and the server double's academy.
struct Shelf {
    // The order matters: the answers are set and the member signed in before the page exists, and
    // the stack has its size before it is shown, so the first layout already has the tested width.
    explicit Shelf(QList<QJsonObject> books, bool signIn = true, QSize size = QSize(1440, 900))
    {
        // DezTime is reached through static calls, so its state outlives a fixture. Resetting it
        // here and in the destructor keeps the tests apart.
        DezTime::reset();
        routes.setBooks(std::move(books));
        if (signIn)
            s.signIn(QStringLiteral("a1"));
        page = new AcademyPage(s.store.get());
        stack.setRoot(page);
        stack.resize(size);
        stack.show();
    }
    ~Shelf() { DezTime::reset(); }
    // Gives an empty string when the page shows no such line, so a test can wait for a sentence
    // with one comparison and no null check.
    QString calm() const
    {
        auto *text = page->findChild<DezText *>(QStringLiteral("academy-calm"));
        return text ? text->text() : QString();
    }
    // Both halves are needed: a list must have arrived, and no load may still be running.
    bool loaded() const { return page->library()->books() && !page->library()->loading(); }
    template<typename T>
    T *find(const QString &key) const
    {
        return page->findChild<T *>(key);
    }

    // Declaration order is lifetime order. The routes take s.server, so s comes first, and the
    // stack is destroyed before the routes and the store.
    StoreFixture s;
    AcademyRoutes routes{s.server};
    DezPageStack stack;
    AcademyPage *page = nullptr;
};

// The ids must differ, because a card is found by "academy-book-" followed by its id.
const QString kBook = QStringLiteral("3f2b8c1e-5d4a-4e7b-9c21-0a6d5e4f3b21");
const QString kOther = QStringLiteral("7a1c9e24-8b3f-4d62-a5e1-2c7f6b9d0e43");
const QString kVideo = QStringLiteral("c5e0d7a2-1f94-4b38-8e6c-9d2a4b7f1c65");

} // namespace

// Each test slot runs between init and cleanup. A slot whose name ends in _data supplies the rows
// for the slot with the same name without that ending.
class AcademyPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // AcademyPictures is one instance for the whole process, so each test gives it a new client
    // and starts without a platform override.
    void init()
    {
        AcademyPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
        setRunningPlatformForTesting(std::nullopt);
    }
    // This runs even when a failed check leaves a test early, so the android override of the phone
    // test cannot leak into the next one.
    void cleanup() { setRunningPlatformForTesting(std::nullopt); }

    // Place 0 is unstarted and a place equal to the length is finished; between them the label
    // shows both numbers. A one-page book at place 0 gets the singular, "1 page".
    void placeLabels_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<qint64>("place");
        QTest::addColumn<QString>("label");
        QTest::newRow("one-page book") << false << qint64(1) << qint64(0) << QStringLiteral("1 page");
        QTest::newRow("book unstarted") << false << qint64(12) << qint64(0) << QStringLiteral("12 pages");
        QTest::newRow("book half read") << false << qint64(12) << qint64(5) << QStringLiteral("Page 5 of 12");
        QTest::newRow("book read") << false << qint64(12) << qint64(12) << QStringLiteral("12 pages \u00B7 Read");
        QTest::newRow("video unstarted") << true << qint64(90) << qint64(0) << QStringLiteral("Video \u00B7 1:30");
        QTest::newRow("video half") << true << qint64(90) << qint64(30) << QStringLiteral("0:30 of 1:30");
        QTest::newRow("video watched") << true << qint64(90) << qint64(90) << QStringLiteral("Video \u00B7 1:30 \u00B7 Watched");
    }
    void placeLabels()
    {
        QFETCH(bool, video);
        QFETCH(qint64, pages);
        QFETCH(qint64, place);
        QFETCH(QString, label);
        QCOMPARE(academyPlaceLabel(book(video, pages), place), label);
    }

    // In these rows the hint on reading appears only when there are no videos, and it follows the
    // count: "Open it" for one book, "Open one" for three.
    void shelfLines_data()
    {
        QTest::addColumn<int>("books");
        QTest::addColumn<int>("videos");
        QTest::addColumn<QString>("line");
        QTest::newRow("one book") << 1 << 0 << QStringLiteral("1 book. Open it to read it page by page.");
        QTest::newRow("three books") << 3 << 0 << QStringLiteral("3 books. Open one to read it page by page.");
        QTest::newRow("one video") << 0 << 1 << QStringLiteral("1 video.");
        QTest::newRow("two videos") << 0 << 2 << QStringLiteral("2 videos.");
        QTest::newRow("both") << 3 << 1 << QStringLiteral("3 books and 1 video.");
        QTest::newRow("one and two") << 1 << 2 << QStringLiteral("1 book and 2 videos.");
    }
    void shelfLines()
    {
        QFETCH(int, books);
        QFETCH(int, videos);
        QFETCH(QString, line);
        // The line depends on the kinds and how many there are of each, so items that share an id
        // do no harm here.
        QList<AcademyBook> items;
        for (int i = 0; i < books; ++i)
            items.append(book(false, 3));
        for (int i = 0; i < videos; ++i)
            items.append(book(true, 30));
        QCOMPARE(academyShelfLine(items), line);
    }

    // 694 is the exact edge for two columns: margins of 60, two cells of 300 and one gap of 34. At
    // 2000 five columns need 60 + 1500 + 136 = 1696, while a sixth would need 2030.
    void columnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("430") << 430 << 1;
        QTest::newRow("694") << 694 << 2;
        QTest::newRow("2000") << 2000 << 5;
    }
    void columnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(academyShelfColumns(width), columns);
    }

    // A single page has no sheet behind its cover, and the step from one sheet to two falls
    // between 12 and 13 pages.
    void backSheetsFollowThePages_data()
    {
        QTest::addColumn<qint64>("pages");
        QTest::addColumn<int>("sheets");
        QTest::newRow("1 page") << qint64(1) << 0;
        QTest::newRow("12 pages") << qint64(12) << 1;
        QTest::newRow("13 pages") << qint64(13) << 2;
    }
    void backSheetsFollowThePages()
    {
        QFETCH(qint64, pages);
        QFETCH(int, sheets);
        AcademyCover cover(book(false, pages), nullptr);
        QCOMPARE(cover.backSheets(), sheets);
    }

    void withoutAMemberNothingIsAsked()
    {
        // No member is signed in here. There must be no retry button either, since asking again
        // cannot help before someone signs in.
        Shelf x({item(kBook, false, 12, 5)}, false);
        QCoreApplication::sendPostedEvents(); // a read queued on opening would have started now
        QCOMPARE(x.calm(), QStringLiteral("Sign in to open the Academy."));
        QVERIFY(!x.find<QPushButton>(QStringLiteral("academy-retry")));
        QCOMPARE(x.s.sent(QStringLiteral("/api/academy")), 0);

        // The switch to the sample workspace comes after the page is up, so this also checks that
        // the page follows a change in the store.
        Shelf sample({item(kBook, false, 12, 5)}, true);
        sample.s.store->startPreview();
        QTRY_COMPARE(sample.calm(), QStringLiteral("Sign in to open the Academy."));
    }

    void theWideShelfShowsEveryItemAndOpensIt()
    {
        // The video was read a second after the book. Even so, the wide layout must not offer to
        // continue it.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        Shelf x({item(kBook, false, 12, 5, now - 1000), item(kOther, false, 13, 0), item(kVideo, true, 90, 30, now)});
        QTRY_VERIFY(x.loaded());
        QTRY_VERIFY(x.find<QAbstractButton>(QStringLiteral("academy-book-") + kVideo));
        // Showing the page and laying it out must lead to one request between them, not one each.
        QCOMPARE(x.s.sent(QStringLiteral("/api/academy")), 1);
        QCOMPARE(x.find<DezText>(QStringLiteral("academy-shelf-line"))->text(), QStringLiteral("2 books and 1 video."));
        QVERIFY(!x.find<QWidget>(QStringLiteral("academy-continue"))); // none on the wide layout
        // At 1440 wide four columns need 60 + 1200 + 102 = 1362 and a fifth would need 1696. Three
        // items in a row of four leave one empty cell.
        QCOMPARE(x.page->columns(), 4);
        QCOMPARE(x.page->findChildren<QWidget *>(QStringLiteral("academy-empty-cell")).size(), 1);
        auto *bookCard = x.find<QAbstractButton>(QStringLiteral("academy-book-") + kBook);
        QCOMPARE(bookCard->findChild<DezText *>(QStringLiteral("academy-place-label"))->text(), QStringLiteral("Page 5 of 12"));
        // The bar's share is the page over the pages, here 5 of 12. The unstarted book below has
        // no bar at all, rather than one at zero.
        QCOMPARE(bookCard->findChild<QWidget *>(QStringLiteral("academy-place"))->property("share").toDouble(), 5.0 / 12.0);
        QVERIFY(!x.find<QAbstractButton>(QStringLiteral("academy-book-") + kOther)->findChild<QWidget *>(QStringLiteral("academy-place")));
        auto *videoCard = x.find<QAbstractButton>(QStringLiteral("academy-book-") + kVideo);
        QVERIFY(videoCard->findChild<QWidget *>(QStringLiteral("academy-play-mark")));
        QCOMPARE(videoCard->findChild<AcademyCover *>()->accessibleName(), QStringLiteral("Video: A video"));
        QTRY_VERIFY(bookCard->findChild<AcademyCover *>()->pictured());

        // A book opens the reader above the shelf, and its turns show on the shelf.
        QTest::mouseClick(bookCard, Qt::LeftButton);
        QCOMPARE(x.stack.depth(), 2);
        auto *reader = qobject_cast<AcademyReader *>(x.stack.topPage());
        QVERIFY(reader);
        // The reader still covers the shelf when the page turns. The card is looked up again on
        // each try, as a rebuild can replace the one that was clicked.
        reader->open(9);
        QTRY_COMPARE(x.find<QAbstractButton>(QStringLiteral("academy-book-") + kBook)
                         ->findChild<DezText *>(QStringLiteral("academy-place-label"))->text(),
                     QStringLiteral("Page 9 of 12"));
        x.stack.pop();
        QTRY_COMPARE(x.stack.depth(), 1);

        // A video opens the video view.
        QTest::mouseClick(x.find<QAbstractButton>(QStringLiteral("academy-book-") + kVideo), Qt::LeftButton);
        QVERIFY(qobject_cast<AcademyVideo *>(x.stack.topPage()));
        x.stack.pop();
    }

    void thePhoneShelfContinuesTheLastItem()
    {
        // Set before the page is built, so that its first layout is already the phone's.
        setRunningPlatformForTesting(DezPlatform::android);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The video has the later readAt, so it is the one to continue, with 30 of its 90 seconds
        // watched.
        Shelf x({item(kBook, false, 12, 5, now - 1000), item(kVideo, true, 90, 30, now)}, true, QSize(400, 800));
        QTRY_VERIFY(x.find<QWidget>(QStringLiteral("academy-continue")));
        auto *card = x.find<QAbstractButton>(QStringLiteral("academy-continue"));
        QCOMPARE(card->findChild<DezText *>(QStringLiteral("academy-place-label"))->text(), QStringLiteral("0:30 of 1:30"));
        // 0 stands for no wide shelf, which proves that the phone layout is the one in use.
        QCOMPARE(x.page->columns(), 0);
        bool overline = false;
        for (DezText *text : x.page->findChildren<DezText *>())
            overline = overline || text->text() == QStringLiteral("ALL BOOKS AND VIDEOS");
        QVERIFY(overline);

        // One item, even half read, has no continue card.
        Shelf one({item(kBook, false, 12, 5, now)}, true, QSize(400, 800));
        QTRY_VERIFY(one.find<QAbstractButton>(QStringLiteral("academy-book-") + kBook));
        QVERIFY(!one.find<QWidget>(QStringLiteral("academy-continue")));
    }

    void failuresAndEmptyAnswersOfferTryAgain()
    {
        Shelf x({});
        // Replacing the route at this point is early enough: the first read is queued and starts
        // only when the event loop runs, inside the wait below.
        x.s.server.route(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Academy is resting.")}}, 503));
        QTRY_VERIFY(x.find<QPushButton>(QStringLiteral("academy-retry")));
        QVERIFY(!x.calm().isEmpty());
        QVERIFY(x.find<QPushButton>(QStringLiteral("academy-retry"))->isEnabled());

        // The answer without a pass: not open yet, even with items.
        x.s.server.route(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("books"), QJsonArray{QJsonValue(item(kBook, false, 3, 0))}}}));
        x.find<QPushButton>(QStringLiteral("academy-retry"))->click();
        QVERIFY(x.find<QWidget>(QStringLiteral("academy-spinner"))); // nothing was ever loaded
        QTRY_COMPARE(x.calm(), QStringLiteral("The Academy is not open yet."));
        QVERIFY(x.find<QPushButton>(QStringLiteral("academy-retry"))->isEnabled());

        // A pass with an empty list means an open Academy with nothing in it, which must read
        // differently from the answer without a pass. 9e15 is below 2^53, so a JSON double holds
        // it exactly.
        x.s.server.route(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("books"), QJsonArray{}},
                                                       {QStringLiteral("media"), QJsonObject{{QStringLiteral("pass"), QStringLiteral("p")},
                                                                                             {QStringLiteral("passExpiresAt"), 9e15}}}}));
        x.find<QPushButton>(QStringLiteral("academy-retry"))->click();
        // An answer has arrived before this click, so the message stays with its button disabled
        // instead of giving way to the spinner.
        QVERIFY(!x.find<QPushButton>(QStringLiteral("academy-retry"))->isEnabled()); // while the load runs
        QTRY_COMPARE(x.calm(), QStringLiteral("No books yet."));
        QVERIFY(x.find<QPushButton>(QStringLiteral("academy-retry"))->isEnabled());
        QCOMPARE(x.find<DezText>(QStringLiteral("academy-calm-more"))->text(),
                 QStringLiteral("Presentations and videos from Kelvaro appear here."));
    }

    void aFailedReloadStandsAboveTheItems()
    {
        Shelf x({item(kBook, false, 12, 5)});
        QTRY_VERIFY(x.find<QAbstractButton>(QStringLiteral("academy-book-") + kBook));
        x.s.server.route(QStringLiteral("GET"), QStringLiteral("/api/academy"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("Academy is resting.")}}, 503));
        // Runs the second load to its end, so the failure is known before the shelf is checked.
        // The items from the first load must stay beside the note.
        runTask(x.page->library()->load(), 10000);
        QTRY_VERIFY(x.find<DezText>(QStringLiteral("academy-unread")));
        QVERIFY(x.find<QAbstractButton>(QStringLiteral("academy-book-") + kBook));
    }
};

// The Q_OBJECT class is declared in this .cpp, so moc's output has to be included after it;
// without that include its meta-object would be undefined when linking.
DEZ_TEST_MAIN(AcademyPageTest)
#include "academy_page_test.moc"
