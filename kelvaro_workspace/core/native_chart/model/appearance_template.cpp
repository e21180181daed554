/*
 * Converts chart-settings templates, JSON trees of dotted property paths, into a
 * NativeChartAppearance and back. Both directions go through nativeChartReadTemplateContent, which
 * copies only known sections, permitted keys and bounded values. The kPaths table drives the
 * settings that map one to one, and code after it handles those that need translating. When
 * reading, later steps override earlier ones and the nativeAppearance extension comes last, so it
 * wins. When writing, the same paths are filled over any existing content, the extension is added,
 * and the result is read once more so that the limits hold for it too.
 */
#include "kelvaro_workspace/core/native_chart/model/appearance_template.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/native_chart/model/chart_color.h"
#include "kelvaro_workspace/core/native_chart/model/chart_price_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

namespace dez {

namespace {

// A section starts at depth 0, so values down to depth 10 are kept and those at 11 are dropped.
constexpr int kMaximumDepth = 10;
// Counts containers as well as plain values, over the three sections together.
constexpr int kMaximumValues = 8192;
// Measured in UTF-8, not in characters: of a three-byte character such as €, 1365 fit and 1366 do
// not.
constexpr qsizetype kMaximumTextBytes = 4096;
constexpr double kMaximumMagnitude = 1e12;
// Applies to lists only; the entries of an object are bounded by kMaximumValues.
constexpr qsizetype kMaximumItems = 256;
// Measured on the compact JSON of what was kept, so dropped parts do not count against it.
constexpr qsizetype kMaximumContentBytes = 65536;

// Keys that name trading, account, market-data or credential settings, in their normal form.
const QStringList &forbiddenWords()
{
    // Compared as whole words with the normal form from safeKey, so an entry must be lower case
    // and free of hyphens, underscores and spaces or it can never match. "data" drops the key
    // "data" but not "dataColor".
    static const QStringList words = {
        QStringLiteral("prototype"),  QStringLiteral("constructor"),  QStringLiteral("symbol"),
        QStringLiteral("symbolid"),   QStringLiteral("symbolinfo"),   QStringLiteral("ticker"),
        QStringLiteral("interval"),   QStringLiteral("resolution"),   QStringLiteral("timeframe"),
        QStringLiteral("data"),       QStringLiteral("datafeed"),     QStringLiteral("datasource"),
        QStringLiteral("seriesdata"), QStringLiteral("bars"),         QStringLiteral("candles"),
        QStringLiteral("ohlc"),       QStringLiteral("quotes"),       QStringLiteral("history"),
        QStringLiteral("drawings"),   QStringLiteral("linetools"),    QStringLiteral("sources"),
        QStringLiteral("studies"),    QStringLiteral("study"),        QStringLiteral("indicators"),
        QStringLiteral("orders"),     QStringLiteral("positions"),    QStringLiteral("trades"),
        QStringLiteral("tradingproperties"), QStringLiteral("ordertype"), QStringLiteral("qty"),
        QStringLiteral("quantity"),   QStringLiteral("lots"),         QStringLiteral("entry"),
        QStringLiteral("stoploss"),   QStringLiteral("takeprofit"),   QStringLiteral("stopdistance"),
        QStringLiteral("credentials"), QStringLiteral("password"),    QStringLiteral("token"),
        QStringLiteral("broker"),     QStringLiteral("bot"),          QStringLiteral("strategy"),
        QStringLiteral("signal"),
    };
    return words;
}

const QStringList &forbiddenPrefixes()
{
    // Matched at the start of the normal form, so an entry here reaches much further than a word
    // above: "risk" drops "riskColor" and "Risk_Level", but not "asterisk".
    static const QStringList prefixes = {
        QStringLiteral("trading"),    QStringLiteral("broker"),      QStringLiteral("oneclick"),
        QStringLiteral("ordertype"),  QStringLiteral("orderentry"),  QStringLiteral("orderticket"),
        QStringLiteral("orderpanel"), QStringLiteral("bot"),         QStringLiteral("strategy"),
        QStringLiteral("credential"), QStringLiteral("password"),    QStringLiteral("token"),
        QStringLiteral("secret"),     QStringLiteral("apikey"),      QStringLiteral("risk"),
        QStringLiteral("execution"),  QStringLiteral("position"),    QStringLiteral("signal"),
        QStringLiteral("account"),    QStringLiteral("login"),       QStringLiteral("server"),
        QStringLiteral("owner"),      QStringLiteral("email"),       QStringLiteral("userid"),
        QStringLiteral("memberid"),   QStringLiteral("accesstoken"), QStringLiteral("refreshtoken"),
    };
    return prefixes;
}

// Decides on one key without its path. A key refused here can still get through by allowedSource,
// which the reader asks next.
bool safeKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 200 || nativeChartHasControlCharacter(key))
        return false;
    // Tested before normalising, because removing the underscores would leave "proto", which the
    // lists below do not hold.
    if (key.compare(u"__proto__", Qt::CaseInsensitive) == 0)
        return false;
    QString normal = key;
    // Spelling variants fall together this way: "stop_loss", "Stop-Loss" and "stopLoss" all become
    // "stoploss".
    normal.remove(u'-').remove(u'_').remove(u' ');
    normal = normal.toLower();
    if (forbiddenWords().contains(normal))
        return false;
    return std::none_of(forbiddenPrefixes().begin(), forbiddenPrefixes().end(),
                        [&](const QString &prefix) { return normal.startsWith(prefix); });
}

