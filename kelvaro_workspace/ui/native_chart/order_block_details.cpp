/*
 * Builds the sheet that explains one order block and shows it in a panel.
 * showNativeOrderBlockDetails reads the theme and hands the panel a builder, and
 * nativeOrderBlockDetails fills the sheet from the block's figures. The Close button ends the
 * panel, which lets the waiting coroutine finish.
 */
#include "kelvaro_workspace/ui/native_chart/order_block_details.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

namespace {

// A share bar: the row's colour over a faint track of the same colour.
class ShareBar : public QWidget {
public:
    ShareBar(double share, QColor color, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_share(share)
        , m_color(color)
    {
        setFixedHeight(10);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor track = m_color;
        track.setAlphaF(0.13f);
        p.setBrush(track);
        p.drawRoundedRect(rect(), 4, 4);
        // A share of 0 shows the track alone. A share of 0.375 on a bar 200 wide fills 75 of it.
        if (m_share > 0) {
            p.setBrush(m_color);
            p.drawRoundedRect(QRectF(0, 0, width() * m_share, height()), 4, 4);
        }
    }

private:
    double m_share;
    QColor m_color;
};

// The percent is for reading and the share for drawing, so the bar keeps the precision that the
// whole number lacks. The fixed label width makes both bars of the sheet start at the same x.
QWidget *shareRow(const QString &name, int percent, double share, const QColor &color)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new DezText(name + u' ' + QString::number(percent) + u'%', TextRole::bodyMedium);
    label->setSize(15);
    label->setWeight(700);
    label->setColour(color);
    label->setFixedWidth(106);
    auto *bar = new ShareBar(share, color);
    // The bar is only painted and has no text of its own, so assistive tools get its name and
    // value from here.
    bar->setAccessibleName(name);
    bar->setAccessibleDescription(QString::number(percent) + u'%');
    layout->addWidget(label);
    layout->addWidget(bar, 1);
    return row;
}

} // namespace

// The returned widget has no parent, so it belongs to the caller until something takes it in.
QWidget *nativeOrderBlockDetails(const NativeOrderBlock &block, bool dark)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("order-block-details"));
    content->setMaximumWidth(520);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 4, 24, 24);
    layout->setSpacing(0);
    const QColor buyer = nativeOrderBlockBuyerColor(dark);
    const QColor seller = nativeOrderBlockSellerColor(dark);

    layout->addWidget(new DezText(QStringLiteral("Order block"), TextRole::titleLarge));
    layout->addSpacing(20);
    layout->addWidget(shareRow(QStringLiteral("Buyers"), block.buyerPercent(), block.buyerShare(), buyer));
    layout->addSpacing(16);
    layout->addWidget(shareRow(QStringLiteral("Sellers"), block.sellerPercent(), 1 - block.buyerShare(), seller));
    layout->addSpacing(16);
    auto *delta = new DezText(QStringLiteral("Estimated delta ") + block.deltaText(), TextRole::bodyMedium);
    delta->setSize(17);
    delta->setWeight(700);
    // A delta of exactly zero takes the buyer colour.
    delta->setColour(block.deltaPercent() < 0 ? seller : buyer);
    layout->addWidget(delta);
    layout->addSpacing(8);
    auto *note = new DezText(QStringLiteral("Indicator estimate \u00b7 not exchange buy/sell volume."), TextRole::bodySmall);
    note->setSize(12);
    layout->addWidget(note);
    layout->addSpacing(20);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("order-block-close"));
    close->setFlat(true);
    // The button is also the context of the connection, so the captured pointer is not used once
    // the button is gone.
    QObject::connect(close, &QPushButton::clicked, close, [close] { closeDezPanel(close, QVariant()); });
    layout->addWidget(close, 0, Qt::AlignRight);
    return content;
}

// The block is taken by value because the coroutine stays suspended while the panel is open, and a
// reference could outlive the caller's block. The theme is read once, before the panel opens, so
// the sheet keeps the colours it started with.
QCoro::Task<> showNativeOrderBlockDetails(QWidget *context, NativeOrderBlock block)
{
    const bool dark = dezThemeOf(context).dark;
    co_await showDezPanel([block, dark] { return nativeOrderBlockDetails(block, dark); }, context,
                          DezPanelOptions{true, true, false});
}

} // namespace dez
