/*
 * Shows a rules document as a collapsible list of text lines, or as nothing while it is not
 * enabled. The constructor and later callers share one path: it builds the tile for the first
 * enabled document, then replaces just the lines inside it. Guarded pointers to the tile and its
 * content turn null when those widgets die, and the accessors and size hint read them to tell
 * whether there is anything to show.
 */
#include "kelvaro_workspace/ui/research/strategy_rules_review.h"

#include "kelvaro_workspace/core/research/strategy_rules.h"
#include "kelvaro_workspace/ui/kit/dez_expansion_tile.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QJsonObject>
#include <QVBoxLayout>

namespace dez {

StrategyRulesReview::StrategyRulesReview(const QJsonValue &advancedRules, QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("strategy-rules-review"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    setAdvancedRules(advancedRules);
}

void StrategyRulesReview::setAdvancedRules(const QJsonValue &advancedRules)
{
    // Only a JSON boolean true counts. The text "true", a number, a missing key or a value that is
    // not an object leaves the section off.
    const QJsonValue enabled = advancedRules.toObject().value(u"enabled");
    const bool on = enabled.isBool() && enabled.toBool();
    if (!on) {
        // Deleting the tile clears the guarded pointer, so shown() is false at once. The open
        // state goes with it, and the next enabled document gets a new tile.
        delete m_tile.data();
        setVisible(false);
        updateGeometry();
        return;
    }
    if (!m_tile) {
        m_lines = new QWidget;
        auto *title = new DezText(QStringLiteral("Advanced entry conditions"), TextRole::titleSmall);
        auto *subtitle = new DezText(QStringLiteral("Review the exact pinned sequence"), TextRole::bodySmall);
        subtitle->setMuted(true);
        DezExpansionTile::Options options;
        options.headerInsets = QMargins();
        options.childrenInsets = QMargins();
        m_tile = new DezExpansionTile(title, subtitle, {m_lines.data()}, options, this);
        m_layout->addWidget(m_tile);
    }
    // The open or closed state stays with the tile; only the lines are laid anew.
    delete m_lines->layout();
    // Deleting a layout leaves its widgets alive, so the old texts are removed separately;
    // otherwise they would stay beside the new ones and turn up in lines().
    qDeleteAll(m_lines->findChildren<DezText *>(Qt::FindDirectChildrenOnly));
    auto *column = new QVBoxLayout(m_lines);
    // Ten pixels below every line, the last one included.
    column->setContentsMargins(0, 0, 0, 10);
    column->setSpacing(10);
    for (const QString &line : strategyRuleSummary(advancedRules)) {
        auto *text = new DezText(line, TextRole::bodySmall);
        text->setSize(12);
        text->setLineHeight(1.5);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setObjectName(QStringLiteral("strategy-rules-line"));
        column->addWidget(text);
    }
    setVisible(true);
    updateGeometry();
}

QStringList StrategyRulesReview::lines() const
{
    QStringList out;
    if (!m_lines)
        return out;
    for (DezText *text : m_lines->findChildren<DezText *>(Qt::FindDirectChildrenOnly))
        out.append(text->text());
    return out;
}

QSize StrategyRulesReview::sizeHint() const
{
    // Without a tile the view asks for no space.
    return m_tile ? QWidget::sizeHint() : QSize(0, 0);
}

} // namespace dez

#include "moc_strategy_rules_review.cpp"
