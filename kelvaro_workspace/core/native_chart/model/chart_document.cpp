/*
 * Holds one chart's layout as a checked value and turns it into JSON text and back. Building from
 * parts, withDrawings and decode all end in the private constructor, where the study, identity,
 * count and duplicate-id checks run. Each study is held in two halves, a QJsonObject for its
 * values and a JsonKeyOrder for the order of its keys, in two lists matched by index. encode joins
 * the halves again, while decode fills them from the parsed map and from the raw bytes.
 */
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace dez {

namespace {
constexpr int kMaxStudyDepth = 24;
// Applies to each object or array by itself, not to a study's total.
constexpr qsizetype kMaxStudyEntries = 1000;

// Walks a study depth first; the caller passes 0 for the study object itself. In {"inputs":[5]}
// the array is at depth 1 and the 5 at depth 2. A value at depth 24 passes and one at 25 is
// refused before its type is looked at, which also bounds the recursion.
void checkStudyValue(const QJsonValue &value, int depth)
{
    if (depth > kMaxStudyDepth)
        throw NativeChartArgumentError(QStringLiteral("Chart settings nesting exceeds bound"));
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() > kMaxStudyEntries)
            throw NativeChartArgumentError(QStringLiteral("Chart settings exceed bound"));
        for (auto it = object.begin(); it != object.end(); ++it)
            checkStudyValue(it.value(), depth + 1);
        return;
    }
    case QJsonValue::Array: {
        const QJsonArray list = value.toArray();
        if (list.size() > kMaxStudyEntries)
            throw NativeChartArgumentError(QStringLiteral("Chart settings exceed bound"));
        for (const QJsonValue &item : list)
            checkStudyValue(item, depth + 1);
        return;
    }
    case QJsonValue::Null:
    case QJsonValue::Bool:
    case QJsonValue::String:
        return;
    // JSON has no form for NaN or infinity, so these fall out to the throw below, as an Undefined
    // value does through the default case.
    case QJsonValue::Double:
        if (std::isfinite(value.toDouble()))
            return;
        break;
    default:
        break;
    }
    throw NativeChartArgumentError(QStringLiteral("Chart settings must be finite JSON values"));
}

// Returned rather than thrown, so that each caller writes the throw itself and all the refusals in
// decode share one sentence.
FormatError foreignLayout()
{
    return FormatError(QStringLiteral("Native chart owner or schema differs"));
}

// A study value with its keys, and those of the objects inside it, in the order it was written.
NativeJsonObject orderedStudy(const QJsonObject &object, const JsonKeyOrder &order)
{
    NativeJsonObject out;
    for (const QString &key : order.ordered(object)) {
        const QJsonValue value = object.value(key);
        // The path starts from an empty parent because the order handed down is already relative
        // to this object.
        const JsonKeyOrder below = order.under(JsonNumberTokens::child(QString(), key));
        if (value.isObject()) {
            out.add(key, orderedStudy(value.toObject(), below));
            continue;
        }
        const QJsonArray list = value.toArray();
        // toArray gives an empty list for a value that is no array, and all_of is true of an empty
        // list, so both cases are ruled out first. Only a non-empty array made up of objects is
        // rebuilt item by item; other values are added whole.
        const bool objects = value.isArray() && !list.isEmpty()
            && std::all_of(list.begin(), list.end(), [](const QJsonValue &item) { return item.isObject(); });
        if (!objects || below.isEmpty()) {
            out.add(key, value);
            continue;
        }
        QList<NativeJsonObject> items;
        for (qsizetype i = 0; i < list.size(); ++i)
            items.append(orderedStudy(list.at(i).toObject(), below.under(JsonNumberTokens::child(QString(), i))));
        out.add(key, items);
    }
    return out;
}
} // namespace

// Appends to both lists in the same pass, which keeps values[i] and orders[i] about the same
// study.
NativeChartDocument::Studies NativeChartDocument::studiesOf(const QList<OrderedJson> &studies)
{
    Studies out;
    for (const OrderedJson &study : studies) {
        out.values.append(study.object());
        out.orders.append(JsonKeyOrder::read(study.compactJson()));
    }
    return out;
}

NativeChartDocument::NativeChartDocument(QString owner, QString account, QString symbol, QString timeframe,
                                         QList<NativeDrawing> drawings, QList<OrderedJson> studies,
                                         NativeChartAppearance appearance, NativeDrawingPalette drawingPalette,
                                         bool marketDrawings)
    : NativeChartDocument(studiesOf(studies), std::move(owner), std::move(account), std::move(symbol),
                          std::move(timeframe), std::move(drawings), std::move(appearance), std::move(drawingPalette),
                          marketDrawings)
{
}

// The parameters have been moved into the members by the time the body runs, so the checks must
// read the members.
NativeChartDocument::NativeChartDocument(Studies studies, QString owner, QString account, QString symbol,
                                         QString timeframe, QList<NativeDrawing> drawings,
                                         NativeChartAppearance appearance, NativeDrawingPalette drawingPalette,
                                         bool marketDrawings)
    : m_owner(std::move(owner))
    , m_account(std::move(account))
    , m_symbol(std::move(symbol))
    , m_timeframe(std::move(timeframe))
    , m_drawings(std::move(drawings))
    , m_studies(std::move(studies.values))
    , m_studyOrders(std::move(studies.orders))
    , m_appearance(std::move(appearance))
    , m_drawingPalette(std::move(drawingPalette))
    , m_marketDrawings(marketDrawings)
{
    // Studies are checked before anything else: a layout with both a bad study and an empty owner
    // reports the study.
    for (const QJsonObject &study : std::as_const(m_studies))
        checkStudyValue(study, 0);
    bool valid = isNativeChartIdentityText(m_owner) && isNativeChartIdentityText(m_account)
        && isNativeChartIdentityText(m_symbol) && isNativeChartIdentityText(m_timeframe)
        && m_drawings.size() <= kMaxDrawings && m_studies.size() <= kMaxStudies;
    // Ids are compared only once the counts are known to be within bounds. A repeated id leaves
    // the set smaller than the list: two drawings that share one id give 1 against 2.
    if (valid) {
        QSet<QString> ids;
        ids.reserve(m_drawings.size());
        for (const NativeDrawing &drawing : std::as_const(m_drawings))
            ids.insert(drawing.id());
        valid = ids.size() == m_drawings.size();
    }
    if (!valid)
        throw NativeChartArgumentError(QStringLiteral("Invalid owner-scoped bounded chart layout"));
}

