/*
 * Drives the page against a server double and compares what it shows with the requests the double
 * has logged. PageFixture opens a page and waits for its first read; the tests then fill in the
 * form, click the buttons or run the coroutines directly. To reach failures and late answers, they
 * replace a route or hold a reply back. The validation rules are tested apart from the page, on
 * DeletionRecord::checked() itself.
 */
#include "kelvaro_workspace/ui/social/account_deletion_page.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/ui/kit/dez_fonts.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "testing/routes/account_deletion_routes.h"
#include "testing/routes/store_routes.h"
#include "testing/run_task.h"
#include "testing/test_main.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dez;
using namespace dez::testing;
using namespace Qt::StringLiterals;

namespace {

const QString kPath = QStringLiteral("/api/account/deletion");
// A well-formed id of 36 characters; the refused ids below are made from it by cutting off or
// replacing its last character.
const QString kId = QStringLiteral("3f2b9c1e-8d4a-4b6f-9e21-7a5c0d3e4f10");

// A page over a signed-in member "m1" with the deletion queue on the server double.
struct PageFixture {
    // The order of the members matters: the routes are built on f.server and the page works on f's
    // store, so f has to be built first and destroyed last.
    StoreFixture f;
    AccountDeletionRoutes routes{f.server, QStringLiteral("m1"), QStringLiteral("m1@example.com")};
    std::unique_ptr<AccountDeletionPage> page;

    // With false the page opens over the preview workspace, where load() and submit() return
    // without a request.
    explicit PageFixture(bool signedIn = true)
    {
        if (signedIn)
            f.signIn();
        else
            f.store->startPreview();
        // The page's constructor starts the first read, so a test may look at the record only
        // after settle().
        page = std::make_unique<AccountDeletionPage>(f.store.get());
        settle();
    }
    void settle() const
    {
        // Runs the event loop until the read or filing has ended, and records a failure if that
        // takes too long.
        QTRY_VERIFY(!page->busy());
    }
    template<typename T>
    T *find(const char *name) const
    {
        return page->findChild<T *>(QLatin1StringView(name));
    }
    QString text(const char *name) const { return find<DezText>(name)->text(); }
    // The page is not put on screen, so isVisible() would be false throughout. isVisibleTo() tells
    // whether the widget would appear if the page did.
    bool shown(const char *name) const { return find<QWidget>(name)->isVisibleTo(page.get()); }
    void type(const QString &word, bool ticked) const
    {
        find<QLineEdit>("deletion-confirm")->setText(word);
        find<QCheckBox>("deletion-box")->setChecked(ticked);
    }
    // The log for this path also holds the reads made by load(), so the method is filtered.
    QList<QJsonObject> posted() const
    {
        QList<QJsonObject> bodies;
        for (const LoggedRequest &r : f.server.requests(kPath))
            if (r.method == u"POST")
                bodies << r.json();
        return bodies;
    }
};

// A complete answer that checked() accepts for "m1" with a null or valid request. Tests spoil one
// part of it at a time, so that a refusal has a single cause.
QJsonObject record(const QJsonValue &request, const QString &owner = QStringLiteral("m1"))
{
    return QJsonObject{{u"ownerId"_s, owner}, {u"email"_s, u"m1@example.com"_s}, {u"manual"_s, true},
                       {u"targetDays"_s, 30}, {u"request"_s, request}};
}

QJsonObject filed(const QString &id, const QString &status)
{
    return QJsonObject{{u"id"_s, id}, {u"status"_s, status}, {u"reviewBy"_s, 1767225600000LL}};
}

} // namespace

class AccountDeletionPageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QVERIFY(loadDezFonts().isEmpty()); }

    void recordRules_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<bool>("accepted");
        QJsonObject notManual = record(QJsonValue::Null);
        // Removed, not set to false, to show that a missing key is refused too.
        notManual.remove(u"manual"_s);
        QJsonObject fractionalDays = record(QJsonValue::Null);
        fractionalDays.insert(u"targetDays"_s, 30.5);
        QJsonObject noEmail = record(QJsonValue::Null);
        noEmail.insert(u"email"_s, 7);
        QJsonObject textReviewBy = filed(kId, u"requested"_s);
        textReviewBy.insert(u"reviewBy"_s, u"soon"_s);
        QTest::newRow("no request yet") << record(QJsonValue::Null) << true;
        QTest::newRow("requested") << record(filed(kId, u"requested"_s)) << true;
        // The id pattern takes hex digits in both cases.
        QTest::newRow("capital hex id") << record(filed(kId.toUpper(), u"reviewing"_s)) << true;
        QTest::newRow("35-character id") << record(filed(kId.left(35), u"requested"_s)) << false;
        // Still 36 characters long, so it is the letter g, not a hex digit, that gets it refused.
        QTest::newRow("id with other characters") << record(filed(kId.left(35) + u'g', u"requested"_s)) << false;
        QTest::newRow("other status") << record(filed(kId, u"completed"_s)) << false;
        QTest::newRow("reviewBy not a number") << record(textReviewBy) << false;
        QTest::newRow("request not an object") << record(QJsonValue(u"pending"_s)) << false;
        QTest::newRow("another member") << record(QJsonValue::Null, u"m2"_s) << false;
        QTest::newRow("not manual") << notManual << false;
        QTest::newRow("fractional targetDays") << fractionalDays << false;
        QTest::newRow("email not a text") << noEmail << false;
    }
    void recordRules()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(bool, accepted);
        bool passed = true;
        try {
            DeletionRecord::checked(answer, u"m1"_s);
        } catch (const FormatError &) {
            // Only FormatError counts as a refusal; another exception would escape and fail the
            // test.
            passed = false;
        }
        QCOMPARE(passed, accepted);
    }

    void onlyTheExactWordAndTheTickEnableTheRequest_data()
    {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("lower case") << u"delete"_s << true << false;
        QTest::newRow("mixed case") << u"Delete"_s << true << false;
        // Seven characters, which the field's limit cuts to " DELET".
        QTest::newRow("leading blank") << u" DELETE"_s << true << false;
        QTest::newRow("not ticked") << u"DELETE"_s << false << false;
        QTest::newRow("exact and ticked") << u"DELETE"_s << true << true;
    }
    void onlyTheExactWordAndTheTickEnableTheRequest()
    {
        QFETCH(QString, word);
        QFETCH(bool, ticked);
        QFETCH(bool, enabled);
        PageFixture p;
        QCOMPARE(p.text("deletion-account"), u"Account: m1@example.com"_s);
        QVERIFY(p.shown("deletion-confirm"));
        QVERIFY(!p.shown("deletion-receipt"));
        p.type(word, ticked);
        QCOMPARE(p.find<QPushButton>("deletion-submit")->isEnabled(), enabled);
        // The button is the only way in: submit() itself keeps to the same rule.
        runTask(p.page->submit());
        QCOMPARE(p.posted().size(), enabled ? 1 : 0);
    }

    void filingShowsTheReceipt()
    {
        PageFixture p;
        p.type(u"DELETE"_s, true);
        // The click runs submit() up to its first await, by which time the page is busy, so
        // settle() cannot pass before the filing has begun.
        QTest::mouseClick(p.find<QPushButton>("deletion-submit"), Qt::LeftButton);
        p.settle();
        const QList<QJsonObject> sent = p.posted();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first(), (QJsonObject{{u"action"_s, u"request"_s}, {u"ownerId"_s, u"m1"_s},
                                            {u"requestId"_s, p.page->requestId()}, {u"confirm"_s, true},
                                            {u"acknowledgement"_s, u"DELETE"_s}}));
        QVERIFY(p.shown("deletion-receipt"));
        QCOMPARE(p.text("deletion-receipt-title"), u"Deletion request saved"_s);
        // The double files the request under the id the page sent, so the reference shown equals
        // requestId().
        QCOMPARE(p.find<QLabel>("deletion-reference")->text(), u"Reference: "_s + p.page->requestId());
        // 7 * 3600 seconds is Cambodia's offset from UTC. The expected date is worked out with Qt
        // alone, independently of the helper the page uses.
        const QDateTime reviewBy = QDateTime::fromMSecsSinceEpoch(p.routes.request->value(u"reviewBy"_s).toInteger(),
                                                                  QTimeZone(7 * 3600));
        QCOMPARE(p.text("deletion-target"), u"Target: "_s + reviewBy.toString(u"yyyy-MM-dd"_s));
        QVERIFY(!p.shown("deletion-confirm"));
        // Hiding the form is not enough: its inputs are emptied as well, so no old confirmation
        // remains in them.
        QVERIFY(p.find<QLineEdit>("deletion-confirm")->text().isEmpty());
        QVERIFY(!p.find<QCheckBox>("deletion-box")->isChecked());

        // A request under review reads so after a refresh.
        p.routes.request->insert(u"status"_s, u"reviewing"_s);
        QTest::mouseClick(p.find<QPushButton>("deletion-refresh"), Qt::LeftButton);
        p.settle();
        QCOMPARE(p.text("deletion-receipt-title"), u"Deletion request under review"_s);

        // Another opening is another request.
        AccountDeletionPage other(p.f.store.get());
        // The second page goes out of scope while its first read may still be pending, which the
        // QPointer in runLoad() allows for.
        QVERIFY(other.requestId() != p.page->requestId());
    }

    void anUnconfirmedFilingSendsTheSameIdAgainAfterARefresh_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("server failure") << 500 << QJsonObject{{u"error"_s, u"Busy"_s}};
        // A valid record, so checked() lets it through and runSubmit() itself has to refuse it for
        // lack of a request.
        QTest::newRow("answer without a request") << 200 << record(QJsonValue::Null);
        // Well formed but owned by "m2", so this one fails inside checked().
        QTest::newRow("answer of another member") << 200 << record(filed(kId, u"requested"_s), u"m2"_s);
    }
    void anUnconfirmedFilingSendsTheSameIdAgainAfterARefresh()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        PageFixture p;
        // Replaces the answer to one POST; the next goes to the fixture's own routes again, which
        // lets the second submission succeed.
        p.f.server.routeOnce(u"POST"_s, kPath, DoubleReply::json(answer, status));
        p.type(u"DELETE"_s, true);
        runTask(p.page->submit());
        QCOMPARE(p.page->error(), AccountDeletionPage::kUnconfirmed);
        QCOMPARE(p.text("deletion-error"), AccountDeletionPage::kUnconfirmed);
        QVERIFY(!p.page->record());
        QVERIFY(!p.shown("deletion-confirm"));
        QVERIFY(!p.shown("deletion-receipt"));
        QCOMPARE(p.posted().size(), 1); // no retry of its own

        // The failed filing dropped the record, and submit() does nothing without one, so a read
        // has to come first.
        runTask(p.page->load());
        QVERIFY(p.page->error().isEmpty());
        p.type(u"DELETE"_s, true);
        runTask(p.page->submit());
        const QList<QJsonObject> sent = p.posted();
        QCOMPARE(sent.size(), 2);
        // The same page sends the same id, which is how the server can tell a repeat from a new
        // request.
        QCOMPARE(sent.at(1).value(u"requestId"_s), sent.at(0).value(u"requestId"_s));
        QVERIFY(p.shown("deletion-receipt"));
        QCOMPARE(p.routes.filed, 1);
    }

    void anUnreadableRecordIsUnavailable_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QJsonObject>("answer");
        QTest::newRow("server failure") << 503 << QJsonObject();
        // Lacks the "manual" key and is otherwise acceptable.
        QTest::newRow("not manual") << 200 << QJsonObject{{u"ownerId"_s, u"m1"_s}, {u"email"_s, u"a@b.c"_s},
                                                          {u"targetDays"_s, 30}, {u"request"_s, QJsonValue::Null}};
        QTest::newRow("malformed request") << 200 << record(filed(kId.left(35), u"requested"_s));
    }
    void anUnreadableRecordIsUnavailable()
    {
        QFETCH(int, status);
        QFETCH(QJsonObject, answer);
        // Built without PageFixture, because the first read starts in the page's constructor and
        // the spoiled route has to be in place before that.
        StoreFixture f;
        f.signIn();
        f.server.route(u"GET"_s, kPath, DoubleReply::json(answer, status));
        AccountDeletionPage page(f.store.get());
        QTRY_VERIFY(!page.busy());
        QCOMPARE(page.error(), AccountDeletionPage::kUnavailable);
        QVERIFY(!page.record());
        QVERIFY(!page.findChild<QWidget *>(u"deletion-confirm"_s)->isVisibleTo(&page));
        QVERIFY(!page.findChild<QWidget *>(u"deletion-account"_s)->isVisibleTo(&page));
        // On this page a new read is the way out of the error, so its button must stay usable.
        QVERIFY(page.findChild<QPushButton *>(u"deletion-refresh"_s)->isEnabled());
    }

    void theSampleWorkspaceReadsAndFilesNothing()
    {
        PageFixture p(false);
        runTask(p.page->load());
        // The form is hidden but its widgets exist, so they can be filled. With the word and the
        // tick in place, submit() still has to send nothing.
        p.type(u"DELETE"_s, true);
        runTask(p.page->submit());
        QVERIFY(p.f.server.requests(kPath).isEmpty());
        QVERIFY(!p.page->record());
        QVERIFY(!p.shown("deletion-confirm"));
        QVERIFY(p.find<QPushButton>("deletion-refresh")->isVisibleTo(p.page.get()));
    }

    void nothingIsAppliedAfterTheMemberChanged()
    {
        PageFixture p;
        // The held answer is a valid filing for "m1", so the change of member is the one reason
        // left for not applying it.
        p.f.server.routeOnce(u"POST"_s, kPath, DoubleReply::json(record(filed(kId, u"requested"_s))).held());
        p.type(u"DELETE"_s, true);
        RunningTask filing(p.page->submit());
        // Waits until the POST has reached the double, so that the sign-in below happens while
        // runSubmit() is suspended at its await.
        QTRY_COMPARE(p.f.server.heldCount(), 1);
        p.f.store->signIn(QJsonObject{{u"id"_s, u"m2"_s}});
        p.f.server.releaseAll();
        QVERIFY(filing.finish());
        QVERIFY(!p.page->record()->request); // the old record stays, the answer is not taken
        QVERIFY(p.page->error().isEmpty());
        QVERIFY(!p.page->current());
        runTask(p.page->load());
        QCOMPARE(p.f.server.requests(kPath).size(), 2); // the first read and the filing only
    }
};

DEZ_TEST_MAIN(AccountDeletionPageTest)
#include "account_deletion_page_test.moc"
