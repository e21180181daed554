/*
 * Turns one account's status answer into what the Tressane page shows, and the member's choices
 * into request bodies. TressaneWorkspaceView reads the answer through small accessors, from which
 * it builds lines, rule rows and the decisions on what to offer. TressaneSettingsForm keeps its
 * fields as typed text: fill loads them, the error methods and valid judge them, and payload
 * converts them, which should come after valid because unreadable numbers become 0 there.
 * latestTressaneConfiguration builds a similar body mainly from saved values, and
 * tressaneActionBody wraps either one for sending.
 */
#include "kelvaro_workspace/core/tressane/tressane_workspace_model.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/core/tressane/tressane_progress.h"


#include <cmath>

namespace dez {

namespace {
const QString kTsDash = QStringLiteral("\u2014");

// Only the JSON value true passes; a missing member, 1 or the text "true" counts as false.
bool tsTrue(const QJsonValue &value)
{
    return value == QJsonValue(true);
}

// A finite number as typed, blanks around it allowed; none otherwise.
std::optional<double> tsTyped(const QString &text)
{
    bool ok = false;
    const double n = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(n))
        return std::nullopt;
    return n;
}

// Text goes into a form field unchanged, without the formatting that other JSON values get.
QString tsFieldText(const QJsonValue &value)
{
    return value.isString() ? value.toString() : plainJsonText(value);
}
} // namespace

QString tressaneValueText(const QJsonValue &value)
{
    return textValue(value, kTsDash);
}

// An empty result is how the rest of the view tells that nothing is saved for this account;
// rulesHeading, offersRetry and startable depend on it.
QJsonObject TressaneWorkspaceView::configuration() const
{
    return object(status().value(u"configuration"));
}

QJsonObject TressaneWorkspaceView::customDez() const
{
    return object(configuration().value(u"customDez"));
}

QJsonObject TressaneWorkspaceView::preferences() const
{
    return object(configuration().value(u"preferences"));
}

// The account's own rules come first and the workspace's saved strategy fills in while there are
// none. The rows can therefore show rules not yet saved for this account, and rulesHeading tells
// the reader which case it is.
QJsonObject TressaneWorkspaceView::shownRules() const
{
    const QJsonObject own = preferences();
    return own.isEmpty() ? object(status().value(u"savedStrategy")) : own;
}

// Follows shownRules, so these values may come from the workspace strategy. Code that must speak
// only of the account's own rules starts from preferences instead, as startMessage does.
QJsonObject TressaneWorkspaceView::strategy() const
{
    return object(shownRules().value(u"strategy"));
}

bool TressaneWorkspaceView::is(QStringView key) const
{
    return tsTrue(status().value(key));
}

bool TressaneWorkspaceView::enabled() const
{
    return is(u"enabled");
}

bool TressaneWorkspaceView::pending() const
{
    return is(u"pending");
}

bool TressaneWorkspaceView::ready() const
{
    return is(u"ready");
}

// Tries the answer's currency, then the one saved with the configuration, then USD.
// TressaneSettingsForm::fill repeats this chain and has to stay in step with it, or the page and
// the form would name different currencies.
QString TressaneWorkspaceView::currency() const
{
    return textValue(status().value(u"currency"), textValue(configuration().value(u"accountCurrency"), QStringLiteral("USD")));
}

QString TressaneWorkspaceView::riskBasis() const
{
    return textValue(customDez().value(u"riskBasis"), QStringLiteral("balance"));
}

// A state that is not text becomes empty and so matches none of the names it is compared with.
QString TressaneWorkspaceView::connectionState() const
{
    const QJsonValue v = status().value(u"connectionState");
    return v.isString() ? v.toString() : QString();
}

QString TressaneWorkspaceView::strategyName() const
{
    return textValue(object(status().value(u"strategy")).value(u"name"), QStringLiteral("Tressane For Life"));
}

QString TressaneWorkspaceView::accountLine() const
{
    return textValue(status().value(u"login"), QStringLiteral("Selected account")) + QStringLiteral(" · ")
        + textValue(status().value(u"server"), QString());
}

