/*
 * Builds two pages and a small card from a trading-state JSON object given at construction. The
 * pages share one column layout and account line; each first collects its rows as text and then
 * shows them, so rows() returns the same text as the screen, and an empty list gets a sentence
 * instead. The store, instrument and change callback are accepted but not used or kept. Nothing is
 * refreshed later, so a newer trading state needs a new widget.
 */
#include "kelvaro_workspace/ui/terminal/trading_panels.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/social/privacy_policy_page.h"

#include <QJsonArray>
#include <QVBoxLayout>

namespace dez {

namespace {

// Login 5100231 on server Demo gives "#5100231 · Demo". The empty fallback is passed so that a
// missing value does not bring in textValue's default text.
QString accountLine(const QJsonObject &trading)
{
    return u'#' + textValue(trading.value(u"login"), QString()) + QStringLiteral(" · ")
        + textValue(trading.value(u"server"), QString());
}

// Returns the inner column, which the caller goes on filling. The stretch sits after it in the
// outer layout, so the rows stay at the top under the title bar however few there are.
QVBoxLayout *pageColumn(QWidget *page, const QString &title)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(personalDataTopBar(title, page));
    auto *column = new QVBoxLayout;
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(10);
    outer->addLayout(column);
    outer->addStretch(1);
    return column;
}

} // namespace

NativePendingOrders::NativePendingOrders(DezStore *, QString, QJsonObject trading, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("pending-orders"));
    QVBoxLayout *column = pageColumn(this, QStringLiteral("Pending orders"));
    column->addWidget(new DezText(accountLine(trading), TextRole::bodyMedium));
    // Entries of the array that are not objects yield no row. A buy limit of 0.1 lots at 1985.5
    // reads "XAUUSD · BUY LIMIT · 0.1 lots @ 1985.5".
    for (const QJsonObject &order : objects(trading.value(u"pendingOrders"))) {
        m_rows.append(textValue(order.value(u"symbol")) + QStringLiteral(" · ") + textValue(order.value(u"type")).toUpper()
                      + QStringLiteral(" · ") + textValue(order.value(u"volume")) + QStringLiteral(" lots @ ")
                      + textValue(order.value(u"price")));
    }
    if (m_rows.isEmpty())
        column->addWidget(new DezText(QStringLiteral("No pending orders"), TextRole::titleSmall));
    for (const QString &row : std::as_const(m_rows))
        column->addWidget(new GlassCard(new DezText(row, TextRole::bodyMedium)));
}

NativeRiskManager::NativeRiskManager(DezStore *, QString, QJsonObject trading, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("risk-manager"));
    QVBoxLayout *column = pageColumn(this, QStringLiteral("Risk Manager"));
    column->addWidget(new DezText(accountLine(trading), TextRole::bodyMedium));
    const QJsonObject manager = object(trading.value(u"riskManager"));
    const QJsonObject policy = object(manager.value(u"policy"));
    // QJsonObject iterates its keys in sorted order, so the rows follow the key names and not the
    // order in which the rules were written.
    for (auto it = policy.begin(); it != policy.end(); ++it)
        m_rows.append(it.key() + QStringLiteral(": ") + textValue(it.value()));
    if (m_rows.isEmpty())
        column->addWidget(new DezText(QStringLiteral("No protection rules are set for this account."), TextRole::titleSmall));
    for (const QString &row : std::as_const(m_rows))
        column->addWidget(new DezText(row, TextRole::bodyMedium));
}

// All three conditions are strict about type. The text "1" does not count as position controls,
// and a missing or non-boolean flag differs from JSON true, so incomplete trading state means not
// offered. It is static, so the constructor's initialiser can use it and callers can ask without a
// widget.
bool NativeBasketControls::offered(const QJsonObject &trading)
{
    const QJsonObject manual = object(trading.value(u"manual"));
    return number(trading.value(u"positionControls")) == 1.0 && manual.value(u"enabled") == QJsonValue(true)
        && manual.value(u"ready") == QJsonValue(true);
}

NativeBasketControls::NativeBasketControls(DezStore *, QJsonObject trading, bool disabled, std::function<void()>,
                                           QWidget *parent)
    : QWidget(parent)
    , m_enabled(!disabled && offered(trading))
{
    setObjectName(QStringLiteral("basket-controls"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Made without a parent; GlassCard receives it below and the card goes into the column.
    auto *body = new QWidget;
    auto *inner = new QVBoxLayout(body);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(new Eyebrow(QStringLiteral("Basket protection")));
    inner->addWidget(new DezText(m_enabled ? QStringLiteral("Basket protection is available for this account.")
                                           : QStringLiteral("Basket protection needs position controls and manual trading."),
                                 TextRole::bodySmall));
    column->addWidget(new GlassCard(body));
}

} // namespace dez

#include "moc_trading_panels.cpp"
