/*
 * Drives a book reader through its real route, page stack and HTTP client against a local server
 * double, and checks what it shows and what it sends. Each test builds a Fixture, which starts the
 * server, loads the library and pushes the reader, then acts through keys, buttons, the slider or
 * the stage's input methods. State the reader sets within the call is compared at once; whatever
 * needs the event loop, such as pictures, turn animations, layout and reported places, is awaited
 * with the QTRY macros. Platform and accessibility overrides are process-wide, so they are set
 * before the Fixture is built and cleared around every test.
 */
#include "kelvaro_workspace/ui/academy/academy_reader.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kId = QStringLiteral("3f2b8c1e-5d4a-4e7b-9c21-0a6d5e4f3b21");

// The page argument is the member's stored place, and 0 stands for a book with no place yet. The
// default 1600 by 900 makes a landscape page, which is what gives the sideways layout its gain on
// an upright phone.
QJsonObject item(int pages, int page, int width = 1600, int height = 900)
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("title"), QStringLiteral("Reading the London retest")},
                       {QStringLiteral("media"), QString(QStringLiteral("a/") + kId)},
                       {QStringLiteral("pages"), pages},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height},
                       {QStringLiteral("page"), page}};
}

// Global because a Qt message handler is a plain function pointer and cannot capture a local list.
QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}

// The reader opened through its route on a page stack, over the server double's academy.
struct Fixture {
    // The order matters: the origin is read from a started server, and the books and the session
    // are in place before the library loads. Passing false for openNow leaves time to change the
    // server's replies before the reader asks for its first picture.
    explicit Fixture(QJsonObject book, QSize size = QSize(1440, 900), bool openNow = true)
    {
        DezTime::reset();
        started = server.start();
        routes.setBooks({book});
        DezApiOptions options;
        options.origin = server.origin();
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                       std::move(options));
        api->setSession(validSession());
        library = std::make_unique<AcademyLibrary>(api.get(), 150);
        // Blocks until the load is done, because open() dereferences the book list and takes its
        // first entry.
        runTask(library->load(), 10000);
        // The plain root page counts as depth 1, so an open reader makes the stack 2 deep.
        stack.setRoot(new QWidget);
        stack.resize(size);
        stack.show();
        if (openNow)
            open();
    }
    void open()
    {
        // The task completes only when the reader closes, so it is started detached; waiting for
        // it here would hang. The reader must be on the stack by the time this call returns, as
        // the next line picks it up from the top.
        startDetached(openAcademyReader(stack.topPage(), library->books()->first(), library.get()));
        reader = qobject_cast<AcademyReader *>(stack.topPage());
    }
    ~Fixture() { DezTime::reset(); }

    // Finds a control by object name in either layout. Tests use it instead of findChild on the
    // reader because a bar's parent changes when the layout turns.
    template<typename T>
    T *find(const QString &key) const
    {
        if (T *found = reader->findChild<T *>(key))
            return found;
        // Laid sideways, the bars and the chip lie on the turned layer.
        if (auto *turned = reader->findChild<QGraphicsView *>(QStringLiteral("academy-sideways"))) {
            // Widgets embedded in a graphics scene are not QObject children of the reader, so each
            // proxy's widget is searched on its own. The search covers only descendants: a key set
            // on the embedded widget itself would not be found.
            for (QGraphicsItem *item : turned->scene()->items()) {
                auto *proxy = qgraphicsitem_cast<QGraphicsProxyWidget *>(item);
                if (T *found = proxy && proxy->widget() ? proxy->widget()->findChild<T *>(key) : nullptr)
                    return found;
            }
        }
        return nullptr;
    }
    // The places reported to the server, in the order of its log. Other requests under the same
    // path, such as the library's load, are filtered out by method.
    QList<int> pagesSent() const
    {
        QList<int> pages;
        for (const LoggedRequest &r : server.requests(QStringLiteral("/api/academy"))) {
            if (r.method == u"POST")
                pages.append(r.json().value(u"page").toInt());
        }
        return pages;
    }
    QStringList mediaAsked() const
    {
        QStringList files;
        // The key has the form a/<id>/p6; section 2 onward drops the first two parts and leaves
        // p6.
        for (const LoggedRequest &r : server.requests(QStringLiteral("/api/academy/media")))
            files.append(r.query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded).section(u'/', 2));
        return files;
    }
    bool picturesIn(const QList<qint64> &pages) const
    {
        for (const qint64 page : pages) {
            if (!reader->picture(page))
                return false;
        }
        return true;
    }

    // Members are destroyed in reverse order, so the declaration order is a rule: the stack and
    // its reader go first, then the library, then the api it points to, and the server last.
    ApiServerDouble server;
    bool started = false;
    AcademyRoutes routes{server};
    std::unique_ptr<DezApi> api;
    std::unique_ptr<AcademyLibrary> library;
    DezPageStack stack;
    // Becomes null when the reader is deleted, which is how a test sees that closing really
    // destroyed it.
    QPointer<AcademyReader> reader;
};

