#pragma once

#include "kelvaro_workspace/core/chart_data/chart_alerts.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;

struct ChartAlertSheetArgs {
    DezStore *store = nullptr;
    QString instrument;
    QString timeframe;
    std::optional<double> price;
    std::optional<QString> study;
    bool live = true;
    // After each successful save of the rules.
    std::function<void()> onChanged;
    ChartAlertStatus status;
};

// The keys of the indicator alerts the sheet offers.
const QStringList &chartAlertStudies();

// The chart alert rules of one instrument on the "rules" list of the "workspace" document: the
// rules with what is watched now, and a new price or indicator alert.
class ChartAlertSheet : public QWidget {
    Q_OBJECT
public:
    static const QString kPaused; // "Watching is paused. Return to the live chart and resume its feed."

    explicit ChartAlertSheet(ChartAlertSheetArgs args, QWidget *parent = nullptr);

    bool indicatorMode() const { return m_indicator; }
    void setIndicatorMode(bool indicator);
    QLineEdit *priceField() const { return m_price; }
    QComboBox *studyChoice() const { return m_study; }
    QPushButton *createButton() const { return m_create; }
    QString pausedText() const;
    QString errorText() const;
    // The rule lines shown, one per rule of the instrument.
    QStringList ruleLines() const;
    // The ids of the shown rules that are switched on but not watched, marked in their rows.
    QStringList blockedRules() const;
    bool saving() const { return m_saving; }

    QCoro::Task<> create();
    QCoro::Task<> remove(QString id);

Q_SIGNALS:
    void saved();

private:
    static QCoro::Task<> save(QPointer<ChartAlertSheet> self, std::function<QJsonArray(QJsonArray)> edit);
    void refresh();
    void setError(const QString &text);

    ChartAlertSheetArgs m_args;
    QPointer<DezStore> m_store;
    bool m_indicator = false;
    bool m_saving = false;
    QPushButton *m_priceMode = nullptr;
    QPushButton *m_indicatorMode = nullptr;
    QLineEdit *m_price = nullptr;
    QComboBox *m_study = nullptr;
    QPushButton *m_create = nullptr;
    DezText *m_paused = nullptr;
    DezText *m_error = nullptr;
    QWidget *m_rules = nullptr;
    QVBoxLayout *m_ruleRows = nullptr;
    QStringList m_ruleLines;
    QStringList m_blockedRules;
};

// Opens the sheet over the context's window; completes when it closes.
QCoro::Task<> alertSheet(QWidget *context, ChartAlertSheetArgs args);

} // namespace dez
