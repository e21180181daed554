/*
 * Shows a trade as a row, with its market badge, pair and details on the left and its result and
 * day on the right, and paints a small broker mark. The row is filled once in the constructor and
 * does not follow later changes to the trade.
 */
#include "kelvaro_workspace/ui/kit/trade_tile.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>

namespace dez {

QString lotsText(std::optional<double> lots)
{
    // NaN and infinity get the same dash as a missing value, so they never reach the number
    // formatting.
    if (!lots || !std::isfinite(*lots))
        return QStringLiteral("—");
    char buffer[64];
    // Without a format, to_chars writes the shortest text that reads back as the same number, with
    // a point whatever the locale. 0.1 gives "0.1", and 64 characters are ample for that.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, *lots);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number comes out bare, so 1 becomes "1.0". An exponent form such as "1e+30" is left
    // alone, as a suffix would spoil it.
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

TradeTile::TradeTile(const Trade &trade, const QString &currency, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    m_badge = new MarketBadge(trade.symbol, 40);
    row->addWidget(m_badge, 0, Qt::AlignVCenter);

    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    auto *pair = new DezText(marketIdentity(trade.symbol).pair, TextRole::titleMedium);
    pair->setFit(DezText::Fit::elide);
    middle->addWidget(pair);
    // The symbol appears here as the broker writes it, such as "XAUUSDm", while the line above
    // shows the common pair, "XAU/USD".
    m_detail = new DezText(trade.symbol + QStringLiteral(" · ") + trade.side + QStringLiteral(" · ") + lotsText(trade.lots)
                               + QStringLiteral(" lots"),
                           TextRole::bodySmall);
    m_detail->setFit(DezText::Fit::elide);
    middle->addWidget(m_detail);
    row->addLayout(middle, 1);

    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    const std::optional<double> net = trade.result();
    m_result = new DezText(money(net, currency), TextStyle{14, 700});
    m_result->setFit(DezText::Fit::elide);
    m_result->setAlignment(Qt::AlignRight);
    // A result of exactly 0 counts as a gain. With no result the text keeps its default colour.
    if (net)
        m_result->setColour(argb(*net >= 0 ? tone::gainGreen : tone::lossRed), true);
    right->addWidget(m_result, 0, Qt::AlignRight);
    auto *day = new DezText(trade.day, TextRole::bodySmall);
    day->setAlignment(Qt::AlignRight);
    day->setFit(DezText::Fit::elide);
    right->addWidget(day, 0, Qt::AlignRight);
    row->addLayout(right);
}

// The name is matched in lower case and anywhere in the text, so extra words around it do not
// matter.
BrokerMark::BrokerMark(const QString &brokerName, QWidget *parent)
    : QWidget(parent)
    , m_picture(brokerName.toLower().contains(QStringLiteral("exness")))
{
    setFixedSize(32, 32);
    if (m_picture)
        setAccessibleName(QStringLiteral("Exness"));
}

void BrokerMark::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    // Both the picture and the plain fill are square, so the clip must be set before either is
    // drawn to give them round corners.
    p.setClipPath(shape);
    if (m_picture) {
        p.fillRect(rect(), Qt::white);
        QSvgRenderer picture(dezAssetPath(QStringLiteral("assets/brokers/exness.svg")));
        picture.render(&p, QRectF(rect()));
        return;
    }
    p.fillRect(rect(), withOpacity(argb(tone::accentBlue), 0.08));
    paintGlyph(p, rect(), 0xE204, 18, dezTone(this, argb(tone::accentBlue)));
}

} // namespace dez

#include "moc_trade_tile.cpp"
