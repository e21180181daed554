#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class DezStore;
class SettingField;

// What the editor of one company indicator starts from, read from the workspace's presentation
// settings: the defaults under the indicator's key with the caller's settings laid over them, and
// the choice lists, bounds, labels, groups and fraction keys of its fields.
struct CompanyIndicatorInputs {
    QJsonObject values;
    QStringList order; // the keys of values as the settings' text wrote them; the others follow, sorted
    QJsonObject options;
    QJsonObject limits;
    QJsonObject labels;
    QJsonObject groups;
    QSet<QString> decimals;

    static CompanyIndicatorInputs read(const QJsonObject &presentation, const QString &key, const QJsonObject &current,
                                       const JsonKeyOrder &presentationOrder = JsonKeyOrder());
};

// The group a setting key is shown in: its entry in groups when that is a text, else by its name.
QString companySettingGroup(const QString &key, const QJsonObject &groups = {});

// The settings page of one of the maker's chart indicators. It edits a working copy and hands the
// whole edited map back on save; switches and choices change the copy at once, text fields only
// on a save that passes every check. It changes display settings only.
class CompanyIndicatorEditor : public QWidget {
    Q_OBJECT
public:
    CompanyIndicatorEditor(QString title, CompanyIndicatorInputs inputs, std::function<void()> onCreateAlert,
                           std::function<void(std::optional<QJsonObject>)> onClose, QWidget *parent = nullptr);

    const QJsonObject &values() const { return m_values; }
    SettingField *field(const QString &key) const { return m_fields.value(key).data(); }
    // The group names in the order their cards are shown.
    const QStringList &groupOrder() const { return m_groupOrder; }
    // Checks every text field; closes with the edited map when all pass. False when one failed.
    bool save();

private:
    QWidget *fieldFor(const QString &key, const QJsonValue &value);
    QString labelOf(const QString &key) const;
    std::optional<QString> check(const QString &key, const QString &text) const;

    QString m_title;
    CompanyIndicatorInputs m_inputs;
    QJsonObject m_values;
    std::function<void(std::optional<QJsonObject>)> m_onClose;
    QHash<QString, QPointer<SettingField>> m_fields;
    QStringList m_groupOrder;
    bool m_closed = false;
};

// Pushes the editor of the indicator "darevid", "toolkit", "oscillator" or "sideway" as a
// workspace page; the edited map, or nothing when the member left without saving.
QCoro::Task<std::optional<QJsonObject>> editCompanyIndicator(const QWidget *context, QJsonObject presentation,
                                                             QString key, QString title, QJsonObject current,
                                                             std::function<void()> onCreateAlert = {},
                                                             JsonKeyOrder presentationOrder = {});
QCoro::Task<std::optional<QJsonObject>> editCompanyIndicator(const QWidget *context, const DezStore &store,
                                                             QString key, QString title, QJsonObject current,
                                                             std::function<void()> onCreateAlert = {});

} // namespace dez