// The first match wins. A connection that needs restoring is reported before pending, so the line
// does not say Starting or Pausing while the state is reconnect.
QString TressaneWorkspaceView::stateLine() const
{
    if (!answer)
        return QStringLiteral("Checking strategy status…");
    if (connectionState() == u"reconnect")
        return QStringLiteral("Connection needed");
    // While pending, enabled tells the direction of the change: true is a start on its way, false
    // a pause.
    if (pending())
        return enabled() ? QStringLiteral("Starting…") : QStringLiteral("Pausing…");
    if (!enabled())
        return QStringLiteral("Paused");
    if (ready())
        return QStringLiteral("Auto trading on");
    return QStringLiteral("Waiting for connection");
}

QString TressaneWorkspaceView::rulesHeading() const
{
    return configuration().isEmpty() ? QStringLiteral("Workspace rules · review before use")
                                     : QStringLiteral("Saved rules for this account");
}

// The rows read shownRules, apart from the daily loss, which exists only in the account's
// configuration, and the last row, which describes the connection.
QList<QPair<QString, QString>> TressaneWorkspaceView::ruleRows() const
{
    const QJsonObject rules = shownRules();
    const QJsonObject s = strategy();
    const QJsonObject config = configuration();
    const QString money = currency();
    QList<QPair<QString, QString>> rows;
    rows.append({QStringLiteral("Market"),
                 tressaneValueText(rules.value(u"instrument")) + QStringLiteral(" · ") + tressaneValueText(rules.value(u"timeframe"))});
    rows.append({QStringLiteral("Near order block"), tressaneValueText(s.value(u"nearATR")) + QStringLiteral(" × ATR(14)")});
    // Only "amount" picks the money form; any other mode, or none, is shown as a percentage. A
    // riskPercent of 1 on the default basis reads "1% of live balance".
    rows.append({QStringLiteral("Risk per setup"),
                 s.value(u"riskMode") == QJsonValue(QStringLiteral("amount"))
                     ? QString(tressaneValueText(s.value(u"riskAmount")) + u' ' + money)
                     : QString(tressaneValueText(s.value(u"riskPercent")) + QStringLiteral("% of live ") + riskBasis())});
    rows.append({QStringLiteral("Final target"), tressaneValueText(s.value(u"rr")) + u'R'});
    QString partials = QStringLiteral("Off");
    // Each level becomes one piece of text: percent 50 at rr 1 gives "50% at 1R", and several are
    // joined with dots. With partial closes off the levels are not read, even if some are saved.
    if (tsTrue(s.value(u"partialEnabled"))) {
        QStringList levels;
        for (const QJsonObject &level : objects(s.value(u"partialLevels")))
            levels << tressaneValueText(level.value(u"percent")) + QStringLiteral("% at ") + tressaneValueText(level.value(u"rr")) + u'R';
        partials = levels.join(QStringLiteral(" · "));
    }
    rows.append({QStringLiteral("Partial closes"), partials});
    // Without a configuration there is no limit to show, so the row points to setup instead of
    // printing a dash.
    rows.append({QStringLiteral("Daily loss limit"),
                 config.isEmpty() ? QStringLiteral("Review in setup")
                                  : tressaneValueText(config.value(u"dailyLoss"))
                         + (config.value(u"dailyLossMode") == QJsonValue(QStringLiteral("percent"))
                                ? QStringLiteral("% of day-start balance")
                                : u' ' + money)});
    rows.append({QStringLiteral("Break-even"),
                 tsTrue(s.value(u"breakevenEnabled")) ? tressaneValueText(s.value(u"breakevenRR")) + u'R' : QStringLiteral("Off")});
    rows.append({QStringLiteral("Bot connection"), botConnection()});
    return rows;
}

// Goes from the most urgent state to the least, and here blocked comes even before reconnect. The
// engineInstalled checks matter only once the Bot is neither pending nor ready, and the install
// text is what remains when nothing else applies.
QString TressaneWorkspaceView::botConnection() const
{
    if (!answer)
        return QStringLiteral("Checking connection…");
    if (is(u"blocked"))
        return QStringLiteral("Needs review");
    if (connectionState() == u"reconnect")
        return QStringLiteral("Reconnect Bot");
    if (pending())
        return QStringLiteral("Awaiting Bot confirmation");
    if (ready())
        return QStringLiteral("Ready");
    if (is(u"engineInstalled")) {
        if (is(u"runtimeUpdateRequired"))
            return QStringLiteral("Bot update required");
        if (!status().contains(u"configuration"))
            return QStringLiteral("Save settings");
        return QStringLiteral("Awaiting Bot confirmation");
    }
    return QStringLiteral("Install Trade Engine");
}

