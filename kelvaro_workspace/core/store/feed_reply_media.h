#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace dez {

// The media hosts of the outside GIF service; a setting of the build.
extern const QStringList kFeedGifMediaHosts;

// The value itself when it is an address of the GIF service's media in its normal form, else none.
// With still, the extensions of a still picture are accepted as well.
std::optional<QString> feedGifAddress(const QJsonValue &value, bool still = false);

} // namespace dez
