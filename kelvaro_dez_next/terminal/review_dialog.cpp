/*
 * Shows a prepared order or close for a last check and passes the member's consent and
 * confirmation on to TerminalPageState, which owns the review. The constructor writes the account,
 * market and plan lines once. Everything that can change is redrawn by refresh(), which runs on
 * each state change, each second and each lifecycle change. The dialog leaves either through
 * reject(), which gives the review up, or when the state reports that the review has ended. A
 * review must exist when the dialog is built.
 */
#include "kelvaro_dez_next/terminal/review_dialog.h"

#include "kelvaro_dez_next/terminal/compact_terminal_page_state.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/dez_clock.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/trading/app_lifecycle.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace dez::terminal {

namespace {
constexpr quint32 kRed = 0xFFD32F2F;

// A new order has no "close" action, so a missing or different action counts as an order.
bool closeOf(const QJsonObject &input)
{
    return input.value(u"action").toString() == u"close";
}
} // namespace

QString ReviewDialog::countdown(qint64 expiresAt, qint64 nowMillis)
{
    if (nowMillis >= expiresAt)
        return QStringLiteral("Review expired. Cancel and prepare a fresh broker review.");
    // Rounded up, so the last moments still read as time left: 1 ms gives (1 + 999) / 1000 = 1
    // second and 1001 ms gives 2. Zero seconds never shows, because the expiry instant itself
    // already counts as expired.
    const qint64 left = (expiresAt - nowMillis + 999) / 1000;
    return QStringLiteral("Expires in ") + QString::number(left) + QStringLiteral(" seconds");
}

ReviewDialog::ReviewDialog(TerminalPageState *state, DezAccountRef account, QString currency, QWidget *parent)
    : QDialog(parent)
    , m_state(state)
    , m_account(std::move(account))
    , m_currency(std::move(currency))
    , m_countdown(new QTimer(this))
    , m_timeLeft(new DezText(QString(), TextStyle{14, 600}))
    , m_consent(new QCheckBox)
    , m_error(new DezText(QString(), TextStyle{13, 500}))
    , m_back(new QPushButton(QStringLiteral("Back to ticket")))
    , m_confirm(new QPushButton)
{
    setObjectName(QStringLiteral("terminal-review"));
    setModal(true);
    // Dereferenced without a check: the caller has to open the dialog only while the state holds a
    // review.
    const ReviewKeep &kept = *m_state->review();
    const QJsonObject input = kept.intent.input();
    const QJsonObject plan = kept.intent.plan();
    const bool close = closeOf(input);
    setWindowTitle(close ? QStringLiteral("Review position close")
                         : QStringLiteral("Review ") + textValue(input.value(u"side"), QString()) + QStringLiteral(" order"));

    auto *content = new QWidget;
    content->setFixedWidth(480);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new DezText(windowTitle(), TextStyle{20, 600});
    column->addWidget(title);
    column->addSpacing(12);
    auto *who = new DezText(m_account->broker + QStringLiteral(" \u00b7 ") + m_account->login + u'\n' + m_account->server,
                            TextStyle{14, 700});
    column->addWidget(who);
    // Only the account, market and plan texts are collected here, in the order shown; lines()
    // reads them back.
    m_lines << who;
    column->addSpacing(12);
    QString market = textValue(input.value(u"symbol"), QString()) + QStringLiteral(" \u00b7 ")
        + textValue(plan.value(u"volume")) + QStringLiteral(" lots");
    if (close)
        market += QStringLiteral(" \u00b7 #") + textValue(input.value(u"position").toObject().value(u"ticket"));
    auto *marketLine = new DezText(market, TextStyle{14, 400});
    column->addWidget(marketLine);
    m_lines << marketLine;
    // The flag marks amounts of money, which get the account currency after them; the prices,
    // spread and slippage stay bare. The list's order is the order on screen.
    static const QList<QPair<const char *, bool>> planKeys{{"entry", false},  {"stop", false},   {"target", false},
                                                           {"risk", true},    {"reward", true},  {"margin", true},
                                                           {"spread", false}, {"commission", true}, {"slippage", false}};
    for (const auto &[key, money] : planKeys) {
        QString line = QLatin1String(key) + QStringLiteral(": ") + textValue(plan.value(QLatin1String(key)));
        if (money)
            line += u' ' + m_currency;
        auto *shown = new DezText(line, TextStyle{13, 400});
        column->addSpacing(6);
        column->addWidget(shown);
        m_lines << shown;
    }
    column->addSpacing(12);
    column->addWidget(m_timeLeft);
    column->addSpacing(8);
    m_consent->setText(close ? QStringLiteral("I reviewed this live position and accept closing it.")
                             : QStringLiteral("I reviewed the account, live prices and risk and accept this real order."));
    column->addWidget(m_consent);
    m_error->setColour(QColor::fromRgba(kRed));
    column->addWidget(m_error);

    auto *scroll = transparentScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setMinimumWidth(500);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(scroll, 1);
    auto *actions = new QHBoxLayout;
    actions->addStretch();
    m_back->setFlat(true);
    actions->addWidget(m_back);
    actions->addWidget(m_confirm);
    outer->addLayout(actions);
    m_confirm->setObjectName(QStringLiteral("review-confirm"));
    // QDialog lets Enter press a default or auto-default button. Both are switched off so that a
    // stray Enter cannot confirm a real order.
    m_confirm->setDefault(false);
    m_confirm->setAutoDefault(false);
    m_back->setAutoDefault(false);

    // clicked, not toggled: refresh() sets the box from the state, and toggled would send that
    // change back as if the member had made it.
    connect(m_consent, &QCheckBox::clicked, this, [this](bool on) { m_state->setConsent(on); });
    connect(m_back, &QPushButton::clicked, this, [this] { reject(); });
    // The submit shows its own failure in the dialog and the ticket.
    connect(m_confirm, &QPushButton::clicked, this, [this] { startDetached(m_state->submit()); });
    connect(m_state, &TerminalPageState::changed, this, &ReviewDialog::refresh);
    // done() does not pass through reject(), so a review that has already ended is not left a
    // second time.
    connect(m_state, &TerminalPageState::reviewEnded, this, [this] { done(QDialog::Accepted); });
    connect(&AppLifecycle::instance(), &AppLifecycle::changed, this, &ReviewDialog::lifecycleChanged);
    // The signal tells only of later changes, so the present state is read once here; otherwise
    // the controls could open while the application is in the background.
    m_resumed = AppLifecycle::instance().state() == AppLifecycleState::resumed;
    m_countdown->setInterval(1000);
    connect(m_countdown, &QTimer::timeout, this, &ReviewDialog::refresh);
    m_countdown->start();
    refresh();
}

