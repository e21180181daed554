#include "platform/deep_links.h"

#include <QMetaMethod>

namespace dez {

namespace {

constexpr int kMaxKept = 16;
constexpr int kMaxLength = 8192;

} // namespace

DeepLinks &DeepLinks::instance()
{
    static DeepLinks *links = new DeepLinks;
    return *links;
}

QStringList DeepLinks::linksIn(const QStringList &arguments)
{
    QStringList links;
    for (const QString &argument : arguments) {
        const bool ours = argument.startsWith(QLatin1String("zuzovizize://"), Qt::CaseInsensitive)
            || argument.startsWith(QLatin1String("kelvarolab://"), Qt::CaseInsensitive);
        if (argument.size() <= kMaxLength && ours)
            links.append(argument);
    }
    return links;
}

void DeepLinks::deliver(const QStringList &arguments)
{
    static const QMetaMethod receivedSignal = QMetaMethod::fromSignal(&DeepLinks::received);
    for (const QString &link : linksIn(arguments)) {
        if (isSignalConnected(receivedSignal)) {
            Q_EMIT received(link);
            continue;
        }
        // Nobody listens yet; a flood of starts keeps only the newest few.
        if (m_kept.size() >= kMaxKept)
            m_kept.removeFirst();
        m_kept.append(link);
    }
}

QStringList DeepLinks::take()
{
    return std::exchange(m_kept, {});
}

} // namespace dez

#include "moc_deep_links.cpp"
