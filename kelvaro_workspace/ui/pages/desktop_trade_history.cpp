/*
 * Shows closed trades as a table on the desktop and as a column of tiles elsewhere, a choice made
 * once in the constructor. The first table cell packs symbol and ticket into one string with a
 * line break, which the delegate splits again and paints in two font sizes. The table does not
 * scroll vertically: fitRows makes it as tall as its rows, and the event filter runs that again
 * when the table's font changes.
 */
#include "kelvaro_workspace/ui/pages/desktop_trade_history.h"

#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/trade_tile.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace dez {

namespace {

// The market cell: the symbol, and under it "#" and the ticket in small text.
class MarketTicketDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        const QStringList lines = plain.text.split(u'\n');
        // With the text cleared, the style draws just the cell's background and states; the two
        // lines are then painted by hand on top.
        plain.text.clear();
        QStyle *style = plain.widget ? plain.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        const QRect box = style->subElementRect(QStyle::SE_ItemViewItemText, &plain, plain.widget).adjusted(2, 0, -2, 0);
        const QFont symbolFont = plain.font;
        const QFont ticketFont = small(plain.font);
        const QFontMetrics symbolMetrics(symbolFont);
        const QFontMetrics ticketMetrics(ticketFont);
        const int height = symbolMetrics.height() + (lines.size() > 1 ? ticketMetrics.height() : 0);
        // Centres the block of lines in the cell: in a box 40 high, lines of 16 and 13 make 29, so
        // painting starts 5 below the top. In a box that is too low the offset stays 0, which
        // keeps the symbol in view.
        int y = box.top() + std::max(0, (box.height() - height) / 2);
        painter->save();
        painter->setPen(plain.palette.color(QPalette::Text));
        painter->setFont(symbolFont);
        painter->drawText(QRect(box.left(), y, box.width(), symbolMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          symbolMetrics.elidedText(lines.value(0), Qt::ElideRight, box.width()));
        if (lines.size() > 1) {
            y += symbolMetrics.height();
            painter->setFont(ticketFont);
            painter->drawText(QRect(box.left(), y, box.width(), ticketMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              ticketMetrics.elidedText(lines.value(1), Qt::ElideRight, box.width()));
        }
        painter->restore();
    }

    // Reserves room for both lines plus 8 pixels, whether or not the cell has a second line: 16
    // and 13 give at least 37. resizeRowsToContents takes the row height from here, so it has to
    // use the same fonts as paint.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QFontMetrics symbolMetrics(option.font);
        const QFontMetrics ticketMetrics(small(option.font));
        size.setHeight(std::max(size.height(), symbolMetrics.height() + ticketMetrics.height() + 8));
        return size;
    }

private:
    static QFont small(QFont font)
    {
        // A font sized in pixels reports a point size of -1, so the unit in use is the one that
        // gets scaled: 10 pt becomes 8.5 pt, and 13 px becomes 11 px. The pixel size is kept at 1
        // or more, as Qt refuses zero.
        if (font.pointSizeF() > 0)
            font.setPointSizeF(font.pointSizeF() * 0.85);
        else if (font.pixelSize() > 0)
            font.setPixelSize(std::max(1, int(font.pixelSize() * 0.85)));
        return font;
    }
};

} // namespace

// The order is tied to the column numbers 0 to 7 that the constructor fills, so a column added or
// moved here has to change there too.
const QStringList DesktopTradeHistory::kColumns{
    QStringLiteral("Market / ticket"), QStringLiteral("Side"),  QStringLiteral("Lots"),       QStringLiteral("Closed"),
    QStringLiteral("Profit"),          QStringLiteral("Commission"), QStringLiteral("Swap"), QStringLiteral("Net"),
};

QString tradeLotsText(std::optional<double> lots)
{
    if (!lots)
        return QStringLiteral("\u2014");
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 reads "0.3". A whole number such
    // as 1 comes out as "1" and gets ".0" added, while a form with an exponent, such as "1e+20",
    // is left as it is.
    QString text = QString::number(*lots, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

// Trades that tie on their closing time also end up in the reverse of the order
// chronologicalTrades gave them.
QList<Trade> newestTradesFirst(const QList<Trade> &trades)
{
    QList<Trade> newest = chronologicalTrades(trades);
    std::reverse(newest.begin(), newest.end());
    return newest;
}

DesktopTradeHistory::DesktopTradeHistory(QList<Trade> trades, QString currency, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktop-trade-history"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!nativeDesktop()) {
        for (const Trade &trade : trades)
            column->addWidget(new TradeTile(trade, currency));
        // m_table stays null in this layout, so table() returns null and there is no event filter.
        return;
    }
    m_table = new QTableWidget(int(trades.size()), int(kColumns.size()));
    m_table->setHorizontalHeaderLabels(kColumns);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Columns share the width but do not shrink below 96 pixels: under 8 × 96 = 768 pixels the
    // table scrolls sideways.
    m_table->horizontalHeader()->setMinimumSectionSize(96);
    // The table does not take ownership of a delegate, so the delegate is made its child to be
    // deleted with it.
    m_table->setItemDelegateForColumn(0, new MarketTicketDelegate(m_table));
    const auto cell = [this](int row, int col, const QString &text) {
        auto *item = new QTableWidgetItem(text);
        m_table->setItem(row, col, item);
        return item;
    };
    for (int r = 0; r < trades.size(); ++r) {
        const Trade &t = trades[r];
        cell(r, 0, t.symbol + u'\n' + u'#' + t.ticket);
        cell(r, 1, t.side);
        cell(r, 2, tradeLotsText(t.lots));
        cell(r, 3, t.closedAt.isEmpty() ? t.day : t.closedAt);
        cell(r, 4, money(t.profit, currency));
        cell(r, 5, money(t.commission, currency));
        cell(r, 6, money(t.swap, currency));
        const std::optional<double> net = t.result();
        QTableWidgetItem *netItem = cell(r, 7, money(net, currency));
        QFont bold = netItem->font();
        bold.setWeight(QFont::DemiBold);
        netItem->setFont(bold);
        // A trade without a known result keeps the normal text colour, and a result of exactly 0
        // counts as a gain.
        if (net)
            netItem->setForeground(dezTone(this, argb(*net >= 0 ? tone::gainGreen : tone::lossRed)));
    }
    fitRows();
    // The theme's style sheet sets the table's font only once it is polished.
    m_table->installEventFilter(this);
    column->addWidget(m_table);
}

bool DesktopTradeHistory::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the event before the table has handled it, so the fit is put off to the next
    // turn of the event loop, when the new font is in place. The event itself goes on to the
    // table.
    if (watched == m_table && (event->type() == QEvent::Polish || event->type() == QEvent::FontChange))
        QTimer::singleShot(0, this, &DesktopTradeHistory::fitRows);
    return QWidget::eventFilter(watched, event);
}

void DesktopTradeHistory::fitRows()
{
    if (!m_table)
        return;
    // The rows are sized first because the sum below reads their heights: a header of 26 and three
    // rows of 37 give 26 + 4 + 111 = 141.
    m_table->resizeRowsToContents();
    int height = m_table->horizontalHeader()->sizeHint().height() + 4;
    for (int r = 0; r < m_table->rowCount(); ++r)
        height += m_table->rowHeight(r);
    m_table->setFixedHeight(height);
}

} // namespace dez

#include "moc_desktop_trade_history.cpp"
