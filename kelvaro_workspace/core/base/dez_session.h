#pragma once

#include <QDateTime>
#include <QString>

namespace dez {

// The workspace's session cookie.
struct DezSession {
    QString name;
    QString value;
    QDateTime expires;

    static const QString kSecureCookieName;
    static const QString kCookieName;

    // Reads the device clock on every call.
    bool valid() const;
    QString header() const { return name + u'=' + value; }
    // The stored form: {"name", "value", "expires"} with the expiry in UTC ISO-8601 milliseconds.
    QString encode() const;

    friend bool operator==(const DezSession &, const DezSession &) = default;
};

// The UTC ISO-8601 text with milliseconds and a trailing Z.
QString isoUtcMillis(const QDateTime &time);

} // namespace dez
