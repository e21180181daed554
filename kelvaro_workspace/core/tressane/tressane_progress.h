#pragma once

#include <QJsonObject>

namespace dez {

// The Tressane progress map to keep when a new one arrives: an older revision of the same login
// and server never replaces a newer one, and a signal test that has already moved on (or ended
// filled or rejected) is not set back by an answer of the same revision. Never fails.
QJsonObject mergeTressaneProgress(const QJsonObject &stored, const QJsonObject &incoming);

} // namespace dez
