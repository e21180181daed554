#pragma once

#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QTimer;

namespace dez {

class DezStore;
class DezText;

// The account's pending orders as the trading state that opened the page lists them: a page
// titled "Pending orders" with the account and one row per order. It reads the snapshot it was
// given and sends nothing.
class NativePendingOrders : public QWidget {
    Q_OBJECT
public:
    NativePendingOrders(DezStore *store, QString instrument, QJsonObject trading, QWidget *parent = nullptr);
    QStringList rows() const { return m_rows; }

private:
    QStringList m_rows;
};

// The account's risk rules as the trading state names them: the policy's settings, read only.
class NativeRiskManager : public QWidget {
    Q_OBJECT
public:
    NativeRiskManager(DezStore *store, QString instrument, QJsonObject trading, QWidget *parent = nullptr);
    QStringList rows() const { return m_rows; }

private:
    QStringList m_rows;
};

// The basket protection of the maker's own route in the position book: whether its controls are
// offered for the trading state (position controls on, manual trading enabled and ready, and not
// disabled by the book).
class NativeBasketControls : public QWidget {
    Q_OBJECT
public:
    NativeBasketControls(DezStore *store, QJsonObject trading, bool disabled, std::function<void()> onChanged,
                         QWidget *parent = nullptr);
    bool controlsEnabled() const { return m_enabled; }
    static bool offered(const QJsonObject &trading);

private:
    bool m_enabled;
};

} // namespace dez
