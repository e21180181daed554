#pragma once

#include <QString>

#include <optional>

namespace dez {

// Members' pictures live under this folder of the Dez server.
inline constexpr QStringView kCreatorsMediaPrefix = u"/api/creators/media/";

// The decoded path of a picture under the creators' folder that stays there: none for another
// folder, nor when the path holds "..", "//", "?", "#", a backslash or a control character, raw or
// once decoded, nor when it is encoded twice (a server that decodes again would see another path).
std::optional<QString> creatorsMediaPath(const QString &path);

} // namespace dez
