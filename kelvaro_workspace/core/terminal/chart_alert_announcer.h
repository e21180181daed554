#pragma once

#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/chart_data/chart_alerts.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

namespace dez {

class DezStore;
class MemberActivity;

// A screen's brief notice at the bottom: the key names it, the text may hold line breaks; a new
// notice hides the one on show.
using ChartAlertNotice = std::function<void(const QString &key, const QString &text)>;

// What the terminal does with the alert part of a chart answer: fired alerts are heard (the alert
// sound even with sounds off), shown (the member activity's toast, else the screen's notice) and
// written into the "workspace" document's rules and history; indicator rules the server holds
// back are told once per page.
class ChartAlertAnnouncer {
public:
    static constexpr int kNoticeMs = 12000;

    explicit ChartAlertAnnouncer(DezStore *store);

    void setActivity(MemberActivity *activity);
    MemberActivity *activity() const;
    void setNotice(ChartAlertNotice notice) { m_notice = std::move(notice); }
    // After this nothing more is shown; recordings already started still finish.
    void close() { m_closed = true; }

    // `events` is not empty.
    void announceAlerts(const QList<QJsonObject> &events);
    // Two tries: a 409 reads the document again before the second; every failure stays silent.
    // Recordings run one after another, each on the document the one before it saved.
    QCoro::Task<> recordAlerts(QList<QJsonObject> events);
    void announceHeldAlerts(const ChartAlertStatus &status);

    const QSet<QString> &announcedHeldAlerts() const { return m_announcedHeld; }

private:
    static QCoro::Task<> queueRecord(std::shared_ptr<WriteChain> chain, QPointer<DezStore> store,
                                     QPointer<MemberActivity> activity, QList<QJsonObject> events);
    static QCoro::Task<> record(QPointer<DezStore> store, QPointer<MemberActivity> activity, QList<QJsonObject> events);
    void show(const QString &key, const QString &title, const QString &body, const QString &noticeText);

    QPointer<DezStore> m_store;
    QPointer<MemberActivity> m_activity;
    ChartAlertNotice m_notice;
    QSet<QString> m_announcedHeld;
    std::shared_ptr<WriteChain> m_recordings = std::make_shared<WriteChain>();
    bool m_closed = false;
};

// The rule id as text: a non-empty text id, a finite number written out, else empty.
QString chartAlertRuleId(const QJsonValue &id);

} // namespace dez