QString TressaneWorkspaceView::signalLine() const
{
    const QJsonValue error = status().value(u"signalError");
    // Undefined, null and an empty text all mean no error. Any other value, even one that is not
    // text, counts as an error and hides the engine's status sentence.
    const bool noError = error.isUndefined() || error.isNull() || error == QJsonValue(QString());
    // The engine's code sits one level down, in the status object inside the answer that status()
    // returns.
    if (noError)
        return tressaneStatusText(object(status().value(u"status")).value(u"code"));
    return QStringLiteral("Signal history is unavailable. New entries wait automatically.");
}

// Four states get wording of the page's own, and the rest go to tressaneConnectionHelp. That
// function has sentences for the same four, so a change to them there does not show here.
QString TressaneWorkspaceView::connectionHelp() const
{
    const QString state = connectionState();
    if (state == u"review-symbol")
        return textValue(status().value(u"configurationIssue"),
                         QStringLiteral("Check the broker symbol under Settings, Advanced, then save settings."));
    if (state == u"install-engine")
        return QStringLiteral("Install Dar Udada Ziredo paused for this account, then save settings.");
    if (state == u"save-setup")
        return QStringLiteral("Save this account’s settings first.");
    if (state == u"save-current-connection")
        return QStringLiteral("This account’s connection changed. Save settings again.");
    return tressaneConnectionHelp(status());
}

// The button is limited to the two states whose help sentence sends the member to MT5 Connection.
// The other states are settled elsewhere, for example by saving the settings.
bool TressaneWorkspaceView::offersMt5Connection() const
{
    const QString state = connectionState();
    return !connectionHelp().isEmpty() && (state == u"reconnect" || state == u"update-engine");
}

// A retry fits only when entries are off, a configuration is saved, and the installed engine is
// neither blocked nor due for an update. The state must also be one that is still waiting for the
// Bot to confirm.
bool TressaneWorkspaceView::offersRetry() const
{
    const QString state = connectionState();
    return !enabled() && !configuration().isEmpty() && is(u"engineInstalled") && !is(u"blocked")
        && !is(u"runtimeUpdateRequired") && (state == u"confirming" || state == u"reconnect");
}

// The two release flags are read differently: releaseApproved must be true, while
// liveReleaseEnabled stops a start only when it is explicitly false, so an answer without it can
// still be started.
bool TressaneWorkspaceView::startable() const
{
    return ready() && is(u"releaseApproved") && status().value(u"liveReleaseEnabled") != QJsonValue(false)
        && !configuration().isEmpty() && !is(u"strategyChanged");
}

QStringList TressaneWorkspaceView::strategyChanges() const
{
    QStringList lines;
    const QJsonValue changes = status().value(u"strategyChanges");
    // Anything but a list shows no lines.
    if (!changes.isArray())
        return lines;
    for (const QJsonValue &entry : changes.toArray())
        lines << plainJsonText(entry);
    return lines;
}

