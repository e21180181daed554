#include "kelvaro_workspace/ui/academy/academy_video.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_time.h"
#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/http_client.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/academy/academy_cover.h"
#include "kelvaro_workspace/ui/academy/academy_pictures.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/academy_routes.h"
#include "testing/routes/api_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
const QString kId = QStringLiteral("c5e0d7a2-1f94-4b38-8e6c-9d2a4b7f1c65");

QJsonObject video(int seconds, int page)
{
    return QJsonObject{{QStringLiteral("id"), kId},
                       {QStringLiteral("kind"), QStringLiteral("video")},
                       {QStringLiteral("title"), QStringLiteral("The weekly outlook")},
                       {QStringLiteral("media"), QString(QStringLiteral("a/") + kId)},
                       {QStringLiteral("pages"), seconds},
                       {QStringLiteral("width"), 1920},
                       {QStringLiteral("height"), 1080},
                       {QStringLiteral("page"), page}};
}

QStringList g_messages;
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_messages.append(text);
}

// The video view opened through its route on a page stack, over the server double's academy;
// the browser is a fake that records what it was handed.
struct Fixture {
    explicit Fixture(QJsonObject item)
    {
        DezTime::reset();
        started = server.start();
        routes.setBooks({item});
        DezApiOptions options;
        options.origin = server.origin();
        api = std::make_unique<DezApi>(std::make_shared<NetworkHttpClient>(), std::make_shared<MemoryVault>(),
                                       std::move(options));
        api->setSession(validSession());
        library = std::make_unique<AcademyLibrary>(api.get(), 150);
        runTask(library->load(), 10000);
        setAcademyVideoOutside([this](QUrl address) -> QCoro::Task<bool> { return browse(this, std::move(address)); });
        stack.setRoot(new QWidget);
        stack.resize(1200, 800);
        stack.show();
        startDetached(openAcademyVideo(stack.topPage(), library->books()->first(), library.get()));
        view = qobject_cast<AcademyVideo *>(stack.topPage());
    }
    ~Fixture()
    {
        setAcademyVideoOutside({});
        DezTime::reset();
    }
    static QCoro::Task<bool> browse(Fixture *self, QUrl address)
    {
        self->handed.append(address);
        co_return self->browserOpens;
    }
    QString words() const { return view->findChild<DezText *>(QStringLiteral("academy-video-words"))->text(); }
    QPushButton *outside() const { return view->findChild<QPushButton *>(QStringLiteral("academy-video-outside")); }

    ApiServerDouble server;
    bool started = false;
    AcademyRoutes routes{server};
    std::unique_ptr<DezApi> api;
    std::unique_ptr<AcademyLibrary> library;
    DezPageStack stack;
    QPointer<AcademyVideo> view;
    QList<QUrl> handed;
    bool browserOpens = true;
};
} // namespace

class AcademyVideoTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { AcademyPictures::instance().setClient(std::make_shared<NetworkHttpClient>()); }

    void clockTexts_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("negative") << qint64(-5) << QStringLiteral("0:00");
        QTest::newRow("zero") << qint64(0) << QStringLiteral("0:00");
        QTest::newRow("75") << qint64(75) << QStringLiteral("1:15");
        QTest::newRow("3599") << qint64(3599) << QStringLiteral("59:59");
        QTest::newRow("3725") << qint64(3725) << QStringLiteral("1:02:05");
        QTest::newRow("14400") << qint64(14400) << QStringLiteral("4:00:00");
    }
    void clockTexts()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(academyClock(seconds), text);
    }

    void theDesktopHandsTheVideoToTheBrowserWithAFreshPass()
    {
        QVERIFY(!academyVideoPlaysHere());
        g_messages.clear();
        const QtMessageHandler earlier = qInstallMessageHandler(keepMessage);
        Fixture x(video(750, 0));
        QVERIFY(x.started);
        QVERIFY(x.view);
        QCOMPARE(x.words(), QStringLiteral("This computer plays the video in your browser. 12:30 long."));
        QCOMPARE(x.view->findChild<QToolButton *>(QStringLiteral("academy-video-close"))->toolTip(),
                 QStringLiteral("Close the video"));
        QVERIFY(x.view->findChild<AcademyCover *>());
        QVERIFY(!x.view->findChild<QWidget *>(QStringLiteral("academy-play-mark")));

        // A pass close to its end is renewed before the address goes out.
        x.routes.setPassLife(200000);
        runTask(x.library->renewPass(true), 10000);
        QVERIFY(!x.library->passFresh());
        x.routes.setPassLife(15 * 60 * 1000);
        const int issued = x.routes.passesIssued();
        x.outside()->click();
        QTRY_COMPARE(x.handed.size(), 1);
        QCOMPARE(x.routes.passesIssued(), issued + 1);
        const QUrlQuery query(x.handed.first());
        QCOMPARE(query.queryItemValue(QStringLiteral("k"), QUrl::FullyDecoded), QString(QStringLiteral("a/") + kId + QStringLiteral("/video")));
        QCOMPARE(query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded), x.routes.pass());
        // The view stays as it was, the action may be used again, and no place is recorded.
        QTRY_VERIFY(x.outside()->isEnabled());
        QCOMPARE(x.words(), QStringLiteral("This computer plays the video in your browser. 12:30 long."));
        x.outside()->click();
        QTRY_COMPARE(x.handed.size(), 2);
        QCOMPARE(x.library->placeOf(x.library->books()->first()), qint64(0));
        qInstallMessageHandler(earlier);
        for (const QString &message : std::as_const(g_messages))
            QVERIFY2(!message.contains(QStringLiteral("pass-")), qPrintable(message));
    }

    void aBrowserThatDoesNotOpenOrNoPassSaysSo()
    {
        Fixture x(video(90, 0));
        x.browserOpens = false;
        x.outside()->click();
        QTRY_COMPARE(x.words(), QStringLiteral("This video could not be opened. Try again."));
        QTRY_VERIFY(x.outside()->isEnabled());

        // No pass can be had: the browser is never asked.
        Fixture y(video(90, 0));
        y.routes.setPassLife(1000);
        runTask(y.library->renewPass(true), 10000);
        y.outside()->click();
        QTRY_COMPARE(y.words(), QStringLiteral("This video could not be opened. Try again."));
        QVERIFY(y.handed.isEmpty());
    }

    void escapeClosesAndPlacesLeaveOnTheWayOut()
    {
        Fixture x(video(90, 0));
        const AcademyBook book = x.library->books()->first();
        // A place recorded elsewhere leaves at once when the application goes to the background.
        x.library->turned(book, 30);
        AppLifecycle::instance().notify(AppLifecycleState::hidden);
        QTRY_COMPARE(x.server.count(QStringLiteral("POST"), QStringLiteral("/api/academy")), 1);
        AppLifecycle::instance().reset();
        QTest::keyClick(x.view, Qt::Key_Right); // handled, nothing to move
        QVERIFY(x.view);
        QTest::keyClick(x.view, Qt::Key_Escape);
        QTRY_COMPARE(x.stack.depth(), 1);
        QTRY_VERIFY(!x.view);
    }
};

DEZ_TEST_MAIN(AcademyVideoTest)
#include "academy_video_test.moc"
