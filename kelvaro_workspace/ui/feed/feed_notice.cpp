/*
 * Shows one sentence in the loss tone and has each new one that is not empty announced, while
 * setting the same sentence again does nothing.
 */
#include "kelvaro_workspace/ui/feed/feed_notice.h"

#include "kelvaro_workspace/ui/feed/feed_roles.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_spinner.h"

#include <QHBoxLayout>

namespace dez {

FeedNotice::FeedNotice(const QString &text, QWidget *parent)
    : QWidget(parent)
    , m_text(new DezText(QString(), TextStyle{13, 600}, this))
{
    setObjectName(QStringLiteral("feed-notice"));
    setFeedTone(m_text, FeedTone::loss);
    m_text->setObjectName(QStringLiteral("feed-notice-text"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(m_text, 1);
    // The label was made empty, so a first sentence counts as new here and is announced like a
    // later one.
    setText(text);
}

QString FeedNotice::text() const
{
    return m_text->text();
}

void FeedNotice::setText(const QString &text)
{
    if (text == m_text->text())
        return;
    m_text->setText(text);
    setAccessibleName(text);
    if (!text.isEmpty())
        kitAnnounce(this); // a live region: the new sentence is read out without the member moving to it
}

} // namespace dez

#include "moc_feed_notice.cpp"
