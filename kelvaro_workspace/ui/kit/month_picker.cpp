/*
 * Shows the store's selected month between the limits of a stepper with previous and next buttons.
 * A click only writes the new month to the store; the label and the state of the next button are
 * updated by refresh(), which runs on the store's changed signal and once at construction. The
 * store is held weakly, so the picker can outlive it.
 */
#include "kelvaro_workspace/ui/kit/month_picker.h"

#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_store.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QToolButton>

namespace dez {

namespace {

// Both font settings carry the same size, 18, and have to be changed together. The tip doubles as
// the accessible name, because the button's text is just an icon glyph.
QToolButton *stepButton(char32_t icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(glyphText(icon));
    button->setFont(lucideFont(18));
    // The theme's style sheet names the text font for every widget; the rule keeps the icon font.
    button->setStyleSheet(QStringLiteral("QToolButton { %1 }").arg(lucideFontRule(18)));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    const int side = nativeDesktop() ? 36 : 44;
    button->setFixedSize(side, side);
    return button;
}

} // namespace

QDateTime steppedMonth(const QDateTime &month, int step)
{
    // Stepping from the first avoids clamping to short months: 31 January plus one month would
    // land on the last day of February, while 1 January gives 1 February.
    const QDate first(month.date().year(), month.date().month(), 1);
    return QDateTime(first.addMonths(step), QTime(0, 0));
}

MonthPicker::MonthPicker(WorkspaceKitStore *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    m_month = new DezText(QString(), TextRole::titleMedium);
    m_month->setFit(DezText::Fit::elide);
    row->addWidget(m_month, 1);
    m_previous = stepButton(0xE06E, QStringLiteral("Previous month"), this);
    m_next = stepButton(0xE06F, QStringLiteral("Next month"), this);
    row->addWidget(m_previous);
    row->addWidget(m_next);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        // The pointer turns null when the store is destroyed, and a click then does nothing.
        if (m_store)
            m_store->setMonth(steppedMonth(m_store->month(), -1));
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_store)
            m_store->setMonth(steppedMonth(m_store->month(), 1));
    });
    if (store)
        connect(store, &WorkspaceKitStore::changed, this, &MonthPicker::refresh);
    refresh();
}

QString MonthPicker::monthText() const
{
    return m_month->text();
}

void MonthPicker::refresh()
{
    if (!m_store)
        return;
    const QDate month = m_store->month().date();
    // The locale is fixed, so month names stay English whatever the system language.
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    m_month->setText(locale.toString(month, QStringLiteral("MMMM yyyy")));
    const QDate today = deviceNow().toLocalTime().date();
    // The year decides first: with today in January 2024, December 2023 is earlier although 12 is
    // greater than 1. For the current month or a later one the next button is disabled.
    const bool earlier = month.year() < today.year() || (month.year() == today.year() && month.month() < today.month());
    m_next->setEnabled(earlier);
}

} // namespace dez

#include "moc_month_picker.cpp"
