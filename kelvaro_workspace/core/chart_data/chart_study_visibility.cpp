/*
 * Cuts a chart document down to the drawn output that the member's settings let through.
 * chartStudyVisibility copies the chart, then overwrites each filtered list with one that kept
 * builds by running a test over the objects of the original list. The tests share one Visibility,
 * which answers from two sources: family flags in the preferences and per-study entries in the
 * choices. Custom studies take a loop of their own, because a choice can also rewrite a study
 * instead of only keeping or dropping it.
 */
#include "kelvaro_workspace/core/chart_data/chart_study_visibility.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonArray>

#include <functional>

namespace dez {

namespace {

// Each name is used twice: as a prefix of an overlay key and as the stem of the preference names
// built in onChart, so its spelling has to fit both.
const QStringList kOnChartFamilies{QStringLiteral("darevid"), QStringLiteral("toolkit"), QStringLiteral("oscillator"),
                                   QStringLiteral("sideway")};
// Compared whole with the part of the key before the colon, unlike the prefixes above:
// "orders:blocks" matches and "ordersX" does not.
const QStringList kKelvaroParts{QStringLiteral("structure"), QStringLiteral("orders"),   QStringLiteral("divergences"),
                                QStringLiteral("sessions"),  QStringLiteral("levels"),   QStringLiteral("gaps"),
                                QStringLiteral("ranges"),    QStringLiteral("profile")};

QString text(const QJsonObject &item, QStringView key)
{
    return textValue(item.value(key), QString());
}

class Visibility {
public:
    Visibility(const QJsonObject &choices, const QJsonObject &preferences)
        : m_choices(choices)
        , m_preferences(preferences)
    {
    }

    // Flags count only as exactly true or exactly false.
    bool set(const QString &key) const { return m_preferences.value(key) == QJsonValue(true); }
    // Not the opposite of set: a missing, null or text flag is neither set nor cleared. What is
    // tested with set is therefore off by default, and what is tested with cleared is on by
    // default.
    bool cleared(const QString &key) const { return m_preferences.value(key) == QJsonValue(false); }
    // Both flags are needed: "darevid" reads "darevidOnChart" and "darevidEnabled", and either one
    // missing hides the family.
    bool onChart(const QString &family) const
    {
        return set(family + QStringLiteral("OnChart")) && set(family + QStringLiteral("Enabled"));
    }
    bool strategyMarks() const { return set(QStringLiteral("tressaneOnChart")); }

    // An entry that is not an object counts as no choice at all.
    std::optional<QJsonObject> choice(const QString &studyId) const
    {
        const QJsonValue value = m_choices.value(studyId);
        if (!value.isObject())
            return std::nullopt;
        return value.toObject();
    }

