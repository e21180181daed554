#pragma once

// What the files of the chat controller share: the chat path and the reading of the server's
// whole numbers. Only those files include it.

#include "kelvaro_workspace/core/base/json_readers.h"

#include <QJsonValue>
#include <QString>

#include <cmath>
#include <optional>

namespace dez {

namespace {

const QString kChatPath = QStringLiteral("/api/chat");

// A limit the server gives: its whole part when it is a number that fits, else none, so that
// a missing or broken value keeps the limit in force.
inline std::optional<qint64> limit(const QJsonValue &value)
{
    const std::optional<double> n = number(value);
    if (!n || std::abs(*n) >= 9.0e18)
        return std::nullopt;
    return qint64(std::trunc(*n));
}

inline qint64 integer(const QJsonValue &value)
{
    return limit(value).value_or(0);
}

} // namespace

} // namespace dez
