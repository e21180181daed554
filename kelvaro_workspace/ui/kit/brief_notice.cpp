/*
 * Floats a small panel over the bottom of its parent widget. The key doubles as the state:
 * showNotice sets it, hideNotice clears it, and text() and the resize handling go by it, not by
 * the widget's visibility. The close button and the timer both end in hideNotice, but only the
 * button emits closed().
 */
#include "kelvaro_workspace/ui/kit/brief_notice.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace dez {

namespace {
constexpr int kMargin = 24;
constexpr int kWidest = 560;
} // namespace

BriefNotice::BriefNotice(QWidget *screen)
    : QFrame(screen)
    , m_text(new QLabel(this))
    , m_close(new QToolButton(this))
{
    setObjectName(QStringLiteral("brief-notice"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#brief-notice { background: #EE1E2230; border-radius: 10px; }"
                                 "#brief-notice QLabel { color: white; }"
                                 "#brief-notice QToolButton { color: white; border: none; }"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 8, 10);
    m_text->setObjectName(QStringLiteral("brief-notice-text"));
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text, 1);
    m_close->setObjectName(QStringLiteral("brief-notice-close"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    row->addWidget(m_close, 0, Qt::AlignTop);
    connect(m_close, &QToolButton::clicked, this, [this] {
        hideNotice();
        Q_EMIT closed();
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BriefNotice::hideNotice);
    screen->installEventFilter(this);
    hide();
}

void BriefNotice::showNotice(const QString &key, const QString &text, int ms)
{
    m_key = key;
    m_text->setText(text);
    // An untimed notice may replace a timed one, whose countdown would otherwise hide the new
    // text.
    if (ms > 0)
        m_timer.start(ms);
    else
        m_timer.stop();
    place();
    show();
    raise();
}

void BriefNotice::hideNotice()
{
    m_timer.stop();
    m_key.clear();
    hide();
}

QString BriefNotice::text() const
{
    return showing() ? m_text->text() : QString();
}

bool BriefNotice::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden notice can skip the resize, since showNotice places it afresh.
    if (watched == parentWidget() && event->type() == QEvent::Resize && showing())
        place();
    return QFrame::eventFilter(watched, event);
}

void BriefNotice::place()
{
    const QWidget *screen = parentWidget();
    // A screen 400 wide gives 400 - 48 = 352; from 608 up the width stays 560.
    const int width = std::max(0, std::min(kWidest, screen->width() - 2 * kMargin));
    setFixedWidth(width);
    // Wrapped text makes the height depend on the width, so the width is fixed first.
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    move((screen->width() - width) / 2, std::max(0, screen->height() - height - kMargin));
}

} // namespace dez

#include "moc_brief_notice.cpp"
