/*
 * Builds a scrolling page of indicator entries and a Tressane card, whose rows and buttons open
 * other workspaces through open(). The options decide what is shown: a caller's panel can replace
 * the fixed indicator rows, indicatorsOnly drops the card, and embedded moves the heading into the
 * scrolled content. CustomDezPage and DezAssistantPage are thin wrappers that put this same widget
 * into a layout with different options.
 */
#include "kelvaro_workspace/ui/pages/kelvaro_originals.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_button.h"
#include "kelvaro_workspace/ui/kit/kit_labels.h"
#include "kelvaro_workspace/ui/kit/kit_scroll.h"
#include "kelvaro_workspace/ui/pages/tap_card.h"
#include "kelvaro_workspace/ui/tools/workspace_router.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace dez {

namespace {

constexpr char32_t kCandleGlyph = 0xE9E6;  // Material "candlestick_chart"
constexpr char32_t kChevronGlyph = 0xE5CC; // Material "chevron_right"

// Wraps a widget in a holder with a layout, so that the caller can give it margins through
// holder->layout(). The holder becomes the child's parent and deletes it with itself.
QWidget *filled(QWidget *child)
{
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child);
    return holder;
}

} // namespace

KelvaroOriginals::KelvaroOriginals(DezStore *store, Options options, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("kelvaro-originals"));
    const QString heading = options.indicatorsOnly ? QStringLiteral("Indicators") : QStringLiteral("Kelvaro originals");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // On a page of its own the heading sits above the scroll area and stays put; when embedded it
    // is the first item of the body and scrolls away with it.
    if (!options.embedded) {
        auto *bar = new DezText(heading, TextRole::titleLarge);
        bar->setObjectName(QStringLiteral("originals-top-bar"));
        auto *barHolder = filled(bar);
        barHolder->layout()->setContentsMargins(24, 16, 24, 8);
        outer->addWidget(barHolder);
    }
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    // The top bar already leaves 8 pixels below itself, so the body adds just 8 more, against 20
    // when the heading is inside it.
    column->setContentsMargins(24, options.embedded ? 20 : 8, 24, 26);
    column->setSpacing(12);
    if (options.embedded) {
        auto *title = new DezText(heading, TextRole::headlineSmall);
        title->setObjectName(QStringLiteral("originals-heading"));
        column->addWidget(title);
    }
    auto *intro = new DezText(options.indicatorsOnly
                                  ? QStringLiteral("Add or remove an indicator. Its eye hides the visual; settings customize the chart.")
                                  : QStringLiteral("Your original indicators and Tressane for Life."),
                              TextRole::bodyMedium);
    intro->setMuted(true);
    column->addWidget(intro);
    // The panel becomes a child of body and is deleted with it, so the caller gives up ownership.
    // Without a panel the two fixed rows appear, even when indicatorsOnly is set.
    if (options.indicatorPanel) {
        column->addWidget(options.indicatorPanel);
    } else {
        for (const QString &name : {QStringLiteral("Kelvaro Concept"), QStringLiteral("Velmora Order Flow X")}) {
            auto *content = new QWidget;
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(12);
            auto *icon = new DezIcon(kCandleGlyph, 22, IconFont::material);
            icon->setColour(argb(tone::accentBlue), true);
            row->addWidget(icon);
            auto *texts = new QWidget;
            auto *t = new QVBoxLayout(texts);
            t->setContentsMargins(0, 0, 0, 0);
            t->setSpacing(2);
            t->addWidget(new DezText(name, TextRole::titleSmall));
            auto *sub = new DezText(QStringLiteral("Chart visibility and settings controls"), TextRole::bodySmall);
            sub->setMuted(true);
            t->addWidget(sub);
            row->addWidget(texts, 1);
            row->addWidget(new DezIcon(kChevronGlyph, 20, IconFont::material));
            // Both rows lead to the same Terminal workspace; the indicator's name is not passed
            // along. They also share one object name, so a lookup by name has to use findChildren
            // to get both.
            auto *entry = new TapCard(content, [this] { open(QStringLiteral("Terminal"), QStringLiteral("/app/terminal")); });
            entry->setObjectName(QStringLiteral("originals-indicator"));
            column->addWidget(entry);
        }
    }
    if (!options.indicatorsOnly) {
        auto *content = new QWidget;
        auto *c = new QVBoxLayout(content);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(10);
        c->addWidget(new DezText(QStringLiteral("Kelvaro Tressane for Life"), TextRole::titleMedium));
        c->addWidget(new DezText(QStringLiteral("Review rules and historical results, then prepare the selected account. "
                                                "Starting automated trading requires a separate risk review."),
                                 TextRole::bodyMedium));
        // A bare "&" in a button text marks a shortcut key in Qt, so this label goes through
        // literalLabel; the one below has none and needs no such step.
        auto *rules = new QPushButton(literalLabel(QStringLiteral("Rules & backtest")));
        rules->setObjectName(QStringLiteral("originals-rules"));
        setKitButtonLook(rules, KitButtonLook::outlined);
        connect(rules, &QPushButton::clicked, this, [this] {
            open(QStringLiteral("Kelvaro Strategy Dez"), QStringLiteral("/app/strategy"));
        });
        auto *setup = new QPushButton(QStringLiteral("Account setup"));
        setup->setObjectName(QStringLiteral("originals-setup"));
        setKitButtonLook(setup, KitButtonLook::filled);
        setup->setDefault(true);
        connect(setup, &QPushButton::clicked, this, [this] {
            // The title is the one the feature directory uses for "/app/bots"; the bot is named in
            // the query part of the path.
            open(QStringLiteral("Trading Bots"), QStringLiteral("/app/bots?bot=tressane"));
        });
        c->addWidget(kitWrapRow({rules, setup}, 8, 8));
        auto *card = new GlassCard(content);
        card->setObjectName(QStringLiteral("originals-tressane"));
        column->addWidget(card);
    }
    // Takes up the spare height, so the entries stay at the top with their own heights when the
    // content is shorter than the view.
    column->addStretch(1);
    outer->addWidget(transparentScrollArea(body, this), 1);
}

// The common way out for the rows and both buttons. Without a store nothing opens and the tap has
// no effect.
void KelvaroOriginals::open(const QString &title, const QString &path)
{
    if (m_store)
        startDetached(openWorkspace(this, m_store, title, path));
}

CustomDezPage::CustomDezPage(DezStore *store, bool indicatorMode, bool embedded, QWidget *indicatorList, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("custom-dez-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The braces fill Options by position. The last two values are both bool, so swapping them
    // would still compile but would mix up the indicator mode and the embedded layout.
    layout->addWidget(new KelvaroOriginals(store, {indicatorList, indicatorMode, embedded}));
}

DezAssistantPage::DezAssistantPage(DezStore *store, bool embedded, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dez-assistant-page"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // No panel and indicatorsOnly false give the full page: the fixed indicator rows followed by
    // the Tressane card.
    layout->addWidget(new KelvaroOriginals(store, {nullptr, false, embedded}));
}

} // namespace dez

#include "moc_kelvaro_originals.cpp"
