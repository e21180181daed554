#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace dez {

// The bot screen's settings form in its plain form: one input per field of the schema (a check
// box for a switch, a text input for a number or a word), grouped, and "Save settings", which
// hands the draft and the revision the edits started from to the screen. The draft survives new
// values from the server as long as they are of the revision the edits started from; a failed
// save keeps it.
class BotSettingsForm : public QWidget {
    Q_OBJECT
public:
    using Apply = std::function<QCoro::Task<bool>(QJsonObject settings, qint64 baseRevision)>;

    BotSettingsForm(Apply apply, QWidget *header, QWidget *parent = nullptr);

    // New values of the saved revision; the edits are dropped only when the revision moved or
    // nothing was edited, and the fields are rebuilt only when the values changed.
    void setValues(const QJsonObject &values, const QJsonArray &schema, qint64 revision);
    void setLocked(bool locked);
    QJsonObject draft() const { return m_draft; }
    qint64 baseRevision() const { return m_baseRevision; }
    bool edited() const { return m_edited; }
    // Edits one value as the member would.
    void edit(const QString &name, const QJsonValue &value);
    // The save button's press.
    QCoro::Task<bool> save();

private:
    void rebuild();
    void updateSave();

    Apply m_apply;
    QVBoxLayout *m_fields;
    QWidget *m_fieldBox = nullptr;
    QPushButton *m_save;
    QSet<QString> m_invalid; // fields whose typed text is not a number
    QJsonObject m_draft;
    QJsonArray m_schema;
    qint64 m_baseRevision = -1;
    bool m_edited = false;
    bool m_locked = false;
};

} // namespace dez
