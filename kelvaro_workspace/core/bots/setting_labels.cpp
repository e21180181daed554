/*
 * Turns setting keys, group names and JSON values into the text a user reads. Fixed tables are
 * looked up first; settingLabel and botGroupTitle then fall back to rewriting the name itself,
 * while the choice and semi-auto lookups return nullopt and leave the fallback to the caller. The
 * tables are function-local statics, built on first use and constant after that, so references to
 * them stay valid. Keys are matched exactly, case included. chartCalculationSettings stands apart:
 * it filters a settings map instead of wording it.
 */
#include "kelvaro_workspace/core/bots/setting_labels.h"

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace dez {

namespace {

// Holds wording that settingLabel can't get by splitting a name: nearATR would come out as Near
// ATR, without the order block it refers to. A key left out here still gets a label, just a
// plainer one. The notes on 0 belong to the label, since botSettingValueText prints a 0 in
// GridTotalLevelLimit as a plain 0.
const QHash<QString, QString> &labels()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("displayTimeframe"), QStringLiteral("Display timeframe · chart follows the open chart")},
        {QStringLiteral("rsiLength"), QStringLiteral("RSI length")},
        {QStringLiteral("internal"), QStringLiteral("Internal structure length")},
        {QStringLiteral("swing"), QStringLiteral("Swing structure length")},
        {QStringLiteral("orderCount"), QStringLiteral("Visible order blocks")},
        {QStringLiteral("sessionOffset"), QStringLiteral("Session offset · hours")},
        {QStringLiteral("nearATR"), QStringLiteral("Near order block · ATR")},
        {QStringLiteral("pressure"), QStringLiteral("Buyer / seller threshold · %")},
        {QStringLiteral("delta"), QStringLiteral("Signed delta threshold")},
        {QStringLiteral("rr"), QStringLiteral("Final take profit · R")},
        {QStringLiteral("balance"), QStringLiteral("Starting balance")},
        {QStringLiteral("riskPercent"), QStringLiteral("Risk · % of balance")},
        {QStringLiteral("riskAmount"), QStringLiteral("Fixed risk amount")},
        {QStringLiteral("EnableMartingale"), QStringLiteral("Add layers")},
        {QStringLiteral("GridPlacement"), QStringLiteral("Layer placement")},
        {QStringLiteral("GridStepPips"), QStringLiteral("Layer spacing · pips")},
        {QStringLiteral("GridLotMultiplier"), QStringLiteral("Layer lot multiplier")},
        {QStringLiteral("GridMaxLevels"), QStringLiteral("Layers per batch")},
        {QStringLiteral("GridAutoExtend"), QStringLiteral("Add another batch after a batch fills")},
        {QStringLiteral("GridTotalLevelLimit"), QStringLiteral("Number of layers · 0 no limit")},
        {QStringLiteral("GridMaxOrderLots"), QStringLiteral("Lot cap per layer · 0 broker maximum")},
        {QStringLiteral("MagicNumber"), QStringLiteral("Trade identifier to manage · 0 manual trades")},
        {QStringLiteral("GridMagicNumber"), QStringLiteral("Layer trade identifier")},
        {QStringLiteral("ManageManualTrades"), QStringLiteral("Manage manual trades")},
        {QStringLiteral("EnableBasketTP"), QStringLiteral("Basket take profit")},
        {QStringLiteral("TP_Mode"), QStringLiteral("Take profit unit")},
        {QStringLiteral("TP_Value"), QStringLiteral("Take profit")},
        {QStringLiteral("EnableBasketSL"), QStringLiteral("Basket stop loss")},
        {QStringLiteral("SL_Mode"), QStringLiteral("Stop loss unit")},
        {QStringLiteral("SL_Value"), QStringLiteral("Stop loss")},
        {QStringLiteral("AutoCloseAtSL"), QStringLiteral("Close automatically at stop loss")},
        {QStringLiteral("AutoCloseAtTP"), QStringLiteral("Close automatically at take profit")},
        {QStringLiteral("PipSizeOverride"), QStringLiteral("Pip size override · 0 automatic")},
        {QStringLiteral("CommissionPerLot"), QStringLiteral("Commission per lot · 0 ignore")},
        {QStringLiteral("ATRPeriod"), QStringLiteral("ATR length")},
        {QStringLiteral("ShowPanel"), QStringLiteral("Show MT5 panel")},
        {QStringLiteral("ShowLines"), QStringLiteral("Show MT5 protection lines")},
        {QStringLiteral("AlertsPopup"), QStringLiteral("MT5 popup alerts")},
        {QStringLiteral("AlertsPush"), QStringLiteral("MT5 push alerts")},
        {QStringLiteral("PanelX"), QStringLiteral("MT5 panel horizontal position")},
        {QStringLiteral("PanelY"), QStringLiteral("MT5 panel vertical position")},
        {QStringLiteral("DisasterStop"), QStringLiteral("Broker stop at the basket stop")},
    };
    return table;
}

