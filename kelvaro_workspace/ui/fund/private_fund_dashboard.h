#pragma once

#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace dez {

class PrivateFundPage;

// The bars of recent nights, oldest first, drawn up from a zero line at 62% of the height for a
// result at or above zero and down from it for a loss, both against the same largest value.
class FundBars : public QWidget {
    Q_OBJECT
public:
    FundBars(const QList<qint64> &values, int height, QColor up, QColor down, QColor zero, QWidget *parent = nullptr);

    static double zeroLine(double height) { return 0.62 * height; }
    // The bar of each value on a canvas of that size.
    static QList<QRectF> barsIn(const QList<qint64> &values, QSizeF size);
    const QList<qint64> &values() const { return m_values; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<qint64> m_values;
    QColor m_up, m_down, m_zero;
};

// Items kept while their arrangement changes at a width: the narrow one below it, the wide one from it.
class FundWidthSwitch : public QWidget {
    Q_OBJECT
public:
    // Builds the holder of the kept items for an arrangement.
    using Arrange = std::function<QWidget *(bool wide)>;
    FundWidthSwitch(int threshold, Arrange arrange, QWidget *parent = nullptr);
    bool wide() const { return m_wide; }
    // The width from which the wide arrangement is used.
    void setThreshold(int threshold);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place(bool wide);
    int m_threshold;
    Arrange m_arrange;
    bool m_wide = false;
    QWidget *m_holder = nullptr;
};

// The `bps` of the newest n nights, oldest first.
QList<qint64> fundBarValues(const QList<FundNight> &nights, int n);

// The bank QR that payouts go to, or the prompt to add one.
QWidget *fundBankCard(PrivateFundPage *page, const std::optional<FundBank> &bank);

// The screen of a running contract in the page's frame: balance, last night, bars, notices,
// the two money actions, the reports, payouts, transfers, bank QR, other movements and terms.
QWidget *fundDashboard(PrivateFundPage *page, const FundView &view, const QList<QWidget *> &notices);

} // namespace dez
