#include "kelvaro_workspace/core/native_chart/model/chart_document.h"

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/native_chart/model/chart_failures.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"
#include "kelvaro_workspace/core/native_chart/model/chart_json.h"
#include "kelvaro_workspace/core/server/dez_api_decode.h"

#include <QJsonArray>
#include <QSet>

#include <cmath>

namespace dez {

namespace {
constexpr int kMaxStudyDepth = 24;
constexpr qsizetype kMaxStudyEntries = 1000;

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
    case QJsonValue::Double:
        if (std::isfinite(value.toDouble()))
            return;
        break;
    default:
        break;
    }
    throw NativeChartArgumentError(QStringLiteral("Chart settings must be finite JSON values"));
}

FormatError foreignLayout()
{
    return FormatError(QStringLiteral("Native chart owner or schema differs"));
}
} // namespace

NativeChartDocument::NativeChartDocument(QString owner, QString account, QString symbol, QString timeframe,
                                         QList<NativeDrawing> drawings, QList<QJsonObject> studies,
                                         NativeChartAppearance appearance, NativeDrawingPalette drawingPalette,
                                         bool marketDrawings)
    : m_owner(std::move(owner))
    , m_account(std::move(account))
    , m_symbol(std::move(symbol))
    , m_timeframe(std::move(timeframe))
    , m_drawings(std::move(drawings))
    , m_studies(std::move(studies))
    , m_appearance(std::move(appearance))
    , m_drawingPalette(std::move(drawingPalette))
    , m_marketDrawings(marketDrawings)
{
    for (const QJsonObject &study : std::as_const(m_studies))
        checkStudyValue(study, 0);
    bool valid = isNativeChartIdentityText(m_owner) && isNativeChartIdentityText(m_account)
        && isNativeChartIdentityText(m_symbol) && isNativeChartIdentityText(m_timeframe)
        && m_drawings.size() <= kMaxDrawings && m_studies.size() <= kMaxStudies;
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
    return NativeChartDocument(m_owner, m_account, m_symbol, m_timeframe, std::move(drawings), m_studies,
                               m_appearance, m_drawingPalette, m_marketDrawings);
}

QString NativeChartDocument::encode() const
{
    QList<NativeJsonObject> drawings;
    drawings.reserve(m_drawings.size());
    for (const NativeDrawing &drawing : m_drawings)
        drawings.append(drawing.toJson());
    QJsonArray studies;
    for (const QJsonObject &study : m_studies)
        studies.append(study);
    NativeJsonObject out;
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
    if (m_marketDrawings)
        out.add(QStringLiteral("marketDrawings"), true);
    return out.toText();
}

NativeChartDocument NativeChartDocument::decode(const QString &text, const QString &account, const QString &owner,
                                                const QString &symbol, const QString &timeframe)
{
    const QByteArray utf8 = text.toUtf8();
    if (utf8.size() > kMaxEncodedBytes)
        throw FormatError(QStringLiteral("Native layout exceeds storage bound"));
    const std::optional<QJsonValue> decoded = api::decodeJson(utf8);
    if (!decoded)
        throw FormatError(QStringLiteral("Native layout is not valid JSON"));
    if (!decoded->isObject())
        throw foreignLayout();
    const QJsonObject map = decoded->toObject();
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
    QList<QJsonObject> studies;
    for (const QJsonValue &item : map.value(u"studies").toArray()) {
        if (!item.isObject())
            throw foreignLayout();
        studies.append(item.toObject());
    }
    const NativeChartAppearance appearance = NativeChartAppearance::read(
        map.value(u"appearance"), NativeCompanyVisibility::read(map.value(u"companyVisibility")));
    const NativeDrawingPalette palette = NativeDrawingPalette::read(map.value(u"drawingPalette"));
    const QJsonValue marked = map.value(u"marketDrawings");
    return NativeChartDocument(owner, account, symbol, timeframe, std::move(drawings), std::move(studies),
                               appearance, palette, marked.isBool() && marked.toBool());
}

} // namespace dez