// The first four keys are the group names settingsSchema assigns, so the spelling has to stay the
// same in both places. Two keys may share a title: Optional grid and GRID SETTINGS both read
// Layers.
const QHash<QString, QString> &groupTitles()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("Optional grid"), QStringLiteral("Layers")},
        {QStringLiteral("Basket protection"), QStringLiteral("Take profit and stop loss")},
        {QStringLiteral("Display & alerts"), QStringLiteral("MT5 panel and alerts")},
        {QStringLiteral("Account & calculation"), QStringLiteral("Trades and calculation")},
        {QStringLiteral("LOT SETTINGS"), QStringLiteral("Trade size")},
        {QStringLiteral("GRID SETTINGS"), QStringLiteral("Layers")},
        {QStringLiteral("ADAPTIVE PIP STEP"), QStringLiteral("Automatic layer spacing")},
        {QStringLiteral("LAYER-BASED MAX STEP CAP"), QStringLiteral("Layer spacing cap")},
        {QStringLiteral("SIGNAL GATE A"), QStringLiteral("Signal gate")},
        {QStringLiteral("TAKE PROFIT MODE"), QStringLiteral("Take profit")},
        {QStringLiteral("TRADING DIRECTION"), QStringLiteral("Trade direction")},
        {QStringLiteral("EQUITY PROTECTION"), QStringLiteral("Equity stop")},
        {QStringLiteral("SAFETY FILTERS"), QStringLiteral("Safety checks")},
        {QStringLiteral("DAILY PROFIT TARGET"), QStringLiteral("Daily profit target")},
        {QStringLiteral("SESSION FILTER (Cambodia Timezone)"), QStringLiteral("Trading hours (Cambodia time)")},
        {QStringLiteral("DASHBOARD"), QStringLiteral("MT5 dashboard")},
    };
    return table;
}

// Covers settings whose number is a code for an option. A lambda called on the spot builds the
// table once, which lets the lists be filled by loops before the table becomes const.
const QHash<QString, SettingChoices> &choices()
{
    static const QHash<QString, SettingChoices> table = [] {
        // TP_Mode and SL_Mode share this list, so a unit added here appears for both.
        const SettingChoices units{{0, QStringLiteral("Money")}, {1, QStringLiteral("Pips")}, {2, QStringLiteral("ATR")},
                                   {3, QStringLiteral("% of balance")}};
        SettingChoices frames{{0, QStringLiteral("Chart timeframe")}};
        for (int minutes : {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30})
            frames.append({double(minutes), QStringLiteral("M%1").arg(minutes)});
        // Hour frames are offset by 16384, so H4 is 16388. The offset keeps them apart from the
        // minute frames, where a bare 4 already means M4. D1 below fits the same sum with 24
        // hours, 16408.
        for (int hours : {1, 2, 3, 4, 6, 8, 12})
            frames.append({double(16384 + hours), QStringLiteral("H%1").arg(hours)});
        frames.append({16408, QStringLiteral("D1")});
        frames.append({32769, QStringLiteral("W1")});
        frames.append({49153, QStringLiteral("MN1")});
        return QHash<QString, SettingChoices>{
            {QStringLiteral("TP_Mode"), units},
            {QStringLiteral("SL_Mode"), units},
            {QStringLiteral("GridPlacement"),
             {{0, QStringLiteral("All layers at once")}, {1, QStringLiteral("Next layer after a fill")}}},
            {QStringLiteral("BasketTakeProfitMode"), {{0, QStringLiteral("Fixed pips")}, {1, QStringLiteral("ATR")}}},
            {QStringLiteral("PipStepMode"),
             {{0, QStringLiteral("Fixed · layer spacing")}, {1, QStringLiteral("ATR")}, {2, QStringLiteral("ATR percentile")},
              {3, QStringLiteral("Bollinger width")}, {4, QStringLiteral("Price range")},
              {5, QStringLiteral("Hybrid · ATR or Bollinger")}}},
            {QStringLiteral("DailyProfitMode"),
             {{0, QStringLiteral("% of balance")}, {1, QStringLiteral("Fixed amount ($)")}, {2, QStringLiteral("Target equity ($)")}}},
            {QStringLiteral("p_G02"), frames},
        };
    }();
    return table;
}

