#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace dez {

class ResearchPage;

// One label and value row of the research rules.
struct ResearchRuleRow {
    QString label;
    QString value;
    friend bool operator==(const ResearchRuleRow &, const ResearchRuleRow &) = default;
};

// The rows the Rule Settings section shows of a strategy's merged settings; `indicator` is the
// merged Darevid indicator inputs (read on the Darevid page only).
QList<ResearchRuleRow> researchRuleRows(const QJsonObject &settings, bool darevid, const QJsonObject &indicator = {});
// The keys an editor of the entry `key` must neither show nor change.
QStringList researchSetAsideKeys(const QString &key, const QJsonObject &values);

// The Rule Settings section: the rules a run of the page's strategy will use, and the editors
// that change them. Every button waits while a test runs.
QWidget *researchSettingsPane(ResearchPage *page);
// Opens the editor of one entry of the member's rules and saves what it gives back.
QCoro::Task<> researchEditSettings(ResearchPage *page, QString key, QString title);
// The Tressane page's advanced rules editor.
QCoro::Task<> researchAdvancedRules(ResearchPage *page);
// The Darevid page's three take-profit exits.
QCoro::Task<> researchDarevidExits(ResearchPage *page);

} // namespace dez
