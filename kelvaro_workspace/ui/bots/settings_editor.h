#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezText;
class SettingField;

struct SettingsEditorOptions {
    QString actionLabel = QStringLiteral("Use these settings");
    std::optional<QString> description;
    std::function<void()> onCreateAlert;
};

// The full page that edits one flat settings map: a chart study's inputs, a custom indicator's
// chart inputs or a strategy's research settings, with its partial exits. It stores and sends
// nothing; the caller hears the edited map, or nothing when the member left another way.
class SettingsEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxPartialExits = 10;

    SettingsEditor(QString title, QJsonObject initial, SettingsEditorOptions options,
                   std::function<void(std::optional<QJsonObject>)> onClose, QWidget *parent = nullptr);

    const QJsonObject &values() const { return m_values; }
    const std::optional<QString> &error() const { return m_error; }
    const QStringList &touched() const { return m_touched; }
    int partialCount() const { return int(m_partialRows.size()); }
    SettingField *field(const QString &key) const;
    // The R or the percent input of one partial exit row.
    SettingField *partialField(int index, bool percent) const;
    QPushButton *addPartialButton() const { return m_addPartial; }

    void addPartial();
    void removePartial(int index);
    // The main button: checks every input and closes with the edited map when all pass.
    void apply();

    // The editor's choice lists of text settings, in dropdown order.
    static std::optional<QStringList> choices(const QString &key);

private:
    struct PartialRow {
        QPointer<QWidget> row;
        QPointer<SettingField> rr;
        QPointer<SettingField> percent;
    };

    std::optional<QString> inputError(const QString &key, const QString &text) const;
    QWidget *partialCard();
    void appendPartialRow(const QString &rr, const QString &percent);
    void renumberPartials();
    void setError(const QString &sentence);

    QJsonObject m_initial;
    QJsonObject m_values;
    std::function<void(std::optional<QJsonObject>)> m_onClose;
    QStringList m_touched;
    QHash<QString, QPointer<SettingField>> m_fields;
    QList<PartialRow> m_partialRows;
    QPointer<QVBoxLayout> m_partialLayout;
    QPointer<QPushButton> m_addPartial;
    QPointer<DezText> m_errorLine;
    std::optional<QString> m_error;
    bool m_closed = false;
};

// Pushes the editor over the context's page stack as a workspace page; the edited map, or nothing.
QCoro::Task<std::optional<QJsonObject>> editSettings(const QWidget *context, QString title, QJsonObject values,
                                                     SettingsEditorOptions options = {});

} // namespace dez