// Covers a to z alone, so accented and other non-ASCII letters never cause a split in
// settingLabel.
bool lower(QChar c)
{
    return c >= u'a' && c <= u'z';
}

bool upper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

} // namespace

// A key without a table entry is split at its capitals: maximumSpreadAtr becomes Maximum Spread
// Atr. Capitals in a row stay together, so ATRNormalLookbackBars becomes ATRNormal Lookback Bars.
QString settingLabel(const QString &key)
{
    if (const auto it = labels().constFind(key); it != labels().constEnd())
        return *it;
    QString text = key;
    // Underscores go first because the test below looks for a space: period_fast turns into period
    // fast and then into Period · fast. The 7 there skips the word and its space.
    text.replace(u'_', u' ');
    if (text.startsWith(QStringLiteral("period ")))
        text = QStringLiteral("Period · ") + text.mid(7);
    QString spaced;
    spaced.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        spaced += text.at(i);
        // The bound on i + 1 is tested before the read, as at() must not go past the end. The
        // space goes in between a small letter and the capital that follows it.
        if (lower(text.at(i)) && i + 1 < text.size() && upper(text.at(i + 1)))
            spaced += u' ';
    }
    // An empty key has no first character to write to; it comes back as an empty label.
    if (!spaced.isEmpty())
        spaced[0] = spaced.at(0).toUpper();
    return spaced;
}

