#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QTableWidget;

namespace dez {

// The "Lots" text: the shortest decimal form with at least one decimal (0.1, 1.0), "—" for none.
QString tradeLotsText(std::optional<double> lots);

// The trades in order of their close, the newest first.
QList<Trade> newestTradesFirst(const QList<Trade> &trades);

// The closed trades of the History page's "Trades" view, in the order given: a table on the
// desktop, one tile per trade elsewhere.
class DesktopTradeHistory : public QWidget {
    Q_OBJECT
public:
    static const QStringList kColumns;

    DesktopTradeHistory(QList<Trade> trades, QString currency, QWidget *parent = nullptr);
    // The table of the desktop layout; none outside it.
    QTableWidget *table() const { return m_table; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Rows as tall as their two-line cells in the table's present font, the table as tall as its rows.
    void fitRows();

    QTableWidget *m_table = nullptr;
};

} // namespace dez
