/*
 * Checks how the store accepts, attaches, clears and signs out a session, and what each of these
 * leaves on the device. The store runs against doubles for the server, the vault, the preferences
 * and the research cache, and the tests read their logs and counters afterwards. Two orders matter
 * throughout: an accepted session reaches the vault only after the account answer matches the
 * typed e-mail, and a sign-out ends the device session before it asks the server. Generation
 * counters show whether a session change happened once, twice or not at all.
 */
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/store/journal_photos.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include "testing/fake_clock.h"
#include "testing/run_task.h"
#include "testing/routes/store_routes.h"
#include "testing/test_main.h"

#include <QtTest>

using namespace dez;
using namespace dez::testing;

namespace {

const QString kAccount = QStringLiteral("/api/account");
const QString kSignOut = QStringLiteral("/api/auth/sign-out");
const QString kPush = QStringLiteral("/api/activity/push");
// The sentences are repeated here because the store keeps its own in an unnamed namespace. The
// tests compare them in full, so a change of wording has to be made in both places.
const QString kRevocationUnconfirmed = QStringLiteral(
    "Signed out on this device. Server revocation could not be confirmed; revoke other sessions in your account if needed.");
const QString kOtherAccount = QStringLiteral("The signed-in account does not match your email. Please sign in again.");

// An undefined value leaves the e-mail key out, which is how the tables ask for an answer without
// one. The member always has id m1, the id under which rememberedMember keeps its entry.
QJsonObject accountAnswer(const QJsonValue &profileEmail, const QJsonValue &memberEmail)
{
    QJsonObject profile;
    if (!profileEmail.isUndefined())
        profile.insert(QStringLiteral("email"), profileEmail);
    QJsonObject member{{QStringLiteral("id"), QStringLiteral("m1")}, {QStringLiteral("name"), QStringLiteral("Mira")}};
    if (!memberEmail.isUndefined())
        member.insert(QStringLiteral("email"), memberEmail);
    return QJsonObject{{QStringLiteral("profile"), profile}, {QStringLiteral("member"), member}};
}

// The device map of a member who used account acc-2 before.
QJsonObject rememberedMember()
{
    // The two bots differ on purpose: the one kept for acc-2 is tressane, the one last chosen is
    // tavio-semi-auto. A test can so tell from the selected bot which of them was restored.
    return QJsonObject{
        {QStringLiteral("dark"), true},
        {QStringLiteral("members"),
         QJsonObject{{QStringLiteral("m1"),
                      QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-2")},
                                  {QStringLiteral("assistantLanguage"), QStringLiteral("km")},
                                  {QStringLiteral("period"), QStringLiteral("week")},
                                  {QStringLiteral("selectedBot"), QStringLiteral("tavio-semi-auto")},
                                  {QStringLiteral("accountBots"), QJsonObject{{QStringLiteral("acc-2"), QStringLiteral("tressane")}}},
                                  {QStringLiteral("month"), QStringLiteral("2024-11-01T00:00:00")}}}}},
    };
}

// A negative number of days gives a session that has already expired.
DezSession session(const QString &value, qint64 daysLeft = 1)
{
    return DezSession{DezSession::kCookieName, value, deviceNow().addDays(daysLeft)};
}

} // namespace

class DezStoreSessionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // Sounds and voice are settings of the whole process, and attaching a session changes
        // them, so each test starts from the same values.
        setDezSoundsOn(true);
        setDezSoundVoice(QStringLiteral("km"));
    }

    void acceptedSessionSignsIn()
    {
        StoreFixture f;
        // acceptSession does not read the device preferences; it restores from the map in memory.
        // Signing in m0 with this map puts m1's entry there without m1 being signed in.
        QVERIFY(f.started);
        // The in-memory map of an earlier session of this device.
        f.store->signIn(QJsonObject{{QStringLiteral("id"), QStringLiteral("m0")}}, QString(), rememberedMember());
        f.server.route(QStringLiteral("GET"), kAccount,
                       DoubleReply::json(accountAnswer(QStringLiteral(" Mira@Example.com "), QStringLiteral("mira@example.com"))));
        const qint64 photos = JournalPhotos::generation();
        const qint64 generation = f.store->sessionGeneration();
        // Signing in m0 may have told listeners already, so the count starts again for the accept
        // alone.
        f.notifications = 0;

        const DezSession typed = session(QStringLiteral("token-9"));
        runTask(f.store->acceptSession(typed, QStringLiteral("MIRA@example.com ")));
        QVERIFY(f.store->signedIn());
        QVERIFY(!f.store->preview());
        QCOMPARE(f.store->owner(), QStringLiteral("m1"));
        QCOMPARE(f.store->member()->value(QStringLiteral("name")).toString(), QStringLiteral("Mira"));
        // The store hands the new session to the server client before it asks for the account, so
        // this first request already carries the new cookie.
        QCOMPARE(f.server.requests(kAccount).first().header("Cookie"), QByteArray("better-auth.session_token=token-9"));
        // One entry means the vault was written once, with the encoded form of the very session
        // that was given.
        QCOMPARE(f.vault->written, QStringList{typed.encode()});
        QCOMPARE(JournalPhotos::generation(), photos + 1);
        // One step only: clearSession would start another generation, so this also shows that a
        // successful accept does not pass through it.
        QCOMPARE(f.store->sessionGeneration(), generation + 1);
        // Listeners hear of the sign-in once, after the member and the preferences are in place,
        // and never see a half-restored store.
        QCOMPARE(f.notifications, 1);
        // The member's entry is restored.
        QCOMPARE(f.store->accountId(), QStringLiteral("acc-2"));
        QCOMPARE(f.store->api()->accountId(), QStringLiteral("acc-2"));
        // The bot kept for acc-2 wins over the one last chosen, which was tavio-semi-auto.
        QCOMPARE(f.store->selectedBot(), QStringLiteral("tressane"));
        QCOMPARE(f.store->assistantLanguage(), QStringLiteral("km"));
        QCOMPARE(f.store->homePeriod(), ReviewPeriod::week);
        QCOMPARE(f.store->month(), QDateTime(QDate(2024, 11, 1), QTime(0, 0), Qt::LocalTime));
    }

    void acceptedSessionMustBeTheTypedAccount_data()
    {
        QTest::addColumn<QJsonValue>("profileEmail");
        QTest::addColumn<QJsonValue>("memberEmail");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<bool>("lockedVault");
        // A missing e-mail counts as a mismatch, so an answer without a profile address cannot
        // sign anyone in.
        QTest::newRow("no profile e-mail") << QJsonValue(QJsonValue::Undefined) << QJsonValue(QJsonValue::Undefined) << 401 << kOtherAccount
                                           << false;
        QTest::newRow("another profile") << QJsonValue(QStringLiteral("someone@example.com")) << QJsonValue(QJsonValue::Undefined) << 401
                                         << kOtherAccount << false;
        // The profile matches here and only the member's own e-mail differs. A member without an
        // e-mail is accepted, but one with another address is not.
        QTest::newRow("another member") << QJsonValue(QStringLiteral("mira@example.com")) << QJsonValue(QStringLiteral("other@example.com"))
                                        << 401 << kOtherAccount << false;
        // A failure of the account request reaches the caller with its own sentence and status,
        // not as a mismatch.
        QTest::newRow("server failure") << QJsonValue(QStringLiteral("mira@example.com")) << QJsonValue(QJsonValue::Undefined) << 500
                                        << QStringLiteral("Dez is down.") << false;
        // The vault cannot be cleared either: the mismatch is still what the member hears.
        QTest::newRow("another profile, locked vault") << QJsonValue(QStringLiteral("someone@example.com"))
                                                       << QJsonValue(QJsonValue::Undefined) << 401 << kOtherAccount << true;
    }
    void acceptedSessionMustBeTheTypedAccount()
    {
        QFETCH(QJsonValue, profileEmail);
        QFETCH(QJsonValue, memberEmail);
        QFETCH(int, status);
        QFETCH(QString, sentence);
        QFETCH(bool, lockedVault);
        StoreFixture f;
        QVERIFY(f.started);
        // With the vault failing, the clean-up after the mismatch throws as well. The store
        // swallows that second failure and rethrows the first.
        f.vault->failing = lockedVault;
        // The status column picks the answer as well as the expected error: 500 sends a server
        // failure, while 401 stands for a good answer whose addresses the store itself refuses.
        f.server.route(QStringLiteral("GET"), kAccount,
                       status == 500 ? DoubleReply::json(QJsonObject{{QStringLiteral("message"), sentence}}, 500)
                                     : DoubleReply::json(accountAnswer(profileEmail, memberEmail)));
        try {
            runTask(f.store->acceptSession(session(QStringLiteral("token-9")), QStringLiteral("mira@example.com")));
            QFAIL("the session was accepted");
        } catch (const DezApiError &error) {
            QCOMPARE(error.sentence(), sentence);
            QCOMPARE(error.status(), status);
        }
        QVERIFY(!f.store->signedIn());
        QVERIFY(!f.store->member());
        // The refused session had been given to the client for the account request, so the
        // clean-up has to take it away again.
        QVERIFY(!f.store->api()->session());
        // The e-mails are compared before the vault is written, so a refused session never gets
        // there.
        QVERIFY(f.vault->written.isEmpty());
        // The vault double does not count a clear that fails, hence zero for the locked vault.
        QCOMPARE(f.vault->clears, lockedVault ? 0 : 1); // cleared through clearSession
    }

    void unverifiedSessionChangesNothing()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn(QStringLiteral("acc-1"));
        const qint64 generation = f.store->sessionGeneration();
        try {
            // The session ended a day ago. Its validity is checked before the store touches any
            // state, so member m1 stays signed in with the same account and generation.
            runTask(f.store->acceptSession(session(QStringLiteral("token-9"), -1), QStringLiteral("mira@example.com")));
            QFAIL("an expired session was accepted");
        } catch (const DezApiError &error) {
            QCOMPARE(error.sentence(), QStringLiteral("The sign-in session could not be verified."));
            QCOMPARE(error.status(), 0);
        }
        QVERIFY(f.store->signedIn());
        QCOMPARE(f.store->accountId(), QStringLiteral("acc-1"));
        QCOMPARE(f.store->sessionGeneration(), generation);
        // The refusal is decided on the device, without a request to the server.
        QVERIFY(f.server.requests().isEmpty());
    }

    void lateAcceptLeavesANewerModeAlone()
    {
        StoreFixture f;
        QVERIFY(f.started);
        // The held answer keeps acceptSession waiting in the middle of its account request until
        // the test lets it go.
        f.server.route(QStringLiteral("GET"), kAccount,
                       DoubleReply::json(accountAnswer(QStringLiteral("mira@example.com"), QJsonValue(QJsonValue::Undefined))).held());
        RunningTask accepting(f.store->acceptSession(session(QStringLiteral("token-9")), QStringLiteral("mira@example.com")));
        // The sample workspace may start only once the request has arrived, or the accept would
        // not be caught halfway.
        QVERIFY(spinUntil([&] { return f.server.heldCount() == 1; }));
        // This starts a new session generation. When the answer comes, the accept finds its own
        // generation outdated, so it throws without signing in.
        f.store->startPreview();
        f.server.releaseAll();
        QVERIFY(accepting.finish());
        QVERIFY(accepting.failure());
        QVERIFY(f.store->preview());
        QVERIFY(!f.store->signedIn());
        QVERIFY(f.vault->written.isEmpty());
        // The outdated accept also skips its clean-up; running clearSession here would have ended
        // the newer sample workspace.
        QCOMPARE(f.vault->clears, 0);
    }

    void attachRestoresTheDevicePreferences_data()
    {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qint64>("glass");
        QTest::addColumn<bool>("sounds");
        QTest::addColumn<QString>("voice");
        // With nothing kept, the defaults apply: light, glass level 1, sounds on and the Khmer
        // voice that init has set.
        QTest::newRow("nothing kept") << QJsonObject() << false << false << 1LL << true << QStringLiteral("km");
        // The stored map says dark, but reading it fails, so the expected values are the defaults
        // and not the stored ones.
        QTest::newRow("unreadable")
            << QJsonObject{{QStringLiteral("dark"), true}} << true << false << 1LL << true << QStringLiteral("km");
        // A glass level of 2.9 is cut to 2, not rounded to 3. The English voice is not taken,
        // because nothing marks it as chosen by the member.
        QTest::newRow("english not chosen")
            << QJsonObject{{QStringLiteral("dark"), true}, {QStringLiteral("glassLevel"), 2.9}, {QStringLiteral("sounds"), false},
                           {QStringLiteral("soundVoice"), QStringLiteral("en")}}
            << false << true << 2LL << false << QStringLiteral("km");
        // A level of -3 is raised to 0, the lowest allowed. The text "no" is not a boolean and so
        // does not turn the sounds off. With the mark set, the English voice is taken.
        QTest::newRow("english chosen")
            << QJsonObject{{QStringLiteral("glassLevel"), -3}, {QStringLiteral("sounds"), QStringLiteral("no")},
                           {QStringLiteral("soundVoice"), QStringLiteral("en")}, {QStringLiteral("soundVoiceChosen"), true}}
            << false << false << 0LL << true << QStringLiteral("en");
        // The text "true" is not the boolean true, and the text "2" is not a number, so both
        // settings fall back to their defaults.
        QTest::newRow("mistyped") << QJsonObject{{QStringLiteral("dark"), QStringLiteral("true")}, {QStringLiteral("glassLevel"), QStringLiteral("2")}}
                                  << false << false << 1LL << true << QStringLiteral("km");
    }
    void attachRestoresTheDevicePreferences()
    {
        // Only the two inputs are fetched; QTEST looks up the expected columns by name further
        // down.
        QFETCH(QJsonObject, stored);
        QFETCH(bool, unreadable);
        StoreFixture f;
        f.preferences->stored = stored;
        f.preferences->failing = unreadable;
        runTask(f.store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QString(), validSession()));
        QTEST(f.store->dark(), "dark");
        QTEST(f.store->glassLevel(), "glass");
        QTEST(f.store->sounds(), "sounds");
        // The store's own value is not enough: restoring must also reach the process-wide sound
        // setting, and likewise the voice below.
        QTEST(dezSoundsOn(), "sounds");
        QTEST(f.store->soundVoice(), "voice");
        QTEST(dezSoundVoice(), "voice");
    }

    void attachTakesTheGivenAccount()
    {
        StoreFixture f;
        // The stored map remembers acc-2, while the call below asks for acc-9, so the test can
        // tell which of them wins.
        f.preferences->stored = rememberedMember();
        const QJsonObject config{{QStringLiteral("brand"), QStringLiteral("dez")}};
        const auto cookie = validSession(QStringLiteral("token-5"));
        // Asking for a resource creates its entry, which gives the attach something to drop.
        f.store->resource(QStringLiteral("billing"));
        const qint64 session = f.store->sessionGeneration();
        const qint64 account = f.store->accountGeneration();
        const QString chart = f.store->chartSessionGeneration();
        runTask(f.store->attachPresentationSession(config, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}},
                                                   QStringLiteral("acc-9"), cookie));
        QCOMPARE(f.notifications, 0); // the caller shows the store afterwards
        QVERIFY(f.store->signedIn());
        QCOMPARE(f.store->api()->session(), cookie);
        QCOMPARE(f.store->presentationConfig(), config);
        QVERIFY(f.store->resourceKeys().isEmpty());
        // Both counters move by one, and the chart's value joins them with a colon: from 3 and 5
        // it would go from "3:5" to "4:6". A change of either one is enough to alter it.
        QCOMPARE(f.store->sessionGeneration(), session + 1);
        QCOMPARE(f.store->accountGeneration(), account + 1);
        QVERIFY(f.store->chartSessionGeneration() != chart);
        QCOMPARE(f.store->chartSessionGeneration(),
                 QString::number(session + 1) + u':' + QString::number(account + 1));
        // The given account is selected after the member's preferences are restored, so it
        // replaces the remembered acc-2.
        QCOMPARE(f.store->accountId(), QStringLiteral("acc-9"));
        QCOMPARE(f.store->api()->accountId(), QStringLiteral("acc-9"));
        QCOMPARE(f.store->selectedBot(), QStringLiteral("tressane")); // the bot of the account last used
        QCOMPARE(f.store->homePeriod(), ReviewPeriod::week);
        QVERIFY(f.store->dark());
    }

    // The store never keeps a bot for no account, so one found under an empty account id is not
    // the member's: the bot last chosen stands, as it will when the map is read again.
    void aBotKeptForNoAccountIsNotTaken()
    {
        StoreFixture f;
        // The account attached below is empty, and the map holds tressane under an empty key.
        // Looking the bot up without checking for an empty account would wrongly find it.
        f.preferences->stored = QJsonObject{
            {QStringLiteral("members"),
             QJsonObject{{QStringLiteral("m1"),
                          QJsonObject{{QStringLiteral("accountId"), QStringLiteral("acc-1")},
                                      {QStringLiteral("selectedBot"), QStringLiteral("tavio-semi-auto")},
                                      {QStringLiteral("accountBots"), QJsonObject{{QString(), QStringLiteral("tressane")}}}}}}}};
        runTask(f.store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QString(), validSession()));
        QCOMPARE(f.store->accountId(), QString());
        QCOMPARE(f.store->selectedBot(), QStringLiteral("tavio-semi-auto"));
        // The save puts the first store's map back on the device, and a second store then reads
        // it. The same bot must come out both times.
        runTask(f.store->saveNotificationAsked());

        StoreFixture again;
        again.preferences->stored = f.preferences->stored;
        runTask(again.store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QString(), validSession()));
        QCOMPARE(again.store->selectedBot(), QStringLiteral("tavio-semi-auto"));
    }

    void sessionChangesDropTheJournalPictures()
    {
        StoreFixture f;
        // The expected count moves along with the test: it is raised before each call that must
        // drop the pictures and left alone for those that must not.
        qint64 photos = JournalPhotos::generation();
        f.store->startPreview();
        QCOMPARE(JournalPhotos::generation(), ++photos);
        runTask(f.store->clearSession());
        QCOMPARE(JournalPhotos::generation(), ++photos);
        runTask(f.store->attachPresentationSession({}, QJsonObject{{QStringLiteral("id"), QStringLiteral("m1")}}, QString(), validSession()));
        // Attaching a session is the one session change here that keeps the pictures, so the count
        // stays.
        QCOMPARE(JournalPhotos::generation(), photos);
        // A store that goes leaves no pictures for the next one's member.
        f.store->dispose();
        QCOMPARE(JournalPhotos::generation(), ++photos);
        f.store->dispose();
        // Disposing twice drops the pictures once; the second call changes nothing.
        QCOMPARE(JournalPhotos::generation(), photos);
    }

    void signOutEndsTheDeviceSessionFirst_data()
    {
        QTest::addColumn<QString>("deviceId");
        QTest::addColumn<int>("pushStatus");
        QTest::addColumn<int>("signOutStatus");
        QTest::addColumn<QString>("sentence");
        // Without a device id no push request is sent, so its status of 0 is never used.
        QTest::newRow("revoked") << QString() << 0 << 200 << QString();
        QTest::newRow("revoked with a push device") << QStringLiteral("dev-1") << 200 << 200 << QString();
        // A failure to forget the push device is ignored and does not stop the sign-out from
        // succeeding.
        QTest::newRow("push device not forgotten") << QStringLiteral("dev-1") << 500 << 200 << QString();
        // A 401 means the server no longer knows the session, which is the wanted result, so no
        // error is reported.
        QTest::newRow("already ended at the server") << QString() << 0 << 401 << QString();
        QTest::newRow("server failure") << QStringLiteral("dev-1") << 200 << 500 << kRevocationUnconfirmed;
        // Any other error status, 403 as much as 500, leaves the revocation unconfirmed and is
        // reported with the same sentence.
        QTest::newRow("server refusal") << QString() << 0 << 403 << kRevocationUnconfirmed;
    }
    void signOutEndsTheDeviceSessionFirst()
    {
        QFETCH(QString, deviceId);
        QFETCH(int, pushStatus);
        QFETCH(int, signOutStatus);
        QFETCH(QString, sentence);
        StoreFixture f;
        QVERIFY(f.started);
        // The member's entry is put in the map so that the test can see it disappear from the
        // saved preferences.
        f.signIn(QStringLiteral("acc-1"), rememberedMember());
        // Taken before the sign-out, as the client holds no session afterwards.
        const QByteArray cookie = f.store->api()->session()->header().toUtf8();
        if (!deviceId.isEmpty())
            f.store->api()->setPushDeviceId(deviceId);
        // Once true it stays true, so a single change signal sent while the store was still signed
        // in would be noticed at the end.
        bool everSignedIn = false;
        QObject::connect(f.store.get(), &DezStore::changed, [&] { everSignedIn |= f.store->signedIn(); });
        // What the device looked like at the moment a request reached the server. Checking after
        // the sign-out could not show which of the two came first.
        struct Arrival {
            bool signedIn;
            int vaultClears;
        };
        QList<Arrival> arrivals;
        // Builds a route handler that records the device's state before it answers. The inner
        // lambda copies the status, because it is called long after this one has returned.
        const auto answering = [&](int status) {
            return [&, status](const LoggedRequest &) {
                arrivals.append(Arrival{f.store->signedIn(), f.vault->clears});
                return DoubleReply::json(QJsonObject(), status);
            };
        };
        f.server.route(QStringLiteral("DELETE"), kPush, answering(pushStatus));
        f.server.route(QStringLiteral("POST"), kSignOut, answering(signOutStatus));

        try {
            runTask(f.store->signOut());
            // Reached only when signOut did not throw, which is right just for the rows without a
            // sentence.
            QVERIFY2(sentence.isEmpty(), "the sign-out reported success");
        } catch (const DezApiError &error) {
            QCOMPARE(error.sentence(), sentence);
            QCOMPARE(error.status(), 0);
        }

        const QList<LoggedRequest> sent = f.server.requests();
        QCOMPARE(sent.size(), deviceId.isEmpty() ? 1 : 2);
        if (!deviceId.isEmpty()) {
            // The device is forgotten before the session is revoked, as both requests rely on the
            // same session cookie.
            QCOMPARE(sent.first().method, QStringLiteral("DELETE"));
            QCOMPARE(sent.first().json(), (QJsonObject{{QStringLiteral("id"), deviceId}}));
        }
        QCOMPARE(sent.last().path, kSignOut);
        for (const LoggedRequest &request : sent)
            QCOMPARE(request.header("Cookie"), cookie); // the session as it was before clearing
        for (const Arrival &arrival : arrivals) {
            QVERIFY(!arrival.signedIn);
            // The vault had been cleared exactly once before either request arrived.
            QCOMPARE(arrival.vaultClears, 1);
        }
        QVERIFY(!everSignedIn);
        QVERIFY(!f.store->signedIn());
        QVERIFY(!f.store->api()->session());
        QCOMPARE(f.store->owner(), QString());
        // The dark setting belongs to the device and outlives the sign-out, so the saved map is
        // not empty even without its members.
        QVERIFY(spinUntil([&] { return !f.preferences->stored.isEmpty(); }));
        QVERIFY(!f.preferences->stored.contains(QStringLiteral("members")));
        QCOMPARE(f.research->clears, 1);
    }

    void signOutAnswerCannotSignInAgain()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        // The server tries to set a fresh session cookie in its answer to the sign-out. The store
        // lends the old session only while the request is being started, so by then the client
        // holds none that the cookie could renew.
        f.server.route(QStringLiteral("POST"), kSignOut,
                       DoubleReply::json(QJsonObject())
                           .header("Set-Cookie", "better-auth.session_token=fresh; Max-Age=3600; Path=/; HttpOnly"));
        runTask(f.store->signOut());
        QVERIFY(!f.store->api()->session());
        // The fresh cookie must not reach the vault either, or the next start could sign the
        // member in again.
        QVERIFY(f.vault->written.isEmpty());
        QVERIFY(!f.vault->text);
    }

    void signOutWithALockedVault()
    {
        StoreFixture f;
        QVERIFY(f.started);
        f.signIn();
        // Both sides fail in this test: the vault cannot be cleared and the server answers 500.
        // Only one failure can reach the caller.
        f.vault->failing = true;
        f.server.route(QStringLiteral("POST"), kSignOut, DoubleReply::json(QJsonObject(), 500));
        // The vault's own failure: the device may still hold the session, which matters most.
        QVERIFY_THROWS_EXCEPTION(StateError, runTask(f.store->signOut()));
        // The locked vault does not stop the sign-out: the server is still asked once, with the
        // session taken before the clearing.
        QCOMPARE(f.server.count(QStringLiteral("POST"), kSignOut), 1);
        QVERIFY(!f.store->signedIn());
        QVERIFY(!f.store->api()->session());
    }

    void signOutWhenSignedOutAsksNobody()
    {
        StoreFixture f;
        QVERIFY(f.started);
        // The sample workspace counts as signed out, so signOut still clears it but has no session
        // to revoke at the server.
        f.store->startPreview();
        runTask(f.store->signOut());
        QVERIFY(!f.store->preview());
        QVERIFY(f.server.requests().isEmpty());
    }
};

DEZ_TEST_GUILESS_MAIN(DezStoreSessionTest)
#include "dez_store_session_test.moc"
