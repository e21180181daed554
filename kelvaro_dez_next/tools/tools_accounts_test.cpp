/*
 * Tests the accounts page at two levels. Table-driven tests feed plain JSON to the static
 * functions that decide which actions and how many slots are offered, with no page or server
 * involved. The other tests build a fixture of test routes on one server, open a real page against
 * it and drive its buttons and fields. They then judge the result by what the page shows and by
 * the requests the server logged. Network answers arrive through the event loop, so these tests
 * poll for a state before they look up a widget or compare a request.
 */
#include "kelvaro_dez_next/tools/native_tools.h"

#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/routes/trading_accounts_routes.h"
#include "testing/routes/workspace_host_routes.h"
#include "testing/test_main.h"

#include <QDialog>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWait = 60000; // only ends a wait that would never succeed
// The fixture uses this one id for the seeded account, its slot and the sign-in, so the card, slot
// and request checks all refer to the same account.
const QString kUuid = u"5b0e4c2a-7d1f-4e8a-9c3b-2f6d8a1e4b70"_s;

QJsonObject approvedAccount(const QString &id)
{
    return QJsonObject{{u"id"_s, id}, {u"login"_s, u"81234567"_s}, {u"server"_s, u"Exness-MT5Real8"_s}, {u"status"_s, u"approved"_s}};
}

// Counts the widgets placed in a widget after it was made.
class ChildWidgetCounter : public QObject {
public:
    // The counter writes through the caller's pointer, so the int must outlive this object.
    // Children that the watched widget already has are not counted.
    ChildWidgetCounter(QWidget *watched, int *count)
        : m_count(count)
    {
        watched->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // ChildAdded is also sent for children that are not widgets, such as layouts and timers;
        // the type check leaves those out.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent *>(event)->child()->isWidgetType())
            ++*m_count;
        // Returning false lets the watched widget still handle the event itself.
        return false;
    }

private:
    int *m_count;
};

// Member order matters: the routes are built from the server in the store fixture and from each
// other, so that fixture comes first. Destruction runs in reverse, so the window and its page go
// before the store the page points to.
struct AccountsFixture {
    StoreFixture f;
    AccountRoutes accounts{f.server, u"m1"_s};
    WorkspaceHostRoutes host{f.server, accounts};
    TradingAccountsRoutes routes{f.server, accounts, host};
    std::unique_ptr<QWidget> window;
    QPointer<NativeTools> page;

    AccountsFixture()
    {
        accounts.addAccount(kUuid, u"81234567"_s, u"Exness-MT5Real8"_s);
        host.billingExtras.insert(u"slots"_s, QJsonArray{QJsonObject{{u"account_id"_s, kUuid}, {u"kind"_s, u"included"_s}}});
    }
    // Kept apart from the constructor so that a test can change what the routes answer before the
    // page sends its first reads. The window owns the page, and the QPointer turns null once the
    // page is deleted.
    void open()
    {
        f.store->signIn(QJsonObject{{u"id"_s, u"m1"_s}, {u"status"_s, u"approved"_s}}, kUuid);
        window = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window.get());
        page = new NativeTools(f.store.get(), u"Trading Accounts"_s, u"/app/accounts"_s, {}, window.get());
        column->addWidget(page);
        window->resize(1200, 900);
        window->show();
    }
    // Returns the first button of that name not hidden within the page, or null if there is none.
    // That makes it usable as a polling condition, but a test must wait for the button before
    // calling through the result.
    QPushButton *button(const QString &name) const
    {
        for (QPushButton *b : page->findChildren<QPushButton *>(name))
            if (b->isVisibleTo(page))
                return b;
        return nullptr;
    }
    // A dialog that was closed but still exists counts as none, so the same call can wait both for
    // opening and for closing.
    QDialog *confirmation() const
    {
        QDialog *dialog = window->findChild<QDialog *>(u"confirmAction"_s);
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    // Keeps the bodies of the POSTs only, in the order the server lists them, so reads of the same
    // path do not disturb the comparisons.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> out;
        for (const LoggedRequest &r : f.server.requests(u"/api/accounts"_s))
            if (r.method == u"POST"_s)
                out << r.json();
        return out;
    }
};

} // namespace