NativeChartDocument NativeChartDocument::withDrawings(QList<NativeDrawing> drawings) const
{
    // Passes the stored key orders on unchanged, so replacing the drawings cannot reorder a study.
    // The new list goes through the same count and id checks and can be refused.
    return NativeChartDocument(Studies{m_studies, m_studyOrders}, m_owner, m_account, m_symbol, m_timeframe,
                               std::move(drawings), m_appearance, m_drawingPalette, m_marketDrawings);
}

QString NativeChartDocument::encode() const
{
    QList<NativeJsonObject> drawings;
    drawings.reserve(m_drawings.size());
    for (const NativeDrawing &drawing : m_drawings)
        drawings.append(drawing.toJson());
    QList<NativeJsonObject> studies;
    studies.reserve(m_studies.size());
    for (qsizetype i = 0; i < m_studies.size(); ++i)
        studies.append(orderedStudy(m_studies[i], m_studyOrders.value(i)));
    NativeJsonObject out;
    // The order of these calls is the order of the keys in the text, so moving one changes the
    // output for the same layout. The company visibility lives inside the appearance but is
    // written as a key of its own, and decode joins the two again.
    out.add(QStringLiteral("schema"), 1)
        .add(QStringLiteral("owner"), m_owner)
        .add(QStringLiteral("account"), m_account)
        .add(QStringLiteral("symbol"), m_symbol)
        .add(QStringLiteral("timeframe"), m_timeframe)
        .add(QStringLiteral("drawings"), drawings)
        .add(QStringLiteral("studies"), studies)
        .add(QStringLiteral("appearance"),
             NativeJsonObject::ordered(m_appearance.toJson(), NativeChartAppearance::jsonKeys()))
        .add(QStringLiteral("companyVisibility"),
             NativeJsonObject::ordered(m_appearance.companyVisibility().toJson(), NativeCompanyVisibility::jsonKeys()))
        .add(QStringLiteral("drawingPalette"), m_drawingPalette.toJson());
    // Written only when true; decode reads a missing key as false.
    if (m_marketDrawings)
        out.add(QStringLiteral("marketDrawings"), true);
    return out.toText();
}

// Takes the account before the owner, the reverse of the constructor. All are strings, so a
// swapped pair still compiles.
NativeChartDocument NativeChartDocument::decode(const QString &text, const QString &account, const QString &owner,
                                                const QString &symbol, const QString &timeframe)
{
    const QByteArray utf8 = text.toUtf8();
    // The bound counts UTF-8 bytes, not characters, and is applied before parsing. Exactly 2000000
    // bytes still pass.
    if (utf8.size() > kMaxEncodedBytes)
        throw FormatError(QStringLiteral("Native layout exceeds storage bound"));
    const std::optional<QJsonValue> decoded = api::decodeJson(utf8);
    if (!decoded)
        throw FormatError(QStringLiteral("Native layout is not valid JSON"));
    if (!decoded->isObject())
        throw foreignLayout();
    const QJsonObject map = decoded->toObject();
    // Runs before any drawing or study is read, so a text for another chart is refused as foreign
    // even if its contents are broken too.
    if (!sameJson(map.value(u"schema"), 1) || !sameJson(map.value(u"owner"), owner)
        || !sameJson(map.value(u"account"), account) || !map.value(u"drawings").isArray()
        || !map.value(u"studies").isArray() || !sameJson(map.value(u"symbol"), symbol)
        || !sameJson(map.value(u"timeframe"), timeframe))
        throw foreignLayout();

    QList<NativeDrawing> drawings;
    const QJsonArray storedDrawings = map.value(u"drawings").toArray();
    drawings.reserve(storedDrawings.size());
    for (const QJsonValue &item : storedDrawings)
        drawings.append(NativeDrawing::read(item));
    // Each study is copied with its keys in the order the text wrote them.
    const JsonKeyOrder written = JsonKeyOrder::read(utf8).under(QStringLiteral("/studies"));
    Studies studies;
    const QJsonArray storedStudies = map.value(u"studies").toArray();
    for (qsizetype i = 0; i < storedStudies.size(); ++i) {
        if (!storedStudies.at(i).isObject())
            throw foreignLayout();
        studies.values.append(storedStudies.at(i).toObject());
        studies.orders.append(written.under(JsonNumberTokens::child(QString(), i)));
    }
    const NativeChartAppearance appearance = NativeChartAppearance::read(
        map.value(u"appearance"), NativeCompanyVisibility::read(map.value(u"companyVisibility")));
    const NativeDrawingPalette palette = NativeDrawingPalette::read(map.value(u"drawingPalette"));
    const QJsonValue marked = map.value(u"marketDrawings");
    // A "marketDrawings" that is not a boolean, such as the string "true", counts as false instead
    // of failing. The constructor then applies its bounds to what was read.
    return NativeChartDocument(std::move(studies), owner, account, symbol, timeframe, std::move(drawings), appearance,
                               palette, marked.isBool() && marked.toBool());
}

} // namespace dez
