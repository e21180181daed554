/*
 * Checks the control state and the start review against a fake clock. One ready set of answers is
 * built for an approved account, and a table row applies an edit to it and names the sentence that
 * must come back. The first table covers failures while the state is built; the next two build it,
 * may let time pass and then ask for a blocker. The pairs of values around a limit fix on which
 * side the limit itself falls. The ready set must satisfy every check, or a row would stop at some
 * other sentence than the one it is there for.
 */
#include "kelvaro_dez_next/tressane/tressane_controls.h"

#include "kelvaro_workspace/core/base/dez_clock.h"
#include "testing/fake_clock.h"
#include "testing/routes/account_routes.h"
#include "testing/routes/tressane_routes.h"
#include "testing/test_main.h"

#include <QJsonArray>
#include <QtTest>

#include <functional>

using namespace dez;
using namespace dez::testing;

namespace {
// Stands in three places that are compared with each other: the licence id, the installation's
// botId and the profileId of the suite command.
const QString kEngineId = QStringLiteral("6f1d2c3b-4a59-4e6f-8a7b-0c1d2e3f4a5b");
// Repeated here because the constant of the same name in the implementation sits in an unnamed
// namespace and cannot be reached.
const QString kConnector = QStringLiteral("Waiting for the installed connector and its applied settings to be confirmed.");
// A marker that no member sentence uses, so a plain format error cannot be mistaken for one.
const QString kFormat = QStringLiteral("<format>");

// The three answers of one account, as fresh and ready as they come: Tressane selected with
// entries paused, a flat book of 1000 USD and the saved 0.5 % live risk.
struct Answers {
    // settings and preferences are parsed together into the settings snapshot; bots and trading go
    // to the control state as raw JSON.
    QJsonObject settings;
    QJsonObject preferences;
    QJsonObject bots;
    QJsonObject trading;
    bool pendingStart = false;
};

using Edit = std::function<void(Answers &)>;

// Returns a changed copy. For "draft.revision" it takes the object under "draft", sets "revision"
// in it and puts the result back under "draft". A parent that is missing starts as an empty object
// and is created on the way.
QJsonObject edited(QJsonObject map, const QString &path, const QJsonValue &value)
{
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0) {
        // Undefined removes the key, while Null is stored as a null. Rows use both, as parse
        // treats absent and null fields differently in places.
        if (value.isUndefined())
            map.remove(path);
        else
            map.insert(path, value);
        return map;
    }
    const QString head = path.left(dot);
    map.insert(head, edited(map.value(head).toObject(), path.mid(dot + 1), value));
    return map;
}

// Sets a value deep inside the only licence of the bots answer ("remote.suite.mode").
void setLicense(Answers &a, const QString &path, const QJsonValue &value)
{
    // Qt's JSON containers are values, so the changed array has to be written back into the
    // answer.
    QJsonArray licenses = a.bots.value(u"licenses").toArray();
    licenses.replace(0, edited(licenses.at(0).toObject(), path, value));
    a.bots.insert(QStringLiteral("licenses"), licenses);
}

// The captures are copies because the edit is kept in a test table and runs long after this call
// has returned.
Edit settings(const QString &path, const QJsonValue &value)
{
    return [path, value](Answers &a) { a.settings = edited(a.settings, path, value); };
}
Edit trading(const QString &path, const QJsonValue &value)
{
    return [path, value](Answers &a) { a.trading = edited(a.trading, path, value); };
}
Edit license(const QString &path, const QJsonValue &value)
{
    return [path, value](Answers &a) { setLicense(a, path, value); };
}
Edit bots(const QString &path, const QJsonValue &value)
{
    return [path, value](Answers &a) { a.bots = edited(a.bots, path, value); };
}
// Applies the edits in order to the same answers, so the second works on the result of the first.
Edit both(Edit first, Edit second)
{
    return [first, second](Answers &a) {
        first(a);
        second(a);
    };
}

// Fills a list to an exact length for the tests of the item limit.
QJsonArray objectsOf(int n, const QJsonObject &item)
{
    QJsonArray out;
    for (int i = 0; i < n; ++i)
        out.append(item);
    return out;
}
} // namespace
// Lets Qt Test keep an Edit in a table column and fetch it again.
Q_DECLARE_METATYPE(Edit)

class TressaneControlsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeClock> clock;
    // Set anew by init, so a table function must not count on it; the edits reach the account
    // through the answers instead.
    DezAccountRef account;

    // Every time is taken relative to the fake clock at the moment of the call, so answers built
    // after the clock was moved are fresh again.
    Answers ready() const
    {
        const qint64 now = clock->nowMillis();
        Answers a;
        a.settings = AccountRoutes::readyTressane(account->id, account->login, account->server);
        a.settings.insert(QStringLiteral("serverTime"), now);
        a.settings.insert(QStringLiteral("lastSeen"), now - 2000);
        a.settings.insert(QStringLiteral("currency"), QStringLiteral("USD"));
        // The same revision and the same strategy appear in the preferences below, so that saved
        // and latest rules agree.
        a.settings.insert(QStringLiteral("strategyRevision"), 1);
        a.settings.insert(QStringLiteral("savedStrategy"), TressaneRoutes::savedStrategy());
        a.settings.insert(QStringLiteral("strategyChanged"), false);
        a.settings.insert(QStringLiteral("configuration"),
                          TressaneRoutes::configuration(account->login, account->server, account->id));
        a.preferences = QJsonObject{{QStringLiteral("revision"), 1}, {QStringLiteral("value"), TressaneRoutes::savedStrategy()}};

        // The generation must equal that of the remote and of the book, and the command's revision
        // that of the licence's draft, which is 2. An edit to one side alone breaks the link.
        const QJsonObject suite{{QStringLiteral("protocol"), 1},
                                {QStringLiteral("generation"), QStringLiteral("gen-1")},
                                {QStringLiteral("lastSeen"), now - 2000},
                                {QStringLiteral("selected"), QStringLiteral("tressane")},
                                {QStringLiteral("connected"), true},
                                {QStringLiteral("installed"), true},
                                {QStringLiteral("mode"), QStringLiteral("paused")},
                                {QStringLiteral("pending"), false},
                                {QStringLiteral("healthy"), true},
                                {QStringLiteral("ready"), true},
                                {QStringLiteral("command"), QJsonObject{{QStringLiteral("status"), QStringLiteral("applied")},
                                                                        {QStringLiteral("profileId"), kEngineId},
                                                                        {QStringLiteral("revision"), 2},
                                                                        {QStringLiteral("product"), QStringLiteral("tressane")}}}};
        // This command belongs to the connector and is separate from the command inside the suite:
        // parse demands that this one is paused and applied, the blockers look at the other.
        const QJsonObject remote{{QStringLiteral("paired"), true},
                                 {QStringLiteral("connected"), true},
                                 {QStringLiteral("disabled"), false},
                                 {QStringLiteral("generation"), QStringLiteral("gen-1")},
                                 {QStringLiteral("command"), QJsonObject{{QStringLiteral("mode"), QStringLiteral("paused")},
                                                                         {QStringLiteral("status"), QStringLiteral("applied")}}},
                                 {QStringLiteral("suite"), suite}};
        const QJsonObject licence{{QStringLiteral("accountId"), account->id},
                                  {QStringLiteral("botId"), QStringLiteral("dar-udada-ziredo")},
                                  {QStringLiteral("id"), kEngineId},
                                  {QStringLiteral("remote"), remote},
                                  {QStringLiteral("draft"), QJsonObject{{QStringLiteral("revision"), 2}}},
                                  {QStringLiteral("access"), QJsonObject{{QStringLiteral("allowed"), true}}},
                                  {QStringLiteral("manualEngine"), QJsonObject{{QStringLiteral("ready"), true}}}};
        // The installation points at the licence through kEngineId, and its accountId picks it out
        // for this account.
        a.bots = QJsonObject{
            {QStringLiteral("serverTime"), now},
            {QStringLiteral("accounts"), QJsonArray{QJsonObject{{QStringLiteral("id"), account->id},
                                                                {QStringLiteral("login"), account->login},
                                                                {QStringLiteral("server"), account->server}}}},
            {QStringLiteral("accountInstallations"), QJsonArray{QJsonObject{{QStringLiteral("accountId"), account->id},
                                                                            {QStringLiteral("phase"), QStringLiteral("ready")},
                                                                            {QStringLiteral("botId"), kEngineId}}}},
            {QStringLiteral("licenses"), QJsonArray{licence}}};

        // The quote time is ISO text, as parse takes no number there, and lies 1 s back, well
        // within 15 s. The filled history entry shows that a settled request does not make the
        // book unclear.
        a.trading = QJsonObject{
            {QStringLiteral("serverTime"), now},
            {QStringLiteral("login"), account->login},
            {QStringLiteral("server"), account->server},
            {QStringLiteral("accountId"), account->id},
            {QStringLiteral("generation"), QStringLiteral("gen-1")},
            {QStringLiteral("bookReady"), true},
            {QStringLiteral("pendingControls"), 1},
            {QStringLiteral("positionControls"), 1},
            {QStringLiteral("quote"), QJsonObject{{QStringLiteral("time"), clock->now().addMSecs(-1000).toString(Qt::ISODateWithMs)},
                                                  {QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")}}},
            {QStringLiteral("spec"), QJsonObject{{QStringLiteral("symbol"), QStringLiteral("XAUUSD.m")}}},
            {QStringLiteral("account"), QJsonObject{{QStringLiteral("currency"), QStringLiteral("USD")},
                                                    {QStringLiteral("balance"), 1000},
                                                    {QStringLiteral("tradeAllowed"), true},
                                                    {QStringLiteral("investorMode"), false}}},
            {QStringLiteral("manual"), QJsonObject{{QStringLiteral("enabled"), true}}},
            {QStringLiteral("riskManager"), QJsonObject{{QStringLiteral("enabled"), false}}},
            {QStringLiteral("positions"), QJsonArray()},
            {QStringLiteral("pendingOrders"), QJsonArray()},
            {QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("filled")}}}},
            {QStringLiteral("baskets"), QJsonArray()}};
        return a;
    }

    // Either parse may throw. outcome calls this inside its try, so a format error in a row can
    // come from the settings as well as from the control state.
    TressaneControlState build(const Answers &a) const
    {
        const TressaneSettings snapshot = TressaneSettings::parse(account, a.settings, a.preferences);
        return TressaneControlState::parse(snapshot, a.bots, a.trading, a.pendingStart);
    }

    // The evidence sentence, kFormat for a plain format error, empty when the state was built.
    QString outcome(const Edit &edit) const
    {
        Answers a = ready();
        edit(a);
        try {
            build(a);
        } catch (const ControlEvidenceFailure &e) {
            // This handler must stay ahead of the FormatError one: the evidence failure derives
            // from it, and the sentences would otherwise all turn into kFormat.
            return e.sentence();
        } catch (const FormatError &) {
            return kFormat;
        }
        return QString();
    }