// The two source entries of the renko and point-and-figure styles, allowed by their full path.
bool allowedSource(const QString &path, const QJsonValue &value)
{
    // "sources" is a forbidden word, so without this exemption these two entries would be dropped.
    // The paths start with the section name because the reader is started with it.
    for (const char *style : {"renkoStyle", "pnfStyle"}) {
        const QString base = QStringLiteral("mainSourceProperties.") + QString::fromLatin1(style);
        if (path == base + QStringLiteral(".inputs.sources"))
            return value.isString() && value.toString().size() <= 200;
        if (path == base + QStringLiteral(".inputInfo.sources")) {
            // An object here may hold a single name string and nothing else; toObject() gives an
            // empty object for other types, which then fails the checks.
            const QJsonObject info = value.toObject();
            return value.isObject() && info.size() == 1 && info.value(u"name").isString();
        }
    }
    return false;
}

// The bounded tree reader of one content read: the value count is shared by its three sections.
class VisualReader {
public:
    // The value as kept, or none when it is dropped.
    std::optional<QJsonValue> read(const QJsonValue &value, int depth, const QString &path)
    {
        // The count goes up even for a value that is then dropped, but not for entries whose key
        // was refused, as those are never read. Once the limit is passed, every later read gives
        // none, while what was kept before stays.
        if (++m_count > kMaximumValues || depth > kMaximumDepth)
            return std::nullopt;
        switch (value.type()) {
        case QJsonValue::Null:
        case QJsonValue::Bool:
            return value;
        case QJsonValue::String:
            // The size is that of the encoded text, so it has to be converted before it is
            // compared.
            if (value.toString().toUtf8().size() <= kMaximumTextBytes)
                return value;
            return std::nullopt;
        case QJsonValue::Double: {
            const double v = value.toDouble();
            if (std::isfinite(v) && std::abs(v) <= kMaximumMagnitude)
                return value;
            return std::nullopt;
        }
        case QJsonValue::Array: {
            const QJsonArray items = value.toArray();
            if (items.size() > kMaximumItems)
                return std::nullopt;
            QJsonArray out;
            // One unacceptable item drops the whole list.
            for (const QJsonValue &item : items) {
                // The "[]" in the path keeps objects inside lists from ever matching the exempted
                // source paths.
                const auto kept = read(item, depth + 1, path + QStringLiteral("[]"));
                if (!kept)
                    return std::nullopt;
                out.append(*kept);
            }
            return out;
        }
        case QJsonValue::Object: {
            const QJsonObject entries = value.toObject();
            QJsonObject out;
            for (auto it = entries.begin(); it != entries.end(); ++it) {
                const QString child = path.isEmpty() ? it.key() : path + u'.' + it.key();
                // The key is checked before the value is read, so a refused key costs nothing of
                // the value count, however large its subtree.
                if (!safeKey(it.key()) && !allowedSource(child, it.value()))
                    continue;
                const auto kept = read(it.value(), depth + 1, child);
                // An object loses only the failed entry. A list is positional, so leaving out one
                // item there would shift those after it.
                if (!kept)
                    continue;
                // Holds at any depth. toString() gives an empty string for other types, so a
                // number or an object under this key is dropped as well.
                if (it.key() == u"sessionId" && kept->toString() != u"regular" && kept->toString() != u"extended")
                    continue;
                out.insert(it.key(), *kept);
            }
            // An object that lost all its entries is still kept as an empty one; only a whole
            // section that ends up empty is left out, by the caller.
            return out;
        }
        case QJsonValue::Undefined:
            break;
        }
        return std::nullopt;
    }

private:
    // Never reset: if the first section uses 8000 values, 192 remain for the other two.
    int m_count = 0;
};

