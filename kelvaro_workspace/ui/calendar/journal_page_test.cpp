/*
 * Runs a JournalPage in a page stack against a test server and judges it by card titles, logged
 * requests and stack depth. Depth 1 is the page alone and depth 2 the page with the editor over
 * it. Replies arrive through the event loop, so what depends on them is polled with the QTRY
 * macros.
 */
#include "kelvaro_workspace/ui/calendar/journal_page.h"

#include "kelvaro_workspace/ui/calendar/journal_editor.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/pull_refresh.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"
#include "testing/routes/journal_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {
// The order of the members matters: the routes need the server in f, and members are destroyed in
// reverse, so the stack goes before the routes and the store.
struct PageFixture {
    StoreFixture f;
    JournalRoutes journal{f.server};
    DezPageStack stack;
    JournalPage *page = nullptr;

    explicit PageFixture(QList<QJsonObject> entries)
    {
        // The entries are in place before stack.show(), because showing the page starts its first
        // read.
        journal.setEntries(std::move(entries));
        f.signIn(QStringLiteral("acc-1"));
        page = new JournalPage(f.store.get());
        stack.setRoot(page);
        stack.resize(1100, 900);
        stack.show();
    }
    // Finds the editor whether it is the top page itself or sits somewhere inside it; null when it
    // is neither.
    JournalEditor *editor() const { return qobject_cast<JournalEditor *>(stack.topPage()) ? qobject_cast<JournalEditor *>(stack.topPage())
                                                                                          : stack.topPage()->findChild<JournalEditor *>(); }
};
} // namespace

class JournalPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void listsTheReflectionsAndEditsOneReadAfresh()
    {
        QList<QJsonObject> entries = demoJournalEntries(QStringLiteral("acc-1"), 0);
        // The archived copy has its own id and symbol, so a failed filter would show up as a third
        // title, GBPUSD.
        QJsonObject archived = entries.constFirst();
        archived.insert(QStringLiteral("id"), QStringLiteral("old"));
        archived.insert(QStringLiteral("symbol"), QStringLiteral("GBPUSD"));
        archived.insert(QStringLiteral("archived"), true);
        entries.append(archived);
        PageFixture x(entries);
        QTRY_COMPARE(x.page->cardTitles(), (QStringList{QStringLiteral("XAUUSD"), QStringLiteral("EURUSD")}));
        QTRY_VERIFY(x.f.sent(QStringLiteral("/api/billing")) >= 1); // the account choices of the editor

        // Another session changed the entry: the editor opens with what the server holds now.
        QList<QJsonObject> now = x.journal.entries();
        // Only the server learns of the new note. The task below gets the old copy, so this text
        // can reach the editor only through a fresh read.
        now[0].insert(QStringLiteral("note"), QStringLiteral("Edited elsewhere."));
        x.journal.setEntries(now);
        RunningTask editing(x.page->editJournal(entries.constFirst()));
        QTRY_COMPARE(x.stack.depth(), 2);
        QVERIFY(x.editor());
        QCOMPARE(x.editor()->noteField()->toPlainText(), QStringLiteral("Edited elsewhere."));
        const LoggedRequest read = x.f.server.requests(QStringLiteral("/api/journal")).constLast();
        QCOMPARE(read.query.queryItemValue(QStringLiteral("id")), QStringLiteral("demo-reflection-gold"));
        // Closing the editor is what lets the waiting task finish.
        x.stack.pop();
        QVERIFY(editing.finish());
    }

    // A pull-down refresh reads the journal again.
    void aPullReadsTheJournalAgain()
    {
        PageFixture x(demoJournalEntries(QStringLiteral("acc-1"), 0));
        QTRY_COMPARE(x.page->cardTitles().size(), 2);
        // Counted once both cards are up, so the page's first read is not taken for the one the
        // pull causes.
        const int reads = x.f.sent(QStringLiteral("/api/journal"));
        auto *pull = x.page->findChild<PullRefresh *>();
        QVERIFY(pull);
        QSignalSpy finished(pull, &PullRefresh::finished);
        pull->trigger();
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(x.f.sent(QStringLiteral("/api/journal")) > reads);
    }

    void aFailedReadOpensNothing()
    {
        PageFixture x(demoJournalEntries(QStringLiteral("acc-1"), 0));
        QTRY_COMPARE(x.page->cardTitles().size(), 2);
        // The failure is bound to one id in the query, so it meets the read of that single entry
        // and not the read of the whole list.
        x.f.server.route(QStringLiteral("GET"), QStringLiteral("/api/journal"),
                         DoubleReply::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("The journal is resting.")}}, 503),
                         QUrlQuery{{QStringLiteral("id"), QStringLiteral("demo-reflection-euro")}});
        runTask(x.page->editJournal(x.journal.entries().at(1)));
        QCOMPARE(x.stack.depth(), 1);
        // Checked straight after the task, well within the 4 seconds the notice stays up.
        QVERIFY(!x.page->notice().isEmpty());
    }

    void aFirstReflection()
    {
        PageFixture x({});
        QPushButton *write = nullptr;
        // The assignment sits inside the polled condition, so the pointer is looked up anew on
        // each try until the button exists.
        QTRY_VERIFY((write = x.page->findChild<QPushButton *>(QStringLiteral("journal-write"))));
        write->click();
        QTRY_COMPARE(x.stack.depth(), 2);
        JournalEditor *editor = x.editor();
        QVERIFY(editor);
        editor->noteField()->setPlainText(QStringLiteral("First lesson."));
        editor->saveButton()->click();
        QTRY_COMPARE(x.stack.depth(), 1); // saved and closed
        // No symbol was entered, so the card falls back to "Reflection". The test asks for no
        // reload: the page has to pick up the saved entry by itself.
        QTRY_COMPARE(x.page->cardTitles(), QStringList{QStringLiteral("Reflection")});
    }
};

DEZ_TEST_MAIN(JournalPageTest)
#include "journal_page_test.moc"
