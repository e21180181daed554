#pragma once

// A server client that answers every request at once with one JSON body and the further headers
// given: the input of an entry that reads an answer through the real server client.

#include "kelvaro_workspace/core/server/http_client.h"

#include <QDateTime>

namespace dez::fuzz {

class AnswerClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> send(HttpRequest) override
    {
        HttpResponse answer;
        answer.status = 200;
        answer.headers = {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")}};
        answer.headers += headers;
        answer.body = body;
        answer.headersAt = QDateTime::currentDateTimeUtc();
        co_return answer;
    }

    QByteArray body;
    HttpHeaders headers;
};

} // namespace dez::fuzz