QString plainBotNumber(double n, int decimals)
{
    // QString::number would write nan and inf, so these get their own fixed spelling here.
    if (std::isnan(n))
        return QStringLiteral("NaN");
    if (std::isinf(n))
        return n > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    QString text = QString::number(n, 'f', decimals);
    // Without a point the zeros are part of the number: at 0 decimals, 100 must not shrink to 1.
    if (text.contains(u'.')) {
        // Zeros have to go before the point: 5.00 loses both zeros, ends in a point and then loses
        // that too.
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

// nullopt says the setting has no fixed options, which botSettingValueText takes as the sign to
// format the number itself.
std::optional<SettingChoices> botSettingChoices(const QString &name)
{
    if (const auto it = choices().constFind(name); it != choices().constEnd())
        return *it;
    return std::nullopt;
}

QString botSettingValueText(const QString &name, const QJsonValue &value)
{
    // This comes before the bool test, or the setting would read On and Off. Anything but true
    // gives Off, so a missing DisasterStop does not reach Not set.
    if (name == u"DisasterStop")
        return value == QJsonValue(true) ? QStringLiteral("At the basket stop") : QStringLiteral("Off");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("On") : QStringLiteral("Off");
    if (value.isDouble()) {
        if (const auto named = botSettingChoices(name)) {
            // Exact comparison works because the codes are small whole numbers, which a double
            // holds exactly. TP_Mode 1 gives Pips; 9 matches nothing, so the number itself is
            // shown rather than a wrong option.
            for (const auto &[number, label] : *named) {
                if (number == value.toDouble())
                    return label;
            }
            return plainJsonText(value);
        }
        return plainBotNumber(value.toDouble());
    }
    if (value.isNull() || value.isUndefined())
        return QStringLiteral("Not set");
    // Strings, arrays and objects are left here. A text "1" in TP_Mode also ends up here and is
    // not looked up as a code.
    return plainJsonText(value);
}

QString botGroupTitle(const QString &group)
{
    if (const auto it = groupTitles().constFind(group); it != groupTitles().constEnd())
        return *it;
    // A title in capitals without a table entry gets sentence case: ENTRY RULES becomes Entry
    // rules. Abbreviations are lowered too, so RSI FILTER becomes Rsi filter. A group with a small
    // letter in it is returned unchanged.
    if (!group.isEmpty() && group == group.toUpper())
        return group.left(1).toUpper() + group.mid(1).toLower();
    return group;
}

// Copies the map without the keys listed below: {rsiLength: 14, rr: 2} gives {rsiLength: 14}. The
// list names what to leave out, so a new key passes through until it is added there.
QJsonObject chartCalculationSettings(const QJsonObject &map)
{
    // rr, balance, riskPercent and riskAmount have labels in the first table, yet they are dropped
    // here; having a label does not make a setting part of the chart calculation.
    static const QSet<QString> research{
        QStringLiteral("symbols"),        QStringLiteral("timeframes"),       QStringLiteral("instrument"),
        QStringLiteral("timeframe"),      QStringLiteral("riskMode"),         QStringLiteral("riskPercent"),
        QStringLiteral("riskAmount"),     QStringLiteral("riskBasis"),        QStringLiteral("maximumSpreadAtr"),
        QStringLiteral("stopMode"),       QStringLiteral("stopValue"),        QStringLiteral("targetR"),
        QStringLiteral("rr"),             QStringLiteral("dailyLossPercent"), QStringLiteral("balance"),
        QStringLiteral("spread"),         QStringLiteral("slippage"),         QStringLiteral("partialEnabled"),
        QStringLiteral("partialLevels"),  QStringLiteral("breakevenEnabled"), QStringLiteral("breakevenRR"),
    };
    QJsonObject out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!research.contains(it.key()))
            out.insert(it.key(), it.value());
    }
    return out;
}

