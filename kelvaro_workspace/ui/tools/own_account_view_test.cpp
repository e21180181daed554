/*
 * Drives the member's account page against a fake server and checks both what it shows and what it
 * sends. A test first sets up the session and any PATCH answer on its own PageFixture, then calls
 * open(), which adds the two GET routes and creates the page. The signed-in tests wait with the
 * QTRY_ macros until the loaded name is in the field before they act, because the answers arrive
 * later than the page.
 */
#include "kelvaro_workspace/ui/tools/own_account_view.h"

#include "kelvaro_workspace/ui/accounts/account_tab.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

const QJsonObject kMember{{u"name"_s, u"Dara Sok"_s}, {u"email"_s, u"dara@example.com"_s}, {u"status"_s, u"approved"_s}};

struct PageFixture {
    StoreFixture f;
    int hostSignOuts = 0;
    // Declared after the store fixture, so it is destroyed first: the page was given a raw pointer
    // to that store.
    std::unique_ptr<OwnAccountPage> page;

    // The routes are registered before the page exists, so a read it starts while being built
    // already finds its answer. Without hostSignOut the page receives an empty function. The
    // callback captures this fixture, which must therefore outlive the page's use of it.
    void open(bool hostSignOut)
    {
        f.server.route(u"GET"_s, u"/api/account"_s, DoubleReply::json(QJsonObject{{u"member"_s, kMember}}));
        f.server.route(u"GET"_s, u"/api/accounts/summary"_s,
                       DoubleReply::json(QJsonObject{{u"capacity"_s, 2}, {u"occupied"_s, 1}}));
        std::function<void()> signOut;
        if (hostSignOut)
            signOut = [this] { ++hostSignOuts; };
        page = std::make_unique<OwnAccountPage>(f.store.get(), signOut);
    }
    template<typename T>
    T *find(const QString &name) const
    {
        return page->findChild<T *>(name);
    }
    QLineEdit *name() const { return page->view()->settings()->nameField(); }
};

} // namespace

class OwnAccountViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the tests; if the font loading reports anything, Qt Test runs none of them.
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void readsTheAccountAndSavesATrimmedName()
    {
        PageFixture p;
        p.f.signIn();
        p.f.server.route(u"PATCH"_s, u"/api/account"_s, DoubleReply::json(QJsonObject{{u"message"_s, u"Name updated."_s}}));
        p.open(true);
        QTRY_COMPARE(p.name()->text(), u"Dara Sok"_s);
        QTRY_COMPARE(p.find<DezText>(u"settings-email"_s)->text(), u"dara@example.com"_s);
        // Collects the labels anew on each call, so the polling below also sees labels filled or
        // created after the first look.
        const auto values = [&p] {
            QStringList shown;
            for (const DezText *v : p.page->findChildren<DezText *>(u"glance-value"_s))
                shown << v->text();
            return shown;
        };
        // One occupied of a capacity of two, from the summary route in open().
        QTRY_VERIFY(values().contains(u"1 / 2"_s));
        QVERIFY(p.find<QWidget>(u"settings-delete"_s));

        auto *save = p.find<QPushButton>(u"settings-save-name"_s);
        // Spaces alone count as no name, so there is nothing to save.
        p.name()->setText(u"   "_s);
        QVERIFY(!save->isEnabled());
        p.name()->setText(u"  Dara S.  "_s);
        QVERIFY(save->isEnabled());
        // The requests logged before the click number the same as the index of the one that
        // follows. After a single read this is 1, and at(1) in the list below is the PATCH.
        const int reads = p.f.sent(u"/api/account"_s);
        save->click();
        QTRY_COMPARE(p.page->notice(), u"Name updated."_s);
        const QList<LoggedRequest> patches = p.f.server.requests(u"/api/account"_s);
        QCOMPARE(patches.at(reads).method, u"PATCH"_s);
        QCOMPARE(patches.at(reads).json(), (QJsonObject{{u"name"_s, u"Dara S."_s}}));
        QTRY_COMPARE(p.f.sent(u"/api/account"_s), reads + 1); // the view is read again

        QTest::mouseClick(p.find<QWidget>(u"settings-sign-out"_s), Qt::LeftButton);
        QCOMPARE(p.hostSignOuts, 1);
        QCOMPARE(p.find<QWidget>(u"settings-sign-out"_s)->findChild<DezText *>()->text(), u"Sign out"_s);
    }

    void aRefusedNameShowsTheServerSentence()
    {
        PageFixture p;
        p.f.signIn();
        p.f.server.route(u"PATCH"_s, u"/api/account"_s,
                         DoubleReply::json(QJsonObject{{u"error"_s, u"Names cannot hold links."_s}}, 400));
        p.open(false);
        QTRY_COMPARE(p.name()->text(), u"Dara Sok"_s);
        // The loaded name is sent back unchanged: the save button does not wait for an edit.
        p.find<QPushButton>(u"settings-save-name"_s)->click();
        QTRY_COMPARE(p.page->notice(), u"Names cannot hold links."_s);
        // A refusal leaves the button usable, so the member can correct the name and try again.
        QVERIFY(p.find<QPushButton>(u"settings-save-name"_s)->isEnabled());
    }

    void theSampleLeavesThePreviewAndOffersNoDeletion()
    {
        PageFixture p;
        p.f.store->startPreview();
        p.open(false);
        QVERIFY(!p.find<QWidget>(u"settings-delete"_s));
        QCOMPARE(p.find<QWidget>(u"settings-sign-out"_s)->findChild<DezText *>(u"settings-link-text"_s)->text(),
                 u"Leave preview"_s);
        // open() did register both GET routes, so an empty log shows that the preview never asked
        // for them.
        QVERIFY(p.f.server.requests().isEmpty());
    }
};

DEZ_TEST_MAIN(OwnAccountViewTest)
#include "own_account_view_test.moc"
