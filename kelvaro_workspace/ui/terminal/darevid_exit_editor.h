#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace dez {

class DezText;
class SettingField;

// True when the strategy closes part of the trade at exactly two levels whose R equal the
// indicator's "tp1" and "tp2" (1 and 2 when unset) and takes its final profit at the indicator's
// "tp3" (3 when unset).
bool darevidTargetsMatch(const QJsonObject &strategy, const QJsonObject &indicator);

// The three-target exit plan of the Darevid strategy: two partial closes and the final target,
// in R, with the share of the original size closed at each of the first two. It edits a copy of
// the strategy settings and hands the whole edited settings back; it stores nothing.
class DarevidExitEditor : public QWidget {
    Q_OBJECT
public:
    DarevidExitEditor(QJsonObject strategy, QJsonObject indicator, std::function<void(std::optional<QJsonObject>)> onClose,
                      QWidget *parent = nullptr);

    // 0..2 the targets' R, 3..4 the first two targets' shares.
    SettingField *field(int index) const { return m_fields.value(index); }
    DezText *remainder() const { return m_remainder; }
    const std::optional<QString> &error() const { return m_error; }
    // Takes the indicator's three target levels into the R fields.
    void copyIndicatorLevels();
    // Checks the plan; closes with the edited settings when it holds. False when it did not.
    bool save();

private:
    void refreshRemainder();
    void setError(const std::optional<QString> &sentence);

    QJsonObject m_strategy;
    QJsonObject m_indicator;
    std::function<void(std::optional<QJsonObject>)> m_onClose;
    QList<SettingField *> m_fields;
    QPointer<DezText> m_remainder;
    QPointer<DezText> m_errorLine;
    std::optional<QString> m_error;
    bool m_closed = false;
};

// Pushes the editor over the context's page stack; the complete edited strategy settings, or
// nothing when the member left without saving.
QCoro::Task<std::optional<QJsonObject>> editDarevidExits(const QWidget *context, QJsonObject strategy, QJsonObject indicator);

} // namespace dez
