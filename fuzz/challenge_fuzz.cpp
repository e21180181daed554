// The messages the security challenge page posts to the program: the input is one message, read
// both as the JSON value the page posted and as the text the web view hands over. A token is
// taken only from a "dez-captcha" message, exactly as the page wrote it.
#include "fuzz/fuzz_input.h"
#include "kelvaro_dez_next/signin/security_challenge.h"

#include <QJsonDocument>

using namespace dez;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > fuzz::kMaxInput)
        return 0;
    // The web view hands the message over as text, so bytes that are no UTF-8 arrive replaced.
    const QString text = QString::fromUtf8(fuzz::bytes(data, size));
    const auto fromText = challengeToken(QJsonValue(text));
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        fuzz::expect(!fromText, "a token taken from a message that is no JSON object");
        return 0;
    }
    const QJsonObject message = document.object();
    const auto fromValue = challengeToken(message);
    fuzz::expect(fromText == fromValue, "the text and the value of one message gave other tokens");
    if (fromValue)
        fuzz::expect(message.value(QStringLiteral("type")) == QJsonValue(QStringLiteral("dez-captcha"))
                         && message.value(QStringLiteral("token")) == QJsonValue(*fromValue),
                     "a token taken from another message than the challenge's");
    return 0;
}
