/*
 * Lays out a small fixed panel, an eyebrow heading over one muted sentence, entirely in the
 * constructor.
 */
#include "kelvaro_workspace/ui/bots/strategy_bot_library.h"

#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"

#include <QVBoxLayout>

namespace dez {

StrategyBotLibrary::StrategyBotLibrary(DezStore *store, bool compact, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("strategy-bot-library"));
    auto *column = new QVBoxLayout(this);
    // Compact cuts the top gap from 12 to 4; the other margins are zero, so side spacing comes
    // from whatever holds the panel.
    column->setContentsMargins(0, compact ? 4 : 12, 0, 0);
    column->setSpacing(6);
    column->addWidget(new Eyebrow(QStringLiteral("Strategy library"), this));
    // Fixed text: nothing from the store or the compact flag changes it.
    auto *line = new DezText(QStringLiteral("Tressane runs the Kelvaro strategy on this account; its rules are "
                                            "reviewed in its own workspace."),
                             TextRole::bodySmall, this);
    line->setMuted(true);
    column->addWidget(line);
}

} // namespace dez

#include "moc_strategy_bot_library.cpp"
