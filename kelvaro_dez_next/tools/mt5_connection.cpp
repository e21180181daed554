/*
 * Turns the loaded JSON about an MT5 account into the lines and flags of a connection section. The
 * slot lookup finds the entry of the store's account, and the reader combines such an entry with
 * the main answer and the selected account. The reader works from its arguments alone and keeps
 * nothing between calls.
 */
#include "kelvaro_dez_next/tools/mt5_connection.h"

#include "kelvaro_dez_next/setup/mt5_server_picker.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/selected_trading_account.h"
#include "kelvaro_workspace/core/shop/membership_texts.h"
#include "kelvaro_workspace/core/store/dez_store.h"

namespace dez {

namespace {

QString text(const QJsonObject &o, QStringView key)
{
    return textValue(o.value(key), QString());
}

bool isTrue(const QJsonObject &o, QStringView key)
{
    // Only the JSON boolean true passes; a missing key, the number 1 or the text "true" counts as
    // false.
    return o.value(key) == QJsonValue(true);
}

QJsonObject viewData(DezStore *store, const QString &key)
{
    const auto &data = store->resource(key)->data();
    return data ? *data : QJsonObject();
}

} // namespace

bool hasSelectedServer(const QString &broker, const QString &server)
{
    for (const auto &[name, servers] : mt5Servers()) {
        if (name == broker)
            return servers.contains(server);
    }
    return false;
}


QJsonObject slotEntry(DezStore *store)
{
    if (!store)
        return {};
    for (const QJsonObject &entry : objects(viewData(store, QStringLiteral("account-slots")).value(u"accounts"))) {
        // With no account chosen, an entry lacking an id would otherwise match, as both sides read
        // as empty text.
        if (!store->accountId().isEmpty() && text(entry, u"id") == store->accountId())
            return entry;
    }
    return {};
}

Mt5Connection Mt5Connection::read(const QJsonObject &answer, const QJsonObject &slot, const QJsonObject &selected,
                                  bool connectSent, bool newAnswer)
{
    Mt5Connection c;
    const QJsonObject connection = object(answer.value(u"connection"));
    // Each key falls back on its own, so a broker from the answer can stand beside a server from
    // the selected account.
    const auto fromView = [&](QStringView key) {
        const QString own = text(answer, key);
        return own.isEmpty() ? text(selected, key) : own;
    };
    c.broker = fromView(u"broker");
    c.login = fromView(u"login");
    c.server = fromView(u"server");
    c.title = c.login.isEmpty() ? QStringLiteral("Choose an approved trading account")
                                : (c.broker.isEmpty() ? QStringLiteral("MT5 account") : c.broker) + QStringLiteral(" · #") + c.login;
    c.serverLine = c.server.isEmpty() ? QStringLiteral("—") : c.server;
    c.ownProvider = text(answer, u"provider").startsWith(u"Kelvaro");
    const QString state = text(connection, u"state");
    // "terminal_installing" counts as active, while "terminal_stopped" and "connected" do not.
    c.terminalActive = state.startsWith(u"terminal_") && state != u"terminal_stopped";
    c.stateLabel = connectionStateLabel(state.isEmpty() ? object(answer.value(u"pilotConnection")).value(u"state") : QJsonValue(state));
    c.slotHeld = text(slot, u"nextAction") == u"slot_held";
    if (c.slotHeld) {
        c.note = textValue(slot.value(u"detail"), QStringLiteral("Slot activation is paused."));
    } else {
        c.note = textValue(answer.value(u"accessReason"),
                           textValue(connection.value(u"message"),
                                     QStringLiteral("Your account details must match your referral approval.")));
    }
    const QString observer = text(slot, u"observer_state");
    c.credentialsAgain = text(slot, u"nextAction") == u"credentials" && (observer == u"released" || observer == u"suspended");
    c.savedLogin = isTrue(connection, u"savedLogin");
    c.canDisconnect = isTrue(connection, u"canDisconnect");
    const bool canSubmit = isTrue(answer, u"setupCanSubmit");
    if (isTrue(answer, u"setupCanRetry") && text(answer, u"setupState") == u"cancelled")
        c.retrySetupId = text(answer, u"setupId");
    // Once a connect was sent, the answer that allowed it must not open the form again; a newer
    // one has to allow it.
    const bool fresh = canSubmit && newAnswer;
    // Absent setupCanSubmit and accessAllowed leave the form open, since only an explicit false
    // closes it; approved and serviceReady must be true.
    c.formShown = (!connectSent || c.credentialsAgain || fresh)
        && !(answer.value(u"setupCanSubmit") == QJsonValue(false) || answer.value(u"accessAllowed") == QJsonValue(false)
             || c.slotHeld || !isTrue(answer, u"approved") || !isTrue(answer, u"serviceReady") || c.terminalActive
             || c.savedLogin);
    return c;
}

} // namespace dez
