/*
 * Drives the studio and its catalogue through a fixture store filled with fixed JSON answers, then
 * reads the widgets back by object name. The tests cover the cards with and without a suite or an
 * account, the grid's column limits, the way into a workspace and back, and the side list. Much of
 * the side's testing is about identity: pointers and scroll positions taken before a notice are
 * compared afterwards, to show that widgets were updated and not rebuilt. All answers share one
 * account id, so licences, eligibility, billing and suite belong together.
 */
#include "kelvaro_workspace/ui/bots/desktop_bot_studio.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/bots/bot_catalog.h"
#include "kelvaro_workspace/ui/bots/hosted_bot_page.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "testing/routes/store_routes.h"
#include "testing/screen_place.h"
#include "testing/test_main.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {
// Signing in and every answer below use this id; a record under another id would not belong to the
// signed-in account.
const QString kAccount = u"acc-1"_s;

QJsonObject bot(const QString &id, const QString &name, bool released = true)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"released"_s, released}};
}

// The bots answer: three of the four systems on offer, plus one the catalogue does not know.
QJsonObject botsAnswer()
{
    // Each entry stands for a different case: one released with a licence, one unreleased and
    // unknown to the catalogue, one released but refused, and one unreleased that is known.
    return QJsonObject{
        {u"bots"_s, QJsonArray{bot(u"tavio-semi-auto"_s, u"Dazo Zuza"_s), bot(u"future-bot"_s, u"Future"_s, false),
                               bot(u"dar-udada-ziredo"_s, u"Manual"_s), bot(u"tressane"_s, u"Tressane"_s, false)}},
        {u"licenses"_s, QJsonArray{QJsonObject{{u"accountId"_s, kAccount},
                                               {u"botId"_s, u"tavio-semi-auto"_s},
                                               {u"id"_s, u"0b6f3f0e-2c1d-4e5f-8a9b-1c2d3e4f5a6b"_s}}}},
        {u"eligibility"_s, QJsonArray{QJsonObject{{u"accountId"_s, kAccount},
                                                  {u"botId"_s, u"dar-udada-ziredo"_s},
                                                  {u"allowed"_s, false},
                                                  {u"reason"_s, u"Paid slot needed"_s}}}},
    };
}

// The same answer once the account's suite is installed, paused, with Dazo Zuza selected.
QJsonObject withSuite()
{
    // Only the suites are added. The bots array stays the same, so a studio already showing
    // botsAnswer() has the same ids and has no cause to rebuild its side.
    QJsonObject bots = botsAnswer();
    bots.insert(u"suites"_s, QJsonArray{QJsonObject{{u"accountId"_s, kAccount},
                                                    {u"engineId"_s, u"engine-1"_s},
                                                    {u"installed"_s, true},
                                                    {u"ready"_s, true},
                                                    {u"selected"_s, u"tavio-semi-auto"_s},
                                                    {u"mode"_s, u"paused"_s}}});
    return bots;
}

QJsonObject billing()
{
    return QJsonObject{{u"accounts"_s, QJsonArray{QJsonObject{{u"id"_s, kAccount},
                                                              {u"login"_s, u"5550001"_s},
                                                              {u"server"_s, u"Kelvaro-Demo"_s},
                                                              {u"status"_s, u"approved"_s}}}}};
}

// Searches all descendants, hidden ones included, so a text found here is present in the widget
// tree but not necessarily visible.
QStringList texts(QWidget *root)
{
    QStringList out;
    for (const DezText *text : root->findChildren<DezText *>())
        out << text->text();
    return out;
}

QStringList cardIds(QWidget *root)
{
    QStringList ids;
    for (const QWidget *card : root->findChildren<QWidget *>(QRegularExpression(u"^bot-catalog-card-"_s)))
        ids << card->objectName().mid(17);
    return ids;
}

// What a notice posted is done: widgets shown by their new layouts, the old ones deleted.
void settle()
{
    QCoreApplication::sendPostedEvents();
    // A plain pass made from a test leaves deleteLater() requests pending, so they are asked for
    // by type. Without this, replaced widgets would still be found as children.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QString statusOf(QWidget *root, const QString &id)
{
    QWidget *card = root->findChild<QWidget *>(u"bot-catalog-card-"_s + id);
    // A missing card gives an empty string, so the comparison in the test fails with a readable
    // message instead of crashing.
    return card ? card->findChild<Pill *>(u"bot-catalog-status"_s)->label()->text() : QString();
}
} // namespace

