#pragma once

#include "kelvaro_workspace/ui/pages/balance_card_inputs.h"

#include <QColor>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace dez {

// The hero card of the dashboard: the selected MT5 account's balance and six figures. A pure view
// of the values the dashboard gives it.
class AccountBalanceCard : public QWidget {
    Q_OBJECT
public:
    using Values = BalanceCardInputs;

    // White for none or 0, mint above 0, pink otherwise.
    static QColor resultTone(std::optional<double> result);

    explicit AccountBalanceCard(Values values, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_phone;
};

} // namespace dez
