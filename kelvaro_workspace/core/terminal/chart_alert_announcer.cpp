#include "kelvaro_workspace/core/terminal/chart_alert_announcer.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/core/sound/dez_sound.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QHash>

namespace dez {

namespace {

const QString kWorkspace = QStringLiteral("workspace");

// The desktop has no haptic engine; the heavy pulse of a fired alert is felt nowhere here.
void heavyHapticPulse() {}

} // namespace

QString chartAlertRuleId(const QJsonValue &id)
{
    return textValue(id, QString());
}

ChartAlertAnnouncer::ChartAlertAnnouncer(DezStore *store)
    : m_store(store)
{
}

void ChartAlertAnnouncer::setActivity(MemberActivity *activity)
{
    m_activity = activity;
}

MemberActivity *ChartAlertAnnouncer::activity() const
{
    return m_activity;
}

void ChartAlertAnnouncer::announceAlerts(const QList<QJsonObject> &events)
{
    if (!m_store || events.isEmpty())
        return;
    for (const QJsonObject &event : events)
        m_store->noteChartAlert(chartAlertRuleId(event.value(u"ruleId")));
    playDezSound(DezSound::alert, true);
    heavyHapticPulse();
    if (!m_closed) {
        QStringList lines = chartAlertBanner(events).split(u'\n');
        const QString title = lines.takeFirst();
        show(QStringLiteral("chart-alert-banner"), title, lines.join(QStringLiteral(" · ")),
             (QStringList{title} + lines).join(u'\n'));
    }
    // Its failures stay silent on purpose: the member has heard and seen the alert already.
    startDetached(recordAlerts(events));
}

QCoro::Task<> ChartAlertAnnouncer::recordAlerts(QList<QJsonObject> events)
{
    return queueRecord(m_recordings, m_store, m_activity, std::move(events));
}

QCoro::Task<> ChartAlertAnnouncer::queueRecord(std::shared_ptr<WriteChain> chain, QPointer<DezStore> store,
                                               QPointer<MemberActivity> activity, QList<QJsonObject> events)
{
    // The document is read at the recording's turn: one computed before an earlier recording
    // was saved would put back the rules that one switched off and drop its history.
    std::function<QCoro::Task<>()> step = [store, activity, events] { return record(store, activity, events); };
    auto queued = chain->run<void>(std::move(step)); // named: g++ 12 may destroy a co_await temporary twice
    co_await std::move(queued);
}

QCoro::Task<> ChartAlertAnnouncer::record(QPointer<DezStore> store, QPointer<MemberActivity> activity,
                                          QList<QJsonObject> events)
{
    for (int attempt = 0; attempt < 2 && store; ++attempt) {
        try {
            co_await store->saveDocument(kWorkspace, workspaceAfterAlerts(store->document(kWorkspace), events));
            break;
        } catch (const DezApiError &error) {
            if (error.status() != 409 || attempt > 0 || !store)
                break; // the rules stay on; the next snapshot sends them again
        }
        co_await store->loadDocument(kWorkspace, true);
    }
    if (activity)
        activity->refreshSoon();
}

void ChartAlertAnnouncer::announceHeldAlerts(const ChartAlertStatus &status)
{
    if (m_closed || !m_store)
        return;
    const QList<QJsonObject> rules = objects(m_store->document(kWorkspace).value(u"rules"));
    QHash<QString, QString> kinds;
    for (const QJsonObject &rule : rules)
        kinds.insert(chartAlertRuleId(rule.value(u"id")), rule.value(u"kind").toString());
    QList<QPair<QString, QString>> fresh;
    for (const auto &held : status.held(rules)) {
        if (kinds.value(held.first) != u"indicator" || m_announcedHeld.contains(held.first))
            continue;
        m_announcedHeld.insert(held.first);
        fresh.append(held);
    }
    if (fresh.isEmpty())
        return;
    const QString title = fresh.size() == 1 ? QStringLiteral("Chart alert is not being watched")
                                            : QString::number(fresh.size()) + QStringLiteral(" chart alerts are not being watched");
    const QString body = fresh.first().second;
    show(QStringLiteral("chart-alert-held-banner"), title, body, title + u'\n' + body);
}

void ChartAlertAnnouncer::show(const QString &key, const QString &title, const QString &body, const QString &noticeText)
{
    if (m_activity)
        m_activity->announce(title, body);
    else if (m_notice)
        m_notice(key, noticeText);
}

} // namespace dez
