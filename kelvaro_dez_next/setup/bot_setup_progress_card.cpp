/*
 * Builds the card once, in the constructor, from a loosely typed map, and has no method to update
 * it, so new progress needs a new card. completedCount turns the map's completed value into a step
 * index, and that one number drives the bar, the count line and the look of the rows. The count
 * line also serves as the accessible name.
 */
#include "kelvaro_dez_next/setup/bot_setup_progress_card.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QJsonValue>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr quint32 kAmber = 0xFFB57914;
constexpr char32_t kDoneGlyph = 0xE86C;      // material "check_circle"
constexpr char32_t kAttentionGlyph = 0xE001; // material "error_outline"
constexpr char32_t kOpenGlyph = 0xE836;      // material "radio_button_unchecked"

QVariantList steps(const QVariantMap &progress)
{
    return progress.value(QStringLiteral("steps")).toList();
}
} // namespace

// Clamping happens on the double, before the cast, because converting a value outside int's range
// is undefined. With five steps, 3.9 gives 3, 12 gives 5 and -2 gives 0; a missing number counts
// as 0.
int BotSetupProgressCard::completedCount(const QVariantMap &progress)
{
    const auto completed = number(QJsonValue::fromVariant(progress.value(QStringLiteral("completed"))));
    const double whole = completed ? std::trunc(*completed) : 0;
    return int(std::clamp<double>(whole, 0, steps(progress).size()));
}

BotSetupProgressCard::BotSetupProgressCard(QVariantMap progress, QWidget *parent)
    : QWidget(parent)
    , m_progress(std::move(progress))
{
    const QVariantList list = steps(m_progress);
    const int done = completedCount(m_progress);
    const bool attention = m_progress.value(QStringLiteral("needsAttention")).toBool();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DezText(textValue(QJsonValue::fromVariant(m_progress.value(QStringLiteral("title")))),
                                  TextRole::titleMedium, this));
    auto *bar = new QProgressBar(this);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    // QProgressBar treats a range of 0 to 0 as busy and animates, so an empty list gets a maximum
    // of 1 and shows an empty bar.
    bar->setRange(0, std::max<int>(1, list.size()));
    bar->setValue(list.isEmpty() ? 0 : done);
    QPalette colours = bar->palette();
    colours.setColor(QPalette::Highlight, argb(attention ? kAmber : tone::accentBlue));
    bar->setPalette(colours);
    column->addWidget(bar);
    m_countLine = QString::number(done) + QStringLiteral(" of ") + QString::number(list.size())
        + QStringLiteral(" steps confirmed");
    column->addWidget(new DezText(m_countLine, TextRole::bodySmall, this));
    for (int index = 0; index < list.size(); ++index) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        const bool before = index < done;
        // With done at 2 of 4, rows 0 and 1 are confirmed, row 2 is current and row 3 is open.
        // Once done equals the step count no row is current, so attention then shows only in the
        // bar's colour.
        const bool currentStep = index == done;
        auto *icon = new DezIcon(before ? kDoneGlyph : currentStep && attention ? kAttentionGlyph : kOpenGlyph, 18,
                                 IconFont::material, row);
        if (before)
            icon->setColour(dezTone(this, argb(tone::gainGreen)));
        else if (currentStep && attention)
            icon->setColour(argb(kAmber));
        else
            icon->setMuted(true);
        line->addWidget(icon);
        auto *label = new DezText(list.at(index).toString(), TextRole::bodyMedium, row);
        label->setWeight(currentStep ? 600 : 400);
        line->addWidget(label, 1);
        column->addWidget(row);
    }
    column->addWidget(new DezText(textValue(QJsonValue::fromVariant(m_progress.value(QStringLiteral("detail")))),
                                  TextRole::bodySmall, this));
    // The card is one live region.
    setAccessibleName(m_countLine);
    // Sent after the name is set, so that a screen reader answering the alert finds the count
    // line.
    QAccessibleEvent event(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

QString BotSetupProgressCard::countLine() const
{
    return m_countLine;
}

} // namespace dez