ReviewDialog::~ReviewDialog()
{
    m_countdown->stop();
    // AppLifecycle outlives the dialog. Cutting the connection here keeps a late change from
    // reaching lifecycleChanged() while the base classes are still being torn down.
    disconnect(&AppLifecycle::instance(), nullptr, this, nullptr);
}

// A review that is gone counts as expired. The limit matches countdown(): the expiry instant
// itself is already too late.
bool ReviewDialog::expired() const
{
    return !m_state->review() || DezClock::nowMillis() >= m_state->review()->intent.expiresAt();
}

void ReviewDialog::refresh()
{
    const auto &kept = m_state->review();
    // The review can end before the dialog has closed; the last texts then simply stay.
    if (!kept)
        return;
    const bool close = closeOf(kept->intent.input());
    m_timeLeft->setText(countdown(kept->intent.expiresAt(), DezClock::nowMillis()));
    // Consent can be given only while nothing is being sent, the review is still valid and the
    // application is in front. As the timer calls this every second, the controls lock at expiry
    // without any input.
    const bool open = !kept->submitting && !expired() && m_resumed;
    // The state holds the consent and the box only mirrors it, so a consent withdrawn elsewhere
    // clears the box too.
    m_consent->setChecked(kept->consent);
    m_consent->setEnabled(open);
    m_error->setVisible(kept->error.has_value());
    m_error->setText(kept->error.value_or(QString()));
    // Back depends on the submit alone, so an expired review can still be left.
    m_back->setEnabled(!kept->submitting);
    m_confirm->setText(kept->submitting ? QStringLiteral("Checking broker result\u2026")
                       : close         ? QStringLiteral("Confirm close")
                                       : QStringLiteral("Confirm ") + textValue(kept->intent.input().value(u"side"), QString()));
    m_confirm->setEnabled(open && kept->consent);
}

void ReviewDialog::lifecycleChanged(AppLifecycleState state)
{
    // Stored before setConsent(), so that a refresh set off by that call already sees the controls
    // as locked.
    m_resumed = state == AppLifecycleState::resumed;
    if (!m_resumed)
        m_state->setConsent(false); // given again once the application is back in front
    refresh();
}

// Escape and the window's close button end up here as well as the Back button, so the state learns
// of every way the member can leave.
void ReviewDialog::reject()
{
    // While the submit runs the dialog stays, also against the system's back action.
    if (m_state->review() && m_state->review()->submitting)
        return;
    m_state->leaveReview();
    QDialog::reject();
}

QStringList ReviewDialog::lines() const
{
    QStringList out;
    for (const DezText *line : m_lines)
        out << line->text();
    return out;
}

QString ReviewDialog::countdownText() const
{
    return m_timeLeft->text();
}

QString ReviewDialog::errorText() const
{
    // isHidden() looks at the label's own flag; isVisible() would also be false while the dialog
    // itself is not shown, and the error would seem to be missing.
    return !m_error->isHidden() ? m_error->text() : QString();
}

} // namespace dez::terminal

#include "moc_review_dialog.cpp"
