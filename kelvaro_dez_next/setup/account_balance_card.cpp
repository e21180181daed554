/*
 * Builds the balance card once from the values it is given: the constructor reads the figures from
 * the account's JSON, derives the floating result and the net deposits, and stacks labels, an
 * optional period result and curve, and six tiles. A figure that cannot be read stays an empty
 * optional until money() turns it into a dash, so an unknown amount never looks like 0. The card
 * has no setter; other values need a new card. paintEvent() draws the background alone, under the
 * child widgets.
 */
#include "kelvaro_dez_next/setup/account_balance_card.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"
#include "kelvaro_workspace/ui/kit/number_texts.h"
#include "kelvaro_workspace/ui/kit/studio_layout.h"
#include "kelvaro_workspace/ui/kit/home_glance.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

namespace {

const QColor kLightBlue = QColor::fromRgba(0xFFD9E8FF);
constexpr char32_t kAccountGlyph = 0xE84F; // account_balance
constexpr char32_t kRisingGlyph = 0xE8E5;  // trending_up
constexpr char32_t kFallingGlyph = 0xE8E3; // trending_down
constexpr double kRadius = 22;

// Empty unless the value is a JSON number: the text "1000" is not converted.
std::optional<double> finite(const QJsonValue &value)
{
    return number(value);
}

// The label has no parent yet, so the caller must add it to a layout, which hands it to the card
// or tile. The key becomes the object name, by which the tests find it.
DezText *label(const QString &text, TextStyle style, QColor colour, const char *key = nullptr)
{
    auto *t = new DezText(text, style);
    t->setColour(colour);
    if (key)
        t->setObjectName(QString::fromLatin1(key));
    return t;
}

QLabel *mark(char32_t glyph, QColor colour, int size = 16)
{
    auto *l = new QLabel;
    l->setPixmap(glyphIcon(glyph, size, colour, IconFont::material).pixmap(size, size));
    return l;
}

// One figure: upper-cased label over its amount, boxed on phones, under a divider on the desktop.
class Tile : public QWidget {
public:
    Tile(const QString &name, const QString &amount, bool phone)
        : m_phone(phone)
    {
        setObjectName(QStringLiteral("balance-tile"));
        auto *l = new QVBoxLayout(this);
        // Side margins keep the text off the box on phones and are 0 on the desktop, where a tile
        // has no box. The top keeps 8 on both, on the desktop as the gap below the divider.
        l->setContentsMargins(phone ? 10 : 0, phone ? 8 : 8, phone ? 10 : 0, phone ? 8 : 0);
        l->setSpacing(4);
        l->addWidget(label(name.toUpper(), TextStyle{10, 700, 0.8}, kLightBlue, "balance-tile-label"));
        auto *value = label(amount, TextStyle{15, 600}, Qt::white, "balance-tile-amount");
        // A tile gets about a third of the card's width, so a long amount is set to shrink.
        value->setFit(DezText::Fit::shrink);
        l->addWidget(value);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_phone) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 26));
            p.drawRoundedRect(QRectF(rect()), 12, 12);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 51), 1));
            // A pen 1 wide centred on 0.5 fills just the top pixel row; at 0 antialiasing would
            // spread it over the edge.
            p.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
        }
    }

private:
    bool m_phone;
};

} // namespace

QColor AccountBalanceCard::resultTone(std::optional<double> result)
{
    // Zero is tested before the sign, so -0.0 is white too.
    if (!result || *result == 0)
        return Qt::white;
    if (*result > 0)
        return QColor::fromRgba(0xFFB7F5DD);
    return QColor::fromRgba(0xFFFFCCD5);
}

