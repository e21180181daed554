/*
 * Drives the sharing panel and the settings page as a member would, with clicks on named widgets,
 * against a server double that answers the card's path. Fixture gives each test a signed-in store,
 * a host window and ready card settings. Tests then change the double, by a one-time route, a held
 * reply or a refusal, before the action that meets it. Work that runs through the event loop is
 * waited for with the QTRY macros, and what was sent is read back from the double's record of
 * requests. The tests that expect no request first let a later read be answered, so that a stray
 * save would have been counted by then.
 */
#include "kelvaro_workspace/ui/social/trader_card_sharing.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/social/trader_social.h"
#include "testing/routes/card_settings_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// Text that does not parse gives an empty object, so a slip in a literal shows up as missing keys
// and not as an error here.
QJsonObject json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

// The settings are read and saved on this one path, so only the method, GET or POST, tells the two
// apart.
const QString kPath = QStringLiteral("/api/kelvaro-feed");

// The order of the members matters: routes is made from store.server and so must follow store, and
// host is destroyed before the store, taking the panels that are its children with it while the
// store still lives.
struct Fixture {
    Fixture()
    {
        // The same account as accountId in the routes below, so by default the card belongs to the
        // open account and a freshly read page has nothing to save.
        store.signIn(QStringLiteral("acc-1"));
        host.resize(900, 700);
        auto *column = new QVBoxLayout(&host);
        column->addWidget(new QWidget(&host), 1);
        // No test hands this notice to the panel. It only stands in the host under the shared
        // name, and the saving test reads the panel's message from it.
        snack = new BriefNotice(&host);
        snack->setObjectName(QLatin1String(kSnackBarName));
        host.show();
    }
    int posts() const { return store.server.count(QStringLiteral("POST"), kPath); }
    // The requests are not filtered by method, so this is the body of a save only while no later
    // read of the path has come in.
    QJsonObject lastBody() const { return store.server.requests(kPath).last().json(); }

    StoreFixture store;
    // Kept as a reference to the double's own state: a test can set a refusal after the set-up,
    // and can see in settings what a save changed.
    CardSettingsRoutes &routes = addCardSettingsRoutes(store.server, [] {
        CardSettingsRoutes r;
        r.settings = json(R"({"parts":["pnl","balance","curve","activity","markets","broker"],"published":true,
            "show":["curve"],"accountId":"acc-1","accounts":[{"id":"acc-1","kind":"real","broker":"Kelvaro","login":"5100231"},
            {"id":"acc-2","kind":"demo","login":"77"}]})");
        return r;
    }());
    QWidget host;
    BriefNotice *snack = nullptr;
};

// A missing label gives a null string, so a comparison with the expected words fails cleanly
// instead of following a null pointer.
QString textOf(const QWidget *in, const QString &name)
{
    const auto *text = in->findChild<DezText *>(name);
    return text ? text->text() : QString();
}

// Looked up at each use and not kept, because a choice can make the page build its form again and
// leave an old pointer dangling.
QPushButton *saveButton(const QWidget *page)
{
    return page->findChild<QPushButton *>(QStringLiteral("trader-card-save"));
}

// Goes by the part's row, since the check box itself is not looked up by name. It gives null while
// the row does not exist, which the tests use to wait for the form.
QCheckBox *partSwitch(const QWidget *page, const QString &key)
{
    auto *row = page->findChild<QWidget *>(QStringLiteral("trader-card-show-") + key);
    return row ? row->findChild<QCheckBox *>() : nullptr;
}

} // namespace

class TraderCardSharingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void panelByTheRecord_data()
    {
        QTest::addColumn<QByteArray>("trader");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("buttons");
        // The record has a card but no "published" key. Without that key the panel cannot tell
        // private from published, so it offers no button.
        QTest::newRow("not read") << QByteArray(R"({"card":{"curve":[]}})") << "Only you see your trader card." << QStringList{};
        QTest::newRow("private") << QByteArray(R"({"published":false})") << "Private" << QStringList{"Publish"};
        QTest::newRow("published") << QByteArray(R"({"published":true,"card":{"curve":[],"markets":[]}})") << "Published"
                                   << QStringList{"View as others", "Change"};
    }
    void panelByTheRecord()
    {
        QFETCH(QByteArray, trader);
        QFETCH(QString, title);
        QFETCH(QStringList, buttons);
        Fixture f;
        // Declared after the fixture although it is a child of its host: the panel is destroyed
        // first and leaves the host, which would otherwise delete an object on the stack.
        TraderCardSharing panel(f.store.store.get(), json(trader), {}, {}, &f.host);
        QCOMPARE(textOf(&panel, QStringLiteral("trader-card-visibility")), title);
        QStringList shown;
        for (const QPushButton *button : panel.findChildren<QPushButton *>())
            shown.append(button->text());
        // The lists are compared in order, so this also fixes that "View as others" comes before
        // "Change".
        QCOMPARE(shown, buttons);
    }

    void buttonsGoUnderTheTextWhenNarrow()
    {
        Fixture f;
        // Without a parent no layout decides the width, so the two sizes below reach the panel as
        // given. They lie on either side of kRowFrom: 600 is above 460 and 420 below it.
        TraderCardSharing panel(f.store.store.get(), json(R"({"published":false})"), {}, {});
        panel.resize(600, 90);
        panel.show();
        QTRY_VERIFY(panel.inRow());
        panel.resize(420, 120);
        QTRY_VERIFY(!panel.inRow());
    }

    void savingFromThePanelShowsTheAnswerAtOnce()
    {
        Fixture f;
        int changes = 0;
        auto *panel = new TraderCardSharing(f.store.store.get(), json(R"({"published":true,"card":{"curve":[]}})"),
                                            [&changes] { ++changes; }, {}, &f.host);
        f.host.layout()->addWidget(panel);
        QCOMPARE(panel->sentence(), QStringLiteral("Dez members see your trader card on your profile, with your curve."));
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("trader-card-settings")), Qt::LeftButton);
        QDialog *dialog = nullptr;
        // The dialog is opened by a coroutine, so it is waited for and not expected straight after
        // the click.
        QTRY_VERIFY((dialog = f.host.findChild<QDialog *>(QStringLiteral("trader-card-settings-window"))));
        QVERIFY(dialog->width() <= 520 && dialog->height() <= 760);
        auto *page = dialog->findChild<TraderCardSettingsPage *>();
        QTRY_VERIFY(page->settings());
        QCOMPARE(saveButton(page)->text(), QStringLiteral("Save changes"));
        // The form still equals what was read, so there is nothing to save yet.
        QVERIFY(!saveButton(page)->isEnabled());
        // Switched on in another order than the server's; a part on and off again is no change.
        partSwitch(page, QStringLiteral("broker"))->click();
        // The click on the broker may have rebuilt the form; the next switch is pressed only once
        // it can be found again.
        QTRY_VERIFY(partSwitch(page, QStringLiteral("pnl")));
        partSwitch(page, QStringLiteral("pnl"))->click();
        QTRY_VERIFY(saveButton(page)->isEnabled());
        partSwitch(page, QStringLiteral("pnl"))->click();
        QTRY_VERIFY(partSwitch(page, QStringLiteral("pnl")) && !partSwitch(page, QStringLiteral("pnl"))->isChecked());
        partSwitch(page, QStringLiteral("pnl"))->click();
        QTRY_VERIFY(saveButton(page)->isEnabled());
        saveButton(page)->click();
        QTRY_COMPARE(f.posts(), 1);
        // The parts go out in the order of the server's list: broker was switched on before pnl,
        // yet the body has pnl, curve, broker. The text can be compared whole because QJsonObject
        // keeps its keys sorted.
        QCOMPARE(QJsonDocument(f.lastBody()).toJson(QJsonDocument::Compact),
                 QByteArray(R"({"account":"acc-1","action":"card-settings","published":true,"show":["pnl","curve","broker"]})"));
        QTRY_COMPARE(changes, 1);
        QTRY_VERIFY(!f.host.findChild<QDialog *>(QStringLiteral("trader-card-settings-window")));
        // The answer holds until a new record is given, though the old one is still in place.
        QCOMPARE(panel->sentence(), QStringLiteral("Dez members see your trader card on your profile, with your curve, P&L and broker."));
        QCOMPARE(f.snack->text(), QStringLiteral("Your trader card is published."));
        // A different record ends the life of the saved answer: the panel goes back to telling
        // what the record says.
        panel->setTrader(json(R"({"published":false})"));
        QVERIFY(!panel->saved());
        QCOMPARE(textOf(panel, QStringLiteral("trader-card-visibility")), QStringLiteral("Private"));
    }

    void closingWithoutSavingChangesNothing()
    {
        Fixture f;
        int changes = 0;
        auto *panel = new TraderCardSharing(f.store.store.get(), json(R"({"published":false})"), [&changes] { ++changes; }, {},
                                            &f.host);
        QTest::mouseClick(panel->findChild<QPushButton *>(QStringLiteral("trader-card-settings")), Qt::LeftButton);
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = f.host.findChild<QDialog *>(QStringLiteral("trader-card-settings-window"))));
        dialog->findChild<QPushButton *>(QStringLiteral("trader-card-settings-close"))->click();
        QTRY_VERIFY(!f.host.findChild<QDialog *>(QStringLiteral("trader-card-settings-window")));
        QVERIFY(f.store.laterReadAnswered()); // a save sent on closing has reached the double by then
        QCOMPARE(changes, 0);
        QVERIFY(!panel->saved());
        QCOMPARE(f.posts(), 0);
    }

    void readFailures_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reason");
        // A success status with "parts" as a string: the answer cannot be used, so the page gives
        // its own reason. In the next row the reason is the server's message.
        QTest::newRow("no parts list") << QByteArray(R"({"parts":"pnl","published":true})") << 200 << "This is not available yet.";
        QTest::newRow("server refuses") << QByteArray(R"({"message":"Card settings are resting."})") << 503
                                        << "Card settings are resting.";
    }
    void readFailures()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, reason);
        Fixture f;
        // Set before the page is made, because the page starts to read on its own. It serves one
        // GET, so the retry further down meets the fixture's usual route and succeeds.
        f.store.server.routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(json(answer), status));
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_VERIFY(!page.reading());
        QVERIFY(!page.settings());
        QCOMPARE(textOf(&page, QStringLiteral("trader-card-settings-failed")), QStringLiteral("Your trader card settings could not be read."));
        QCOMPARE(textOf(&page, QStringLiteral("trader-card-settings-reason")), reason);
        page.findChild<QPushButton *>(QStringLiteral("trader-card-settings-retry"))->click();
        QTRY_VERIFY(page.settings());
        QVERIFY(page.publishedChosen());
        QCOMPARE(page.shows(), QSet<QString>{QStringLiteral("curve")});
    }

    void aRefusedSaveKeepsTheChoices()
    {
        Fixture f;
        f.routes.refusal = QStringLiteral("Publishing is paused for this account.");
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_VERIFY(page.settings());
        page.choosePublished(false);
        QCOMPARE(saveButton(&page)->text(), QStringLiteral("Make private"));
        // The switches keep their places while private, and cannot move.
        QVERIFY(partSwitch(&page, QStringLiteral("curve"))->isChecked());
        QVERIFY(!partSwitch(&page, QStringLiteral("curve"))->isEnabled());
        saveButton(&page)->click();
        QTRY_VERIFY(!page.saveError().isEmpty());
        QCOMPARE(textOf(&page, QStringLiteral("trader-card-refusal")), QStringLiteral("Publishing is paused for this account."));
        QVERIFY(!page.publishedChosen());
        // The chosen parts are sent along with a private card too, so going private does not lose
        // them.
        QCOMPARE(f.lastBody().value(u"show"), QJsonValue(QJsonArray{QJsonValue(QStringLiteral("curve"))}));
        QVERIFY(saveButton(&page)->isEnabled());
    }

    void anAccountTheServerCannotReadCannotBePublished()
    {
        Fixture f;
        // An account that is not in the "accounts" list of the answer. Publishing needs one the
        // server knows; making the card private does not.
        f.store.signIn(QStringLiteral("acc-9"));
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_VERIFY(page.settings());
        QVERIFY(page.findChild<DezText *>(QStringLiteral("trader-card-no-account")));
        QVERIFY(!saveButton(&page)->isEnabled());
        page.choosePublished(false);
        QVERIFY(saveButton(&page)->isEnabled());
    }

    void aCardOfAnotherAccountMovesHere()
    {
        Fixture f;
        f.store.signIn(QStringLiteral("acc-2"));
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_VERIFY(page.settings());
        QCOMPARE(textOf(&page, QStringLiteral("trader-card-account-line")), QStringLiteral("Account · 77"));
        QCOMPARE(textOf(&page, QStringLiteral("trader-card-account-kind")), QStringLiteral("Demo"));
        QVERIFY(textOf(&page, QStringLiteral("trader-card-account-note")).endsWith(QStringLiteral("saving moves it to this one.")));
        QCOMPARE(saveButton(&page)->text(), QStringLiteral("Save changes"));
        // No choice was touched. The save is open because the card stands on acc-1 while acc-2 is
        // the signed-in account.
        QVERIFY(saveButton(&page)->isEnabled());
        QSignalSpy answered(&page, &TraderCardSettingsPage::answered);
        saveButton(&page)->click();
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(f.lastBody().value(u"account"), QJsonValue(QStringLiteral("acc-2")));
        QCOMPARE(f.routes.settings.value(u"accountId"), QJsonValue(QStringLiteral("acc-2")));
    }

    void aSecondPressDuringASaveSendsNothing()
    {
        Fixture f;
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_VERIFY(page.settings());
        page.choosePublished(false);
        // The reply is held back so that the page stays in the middle of its save for as long as
        // the checks below need.
        f.store.server.routeOnce(QStringLiteral("POST"), kPath,
                                 DoubleReply::json(QJsonObject{{QStringLiteral("published"), false}}).held());
        QTest::mouseClick(saveButton(&page), Qt::LeftButton);
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        QVERIFY(page.saving());
        QVERIFY(!saveButton(&page)->isEnabled());
        QVERIFY(!page.findChild<QPushButton *>(QStringLiteral("trader-card-settings-close"))->isEnabled());
        // Called directly, as the disabled button would swallow a click: this tests the guard in
        // save() itself.
        startDetached(page.save());
        QVERIFY(f.store.laterReadAnswered()); // a second save sent now has reached the double by then
        QCOMPARE(f.posts(), 1);
        // The spy must listen before the held reply is released, or the signal could pass unseen.
        QSignalSpy answered(&page, &TraderCardSettingsPage::answered);
        f.store.server.releaseAll();
        QTRY_COMPARE(answered.size(), 1);
        QCOMPARE(f.posts(), 1);
    }

    void anAnswerForAnotherMemberIsDropped()
    {
        Fixture f;
        f.store.server.routeOnce(QStringLiteral("GET"), kPath, DoubleReply::json(f.routes.settings).held());
        TraderCardSettingsPage page(f.store.store.get(), true);
        QTRY_COMPARE(f.store.server.heldCount(), 1);
        // Another member signs in before the first answer: the page belongs to the one it opened for.
        f.store.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m2")}}, QStringLiteral("acc-1"));
        f.store.server.releaseAll();
        QVERIFY(f.store.laterReadAnswered()); // the first member's answer has been read by then
        QVERIFY(!page.settings());
        // A dropped answer leaves the page as it was, still reading, and does not turn into a read
        // error.
        QVERIFY(page.reading());
    }
};

DEZ_TEST_MAIN(TraderCardSharingTest)
#include "trader_card_sharing_test.moc"