// Checks the extension by reading it on trial and throwing the result away. It does not pass
// through VisualReader; the appearance's own reader judges it, and the byte limit on the whole
// content bounds its size. A missing extension arrives as Undefined and gives none.
std::optional<QJsonObject> nativeExtension(const QJsonValue &value)
{
    const QJsonObject extension = value.toObject();
    const QJsonValue appearance = extension.value(u"appearance");
    const QJsonValue visibility = extension.value(u"companyVisibility");
    if (!value.isObject() || !appearance.isObject() || !visibility.isObject()
        || !extension.value(u"version").isDouble() || extension.value(u"version").toDouble() != 1)
        return std::nullopt;
    try {
        // The visibility is read first because reading an appearance takes it as an argument; a
        // FormatError from either one drops the whole extension.
        NativeChartAppearance::read(appearance, NativeCompanyVisibility::read(visibility));
    } catch (const FormatError &) {
        return std::nullopt;
    }
    // Kept as given: a partial appearance stays partial.
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("appearance"), appearance},
                       {QStringLiteral("companyVisibility"), visibility}};
}

// Each appearance setting a property path stands for, in the order paths are applied and written.
struct PathRow {
    // A key of the appearance's JSON or one of its canvas colour roles; isStyle and isColor pick
    // the conversion from this name.
    const char *setting;
    // Starts with one of the three section names. A path containing a key that safeKey refuses
    // would be lost without a message, both on reading and on the final pass of writing.
    const char *path;
};

