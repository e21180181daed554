/*
 * Runs the creator profile widgets against a signed-in store whose server answers from routes the
 * test controls, then compares what the widgets show with what was posted. A fixture supplies the
 * store, the routes and a shown window, opens a profile there and opens its editor once the first
 * read is in. Reads, picture preparation and saves finish later on the event loop, so results are
 * polled with the QTRY macros. An answer meant for the first read has to be set on the routes
 * before the profile is built.
 */
#include "kelvaro_workspace/ui/social/creator_profile.h"

#include "kelvaro_workspace/ui/accounts/account_overview.h"
#include "kelvaro_workspace/ui/social/creator_own_page.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "testing/routes/creator_profile_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"
#include "platform/url_launcher.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

// Reads and posts share this path, for the texts as well as the pictures, so requests have to be
// told apart by method and body.
const QString kProfilePath = u"/api/custom-dez"_s;

// Stands in for the system's link opening and records each URL, so a test can count what a click
// opened.
class FakeLauncher : public UrlLauncher {
public:
    QList<QUrl> opened;
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return true;
    }
};

// A real, decodable picture made in memory. It is PNG on purpose: the posts are later decoded as
// JPEG, which shows that the editor encodes the picture anew.
QByteArray pngBytes()
{
    QImage image(120, 90, QImage::Format_RGB32);
    // A QImage made from a size starts with undefined pixels, so they are filled before encoding.
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the array has to outlive it and is complete as
    // soon as save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Member order matters: the routes are added to the store's server, so `store` comes first.
// Destruction runs backwards, so `host` and the profiles it owns go before the store they point
// to.
struct CreatorFixture {
    CreatorFixture()
    {
        store.signIn(u"acc-1"_s);
        host.resize(1000, 900);
        column = new QVBoxLayout(&host);
        host.show();
    }
    NativeCreatorProfile *open()
    {
        // The function as second argument selects the constructor with the settings card and the
        // overview; a list of widgets there gives the own page instead, with no overview.
        auto *profile = new NativeCreatorProfile(store.store.get(), [] { return AccountSettingsFields(); }, {}, &host);
        column->addWidget(profile);
        return profile;
    }
    // Waits for the first read because edit() opens nothing before it, then for the editor itself,
    // which a coroutine opens.
    CreatorProfileEditor *editor(NativeCreatorProfile *profile)
    {
        // QTRY_VERIFY leaves with a bare `return`, which a function returning a pointer can't
        // contain, so a lambda takes it. A timeout marks the test failed but ends only the lambda.
        [&] { QTRY_VERIFY(profile->profileRead()); }();
        profile->edit();
        [&] { QTRY_VERIFY(profile->editor()); }();
        return profile->editor();
    }
    // The posted bodies in the order they were logged, with the reads left out. A save with two
    // pictures gives three: the texts, then one for each picture.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : store.server.requests(kProfilePath))
            if (r.method == u"POST")
                bodies.append(r.json());
        return bodies;
    }

    StoreFixture store;
    // A reference into the server's live state: a change made here shows in the next read, and a
    // saved text can be looked up in `routes.profile`.
    CreatorProfileRoutes &routes = addCreatorProfileRoutes(store.server, [] {
        CreatorProfileRoutes r;
        r.memberId = u"m1"_s;
        // The 4 among the links is deliberate: an entry that isn't text must not reach the links
        // field.
        r.profile = QJsonObject{{u"name"_s, u"Ana"_s}, {u"handle"_s, u"ana"_s}, {u"bio"_s, QString()},
                                {u"avatar"_s, u"violet"_s}, {u"links"_s, QJsonArray{u"https://ana.example"_s, 4}}};
        return r;
    }());
    QWidget host;
    QVBoxLayout *column;
};

// A named coroutine keeps its own copy of the pointer in its frame. A capturing lambda that was
// itself a coroutine would depend on the lambda object living until the task ends.
QCoro::Task<> countOne(int *count)
{
    ++*count;
    co_return;
}

} // namespace