// The text the member reads before a start. It takes the rules from preferences and not from
// shownRules, so the workspace strategy is never presented here as the account's saved setup;
// missing values show as a dash.
QString TressaneWorkspaceView::startMessage() const
{
    const QJsonObject st = status();
    const QJsonObject config = configuration();
    const QJsonObject prefs = preferences();
    const QJsonObject s = object(prefs.value(u"strategy"));
    // Supplies the version in the first line. It is the answer's own strategy entry, apart from
    // the saved rule values in s.
    const QJsonObject named = object(st.value(u"strategy"));
    const QString money = currency();
    QStringList lines;
    lines << strategyName() + QStringLiteral(" · v") + tressaneValueText(named.value(u"version"));
    lines << tressaneValueText(st.value(u"login")) + QStringLiteral(" · ") + tressaneValueText(st.value(u"server"));
    lines << QStringLiteral("Revision ") + tressaneValueText(st.value(u"revision")) + QStringLiteral(" · ")
            + tressaneValueText(prefs.value(u"instrument")) + u' ' + tressaneValueText(prefs.value(u"timeframe"));
    // Here "percent" must be stated; every other mode prints riskAmount with the currency. A
    // riskPercent of 0.5 reads "0.5% of live balance" on the default basis.
    const QString risk = s.value(u"riskMode") == QJsonValue(QStringLiteral("percent"))
        ? QString(tressaneValueText(s.value(u"riskPercent")) + QStringLiteral("% of live ") + riskBasis())
        : QString(tressaneValueText(s.value(u"riskAmount")) + u' ' + money);
    lines << QStringLiteral("Risk ") + risk + QStringLiteral(" · final TP ") + tressaneValueText(s.value(u"rr")) + QStringLiteral("R.");
    // An empty entry turns into a blank line when the list is joined at the end.
    lines << QString();
    lines << QStringLiteral("Daily loss limit ") + tressaneValueText(config.value(u"dailyLoss"))
            + (config.value(u"dailyLossMode") == QJsonValue(QStringLiteral("percent"))
                   ? QStringLiteral("% of UTC+7 day-start balance")
                   : u' ' + money)
            + u'.';
    lines << QString();
    lines << strategyRuleSummary(object(s.value(u"advancedRules")));
    lines << QString();
    lines << QStringLiteral(
        "This Bot may place real Buy or Sell orders whenever your saved strategy qualifies, without another "
        "confirmation. Pausing stops new entries; existing strategy trades retain management and broker SL/TP. Rule "
        "exits close only this strategy’s recorded position. Gaps can exceed planned risk.");
    return lines.join(u'\n');
}

// Login, server and revision are copied from the status passed in, so the request names the
// account and the revision the caller was looking at.
OrderedJson tressaneActionBody(const QString &action, const QJsonObject &status, const std::optional<OrderedJson> &config)
{
    OrderedJson body{{QStringLiteral("action"), action},
                     {QStringLiteral("login"), status.value(u"login")},
                     {QStringLiteral("server"), status.value(u"server")},
                     {QStringLiteral("revision"), status.value(u"revision")}};
    // A pause ends here: it carries no confirm flag, no strategy revision and no configuration,
    // even when the caller passes one.
    if (action == u"pause")
        return body;
    // Only a start is sent as confirmed. A configure or a retry carries false, and
    // tressaneActionBodyAllowed refuses a retry that has true.
    body.insert(QStringLiteral("confirm"), action == u"start");
    body.insert(QStringLiteral("strategyRevision"), status.value(u"strategyRevision"));
    if (config)
        body.insert(QStringLiteral("config"), *config);
    return body;
}

// Checks the shape of a body: a known action, an account named by text, a whole revision, and then
// the extra rules of start and retry. It does not look inside the configuration.
bool tressaneActionBodyAllowed(const QJsonObject &body)
{
    static const QStringList actions{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("configure"),
                                     QStringLiteral("retry-confirmation")};
    const QJsonValue action = body.value(u"action");
    if (!action.isString() || !actions.contains(action.toString()))
        return false;
    // The login has to be text here, so a body with a numeric login is refused.
    if (!body.value(u"login").isString() || !body.value(u"server").isString())
        return false;
    const std::optional<double> revision = number(body.value(u"revision"));
    // Truncation leaves a whole number unchanged: 5 passes, 4.5 is refused. A missing revision has
    // already failed as no number.
    if (!revision || std::trunc(*revision) != *revision)
        return false;
    if (action == QJsonValue(QStringLiteral("start")) && body.value(u"confirm") != QJsonValue(true))
        return false;
    // A retry confirms settings that are already saved, so it needs a revision above zero and may
    // not bring a configuration or a start's confirmation. A body with revision 0 is refused here,
    // though a pause with 0 would pass.
    if (action == QJsonValue(QStringLiteral("retry-confirmation"))
        && (*revision <= 0 || body.value(u"confirm") == QJsonValue(true) || body.contains(u"config")))
        return false;
    return true;
}