constexpr PathRow kPaths[] = {
    {"bullColor", "mainSourceProperties.candleStyle.upColor"},
    {"bearColor", "mainSourceProperties.candleStyle.downColor"},
    {"wickColor", "mainSourceProperties.candleStyle.wickColor"},
    {"borderColor", "mainSourceProperties.candleStyle.borderColor"},
    {"bullWickColor", "mainSourceProperties.candleStyle.wickUpColor"},
    {"bearWickColor", "mainSourceProperties.candleStyle.wickDownColor"},
    {"bullBorderColor", "mainSourceProperties.candleStyle.borderUpColor"},
    {"bearBorderColor", "mainSourceProperties.candleStyle.borderDownColor"},
    {"showBodies", "mainSourceProperties.candleStyle.drawBody"},
    {"showBorders", "mainSourceProperties.candleStyle.drawBorder"},
    {"showWicks", "mainSourceProperties.candleStyle.drawWick"},
    {"colorByPreviousClose", "mainSourceProperties.candleStyle.barColorsOnPrevClose"},
    {"lastPriceLine", "mainSourceProperties.showPriceLine"},
    {"countdown", "mainSourceProperties.showCountdown"},
    {"symbolLineColor", "mainSourceProperties.priceLineColor"},
    {"symbolLineWidth", "mainSourceProperties.priceLineWidth"},
    {"showHighLowValues", "mainSourceProperties.highLowAvgPrice.highLowPriceLabelsVisible"},
    {"showHighLowLines", "mainSourceProperties.highLowAvgPrice.highLowPriceLinesVisible"},
    {"showInstrumentLogo", "chartProperties.paneProperties.legendProperties.showLogo"},
    {"showTitle", "chartProperties.paneProperties.legendProperties.showSeriesTitle"},
    {"showChartValues", "chartProperties.paneProperties.legendProperties.showSeriesOHLC"},
    {"showBarChangeValues", "chartProperties.paneProperties.legendProperties.showBarChange"},
    {"showVolume", "chartProperties.paneProperties.legendProperties.showVolume"},
    {"showIndicatorTitles", "chartProperties.paneProperties.legendProperties.showStudyTitles"},
    {"showIndicatorInputs", "chartProperties.paneProperties.legendProperties.showStudyArguments"},
    {"showIndicatorValues", "chartProperties.paneProperties.legendProperties.showStudyValues"},
    {"showIndicatorBackground", "chartProperties.paneProperties.legendProperties.showBackground"},
    {"showSymbolName", "chartProperties.scalesProperties.showSymbolLabels"},
    {"showSymbolValue", "chartProperties.scalesProperties.showSeriesLastValue"},
    {"showIndicatorScaleNames", "chartProperties.scalesProperties.showStudyPlotLabels"},
    {"showIndicatorScaleValues", "chartProperties.scalesProperties.showStudyLastValue"},
    {"saveLeftEdgeOnIntervalChange", "chartProperties.scalesProperties.saveLeftEdge"},
    {"noOverlappingLabels", "mainSourceProperties.priceAxisProperties.alignLabels"},
    {"invertScale", "mainSourceProperties.priceAxisProperties.isInverted"},
    {"textColor", "chartProperties.scalesProperties.textColor"},
    {"textSize", "chartProperties.scalesProperties.fontSize"},
    {"scaleLinesColor", "chartProperties.scalesProperties.lineColor"},
    {"horizontalGridColor", "chartProperties.paneProperties.horzGridProperties.color"},
    {"verticalGridColor", "chartProperties.paneProperties.vertGridProperties.color"},
    {"crosshairColor", "chartProperties.paneProperties.crossHairProperties.color"},
    {"crosshairStyle", "chartProperties.paneProperties.crossHairProperties.style"},
    {"crosshairWidth", "chartProperties.paneProperties.crossHairProperties.width"},
    {"sessionBreaks", "sessions.sessionHighlight.vertlines.sessBreaks.visible"},
    {"sessionBreakColor", "sessions.sessionHighlight.vertlines.sessBreaks.color"},
    {"sessionBreakStyle", "sessions.sessionHighlight.vertlines.sessBreaks.style"},
    {"sessionBreakWidth", "sessions.sessionHighlight.vertlines.sessBreaks.width"},
};

// The position is the code stored in templates: 0 solid, 1 dotted, 2 dashed. Reordering the list
// would change the meaning of stored templates.
const QStringList kLineStyles = {QStringLiteral("solid"), QStringLiteral("dotted"), QStringLiteral("dashed")};

// These settings are names in the appearance but numbers in a template, so a new line-style
// setting has to be added here to be converted both ways.
bool isStyle(QStringView setting)
{
    return setting == u"crosshairStyle" || setting == u"sessionBreakStyle";
}

bool isColor(QStringView setting)
{
    // The suffix test is case-sensitive and looks at the end only, so colorByPreviousClose stays a
    // plain setting. The role list catches canvas colours named without the suffix.
    return setting.endsWith(u"Color") || NativeChartAppearance::canvasColorRoles().contains(setting);
}

// Walks down one key at a time. With {"a":{"b":5}}, the path "a.b" gives 5 and "a.b.c" gives
// Undefined, since 5 is not an object. A null at the end of the path is returned as null.
QJsonValue get(const QJsonObject &content, const QString &path)
{
    const QStringList keys = path.split(u'.');
    QJsonValue value = content;
    for (const QString &key : keys) {
        if (!value.isObject())
            return QJsonValue(QJsonValue::Undefined);
        value = value.toObject().value(key);
    }
    return value;
}

// Sets the value at the dotted path, making objects along the way (a non-object there is replaced).
void set(QJsonObject &content, QStringView path, const QJsonValue &value)
{
    // Works by recursion on the first key: "a.b" on {"a":{"x":1}} gives {"a":{"x":1,"b":v}}, so
    // neighbouring entries stay.
    const qsizetype dot = path.indexOf(u'.');
    if (dot < 0) {
        // QJsonObject::insert removes the key when the value is Undefined, so writing such a value
        // clears the entry.
        content.insert(path.toString(), value);
        return;
    }
    const QString key = path.left(dot).toString();
    QJsonObject child = content.value(key).toObject();
    set(child, path.mid(dot + 1), value);
    // The child is a copy, as Qt's JSON objects are values, so it has to be put back for the
    // change to show.
    content.insert(key, child);
}

