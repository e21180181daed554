#pragma once

#include <QJsonValue>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace dez {

class DezText;
class GlassCard;

// What the settings pages share: a labelled text input with its message line, the page's title
// bar, cards and columns.

// A text input under its label, with a hint or a validation message under it.
class SettingField : public QWidget {
    Q_OBJECT
public:
    SettingField(const QString &label, const QString &text, const QString &key, QWidget *parent = nullptr);

    QLineEdit *input() const { return m_input; }
    QString text() const;
    // Shows the message in the error colour, or the hint again when none.
    void setMessage(const std::optional<QString> &message);
    std::optional<QString> message() const { return m_message; }
    void setHint(const QString &hint);

private:
    QLineEdit *m_input;
    DezText *m_note;
    QString m_hint;
    std::optional<QString> m_message;
};

// A finite number as a member types it ("1e3" is 1000, spaces around it pass); none otherwise.
std::optional<double> typedNumber(const QString &text);
// A whole number as a member types it; none otherwise.
std::optional<qint64> typedWholeNumber(const QString &text);
// The JSON form of a typed number: whole values stay whole numbers.
QJsonValue numberValue(double n);

QWidget *settingsTitleBar(const QString &title, const QString &key, std::function<void()> onBack,
                          QWidget *trailing = nullptr);
GlassCard *settingsCard(QWidget *content, double padding = 18, double radius = 8);

} // namespace dez