// Loads the form from an answer. The mode, risk and symbol fields are always set; the five number
// fields change only where the answer has a value, apart from the daily loss default below.
void TressaneSettingsForm::fill(const QJsonObject &answer)
{
    const QJsonObject configuration = object(answer.value(u"configuration"));
    const QString answerCurrency
        = textValue(answer.value(u"currency"), textValue(configuration.value(u"accountCurrency"), QStringLiteral("USD")));
    const bool usd = answerCurrency == u"USD";
    const QJsonObject saved = object(answer.value(u"savedStrategy"));
    // The account's own strategy is preferred and the workspace's saved one is used when it is
    // empty, so a new account starts from the workspace rules.
    QJsonObject strategy = object(object(configuration.value(u"preferences")).value(u"strategy"));
    if (strategy.isEmpty())
        strategy = object(saved.value(u"strategy"));
    // An account in another currency with nothing saved starts on percent whatever the strategy
    // says, so a riskAmount from the workspace strategy is not read as an amount in that currency.
    riskMode = (!configuration.isEmpty() || usd) ? textValue(strategy.value(u"riskMode"), QStringLiteral("percent"))
                                                 : QStringLiteral("percent");
    dailyLossMode = textValue(configuration.value(u"dailyLossMode"), usd ? QStringLiteral("amount") : QStringLiteral("percent"));
    // Goes with the percent mode chosen just above, so such an account starts at 5%. The loop
    // below cannot overwrite it, because the configuration is empty in this case.
    if (configuration.isEmpty() && !usd)
        dailyLoss = QStringLiteral("5");
    // The key depends on riskMode, so the mode must be settled first. A missing or null value
    // gives "1".
    const QJsonValue riskValue = strategy.value(riskMode == u"percent" ? u"riskPercent" : u"riskAmount");
    risk = riskValue.isUndefined() || riskValue.isNull() ? QStringLiteral("1") : tsFieldText(riskValue);
    // The underscore is removed only from the fallback, which turns XAU_USD into XAUUSD. A saved
    // broker symbol is used exactly as it is.
    symbol = textValue(configuration.value(u"symbol"), textValue(saved.value(u"instrument"), QStringLiteral("XAU_USD")).remove(u'_'));
    const QList<QPair<QString *, QStringView>> pairs{{&dailyLoss, u"dailyLoss"},
                                                      {&maxSpread, u"maxSpreadPoints"},
                                                      {&deviation, u"deviationPoints"},
                                                      {&maxDrift, u"maxDriftR"},
                                                      {&commission, u"commissionPerLot"}};
    // A missing or null member leaves the field with the text it held before, so defaults and
    // earlier input survive an answer that does not mention them.
    for (const auto &[field, key] : pairs) {
        const QJsonValue v = configuration.value(key);
        if (!v.isUndefined() && !v.isNull())
            *field = tsFieldText(v);
    }
}

// No value means no error. The minimum of 0.01 holds in both modes, but the ceiling of 10 only for
// percent: 10 passes and 10.01 fails as a percentage, while 250 passes as an amount.
std::optional<QString> TressaneSettingsForm::riskError(const QString &currency) const
{
    const std::optional<double> n = tsTyped(risk);
    const bool percent = riskMode == u"percent";
    if (!n || *n < 0.01 || (percent && *n > 10))
        return QStringLiteral("Enter 0.01–10% or a positive ") + currency + QStringLiteral(" amount");
    return std::nullopt;
}

std::optional<QString> TressaneSettingsForm::dailyError() const
{
    const std::optional<double> n = tsTyped(dailyLoss);
    const bool percent = dailyLossMode == u"percent";
    // Works like the risk check with a ceiling of 100: 100 passes as a percentage and 101 does
    // not, while an amount has no upper limit here.
    if (!n || *n < 0.01 || (percent && *n > 100))
        return QStringLiteral("Enter a positive limit, up to 100%");
    return std::nullopt;
}

QString TressaneSettingsForm::advancedText(Advanced field) const
{
    // Without a default case, a compiler that checks enum switches can point out a field added
    // later; the return after the switch covers any other value.
    switch (field) {
    case Advanced::symbol:
        return symbol;
    case Advanced::maxSpread:
        return maxSpread;
    case Advanced::deviation:
        return deviation;
    case Advanced::maxDrift:
        return maxDrift;
    case Advanced::commission:
        return commission;
    }
    return QString();
}

// Asks only that something is typed and, except for the symbol, that it reads as a number. Signs
// and ranges are not checked, so "-3" gives no error here.
std::optional<QString> TressaneSettingsForm::advancedError(Advanced field) const
{
    const QString typed = advancedText(field).trimmed();
    const QString error = QStringLiteral("Enter a valid value");
    if (typed.isEmpty())
        return error;
    // The broker names its own symbols; the server judges the values.
    if (field == Advanced::symbol || tsTyped(typed))
        return std::nullopt;
    return error;
}

