// The essentials cards of the two Tavio Bots and the quick-scalp Bot's gold spacing and layer line.
#include "kelvaro_workspace/ui/bots/inline_bot_settings.h"

#include "kelvaro_workspace/core/bots/bot_layer_preview.h"
#include "kelvaro_workspace/core/bots/setting_labels.h"
#include "kelvaro_workspace/ui/bots/settings_fields.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/layout_rules.h"

#include <QBoxLayout>
#include <QJsonValue>

#include <cmath>

namespace dez {

namespace {
// Two switches side by side when there is room, else one above the other.
class SwitchPair : public QWidget {
public:
    // The equal stretch gives both switches half of the row. With a single switch in the list,
    // that switch fills the width.
    SwitchPair(const QList<QWidget *> &switches)
        : m_row(new QBoxLayout(QBoxLayout::LeftToRight, this))
    {
        m_row->setContentsMargins(0, 0, 0, 0);
        m_row->setSpacing(10);
        for (QWidget *w : switches)
            m_row->addWidget(w, 1);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The direction follows the pair's own width, not the form's, so a pair in a narrow card
        // stacks even in a wide window. At a text scale of 1 the limit is 220: 219 stacks and 220
        // stays side by side.
        m_row->setDirection(inlineSettingsSideBySide(width(), platformAccessibility().textScale) ? QBoxLayout::LeftToRight
                                                                                                  : QBoxLayout::TopToBottom);
    }

private:
    QBoxLayout *m_row;
};

// A spacer made as a widget, because essential() takes its content as a list of widgets. The
// card's own spacing of 6 applies on both sides of it, so a height of 8 puts 6 + 8 + 6 = 20
// between the two neighbours.
QWidget *essentialGap(int height)
{
    auto *w = new QWidget;
    w->setFixedHeight(height);
    return w;
}
} // namespace

// Builds the cards in display order and puts the name of each setting it shows into taken, which
// buildBody then leaves out of the Advanced groups. A setting of an unexpected type gets no card
// here and is not taken, so it still turns up under Advanced. A name added to taken without a card
// would vanish from the form.
QList<QWidget *> InlineBotSettings::semiAutoEssentials(QSet<QString> &taken)
{
    QList<QWidget *> cards;
    // Dereferences fieldFor without a check, so callers must have seen isNumber(name) return true
    // first.
    const auto plain = [this](const QString &name, const QString &suffix = {}) {
        TextOptions options;
        options.suffix = suffix;
        return textField(*fieldFor(name), std::move(options));
    };
    const auto single = [&](const QString &name, const QString &title, const QString &description) {
        if (!isNumber(name))
            return;
        taken.insert(name);
        cards << essential(name, title, description, {plain(name)});
    };
    single(QStringLiteral("StartingLots"), QStringLiteral("Starting lot"), QStringLiteral("Lot size of the first trade"));
    single(QStringLiteral("LayerMultiplier"), QStringLiteral("Layer multiplier"),
           QStringLiteral("Each new layer is the one before × this"));
    single(QStringLiteral("MaximumLotSizeCap"), QStringLiteral("Maximum lot"), QStringLiteral("Largest lot for any one trade"));

    // The mode decides which of two values the card edits: 1 picks the ATR multiplier, while any
    // other number or a missing mode picks the fixed pips. The value not picked is left out of
    // taken and stays reachable under Advanced.
    const QJsonValue mode = m_values.value(u"BasketTakeProfitMode");
    const QString tpValue = mode.isDouble() && mode.toDouble() == 1 ? QStringLiteral("BasketTP_ATRMultiplierK")
                                                                     : QStringLiteral("BasketTP_FixedPips");
    const bool tpSwitch = isSwitch(QStringLiteral("EnableBasketTakeProfit"));
    // Either half is enough for a card: a switch without a value, or a value without a switch.
    if (tpSwitch || isNumber(tpValue)) {
        QList<QWidget *> content;
        if (tpSwitch) {
            taken.insert(QStringLiteral("EnableBasketTakeProfit"));
            content << switchTile(QStringLiteral("EnableBasketTakeProfit"));
        }
        if (isNumber(tpValue)) {
            if (tpSwitch)
                content << essentialGap(8);
            taken.insert(tpValue);
            // unit() gives null when the mode is no number or has no named choices. The mode is
            // then not marked as taken, so it keeps its own field under Advanced.
            QWidget *unitWidget = unit(QStringLiteral("BasketTakeProfitMode"));
            if (unitWidget)
                taken.insert(QStringLiteral("BasketTakeProfitMode"));
            content << valueWithUnit(plain(tpValue), unitWidget);
        }
        cards << essential(QStringLiteral("take-profit"), QStringLiteral("Take profit"),
                           QStringLiteral("Closes the basket in profit"), content);
    }

    const bool equitySwitch = isSwitch(QStringLiteral("EnableEquityProtection"));
    const bool drawdown = isNumber(QStringLiteral("StopLossDrawdownPercent"));
    // Built like the take-profit card: the switch, the limit or both, with the gap added just when
    // both are there.
    if (equitySwitch || drawdown) {
        QList<QWidget *> content;
        if (equitySwitch) {
            taken.insert(QStringLiteral("EnableEquityProtection"));
            content << switchTile(QStringLiteral("EnableEquityProtection"));
        }
        if (drawdown) {
            if (equitySwitch)
                content << essentialGap(8);
            taken.insert(QStringLiteral("StopLossDrawdownPercent"));
            content << plain(QStringLiteral("StopLossDrawdownPercent"), QStringLiteral("%"));
        }
        cards << essential(QStringLiteral("equity-stop"), QStringLiteral("Equity stop"),
                           QStringLiteral("Closes all trades when equity falls this % below balance"), content);
    }

    QList<QWidget *> sides;
    // The short captions replace the schema labels, since the card's title already says what the
    // two switches are about. A side the Bot lacks is skipped, and with neither side there is no
    // card.
    for (const auto &[name, caption] : {std::pair{QStringLiteral("EnableBuy"), QStringLiteral("Buy")},
                                        std::pair{QStringLiteral("EnableSell"), QStringLiteral("Sell")}}) {
        if (!isSwitch(name))
            continue;
        taken.insert(name);
        sides << switchTile(name, caption);
    }
    if (!sides.isEmpty())
        cards << essential(QStringLiteral("direction"), QStringLiteral("Buy / Sell"),
                           QStringLiteral("Which sides the Bot may trade"), {new SwitchPair(sides)});

    if (isNumber(QStringLiteral("MaxTrades"))) {
        taken.insert(QStringLiteral("MaxTrades"));
        cards << essential(QStringLiteral("max-trades"), QStringLiteral("Maximum trades per side"),
                           QStringLiteral("Most open trades on each side"), {plain(QStringLiteral("MaxTrades"))});
    }
    return cards;
}

// The counterpart of semiAutoEssentials for the other Tavio Bot, with the same contract for taken.
// Its cards depend on one another: the layers switch decides whether the broker stop is offered
// and whether spacing and layer count are locked.
QList<QWidget *> InlineBotSettings::quickScalpEssentials(QSet<QString> &taken)
{
    QList<QWidget *> cards;
    const auto plain = [this](const QString &name, TextOptions options = {}) {
        return textField(*fieldFor(name), std::move(options));
    };
    // Shows a value beside the unit it is counted in. Without a numeric value there is no card,
    // and the mode then stays under Advanced together with it.
    const auto basketExit = [&](const QString &valueName, const QString &modeName, const QString &id, const QString &title,
                          const QString &description) {
        if (!isNumber(valueName))
            return;
        taken.insert(valueName);
        QWidget *unitWidget = unit(modeName);
        if (unitWidget)
            taken.insert(modeName);
        cards << essential(id, title, description, {valueWithUnit(plain(valueName), unitWidget)});
    };
    // The hint needs an explicit false. When EnableBasketTP is missing, the lookup gives
    // undefined, which is not equal to false, and the plain text is used.
    basketExit(QStringLiteral("TP_Value"), QStringLiteral("TP_Mode"), QStringLiteral("take-profit"), QStringLiteral("Take profit"),
         m_values.value(u"EnableBasketTP") == QJsonValue(false)
             ? QStringLiteral("Closes the basket in profit. Turned off in Advanced.")
             : QStringLiteral("Closes the basket in profit"));
    basketExit(QStringLiteral("SL_Value"), QStringLiteral("SL_Mode"), QStringLiteral("stop-loss"), QStringLiteral("Stop loss"),
         QStringLiteral("Closes the basket in loss"));

    const bool layerSwitch = isSwitch(QStringLiteral("EnableMartingale"));
    // Layers count as off only where the Bot has the switch and its draft value is not true. A Bot
    // without the switch is treated as having layers, so nothing below is locked.
    const bool layersOff = layerSwitch && m_values.value(u"EnableMartingale") != QJsonValue(true);
    // With layers off, any one of three things brings the card: the host reports it ready, the
    // saved settings have it on, or the draft has it on. The saved case keeps the switch in reach
    // for turning it off even when the host does not report it ready.
    const bool brokerStop = layersOff
        && (m_inputs.disasterStopReady || m_inputs.settings.value(u"DisasterStop") == QJsonValue(true)
            || m_values.value(u"DisasterStop") == QJsonValue(true));
    // Taken whether or not its card is shown, so that the setting does not appear among the
    // Advanced fields while layers are on.
    taken.insert(QStringLiteral("DisasterStop"));
    if (layerSwitch) {
        taken.insert(QStringLiteral("EnableMartingale"));
        cards << essential(QStringLiteral("add-layers"), QStringLiteral("Add layers"),
                           brokerStop ? QStringLiteral("Off: no layers. The Bot closes trades itself.")
                                      : QStringLiteral("Off: no layers and no broker stop. The Bot closes trades itself."),
                           {switchTile(QStringLiteral("EnableMartingale"))});
    }
    if (brokerStop) {
        QList<QWidget *> footer;
        // Compares saved with draft: the line appears when the stop is on in the saved settings
        // and the member has switched it off in the draft, and goes again if they switch it back
        // on.
        if (m_inputs.settings.value(u"DisasterStop") == QJsonValue(true) && m_values.value(u"DisasterStop") != QJsonValue(true)) {
            auto *line = new DezText(QStringLiteral("Turning it off waits until this Bot’s own trades are closed."),
                                     TextRole::bodySmall);
            line->setObjectName(QStringLiteral("bot-broker-stop-off"));
            footer << line;
        }
        cards << essential(QStringLiteral("broker-stop"), QStringLiteral("Broker stop"),
                           QStringLiteral("A stop loss on each trade at the broker, at your basket stop. It holds when MT5 "
                                          "is offline. Take profits stay as they are."),
                           {switchTile(QStringLiteral("DisasterStop"))}, false, footer);
    }

    if (isNumber(QStringLiteral("GridStepPips"))) {
        taken.insert(QStringLiteral("GridStepPips"));
        const QJsonObject field = *fieldFor(QStringLiteral("GridStepPips"));
        TextOptions options;
        // In gold mode the field shows dollars while the setting remains in pips. The dollar text
        // lives under the key $gold and the matching pips are kept in m_texts, so the rest of the
        // form can go on reading GridStepPips.
        if (m_goldMode) {
            QPointer self(this);
            options.controller = QStringLiteral("$gold");
            options.prefix = QStringLiteral("$ ");
            // Converts to pips before checking, because the schema's limits are in pips. Text that
            // is no number, or dollars that cannot be converted, gives the finite-number message.
            options.validator = [self, field](const QString &text) -> std::optional<QString> {
                const std::optional<double> dollars = typedNumber(text);
                const std::optional<qint64> pips = dollars ? goldDollarsToPips(*dollars) : std::nullopt;
                if (!pips)
                    return QStringLiteral("Enter a finite number");
                return self ? self->numberError(field, double(*pips)) : std::nullopt;
            };
            // Keeps the pips text in step with the dollars. Unreadable input leaves the last good
            // pips in place, which does no harm to the draft: the validator looks at the dollar
            // text, and readDraft saves nothing while a check fails.
            options.onChanged = [self](const QString &text) {
                const std::optional<double> dollars = typedNumber(text);
                const std::optional<qint64> pips = dollars ? goldDollarsToPips(*dollars) : std::nullopt;
                if (self && pips)
                    self->m_texts.insert(QStringLiteral("GridStepPips"), QString::number(*pips));
            };
            // Saves from the pips text, not from the field, so m_values does not receive a dollar
            // amount.
            options.onSaved = [self] {
                if (!self)
                    return;
                if (const std::optional<double> n = typedNumber(self->m_texts.value(QStringLiteral("GridStepPips"))))
                    self->m_values.insert(QStringLiteral("GridStepPips"), numberValue(*n));
            };
        }
        // The validators return a message on failure, so valid means that no message came back.
        // The check uses the text now in the field, in whichever unit is shown.
        const bool valid = !(options.validator ? options.validator(typedText(m_goldMode ? QStringLiteral("$gold")
                                                                                         : QStringLiteral("GridStepPips")))
                                               : textError(field, typedText(QStringLiteral("GridStepPips"))));
        // A bad value keeps the field open even with layers off. readDraft checks locked inputs
        // too, so locking a bad one would block Apply with no way to correct it.
        const bool locked = layersOff && valid;
        options.locked = locked;
        cards << essential(QStringLiteral("layer-spacing"),
                           m_goldMode ? QStringLiteral("Layer spacing") : QStringLiteral("Layer spacing · pips"),
                           m_goldMode ? QStringLiteral("Gold price between layers") : QStringLiteral("Distance between layers"),
                           {plain(QStringLiteral("GridStepPips"), std::move(options))}, locked);
    }

    if (isNumber(QStringLiteral("GridTotalLevelLimit"))) {
        taken.insert(QStringLiteral("GridTotalLevelLimit"));
        const QJsonObject field = *fieldFor(QStringLiteral("GridTotalLevelLimit"));
        // The description follows the typing: a readable multiplier in the text wins, and the
        // number in the draft stands in while the text is unreadable. With 2 in the draft and 1.5
        // typed it speaks of 1.5; with the field emptied it falls back to 2.
        std::optional<double> m = typed(QStringLiteral("GridLotMultiplier"));
        const QJsonValue saved = m_values.value(u"GridLotMultiplier");
        if (!m && saved.isDouble() && std::isfinite(saved.toDouble()))
            m = saved.toDouble();
        const QString description = m ? QStringLiteral("Each layer ") + plainBotNumber(*m) + QStringLiteral("× the one before")
                                      : QStringLiteral("Total layers below your trade");
        const bool locked = layersOff && !textError(field, typedText(QStringLiteral("GridTotalLevelLimit")));
        TextOptions options;
        options.locked = locked;
        // Zero is a valid entry with a meaning of its own, so the field spells it out beside the
        // number.
        const std::optional<double> total = typed(QStringLiteral("GridTotalLevelLimit"));
        if (total && *total == 0)
            options.suffix = QStringLiteral("No limit");
        QList<QWidget *> footer;
        // With layers off there is nothing to preview. layerLine() may return null, which
        // essential() skips.
        if (!layersOff)
            footer << layerLine();
        cards << essential(QStringLiteral("layers"), QStringLiteral("Number of layers"), description,
                           {plain(QStringLiteral("GridTotalLevelLimit"), std::move(options))}, locked, footer);
    }
    return cards;
}

// Works from the typed texts rather than the draft values, so the preview changes with each
// keystroke. It returns null when the multiplier or the total cannot be read or when layerPreview
// has no answer, and the card then has no footer line.
QWidget *InlineBotSettings::layerLine()
{
    const std::optional<double> m = typed(QStringLiteral("GridLotMultiplier"));
    const std::optional<double> t = typed(QStringLiteral("GridTotalLevelLimit"));
    if (!m || !t)
        return nullptr;
    // The cap is optional: a missing or unreadable one is passed on as 0 and does not suppress the
    // preview.
    const double cap = typed(QStringLiteral("GridMaxOrderLots")).value_or(0);
    const std::optional<LayerPreview> preview = layerPreview(cap, *t, *m);
    if (!preview)
        return nullptr;
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    column->setSpacing(4);
    auto *sizes = new DezText(preview->sizes, TextRole::bodySmall, box);
    sizes->setObjectName(QStringLiteral("bot-layer-sizes"));
    column->addWidget(sizes);
    const QColor warning = dezTone(this, argb(tone::orange));
    // Each note is optional and has its own object name, so none, one or both can follow the
    // sizes.
    for (const auto &[note, key] : {std::pair{preview->capNote, QStringLiteral("bot-layer-cap")},
                                    std::pair{preview->noLayersNote, QStringLiteral("bot-layer-none")}}) {
        if (!note)
            continue;
        auto *line = new DezText(*note, TextRole::bodySmall, box);
        line->setObjectName(key);
        line->setColour(warning);
        column->addWidget(line);
    }
    return box;
}

// Decides between dollars and pips from the symbol and the pip size override. The override is read
// from the typed text, so the unit can change while the member types; when there is no such text 0
// is passed, and unreadable text falls back to pips.
bool InlineBotSettings::goldNow() const
{
    if (kind() != Kind::quickScalp || !isNumber(QStringLiteral("GridStepPips")))
        return false;
    double override = 0;
    if (m_texts.contains(QStringLiteral("PipSizeOverride"))) {
        const std::optional<double> n = typedNumber(m_texts.value(QStringLiteral("PipSizeOverride")));
        if (!n)
            return false;
        override = *n;
    }
    return goldLayerSpacing(m_inputs.symbol, override);
}

// Acts just on a change of mode. Without the early return, a call while gold mode is already on
// would replace the dollar text being typed with a freshly formatted one. Leaving gold mode needs
// no conversion, as the pips text was kept current all along.
void InlineBotSettings::followGold()
{
    const bool now = goldNow();
    if (now == m_goldMode)
        return;
    m_goldMode = now;
    if (now)
        m_goldDollars = goldText();
}

// Formats the pips text as dollars, or gives an empty text when the pips cannot be read.
QString InlineBotSettings::goldText() const
{
    const std::optional<double> pips = typedNumber(m_texts.value(QStringLiteral("GridStepPips")));
    return pips ? goldDollarsText(*pips) : QString();
}

} // namespace dez
