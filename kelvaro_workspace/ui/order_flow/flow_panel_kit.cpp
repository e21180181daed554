#include "kelvaro_workspace/ui/order_flow/flow_panel_kit.h"

#include "kelvaro_workspace/core/order_flow/flow_formats.h"
#include "kelvaro_workspace/core/order_flow/flow_settings.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>

#include <cmath>

namespace dez::flow {

QColor flowPanelSide(bool buy, const FlowSettings &settings, bool dark)
{
    return QColor::fromRgba(flowSideColor(buy ? settings.buyColor : settings.sellColor, dark));
}

QString flowDecimal(double value)
{
    QString text = QString::number(value, 'g', 15);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QColor flowSecondaryText(const DezTheme &theme)
{
    return theme.scheme.onSurfaceVariant ? theme.mutedColour() : theme.textColour();
}

QWidget *flowPanelTitle(const QString &text, QWidget *trailing)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 6, 6, 2);
    layout->setSpacing(6);
    auto *title = new QLabel(text);
    title->setObjectName(QStringLiteral("flow-panel-title"));
    title->setStyleSheet(QStringLiteral("font-size:14px;font-weight:600;"));
    layout->addWidget(title, 1);
    if (trailing)
        layout->addWidget(trailing);
    return row;
}

void flowFillValueBox(QComboBox *box, const QList<double> &values, double current,
                      const std::function<QString(double)> &textOf)
{
    QList<double> all = values;
    if (!all.contains(current))
        all.append(current);
    const QSignalBlocker quiet(box);
    box->clear();
    for (double value : std::as_const(all))
        box->addItem(textOf(value), value);
    box->setCurrentIndex(int(all.indexOf(current)));
}

QComboBox *flowValueBox(const QString &key, const QList<double> &values, double current,
                        const std::function<QString(double)> &textOf, std::function<void(double)> onChoose,
                        double textSize)
{
    auto *box = new QComboBox;
    box->setObjectName(key);
    box->setStyleSheet(QStringLiteral("QComboBox{font-size:%1px;padding:0 4px;min-height:20px;}").arg(textSize));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    flowFillValueBox(box, values, current, textOf);
    QObject::connect(box, &QComboBox::activated, box, [box, onChoose = std::move(onChoose)](int index) {
        onChoose(index < 0 ? 0 : box->itemData(index).toDouble());
    });
    return box;
}

void flowPaintTableRow(QPainter &painter, const QRectF &rect, const QStringList &cells, bool header,
                       const DezTheme &theme, const QList<QColor> &colours)
{
    if (cells.isEmpty())
        return;
    QFont font(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setLogicalPixelSize(font, header ? 9 : 10);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double w = rect.width() / double(cells.size());
    for (qsizetype i = 0; i < cells.size(); ++i) {
        const QRectF cell(rect.left() + double(i) * w, rect.top(), w, rect.height());
        const QColor colour = i < colours.size() && colours.at(i).isValid() ? colours.at(i)
                              : header                                       ? flowSecondaryText(theme)
                                                                             : theme.textColour();
        painter.setPen(colour);
        painter.drawText(cell, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(cells.at(i), Qt::ElideRight, std::max(0.0, cell.width() - 4)));
    }
}

FlowTableHeader::FlowTableHeader(QStringList cells, QWidget *parent) : QWidget(parent), m_cells(std::move(cells))
{
    setFixedHeight(20);
}

void FlowTableHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    flowPaintTableRow(painter, QRectF(rect()), m_cells, true, dezThemeOf(this));
}

FlowRowList::FlowRowList(int rowHeight, PaintRow paintRow, std::function<void(int)> onTap, QWidget *parent)
    : QAbstractScrollArea(parent), m_rowHeight(rowHeight), m_paintRow(std::move(paintRow)), m_onTap(std::move(onTap))
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(rowHeight);
    if (m_onTap)
        viewport()->setCursor(Qt::PointingHandCursor);
}

void FlowRowList::setCount(int count)
{
    m_count = std::max(0, count);
    updateRange();
    viewport()->update();
}

void FlowRowList::updateRange()
{
    const int whole = m_count * m_rowHeight;
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(0, whole - viewport()->height()));
}

int FlowRowList::rowAt(QPointF point) const
{
    const int index = int(std::floor((point.y() + verticalScrollBar()->value()) / m_rowHeight));
    return index >= 0 && index < m_count ? index : -1;
}

void FlowRowList::scrollTo(double offset)
{
    verticalScrollBar()->setValue(int(std::lround(offset)));
}

double FlowRowList::offset() const
{
    return verticalScrollBar()->value();
}

void FlowRowList::paintEvent(QPaintEvent *)
{
    QPainter painter(viewport());
    const int top = verticalScrollBar()->value();
    const int first = top / m_rowHeight;
    const int last = std::min(m_count - 1, (top + viewport()->height()) / m_rowHeight);
    for (int i = first; i <= last; ++i)
        m_paintRow(painter, QRectF(0, double(i * m_rowHeight - top), viewport()->width(), m_rowHeight), i);
}

void FlowRowList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateRange();
}

void FlowRowList::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractScrollArea::mouseReleaseEvent(event);
    const int index = rowAt(event->position());
    if (index >= 0 && m_onTap)
        m_onTap(index);
}

} // namespace dez::flow
