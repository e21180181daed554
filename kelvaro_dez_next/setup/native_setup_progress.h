#pragma once

#include "kelvaro_dez_next/accounts/dez_account.h"

#include <QDateTime>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace dez {

// A lower-case UUID text; the version digit is not checked.
const QRegularExpression &setupUuid();

// The checked state of one account's one set-up operation on the Dez server. Strict: an answer
// that breaks any rule is refused whole with a FormatError. It never changes; it only ages.
struct NativeSetupProgress {
    static constexpr qint64 kClockWindowMs = 30000;
    static constexpr qint64 kFreshForMs = 25000;

    DezAccountRef account;
    std::optional<QString> operationId;
    QString phase = QStringLiteral("idle");
    QString code;
    qint64 verifiedAt = 0;
    qint64 validUntil = 0;
    std::optional<QString> generation;
    std::optional<QString> completedGeneration;
    bool needsPassword = false;
    bool available = true;
    QString availabilityMessage;
    QMap<QString, bool> installed; // module id -> installed
    bool ready = false;
    bool paused = false;
    bool active = false;
    QDateTime checkedAt; // device clock

    // The server works on the operation and the client only waits.
    bool following() const;
    // The answer is recent on the device clock and, when ready, its acknowledgement still holds.
    bool fresh() const;

    // Throws FormatError for any broken rule.
    static NativeSetupProgress read(const DezAccountRef &account, const QJsonObject &answer);
};

} // namespace dez
