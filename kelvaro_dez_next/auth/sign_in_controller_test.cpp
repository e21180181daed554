/*
 * Drives the real controller, vault and API client against a local server double, a memory store
 * with switchable faults and a fake clock. init builds that chain anew for each test and data row,
 * and cleanup takes it down from the controller backwards. The controller's notifications are
 * collected in stages and its hooks in events, so tests can check the order of steps as well as
 * the end state. Answers of the server can be held back, which lets a test start a second
 * operation while the first one waits.
 */
#include "kelvaro_dez_next/auth/sign_in_controller.h"

#include "kelvaro_dez_next/auth/dez_transport.h"
#include "kelvaro_dez_next/auth/early_reads.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/dez_session.h"
#include "platform/dez_origin.h"
#include "platform/secure_store.h"
#include "testing/routes/auth_routes.h"
#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/server_double.h"
#include "testing/temp_folders.h"
#include "testing/test_main.h"

#include <QtTest>

#include <coroutine>

using namespace dez;
using namespace dez::testing;

// addColumn and QFETCH carry the stage in a QVariant, which needs this declaration; the macro
// belongs outside any namespace.
Q_DECLARE_METATYPE(dez::AuthStage)

namespace {
// The fake clock starts here, and the expiry tests calculate their waits from it.
const QDateTime kNow(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC);
// Must match the key the controller's vault uses, because saveSession and stored() go to the store
// directly under this key.
const QString kKey = QStringLiteral("kelvaro.native.preview.session.v1");
const QString kEmail = QStringLiteral("dara@example.com");
const QString kPassword = QStringLiteral("correct horse battery");

// These sentences are written out again and not shared with the controller, so a changed wording
// there shows up as a failing test.
const QString kExpired = QStringLiteral("Your session expired. Sign in again.");
const QString kNotCleared = QStringLiteral("Secure storage could not be cleared. Unlock this device and retry sign-out.");
const QString kSavedNotChecked =
    QStringLiteral("Your saved session could not be checked. Reconnect and retry, or sign out on this device.");
const QString kStorageNotOpened = QStringLiteral("Secure sign-in storage could not be opened. Retry after unlocking this device.");
const QString kBadInput = QStringLiteral("Enter a valid email and password. New passwords need 12–128 characters.");
const QString kNotSaved = QStringLiteral("Your sign-in could not be saved securely. Retry after unlocking this device.");

// The memory store, with the ways a real keyring misbehaves: a read that never answers, and
// writes, reads or removals that fail on their own.
class TestStore : public SecureStore {
public:
    MemorySecureStore inner;
    // Reads that begin while this is set stay suspended until release().
    bool holdReads = false;
    bool failReads = false;
    // Kept apart from failRemoves, so a test can let the write of a session fail and still choose
    // whether the clear that follows succeeds.
    bool failWrites = false;
    bool failRemoves = false;

    // The key is taken by value, so it lives in the coroutine frame and survives the suspension.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        if (holdReads)
            co_await Hold{this};
        if (failReads)
            throw SecureStoreError(QStringLiteral("locked"));
        auto reading = inner.read(key);
        co_return co_await std::move(reading);
    }
    QCoro::Task<> write(QString key, QString text) override
    {
        // Throws before the inner store is reached, so an earlier entry stays as it was. The
        // restore test relies on this when it compares the text before and after.
        if (failWrites)
            throw SecureStoreError(QStringLiteral("locked"));
        auto writing = inner.write(key, text);
        co_await std::move(writing);
    }
    QCoro::Task<> remove(QString key) override
    {
        // A failed removal likewise leaves the entry in place, which gives the vault something to
        // hide behind its marker.
        if (failRemoves)
            throw SecureStoreError(QStringLiteral("locked"));
        auto removing = inner.remove(key);
        co_await std::move(removing);
    }
    // Looks at the raw entry and bypasses the vault. After a failed removal it still returns the
    // text, while vault().read() already returns nothing.
    std::optional<QString> stored() const
    {
        const auto found = inner.entries().constFind(kKey);
        return found == inner.entries().constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    void release()
    {
        // Cleared before resuming, so a read that starts from a resumed coroutine goes straight
        // through.
        holdReads = false;
        // The list is emptied first, because a resumed coroutine may add a new handle, and that
        // would invalidate the loop over the vector.
        const auto waiting = std::exchange(m_waiting, {});
        for (auto handle : waiting)
            handle.resume();
    }
    int held() const { return int(m_waiting.size()); }

private:
    // An awaitable that suspends each time and hands its handle to the store. Nothing resumes it
    // except release(), so cleanup calls that while the store still exists.
    struct Hold {
        TestStore *store;
        bool await_ready() const { return false; }
        void await_suspend(std::coroutine_handle<> handle) { store->m_waiting.push_back(handle); }
        void await_resume() const {}
    };
    std::vector<std::coroutine_handle<>> m_waiting;
};

// The last field says whether the e-mail address is verified; signInOutcomes sets it to false for
// its unverified member.
AuthMember dara()
{
    return AuthMember{QStringLiteral("member-1"), kEmail, kPassword, QStringLiteral("Dara"), true};
}
} // namespace

class SignInControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Held through pointers because QtTest runs all test functions on one object: init can replace
    // the whole set, and cleanup can choose the order of destruction.
    std::unique_ptr<TempFolders> folders;
    std::unique_ptr<ServerDouble> server;
    std::unique_ptr<AuthRoutes> auth;
    std::unique_ptr<NetworkHttpClient> net;
    std::unique_ptr<EarlyReads> reads;
    std::unique_ptr<DezTransport> transport;
    std::unique_ptr<DezAuthApi> api;
    std::unique_ptr<TestStore> store;
    // Works on api and store without owning them, so it has to be destroyed before both.
    std::unique_ptr<AuthController> controller;
    QList<AuthStage> stages; // the stage at every notification
    QStringList events;      // hooks and what they saw

    // Tests call this again when they need other limits. The store and the server stay, so the new
    // controller finds what was saved before, and the old one is destroyed along with its expiry
    // timer.
    void makeController(AuthControllerLimits limits = {})
    {
        controller = std::make_unique<AuthController>(*api, *store, limits);
        connect(controller.get(), &AuthController::changed, this, [this] { stages.append(controller->stage()); });
        controller->setOnChecking([this](const AuthSession &session, bool returning) {
            // The number of session requests seen so far is part of the entry: sent=0 proves that
            // the hook ran before the check went out.
            events.append(QStringLiteral("checking %1 %2 sent=%3")
                              .arg(session.identity.id, returning ? QStringLiteral("returning") : QStringLiteral("saved"))
                              .arg(server->count(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"))));
        });
        controller->setOnEnded([this](std::optional<AuthSession> session, bool expired) { return onEnded(session, expired); });
    }

    QCoro::Task<> onEnded(std::optional<AuthSession> session, bool expired)
    {
        // What the device and the server hold at the moment the hook runs.
        events.append(QStringLiteral("ended %1 expired=%2 marker=%3 stored=%4 serverSignOuts=%5")
                          .arg(session ? session->identity.id : QStringLiteral("none"))
                          .arg(expired)
                          .arg(QFile::exists(controller->vault().markerPath()))
                          .arg(store->stored().has_value())
                          .arg(server->count(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out"))));
        co_return;
    }

    // Opens a session on the server double and puts its encoded text straight into the inner
    // store, past the vault and the fault switches. The controller then finds it as if an earlier
    // run had saved it.
    AuthSession saveSession(const QString &memberId = QStringLiteral("member-1"))
    {
        const QString token = auth->openSession(memberId);
        // The name is left empty here; the name of the member comes with the server's answer.
        const AuthSession session{SessionCredential{auth->cookieName, token}, AuthIdentity{memberId, kEmail, QString()},
                                  auth->sessionExpiry(token)};
        store->inner.setFailing(false);
        runTask(store->inner.write(kKey, session.encode()));
        return session;
    }

    // Runs initialize first, because submit refuses to send anything before the settings are
    // loaded. The logs are emptied at the end, so a test sees just what follows the sign-in.
    void signIn()
    {
        runTask(controller->initialize());
        runTask(controller->submit(QString(), kEmail, std::nullopt, kPassword));
        QCOMPARE(controller->stage(), AuthStage::verified);
        stages.clear();
        events.clear();
        server->clearLog();
    }

    int requestsTo(const QString &path) const { return server->requests(path).size(); }

private Q_SLOTS:
    void init()
    {
        DezClock::reset();
        clock = std::make_unique<FakeClock>(kNow);
        folders = std::make_unique<TempFolders>();
        server = std::make_unique<ServerDouble>();
        QVERIFY(server->start());
        // The origin comes from the running server, so this has to follow start().
        DezOrigin::set(server->origin());
        auth = std::make_unique<AuthRoutes>(*server);
        auth->addMember(dara());
        net = std::make_unique<NetworkHttpClient>();
        // From here on each object keeps working with the one made before it, which fixes the
        // order of construction.
        reads = std::make_unique<EarlyReads>(*net);
        transport = std::make_unique<DezTransport>(*reads);
        api = std::make_unique<DezAuthApi>(*transport);
        store = std::make_unique<TestStore>();
        stages.clear();
        events.clear();
        makeController();
    }
    void cleanup()
    {
        // Suspended reads are resumed while the store and the controller still exist. The pointer
        // is empty when init stopped because the server did not start.
        if (store)
            store->release();
        // The controller goes first and the server side later, so no object outlives one that it
        // uses.
        controller.reset();
        store.reset();
        api.reset();
        transport.reset();
        reads.reset();
        net.reset();
        auth.reset();
        server.reset();
        folders.reset();
        clock.reset();
    }

    void restore_data()
    {
        // The word selects the preparation in restore(); the other columns hold what must be true
        // afterwards.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<AuthStage>("stage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("kept");  // the saved text is still in the vault
        QTest::addColumn<QString>("ended");

        // A null string stands for no error and for no ended hook.
        const QString none;
        QTest::newRow("nothing saved") << "nothing" << AuthStage::signedOut << none << false << none;
        QTest::newRow("confirmed") << "saved" << AuthStage::verified << none << true << none;
        QTest::newRow("text that decodes to nothing") << "garbage" << AuthStage::signedOut << none << false << none;
        // Found expired while decoding, so unlike a refusal it brings no error and no ended hook.
        QTest::newRow("expired saved session") << "expired" << AuthStage::signedOut << none << false << none;
        QTest::newRow("refused by the server")
            << "refused" << AuthStage::signedOut << kExpired << false
            << QStringLiteral("ended member-1 expired=1");
        // The raw text stays in the store here, and the stage tells the member that the clear is
        // still open.
        QTest::newRow("refused, and the vault cannot be cleared")
            << "refused-stuck" << AuthStage::unavailable << kNotCleared << true
            << QStringLiteral("ended member-1 expired=1");
        QTest::newRow("server unreachable") << "unreachable" << AuthStage::unavailable << kSavedNotChecked << true << none;
        QTest::newRow("vault does not answer") << "stalled" << AuthStage::unavailable << kStorageNotOpened << true << none;
        QTest::newRow("vault fails") << "locked" << AuthStage::unavailable << kStorageNotOpened << true << none;
        // The server confirms the session, but its new cookie cannot be written, so the restore
        // counts as a storage failure and no session is kept in memory.
        QTest::newRow("renewed cookie that is not stored")
            << "forgetful" << AuthStage::unavailable << kStorageNotOpened << true << none;
    }
    void restore()
    {
        QFETCH(QString, setup);
        QFETCH(AuthStage, stage);
        QFETCH(QString, error);
        QFETCH(bool, kept);
        QFETCH(QString, ended);

        // A limit of 50 ms lets the stalled row end quickly instead of after the default 5000 ms.
        makeController(AuthControllerLimits{50, 1.0});
        const QString get = QStringLiteral("/api/auth/get-session");
        if (setup == u"garbage") {
            // JSON that breaks off in the middle: the entry exists but cannot be decoded.
            runTask(store->inner.write(kKey, QStringLiteral("{\"version\":1,")));
        } else if (setup == u"expired") {
            AuthSession old = saveSession();
            // One second before the fake clock's start is enough to count as expired.
            old.expires = kNow.addSecs(-1);
            runTask(store->inner.write(kKey, old.encode()));
        } else if (setup != u"nothing") {
            saveSession();
        }
        // A JSON null in place of a session is how the server says that it does not know the
        // cookie. The answer is used for one request.
        if (setup.startsWith(u"refused"))
            server->routeOnce(QStringLiteral("GET"), get, DoubleReply::json(QJsonValue::Null));
        if (setup == u"refused-stuck")
            store->failRemoves = true;
        // 503 is no refusal, so the saved text must survive it.
        if (setup == u"unreachable")
            server->routeOnce(QStringLiteral("GET"), get, DoubleReply::json(QJsonObject(), 503));
        if (setup == u"stalled")
            store->holdReads = true;
        if (setup == u"locked")
            store->failReads = true;
        if (setup == u"forgetful") {
            // The server renews the cookie; the new session must be written, and the store drops it.
            auth->renewOnCheck = true;
            store->failWrites = true;
        }
        // Taken after the preparation, so the comparison below covers only what initialize does.
        const std::optional<QString> before = store->stored();

        runTask(controller->initialize());
        QCOMPARE(controller->stage(), stage);
        QCOMPARE(controller->error().value_or(QString()), error);
        QCOMPARE(controller->session().has_value(), stage == AuthStage::verified);
        // Of all rows only the one with the failing removal may leave a clear open.
        QCOMPARE(controller->clearPending(), setup == u"refused-stuck");
        QCOMPARE(stages.first(), AuthStage::restoring);
        // The kept rows compare the raw entry, the others ask the vault, which is what a later
        // start would read.
        if (kept)
            QCOMPARE(store->stored(), before);
        else
            QVERIFY(!runTask(controller->vault().read()));
        // initialize does not await the ended hook after a refusal, so its entry is waited for.
        QVERIFY(spinUntil([&] { return ended.isEmpty() || !events.filter(u"ended").isEmpty(); }));
        // Only the first three words are compared, for example "ended member-1 expired=1". The
        // rest of the entry depends on how far the clear beside the hook has got.
        QCOMPARE(events.filter(u"ended").join(u'|').section(u' ', 0, 2), ended);
        // The sign-in settings are loaded only when the restore did not fail.
        const bool failed = stage == AuthStage::unavailable || !error.isEmpty();
        QCOMPARE(controller->settings().has_value(), !failed);
    }

    void restoreWarnsBeforeTheCheckAndNeedsTheSettingsOnlyWhenSignedOut()
    {
        const AuthSession saved = saveSession();
        // A lasting route and not a single answer, because both calls of initialize below must
        // meet the failure.
        server->route(QStringLiteral("GET"), QStringLiteral("/api/mobile/auth-settings"),
                      DoubleReply::json(QJsonObject(), 503));
        runTask(controller->initialize());
        QCOMPARE(controller->stage(), AuthStage::verified);
        // The text shows both facts at once: the hook was told of a saved session, and no check
        // had been sent yet.
        QCOMPARE(events, QStringList{QStringLiteral("checking member-1 saved sent=0")});
        QCOMPARE(controller->session()->credential, saved.credential);
        QVERIFY(!controller->error()); // the settings only matter for signing in

        // With the member signed out, the same failing settings request now does produce an error.
        runTask(controller->signOut());
        runTask(controller->initialize());
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        QCOMPARE(controller->error(), std::optional<QString>(QStringLiteral("Connect to the internet to prepare secure sign-in.")));
    }

    // The rows sit on both sides of each limit: 11 and 12 characters for a new password, 81 for a
    // name, 129 for a password and 2049 for a challenge token.
    void submitChecksItsInputBeforeSending_data()
    {
        QTest::addColumn<bool>("signUp");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("captcha");
        QTest::addColumn<QString>("settings"); // "plain", "challenge" or "none"
        QTest::addColumn<QString>("error");    // empty: the request is sent

        const QString n = QStringLiteral("New Member");
        const QString eleven = QStringLiteral("elevenchars");
        const QString twelve = QStringLiteral("twelve chars");
        const QString challenge = QStringLiteral("Complete the security verification before continuing.");
        QTest::newRow("sign-up, 11-character password") << true << n << "new@example.com" << eleven << "" << "plain" << kBadInput;
        // The same 11 characters that a sign-up refuses are sent here, since the lower limit holds
        // for new passwords only.
        QTest::newRow("sign-in, 11-character password") << false << "" << kEmail << eleven << "" << "plain" << "";
        QTest::newRow("sign-up, 12 characters") << true << n << "new@example.com" << twelve << "" << "plain" << "";
        QTest::newRow("sign-up, 81-character name")
            << true << QString(81, u'a') << "new@example.com" << twelve << "" << "plain" << kBadInput;
        QTest::newRow("sign-up, name of spaces") << true << "   " << "new@example.com" << twelve << "" << "plain" << kBadInput;
        QTest::newRow("not an e-mail") << false << "" << "dara@example" << kPassword << "" << "plain" << kBadInput;
        // The address is checked after trimming, so the outer spaces do no harm.
        QTest::newRow("e-mail with spaces around") << false << "" << "  dara@example.com " << kPassword << "" << "plain" << "";
        QTest::newRow("empty password") << false << "" << kEmail << "" << "" << "plain" << kBadInput;
        QTest::newRow("129-character password") << false << "" << kEmail << QString(129, u'p') << "" << "plain" << kBadInput;
        QTest::newRow("challenge required, no token") << false << "" << kEmail << kPassword << "" << "challenge" << challenge;
        QTest::newRow("challenge token with a line feed")
            << false << "" << kEmail << kPassword << "solved\nchallenge" << "challenge" << challenge;
        QTest::newRow("challenge token of 2049 characters")
            << false << "" << kEmail << kPassword << QString(2049, u't') << "challenge" << challenge;
        QTest::newRow("challenge solved") << false << "" << kEmail << kPassword << "solved-challenge" << "challenge" << "";
        QTest::newRow("no settings loaded") << false << "" << kEmail << kPassword << "" << "none"
                                            << QStringLiteral("Connect to the internet and retry preparing secure sign-in.");
    }
    void submitChecksItsInputBeforeSending()
    {
        QFETCH(bool, signUp);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, captcha);
        QFETCH(QString, settings);
        QFETCH(QString, error);

        // Set before initialize, because the controller works with the settings that it loaded
        // there.
        if (settings == u"challenge")
            auth->settings.insert(QStringLiteral("verificationRequired"), true);
        // One failed answer is enough to leave the controller without settings when submit is
        // called.
        if (settings == u"none")
            server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/mobile/auth-settings"),
                              DoubleReply::json(QJsonObject(), 503));
        runTask(controller->initialize());
        server->clearLog();
        stages.clear();

        runTask(controller->submit(captcha, email, signUp ? std::optional<QString>(name) : std::nullopt, password));
        // Both paths are added up, so a request sent to the wrong one is noticed too.
        const int sent = requestsTo(QStringLiteral("/api/auth/sign-in/email"))
            + requestsTo(QStringLiteral("/api/auth/sign-up/email"));
        // These rows check that the request goes out, not how it ends: the 11-character password
        // is not the member's, yet it must be sent.
        if (error.isEmpty()) {
            QCOMPARE(sent, 1);
            QCOMPARE(stages.first(), AuthStage::working);
            return;
        }
        QCOMPARE(sent, 0);
        QCOMPARE(controller->error(), std::optional<QString>(error));
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        // Exactly one notification with the old stage: a rejected input must not pass through
        // working.
        QCOMPARE(stages, QList<AuthStage>{AuthStage::signedOut});
    }

    void signInKeepsTheSessionInTheVault()
    {
        runTask(controller->initialize());
        stages.clear();
        // Spaces and capitals differ from the stored address on purpose; the controller trims and
        // ignores letter case when it compares the returned account.
        runTask(controller->submit(QString(), QStringLiteral(" Dara@Example.com "), std::nullopt, kPassword));
        // Two notifications and no third: accept changes the state without announcing it, and
        // submit reports the result once.
        QCOMPARE(stages, (QList<AuthStage>{AuthStage::working, AuthStage::verified}));
        QVERIFY(!controller->error() && !controller->notice());
        const AuthSession &session = *controller->session();
        QCOMPARE(session.identity.id, QStringLiteral("member-1"));
        QCOMPARE(session.identity.name, QStringLiteral("Dara"));
        // Memory and vault must hold the same session, or the next start would restore another
        // one.
        QCOMPARE(store->stored(), std::optional<QString>(session.encode()));
        QVERIFY(auth->sessionOpen(session.credential.value));
        QVERIFY(events.filter(u"checking").isEmpty()); // a fresh sign-in is not announced
        // The session ends by itself at its expiry.
        QVERIFY(qAbs(controller->expiryInMs().value_or(-1) - kNow.msecsTo(session.expires)) < 1000);
    }

    void signInOutcomes_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<AuthStage>("stage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");

        QTest::newRow("sign-up awaiting the e-mailed link")
            << "sign-up-mail" << AuthStage::verifyEmail << ""
            << "If this address can be registered, a verification email is on its way. Open its link, then return to sign in.";
        // The stage follows from the error code EMAIL_NOT_VERIFIED, not from the sentence.
        QTest::newRow("e-mail not verified")
            << "unverified" << AuthStage::verifyEmail
            << "Verify your email before signing in. Open the link in your inbox, then return here." << "";
        QTest::newRow("wrong password") << "wrong-password" << AuthStage::signedOut
                                        << "The email or password was not accepted." << "";
        // This sentence differs from the controller's own mismatch text, so the refusal comes out
        // of authenticate, before the controller compares the addresses.
        QTest::newRow("answered for another account")
            << "other-account" << AuthStage::signedOut << "The session identity could not be verified. Sign in again." << "";
    }
    void signInOutcomes()
    {
        QFETCH(QString, setup);
        QFETCH(AuthStage, stage);
        QFETCH(QString, error);
        QFETCH(QString, notice);

        // Added in all rows; only the unverified row turns the last field off and signs in as this
        // member.
        auth->addMember(AuthMember{QStringLiteral("member-2"), QStringLiteral("kim@example.com"), kPassword,
                                   QStringLiteral("Kim"), setup != u"unverified"});
        auth->signUpNeedsVerification = setup == u"sign-up-mail";
        QString token;
        if (setup == u"other-account") {
            // The server opens a session, but for somebody else.
            token = auth->openSession(QStringLiteral("member-2"));
            // Replaces the sign-in answer once: the cookie belongs to member-2 although the
            // request is made for member-1.
            server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-in/email"),
                              DoubleReply::json(QJsonObject()).header(
                                  "Set-Cookie", AuthRoutes::setCookie(auth->cookieName, token, auth->cookieAttributes)));
        }
        runTask(controller->initialize());
        if (setup == u"sign-up-mail")
            runTask(controller->submit(QString(), QStringLiteral("new@example.com"), QStringLiteral("New"), kPassword));
        else
            runTask(controller->submit(QString(), setup == u"unverified" ? QStringLiteral("kim@example.com") : kEmail,
                                       std::nullopt, setup == u"wrong-password" ? QStringLiteral("wrong") : kPassword));
        QCOMPARE(controller->stage(), stage);
        QCOMPARE(controller->error().value_or(QString()), error);
        QCOMPARE(controller->notice().value_or(QString()), notice);
        // Whatever the reason, an attempt that did not succeed leaves nothing in memory or in the
        // store.
        QVERIFY(!controller->session());
        QVERIFY(!store->stored());
    }

    void aSessionThatCannotBeSavedIsClosedAgain_data()
    {
        QTest::addColumn<bool>("clearFails");
        QTest::newRow("the vault clears") << false;
        QTest::newRow("the vault cannot be cleared either") << true;
    }
    void aSessionThatCannotBeSavedIsClosedAgain()
    {
        QFETCH(bool, clearFails);
        // Runs while the store still works, so that the settings are loaded and only the sign-in
        // meets the faults.
        runTask(controller->initialize());
        store->failWrites = true;
        store->failRemoves = clearFails;
        runTask(controller->submit(QString(), kEmail, std::nullopt, kPassword));
        QCOMPARE(controller->error(), std::optional<QString>(kNotSaved));
        // The stage depends on the second step: once the clear works, the member can try again at
        // once, otherwise the clear has to be finished first.
        QCOMPARE(controller->stage(), clearFails ? AuthStage::unavailable : AuthStage::signedOut);
        QCOMPARE(controller->clearPending(), clearFails);
        QVERIFY(!controller->session());
        // The revoke is started detached, so it can arrive after submit has ended.
        QVERIFY(spinUntil([&] { return server->count(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out")) == 1; }));
        if (!clearFails)
            return;

        // Nothing is signed in until the clear is finished.
        store->failWrites = false;
        store->failRemoves = false;
        server->clearLog();
        runTask(controller->submit(QString(), kEmail, std::nullopt, kPassword));
        // The store works again by now; it is the pending clear alone that stops submit before it
        // sends anything.
        QCOMPARE(server->requests().size(), 0);
        // signOut is not blocked by the flag. It repeats the clear and drops the flag when that
        // succeeds.
        runTask(controller->signOut());
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        QVERIFY(!controller->clearPending());
        runTask(controller->submit(QString(), kEmail, std::nullopt, kPassword));
        QCOMPARE(controller->stage(), AuthStage::verified);
    }

    void signOutEndsTheDeviceSessionBeforeTheServer_data()
    {
        QTest::addColumn<int>("serverStatus");
        QTest::addColumn<QString>("notice");
        QTest::newRow("server confirms") << 200 << QStringLiteral("Signed out on this device.");
        QTest::newRow("server fails")
            << 500
            << QStringLiteral("Signed out on this device. Server sign-out could not be confirmed; the saved session was removed.");
    }
    void signOutEndsTheDeviceSessionBeforeTheServer()
    {
        QFETCH(int, serverStatus);
        QFETCH(QString, notice);
        signIn();
        // Copied now, because the session is gone from the controller after the sign-out.
        const QString token = controller->session()->credential.value;
        // The 500 takes the place of the normal sign-out handler, so the session stays open on the
        // server in this row.
        if (serverStatus != 200)
            server->routeOnce(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out"),
                              DoubleReply::json(QJsonObject(), serverStatus));

        runTask(controller->signOut());
        // The marker and the cleared entry are in place when the hook runs; the server is asked last.
        QCOMPARE(events, QStringList{QStringLiteral("ended member-1 expired=0 marker=1 stored=0 serverSignOuts=0")});
        QCOMPARE(server->count(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-out")), 1);
        // The cookie still arrives although the session has left the controller's memory, because
        // signOut works with the copy it made at the start.
        QCOMPARE(server->requests(QStringLiteral("/api/auth/sign-out")).first().header("cookie"),
                 (auth->cookieName + u'=' + token).toUtf8());
        // Open after the failure and closed after the success; the device is signed out in both
        // rows.
        QCOMPARE(auth->sessionOpen(token), serverStatus != 200);
        QCOMPARE(stages.first(), AuthStage::working);
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        QCOMPARE(controller->notice(), std::optional<QString>(notice));
        QVERIFY(!controller->session());
        QVERIFY(!controller->expiryInMs());
        QVERIFY(!runTask(controller->vault().read()));
    }

    void signOutWhoseVaultCannotBeClearedStillEndsTheServerSession()
    {
        signIn();
        const QString token = controller->session()->credential.value;
        // Set after the sign-in, so that only the sign-out meets the locked store.
        store->failRemoves = true;
        runTask(controller->signOut());
        QCOMPARE(controller->stage(), AuthStage::unavailable);
        QCOMPARE(controller->error(), std::optional<QString>(kNotCleared));
        // The notices say that the device is signed out, which must not be claimed while the entry
        // is still there.
        QVERIFY(!controller->notice());
        QVERIFY(!auth->sessionOpen(token));
        // The marker hides the entry that could not be deleted.
        QVERIFY(store->stored());
        QVERIFY(!runTask(controller->vault().read()));
    }

    // The server opens a session while its answer is held back. The sign-out in between does not
    // know that session, so it falls to the late submit to close it.
    void signOutDuringSignInRevokesTheLateSession()
    {
        runTask(controller->initialize());
        QString token;
        // The session is opened when the request comes in, not when the answer is released, so it
        // exists before the controller hears of it.
        server->route(QStringLiteral("POST"), QStringLiteral("/api/auth/sign-in/email"), [&](const LoggedRequest &) {
            token = auth->openSession(QStringLiteral("member-1"));
            return DoubleReply::json(QJsonObject())
                .header("Set-Cookie", AuthRoutes::setCookie(auth->cookieName, token, auth->cookieAttributes))
                .held();
        });
        bool submitted = false;
        // The lambda captures nothing and gets its state as arguments: arguments are copied into
        // the coroutine frame, while captures would vanish with the temporary closure.
        auto submitting = [](AuthController *c, bool *done) -> QCoro::Task<> {
            auto submitting = c->submit(QString(), kEmail, std::nullopt, kPassword);
            co_await std::move(submitting);
            *done = true;
        }(controller.get(), &submitted);
        // From here on the request has reached the server and submit is waiting for the answer.
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        QCOMPARE(controller->stage(), AuthStage::working);

        runTask(controller->signOut());
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        server->releaseAll();
        QVERIFY(spinUntil([&] { return submitted; }));
        // The revoke is detached, so the end of submit does not mean that the server has already
        // closed the session.
        QVERIFY(spinUntil([&] { return !auth->sessionOpen(token); }));
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        // The notice of the sign-out must remain; the overtaken sign-in may not report anything of
        // its own.
        QCOMPARE(controller->notice(), std::optional<QString>(QStringLiteral("Signed out on this device.")));
        QVERIFY(!controller->session());
        QVERIFY(!store->stored());
        QVERIFY(!runTask(controller->vault().read()));
    }

    void restoreOvertakenBySignOutLeavesNothingBehind()
    {
        const AuthSession saved = saveSession();
        // The held answer would confirm the saved session, so without the generation test the
        // member would be signed in again after signing out.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                          DoubleReply::json(AuthRoutes::sessionAnswer(dara(), saved.credential.value, saved.expires)).held());
        bool restored = false;
        auto restoring = [](AuthController *c, bool *done) -> QCoro::Task<> {
            auto initializing = c->initialize();
            co_await std::move(initializing);
            *done = true;
        }(controller.get(), &restored);
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        QCOMPARE(controller->stage(), AuthStage::restoring);
        controller->showSignIn(); // ignored while restoring
        QCOMPARE(controller->stage(), AuthStage::restoring);

        runTask(controller->signOut());
        // Emptied after the sign-out, so any notification by the late restore would show up below.
        stages.clear();
        server->releaseAll();
        QVERIFY(spinUntil([&] { return restored; }));
        QVERIFY(stages.isEmpty()); // the late answer changed nothing
        QCOMPARE(controller->stage(), AuthStage::signedOut);
        QVERIFY(!controller->session());
        // A running timer would mean that the late answer got as far as accept.
        QVERIFY(!controller->expiryInMs());
        QVERIFY(!runTask(controller->vault().read()));
    }

    // The last column counts requests: 0 means that the controller stopped before it asked the
    // server, 1 that it sent the mail request.
    void emailActions_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::addColumn<QString>("email");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<AuthStage>("stage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("sent");

        QTest::newRow("recovery sent")
            << true << " dara@example.com" << true << AuthStage::signedOut << ""
            << "If this account is eligible, a recovery email is on its way. Follow its link, then return to sign in." << 1;
        QTest::newRow("verification sent")
            << false << kEmail << true << AuthStage::verifyEmail << ""
            << "If this address needs verification, an email is on its way. Open its link, then return to sign in." << 1;
        QTest::newRow("recovery not offered") << true << kEmail << false << AuthStage::signedOut
                                              << "This email service is temporarily unavailable." << "" << 0;
        QTest::newRow("not an e-mail") << false << "dara" << true << AuthStage::signedOut << "Enter a valid email address."
                                       << "" << 0;
        // The sentence is the one an AuthFailure carries and not the controller's general text for
        // failed mail.
        QTest::newRow("server failure") << false << "fail@example.com" << true << AuthStage::signedOut
                                        << "Dez could not complete this request. Please try again." << "" << 1;
    }
    void emailActions()
    {
        QFETCH(bool, recovery);
        QFETCH(QString, email);
        QFETCH(bool, offered);
        QFETCH(AuthStage, stage);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(int, sent);

        // The settings are read once during initialize, so the offer has to be set before that.
        auth->settings.insert(recovery ? QStringLiteral("recoveryAvailable") : QStringLiteral("verificationMailAvailable"),
                              offered);
        const QString path =
            recovery ? QStringLiteral("/api/auth/request-password-reset") : QStringLiteral("/api/auth/send-verification-email");
        if (email.startsWith(u"fail"))
            server->routeOnce(QStringLiteral("POST"), path, DoubleReply::json(QJsonObject(), 500));
        runTask(controller->initialize());
        runTask(controller->emailAction(email, QString(), recovery));
        QCOMPARE(controller->stage(), stage);
        QCOMPARE(controller->error().value_or(QString()), error);
        QCOMPARE(controller->notice().value_or(QString()), notice);
        QCOMPARE(requestsTo(path), sent);
        // The recovery row starts with a space, yet the server must receive the trimmed address.
        if (sent && !email.startsWith(u"fail"))
            QCOMPARE(server->requests(path).first().json().value(u"email").toString(), kEmail);
    }

    void expiryEndsTheSessionAtTheServerCorrectedTime()
    {
        // Comes before saveSession, so that the session opened there gets the two hours.
        auth->sessionSeconds = 7200;
        const AuthSession saved = saveSession();
        // The server's clock runs ten minutes ahead of the device.
        const auto answerAhead = [&] {
            server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                              DoubleReply::json(AuthRoutes::sessionAnswer(dara(), saved.credential.value, saved.expires))
                                  .date(kNow.addSecs(600)));
        };
        answerAhead();
        runTask(controller->initialize());
        QCOMPARE(controller->stage(), AuthStage::verified);
        // 7200 s less the 601 s that the server is ahead (its Date header counts one second more).
        QVERIFY(qAbs(*controller->expiryInMs() - 6599000) < 1000);

        answerAhead();
        // The scale shrinks the real wait: 6599000 ms times 0.00001 is about 65 ms. The second
        // controller restores the same saved session.
        makeController(AuthControllerLimits{5000, 0.00001});
        runTask(controller->initialize());
        QVERIFY(spinUntil([&] { return controller->stage() == AuthStage::signedOut; }));
        QCOMPARE(controller->notice(), std::optional<QString>(kExpired));
        // The server is asked after the notice has been published, so this needs a wait of its
        // own.
        QVERIFY(spinUntil([&] { return !auth->sessionOpen(saved.credential.value); }));
        QCOMPARE(events.filter(u"ended").join(u'|').section(u' ', 0, 2), QStringLiteral("ended member-1 expired=1"));
        QVERIFY(!runTask(controller->vault().read()));
    }

    void revalidate_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<AuthStage>("stage");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("kept"); // the saved session is still in the vault

        QTest::newRow("confirmed") << "same" << AuthStage::verified << "" << "" << true;
        // An identity change is raised as a 401, which leads to signOut(true). The member
        // therefore sees the expiry notice, and the error stays empty.
        QTest::newRow("e-mail changed") << "other-email" << AuthStage::signedOut << "" << kExpired << false;
        QTest::newRow("refused") << "refused" << AuthStage::signedOut << "" << kExpired << false;
        // Without a refusal the session leaves the memory but stays in the vault, so initialize
        // can restore it.
        QTest::newRow("server unreachable")
            << "unreachable" << AuthStage::unavailable
            << "Your session could not be verified. Reconnect and retry before continuing." << "" << true;
        // The bad cookie does not surface as an AuthFailure, which is why the other sentence
        // appears.
        QTest::newRow("malformed renewed cookie")
            << "bad-cookie" << AuthStage::unavailable
            << "Secure session verification could not finish. Retry after unlocking this device." << "" << true;
    }
    void revalidate()
    {
        QFETCH(QString, answer);
        QFETCH(AuthStage, stage);
        QFETCH(QString, error);
        QFETCH(QString, notice);
        QFETCH(bool, kept);

        signIn();
        // A copy, since the controller may drop its session during the check.
        const AuthSession held = *controller->session();
        const QString get = QStringLiteral("/api/auth/get-session");
        AuthMember member = dara();
        if (answer == u"other-email")
            member.email = QStringLiteral("DARA@example.com"); // the same address for the server, not the same text
        if (answer == u"other-email" || answer == u"bad-cookie") {
            DoubleReply reply = DoubleReply::json(AuthRoutes::sessionAnswer(member, held.credential.value, held.expires));
            // The right cookie name but bare attributes, in contrast to auth->cookieAttributes,
            // make the renewal unacceptable.
            if (answer == u"bad-cookie")
                reply.header("Set-Cookie", AuthRoutes::setCookie(auth->cookieName, QStringLiteral("renewed"), "Path=/"));
            server->routeOnce(QStringLiteral("GET"), get, reply);
        }
        if (answer == u"refused")
            server->routeOnce(QStringLiteral("GET"), get, DoubleReply::json(QJsonObject(), 401));
        // 502 stands for a server that cannot answer, as opposed to the 401 above.
        if (answer == u"unreachable")
            server->routeOnce(QStringLiteral("GET"), get, DoubleReply::json(QJsonObject(), 502));

        runTask(controller->revalidate());
        QCOMPARE(events.first(), QStringLiteral("checking member-1 returning sent=0"));
        QCOMPARE(stages.first(), AuthStage::verified); // the check itself keeps the stage
        QVERIFY(!controller->checking());
        QCOMPARE(controller->stage(), stage);
        QCOMPARE(controller->error().value_or(QString()), error);
        QCOMPARE(controller->notice().value_or(QString()), notice);
        QCOMPARE(controller->session().has_value(), stage == AuthStage::verified);
        // Asked through the vault, so an entry hidden by the marker counts as gone.
        QCOMPARE(runTask(controller->vault().read()).has_value(), kept);
    }

    void revalidateRunsOnlyOnAVerifiedIdleSession()
    {
        runTask(controller->initialize());
        // Nobody is signed in yet, so this must return without a request.
        runTask(controller->revalidate());
        QCOMPARE(requestsTo(QStringLiteral("/api/auth/get-session")), 0);
        signIn();
        // The answer is held, which keeps the check open while the calls below try to interfere.
        server->routeOnce(QStringLiteral("GET"), QStringLiteral("/api/auth/get-session"),
                          DoubleReply::json(QJsonObject(), 502).held());
        // A QCoro task starts running when it is called, so the request goes out without an await.
        // The task is kept to be finished below.
        auto first = controller->revalidate();
        QVERIFY(spinUntil([&] { return server->heldCount() == 1; }));
        // Both are true although the stage is still verified, since a check does not change the
        // stage.
        QVERIFY(controller->checking() && controller->busy());
        runTask(controller->revalidate()); // a second check while one runs is ignored
        controller->showSignIn();         // and so is leaving for the form
        QCOMPARE(controller->stage(), AuthStage::verified);
        server->releaseAll();
        runTask(std::move(first));
        // signIn has emptied the log, so the one request is the first check; the second call sent
        // nothing.
        QCOMPARE(requestsTo(QStringLiteral("/api/auth/get-session")), 1);
    }
};

DEZ_TEST_GUILESS_MAIN(SignInControllerTest)
#include "sign_in_controller_test.moc"