AccountBalanceCard::AccountBalanceCard(Values v, QWidget *parent)
    : QWidget(parent)
    , m_phone(!nativeDesktop())
{
    setObjectName(QStringLiteral("account-balance-card"));
    const QString currency = textValue(v.info.value(u"currency"), QStringLiteral("USD"));
    const auto balance = finite(v.info.value(u"balance"));
    const auto equity = finite(v.info.value(u"equity"));
    const auto freeMargin = finite(v.info.value(u"freeMargin"));
    // Needs both figures: equity 1012.5 and balance 1000 give 12.5. If either is absent the result
    // is none, as 0 in its place would show a false profit or loss.
    const std::optional<double> floating = balance && equity ? std::optional(*equity - *balance) : std::nullopt;
    // The same rule: 100 and 40 give 60, while deposits of 50 without withdrawals give none.
    const std::optional<double> net = v.deposits && v.withdrawals ? std::optional(*v.deposits - *v.withdrawals) : std::nullopt;

    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(10);
    l->addWidget(label(QStringLiteral("ACCOUNT · #") + textValue(v.info.value(u"login")), TextStyle{11, 700, 1.2}, kLightBlue,
                       "balance-account"));
    auto *row = new QHBoxLayout;
    row->addWidget(mark(kAccountGlyph, Qt::white, 18));
    auto *server = label(textValue(v.info.value(u"server")), TextStyle{13, 500}, Qt::white, "balance-server");
    server->setMaxLines(2);
    server->setEllipsis(true);
    // The stretch gives the spare width to the server name, so the icon and the status keep their
    // own size.
    row->addWidget(server, 1);
    // Sample comes first, so a sample card never claims to be connected even if that flag is set.
    const QString chip = v.sample ? QStringLiteral("Sample") : v.connected ? QStringLiteral("Connected") : QStringLiteral("Checking");
    row->addWidget(label(chip, TextStyle{11, 700}, Qt::white, "balance-status"));
    l->addLayout(row);
    l->addWidget(label(QStringLiteral("Account balance"), TextStyle{12, 500}, kLightBlue));
    auto *amount = label(money(balance, currency), TextStyle{34, m_phone ? 700 : 500}, Qt::white, "balance-amount");
    amount->setFit(DezText::Fit::shrink);
    l->addWidget(amount);
    l->addWidget(label(currency + QStringLiteral(" · ") + textValue(v.info.value(u"leverage")) + u'x', TextStyle{12, 500},
                       kLightBlue, "balance-currency"));
    // A result of 0 is still a result and gets its row; only an absent one leaves it out.
    if (v.periodResult) {
        const double result = *v.periodResult;
        const QColor tone = resultTone(result);
        auto *pill = new QWidget;
        pill->setObjectName(QStringLiteral("balance-period-result"));
        auto *pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(0, 0, 0, 0);
        pillRow->addWidget(mark(std::isnan(result) || result >= 0 ? kRisingGlyph : kFallingGlyph, tone));
        // money() writes the minus itself, so only a gain needs a sign: 12.5 becomes +$12.50,
        // -12.5 becomes -$12.50 and 0 stays $0.00.
        QString text = (result > 0 ? QStringLiteral("+") : QString()) + money(result, currency);
        if (!v.periodLabel.isEmpty())
            text += QStringLiteral(" · ") + v.periodLabel;
        pillRow->addWidget(label(text, TextStyle{12, 600}, tone, "balance-period-text"));
        pillRow->addStretch(1);
        l->addWidget(pill);
    }
    // Asks for the curve before its size, as it may be absent; one or two values are not drawn.
    if (v.resultCurve && v.resultCurve->size() > 2) {
        auto *curve = new ResultLine(*v.resultCurve);
        curve->setObjectName(QStringLiteral("balance-period-line"));
        curve->setFixedHeight(46);
        l->addWidget(curve);
    }
    auto *tiles = new QGridLayout;
    tiles->setSpacing(8);
    // The order here is the order on the card, row by row.
    const QList<std::pair<QString, std::optional<double>>> figures{
        {QStringLiteral("Equity"), equity},        {QStringLiteral("Floating P&L"), floating},
        {QStringLiteral("Free margin"), freeMargin}, {QStringLiteral("Deposits"), v.deposits},
        {QStringLiteral("Withdrawals"), v.withdrawals}, {QStringLiteral("Net deposits"), net},
    };
    for (int i = 0; i < int(figures.size()); ++i) {
        // Three to a row: index 4, the withdrawals, lands in row 1, column 1.
        tiles->addWidget(new Tile(figures.at(i).first, money(figures.at(i).second, currency), m_phone), i / 3, i % 3);
        // Equal stretch shares the width evenly among the three columns; the second row sets the
        // same values again.
        tiles->setColumnStretch(i % 3, 1);
    }
    l->addLayout(tiles);
}

void AccountBalanceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Set before anything is painted, so the decoration and the phone's chart paper both end at
    // the rounded corners.
    p.setClipPath(shape);
    dashboardHeroDecoration().paint(p, QRectF(rect()));
    if (m_phone)
        ChartPaperPainter::paint(p, size());
}

} // namespace dez

#include "moc_account_balance_card.cpp"
