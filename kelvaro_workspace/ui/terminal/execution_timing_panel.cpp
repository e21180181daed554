/*
 * Builds a foldable section with a button that starts a connection timing check and labels for its
 * error and result lines. A click starts the check, whose changed signal calls refresh(), and that
 * redraws everything from the check's current state. The panel keeps no copy of the outcome, so
 * new display state belongs in refresh().
 */
#include "kelvaro_workspace/ui/terminal/execution_timing_panel.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/terminal/execution_timing.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

// The check is a child of the panel and is destroyed with it.
ExecutionTimingPanel::ExecutionTimingPanel(DezApi *api, QString login, QString server, QWidget *parent)
    : QWidget(parent)
    , m_check(new ExecutionTimingCheck(api, std::move(login), std::move(server), this))
{
    setObjectName(QStringLiteral("execution-timing"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *note = new DezText(QStringLiteral("Read-only connection check. Sends no order and does not measure broker fills."),
                             TextRole::bodySmall);
    note->setMuted(true);
    column->addWidget(note);
    m_button = new QPushButton(literalLabel(QStringLiteral("Check connection timing")));
    m_button->setObjectName(QStringLiteral("execution-timing-check"));
    m_button->setFlat(true);
    column->addWidget(m_button, 0, Qt::AlignLeft);
    m_error = new DezText(QString(), TextRole::bodySmall);
    m_error->setObjectName(QStringLiteral("execution-timing-error"));
    m_error->setColour(QColor::fromRgba(0xFFC3465B));
    column->addWidget(m_error);
    m_result = new QWidget;
    m_resultLines = new QVBoxLayout(m_result);
    m_resultLines->setContentsMargins(0, 0, 0, 0);
    m_resultLines->setSpacing(2);
    column->addWidget(m_result);

    DezExpansionTile::Options options;
    options.maintainState = true;
    options.dense = true;
    auto *tile = new DezExpansionTile(new DezText(QStringLiteral("Execution timing"), TextRole::titleSmall), nullptr,
                                      {body}, options, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tile);

    // The click does not wait for the check; progress and outcome arrive through changed.
    connect(m_button, &QPushButton::clicked, this, [this] { startDetached(m_check->check()); });
    connect(m_check, &ExecutionTimingCheck::changed, this, &ExecutionTimingPanel::refresh);
    // Sets the idle state at once, hiding the still empty error and result.
    refresh();
}

// Tests isHidden() and not isVisible(), so an error is still listed while the tile is folded or
// the panel is not on screen. An error with two result lines gives three entries, error first.
QStringList ExecutionTimingPanel::shownLines() const
{
    QStringList lines;
    if (!m_error->isHidden())
        lines << m_error->text();
    lines << m_check->resultLines();
    return lines;
}

void ExecutionTimingPanel::refresh()
{
    m_button->setText(literalLabel(m_check->checking() ? QStringLiteral("Checking connection…")
                                                       : QStringLiteral("Check connection timing")));
    // Disabled during a check, so a second click cannot start another one.
    m_button->setEnabled(!m_check->checking());
    m_error->setText(m_check->error());
    m_error->setVisible(!m_check->error().isEmpty());
    // Deleting a layout item leaves its widget alive, so the label is deleted first; otherwise old
    // lines would stay on screen beneath the new ones.
    while (QLayoutItem *item = m_resultLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : m_check->resultLines())
        m_resultLines->addWidget(new DezText(line, TextRole::bodySmall));
    m_result->setVisible(!m_check->result().isEmpty());
}

} // namespace dez

#include "moc_execution_timing_panel.cpp"