// Every test that opens a page makes its own fixture, so no account, request or notice carries
// over from one test to the next.
class ToolsAccountsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    // Which of release and removal an approved account is offered.
    void releaseAndRemovalFollowTheSlotAndTheServer_data()
    {
        // An empty kind means the account gets no slot row, and a false summary means the slots
        // answer lists no accounts.
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QJsonValue>("observer");
        QTest::addColumn<bool>("working");
        QTest::addColumn<bool>("summary");
        QTest::addColumn<bool>("release");
        QTest::addColumn<bool>("remove");
        const QJsonValue absent;
        QTest::newRow("active observer") << kUuid << u"included"_s << QJsonValue(u"active"_s) << false << true << false << true;
        QTest::newRow("no observer") << kUuid << u"included"_s << absent << false << true << true << false;
        QTest::newRow("suspended") << kUuid << u"included"_s << QJsonValue(u"suspended"_s) << false << true << true << false;
        QTest::newRow("released") << kUuid << u"included"_s << QJsonValue(u"released"_s) << false << true << false << false;
        // Differs from the first row only in the working flag, which is enough to turn removal
        // from offered to refused.
        QTest::newRow("working") << kUuid << u"included"_s << QJsonValue(u"active"_s) << true << true << false << false;
        QTest::newRow("an extra slot") << kUuid << u"extra"_s << QJsonValue(u"active"_s) << false << true << false << false;
        QTest::newRow("no slot") << kUuid << QString() << QJsonValue(u"active"_s) << false << true << false << false;
        QTest::newRow("no summary row") << kUuid << u"included"_s << QJsonValue(u"active"_s) << false << false << false << false;
        // The removal names the account to the request gate, which passes only these id forms.
        QTest::newRow("an id the gate refuses") << u"acc-1"_s << u"included"_s << QJsonValue(u"active"_s) << false << true
                                                << false << false;
        QTest::newRow("a primary id") << u"primary-81234567"_s << u"included"_s << QJsonValue(u"active"_s) << false << true
                                      << false << true;
    }
    void releaseAndRemovalFollowTheSlotAndTheServer()
    {
        QFETCH(QString, id);
        QFETCH(QString, kind);
        QFETCH(QJsonValue, observer);
        QFETCH(bool, working);
        QFETCH(bool, summary);
        QFETCH(bool, release);
        QFETCH(bool, remove);
        const QJsonObject account = approvedAccount(id);
        QJsonArray slotRows;
        if (!kind.isEmpty())
            slotRows.append(QJsonObject{{u"account_id"_s, id}, {u"kind"_s, kind}});
        const QJsonObject billing{{u"accounts"_s, QJsonArray{account}}, {u"slots"_s, slotRows}};
        QJsonObject row{{u"id"_s, id}, {u"working"_s, working}};
        if (!observer.isUndefined())
            row.insert(u"observer_state"_s, observer);
        const QJsonObject slots{{u"accounts"_s, summary ? QJsonArray{row} : QJsonArray()}};
        QCOMPARE(NativeTools::canReleaseSlot(account, billing, slots), release);
        QCOMPARE(NativeTools::canRemoveAccount(account, billing, slots), remove);
        // Only the status of the passed account changes here. In the suspended row, for instance,
        // release is expected for the approved account and must be refused for the pending one,
        // with the same billing and slots.
        QJsonObject pending = account;
        pending.insert(u"status"_s, u"pending"_s);
        QVERIFY(!NativeTools::canReleaseSlot(pending, billing, slots));
        QVERIFY(!NativeTools::canRemoveAccount(pending, billing, slots));
    }

    void availableSlotsStayWithinZeroAndAHundred_data()
    {
        QTest::addColumn<QJsonObject>("slots");
        QTest::addColumn<int>("available");
        QTest::newRow("two of three") << QJsonObject{{u"capacity"_s, 3}, {u"occupied"_s, 1}} << 2;
        // 2 - 5 gives -3, which must come out as 0.
        QTest::newRow("over capacity") << QJsonObject{{u"capacity"_s, 2}, {u"occupied"_s, 5}} << 0;
        // 250 - 1 gives 249, which is capped at 100.
        QTest::newRow("above a hundred") << QJsonObject{{u"capacity"_s, 250}, {u"occupied"_s, 1}} << 100;
        // Fractions are cut, not rounded: rounding would give 4 - 1 = 3, or 2.7 rounded up to 3,
        // where 2 is expected.
        QTest::newRow("fractions") << QJsonObject{{u"capacity"_s, 3.9}, {u"occupied"_s, 1.2}} << 2;
        QTest::newRow("missing") << QJsonObject{} << 0;
    }
    void availableSlotsStayWithinZeroAndAHundred()
    {
        QFETCH(QJsonObject, slots);
        QFETCH(int, available);
        QCOMPARE(NativeTools::availableSlots(slots), available);
    }

    // The page's own read and the account-slots read go out together and the page is built once
    // with both answers, not once for each of them.
    void theFirstAnswersBuildThePageOnce()
    {
        AccountsFixture t;
        t.open();
        int builds = 0;
        // Installed after the page is constructed, so widgets made by its constructor are not
        // counted. The int is declared first and therefore outlives the counter.
        ChildWidgetCounter counter(t.page, &builds); // each build places one new body in the page
        QTRY_VERIFY_WITH_TIMEOUT(t.page->statusTimer().isActive(), kWait); // both reads answered
        // Delivers events that are still queued, so that work already posted to the page is done
        // before the builds are counted.
        QCoreApplication::sendPostedEvents();
        QVERIFY(t.page->findChild<QWidget *>(u"account-card-"_s + kUuid));
        QCOMPARE(t.f.server.count(u"GET"_s, u"/api/accounts/summary"_s), 1);
        QCOMPARE(builds, 1);
    }

    // Releasing asks first; a declined confirmation sends nothing, a confirmed one sends the
    // release once, says so in the notice and a snack bar, and reads the views again.
    void aReleaseIsConfirmedSentAndTold()
    {
        AccountsFixture t;
        // Must be set before open(), as the page's first reads already fetch the summary.
        t.routes.summaryExtras.insert(kUuid, QJsonObject{{u"working"_s, false}});
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.button(u"account-release"_s), kWait);
        QVERIFY(!t.button(u"account-remove"_s));
        // The click has to return while the dialog is open, because the test itself then finds and
        // answers the dialog.
        t.button(u"account-release"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.confirmation(), kWait);
        QTest::mouseClick(t.confirmation()->findChild<QPushButton *>(u"confirmCancel"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!t.confirmation(), kWait);
        QVERIFY(t.f.laterReadAnswered()); // a release sent on cancelling has arrived
        QVERIFY(t.posts().isEmpty());
        QVERIFY(t.page->notice().isEmpty());

        // Taken before the release, so that the later comparison proves a further summary read and
        // not just the first one.
        const int slotReads = t.f.server.count(u"GET"_s, u"/api/accounts/summary"_s);
        // The button is looked up again instead of being kept from before, since a new build of
        // the page may have replaced it.
        t.button(u"account-release"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.confirmation(), kWait);
        QCOMPARE(t.confirmation()->findChild<QPushButton *>(u"confirmButton"_s)->text(), u"Release slot"_s);
        QTest::mouseClick(t.confirmation()->findChild<QPushButton *>(u"confirmButton"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(t.page->notice(), u"Slot released. Account #81234567 stays approved."_s, kWait);
        // Comparing the whole list also fails if the release was sent twice, or if the cancelled
        // attempt sent one.
        QCOMPARE(t.posts(), (QList<QJsonObject>{QJsonObject{{u"action"_s, u"release"_s}, {u"id"_s, kUuid}}}));
        QVERIFY(t.page->snackBar() && t.page->snackBar()->showing());
        QCOMPARE(t.page->snackBar()->text(), t.page->notice());
        QVERIFY(t.f.server.count(u"GET"_s, u"/api/accounts/summary"_s) > slotReads);
        // The slot is gone: the account now offers its activation instead.
        QTRY_VERIFY_WITH_TIMEOUT(!t.button(u"account-release"_s), kWait);
    }

    // "Submit for approval" needs an account number and a listed server of the chosen broker;
    // the form stays open and keeps its contents after a submission.
    void anAccountIsSubmittedWithAListedServer()
    {
        AccountsFixture t;
        t.open();
        QTRY_VERIFY_WITH_TIMEOUT(t.button(u"accounts-form-toggle"_s), kWait);
        QCOMPARE(t.button(u"accounts-form-toggle"_s)->text(), u"Add account"_s);
        t.button(u"accounts-form-toggle"_s)->click();
        QTRY_VERIFY_WITH_TIMEOUT(t.button(u"account-submit"_s), kWait);
        QCOMPARE(t.button(u"accounts-form-toggle"_s)->text(), u"Close account form"_s);
        QLineEdit *login = t.page->loginField();
        QVERIFY(!t.button(u"account-submit"_s)->isEnabled());
        // The spaces are deliberate: the number must be accepted with them here and arrive in the
        // request without them.
        login->setText(u" 7730118 "_s);
        t.page->serverPicker()->setText(u"Exness-Unlisted"_s);
        QVERIFY(!t.button(u"account-submit"_s)->isEnabled());
        t.page->serverPicker()->setText(u"Exness-MT5Real8"_s);
        QVERIFY(t.button(u"account-submit"_s)->isEnabled());
        // With a listed server still set, blanks alone must not count as an account number.
        login->setText(u"  "_s);
        QVERIFY(!t.button(u"account-submit"_s)->isEnabled());
        login->setText(u" 7730118 "_s);
        t.page->noteField()->setText(u" from Dara "_s);
        t.button(u"account-submit"_s)->click();
        QTRY_COMPARE_WITH_TIMEOUT(t.posts().size(), 1, kWait);
        QCOMPARE(t.posts().constFirst(), (QJsonObject{{u"action"_s, u"request"_s}, {u"broker"_s, u"Exness"_s},
                                                      {u"login"_s, u"7730118"_s}, {u"server"_s, u"Exness-MT5Real8"_s},
                                                      {u"note"_s, u"from Dara"_s}}));
        // The request is logged before the page has finished with its answer, so the form is
        // checked only once the page is idle again.
        QTRY_VERIFY_WITH_TIMEOUT(!t.page->busy(), kWait);
        QVERIFY(t.page->accountFormOpen());
        // The field keeps its spaces: trimming applies to the request, not to what the user typed.
        QCOMPARE(t.page->loginField()->text(), u" 7730118 "_s);
        // The fixture seeds one account, so the last one is the account just submitted. The macro
        // evaluates the whole expression on each try, so the id is read afresh while waiting.
        QTRY_VERIFY_WITH_TIMEOUT(t.page->findChild<QWidget *>(u"account-card-"_s + t.accounts.accounts.constLast().value(u"id").toString()), kWait);
    }
};

// The test class uses Q_OBJECT inside a source file, so the generated moc code is included below
// and has to come after the class definition.
DEZ_TEST_MAIN(ToolsAccountsTest)
#include "tools_accounts_test.moc"
