#pragma once

#include "kelvaro_workspace/core/base/trade.h"

#include <QWidget>

#include <optional>

namespace dez {

class DezText;
class MarketBadge;

// Lots in their shortest decimal form, with ".0" for a whole number; "—" for none.
QString lotsText(std::optional<double> lots);

// One closed trade: the market, its side and lots, and the net result with its broker day.
class TradeTile : public QWidget {
    Q_OBJECT
public:
    TradeTile(const Trade &trade, const QString &currency, QWidget *parent = nullptr);
    DezText *resultText() const { return m_result; }
    DezText *detailText() const { return m_detail; }
    MarketBadge *badge() const { return m_badge; }

private:
    MarketBadge *m_badge;
    DezText *m_detail;
    DezText *m_result;
};

// The broker's logo mark: the Exness picture, or a wallet icon for any other broker.
class BrokerMark : public QWidget {
    Q_OBJECT
public:
    explicit BrokerMark(const QString &brokerName, QWidget *parent = nullptr);
    bool showsPicture() const { return m_picture; }
    QSize sizeHint() const override { return QSize(32, 32); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_picture;
};

} // namespace dez
