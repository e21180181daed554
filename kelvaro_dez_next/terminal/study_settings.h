#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <optional>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dez {
class DezText;
}

namespace dez::terminal {

// The settings of one company study for this chart view. One control per entry of the study's
// defaults, by the kind of the default: a switch for a flag, a drop-down for a text, a text input
// for a number or anything else. Text inputs are checked only when the member applies; the
// answer goes to the chart card and is stored nowhere else.
class StudySettings : public QDialog {
    Q_OBJECT
public:
    // `order` is the order the server wrote the defaults' keys in; keys it does not name follow, sorted.
    StudySettings(QString title, QJsonObject current, QJsonObject defaults, QStringList order = {},
                  QWidget *parent = nullptr);

    // Shows the dialog and waits: the edited settings, or none when it was closed without applying.
    static QCoro::Task<std::optional<QJsonObject>> ask(QWidget *parent, QString title, QJsonObject current,
                                                       QJsonObject defaults, QStringList order = {});

    // "profileBins" reads "Profile Bins".
    static QString label(const QString &key);
    // The texts a text setting offers after its current value.
    static const QStringList &offeredTexts();

    const QJsonObject &values() const { return m_values; }
    int resetCount() const { return m_resetCount; }
    // The controls of the form, by setting key; nothing for keys of another kind.
    QAbstractButton *toggle(const QString &key) const { return m_switches.value(key); }
    QComboBox *choice(const QString &key) const { return m_choices.value(key); }
    QLineEdit *input(const QString &key) const { return m_inputs.value(key); }
    // The message under a text input, empty when there is none.
    QString inputError(const QString &key) const;

    void resetDefaults();
    // Checks the text inputs; when all are good, stores them and accepts.
    bool apply();

Q_SIGNALS:
    // Once, when the dialog closes: answer() holds the settings, or none.
    void answered();

public:
    const std::optional<QJsonObject> &answer() const { return m_answer; }

private:
    void build();
    // The message for a text input, or none when its text is good.
    std::optional<QString> check(const QString &key, const QString &text) const;
    QJsonValue stored(const QString &key, const QString &text) const;

    QJsonObject m_defaults;
    QStringList m_order; // the defaults' keys as the form shows them
    QJsonObject m_values;
    int m_resetCount = 0;
    std::optional<QJsonObject> m_answer;
    QWidget *m_form = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_column;
    QHash<QString, QAbstractButton *> m_switches;
    QHash<QString, QComboBox *> m_choices;
    QHash<QString, QLineEdit *> m_inputs;
    QHash<QString, DezText *> m_errors;
};

} // namespace dez::terminal