using Pages = QList<qint64>;
} // namespace

class AcademyReaderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every data row. The picture store is one shared instance, so it
    // gets a new client each time.
    void init()
    {
        AcademyPictures::instance().setClient(std::make_shared<NetworkHttpClient>());
        setPlatformAccessibility({});
        setRunningPlatformForTesting(std::nullopt);
    }
    // Qt Test also calls this after a failed check has left a test early, so an override set in
    // the middle of a test does not leak into the next one.
    void cleanup()
    {
        setPlatformAccessibility({});
        setRunningPlatformForTesting(std::nullopt);
    }

    void opensAtThePlaceAndTurnsWithTheKeys()
    {
        g_messages.clear();
        // Installed before the Fixture so that messages logged while loading and opening are kept
        // too.
        const QtMessageHandler earlier = qInstallMessageHandler(keepMessage);
        Fixture x(item(12, 5));
        QVERIFY(x.started);
        QVERIFY(x.reader);
        QCOMPARE(x.reader->page(), qint64(5));
        // The window holds one page behind and two ahead, cut off at the ends of the book: page 5
        // gives 4 to 7, page 1 gives 1 to 3, and page 12 of 12 gives 11 and 12.
        QCOMPARE(x.reader->sheetPages(), (Pages{4, 5, 6, 7}));
        QTRY_VERIFY(x.picturesIn({4, 5, 6, 7}));
        QVERIFY(!x.reader->findChild<QWidget *>(QStringLiteral("academy-page-retry"))->isVisible());
        QCOMPARE(x.find<DezText>(QStringLiteral("academy-page-label"))->text(), QStringLiteral("Page 5 of 12"));
        QCOMPARE(x.find<QWidget>(QStringLiteral("academy-page"))->accessibleName(),
                 QStringLiteral("Page 5 of 12, Reading the London retest"));

        QTest::keyClick(x.reader, Qt::Key_Right);
        QVERIFY(x.reader->turn()); // the sheet turns before the page changes
        QCOMPARE(x.reader->heading(), qint64(6));
        QTRY_COMPARE(x.reader->page(), qint64(6));
        QVERIFY(!x.reader->turn());
        QCOMPARE(x.reader->sheetPages(), (Pages{5, 6, 7, 8}));
        // The list holds 6 alone, so opening at the stored place 5 reports nothing.
        QTRY_COMPARE(x.pagesSent(), QList<int>{6});
        QTRY_VERIFY(x.picturesIn({5, 6, 7, 8}));
        // Pages 5 to 7 were kept from before: only page 8 was fetched anew.
        QCOMPARE(x.mediaAsked().count(QStringLiteral("p6")), 1);

        // End goes from 6 to 12 in one step; a jump past the neighbouring page changes the page at
        // once, with no turn to wait for.
        QTest::keyClick(x.reader, Qt::Key_End);
        QCOMPARE(x.reader->page(), qint64(12));
        QVERIFY(!x.reader->turn());
        QCOMPARE(x.reader->sheetPages(), (Pages{11, 12}));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("academy-next"))->isEnabled());
        QTest::keyClick(x.reader, Qt::Key_Right);
        QVERIFY(!x.reader->turn());
        QTest::keyClick(x.reader, Qt::Key_Home);
        QCOMPARE(x.reader->page(), qint64(1));
        // Page 12 never appears: Home follows End before the place is sent, and only the last page
        // reached is reported.
        QTRY_COMPARE(x.pagesSent(), (QList<int>{6, 1}));
        // The earlier handler goes back before the loop, so the list no longer grows while it is
        // read.
        qInstallMessageHandler(earlier);
        for (const QString &message : std::as_const(g_messages))
            QVERIFY2(!message.contains(QStringLiteral("pass-")), qPrintable(message));
    }

    void thePagesATurnPaintsAreLaidBeforeItStarts()
    {
        // Scaling a page onto the paper costs a frame; it is done while the page lies still, so
        // that a turn either way only copies its pages.
        Fixture x(item(12, 5));
        QTRY_VERIFY(x.picturesIn({4, 5, 6}));
        auto *stage = x.find<QWidget>(QStringLiteral("academy-stage"));
        QTRY_VERIFY(stage->width() > 300);
        const double ratio = stage->devicePixelRatioF();
        // Laid pages are looked up by exact size, so the size is worked out as the stage does it,
        // from its device pixel ratio and the page size.
        const QSize laid = PageTurnPainter::laidSize(QTransform::fromScale(ratio, ratio), x.reader->pageSize());
        // Page 7 is in the window too but is left out, since a turn from page 5 can only reach 4
        // or 6.
        for (const qint64 page : {4, 5, 6})
            QTRY_VERIFY2(PageTurnPainter::pageLaid(x.reader->picture(page), laid, Qt::white), qPrintable(QString::number(page)));
        QVERIFY(!x.reader->turn());
    }

    void nextDuringATurnLandsItFirst()
    {
        Fixture x(item(12, 3));
        x.find<QToolButton>(QStringLiteral("academy-next"))->click();
        QVERIFY(x.reader->turn());
        // The second click comes while 3 is still turning to 4. The reader lands on 4 at once and
        // starts a new turn that lifts page 4 and heads for 5, so no click is lost.
        x.find<QToolButton>(QStringLiteral("academy-next"))->click();
        QCOMPARE(x.reader->turn()->page, qint64(4));
        QCOMPARE(x.reader->heading(), qint64(5));
        QTRY_COMPARE(x.reader->page(), qint64(5));
    }

    void aPlaceOfNothingOpensPageOne()
    {
        Fixture x(item(12, 0));
        QCOMPARE(x.reader->page(), qint64(1));
        QCOMPARE(x.reader->sheetPages(), (Pages{1, 2, 3}));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("academy-previous"))->isEnabled());
        // A click on the stage's middle third does nothing upright; on its right third it turns.
        auto *stage = x.find<QWidget>(QStringLiteral("academy-stage"));
        QTRY_VERIFY(stage->width() > 300);
        QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(stage->width() / 2, stage->height() / 2));
        QVERIFY(!x.reader->turn());
        // With a stage wider than 300 pixels, 20 pixels from the right edge is well inside the
        // right third: at 301 it is x 281, past 201.
        QTest::mouseClick(stage, Qt::LeftButton, {}, QPoint(stage->width() - 20, stage->height() / 2));
        QVERIFY(x.reader->turn());
        QTRY_COMPARE(x.reader->page(), qint64(2));
    }

    void aBookOfOnePageTurnsNothing()
    {
        Fixture x(item(1, 1));
        // The slider is not built at all for a single page, rather than hidden, so the search
        // returns null.
        QVERIFY(!x.find<QSlider>(QStringLiteral("academy-slider")));
        QVERIFY(!x.find<QToolButton>(QStringLiteral("academy-previous"))->isEnabled());
        QVERIFY(!x.find<QToolButton>(QStringLiteral("academy-next"))->isEnabled());
        QTest::keyClick(x.reader, Qt::Key_Right);
        QTest::keyClick(x.reader, Qt::Key_Left);
        // 300 pixels to the left with a fast fling would turn a page in a longer book; here
        // neither the drag nor the tap at 1400 of 1440 has a page to go to.
        x.reader->dragStart(QPointF(900, 400));
        x.reader->dragUpdate(QPointF(600, 400), 1, 1);
        x.reader->dragEnd(-1000);
        x.reader->tap(QPointF(1400, 400), 1440);
        QVERIFY(!x.reader->turn());
        QCOMPARE(x.reader->page(), qint64(1));
        QCOMPARE(x.reader->sheetPages(), (Pages{1}));
    }

    // The rows stand on both sides of the release threshold: 0.3 of the page width falls back to
    // page 5, 0.33 completes the turn. A fling in the turn's direction, negative meaning leftward,
    // completes it even after 0.05.
    void dragsTurnOrFallBack_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<double>("share"); // of the page width moved
        QTest::addColumn<double>("velocity");
        QTest::addColumn<qint64>("landsOn");
        QTest::newRow("forward 0.3 slow") << true << 0.3 << 0.0 << qint64(5);
        QTest::newRow("forward 0.33 slow") << true << 0.33 << 0.0 << qint64(6);
        QTest::newRow("forward short fling") << true << 0.05 << -400.0 << qint64(6);
        QTest::newRow("backward 0.3 slow") << false << 0.3 << 0.0 << qint64(5);
        QTest::newRow("backward 0.33 slow") << false << 0.33 << 0.0 << qint64(4);
    }
    void dragsTurnOrFallBack()
    {
        QFETCH(bool, forward);
        QFETCH(double, share);
        QFETCH(double, velocity);
        QFETCH(qint64, landsOn);
        Fixture x(item(12, 5));
        // The page size is empty until the first layout, and every drag distance below is a share
        // of its width.
        QTRY_VERIFY(x.reader->pageSize().width() > 0);
        const double width = x.reader->pageSize().width();
        const QPointF origin(700, 500);
        x.reader->dragStart(origin);
        // Less than 6 pixels sideways, or more vertical than sideways, starts nothing.
        x.reader->dragUpdate(origin + QPointF(forward ? -5 : 5, 0), 1, 1);
        x.reader->dragUpdate(origin + QPointF(forward ? -10 : 10, 30), 1, 1);
        QVERIFY(!x.reader->turn());
        // The end point is also 40 pixels lower, so the sideways part has to outweigh that: for
        // the 0.05 row the page must be wider than 800 pixels.
        const QPointF end = origin + QPointF((forward ? -1 : 1) * share * width, 40);
        x.reader->dragUpdate(end, 1, 1);
        QVERIFY(x.reader->turn());
        // Going forward lifts the current page, 5. Going backward brings back the sheet before it,
        // so the turning page is 4 while the current one stays 5 until the turn lands.
        QCOMPARE(x.reader->turn()->page, forward ? qint64(5) : qint64(4));
        QVERIFY(!x.reader->turn()->top);
        if (!forward)
            QCOMPARE(x.reader->sheetPages(), (Pages{4, 5, 6, 7}));
        x.reader->dragEnd(velocity);
        // Completing and falling back both end by clearing the turn, so the page is compared only
        // after that.
        QTRY_VERIFY(!x.reader->turn());
        QCOMPARE(x.reader->page(), landsOn);
    }

    void zoomsPansAndClosesWithEscape()
    {
        Fixture x(item(12, 5));
        QTRY_VERIFY(x.reader->pageSize().width() > 0);
        const QSizeF page = x.reader->pageSize();
        x.find<QToolButton>(QStringLiteral("academy-zoom"))->click();
        QCOMPARE(x.reader->zoom(), 2.0);
        QCOMPARE(x.find<QToolButton>(QStringLiteral("academy-zoom"))->toolTip(), QStringLiteral("Whole page"));
        // While zoomed a one-finger drag pans within the page's bounds and turns nothing.
        x.reader->dragStart(QPointF(700, 400));
        x.reader->dragUpdate(QPointF(-3000, 400), 1, 1);
        x.reader->dragEnd(-2000);
        QVERIFY(!x.reader->turn());
        // At zoom 2 the page is twice its width and overhangs by half a width on each side, so the
        // 3700 pixel drag stops at minus half the width. The drag had no vertical part, hence 0.
        QCOMPARE(x.reader->pan(), QPointF(-page.width() / 2, 0));
        // Escape undoes one thing at a time: while zoomed it restores the whole page, and only the
        // next press closes the reader.
        QTest::keyClick(x.reader, Qt::Key_Escape);
        QCOMPARE(x.reader->zoom(), 1.0);
        QCOMPARE(x.reader->pan(), QPointF());
        // A pinch that ends at 1.02 or less snaps back.
        x.reader->dragStart(QPointF(700, 400));
        // Two pointers make the drag a pinch. The zoom follows the scale live, 1.02 here, and the
        // snap back happens only on release.
        x.reader->dragUpdate(QPointF(700, 400), 2, 1.02);
        QCOMPARE(x.reader->zoom(), 1.02);
        x.reader->dragEnd(0);
        QCOMPARE(x.reader->zoom(), 1.0);
        QCOMPARE(x.stack.depth(), 2);
        QTest::keyClick(x.reader, Qt::Key_Escape);
        QTRY_COMPARE(x.stack.depth(), 1);
        QTRY_VERIFY(!x.reader);
    }

    void theSliderTurnsToANeighbourAndJumpsFarther()
    {
        Fixture x(item(12, 3));
        auto *slider = x.find<QSlider>(QStringLiteral("academy-slider"));
        QVERIFY(slider);
        // One page away from 3, so the slider starts an animated turn just like the next button.
        slider->setValue(4);
        QVERIFY(x.reader->turn());
        QTRY_COMPARE(x.reader->page(), qint64(4));
        QTRY_VERIFY(x.picturesIn({3, 4, 5, 6}));
        // Zoomed in first to show that the jump from 4 to 9 also returns the reader to the whole
        // page.
        x.reader->toggleZoom();
        slider->setValue(9);
        QVERIFY(!x.reader->turn());
        QCOMPARE(x.reader->page(), qint64(9));
        QCOMPARE(x.reader->zoom(), 1.0);
        QCOMPARE(x.reader->sheetPages(), (Pages{8, 9, 10, 11}));
        QCOMPARE(x.find<DezText>(QStringLiteral("academy-page-label"))->text(), QStringLiteral("Page 9 of 12"));
        // Only the last place is compared, because whether page 4 was sent before the jump depends
        // on timing. The empty check comes first, since last() needs an element.
        QTRY_VERIFY(!x.pagesSent().isEmpty() && x.pagesSent().last() == 9);
    }

    void reducedMotionJumps()
    {
        setPlatformAccessibility({false, true, 1.0});
        Fixture x(item(12, 5));
        x.find<QToolButton>(QStringLiteral("academy-next"))->click();
        QVERIFY(!x.reader->turn());
        QCOMPARE(x.reader->page(), qint64(6));
        QTest::keyClick(x.reader, Qt::Key_Left);
        QCOMPARE(x.reader->page(), qint64(5));
        // A drag still folds the page and animates its release.
        QTRY_VERIFY(x.reader->pageSize().width() > 0);
        x.reader->dragStart(QPointF(900, 500));
        // 800 pixels to the left is at least 0.55 of the page, which can be no wider than the 1440
        // pixel window, so a release without speed still completes the turn.
        x.reader->dragUpdate(QPointF(100, 500), 1, 1);
        QVERIFY(x.reader->turn());
        x.reader->dragEnd(0);
        QVERIFY(x.reader->turn());
        QTRY_COMPARE(x.reader->page(), qint64(6));
    }

    void aFailedPageOffersATryAgainThatRenewsThePass()
    {
        Fixture x(item(12, 2), QSize(1440, 900), false);
        // The double refuses page 2 once.
        QUrlQuery failing;
        // Every page picture shares one path, so the refusal is tied to the query key of page 2;
        // the other pages load as usual.
        failing.addQueryItem(QStringLiteral("k"), QStringLiteral("a/") + kId + QStringLiteral("/p2"));
        x.server.routeOnce(QStringLiteral("GET"), QStringLiteral("/api/academy/media"),
                           DoubleReply::text(QByteArrayLiteral("gone"), 500), failing);
        x.open();
        AcademyReader *reader = x.reader;
        QVERIFY(reader);
        QTRY_VERIFY(reader->sheetFailed(2));
        auto *retry = reader->findChild<QPushButton *>(QStringLiteral("academy-page-retry"));
        QTRY_VERIFY(retry->isVisible());
        QTRY_VERIFY(reader->picture(1));
        // Counted after page 1 has arrived, so the pass used for opening is already included and
        // the retry must add exactly one.
        const int passes = x.routes.passesIssued();
        retry->click();
        QVERIFY(!reader->sheetFailed(2));
        QVERIFY(!retry->isVisible()); // the spinner shows until the new picture comes
        QTRY_VERIFY(reader->picture(2));
        QCOMPARE(x.routes.passesIssued(), passes + 1);
        QVERIFY(!retry->isVisible());
    }

    // The first Fixture sits in its own block so that it is gone before the platform changes. Its
    // window is upright too, which shows that the shape alone does not bring the offer.
    void offersTheSidewaysLayoutOnAPhoneOnly()
    {
        {
            Fixture x(item(12, 5), QSize(800, 1000));
            QVERIFY(!x.reader->sidewaysOffered());
            QVERIFY(!x.find<QToolButton>(QStringLiteral("academy-rotate-offer"))->isVisible());
            QCOMPARE(x.find<QToolButton>(QStringLiteral("academy-close"))->text(), glyphText(0xE1B2));
        }
        setRunningPlatformForTesting(DezPlatform::android);
        setWideTouchLayout(false);
        Fixture x(item(12, 5), QSize(400, 800));
        QTRY_VERIFY(x.reader->sidewaysOffered());
        auto *offer = x.find<QToolButton>(QStringLiteral("academy-rotate-offer"));
        QTRY_VERIFY(offer->isVisible());
        QCOMPARE(offer->text(), QStringLiteral("Turn sideways for a larger page"));
        const QSizeF upright = x.reader->pageSize();
        offer->click();
        QVERIFY(x.reader->sideways());
        QVERIFY(!x.reader->bars());
        // A 16:9 page in a 400 by 800 window is at most 400 wide upright; turned, the 400 pixel
        // side limits its height and it can be up to about 711 wide.
        QVERIFY(x.reader->pageSize().width() > upright.width()); // the page is larger laid sideways
        auto *chip = x.find<QWidget>(QStringLiteral("academy-page-chip"));
        QVERIFY(chip->isVisible());
        QCOMPARE(chip->findChild<DezText *>()->text(), QStringLiteral("5 / 12"));
        // The middle third toggles the bars, the outer thirds turn.
        const double across = x.reader->height();
        // Taps use the stage's upright coordinates, so in the sideways layout the width to pass is
        // the reader's height: 800 here, with the middle at 400.
        x.reader->tap(QPointF(across / 2, 100), across);
        QVERIFY(x.reader->bars());
        QVERIFY(!chip->isVisible());
        // The rotate button now lies on the turned layer, where find() reaches it through the
        // proxies.
        x.find<QToolButton>(QStringLiteral("academy-rotate"))->click();
        QVERIFY(!x.reader->sideways());
        offer->click();
        QVERIFY(x.reader->sideways());
        // Turning the phone to landscape ends the sideways layout.
        x.stack.resize(800, 400);
        QTRY_VERIFY(!x.reader->sideways());
        QVERIFY(x.reader->bars());
        setWideTouchLayout(false);
    }

    // Laid sideways, the whole content turns a quarter clockwise with the page: the top bar runs
    // down the right edge, its close button at the top, and a tap there closes the book.
    void theSidewaysLayoutTurnsTheBarsWithThePage()
    {
        setRunningPlatformForTesting(DezPlatform::android);
        setWideTouchLayout(false);
        Fixture x(item(12, 5), QSize(400, 800));
        QTRY_VERIFY(x.reader->sidewaysOffered());
        x.find<QToolButton>(QStringLiteral("academy-rotate-offer"))->click();
        QVERIFY(x.reader->sideways());
        const double across = x.reader->height();
        // Entering the sideways layout hides the bars, so a tap in the middle third brings them
        // back before the close button can be hit.
        x.reader->tap(QPointF(across / 2, 100), across);
        QVERIFY(x.reader->bars());
        QPointer<AcademyReader> reader(x.reader);
        // The close button lies 8 px into the top bar, which is 48 px deep: turned, 6 to 42 px in
        // from the right edge and 8 to 44 px down from the top.
        const QPoint at(x.reader->width() - 24, 26);
        // Asks for the widget really under the point instead of finding the button by name, so the
        // check covers the turned position and the area that takes the pointer. For a 400 pixel
        // wide reader the point is (376, 26), the middle of the button.
        QWidget *under = x.reader->childAt(at);
        QVERIFY(under);
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(x.reader, at));
        // The reader may already be deleted or still be leaving the stack; either counts as
        // closed.
        QTRY_VERIFY(!reader || x.stack.topPage() != reader);
        QCOMPARE(reader ? reader->zoom() : 1.0, 1.0);
    }

    // The bars ease into the see-through ground of the sideways layout instead of jumping to it.
    void theBarsEaseIntoANewColour()
    {
        setRunningPlatformForTesting(DezPlatform::android);
        setWideTouchLayout(false);
        Fixture x(item(12, 5), QSize(400, 800));
        QTRY_VERIFY(x.reader->sidewaysOffered());
        // Both bars are looked up while upright and kept: the layout change moves these same
        // widgets to the turned layer, so the pointers stay good.
        auto *top = x.find<QWidget>(QStringLiteral("academy-top-bar"));
        auto *bottom = x.find<QWidget>(QStringLiteral("academy-bottom-bar"));
        QVERIFY(top && bottom);
        QCOMPARE(top->property("shownFill").value<QColor>().alpha(), 255);
        x.find<QToolButton>(QStringLiteral("academy-rotate-offer"))->click();
        QVERIFY(x.reader->sideways());
        auto alpha = [](QWidget *bar) { return bar->property("shownFill").value<QColor>().alpha(); };
        // No event loop has run since the click, so the animation still shows its starting value,
        // fully opaque.
        QCOMPARE(alpha(top), 255);
        QCOMPARE(alpha(bottom), 255);
        for (QWidget *bar : {top, bottom})
            QTRY_VERIFY(qAbs(alpha(bar) - 230) <= 1); // 90 % of the ground
    }
};

// The test class has Q_OBJECT inside a .cpp file, so its moc output must be included in this same
// file, after the class.
DEZ_TEST_MAIN(AcademyReaderTest)
#include "academy_reader_test.moc"
