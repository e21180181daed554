#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace dez::api {

// An answer body as strict UTF-8 JSON; none when it is not. Safe on any thread.
std::optional<QJsonValue> decodeJson(const QByteArray &body);

// Decodes a body, in a background worker when it is longer than workerAbove bytes so that a large
// view does not stall the screens; on the calling thread when the worker cannot be used.
QCoro::Task<std::optional<QJsonValue>> decodeAnswer(QByteArray body, qint64 workerAbove = 400000);

// What a caller reads of an answer: its value, and how its numbers and keys were written.
struct AnswerReading {
    std::optional<QJsonValue> value;
    JsonNumberTokens numberTokens;
    JsonKeyOrder keyOrder;
};
struct AnswerParts {
    bool value = true;
    bool numberTokens = false;
    bool keyOrder = false;
};

// Reads the asked parts of a body together, in a background worker when it is longer than
// workerAbove bytes, as decodeAnswer does.
QCoro::Task<AnswerReading> readAnswer(QByteArray body, qint64 workerAbove, AnswerParts parts);

// One line of the research stream as a JSON object; none when it is not one. Safe on any thread.
std::optional<QJsonObject> researchEvent(const QString &line);

} // namespace dez::api
