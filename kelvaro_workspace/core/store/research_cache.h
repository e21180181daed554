#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// A failure of the device's file system while keeping research reports.
class ResearchCacheError : public Failure {
public:
    using Failure::Failure;
};

struct ResearchCacheLimits {
    qint64 mostFileBytes = 100000000;
    qint64 mostTextChars = 100000000;
    int keptReports = 4;
};

// The last few strategy research reports on the device, one JSON file per member, market and
// timeframe in "dez-research-v1" of the application-support folder, at most four kept (the
// newest by modification time). Files are written to a ".tmp" side file, flushed and moved into
// place, so a reader sees the old or the new report whole. JSON work runs in a background worker.
// Failures of the file system and of the decoder reach the caller.
class ResearchCache {
public:
    static const QString kFolder;           // "dez-research-v1"
    static const QString kTooLargeSentence; // "Research report exceeds device cache limit."

    // `supportFolder` gives the application-support folder when the cache is used.
    explicit ResearchCache(std::function<QString()> supportFolder = {}, ResearchCacheLimits limits = {});
    virtual ~ResearchCache() = default;

    // The stored record {owner, market, frame, inputs, result} of that key, or none when there is
    // none, it is too large, or it is not that member's, market's and frame's report.
    // `reals`, when given, gets the places of the result's whole reals as the file wrote them.
    virtual QCoro::Task<std::optional<QJsonObject>> read(QString owner, QString market, QString frame, std::shared_ptr<JsonNumberTokens> reals = {});
    // Keeps a report whose result has a finite "count" and an object "report"; nothing without an
    // owner. The whole numbers at `resultTokens` are written as reals, as the server wrote them.
    // Throws ResearchCacheError(kTooLargeSentence) above the size limit.
    virtual QCoro::Task<> write(QString owner, QString market, QString frame, QJsonObject inputs, QJsonObject result,
                                JsonNumberTokens resultTokens = {});
    // Removes the folder with every report.
    virtual QCoro::Task<> clear();

    // The file name without ".json": base64url of "owner:market:frame" without "=".
    static QString key(const QString &owner, const QString &market, const QString &frame);
    QString folder() const;

private:
    std::function<QString()> m_supportFolder;
    ResearchCacheLimits m_limits;
};

} // namespace dez
