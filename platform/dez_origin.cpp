#include "platform/dez_origin.h"

#include <QHostAddress>

namespace dez {

const QString DezOrigin::kDefault = QStringLiteral("https://dez.kelvaro.com");
const QString DezOrigin::kSettingName = QStringLiteral("KELVARO_DEZ_ORIGIN");
const QString DezOrigin::kBadSetting = QStringLiteral(
    "KELVARO_DEZ_ORIGIN must be an https address without a path, or an http address on 127.0.0.1, localhost or [::1].");

namespace {
QString g_current = DezOrigin::kDefault;

bool loopback(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

std::optional<QString> DezOrigin::parse(const QString &text)
{
    QString trimmed = text.trimmed();
    if (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()
        || !url.path().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"https" && !(scheme == u"http" && loopback(url.host())))
        return std::nullopt;
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> DezOrigin::fromEnvironment(QString *sentence)
{
    const QByteArray raw = qgetenv(kSettingName.toUtf8().constData());
    if (raw.isEmpty())
        return kDefault;
    auto parsed = parse(QString::fromUtf8(raw));
    if (!parsed && sentence)
        *sentence = kBadSetting;
    return parsed;
}

QString DezOrigin::current()
{
    return g_current;
}

QString DezOrigin::host()
{
    return QUrl(g_current).host();
}

void DezOrigin::set(const QString &origin)
{
    g_current = origin;
}

namespace {

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme() == u"https" ? 443 : url.scheme() == u"http" ? 80 : -1);
}

} // namespace

bool DezOrigin::sameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme() == b.scheme() && !a.host().isEmpty() && a.host() == b.host() && effectivePort(a) == effectivePort(b);
}

} // namespace dez
