/*
 * Checks the update page's texts, buttons and install path against a fixture updater with scripted
 * server replies. Most tests place the page in an AppUpdateScope, which gives it the updater, then
 * change the feed or installer reply and read the widgets. A held reply keeps an intermediate
 * state such as checking in place long enough to compare. Installing runs as a detached task, so
 * the tests follow it by spinning the event loop until the question, a launch or a message
 * appears.
 */
#include "kelvaro_dez_next/updates/updates_page.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/updates/updates_widgets.h"
#include "testing/run_task.h"
#include "testing/routes/update_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

// The page must be declared before the scope, which is built from it. Nothing here deletes the
// page, as it is handed to the scope.
struct Page {
    AppUpdatesPage *page;
    std::unique_ptr<AppUpdateScope> scope;

    explicit Page(AppUpdater *updater, bool withoutTitleBar = false)
        : page(new AppUpdatesPage(withoutTitleBar))
        , scope(std::make_unique<AppUpdateScope>(updater, page))
    {
        scope->resize(1100, 800);
        scope->show();
    }
};

// Waits for the question and clicks the button with exactly this text. Returns false if no
// question shows in time or no button matches, so callers wrap it in QVERIFY. Requiring a visible
// box keeps an earlier, already answered one from being taken for the new one.
bool answer(AppUpdatesPage *page, const QString &button)
{
    if (!spinUntil([&] { return page->question() && page->question()->isVisible(); }))
        return false;
    for (QAbstractButton *b : page->question()->buttons()) {
        if (b->text() == button) {
            b->click();
            // Leaves the loop at once, because the click may set off the box's deletion.
            return true;
        }
    }
    return false;
}

} // namespace

class UpdatesPageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no scope there is no updater, which exercises the null branches of refresh() and
    // install().
    void outsideAnUpdateScope()
    {
        AppUpdatesPage page;
        page.show();
        QCOMPARE(page.headline()->text(), QStringLiteral("Keep your Dez up to date"));
        QCOMPARE(page.installed()->text(), QStringLiteral("App version is available in the installed release."));
        QCOMPARE(page.state()->text(), QStringLiteral("Check for a new release when you are connected."));
        QVERIFY(!page.checkButton()->isEnabled());
        QVERIFY(page.titleBar() && page.titleBar()->isVisible());
        QVERIFY(!page.installButton()->isVisible());
        // click() also works on a hidden button, and the page disables this one only during a
        // download, so the handler does run; install() returns at its first test.
        page.installButton()->click(); // nothing happens
        AppUpdatesPage inShell(true);
        QVERIFY(!inShell.titleBar());
    }

    void currentAndChecking()
    {
        UpdateFixture f;
        Page p(f.updater.get());
        f.serveFeed(f.envelope(5, {}));
        runTask(f.updater->start());
        QCOMPARE(p.page->installed()->text(), QStringLiteral("Installed 2.3.9 · build 40"));
        QCOMPARE(p.page->state()->text(), QStringLiteral("You have the latest release available for this device."));
        QVERIFY(p.page->checkButton()->isEnabled());
        // Held, so that the check cannot end before the checking state has been compared.
        f.server.route(QStringLiteral("GET"), kFeedPath, DoubleReply::json(f.envelope(5, {})).held());
        p.page->checkButton()->click();
        // Compared without spinning the event loop: the updater must report checking, and the page
        // show it, before the click returns.
        QCOMPARE(p.page->state()->text(), QStringLiteral("Checking the latest release…"));
        QVERIFY(!p.page->checkButton()->isEnabled());
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        f.server.releaseAll();
        QVERIFY(spinUntil([&] { return !f.updater->busy(); }));
        QVERIFY(p.page->checkButton()->isEnabled());
    }

    // Twelve notes test the order and the bullet text. The row with none removes the key
    // altogether, so the page has to cope with a missing value and not just an empty array.
    void releaseNotes_data()
    {
        QTest::addColumn<int>("notes");
        QTest::newRow("twelve") << 12;
        QTest::newRow("none") << 0;
    }

    void releaseNotes()
    {
        QFETCH(int, notes);
        UpdateFixture f;
        Page p(f.updater.get(), true);
        QJsonObject release = f.release();
        QJsonArray list;
        for (int i = 0; i < notes; ++i)
            list.append(QStringLiteral("Note %1").arg(i + 1));
        if (notes)
            release[QStringLiteral("notes")] = list;
        else
            release.remove(QStringLiteral("notes"));
        release[QStringLiteral("notice")] = QStringLiteral("Restart after installing.");
        QVERIFY(f.startWithRelease(release));
        QCOMPARE(p.page->headline()->text(), QStringLiteral("A fresh Dez is ready"));
        QCOMPARE(p.page->releaseTitle()->text(), QStringLiteral("Version 2.4.0 · build 41"));
        QCOMPARE(p.page->noteLines().size(), notes);
        if (notes) {
            QCOMPARE(p.page->noteLines().first()->text(), QStringLiteral("• Note 1"));
            QCOMPARE(p.page->noteLines().last()->text(), QStringLiteral("• Note 12"));
        }
        QCOMPARE(p.page->notice()->text(), QStringLiteral("Restart after installing."));
        QVERIFY(!p.page->state()->isVisible());
        QCOMPARE(p.page->installButton()->text(), QStringLiteral("Download update"));
        QVERIFY(!p.page->titleBar());
    }

    // Goes through the install twice. The first round downloads and is put off with "Later"; the
    // second opens the installer already on disk, which the single GET at the end proves.
    void installAsksThenOpens()
    {
        UpdateFixture f;
        Page p(f.updater.get());
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream"));
        QStringList texts;
        bool movedWhileVerifying = false;
        // Samples the page on each change, since the downloading and verifying states are gone by
        // the time the question shows. isVisibleTo() asks about the label relative to the page,
        // whether or not the window itself is on screen.
        connect(f.updater.get(), &AppUpdater::changed, this, [&] {
            if (p.page->progressText()->isVisibleTo(p.page))
                texts.append(p.page->progressText()->text());
            if (f.updater->status() == UpdateStatus::verifying)
                movedWhileVerifying = p.page->progressBar()->moving() && !p.page->installButton()->isEnabled();
        });
        p.page->installButton()->click();
        QVERIFY(answer(p.page, QStringLiteral("Later")));
        QVERIFY(f.launched.isEmpty());
        // Looks for single entries rather than the full list, as the number of progress steps in
        // between is not fixed.
        QVERIFY(texts.contains(QStringLiteral("Downloading 0%")));
        QVERIFY(texts.contains(QStringLiteral("Verifying download…")));
        QVERIFY(movedWhileVerifying);
        QVERIFY(!p.page->progressBar()->isVisible());
        QCOMPARE(p.page->installButton()->text(), QStringLiteral("Open verified installer"));
        // The answered box can still be read, because deleteLater() takes effect in the event loop
        // and nothing has run it since the click. The 42 characters end with the first letter of
        // the second sentence.
        QCOMPARE(p.page->question()->text().left(42), QStringLiteral("The download passed its integrity check. T"));

        p.page->installButton()->click();
        QVERIFY(answer(p.page, QStringLiteral("Open installer")));
        QVERIFY(spinUntil([&] { return f.launched.size() == 1; }));
        QCOMPARE(f.server.count(QStringLiteral("GET"), kInstallerPath), 1);
        QVERIFY(p.page->message()->text().isEmpty());
    }

    void installerThatWillNotOpenIsReported()
    {
        UpdateFixture f;
        Page p(f.updater.get());
        QVERIFY(f.startWithRelease());
        f.serveInstaller(DoubleReply::text(f.installer, 200, "application/octet-stream"));
        // The launcher refuses but still records the attempt, so launched holds one entry although
        // nothing opened.
        f.launcherOpens = false;
        p.page->installButton()->click();
        QVERIFY(answer(p.page, QStringLiteral("Open installer")));
        QVERIFY(spinUntil([&] { return !p.page->message()->text().isEmpty(); }));
        QCOMPARE(f.launched.size(), 1);
        QVERIFY(p.page->message()->text().startsWith(QStringLiteral("Could not open the update. Retry, or download it from")));
        QCOMPARE(p.page->message()->palette().color(QPalette::WindowText), updates_colours::kError);
        QVERIFY(p.page->message()->isVisible());
    }

    // At 0.5 a bar 200 wide is filled up to x = 100. The samples at 50 and 150 lie well to either
    // side, so the edge itself does not affect the colours.
    void progressBarPaintsItsValue()
    {
        UpdateProgressBar bar;
        bar.resize(200, UpdateProgressBar::kHeight);
        bar.setValue(0.5);
        const QImage half = bar.grab().toImage();
        QCOMPARE(half.pixelColor(50, 2), updates_colours::kAccent);
        QCOMPARE(half.pixelColor(150, 2), updates_colours::kDivider);
        bar.setValue(std::nullopt);
        QVERIFY(bar.moving());
    }

    void failedDownloadFromThePage()
    {
        UpdateFixture f;
        Page p(f.updater.get());
        QVERIFY(f.startWithRelease());
        // Dropping the last byte makes verification fail after a transfer that otherwise succeeds.
        f.serveInstaller(DoubleReply::text(f.installer.chopped(1), 200, "application/octet-stream"));
        p.page->installButton()->click();
        QVERIFY(spinUntil([&] { return f.updater->status() == UpdateStatus::error; }));
        // Retries the comparison, because the message may reach the page later than the status
        // changes.
        QTRY_COMPARE(p.page->message()->text(),
                     QStringLiteral("The update could not be verified. Nothing was installed. Retry the download."));
        // The failure ends install() before the question is created, so there is nothing to answer
        // and nothing to launch.
        QVERIFY(!p.page->question());
        QVERIFY(f.launched.isEmpty());
    }
};

DEZ_TEST_MAIN(UpdatesPageTest)
#include "updates_page_test.moc"
