/*
 * Draws random request ids and keeps the latest one per scope, to hand it out again while the
 * sameness is unchanged.
 */
#include "kelvaro_workspace/core/base/request_id.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QUuid>

namespace dez {

QString controlRequestId()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char *>(words), 16);
    // Sets the version digit to 4, and the next line the variant bits, so that digit is 8, 9, a or
    // b.
    bytes[6] = char((uchar(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((uchar(bytes[8]) & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces);
}

QString ResendIds::idFor(const QString &scope, const QByteArray &sameness)
{
    const auto it = m_sent.constFind(scope);
    if (it != m_sent.constEnd() && it->sameness == sameness)
        return it->id;
    const QString id = controlRequestId();
    m_sent.insert(scope, Sent{sameness, id});
    return id;
}

} // namespace dez