    // Family preferences come first and the per-study choice last, so a choice can hide an overlay
    // further but cannot bring back one its family has hidden.
    bool overlayShown(const QJsonObject &item) const
    {
        const QString studyId = text(item, u"studyId");
        const QString key = text(item, u"key");
        // Dropped whatever the preferences say. The colon matters: "sideway:box" ends here, while
        // "sidewayZones" goes on to the family test.
        if (studyId == u"sideway" || key.startsWith(u"sideway:"))
            return false;
        if (studyId.isEmpty()) {
            const QString part = key.section(u':', 0, 0);
            if ((part == u"strategy" || part == u"reviewOrders") && !strategyMarks())
                return false;
            // A prefix match, so "darevidBands:1" has the part "darevidBands" and falls under
            // "darevid".
            for (const QString &family : kOnChartFamilies) {
                if (part.startsWith(family) && !onChart(family))
                    return false;
            }
            if (part.startsWith(u"velmora") && cleared(QStringLiteral("velmoraEnabled")))
                return false;
            if (kKelvaroParts.contains(part) && cleared(QStringLiteral("kelvaroEnabled")))
                return false;
        }
        // An overlay without a studyId is looked up under the empty id, so a choices entry named
        // "" applies to every built-in overlay that got this far.
        const auto chosen = choice(studyId);
        if (!chosen)
            return true;
        // Removal wins over visible. Below it only an exact false hides, so the text "false"
        // leaves the overlay shown.
        if (chosen->value(u"remove") == QJsonValue(true))
            return false;
        return chosen->value(u"visible") != QJsonValue(false);
    }

private:
    QJsonObject m_choices;
    QJsonObject m_preferences;
};

QJsonArray kept(const QJsonObject &chart, QStringView key, const std::function<bool(const QJsonObject &)> &keep)
{
    QJsonArray out;
    for (const QJsonObject &item : objects(chart.value(key))) {
        if (keep(item))
            out.append(item);
    }
    return out;
}

} // namespace

QJsonObject chartStudyVisibility(const QJsonObject &chart, const QJsonObject &studyChoices,
                                 const QJsonObject &preferences)
{
    const Visibility rules(studyChoices, preferences);
    // The lists are read from chart and written to out, so the caller's document stays as it was.
    QJsonObject out = chart;

    out.insert(QStringLiteral("shapes"), kept(chart, u"shapes", [&](const QJsonObject &shape) {
                   const QString group = text(shape, u"group");
                   if (group == u"sideway")
                       return false;
                   return rules.strategyMarks() || (group != u"strategy" && group != u"reviewOrders");
               }));

    out.insert(QStringLiteral("signals"), kept(chart, u"signals", [&](const QJsonObject &signal) {
                   const QString type = text(signal, u"type");
                   // Either sign is enough: a signal of type "Buy" still goes when its scope names
                   // the detector.
                   if (type.startsWith(QStringLiteral("Sideway · ")) || text(signal, u"scope") == u"Kelvaro Sideway Detector")
                       return false;
                   return rules.strategyMarks() || !type.startsWith(u"Strategy ");
               }));

    const bool oscillator = rules.onChart(QStringLiteral("oscillator"));
    out.insert(QStringLiteral("companyPanes"), kept(chart, u"companyPanes", [&](const QJsonObject &pane) {
                   return oscillator && text(pane, u"studyId") != u"sideway";
               }));

    out.insert(QStringLiteral("companyTables"), kept(chart, u"companyTables", [&](const QJsonObject &table) {
                   const QString id = text(table, u"id");
                   // Of the ids with this prefix only "sideway-range" can stay, under the sideway
                   // flags; the other tables follow toolkit.
                   if (id.startsWith(u"sideway-"))
                       return id == u"sideway-range" && rules.onChart(QStringLiteral("sideway"));
                   return rules.onChart(QStringLiteral("toolkit"));
               }));

    out.insert(QStringLiteral("companyBarColors"), kept(chart, u"companyBarColors", [&](const QJsonObject &colours) {
                   const QString studyId = text(colours, u"studyId");
                   if (studyId == u"sideway")
                       return false;
                   if (studyId == u"darevid")
                       return rules.onChart(QStringLiteral("darevid"));
                   return oscillator;
               }));

    QJsonArray studies;
    for (QJsonObject study : objects(chart.value(u"customStudies"))) {
        // Read without the empty fallback that text passes, so a study lacking an id is looked up
        // under textValue's own default, not under "".
        const auto chosen = rules.choice(textValue(study.value(u"id")));
        if (chosen && chosen->value(u"remove") == QJsonValue(true))
            continue;
        if (chosen) {
            const QJsonValue visible = chosen->value(u"visible");
            // A null or absent visible keeps the study's own value; anything else is copied over
            // it as it stands.
            if (!visible.isNull() && !visible.isUndefined())
                study.insert(QStringLiteral("visible"), visible);
        }
        studies.append(study);
    }
    out.insert(QStringLiteral("customStudies"), studies);

    const auto shown = [&](const QJsonObject &item) { return rules.overlayShown(item); };
    out.insert(QStringLiteral("overlays"), kept(chart, u"overlays", shown));
    out.insert(QStringLiteral("customPanels"), kept(chart, u"customPanels", shown));
    return out;
}

} // namespace dez
