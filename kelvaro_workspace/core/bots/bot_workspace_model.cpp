/*
 * Answers the bot screen's questions about one account and Bot by searching the JSON of the bots
 * answer afresh. Many paths start at license(), which finds the licence for accountId and botId,
 * and then read its draft, remote, installation or access; the model caches nothing, so a changed
 * field shows in the next call. Missing or mistyped JSON turns into empty objects, empty strings
 * or revision 0 rather than errors. Revision 0 carries weight: it lets the company preset take
 * part in the settings and the timeframe.
 */
#include "kelvaro_workspace/core/bots/bot_workspace_model.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"

#include <QSet>

#include <cmath>

namespace dez {

namespace {
// A value that is not a string reads as empty, so a numeric id is not converted and a missing
// field compares equal to an empty string.
QString text(const QJsonValue &value)
{
    return value.isString() ? value.toString() : QString();
}

// The first match wins when the list holds duplicates. An empty object means no match, and reading
// a field from it gives an undefined value, so callers can chain lookups without a check.
QJsonObject firstOf(const QJsonValue &list, const std::function<bool(const QJsonObject &)> &match)
{
    for (const QJsonObject &entry : objects(list)) {
        if (match(entry))
            return entry;
    }
    return {};
}

bool installing(const QString &phase)
{
    return phase == u"queued" || phase == u"installing" || phase == u"removing";
}
} // namespace

const QStringList &botTimeframes()
{
    static const QStringList frames{QStringLiteral("M1"), QStringLiteral("M5"), QStringLiteral("M15"), QStringLiteral("M30"),
                                    QStringLiteral("H1"), QStringLiteral("H4"), QStringLiteral("D1")};
    return frames;
}

// 9.0e18 lies just under the qint64 limit of about 9.22e18, so the cast can't overflow; NaN and
// infinity fail the tests too. 3 gives 3, 2.5 gives 0, and a negative whole number such as -2
// passes as it is.
qint64 licenseDraftRevision(const QJsonObject &license)
{
    const std::optional<double> n = number(object(license.value(u"draft")).value(u"revision"));
    // A number past 64 bits is no revision.
    return n && std::trunc(*n) == *n && std::abs(*n) < 9.0e18 ? qint64(*n) : 0;
}

// Works on its own copy, so the caller's object is unchanged. QJsonArray::at hands out elements by
// value, which is why the changed licence has to be put back with replace.
QJsonObject withLicenseRemote(QJsonObject bots, const QString &licenseId, const QJsonObject &remote)
{
    QJsonArray licenses = bots.value(u"licenses").toArray();
    for (qsizetype i = 0; i < licenses.size(); ++i) {
        QJsonObject l = licenses.at(i).toObject();
        if (text(l.value(u"id")) != licenseId)
            continue;
        l.insert(QStringLiteral("remote"), remote);
        licenses.replace(i, l);
    }
    bots.insert(QStringLiteral("licenses"), licenses);
    return bots;
}

QJsonObject BotWorkspaceModel::license() const
{
    return firstOf(bots.value(u"licenses"), [this](const QJsonObject &l) {
        return text(l.value(u"accountId")) == accountId && text(l.value(u"botId")) == botId;
    });
}

// A licence settles the matter even if its access object is missing: the result is then empty,
// allowed() is false, and the eligibility list is not consulted.
QJsonObject BotWorkspaceModel::access() const
{
    const QJsonObject licence = license();
    if (!licence.isEmpty())
        return object(licence.value(u"access"));
    return firstOf(bots.value(u"eligibility"), [this](const QJsonObject &e) {
        return text(e.value(u"accountId")) == accountId && text(e.value(u"botId")) == botId;
    });
}

QJsonObject BotWorkspaceModel::suite() const
{
    return firstOf(bots.value(u"suites"), [this](const QJsonObject &s) { return text(s.value(u"accountId")) == accountId; });
}

QJsonObject BotWorkspaceModel::configuration() const
{
    return object(license().value(u"draft"));
}

qint64 BotWorkspaceModel::revision() const
{
    return licenseDraftRevision(license());
}

QJsonObject BotWorkspaceModel::companyDefaults() const
{
    return object(object(object(bots.value(u"companyDefaults")).value(botId)).value(u"preset"));
}

QJsonObject BotWorkspaceModel::account() const
{
    return firstOf(bots.value(u"accounts"), [this](const QJsonObject &a) { return text(a.value(u"id")) == accountId; });
}

// Comparing with a JSON true makes the answer strict: a missing access, a 1 or the string "true"
// counts as not allowed.
bool BotWorkspaceModel::allowed() const
{
    return access().value(u"allowed") == QJsonValue(true);
}

bool BotWorkspaceModel::setupOnly() const
{
    return access().value(u"setupOnly") == QJsonValue(true);
}

namespace {
QString defaultsKey(const QString &botId)
{
    return botId == u"tavio-semi-auto" ? QStringLiteral("semi") : QStringLiteral("tavio");
}
} // namespace

// Later layers overwrite earlier ones key by key. With a default of 1, a saved 2 and a preset 3
// for the same key, the result is 3 at revision 0 and 2 at revision 4.
QJsonObject BotWorkspaceModel::settingsValues() const
{
    QJsonObject values = object(presentation.value(defaultsKey(botId)));
    const QJsonObject licence = license();
    // The presence of the key decides, not its content: a draft with empty settings still hides
    // the licence's own settings.
    const QJsonValue saved = configuration().contains(u"settings") ? configuration().value(u"settings")
                                                                    : licence.value(u"settings");
    const QJsonObject own = object(saved);
    for (auto it = own.begin(); it != own.end(); ++it)
        values.insert(it.key(), it.value());
    if (revision() == 0) {
        const QJsonObject preset = object(companyDefaults().value(u"settings"));
        for (auto it = preset.begin(); it != preset.end(); ++it)
            values.insert(it.key(), it.value());
    }
    return values;
}

QStringList BotWorkspaceModel::settingsKeys() const
{
    const QString part = defaultsKey(botId);
    QStringList keys = presentationOrder.ordered(object(presentation.value(part)), JsonNumberTokens::child(QString(), part));
    QSet<QString> seen(keys.cbegin(), keys.cend());
    // Saved and preset keys the defaults lack follow, sorted: their answer's order is not kept.
    for (const QString &key : settingsValues().keys()) {
        if (!seen.contains(key))
            keys.append(key);
    }
    return keys;
}

QJsonArray BotWorkspaceModel::settingsSchema() const
{
    if (botId == u"tavio-semi-auto")
        return presentation.value(u"semiFields").toArray();
    static const QStringList display{QStringLiteral("ShowPanel"),  QStringLiteral("ShowLines"),
                                     QStringLiteral("PanelX"),     QStringLiteral("PanelY"),
                                     QStringLiteral("AlertsPopup"), QStringLiteral("AlertsPush")};
    QJsonArray fields;
    for (const QString &key : settingsKeys()) {
        QString group;
        // The tests are case-sensitive and their order decides: a name starting with Grid stays in
        // the grid group even if it also holds TP. AutoCloseAtSL goes to Basket protection, and
        // MagicNumber falls through to the last group. botGroupTitle looks these group names up,
        // so a changed spelling loses its title.
        if (key.startsWith(u"Grid") || key == u"EnableMartingale")
            group = QStringLiteral("Optional grid");
        else if (key.contains(u"TP") || key.contains(u"SL") || key.contains(u"Basket"))
            group = QStringLiteral("Basket protection");
        else if (display.contains(key))
            group = QStringLiteral("Display & alerts");
        else
            group = QStringLiteral("Account & calculation");
        fields.append(QJsonObject{{QStringLiteral("name"), key},
                                  {QStringLiteral("label"), settingLabel(key)},
                                  {QStringLiteral("group"), group}});
    }
    return fields;
}

// At revision 0 there is no saved setup to differ from, so the answer is false whatever the screen
// shows.
bool BotWorkspaceModel::unsavedContract(const QString &symbol, const QString &timeframe) const
{
    const QJsonObject saved = configuration();
    return revision() >= 1 && (symbol != text(saved.value(u"symbol")) || timeframe != text(saved.value(u"timeframe")));
}

QJsonObject BotWorkspaceModel::otherInstallation() const
{
    const QJsonObject licence = license();
    const QJsonObject own = object(licence.value(u"accountInstallation"));
    if (!own.isEmpty())
        return own;
    const QString licenceId = text(licence.value(u"id"));
    return firstOf(bots.value(u"accountInstallations"), [this, &licenceId](const QJsonObject &i) {
        return text(i.value(u"accountId")) == accountId && text(i.value(u"botId")) != licenceId;
    });
}

// botId plays no part: a ready engine on the licence of another Bot of this account counts.
bool BotWorkspaceModel::compatibleEngine() const
{
    for (const QJsonObject &l : objects(bots.value(u"licenses"))) {
        if (text(l.value(u"accountId")) == accountId
            && object(l.value(u"manualEngine")).value(u"ready") == QJsonValue(true))
            return true;
    }
    return false;
}

// The two flags default differently: paired must be true, while a missing disabled counts as not
// disabled.
bool BotWorkspaceModel::paired() const
{
    const QJsonObject remote = object(license().value(u"remote"));
    return remote.value(u"paired") == QJsonValue(true) && remote.value(u"disabled") != QJsonValue(true);
}

bool BotWorkspaceModel::commandPending() const
{
    const QString status = text(object(object(license().value(u"remote")).value(u"command")).value(u"status"));
    return status == u"requested" || status == u"delivered";
}

bool BotWorkspaceModel::installationInProgress() const
{
    return installing(text(object(license().value(u"installation")).value(u"phase")));
}

bool BotWorkspaceModel::accountInstalling() const
{
    if (installationInProgress())
        return true;
    for (const QJsonObject &i : objects(bots.value(u"accountInstallations"))) {
        if (text(i.value(u"accountId")) == accountId && installing(text(i.value(u"phase"))))
            return true;
    }
    return false;
}

QString BotWorkspaceModel::syncedSymbol(const QString &current) const
{
    const QString draft = text(configuration().value(u"symbol"));
    if (!draft.isEmpty())
        return draft;
    const QString own = text(license().value(u"symbol"));
    return own.isEmpty() ? current : own;
}

QString BotWorkspaceModel::syncedTimeframe() const
{
    QString frame = text(configuration().value(u"timeframe"));
    if (frame.isEmpty()) {
        const QString preset = text(companyDefaults().value(u"timeframe"));
        // The condition groups as (revision above 0, or no preset). At revision 0 with preset H1
        // and licence M5 the result is H1; at revision 2 it is M5.
        frame = revision() > 0 || preset.isEmpty() ? text(license().value(u"timeframe")) : preset;
    }
    // An unknown frame such as M2 is replaced by M1, so the result is always one of
    // botTimeframes().
    if (frame.isEmpty() || !botTimeframes().contains(frame))
        frame = QStringLiteral("M1");
    return frame;
}

} // namespace dez