bool TressaneSettingsForm::valid(const QString &currency) const
{
    if (riskError(currency) || dailyError())
        return false;
    // The fields are listed by hand, so a new Advanced value must be added here or its errors will
    // not stop a save.
    for (Advanced f : {Advanced::symbol, Advanced::maxSpread, Advanced::deviation, Advanced::maxDrift, Advanced::commission}) {
        if (advancedError(f))
            return false;
    }
    return true;
}

OrderedJson TressaneSettingsForm::payload(const QJsonObject &status, const QString &currency) const
{
    // Text that is not a number becomes 0, so call this only once valid() has passed; otherwise a
    // risk typed as "1,5" would be sent as 0.
    const auto real = [](const QString &text) { return QJsonValue(tsTyped(text).value_or(0)); };
    // The account comes from the status and not from the form, which has no field for it. The
    // symbol is trimmed because advancedError accepts blanks around it.
    return OrderedJson{{QStringLiteral("accountCurrency"), currency},
                       {QStringLiteral("login"), status.value(u"login")},
                       {QStringLiteral("server"), status.value(u"server")},
                       {QStringLiteral("symbol"), symbol.trimmed()},
                       {QStringLiteral("liveRiskMode"), riskMode},
                       {QStringLiteral("liveRiskValue"), real(risk)},
                       {QStringLiteral("dailyLoss"), real(dailyLoss)},
                       {QStringLiteral("dailyLossMode"), dailyLossMode},
                       {QStringLiteral("maxSpreadPoints"), real(maxSpread)},
                       {QStringLiteral("deviationPoints"), real(deviation)},
                       {QStringLiteral("maxDriftR"), real(maxDrift)},
                       {QStringLiteral("commissionPerLot"), real(commission)}};
}

// Builds a configuration from what is already saved, without taking unsaved edits from the form.
// The one exception is the risk of an account that is not in USD.
std::optional<OrderedJson> latestTressaneConfiguration(const QJsonObject &configuration, const QJsonObject &savedStrategy,
                                                       const QString &currency, const TressaneSettingsForm &form)
{
    OrderedJson config;
    for (const char16_t *key : {u"login", u"server", u"symbol", u"dailyLoss", u"maxSpreadPoints", u"deviationPoints",
                                u"maxDriftR", u"commissionPerLot"}) {
        const QString name = QString::fromUtf16(key);
        // A key the configuration lacks is sent as null, so the body has the same keys whatever
        // was saved.
        config.insert(name, configuration.contains(name) ? configuration.value(name) : QJsonValue(QJsonValue::Null));
    }
    const QJsonValue saved = configuration.value(u"accountCurrency");
    // A missing and a null currency are treated alike, and both take the caller's currency.
    config.insert(QStringLiteral("accountCurrency"), saved.isUndefined() || saved.isNull() ? QJsonValue(currency) : saved);
    const QJsonValue mode = configuration.value(u"dailyLossMode");
    config.insert(QStringLiteral("dailyLossMode"),
                  mode.isUndefined() || mode.isNull() ? QJsonValue(QStringLiteral("amount")) : mode);
    // For USD the mode and value come from the saved workspace strategy, and the mode picks the
    // member: "percent" reads riskPercent, anything else riskAmount.
    if (currency == u"USD") {
        const QJsonObject strategy = object(savedStrategy.value(u"strategy"));
        const QJsonValue riskMode = strategy.value(u"riskMode");
        config.insert(QStringLiteral("liveRiskMode"), riskMode);
        config.insert(QStringLiteral("liveRiskValue"), riskMode == QJsonValue(QStringLiteral("percent"))
                                                           ? strategy.value(u"riskPercent")
                                                           : strategy.value(u"riskAmount"));
    } else {
        const std::optional<double> risk = tsTyped(form.risk);
        // Unreadable text gives no configuration at all, where payload would send 0. Only
        // readability is checked here; the limits are in riskError.
        if (!risk)
            return std::nullopt;
        config.insert(QStringLiteral("liveRiskMode"), form.riskMode);
        config.insert(QStringLiteral("liveRiskValue"), *risk);
    }
    return config;
}

} // namespace dez