private Q_SLOTS:
    // One clock for the whole run: the tables read it before each test's init.
    void initTestCase() { clock = std::make_unique<FakeClock>(); }
    void cleanupTestCase() { clock.reset(); }
    void init()
    {
        DezClock::reset();
        // Puts the clock back to a fixed moment, since some tests advance it.
        clock->set(QDateTime(QDate(2026, 3, 9), QTime(0, 5), Qt::UTC));
        auto own = std::make_shared<DezAccount>();
        own->id = QStringLiteral("acc-1");
        own->login = QStringLiteral("5001");
        own->server = QStringLiteral("Kel-Live");
        own->approved = true;
        own->slotActive = true;
        account = own;
    }

    // An empty sentence means that the state must be built. Apart from the few rows that need two
    // edits, a row departs from the ready answers in one point.
    void evidence_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<QString>("sentence");
        const auto row = [](const char *name, const Edit &edit, const QString &sentence) {
            QTest::newRow(name) << edit << sentence;
        };
        // The time is fixed while the table is built, before init runs, whereas the ready answers
        // take theirs afterwards. The rows at an exact limit need the clock to read the same
        // moment both times.
        const auto nowPlus = [this](qint64 ms) { return QJsonValue(clock->nowMillis() + ms); };
        // The control row: if it fails, the other rows say little, because the ready answers are
        // then not ready.
        row("ready", [](Answers &) {}, QString());
        // Two equal entries are refused as well; parse does not pick the first.
        row("the account listed twice",
            [](Answers &a) {
                QJsonArray list = a.bots.value(u"accounts").toArray();
                list.append(list.at(0));
                a.bots.insert(QStringLiteral("accounts"), list);
            },
            QStringLiteral("Refresh the selected account in your Bot workspace before continuing."));
        row("a book of another login", trading(QStringLiteral("login"), QStringLiteral("5002")),
            QStringLiteral("The account book does not match this selected broker account. No selection or Start was sent."));
        const QString stale = QStringLiteral("The account response is no longer fresh. Refresh before continuing.");
        // The edge of the allowance for a time ahead of the clock: an age of -5000 is accepted,
        // -5001 in the next row is not.
        row("bots answer 5000 ms ahead", bots(QStringLiteral("serverTime"), nowPlus(5000)), QString());
        row("bots answer 5001 ms ahead", bots(QStringLiteral("serverTime"), nowPlus(5001)), stale);
        // The window end is exclusive, so an age of exactly 30000 is already stale.
        row("book 30000 ms old", trading(QStringLiteral("serverTime"), nowPlus(-30000)), stale);
        // The moment itself is recent; the value fails because it is not a whole number.
        row("book time as a real number", trading(QStringLiteral("serverTime"), double(clock->nowMillis()) + 0.5), stale);
        row("installation still running",
            [](Answers &a) {
                QJsonArray list = a.bots.value(u"accountInstallations").toArray();
                list.replace(0, edited(list.at(0).toObject(), QStringLiteral("phase"), QStringLiteral("installing")));
                a.bots.insert(QStringLiteral("accountInstallations"), list);
            },
            QStringLiteral("This account needs one verified shared-engine installation before selecting a Bot."));
        row("no saved connector draft", license(QStringLiteral("draft"), QJsonValue::Undefined),
            QStringLiteral("The installed engine needs its saved connector settings confirmed before selecting a Bot."));
        // The installation is changed along with the licence. With the licence id alone, the link
        // between them would break and the earlier installation sentence would come back instead.
        row("licence id of another form",
            both(license(QStringLiteral("id"), QStringLiteral("engine-acc-1")),
                 [](Answers &a) {
                     QJsonArray list = a.bots.value(u"accountInstallations").toArray();
                     list.replace(0, edited(list.at(0).toObject(), QStringLiteral("botId"), QStringLiteral("engine-acc-1")));
                     a.bots.insert(QStringLiteral("accountInstallations"), list);
                 }),
            kConnector);
        // Zero is a well-formed count and fails as a connector check; the text in the next row
        // fails as a value of the wrong form.
        row("connector draft at revision 0", license(QStringLiteral("draft.revision"), 0), kConnector);
        row("connector draft revision as text", license(QStringLiteral("draft.revision"), QStringLiteral("2")), kFormat);
        // The check reads allowed inside an object, so a bare true is a format error and not a
        // connector sentence.
        row("access not a map", license(QStringLiteral("access"), true), kFormat);
        row("connector running live", license(QStringLiteral("remote.command.mode"), QStringLiteral("live")), kConnector);
        row("suite of another generation", license(QStringLiteral("remote.suite.generation"), QStringLiteral("gen-0")), kConnector);
        // The suite has its own lastSeen, which is tested apart from the serverTime of the bots
        // answer.
        row("suite not seen for 30 s", license(QStringLiteral("remote.suite.lastSeen"), nowPlus(-30000)), kConnector);
        // An empty object is neither absent nor null, which is enough to count as a custom set-up.
        row("custom research set-up", settings(QStringLiteral("configuration.customDez"), QJsonObject()), kConnector);
        row("nothing saved yet", settings(QStringLiteral("configuration"), QJsonValue::Undefined), kConnector);
        row("book of another generation", trading(QStringLiteral("generation"), QStringLiteral("gen-2")),
            QStringLiteral("The account book belongs to a different connector generation. Refresh the account before continuing."));
        // The missing quote leads into the branch, and the explicit false for manual trading picks
        // this sentence over the general one.
        row("no quote while manual trading is off",
            both(trading(QStringLiteral("quote"), QJsonValue::Undefined), trading(QStringLiteral("manual.enabled"), false)),
            QStringLiteral("This account\u2019s quote service is paused with manual trading. No selection or Start was sent."));
        // Manual trading is still on here, so a null specification gives the general sentence.
        row("no symbol details yet", trading(QStringLiteral("spec"), QJsonValue::Null),
            QStringLiteral("The broker quote and specification are not available yet. Refresh before continuing."));
        const QString verify =
            QStringLiteral("Verify this account\u2019s balance, currency and MT5 trading permission before continuing.");
        row("balance of 0", trading(QStringLiteral("account.balance"), 0), verify);
        // Differs from the settings answer's USD in the book alone, which shows that the two
        // currencies are compared.
        row("balance in cents", trading(QStringLiteral("account.currency"), QStringLiteral("USC")), verify);
        row("investor password", trading(QStringLiteral("account.investorMode"), true), verify);
        row("quote of another symbol", trading(QStringLiteral("quote.symbol"), QStringLiteral("XAUUSD")),
            QStringLiteral("Waiting for the broker quote and specification for this account\u2019s saved symbol."));
        // Exactly 15000 ms is outside the quote window; the next row at 14900 ms is inside.
        row("quote 15 s old", trading(QStringLiteral("quote.time"), clock->now().addMSecs(-15000).toString(Qt::ISODateWithMs)),
            QStringLiteral("Waiting for a fresh broker quote. No selection or Start was sent."));
        row("quote 14.9 s old", trading(QStringLiteral("quote.time"), clock->now().addMSecs(-14900).toString(Qt::ISODateWithMs)),
            QString());
        // It is text, so the format check passes, but no time can be read from it. The member is
        // told to wait for a quote, as with an old one.
        row("quote time unreadable", trading(QStringLiteral("quote.time"), QStringLiteral("soon")),
            QStringLiteral("Waiting for a fresh broker quote. No selection or Start was sent."));
        row("no Risk Manager status", trading(QStringLiteral("riskManager"), QJsonValue::Undefined),
            QStringLiteral("Waiting for this account\u2019s Risk Manager status before selecting a Bot."));
        // One above the limit of 400, which the next row fills exactly. The empty objects are
        // accepted since parse checks the form of an entry, not its fields.
        row("401 history entries", trading(QStringLiteral("history"), objectsOf(401, QJsonObject())),
            QStringLiteral("The account book is incomplete. Refresh before selecting or starting a Bot."));
        row("400 history entries", trading(QStringLiteral("history"), objectsOf(400, QJsonObject())), QString());
        // The list itself is in order and short enough, so the entry check refuses it rather than
        // the sentence about an incomplete book.
        row("history entry not a map", trading(QStringLiteral("history"), QJsonArray{1}), kFormat);
        row("daily loss of 0", settings(QStringLiteral("configuration.dailyLoss"), 0), kFormat);
    }
    void evidence()
    {
        QFETCH(Edit, edit);
        QFETCH(QString, sentence);
        QCOMPARE(outcome(edit), sentence);
    }

    // Works out the figures from the untouched answers: a balance of 1000 gives the expected 5 and
    // 20 below. It also shows that Start and selection can both be free at the same time.
    void reviewFigures()
    {
        Answers a = ready();
        const TressaneControlState state = build(a);
        QCOMPARE(state.balance(), 1000.0);
        QCOMPARE(state.riskAmount(), 5.0);  // 0.5 % live risk
        QCOMPARE(state.allowance(), 20.0);  // a daily limit of 2 %
        QCOMPARE(state.engineId(), kEngineId);
        // Comes from the licence's draft, not from the strategy revision, which is 1.
        QCOMPARE(state.profileRevision(), 2);
        QVERIFY(state.selected());
        QVERIFY(state.bookClear());
        QVERIFY(state.riskManagerOff());
        QCOMPARE(state.startBlocker(), std::nullopt);
        QVERIFY(state.canSelect());
    }

    // The rows follow the order of the checks in startBlocker. An edit must leave the earlier
    // checks satisfied, or the row would get an earlier sentence.
    void startBlockers_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<QString>("blocker");
        // wait is the time that passes between building the state and asking for the blocker.
        const auto row = [](const char *name, const Edit &edit, const QString &blocker, qint64 wait = 0) {
            QTest::newRow(name) << edit << wait << blocker;
        };
        const QString cap = QStringLiteral("Live risk must be within 10% of this account\u2019s current balance.");
        const QString allowance = QStringLiteral("The daily loss allowance is smaller than the planned risk for tressane.");
        // Switches the risk to a fixed amount but leaves the daily loss in percent. With a balance
        // of 1000, a dailyPercent of 20 allows 200 and 2 allows 20.
        const auto amount = [](double risk, double dailyPercent) {
            return both(both(settings(QStringLiteral("configuration.preferences.strategy.riskMode"), QStringLiteral("amount")),
                             settings(QStringLiteral("configuration.preferences.strategy.riskAmount"), risk)),
                        settings(QStringLiteral("configuration.dailyLoss"), dailyPercent));
        };
        row("ready", [](Answers &) {}, QString());
        // Nothing is edited: time alone makes the state too old, and 30000 ms is the first value
        // that does.
        row("30 s after reading", [](Answers &) {}, QStringLiteral("Refresh this account before reviewing Start."), 30000);
        row("a Start without its result", [](Answers &a) { a.pendingStart = true; },
            QStringLiteral("A previous Start has no confirmed result. Pause new entries and verify before starting again."));
        row("entries already on", settings(QStringLiteral("enabled"), true),
            QStringLiteral("Automatic entries are already enabled. Follow the current engine confirmation."));
        row("a request still submitted",
            trading(QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("submitted")}}}),
            QStringLiteral("The account must be flat with no pending orders or unresolved broker requests."));
        row("a running basket",
            trading(QStringLiteral("baskets"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("running")}}}),
            QStringLiteral("The account must be flat with no pending orders or unresolved broker requests."));
        // The manager is still stored as off; the unknown status alone keeps it from counting as
        // off.
        row("Risk Manager state unknown", trading(QStringLiteral("riskManager.status"), QJsonObject{{QStringLiteral("unknown"), true}}),
            QStringLiteral("Turn off the separate Risk Manager before starting Tressane."));
        row("signal test under review", settings(QStringLiteral("test"), QJsonObject{{QStringLiteral("state"), QStringLiteral("preview")}}),
            QStringLiteral("Resolve the existing signal-test review or broker result before starting automatic entries."));
        row("another module selected", license(QStringLiteral("remote.suite.selected"), QStringLiteral("tavio-semi-auto")),
            QStringLiteral("Select Tressane with entries paused and wait for its engine confirmation."));
        // The draft is at revision 2, so an applied command for revision 1 belongs to an earlier
        // profile and no longer counts as a selection.
        row("selection of an older profile", license(QStringLiteral("remote.suite.command.revision"), 1),
            QStringLiteral("Select Tressane with entries paused and wait for its engine confirmation."));
        row("research rules changed", settings(QStringLiteral("strategyChanged"), true),
            QStringLiteral("Save the latest research rules to this account before starting."));
        // This sentence is the detail from TressaneReadiness, passed on unchanged by startBlocker.
        row("engine confirmation of another revision", settings(QStringLiteral("status.revision"), 2),
            QStringLiteral("Waiting for fresh engine confirmation of this account\u2019s exact saved strategy revision and entry setting."));
        // 100 is exactly a tenth of the balance. The allowance is 200 here, so just the cap can
        // decide this row and the next.
        row("risk of exactly 10 %", amount(100, 20), QString());
        row("risk of 10 % and a cent", amount(100.01, 20), cap);
        // With 2 percent of 1000 the allowance is 20, far below the cap of 100. The same 20
        // passes, and 20.01 in the next row stops at the allowance.
        row("risk equal to the allowance", amount(20, 2), QString());
        row("risk a cent above the allowance", amount(20.01, 2), allowance);
    }
    void startBlockers()
    {
        QFETCH(Edit, edit);
        QFETCH(qint64, waitMs);
        QFETCH(QString, blocker);
        Answers a = ready();
        edit(a);
        const TressaneControlState state = build(a);
        // The time passes after the state is built, so the answers were fresh when parsed and the
        // state then ages.
        clock->advance(waitMs);
        QCOMPARE(state.startBlocker().value_or(QString()), blocker);
    }

    // As in the table for Start, the rows follow the order of the checks, but they begin from an
    // engine that has another product selected.
    void selectionBlockers_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<qint64>("waitMs");
        QTest::addColumn<QString>("blocker");
        const auto row = [](const char *name, const Edit &edit, const QString &blocker, qint64 wait = 0) {
            QTest::newRow(name) << edit << wait << blocker;
        };
        // The shared engine runs the manual connector, ready for a switch.
        const Edit manual = both(license(QStringLiteral("remote.suite.selected"), QStringLiteral("dar-udada-ziredo")),
                                 license(QStringLiteral("remote.suite.command.product"), QStringLiteral("dar-udada-ziredo")));
        // Puts the manual selection first and the row's own edit second, so the latter has the
        // last word when both touch the same field.
        const auto on = [manual](const Edit &more) { return both(manual, more); };
        row("ready to switch", manual, QString());
        row("30 s after reading", manual, QStringLiteral("Refresh this account before selecting Tressane."), 30000);
        row("a Start without its result", on([](Answers &a) { a.pendingStart = true; }),
            QStringLiteral("A previous Start needs its confirmed engine result before switching."));
        row("entries on", on(settings(QStringLiteral("enabled"), true)),
            QStringLiteral("Pause Tressane entries before changing the selection."));
        row("an outstanding broker result", on(settings(QStringLiteral("blocked"), true)),
            QStringLiteral("Resolve this account\u2019s outstanding broker result before switching."));
        // The field is still an integer, but just 1 is accepted. The row stops before the
        // positions are looked at.
        row("order controls of another version", on(trading(QStringLiteral("pendingControls"), 2)),
            QStringLiteral("Wait for the native engine to confirm a complete position and pending-order book."));
        // An empty object is enough, as the check asks whether the list has entries and not what
        // they hold.
        row("an open position", on(trading(QStringLiteral("positions"), QJsonArray{QJsonObject()})),
            QStringLiteral("This account has open positions or pending orders. Finish managing them before switching Bots."));
        // Both order lists stay empty, so the specific check passes and bookClear finds the open
        // request in the history.
        row("a request being checked",
            on(trading(QStringLiteral("history"), QJsonArray{QJsonObject{{QStringLiteral("status"), QStringLiteral("checking")}}})),
            QStringLiteral("Resolve the outstanding broker request before switching Bots."));
        row("Risk Manager on", on(trading(QStringLiteral("riskManager.enabled"), true)),
            QStringLiteral("Turn off the separate Risk Manager before selecting Tressane."));
        // Changes the mode of the suite. The mode of the connector command has to stay paused,
        // since parse would otherwise refuse the answers.
        row("another Bot trading", on(license(QStringLiteral("remote.suite.mode"), QStringLiteral("live"))),
            QStringLiteral("Pause the current automated Bot before selecting Tressane."));
        // pending remains false, so the command's status alone has to hold the selection back; the
        // next row tests the opposite case.
        row("a selection still sent", on(license(QStringLiteral("remote.suite.command.status"), QStringLiteral("sent"))),
            QStringLiteral("Wait for the current Bot selection to be confirmed by the engine."));
        row("suite pending", on(license(QStringLiteral("remote.suite.pending"), true)),
            QStringLiteral("Wait for the current Bot selection to be confirmed by the engine."));
        // The last check in selectionBlocker, which ready, healthy and connected share.
        row("engine unhealthy", on(license(QStringLiteral("remote.suite.healthy"), false)),
            QStringLiteral("Wait for the shared engine\u2019s fresh ready confirmation before switching."));
    }
    void selectionBlockers()
    {
        QFETCH(Edit, edit);
        QFETCH(qint64, waitMs);
        QFETCH(QString, blocker);
        Answers a = ready();
        edit(a);
        const TressaneControlState state = build(a);
        clock->advance(waitMs);
        QCOMPARE(state.selectionBlocker().value_or(QString()), blocker);
        // Ties canSelect to the blocker: it must be true in the rows without a sentence and false
        // in the others.
        QCOMPARE(state.canSelect(), blocker.isEmpty());
    }

    // Covers the two ways in which a review ends, by use and by time.
    void aStartReviewConfirmsOnceWithinItsWindow()
    {
        TressaneStartReview review(build(ready()));
        // The last millisecond of the window. The state inside is far older than its own 30 s by
        // now, but the review judges its own opening time.
        clock->advance(119999);
        QVERIFY(review.fresh());
        QVERIFY(review.consume());
        // No time has passed since the first call, so it is the flag that refuses the second.
        QVERIFY(!review.consume());
        QVERIFY(!review.fresh());

        // Built from new answers on the clock as it now stands, so its window begins here.
        TressaneStartReview late(build(ready()));
        // Exactly 120000 ms is out of time. This review was not used before, so time alone makes
        // consume return false.
        clock->advance(120000);
        QVERIFY(!late.inTime());
        QVERIFY(!late.consume());
    }
};

// The class with Q_OBJECT is declared in a .cpp, so the moc output is included below for its slots
// to be linked.
DEZ_TEST_GUILESS_MAIN(TressaneControlsTest)
#include "tressane_controls_test.moc"