// One setting from one path value; a value the appearance refuses leaves the setting as it was.
void assign(NativeChartAppearance &working, QStringView setting, const QJsonValue &value, bool appDark)
{
    // The assignment to working is the last act of each branch, so an exception thrown while
    // reading or parsing leaves it untouched.
    try {
        if (!isColor(setting)) {
            // Plain settings take a round trip through JSON, which lets the appearance's own
            // reader judge the value together with all others. The company visibility is handed
            // over separately.
            QJsonObject object = working.toJson();
            object.insert(setting.toString(), value);
            working = NativeChartAppearance::read(object, working.companyVisibility());
        } else if (setting == u"symbolLineColor" && value.isString() && value.toString().isEmpty()) {
            // An empty string clears this colour. It is the counterpart of the empty string the
            // writer stores for an unset line colour.
            working = working.withEditedColor(setting, std::nullopt, appDark);
        } else if (value.isString()) {
            // Accepts CSS notation and hands on the colour text with its own opacity unchanged. A
            // colour value that is not a string matches no branch and is ignored.
            const NativeChartColor colour = NativeChartColor::fromCss(value.toString());
            working = working.withEditedColor(setting, colour.withOpacity(colour.opacity()), appDark);
        }
    } catch (const FormatError &) {
        // A value the appearance refuses is skipped: the setting keeps its previous value.
    }
}

QString cssOf(const QString &hex)
{
    return NativeChartColor(hex).css();
}

} // namespace