// Each test gets a fresh store from init(). Widgets are locals of the test function, so they are
// gone before cleanup() releases the store they were given.
class DesktopBotStudioTest : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> f;

    // Feeds the store the way an arriving answer would. Without billing the store has no account
    // details, which the test without an account relies on.
    void give(const QJsonObject &bots, bool withAccount = true)
    {
        if (withAccount)
            f->store->updateResource(u"billing"_s, billing());
        f->store->updateResource(u"bots"_s, bots);
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<StoreFixture>();
        f->signIn(kAccount);
    }
    void cleanup() { f.reset(); }

    void theCatalogueShowsTheOfferedSystemsOnly()
    {
        give(botsAnswer());
        DesktopBotStudio studio(f->store.get(), true);
        studio.resize(1200, 900);
        studio.show();
        QVERIFY(studio.showsCatalog());
        // The cards stand in the catalogue's own order, not the answer's, and future-bot gets none
        // although it was offered.
        QCOMPARE(cardIds(&studio), (QStringList{u"dar-udada-ziredo"_s, u"tavio-semi-auto"_s, u"tressane"_s}));
        QVERIFY(texts(&studio).contains(u"#5550001 · Kelvaro-Demo\nSettings, access and progress stay with this account."_s));
        // Without a suite: a refused eligibility shows its reason, a profile its status.
        QCOMPARE(statusOf(&studio, u"dar-udada-ziredo"_s), u"Paid slot needed"_s);
        QCOMPARE(statusOf(&studio, u"tavio-semi-auto"_s), u"Not installed"_s);
        QCOMPARE(statusOf(&studio, u"tressane"_s), u"Account-specific setup"_s);
        // Catalogue cards and side rows use the same object names; the QPushButton type picks the
        // card's button, as side rows are QToolButtons.
        QCOMPARE(studio.findChild<QPushButton *>(u"desktop-bot-select-tavio-semi-auto"_s)->text(), u"Open Bot workspace"_s);
        QCOMPARE(studio.findChild<QPushButton *>(u"desktop-bot-select-dar-udada-ziredo"_s)->text(),
                 u"Set up trading engine"_s);
        QVERIFY(texts(&studio).contains(u"Install once on your Dez server. Automatic management starts off."_s));
    }

    void withASuiteEveryCardReadsTheSuite()
    {
        const QJsonObject bots = withSuite();
        give(bots);
        // Asks for the catalogue explicitly, so that the studio builds cards and not a workspace.
        f->store->showBotCatalog();
        DesktopBotStudio studio(f->store.get(), true);
        studio.resize(1200, 900);
        studio.show();
        QCOMPARE(statusOf(&studio, u"tavio-semi-auto"_s), u"Selected · Stopped"_s);
        QCOMPARE(statusOf(&studio, u"dar-udada-ziredo"_s), u"Installed · inactive"_s);
        QCOMPARE(statusOf(&studio, u"tressane"_s), u"Installed · inactive"_s);
        const QString note = u"Module installed. Your settings stay with this account. Switching requires no reinstall "
                             u"and starts paused."_s;
        // One note for each of the three cards.
        QCOMPARE(texts(&studio).count(note), 3);
    }

    void withoutAnAccountTheCatalogueAsksForOne()
    {
        // Replaces the fixture from init(), which is already signed in to an account.
        f = std::make_unique<StoreFixture>();
        f->signIn();
        give(botsAnswer(), false);
        DesktopBotStudio studio(f->store.get(), true);
        studio.resize(1200, 900);
        studio.show();
        QVERIFY(texts(&studio).contains(u"Choose a trading account to review its setup and access."_s));
        // The studio changes page within this call, so no event processing is needed before the
        // checks.
        f->store->selectBot(u"tavio-semi-auto"_s);
        QVERIFY(!studio.showsCatalog());
        // The answer still holds a licence, but it belongs to acc-1; with no account chosen it
        // does not count.
        QCOMPARE(studio.sideCatalog()->findChild<DezText *>(u"desktop-bot-count"_s)->text(),
                 u"#Select account · 0 installed"_s);
    }

    // Each limit is tried on both sides: 760 is the first width with two columns and 1440 the
    // first with three.
    void theGridFollowsTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("759") << 759 << 1;
        QTest::newRow("760") << 760 << 2;
        QTest::newRow("1439") << 1439 << 2;
        QTest::newRow("1440") << 1440 << 3;
    }
    void theGridFollowsTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        give(botsAnswer());
        // The callback for opening a bot is left empty, as this test clicks nothing.
        BotCatalog catalog(f->store.get(), {});
        catalog.resize(width, 900);
        catalog.show();
        QCOMPARE(catalog.columns(), columns);
        // Cards of one row share its width, 20 apart.
        QWidget *first = catalog.findChild<QWidget *>(u"bot-catalog-card-dar-udada-ziredo"_s);
        QWidget *second = catalog.findChild<QWidget *>(u"bot-catalog-card-tavio-semi-auto"_s);
        QTRY_VERIFY(first->width() > 0);
        if (columns > 1) {
            QCOMPARE(second->y(), first->y());
            QCOMPARE(second->x() - (first->x() + first->width()), 20);
            // At 1440 with three columns, 1440 less two gaps of 20 is 1400, and a third of that is
            // 466 after integer division. One pixel of tolerance covers how the layout shares out
            // the remainder.
            QVERIFY(qAbs(first->width() - (width - 20 * (columns - 1)) / columns) <= 1);
        } else {
            QVERIFY(second->y() > first->y());
        }
    }

    void openingAModuleShowsItsWorkspaceAndAllBotsReturns()
    {
        give(botsAnswer());
        DesktopBotStudio studio(f->store.get(), true);
        studio.resize(1200, 900);
        studio.show();
        studio.findChild<QPushButton *>(u"desktop-bot-select-tavio-semi-auto"_s)->click();
        QVERIFY(!studio.showsCatalog());
        QVERIFY(studio.workspace());
        QCOMPARE(studio.workspace()->botId(), u"tavio-semi-auto"_s);
        QVERIFY(studio.sideBySide());
        QCOMPARE(studio.sideCatalog()->width(), DesktopBotStudio::kSideWidth);
        // The side lists exactly the answer's systems, in its order; the shown one is checked.
        QStringList rows;
        for (const QToolButton *row : studio.sideCatalog()->findChildren<QToolButton *>(
                 QRegularExpression(u"^desktop-bot-select-"_s)))
            rows << row->objectName().mid(19);
        QCOMPARE(rows, (QStringList{u"tavio-semi-auto"_s, u"future-bot"_s, u"dar-udada-ziredo"_s, u"tressane"_s}));
        auto *semi = studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-tavio-semi-auto"_s);
        QVERIFY(semi->isChecked());
        QCOMPARE(semi->text(), u"Dazo Zuza\nNot installed"_s);
        // Unreleased, not allowed and no suite: it cannot be chosen.
        QVERIFY(!studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-future-bot"_s)->isEnabled());
        // The side reads differently from the card here: the bot is released and so can be chosen,
        // which puts "Not installed" ahead of the refusal reason shown in the catalogue.
        QCOMPARE(studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-dar-udada-ziredo"_s)->text(),
                 u"Manual\nNot installed"_s);
        // No suite yet, so the count is that of the account's profiles, which here come to one.
        QCOMPARE(studio.sideCatalog()->findChild<DezText *>(u"desktop-bot-count"_s)->text(), u"#5550001 · 1 installed"_s);

        // Another module from the side keeps the side and opens its workspace.
        studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-tressane"_s)->click();
        QTRY_COMPARE(studio.workspace()->botId(), u"tressane"_s);

        // Narrow, the side folds into one line.
        studio.resize(900, 900);
        QTRY_VERIFY(!studio.sideBySide());
        auto *fold = studio.findChild<QToolButton *>(u"desktop-bot-fold"_s);
        QVERIFY(fold);
        // The fold line takes its name from botTitle(), not from the answer, which calls this bot
        // just "Tressane".
        QCOMPARE(fold->text(), u"Bot catalog · Tressane For Life"_s);

        // Looked up through sideCatalog() and not the whole studio, because the replaced wide side
        // has a button of the same name and may still await deletion.
        studio.sideCatalog()->findChild<QPushButton *>(u"desktop-bot-all"_s)->click();
        QVERIFY(studio.showsCatalog());
    }

    // Made in a slot that has its size already, as the shell's is, the side is made once.
    void theSideIsMadeOnceForItsSlot_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("beside");
        QTest::newRow("side by side") << 1200 << true;
        QTest::newRow("folded") << 900 << false;
    }
    void theSideIsMadeOnceForItsSlot()
    {
        QFETCH(int, width);
        QFETCH(bool, beside);
        give(botsAnswer());
        f->store->selectBot(u"tavio-semi-auto"_s);
        QWidget slot;
        auto *column = new QVBoxLayout(&slot);
        column->setContentsMargins(0, 0, 0, 0);
        // The slot is sized but not shown, and the studio is not in its layout yet. The studio
        // therefore has no size of its own and must take its width from the slot.
        slot.resize(width, 900);
        auto *studio = new DesktopBotStudio(f->store.get(), true, &slot);
        // Taken straight after construction; if the first real layout made a new side, the
        // comparison at the end would fail.
        const QPointer<QWidget> made = studio->sideCatalog();
        QVERIFY(made);
        // Not measured whole before it is shown (and styled): its scroll area sizes it once shown.
        QWidget *side = made->findChild<QWidget *>(u"desktop-bot-side"_s);
        // Holds because buildSide() hands the side to its scroll area while still empty. Filled
        // first, it would already have been sized to its contents.
        QVERIFY2(side->height() < side->minimumSizeHint().height(), qPrintable(QString::number(side->height())));
        column->addWidget(studio);
        slot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&slot));
        QCOMPARE(studio->width(), width);
        QCOMPARE(studio->sideBySide(), beside);
        QVERIFY(made);
        QCOMPARE(studio->sideCatalog(), made.data());
    }

    void aNoticeKeepsTheSideAndAChangeOnlyItsValues_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("side by side") << 1200;
        QTest::newRow("folded") << 900;
    }
    void aNoticeKeepsTheSideAndAChangeOnlyItsValues()
    {
        QFETCH(int, width);
        give(botsAnswer());
        f->store->selectBot(u"tavio-semi-auto"_s);
        DesktopBotStudio studio(f->store.get(), true);
        // The window is kept low so that the side list is longer than its view and has something
        // to scroll.
        studio.resize(width, 300);
        studio.show();
        QVERIFY(QTest::qWaitForWindowExposed(&studio));
        // The narrow side starts closed, with its list hidden; it has to be opened before it can
        // be scrolled.
        if (auto *fold = studio.findChild<QToolButton *>(u"desktop-bot-fold"_s))
            fold->click();
        settle();
        // The member has scrolled the side list halfway down.
        auto *side = studio.sideCatalog()->findChild<QScrollArea *>();
        if (!side)
            side = qobject_cast<QScrollArea *>(studio.sideCatalog());
        QVERIFY(side);
        QTRY_VERIFY(side->verticalScrollBar()->maximum() > 0);
        side->verticalScrollBar()->setValue(side->verticalScrollBar()->maximum() / 2);
        const QPointer<QWidget> sideCatalog = studio.sideCatalog();

        ScreenPlace before = ScreenPlace::of(&studio);
        // First a bare notice, then an answer equal to the one already held: neither may change
        // anything in the studio.
        Q_EMIT f->store->changed();
        f->store->updateResource(u"bots"_s, botsAnswer());
        settle();
        const ScreenPlace::Changes changes = ScreenPlace::of(&studio).since(before);
        QVERIFY2(changes.untouched() && changes.dropped.isEmpty(), qPrintable(changes.sentence()));
        QCOMPARE(studio.sideCatalog(), sideCatalog.data());

        // The suite installed and another module chosen: the rows say so, none is made anew (the
        // workspace beside them is the other module's).
        const QJsonObject bots = withSuite();
        const int scrolled = side->verticalScrollBar()->value();
        // Only the side is recorded this time, since the workspace is expected to change.
        before = ScreenPlace::of(studio.sideCatalog());
        f->store->updateResource(u"bots"_s, bots);
        f->store->selectBot(u"dar-udada-ziredo"_s);
        settle();
        const ScreenPlace::Changes seen = ScreenPlace::of(studio.sideCatalog()).since(before);
        QVERIFY2(seen.onlyTheValue() && seen.dropped.isEmpty(), qPrintable(seen.sentence()));
        QCOMPARE(studio.sideCatalog(), sideCatalog.data());
        QCOMPARE(side->verticalScrollBar()->value(), scrolled);
        auto *semi = studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-tavio-semi-auto"_s);
        auto *manual = studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-dar-udada-ziredo"_s);
        // Status and mark come from different sources: the suite still has this module selected,
        // while the check has moved to the module now shown.
        QCOMPARE(semi->text(), u"Dazo Zuza\nSelected · Stopped"_s);
        QVERIFY(!semi->isChecked());
        QVERIFY(manual->isChecked());
        // An installed suite makes every offered row choosable, even the unreleased one that was
        // disabled before.
        QVERIFY(studio.sideCatalog()->findChild<QToolButton *>(u"desktop-bot-select-future-bot"_s)->isEnabled());
        // Four bots are offered, but future-bot is not among the studio's modules, so three are
        // counted.
        QCOMPARE(studio.sideCatalog()->findChild<DezText *>(u"desktop-bot-count"_s)->text(), u"#5550001 · 3 installed"_s);
        if (auto *fold = studio.findChild<QToolButton *>(u"desktop-bot-fold"_s))
            QCOMPARE(fold->text(), u"Bot catalog · Dar Udada Ziredo"_s);
    }
};

DEZ_TEST_MAIN(DesktopBotStudioTest)
#include "desktop_bot_studio_test.moc"
