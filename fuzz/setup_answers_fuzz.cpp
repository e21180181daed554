// The set-up and accounts answers of one member: the account summary ("summary", for the session
// of "member"), the account picked from it ("accountId", else the first), the four answers its
// readiness is verified from ("bots", "mt5", "tressane", "setup"), a set-up status ("progress")
// and an automation replay report ("replay"). A catalog that is accepted holds unique ids and
// login|server pairs within its limit, a readiness names the catalog's own account, and a report
// or status that is accepted keeps its own promises. The account's set-up journey ("journey"), the
// server change offer of the MT5 answer and the MT5 connection section's reading of it (with the
// account's slot "slot" and the selected account "selected") never fail but on a servers list that
// is not one, and keep within their own bounds.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/accounts/account_readiness.h"
#include "kelvaro_dez_next/accounts/dez_account.h"
#include "kelvaro_dez_next/accounts/tressane_readiness.h"
#include "kelvaro_dez_next/auth/auth_session.h"
#include "kelvaro_dez_next/setup/account_setup_card.h"
#include "kelvaro_dez_next/setup/change_server_page.h"
#include "kelvaro_dez_next/setup/dez_native_setup_api.h"
#include "kelvaro_dez_next/setup/native_setup_progress.h"
#include "kelvaro_dez_next/tools/mt5_connection.h"
#include "kelvaro_workspace/core/base/failure.h"

#include <QSet>

using namespace dez;

namespace {
void checkJourney(const QJsonObject &answer)
{
    const SetupJourney journey = SetupJourney::read(answer);
    fuzz::expect(journey.progress() >= 0 && journey.progress() <= 1, "a set-up progress outside 0 to 1");
    fuzz::expect(journey.pollSeconds >= 5 && journey.pollSeconds <= 60, "a set-up poll outside 5 to 60 s");
    fuzz::expect(!journey.action || !journey.action->href.isEmpty(), "a set-up action that opens nothing");
    fuzz::expect(!journey.countLine().isEmpty(), "a set-up count without its line");
}

void checkMt5(const QJsonObject &input)
{
    const QJsonObject mt5 = object(input.value(QStringLiteral("mt5")));
    try {
        const ServerChangeOffer offer = ServerChangeOffer::fromDez(mt5);
        fuzz::expect(!offer.allowed || !offer.servers.isEmpty(), "a server change allowed without servers");
        fuzz::expect(!offer.servers.contains(QString()), "an unnamed server offered");
    } catch (const FormatError &) {
        fuzz::expect(object(mt5.value(QStringLiteral("serverChange"))).contains(QStringLiteral("servers")),
                     "a server change refused with no list of servers");
    }
    const QJsonObject slot = object(input.value(QStringLiteral("slot")));
    const QJsonObject selected = object(input.value(QStringLiteral("selected")));
    for (const bool sent : {false, true}) {
        const Mt5Connection connection = Mt5Connection::read(mt5, slot, selected, sent, !sent);
        fuzz::expect(!connection.title.isEmpty() && !connection.serverLine.isEmpty() && !connection.note.isEmpty(),
                     "an MT5 section without its title, server line or note");
        fuzz::expect(!connection.formShown || !(connection.slotHeld || connection.terminalActive || connection.savedLogin),
                     "the connect form shown over a held slot, a running terminal or a saved login");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::fixClockAtSeedTime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto parsed = fuzz::jsonInput(data, size);
    if (!parsed)
        return 0;
    const QJsonObject &input = *parsed;
    const QJsonObject tressane = object(input.value(QStringLiteral("tressane")));
    try {
        (void)TressaneReadiness::parse(tressane);
    } catch (const FormatError &) {
    }

    checkJourney(object(input.value(QStringLiteral("journey"))));
    checkMt5(input);

    const AuthSession session{SessionCredential{},
                              AuthIdentity{input.value(QStringLiteral("member")).toString(), QString(), QString()}, {}};
    AccountCatalog catalog;
    try {
        catalog = AccountCatalog::parse(object(input.value(QStringLiteral("summary"))), session);
    } catch (const FormatError &) {
        return 0;
    }
    fuzz::expect(catalog.accounts.size() <= AccountCatalog::kMaxAccounts, "a catalog beyond its limit");
    QSet<QString> ids;
    QSet<QString> pairs;
    for (const DezAccountRef &account : catalog.accounts) {
        ids.insert(account->id);
        pairs.insert(account->login + u'|' + account->server);
    }
    fuzz::expect(ids.size() == catalog.accounts.size() && pairs.size() == catalog.accounts.size(),
                 "a catalog with a repeated account");
    if (catalog.accounts.isEmpty())
        return 0;
    DezAccountRef account = catalog.account(input.value(QStringLiteral("accountId")).toString());
    if (!account)
        account = catalog.accounts.first();
    fuzz::expect(catalog.holds(account), "a catalog does not hold its own account");

    try {
        const Readiness readiness = Readiness::parse(account, object(input.value(QStringLiteral("bots"))), catalog,
                                                     object(input.value(QStringLiteral("mt5"))), tressane,
                                                     object(input.value(QStringLiteral("setup"))));
        fuzz::expect(readiness.account == account, "a readiness of another account");
        fuzz::expect(!readiness.passed() || readiness.checksPassed, "a readiness passed without its checks");
        (void)readiness.pilotVerified();
    } catch (const FormatError &) {
    }
    try {
        const NativeSetupProgress progress = NativeSetupProgress::read(account, object(input.value(QStringLiteral("progress"))));
        fuzz::expect(progress.account == account, "a set-up status of another account");
        (void)progress.following();
        (void)progress.fresh();
    } catch (const FormatError &) {
    }
    try {
        const TressaneReplayReport report = TressaneReplayReport::read(*account, object(input.value(QStringLiteral("replay"))));
        (void)report.signals.size();
    } catch (const FormatError &) {
    }
    return 0;
}