// A list rather than a hash, so a caller that walks it gets the settings in this order; QHash
// keeps none. PipStepMode, BasketTakeProfitMode, DailyProfitMode and p_G02 also have options in
// choices(), so renaming one of these keys means changing both tables.
const QList<QPair<QString, QString>> &semiAutoLabels()
{
    static const QList<QPair<QString, QString>> table{
        {QStringLiteral("StartingLots"), QStringLiteral("Starting lot")},
        {QStringLiteral("LayerMultiplier"), QStringLiteral("Layer multiplier")},
        {QStringLiteral("MaximumLotSizeCap"), QStringLiteral("Maximum lot")},
        {QStringLiteral("UseOpenCandle"), QStringLiteral("Trade only when a new candle opens")},
        {QStringLiteral("PipStep"), QStringLiteral("Layer spacing · pips")},
        {QStringLiteral("MaxTrades"), QStringLiteral("Maximum trades per side")},
        {QStringLiteral("PipStepMode"), QStringLiteral("Layer spacing method")},
        {QStringLiteral("ATRPeriod"), QStringLiteral("ATR length")},
        {QStringLiteral("MinAdaptiveStepPips"), QStringLiteral("Smallest layer spacing · pips")},
        {QStringLiteral("MaxAdaptiveStepPips"), QStringLiteral("Largest layer spacing · pips")},
        {QStringLiteral("UseLayerBasedMaxStepCap"), QStringLiteral("Cap layer spacing by layer count")},
        {QStringLiteral("LayerCapBlockSize"), QStringLiteral("Layers per cap step")},
        {QStringLiteral("LayerCapBlockPips"), QStringLiteral("Cap per step · pips")},
        {QStringLiteral("LayerCapHardMaxPips"), QStringLiteral("Hard cap · pips")},
        {QStringLiteral("p_G01"), QStringLiteral("Signal gate on")},
        {QStringLiteral("p_G02"), QStringLiteral("Gate timeframe")},
        {QStringLiteral("p_G03"), QStringLiteral("Stochastic K length")},
        {QStringLiteral("p_G04"), QStringLiteral("Stochastic D length")},
        {QStringLiteral("p_G05"), QStringLiteral("Stochastic smoothing")},
        {QStringLiteral("p_G06"), QStringLiteral("Upper level")},
        {QStringLiteral("p_G07"), QStringLiteral("Lower level")},
        {QStringLiteral("p_G08"), QStringLiteral("Gate the first trade only")},
        {QStringLiteral("EnableBasketTakeProfit"), QStringLiteral("Take profit on")},
        {QStringLiteral("BasketTakeProfitMode"), QStringLiteral("Take profit unit")},
        {QStringLiteral("BasketTP_FixedPips"), QStringLiteral("Take profit · pips")},
        {QStringLiteral("BasketTP_ATRSmoothPeriod"), QStringLiteral("Take profit ATR length")},
        {QStringLiteral("BasketTP_ATRMultiplierK"), QStringLiteral("Take profit · × ATR")},
        {QStringLiteral("EnableBuy"), QStringLiteral("Buy")},
        {QStringLiteral("BuyMagicNumber"), QStringLiteral("Buy trade identifier")},
        {QStringLiteral("EnableSell"), QStringLiteral("Sell")},
        {QStringLiteral("SellMagicNumber"), QStringLiteral("Sell trade identifier")},
        {QStringLiteral("EnableEquityProtection"), QStringLiteral("Equity stop")},
        {QStringLiteral("StopLossDrawdownPercent"), QStringLiteral("Equity stop · %")},
        {QStringLiteral("CheckMarginBeforeTrade"), QStringLiteral("Check free margin before a trade")},
        {QStringLiteral("MinFreeMarginPercentRequired"), QStringLiteral("Minimum free margin · %")},
        {QStringLiteral("EnableSpreadFilter"), QStringLiteral("Skip trades when the spread is wide")},
        {QStringLiteral("MaxSpreadPips"), QStringLiteral("Maximum spread · pips")},
        {QStringLiteral("PauseOnExtremeVolatility"), QStringLiteral("Pause in extreme volatility")},
        {QStringLiteral("PauseIfATRMulAboveNormal"), QStringLiteral("Pause when ATR is this × normal")},
        {QStringLiteral("ATRNormalLookbackBars"), QStringLiteral("Normal ATR · candles")},
        {QStringLiteral("UseDailyProfitLimit"), QStringLiteral("Daily profit target on")},
        {QStringLiteral("DailyProfitMode"), QStringLiteral("Target type")},
        {QStringLiteral("DailyGrossProfitLimit"), QStringLiteral("Target · % of balance")},
        {QStringLiteral("DailyProfitMoneyTarget"), QStringLiteral("Target · fixed $")},
        {QStringLiteral("TargetEquityAmount"), QStringLiteral("Target equity · $ (resumes after a withdrawal)")},
        {QStringLiteral("CloseAllWhenLimitReached"), QStringLiteral("Close all at the target")},
        {QStringLiteral("EnableSessionFilter"), QStringLiteral("Trade only in the hours below")},
        {QStringLiteral("CloseAllOutsideSession"), QStringLiteral("Close all outside these hours")},
        {QStringLiteral("BrokerGMTOffset"), QStringLiteral("Broker GMT offset · hours")},
        {QStringLiteral("TradeAsiaSession"), QStringLiteral("Trade Asia hours")},
        {QStringLiteral("AsiaSessionLocal"), QStringLiteral("Asia hours")},
        {QStringLiteral("TradeLondonSession"), QStringLiteral("Trade London hours")},
        {QStringLiteral("LondonSessionLocal"), QStringLiteral("London hours")},
        {QStringLiteral("TradeNewYorkSession"), QStringLiteral("Trade New York hours")},
        {QStringLiteral("NewYorkSessionLocal"), QStringLiteral("New York hours")},
        {QStringLiteral("ShowDashboard"), QStringLiteral("Show MT5 dashboard")},
    };
    return table;
}

// Walks the list from the start, so the first entry would win if a name came twice. An unknown key
// gives nullopt and does not fall back to settingLabel.
std::optional<QString> semiAutoLabel(const QString &key)
{
    for (const auto &[name, label] : semiAutoLabels()) {
        if (name == key)
            return label;
    }
    return std::nullopt;
}

} // namespace dez
