#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/store/dez_store.h"

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

class AbortTrigger;

// What an input change may set: the member's market, timeframe, period and rules.
struct ResearchInputs {
    QString instrument;
    QString timeframe;
    QDate start;
    QDate end;
    QJsonObject preferences;
};

// The state of the research page: one company strategy back-tested on the Dez server over the
// member's market, timeframe and period. It sends the run, follows its streamed progress, holds the
// result the report views read, and keeps the member's view and the last reports on the device.
// Every wait is followed by a check that the page is still open (not disposed) and, for a run,
// that no newer run or cancel raised the generation; a result is also checked against the member
// who started it. Everything runs on the user-interface thread; changed() follows every change.
class ResearchPageState : public QObject {
    Q_OBJECT
public:
    static const QString kSampleRefused;     // "Sign in to run research with provider history."
    static const QString kCancelled;         // "Research cancelled. No partial result was saved."
    static const QString kNotSaved;          // "Results are available, but could not be saved on this device."
    static const QString kRestored;          // "Saved report restored on this device. Run again for updated market data."
    static const QString kNotRestored;       // "Saved report could not be restored. You can run research again."
    static const QString kRulesConflict;     // a rules save refused because another session saved first
    static const QString kAdvancedRulesOff;  // "This server has not enabled advanced rules yet. ..."
    static const QString kSignInChanged;     // "Your sign-in changed. Reopen the workspace."

    ResearchPageState(DezStore *store, QString companyStrategy, QObject *parent = nullptr);
    ~ResearchPageState() override;

    DezStore *store() const { return m_store; }
    const QString &companyStrategy() const { return m_companyStrategy; }

    // The strategy's identity.
    bool darevid() const;
    QString strategyKey() const;
    QString reportMarket() const;
    QJsonObject savedView() const;
    QString strategyName() const;
    // The configuration's settings of `key` with the "preferences" document's over them, key by key.
    QJsonObject mergedSettings(const QString &key) const;
    // The request a run would send now.
    QJsonObject request() const;

    // Fields.
    const QString &instrument() const { return m_inputs.instrument; }
    const QString &timeframe() const { return m_inputs.timeframe; }
    const QDate &start() const { return m_inputs.start; }
    const QDate &end() const { return m_inputs.end; }
    const QJsonObject &preferences() const { return m_inputs.preferences; }
    const QJsonObject &progress() const { return m_progress; }
    const std::optional<QJsonObject> &result() const { return m_result; }
    // The places in `result` of the whole numbers the server wrote as reals (2.0), which a raw
    // figure shows as written.
    const JsonNumberTokens &resultReals() const { return m_resultReals; }
    // Counted up with every new result, so views can tell a new report from a repaint.
    qint64 resultSerial() const { return m_resultSerial; }
    const std::optional<QString> &error() const { return m_error; }
    bool running() const { return m_running; }
    bool inputsChanged() const { return m_inputsChanged; }
    const std::optional<QString> &notice() const { return m_notice; }
    int section() const { return m_section; }
    int tradePage() const { return m_tradePage; }
    qint64 runGeneration() const { return m_runGeneration; }
    const QString &tradeFilter() const { return m_tradeFilter; }
    const std::optional<QDate> &calendarMonth() const { return m_calendarMonth; }
    // The trade whose setup the desktop table is opening; one at a time.
    const std::optional<QJsonObject> &openingTrade() const { return m_openingTrade; }
    void setOpeningTrade(std::optional<QJsonObject> trade);
    bool disposed() const { return m_disposed; }
    // The report of the result shown, empty without one.
    QJsonObject report() const;

    // The default period.
    void initState();
    // Loads the member's rules, takes the saved view and restores the saved report; after the
    // page's first frame.
    QCoro::Task<> open();
    QCoro::Task<> _run();
    void _cancel();
    void _changed(const std::function<void(ResearchInputs &)> &update);
    void setSection(int section);
    void _saveView();
    QCoro::Task<> _restoreReport();
    void dispose();

    // The table and its view fields of the trades and calendar sections.
    void setTradeFilter(const QString &filter);
    void setTradePage(int page);
    void setCalendarMonth(const QDate &month);
    void setError(std::optional<QString> sentence);

    // The revision of the member's rules document as the store holds it; 0 when none.
    qint64 preferencesRevision() const;
    // Sets the entry `key` of the member's rules and saves them against `revision`, the one the
    // editor opened on. A conflict loads the rules afresh; a failure shows in the run card.
    QCoro::Task<> saveRuleEntry(QString key, QJsonObject entry, qint64 revision);
    // The advanced rules' save: the server must take rules of version 1 and the member must be the
    // one who opened the editor; the rules go with the page's market and timeframe. Throws the
    // failure for the editor to show.
    QCoro::Task<> saveAdvancedRules(QJsonObject doc, qint64 revision, QString owner, QJsonObject strategy, QJsonObject rules);

    // Formats of the views, on the market chosen here.
    QString _price(const QJsonValue &value) const;

Q_SIGNALS:
    void changed();

private:
    bool shown() const { return !m_disposed; }
    void notify();
    QJsonObject view() const;
    // Whether a saved report's inputs were other than those set now, by the rule of the page.
    bool restoredInputsDiffer(const QJsonObject &inputs) const;

    QPointer<DezStore> m_store;
    QString m_companyStrategy;
    ResearchInputs m_inputs;
    QJsonObject m_progress;
    std::optional<QJsonObject> m_result;
    JsonNumberTokens m_resultReals;
    qint64 m_resultSerial = 0;
    std::optional<QString> m_error;
    bool m_running = false;
    bool m_inputsChanged = false;
    std::optional<QString> m_notice;
    int m_section = 0;
    int m_tradePage = 0;
    qint64 m_runGeneration = 0;
    QString m_tradeFilter = QStringLiteral("All");
    std::optional<QDate> m_calendarMonth;
    std::optional<QJsonObject> m_openingTrade;
    std::shared_ptr<AbortTrigger> m_cancelSignal;
    bool m_disposed = false;
};

} // namespace dez