bool nativeChartHasControlCharacter(const QString &text)
{
    // Covers the range below a space, with tab and line break in it, and the delete character.
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Copies what may be kept into a new object; unknown top-level keys are lost. Gives none when the
// input is not an object, when nothing but a version remains, or when the result is too large.
std::optional<QJsonObject> nativeChartReadTemplateContent(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject source = value.toObject();
    QJsonObject content;
    const QJsonValue version = source.value(u"version");
    if (version.isDouble()) {
        const double v = version.toDouble();
        // An unusable version is left out without failing the read: 3 is kept, while 3.5, −1 and
        // "3" are not.
        if (std::isfinite(v) && v >= 0 && v <= 1000000 && v == std::floor(v))
            content.insert(QStringLiteral("version"), qint64(v));
    }
    VisualReader reader;
    bool kept = false;
    // The order counts, because the sections share one reader: a very large first section leaves
    // less of the value count for the rest.
    for (const char *name : {"chartProperties", "mainSourceProperties", "sessions"}) {
        const QString key = QString::fromLatin1(name);
        const QJsonValue section = source.value(key);
        if (!section.isObject())
            continue;
        const auto read = reader.read(section, 0, key);
        if (read && read->isObject() && !read->toObject().isEmpty()) {
            content.insert(key, *read);
            kept = true;
        }
    }
    if (const auto extension = nativeExtension(source.value(u"nativeAppearance"))) {
        content.insert(QStringLiteral("nativeAppearance"), *extension);
        kept = true;
    }
    // A version alone is not content.
    if (!kept || QJsonDocument(content).toJson(QJsonDocument::Compact).size() > kMaximumContentBytes)
        return std::nullopt;
    return content;
}

// Starts from base and changes only what the template names, so missing or refused settings keep
// their base value. Throws FormatError when no content can be kept.
NativeChartAppearance nativeChartAppearanceFromTemplate(const QJsonValue &value, bool appDark,
                                                        const NativeChartAppearance &base)
{
    const auto read = nativeChartReadTemplateContent(value);
    if (!read)
        throw FormatError(QStringLiteral("Invalid chart-settings template content."));
    const QJsonObject &content = *read;
    NativeChartAppearance working = base;
    const auto at = [&](const char *path) { return get(content, QString::fromLatin1(path)); };
    // A null counts as absent, so it does not clear a setting; for the symbol line colour only an
    // empty string does.
    const auto present = [](const QJsonValue &v) { return !v.isUndefined() && !v.isNull(); };
    // Each row works on the appearance the rows before it left behind.
    for (const PathRow &row : kPaths) {
        const QString setting = QString::fromLatin1(row.setting);
        QJsonValue v = at(row.path);
        if (!present(v))
            continue;
        if (isStyle(setting)) {
            // Only the exact numbers 0, 1 and 2 pass, which also keeps the list index in range: 1
            // becomes "dotted", while 1.5 and "1" are skipped.
            const double code = v.toDouble(-1);
            if (!v.isDouble() || (code != 0 && code != 1 && code != 2))
                continue;
            v = kLineStyles.at(int(code));
        }
        assign(working, setting, v, appDark);
    }
    const struct {
        const char *path;
        const char *setting;
    } backgrounds[] = {{"chartProperties.paneProperties.background", "background"},
                       {"chartProperties.paneProperties.backgroundGradientStartColor", "gradientTop"},
                       {"chartProperties.paneProperties.backgroundGradientEndColor", "backgroundBottom"}};
    for (const auto &b : backgrounds) {
        const QJsonValue v = at(b.path);
        if (present(v))
            assign(working, QString::fromLatin1(b.setting), v, appDark);
    }
    // A six-digit crosshair colour with its transparency beside it.
    const QJsonValue crossColor = at("chartProperties.paneProperties.crossHairProperties.color");
    const QJsonValue transparency = at("chartProperties.paneProperties.crossHairProperties.transparency");
    static const QRegularExpression sixDigits(QRegularExpression::anchoredPattern(QStringLiteral("#[0-9A-Fa-f]{6}")));
    // Runs after the table has already set the crosshair colour and replaces it. Colours in any
    // other notation are left alone, as they may carry an opacity of their own.
    if (crossColor.isString() && sixDigits.match(crossColor.toString()).hasMatch() && transparency.isDouble()
        && transparency.toDouble() >= 0 && transparency.toDouble() <= 100) {
        // Transparency is a percentage and the reverse of opacity: 25 gives an opacity of 0.75.
        const QString faded = NativeChartColor(crossColor.toString()).withOpacity(1 - transparency.toDouble() / 100);
        assign(working, u"crosshairColor", faded, appDark);
    }
    const auto mapped = [&](const char *path, const char *setting,
                            std::initializer_list<std::pair<QJsonValue, const char *>> choices) {
        // The comparison includes the type, so the string "0" does not match the number 0. A value
        // that matches no choice, or a missing one, leaves the setting as it is.
        const QJsonValue v = at(path);
        for (const auto &choice : choices) {
            if (v == choice.first) {
                assign(working, QString::fromLatin1(setting), QString::fromLatin1(choice.second), appDark);
                return;
            }
        }
    };
    const QJsonValue backgroundType = at("chartProperties.paneProperties.backgroundType");
    // Any other text leaves the gradient setting as it was instead of switching it off.
    if (backgroundType == QJsonValue(QStringLiteral("solid")) || backgroundType == QJsonValue(QStringLiteral("gradient")))
        assign(working, u"gradient", backgroundType.toString() == u"gradient", appDark);
    mapped("chartProperties.paneProperties.gridLinesMode", "grid",
           {{QStringLiteral("both"), "both"}, {QStringLiteral("horz"), "horizontal"}, {QStringLiteral("vert"), "vertical"},
            {QStringLiteral("none"), "none"}});
    // Two template values lead to "name", so a long description read here is written back as the
    // plain "description".
    mapped("mainSourceProperties.statusViewStyle.symbolTextSource", "titleFormat",
           {{QStringLiteral("ticker"), "symbol"}, {QStringLiteral("description"), "name"},
            {QStringLiteral("long-description"), "name"}, {QStringLiteral("ticker-and-description"), "symbolName"}});
    mapped("chartProperties.scalesProperties.seriesLastValueMode", "symbolValueMode",
           {{QJsonValue(0), "priceAndPercentage"}, {QJsonValue(1), "scale"}});
    // Without a result the precision of base stays.
    if (const auto precision = nativeChartPrecisionFromMinTick(at("mainSourceProperties.minTick")))
        assign(working, u"pricePrecision", *precision, appDark);
    const QJsonValue log = at("mainSourceProperties.priceAxisProperties.log");
    const QJsonValue percentage = at("mainSourceProperties.priceAxisProperties.percentage");
    const QJsonValue indexed = at("mainSourceProperties.priceAxisProperties.indexedTo100");
    // One boolean among the three is enough to decide the mode. Log goes before percentage, and
    // percentage before indexed, so log and percentage both true gives "log". If none is true the
    // mode becomes "regular"; if none is a boolean, the mode of base stays.
    if (log.isBool() || percentage.isBool() || indexed.isBool()) {
        const char *mode = log.toBool() ? "log" : percentage.toBool() ? "percentage" : indexed.toBool() ? "indexed100" : "regular";
        assign(working, u"priceScaleMode", QString::fromLatin1(mode), appDark);
    }
    mapped("mainSourceProperties.sessionId", "symbolSession",
           {{QStringLiteral("regular"), "regular"}, {QStringLiteral("extended"), "extended"}});
    // The extension last, unguarded: it restores a captured appearance exactly.
    const QJsonObject extension = content.value(u"nativeAppearance").toObject();
    if (!extension.isEmpty()) {
        // The stored keys are laid over the settings gathered so far, so a partial extension
        // overrides only what it names.
        QJsonObject appearance = working.toJson();
        const QJsonObject stored = extension.value(u"appearance").toObject();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            appearance.insert(it.key(), it.value());
        QJsonObject visibility = working.companyVisibility().toJson();
        const QJsonObject storedVisibility = extension.value(u"companyVisibility").toObject();
        for (auto it = storedVisibility.begin(); it != storedVisibility.end(); ++it)
            visibility.insert(it.key(), it.value());
        // Read directly and not through assign, so a FormatError for the merged settings reaches
        // the caller.
        working = NativeChartAppearance::read(appearance, NativeCompanyVisibility::read(visibility));
    }
    return working;
}

// Fills the template paths from an appearance, keeping entries of the existing content that it
// does not write itself. Existing content that cannot be read is ignored, and the template starts
// empty.
QJsonObject nativeChartTemplateContentForAppearance(const NativeChartAppearance &appearance, bool appDark,
                                                    const std::optional<QJsonValue> &existing)
{
    QJsonObject content;
    if (existing) {
        if (const auto read = nativeChartReadTemplateContent(*existing))
            content = *read;
    }
    QJsonObject json = appearance.toJson();
    // The canvas colours are replaced by the ones in effect for appDark, so the template paths
    // hold concrete colours.
    for (const QString &role : NativeChartAppearance::canvasColorRoles())
        json.insert(role, appearance.resolvedColor(role, appDark));
    // An existing version number is kept as it is.
    if (!content.contains(u"version"))
        content.insert(QStringLiteral("version"), 3);
    const bool v1 = appearance.appearanceVersion() == 1;
    for (const PathRow &row : kPaths) {
        const QString setting = QString::fromLatin1(row.setting);
        const QString path = QString::fromLatin1(row.path);
        QJsonValue value = json.value(setting);
        if (isStyle(setting)) {
            // The reverse of the lookup on reading: "dashed" becomes 2.
            value = int(kLineStyles.indexOf(value.toString()));
        } else if (isColor(setting)) {
            // When wicks follow the bodies, the stored wick colours are not the ones in use, so
            // the body colours are written in their place.
            if (appearance.matchWicks() && setting == u"bullWickColor")
                value = json.value(u"bullColor");
            else if (appearance.matchWicks() && setting == u"bearWickColor")
                value = json.value(u"bearColor");
            if (setting == u"symbolLineColor" && !value.isString()) {
                // An unset line colour is written as the text colour at 55 % of its opacity for
                // appearance version 1, so 0.8 becomes 0.44. Other versions write an empty string,
                // which reads back as unset.
                if (v1) {
                    const NativeChartColor text(json.value(u"textColor").toString());
                    value = cssOf(text.withOpacity(text.opacity() * 0.55));
                } else {
                    value = QString();
                }
            } else if (setting == u"horizontalGridColor" || setting == u"verticalGridColor") {
                // The template has no separate grid opacity, so it is multiplied in: a colour at
                // 0.5 with a grid opacity of 0.4 is written at 0.2. Only the extension still holds
                // the two factors apart.
                const NativeChartColor grid(value.toString());
                value = cssOf(grid.withOpacity(grid.opacity() * appearance.gridOpacity()));
            } else {
                value = cssOf(value.toString());
            }
        }
        set(content, path, value);
    }
    const auto write = [&](const char *path, const QJsonValue &value) { set(content, QString::fromLatin1(path), value); };
    // Replaces any style in the existing content; reading a template does not look at this entry.
    write("mainSourceProperties.style", 1);
    // The opacity is already part of the colour written above. A transparency left from existing
    // content would be applied on top of a six-digit colour on the next read.
    write("chartProperties.paneProperties.crossHairProperties.transparency", 0);
    write("mainSourceProperties.minTick", nativeChartPrecisionMinTick(appearance.pricePrecision()));
    const QString title = appearance.titleFormat();
    write("mainSourceProperties.statusViewStyle.symbolTextSource",
          title == u"name" ? QStringLiteral("description") : title == u"symbol" ? QStringLiteral("ticker")
                                                                                : QStringLiteral("ticker-and-description"));
    write("mainSourceProperties.sessionId", appearance.symbolSession());
    // Anything other than "scale" is written as 0, which reads back as "priceAndPercentage".
    write("chartProperties.scalesProperties.seriesLastValueMode", appearance.symbolValueMode() == u"scale" ? 1 : 0);
    const QString grid = appearance.grid();
    // "both" and "none" are spelled alike on the two sides and pass through unchanged.
    write("chartProperties.paneProperties.gridLinesMode",
          grid == u"horizontal" ? QStringLiteral("horz") : grid == u"vertical" ? QStringLiteral("vert") : grid);
    // In appearance version 1 the gradient flag counts only with the custom theme; with other
    // themes the background is written as solid. The gradient colours are written below in either
    // case.
    const bool gradient = appearance.gradient() && (!v1 || appearance.theme() == u"custom");
    write("chartProperties.paneProperties.backgroundType", gradient ? QStringLiteral("gradient") : QStringLiteral("solid"));
    write("chartProperties.paneProperties.background", cssOf(json.value(u"background").toString()));
    write("chartProperties.paneProperties.backgroundGradientStartColor", cssOf(json.value(u"gradientTop").toString()));
    write("chartProperties.paneProperties.backgroundGradientEndColor", cssOf(json.value(u"backgroundBottom").toString()));
    write("chartProperties.paneProperties.axisProperties.alignLabels", appearance.noOverlappingLabels());
    const QString mode = appearance.priceScaleMode();
    // All three flags are written, the false ones too. With a log flag left true from existing
    // content, a percentage scale would read back as log, because log is asked first.
    for (const auto &[key, name] : {std::pair{"log", u"log"}, std::pair{"percentage", u"percentage"},
                                    std::pair{"indexedTo100", u"indexed100"}}) {
        const bool on = mode == QStringView(name);
        const QString axisKey = QString::fromLatin1(key);
        set(content, QString(QStringLiteral("mainSourceProperties.priceAxisProperties.") + axisKey), on);
        set(content, QString(QStringLiteral("chartProperties.paneProperties.axisProperties.") + axisKey), on);
    }
    write("chartProperties.paneProperties.axisProperties.isInverted", appearance.invertScale());
    // Replaces an earlier extension as a whole, so it describes this appearance only.
    content.insert(QStringLiteral("nativeAppearance"), nativeChartTemplateExtension(appearance));
    // The finished content passes the same reader as incoming templates, which applies the byte
    // limit to the existing entries, the new paths and the extension together.
    const auto captured = nativeChartReadTemplateContent(content);
    if (!captured)
        throw FormatError(QStringLiteral("This chart look is too large to keep as a template."));
    return *captured;
}

// Holds the complete appearance, including what the template paths cannot express. The version has
// to stay the one nativeExtension asks for, or the extension would be dropped on reading.
QJsonObject nativeChartTemplateExtension(const NativeChartAppearance &appearance)
{
    return QJsonObject{{QStringLiteral("version"), 1},
                       {QStringLiteral("appearance"), appearance.toJson()},
                       {QStringLiteral("companyVisibility"), appearance.companyVisibility().toJson()}};
}

} // namespace dez
