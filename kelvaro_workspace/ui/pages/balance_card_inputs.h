#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace dez {

// What the dashboard hands the balance card.
struct BalanceCardInputs {
    QJsonObject info;
    bool connected = false;
    bool sample = false;
    std::optional<double> deposits;
    std::optional<double> withdrawals;
    std::optional<double> periodResult;
    QString periodLabel;
    std::optional<QList<double>> resultCurve;
};

} // namespace dez
