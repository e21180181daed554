#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace dez {

// The Dez server's origin, a setting shared by every part of the system.
class DezOrigin {
public:
    DezOrigin() = delete;

    static const QString kDefault;
    static const QString kSettingName;
    static const QString kBadSetting;

    // The origin text (scheme, host, port) when the text is an https origin without path,
    // or an http origin on a loopback host; else none.
    static std::optional<QString> parse(const QString &text);
    // Reads the setting from the environment; on a bad value gives none and sets the sentence.
    static std::optional<QString> fromEnvironment(QString *sentence);

    static QString current();
    static QUrl currentUrl() { return QUrl(current()); }
    static QString host();
    static void set(const QString &origin);

    // The same scheme, the same non-empty host and the same port, a missing port read as the
    // scheme's own.
    static bool sameOrigin(const QUrl &a, const QUrl &b);
};

} // namespace dez