// QtTest runs the private slots, and a slot ending in `_data` supplies the rows for the one it is
// named after. Tests that need a server build their own fixture, so no posts or widgets carry
// over.
class CreatorProfileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests, and a failure here keeps them from running. The fonts come first
    // because one test measures line heights.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void onlyPathsOfTheCreatorsFolderArePictures_data()
    {
        // QtTest insists that each row streams exactly the column types, hence the explicit
        // QJsonValue and QString in the rows.
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("path");
        QTest::newRow("a media path") << QJsonValue(u"/api/creators/media/m1-photo.jpg"_s) << u"/api/creators/media/m1-photo.jpg"_s;
        QTest::newRow("another origin") << QJsonValue(u"https://elsewhere.example/a.jpg"_s) << QString();
        // This one starts with the right folder, so a check of the prefix alone would let it
        // through.
        QTest::newRow("climbing out") << QJsonValue(u"/api/creators/media/../account"_s) << QString();
        QTest::newRow("not text") << QJsonValue(7) << QString();
    }
    void onlyPathsOfTheCreatorsFolderArePictures()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, path);
        QCOMPARE(creatorPicturePath(value), path);
    }

    // The texts go out as typed but for the handle's case; the links are the field's non-empty lines as typed.
    void savingSendsTheTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("links");
        QTest::addColumn<QStringList>("sent");
        // Split at the line breaks, the links give four pieces, two of them empty, so two are
        // sent. The name keeps its two leading spaces, and the handle goes out as "ana-trades".
        QTest::newRow("as typed") << u"  Ana de Souza"_s << u"Ana-Trades"_s << u"https://a.example\n\nhttps://b.example/x\n"_s
                                  << QStringList{u"https://a.example"_s, u"https://b.example/x"_s};
        // Only a line with nothing in it is dropped: three spaces count as a line and are sent,
        // and the first link keeps its leading space.
        QTest::newRow("a line of spaces") << u"Ana"_s << u"ana"_s << u" https://a.example\n   \nhttp://b.example"_s
                                          << QStringList{u" https://a.example"_s, u"   "_s, u"http://b.example"_s};
    }
    void savingSendsTheTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, handle);
        QFETCH(QString, links);
        QFETCH(QStringList, sent);
        CreatorFixture f;
        NativeCreatorProfile *profile = f.open();
        CreatorProfileEditor *editor = f.editor(profile);
        QCOMPARE(editor->linksField()->toPlainText(), u"https://ana.example"_s); // the number is no link
        QCOMPARE(editor->avatar(), u"violet"_s);
        editor->nameField()->setText(name);
        editor->handleField()->setText(handle);
        editor->linksField()->setPlainText(links);
        // Differs from the "violet" the profile came with, so the posted value proves the choice
        // was sent.
        editor->chooseAvatar(u"teal"_s);
        editor->saveButton()->click();
        QTRY_COMPARE(profile->saved(), NativeCreatorProfile::kSavedNotice);
        // The profile holds its editor through a QPointer, so this turns null once the closed
        // editor is deleted.
        QTRY_VERIFY(!profile->editor());
        const QJsonObject body = f.posts().constFirst();
        QCOMPARE(body.value(u"action"), u"profile"_s);
        QCOMPARE(body.value(u"name").toString(), name);
        QCOMPARE(body.value(u"handle").toString(), handle.toLower());
        QCOMPARE(body.value(u"avatar"), u"teal"_s);
        QCOMPARE(body.value(u"links").toVariant().toStringList(), sent);
        QCOMPARE(profile->profile().value(u"handle").toString(), handle.toLower()); // read again
        QTRY_VERIFY(profile->findChild<DezText *>(u"account-overview-notice"_s));
    }

    // The editor's panel sits on the window, beside the themed shell the profile is in: it still
    // wears that theme, and its boxes hold the lines they are sized for.
    void theEditorWearsTheShellsTheme()
    {
        CreatorFixture f;
        f.host.resize(1000, 600); // a short window
        // The theme is installed on this inner widget only. A panel parented to the window can't
        // find it among its own ancestors and has to be given it.
        auto *shell = new QWidget(&f.host);
        f.column->addWidget(shell);
        const DezTheme &dark = dezTheme(true, true);
        installDezTheme(shell, dark);
        auto *profile = new NativeCreatorProfile(f.store.store.get(), [] { return AccountSettingsFields(); }, {}, shell);
        (new QVBoxLayout(shell))->addWidget(profile);
        CreatorProfileEditor *editor = f.editor(profile);
        QPlainTextEdit *links = editor->linksField();
        // Compares addresses: it has to be the very theme object of the shell, not one with equal
        // colours.
        QCOMPARE(&dezThemeOf(links), &dark);
        QTRY_VERIFY(links->isVisible());
        // Three text lines plus the document's margin above and below: with a line spacing of 20
        // and a margin of 4 that is 60 + 8 = 68 pixels.
        const int room = 3 * links->fontMetrics().lineSpacing() + int(2 * links->document()->documentMargin());
        QTRY_VERIFY2(links->viewport()->height() >= room, qPrintable(QString::number(links->viewport()->height())));
        // Taller than the panel, it scrolls there rather than squeezing its rows together.
        const auto wanted = [editor] {
            // Wrapped text needs more height the narrower it gets, so the height is asked for the
            // editor's present width where its layout supports that. As a lambda it is worked out
            // again at every poll while the layout settles.
            return editor->hasHeightForWidth() ? editor->heightForWidth(editor->width()) : editor->sizeHint().height();
        };
        QTRY_VERIFY2(editor->height() >= wanted(), qPrintable(u"%1 < %2"_s.arg(editor->height()).arg(wanted())));
    }

    // Pictures wait for the consent and go out in the order first prepared, after the texts.
    void picturesNeedConsentAndKeepTheirOrder()
    {
        CreatorFixture f;
        NativeCreatorProfile *profile = f.open();
        CreatorProfileEditor *editor = f.editor(profile);
        // isVisibleTo() asks whether the box would show along with the editor, so the answer
        // doesn't depend on the window being on screen.
        QVERIFY(!editor->consent()->isVisibleTo(editor));
        // The second cover replaces the first and keeps its place, so three prepared pictures
        // leave two kinds, cover before photo.
        for (const QString &kind : {u"cover"_s, u"photo"_s, u"cover"_s}) {
            editor->takePicture(pngBytes(), kind);
            // Preparation runs on the event loop, so each picture is finished before the next is
            // handed over; otherwise the order first prepared would not be certain.
            QTRY_VERIFY(editor->preparing().isEmpty());
        }
        QCOMPARE(editor->pictureKinds(), (QStringList{u"cover"_s, u"photo"_s}));
        QCOMPARE(editor->pictureButton(u"photo"_s)->text(), u"New photo ready"_s);
        QVERIFY(editor->consent()->isVisibleTo(editor));
        QVERIFY(!editor->saveButton()->isEnabled());
        editor->consent()->setChecked(true);
        QVERIFY(editor->saveButton()->isEnabled());
        editor->saveButton()->click();
        QTRY_COMPARE(profile->saved(), NativeCreatorProfile::kSavedNotice);
        const QList<QJsonObject> bodies = f.posts();
        QCOMPARE(bodies.size(), 3);
        QCOMPARE(bodies[0].value(u"action"), u"profile"_s);
        QCOMPARE(bodies[1].value(u"kind"), u"cover"_s);
        QCOMPARE(bodies[2].value(u"kind"), u"photo"_s);
        for (int i = 1; i < 3; ++i) {
            QCOMPARE(bodies[i].value(u"publicConsent"), QJsonValue(true));
            // The picture travels as base64 text in the JSON. An image that can't be decoded is
            // null and has width 0, so a positive width proves a readable JPEG.
            QVERIFY(QImage::fromData(QByteArray::fromBase64(bodies[i].value(u"data").toString().toLatin1()), "JPEG").width() > 0);
        }
        // The routes began without a photo, so a path here shows that the profile was read again
        // after the pictures were stored.
        QVERIFY(creatorPicturePath(profile->profile().value(u"photo")).startsWith(u"/api/creators/media/"));
    }

    // A refused picture after saved texts: the texts stay on the server, the editor stays open with the refusal's sentence.
    void aRefusedPictureLeavesTheTextsSaved()
    {
        CreatorFixture f;
        // Only picture posts are refused; the texts, which go first, are still accepted.
        f.routes.imageStatus = 500;
        NativeCreatorProfile *profile = f.open();
        CreatorProfileEditor *editor = f.editor(profile);
        editor->bioField()->setPlainText(u"Swing trades on gold."_s);
        editor->takePicture(pngBytes(), u"photo"_s);
        QTRY_VERIFY(editor->preparing().isEmpty());
        editor->consent()->setChecked(true);
        editor->saveButton()->click();
        // Relies on save() raising saving() before click() returns; otherwise this wait would end
        // at once and the error would be read too early.
        QTRY_VERIFY(!editor->saving());
        QCOMPARE(editor->error(), u"The picture could not be stored."_s);
        QCOMPARE(f.routes.profile.value(u"bio"), u"Swing trades on gold."_s);
        QVERIFY(profile->editor());
        QVERIFY(profile->saved().isEmpty());
        QVERIFY(editor->saveButton()->isEnabled()); // typed and prepared, ready to try again
    }

    // Bytes that don't decode end in a message and leave no kind behind, so a later save has no
    // picture to send for them.
    void anUnreadablePictureIsTold()
    {
        CreatorFixture f;
        NativeCreatorProfile *profile = f.open();
        CreatorProfileEditor *editor = f.editor(profile);
        editor->takePicture(QByteArrayLiteral("not a picture"), u"cover"_s);
        QTRY_VERIFY(editor->preparing().isEmpty());
        QCOMPARE(editor->error(), u"This picture could not be read. Choose another one."_s);
        QVERIFY(editor->pictureKinds().isEmpty());
    }

    // Before a first successful read nothing can be edited; the failure shows with its retry.
    void aFailedFirstReadKeepsEditingOff()
    {
        CreatorFixture f;
        // Takes the place of the fixture's answer to the read and has to be set before open(),
        // which starts that read. The body's error text is what error() then gives.
        f.store.server.route(u"GET"_s, kProfilePath,
                             DoubleReply::json(QJsonObject{{u"error"_s, u"Profiles are resting."_s}}, 503));
        NativeCreatorProfile *profile = f.open();
        QTRY_COMPARE(profile->error(), u"Profiles are resting."_s);
        QVERIFY(!profile->profileRead());
        // With no edit function among its inputs, the overview has nothing to call for editing.
        QVERIFY(!profile->overview()->inputs().onEdit);
        profile->edit();
        QVERIFY(!profile->editor());
        QTRY_VERIFY(profile->findChild<QPushButton *>(u"account-overview-retry"_s));
    }

    // As the phone's own page the profile hands the overview its full page, Back and pull: a
    // pull reads the profile again beside the page's own refresh.
    void theOwnPageIsTheFullPage()
    {
        CreatorFixture f;
        NativeCreatorProfile *profile = f.open();
        QTRY_VERIFY(profile->profileRead());
        QVERIFY(!profile->overview()->inputs().fullPage);
        int backs = 0;
        int refreshes = 0;
        profile->setPage(true, [&backs] { ++backs; }, [&refreshes]() -> QCoro::Task<> { return countOne(&refreshes); });
        const AccountOverview::Inputs &in = profile->overview()->inputs();
        QVERIFY(in.fullPage);
        QVERIFY(in.onBack && in.ownPosts && in.onRefresh);
        in.onBack();
        QCOMPARE(backs, 1);
        // Counted just before the pull, because opening the profile has already read it; the pull
        // must add exactly one read.
        const int reads = f.store.server.count(u"GET"_s, kProfilePath);
        runTask(profile->overview()->refresh());
        QCOMPARE(refreshes, 1);
        QCOMPARE(f.store.server.count(u"GET"_s, kProfilePath), reads + 1);
        QVERIFY(profile->findChild<QWidget *>(u"own-profile-scroll"_s));
        // Also drops the two callbacks, which refer to this test's local counters.
        profile->setPage(false, {}, {});
        QVERIFY(!profile->overview()->inputs().fullPage);
        QTRY_VERIFY(!profile->findChild<QWidget *>(u"own-profile-scroll"_s));
    }

    // Without the settings card the profile is its own page: the private sections sit under
    // "Account settings" and stay the caller's views across every build.
    void theOwnPageHoldsThePrivateSections_data()
    {
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("line");
        QTest::newRow("with a handle") << u"ana"_s << u"@ana"_s;
        QTest::newRow("no handle yet") << QString() << u"Trader \u00B7 Create your creator identity"_s;
    }
    void theOwnPageHoldsThePrivateSections()
    {
        QFETCH(QString, handle);
        QFETCH(QString, line);
        CreatorFixture f;
        // Set before the profile is built, so the first read already carries it.
        f.routes.profile.insert(u"handle"_s, handle);
        // Made without a parent: the profile places it in its page and owns it from then on.
        auto *section = new QWidget;
        section->setObjectName(u"private-section"_s);
        auto *profile = new NativeCreatorProfile(f.store.store.get(), QList<QWidget *>{section}, {}, &f.host);
        f.column->addWidget(profile);
        QTRY_VERIFY(profile->profileRead());
        CreatorOwnPage *page = profile->ownPage();
        QVERIFY(page && !profile->overview());
        QTRY_COMPARE(page->handleLine(), line);
        QPushButton *shownPublic = nullptr;
        QPushButton *shownEdit = nullptr;
        // Looks through all buttons of each name and keeps one that is visible. Both pointers are
        // cleared at every poll, since a rebuilt page may have deleted the buttons found before.
        const auto findShown = [&] {
            shownPublic = shownEdit = nullptr;
            for (auto *b : page->findChildren<QPushButton *>(u"creator-own-public"_s))
                if (b->isVisibleTo(page))
                    shownPublic = b;
            for (auto *b : page->findChildren<QPushButton *>(u"creator-own-edit"_s))
                if (b->isVisibleTo(page))
                    shownEdit = b;
            return shownPublic && shownEdit;
        };
        QTRY_VERIFY(findShown());
        // A public page is reached by its handle, so without one the button is there but disabled.
        QCOMPARE(shownPublic->isEnabled(), !handle.isEmpty());
        QVERIFY(shownEdit->isEnabled());
        QVERIFY(!section->isVisibleTo(page));
        page->showSettings(true);
        QTRY_VERIFY(section->isVisibleTo(page));
        // A changed text gives the next read something new to show, and the caller's section has
        // to come through that build still visible.
        f.routes.profile.insert(u"bio"_s, u"Gold, mostly."_s);
        runTask(profile->load());
        QTRY_VERIFY(section->isVisibleTo(page));
        auto *next = new QWidget;
        // Taken before the sections are replaced: it turns null when the old widget is deleted,
        // while the plain pointer would dangle.
        const QPointer<QWidget> old(section);
        profile->setPrivateSections({next});
        QTRY_VERIFY(next->isVisibleTo(page));
        QTRY_VERIFY(!old);
    }

    // The own page's About lists each link as a row with its host; only an https link opens.
    void theOwnPageListsLinksByHost_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << u"https://x.example/ana"_s << u"x.example"_s << true;
        QTest::newRow("http") << u"http://x.example/ana"_s << u"x.example"_s << false;
        // A mailto address parses but has no host part, so the row's host is empty.
        QTest::newRow("mail") << u"mailto:ana@example.com"_s << QString() << false;
        // Spaces aren't allowed in a host, so the URL is invalid and a general label stands in for
        // the host.
        QTest::newRow("does not parse") << u"https://x exa mple"_s << u"Public link"_s << false;
    }
    void theOwnPageListsLinksByHost()
    {
        QFETCH(QString, link);
        QFETCH(QString, host);
        QFETCH(bool, opens);
        // The test keeps its own share of the launcher so it can read the recorded URLs after
        // handing it over.
        auto launcher = std::make_shared<FakeLauncher>();
        setUrlLauncher(launcher);
        CreatorFixture f;
        f.routes.profile.insert(u"links"_s, QJsonArray{link});
        auto *profile = new NativeCreatorProfile(f.store.store.get(), QList<QWidget *>{}, {}, &f.host);
        f.column->addWidget(profile);
        QTRY_VERIFY(profile->profileRead());
        CreatorOwnLinkRow *row = nullptr;
        // The assignment inside the condition fetches the row again at every poll, as it appears
        // only once the page is built; the extra parentheses mark it as intended.
        QTRY_VERIFY((row = profile->ownPage()->findChild<CreatorOwnLinkRow *>(u"creator-own-link"_s)));
        QCOMPARE(row->host(), host);
        QCOMPARE(row->tappable(), opens);
        // Gives the row a real size whatever the layout has done so far, so the click at its
        // centre lands on it.
        row->resize(row->sizeHint());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        QTRY_COMPARE(launcher->opened.size(), opens ? 1 : 0);
        // Takes the fake out again so that it doesn't serve later tests.
        setUrlLauncher(nullptr);
    }
};

// Supplies main() for the class. The moc file is included after it because a Q_OBJECT class
// defined in a .cpp needs its generated code compiled where the class is visible.
DEZ_TEST_MAIN(CreatorProfileTest)
#include "creator_profile_test.moc"
