/*
 * Turns a set-up answer, or a member and its review, into the data of one onboarding screen. Both
 * builders use the same six stations, and the row number in the station table ties steps, states
 * and facts together. The set-up path reduces the steps to done flags, takes the first open
 * station as the current one and picks the screen from that station, the status and sometimes the
 * title. The registration path varies only the second station and picks its screen from the
 * member's status. Callbacks are stored for the buttons and not called while building.
 */
#include "kelvaro_workspace/ui/shell/onboarding_journey_data.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QRegularExpression>

#include <array>

namespace dez {

namespace g = journey_glyph;

namespace {
struct StationText {
    const char16_t *title;
    const char16_t *detail;
    const char16_t *page;
    char32_t icon;
};

// The row index is the station number used by stationOfStep, stationsDone, the states and the
// facts, so moving or adding a row means changing those too. Title and detail also serve as
// fallbacks when the set-up answer brings none.
const std::array<StationText, 6> kStations{{
    {u"Create your Dez account", u"Email verified", u"My account", g::account},
    {u"Add your trading account", u"Your broker account, checked against our partner link", u"Trading accounts",
     g::trading},
    {u"Choose your membership", u"Switches on your dashboard and the Bots", u"Plans & Billing", g::membership},
    {u"Connect MT5", u"Sign in once with your MT5 password", u"MT5 Connection", g::connect},
    {u"Dez sets up your terminal", u"Automatic. No VPS for you to manage", u"Terminal", g::terminal},
    {u"Start trading", u"Pick a Bot or trade by hand", u"Trade Manager", g::start},
}};

QString text(const char16_t *value)
{
    return QString::fromUtf16(value);
}

// Both lists may be shorter than the table: a missing state becomes upcoming and a missing fact
// stays unset. Registration passes no facts at all.
QList<JourneyStation> stationsOf(const QList<JourneyState> &states, const QStringList &facts)
{
    QList<JourneyStation> stations;
    for (int i = 0; i < int(kStations.size()); ++i) {
        const StationText &row = kStations[size_t(i)];
        JourneyStation station{text(row.title), text(row.detail), states.value(i, JourneyState::upcoming),
                               text(row.page), row.icon, std::nullopt};
        if (i < facts.size())
            station.fact = facts[i];
        stations.append(station);
    }
    return stations;
}

// Several ids can share a station. An unknown or missing id gives -1, which matches no station, so
// such a step neither holds a station open nor finishes one.
int stationOfStep(const QString &id)
{
    if (id == u"account")
        return 0;
    if (id == u"referral")
        return 1;
    if (id == u"membership" || id == u"slot")
        return 2;
    if (id == u"signin")
        return 3;
    if (id == u"installation" || id == u"broker" || id == u"terminal" || id == u"history" || id == u"ea")
        return 4;
    return -1;
}

// A station is done when it has at least one step and all of its steps are complete. Station 0 is
// done from the start, so an account step in the answer changes nothing.
std::array<bool, 5> stationsDone(const QList<QJsonObject> &steps)
{
    std::array<bool, 5> done{true, false, false, false, false};
    for (int k = 1; k < 5; ++k) {
        bool any = false;
        // Starts true, so on its own it would also pass a station without steps; the any flag
        // rules that out.
        bool all = true;
        for (const QJsonObject &step : steps) {
            if (stationOfStep(textValue(step.value(u"id"), QString())) != k)
                continue;
            any = true;
            all = all && step.value(u"state").toString() == u"complete";
        }
        done[size_t(k)] = any && all;
    }
    return done;
}

// Login 987 alone gives "#987". Without a login the server is dropped too, and the fallback still
// fits the sentences built around it, as in "the password of your account".
QString accountLine(const QJsonValue &login, const QJsonValue &server)
{
    const QString number = textValue(login, QString());
    const QString where = textValue(server, QString());
    if (number.isEmpty())
        return QStringLiteral("your account");
    if (where.isEmpty())
        return u'#' + number;
    return u'#' + number + QStringLiteral(" · ") + where;
}

bool stepComplete(const QList<QJsonObject> &steps, const QString &id)
{
    for (const QJsonObject &step : steps) {
        if (textValue(step.value(u"id"), QString()) == id && step.value(u"state").toString() == u"complete")
            return true;
    }
    return false;
}

bool hasStep(const QList<QJsonObject> &steps, const QString &id)
{
    for (const QJsonObject &step : steps) {
        if (textValue(step.value(u"id"), QString()) == id)
            return true;
    }
    return false;
}

JourneyFlowNode node(const QString &label, char32_t icon, bool done = false)
{
    return JourneyFlowNode{label, icon, done};
}
} // namespace

int OnboardingJourneyData::done() const
{
    return int(std::count_if(stations.cbegin(), stations.cend(),
                             [](const JourneyStation &s) { return s.state == JourneyState::done; }));
}

// An empty list is not complete, although 0 done of 0 would match.
bool OnboardingJourneyData::complete() const
{
    return !stations.isEmpty() && done() == stations.size();
}

// When all six are done this stays on the last station, 5, instead of running past the end. With
// no stations it gives -1.
int OnboardingJourneyData::currentIndex() const
{
    for (int i = 0; i < stations.size(); ++i) {
        if (stations[i].state != JourneyState::done)
            return i;
    }
    return int(stations.size()) - 1;
}

// Needs at least one station, because at() must not be given the -1 of an empty list.
const JourneyStation &OnboardingJourneyData::current() const
{
    return stations.at(currentIndex());
}

QString onboardingName(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QString();
    static const QRegularExpression space(QStringLiteral("\\s"));
    // Trimming came first, so a leading blank cannot match here: "  Dara  Sok " becomes "Dara
    // Sok", the match is at 4 and "Dara" is left.
    const qsizetype at = trimmed.indexOf(space);
    return at < 0 ? trimmed : trimmed.left(at);
}

// The whole title must match, so one added full stop gives false. A missing title, or one that is
// not a string, matches neither.
bool signInRefused(const QJsonObject &answer)
{
    const QJsonValue title = answer.value(u"title");
    return title == QJsonValue(QStringLiteral("Check your MT5 password"))
        || title == QJsonValue(QStringLiteral("Check your MT5 login and server"));
}

// Returns at the first screen that fits: all done, membership, MT5 password, installing, then the
// general screen in the answer's own words. Callbacks may be empty; a button then keeps its label
// but has nothing to call.
OnboardingJourneyData setupJourney(const QJsonObject &answer, const QJsonValue &login, const QString &name,
                                   JourneyAction onChangeServer, JourneyAction onReady,
                                   std::function<void(const QString &path)> onOpen, const QJsonValue &server)
{
    const QList<QJsonObject> steps = objects(answer.value(u"steps"));
    const QString line = accountLine(login, server);
    const QString status = textValue(answer.value(u"state"), QStringLiteral("action_required"));
    const std::array<bool, 5> flags = stationsDone(steps);
    int i = -1;
    for (int k = 0; k < 5 && i < 0; ++k) {
        if (!flags[size_t(k)])
            i = k;
    }
    // Both working and waiting_for_dez count as work in progress on the path, but only working
    // gets the moving bar further down. A status not named here leaves the station current.
    JourneyState atI = JourneyState::current;
    if (status == u"working" || status == u"waiting_for_dez")
        atI = JourneyState::working;
    else if (status == u"needs_attention")
        atI = JourneyState::attention;
    QList<JourneyState> states;
    // The done flag is tested before the position, so a station finished early keeps its state:
    // with only stations 2 and 4 open, i is 2 and the states are done, done, atI, done, upcoming.
    for (int k = 0; k < 5; ++k)
        states.append(flags[size_t(k)] ? JourneyState::done : k == i ? atI : JourneyState::upcoming);
    // No step belongs to the last station; it is done exactly when the other five are, which lets
    // complete() become true.
    states.append(i < 0 ? JourneyState::done : JourneyState::upcoming);

    OnboardingJourneyData data;
    // Facts are handed over for all six stations whatever their state, so a fact alone does not
    // mean that its station is done.
    data.stations = stationsOf(states, {QStringLiteral("Email verified"), line + QStringLiteral(" · approved"),
                                        QStringLiteral("Membership active · slot assigned"),
                                        QStringLiteral("Password accepted and sealed"),
                                        QStringLiteral("Terminal installed · broker data verified"),
                                        QStringLiteral("Ready")});
    data.name = onboardingName(name);

    // This return has to come before the table lookups below, where i = -1 would be out of range.
    // The answer's own title and action are not used here.
    if (i < 0) {
        data.title = QStringLiteral("Choose how you trade");
        data.detail = QStringLiteral("Everything is connected. Pick a Bot or trade by hand in the Terminal.");
        data.flow = {node(QStringLiteral("Pick a Bot"), g::pick), node(QStringLiteral("Check the risk"), g::risk),
                     node(QStringLiteral("Press Start"), g::start)};
        data.actionLabel = QStringLiteral("Open Kelvaro Dez");
        data.onAction = std::move(onReady);
        data.note = QStringLiteral("Every Bot starts paused. Nothing trades until you press Start.");
        return data;
    }

    const QJsonObject action = object(answer.value(u"action"));
    const QString href = textValue(action.value(u"href"), QString());
    const QString title = textValue(answer.value(u"title"), text(kStations[size_t(i)].title));
    const QString detail = textValue(answer.value(u"detail"), text(kStations[size_t(i)].detail));
    const bool changeOffer = (i == 3 || i == 4) && status != u"working";
    // An action sent with the answer takes priority over the password offer. A missing status
    // counts as action_required through the default above.
    const bool passwordOffer = action.isEmpty() && status == u"action_required" && (i == 3 || i == 4);
    // Gives an empty action when there is no path or no opener, as for a label sent without href.
    // Path and opener are copied into the result, because it is called after this function has
    // returned.
    const auto go = [onOpen](const QString &path) -> JourneyAction {
        if (path.isEmpty() || !onOpen)
            return {};
        return [onOpen, path] { onOpen(path); };
    };
    const auto offerChange = [&] {
        if (changeOffer) {
            data.secondaryLabel = QStringLiteral("Wrong server? Change it");
            data.onSecondary = onChangeServer;
        }
    };
    // The step screen and the installing screen share this: the answer's own words and action.
    const auto labsWords = [&](QList<JourneyFlowNode> flow, std::optional<QString> note, std::optional<double> progress) {
        data.title = title;
        data.detail = detail;
        data.flow = std::move(flow);
        data.note = std::move(note);
        data.progress = progress;
        offerChange();
        // The two branches cannot both apply, since passwordOffer needs an empty action. When
        // neither does, the screen has no main button.
        if (passwordOffer) {
            data.actionLabel = QStringLiteral("Enter MT5 password again");
            data.onAction = go(QStringLiteral("/app/automation#mt5-password"));
        } else if (!action.isEmpty()) {
            data.actionLabel = textValue(action.value(u"label"), QStringLiteral("Open"));
            data.onAction = go(href);
        }
    };

    // With the membership complete and only the slot open, station 2 falls through to the general
    // screen instead.
    if (i == 2 && !stepComplete(steps, QStringLiteral("membership"))) {
        data.title = QStringLiteral("Choose your membership");
        data.detail = QStringLiteral(
            "A membership switches on your dashboard, the Bots and the connection to your MT5 account.");
        data.flow = {node(QStringLiteral("Pick a plan"), g::membership), node(QStringLiteral("Pay by KHQR"), g::pay),
                     node(QStringLiteral("Your slot is active"), g::approved)};
        data.needs = {QStringLiteral("A banking app that scans KHQR")};
        data.actionLabel = QStringLiteral("See the plans");
        data.onAction = go(QStringLiteral("/app/billing"));
        data.note = QStringLiteral("Your approval is saved. You can come back to this any time.");
        return data;
    }
    // These titles are matched word for word, so other wording leads to the general screen. The
    // table's default, "Connect MT5", is not among them, so an answer without a title goes there
    // as well.
    if (i == 3 && status == u"action_required"
        && (title == u"Connect your trading account" || title == u"Connect your approved MT5 account")) {
        data.title = QStringLiteral("Connect your MT5 account");
        data.detail = QStringLiteral("Enter the MT5 password of ") + line
            + QStringLiteral(" once. Dez signs in on its own secure server, so the Bots can work while your phone is off.");
        data.flow = {node(QStringLiteral("Your MT5 password"), g::password),
                     node(QStringLiteral("Sealed, never shown"), g::waiting),
                     node(QStringLiteral("Dez\u2019s terminal signs in"), g::terminal)};
        data.needs = {QStringLiteral("The trading password of this MT5 account")};
        data.actionLabel = QStringLiteral("Connect MT5");
        data.onAction = go(href.isEmpty() ? QStringLiteral("/app/automation") : href);
        offerChange();
        data.note = QStringLiteral("Nothing trades until you press Start yourself.");
        return data;
    }
    // The third node stays open in either flow: once all steps of station 4 are complete, i is no
    // longer 4 and the ready screen has already returned.
    if (i == 4 && status == u"working") {
        QList<JourneyFlowNode> flow;
        if (hasStep(steps, QStringLiteral("terminal")))
            flow = {node(QStringLiteral("Terminal signed in"), g::terminal, stepComplete(steps, QStringLiteral("terminal"))),
                    node(QStringLiteral("Data verified"), g::verified, stepComplete(steps, QStringLiteral("history"))),
                    node(QStringLiteral("Engine paused"), g::risk)};
        else
            flow = {node(QStringLiteral("Sign-in accepted"), g::password, true),
                    node(QStringLiteral("Installing"), g::installing, stepComplete(steps, QStringLiteral("installation"))),
                    node(QStringLiteral("Broker data verified"), g::verified)};
        labsWords(flow, QStringLiteral("This takes a few minutes. You can close the app; it goes on."), -1.0);
        return data;
    }
    labsWords({}, std::nullopt, status == u"working" ? std::optional<double>(-1.0) : std::nullopt);
    return data;
}

// A member object without fields means that no account has been sent. One with fields but a status
// other than pending or rejected, or none, is shown as on hold.
OnboardingJourneyData registrationJourney(const QJsonObject &member, const QString &name, JourneyAction onCheck,
                                          JourneyAction onAddAccount, const QJsonObject &review)
{
    const QString line = accountLine(member.value(u"trading_account"), member.value(u"trading_server"));
    const QString status = textValue(member.value(u"status"), QString());
    const auto states = [](JourneyState second) {
        return QList<JourneyState>{JourneyState::done, second, JourneyState::upcoming, JourneyState::upcoming,
                                   JourneyState::upcoming, JourneyState::upcoming};
    };
    OnboardingJourneyData data;
    data.name = onboardingName(name);
    if (member.isEmpty()) {
        data.stations = stationsOf(states(JourneyState::current), {});
        data.title = QStringLiteral("Add your trading account");
        data.detail = QStringLiteral("Tell us which broker account you trade with. We check with the broker that it "
                                     "was opened through Kelvaro\u2019s partner link.");
        data.flow = {node(QStringLiteral("You send the account"), g::send),
                     node(QStringLiteral("Broker confirms"), g::confirm), node(QStringLiteral("Approved"), g::approved)};
        data.needs = {QStringLiteral("Your MT5 account number"),
                      QStringLiteral("The exact server name, for example Exness-MT5Real17")};
        data.actionLabel = QStringLiteral("Add trading account");
        data.onAction = std::move(onAddAccount);
        data.note = QStringLiteral("No password is asked for at this step.");
        return data;
    }
    // Set after the return for an empty member, so the status check is offered only once there is
    // an account to check.
    data.secondaryLabel = QStringLiteral("Check referral status");
    data.onSecondary = std::move(onCheck);
    if (status == u"pending") {
        const QString broker = textValue(member.value(u"broker"), QStringLiteral("the broker"));
        data.stations = stationsOf(states(JourneyState::working), {});
        data.title = QStringLiteral("We\u2019re checking your account");
        data.detail = QStringLiteral("We are confirming with ") + broker + QStringLiteral(" that ") + line
            + QStringLiteral(" was opened through Kelvaro\u2019s partner link. This page moves on by itself.");
        data.flow = {node(QStringLiteral("You sent the account"), g::send, true),
                     node(QStringLiteral("Broker confirms"), g::confirm), node(QStringLiteral("Approved"), g::approved)};
        data.note = QStringLiteral("You can close the app. We keep checking.");
        data.progress = -1.0;
        return data;
    }
    const bool rejected = status == u"rejected";
    // Compared as a JSON value, so the text "true" does not allow sending again; the rejected
    // status is needed as well.
    const bool resubmit = rejected && review.value(u"canResubmit") == QJsonValue(true);
    data.stations = stationsOf(states(JourneyState::attention), {});
    data.title = rejected ? QStringLiteral("This account was not approved") : QStringLiteral("Your access is on hold");
    const QString reason = textValue(review.value(u"reason"), QString());
    if (!reason.isEmpty())
        data.detail = reason;
    else if (resubmit)
        data.detail = QStringLiteral("Open an MT5 account through Kelvaro\u2019s partner link, then send its number and exact server.");
    else
        data.detail = QStringLiteral("Contact your administrator for a referral access review.");
    if (resubmit) {
        data.flow = {node(QStringLiteral("Open through our link"), g::connect),
                     node(QStringLiteral("Send the new account"), g::send), node(QStringLiteral("Approved"), g::approved)};
        data.actionLabel = QStringLiteral("Send another account");
        data.onAction = std::move(onAddAccount);
    }
    return data;
}

} // namespace dez
