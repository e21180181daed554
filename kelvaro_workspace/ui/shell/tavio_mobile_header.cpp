/*
 * Lays out the phone header as one row: a leading button, the title and, if asked for, a bot
 * control. Whether the leading button is Back or the app mark is settled once, in the constructor,
 * by whether onBack was given. The mark listens to the member activity and repaints itself when
 * that changes, drawing a dot while something is unread. The activity is held weakly and may end
 * before the header does.
 */
#include "kelvaro_workspace/ui/shell/tavio_mobile_header.h"

#include "kelvaro_workspace/core/base/dez_assets.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/ui/bots/bot_power_pill.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace dez {

namespace {

// The 44 px tile with the white logo on the workspace gradient; a dot while activity is unread.
class AppMark : public QAbstractButton {
public:
    AppMark(MemberActivity *activity, QWidget *parent)
        : QAbstractButton(parent)
        , m_activity(activity)
    {
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("More Dez features"));
        setAccessibleName(QStringLiteral("More Dez features"));
        QImage logo(dezAssetPath(QStringLiteral("assets/kelvaro-dez-logo.png")));
        // A logo that cannot be loaded leaves m_logo null, and the tile is then painted without
        // it.
        if (!logo.isNull()) {
            // The tint below needs an alpha channel, hence the conversion. The proportions are
            // kept: a 200 by 100 logo becomes 26 by 13.
            logo = logo.convertToFormat(QImage::Format_ARGB32_Premultiplied).scaled(26, 26, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter tint(&logo);
            // SourceIn keeps the logo's alpha and replaces its colour, so the fill turns just the
            // drawn shape white and not the square around it.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(logo.rect(), Qt::white);
        }
        m_logo = logo;
        // Without an activity there is nothing to listen to, and dotShown() stays false.
        if (activity)
            connect(activity, &MemberActivity::changed, this, qOverload<>(&QWidget::update));
    }
    bool dotShown() const { return m_activity && m_activity->unread() > 0; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), 0);
        fill.setColorAt(0, QColor::fromRgba(0xFF3687FA));
        fill.setColorAt(1, QColor::fromRgba(0xFF2154E5));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, fill);
        // Centres the logo by its real size: one of 26 by 13 lands at 9, 15.5 in the 44 px tile.
        if (!m_logo.isNull())
            painter.drawImage(QPointF((width() - m_logo.width()) / 2.0, (height() - m_logo.height()) / 2.0), m_logo);
        if (dotShown()) {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(QColor::fromRgba(0xFFE5484D));
            // On the 44 px tile the dot spans 32 to 41 across and 3 to 12 down. Its 1.5 px outline
            // adds 0.75 px around that and still fits inside.
            painter.drawEllipse(QRectF(width() - 12, 3, 9, 9));
        }
    }

private:
    QPointer<MemberActivity> m_activity;
    QImage m_logo;
};

} // namespace

TavioMobileHeader::TavioMobileHeader(TavioMobileHeaderInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_activity(inputs.activity)
    , m_back(bool(inputs.onBack))
{
    setObjectName(QStringLiteral("tavio-mobile-header"));
    // Read from the parent where there is one. The icon and title colours below are taken from it
    // once and are not followed afterwards.
    const DezTheme &theme = dezThemeOf(parent ? parent : this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    if (inputs.onBack) {
        auto *back = new QToolButton(this);
        back->setObjectName(QStringLiteral("mobile-header-back"));
        back->setFixedSize(44, 44);
        back->setIconSize(QSize(23, 23));
        back->setIcon(glyphIcon(0xE06E, 23, theme.textColour()));
        back->setToolTip(QStringLiteral("Back"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setAutoRaise(true);
        // The header is the connection's context, so the callback is no longer called once the
        // header is gone.
        connect(back, &QToolButton::clicked, this, inputs.onBack);
        m_leading = back;
    } else {
        auto *mark = new AppMark(inputs.activity, this);
        mark->setObjectName(QStringLiteral("mobile-header-mark"));
        // Without onMenu the mark is still shown, but a click on it does nothing.
        if (inputs.onMenu)
            connect(mark, &QAbstractButton::clicked, this, inputs.onMenu);
        m_leading = mark;
    }
    row->addWidget(m_leading);
    m_title = new DezText(inputs.title, TextRole::titleMedium, this);
    m_title->setObjectName(QStringLiteral("mobile-header-title"));
    m_title->setSize(17);
    m_title->setWeight(600);
    m_title->setLetterSpacing(-0.3);
    // Together with the stretch of 1 below, a long title is shortened to the width left over and
    // does not push the bot control out.
    m_title->setFit(DezText::Fit::elide);
    m_title->setColour(QColor::fromRgba(theme.dark ? 0xFFD1D4DC : 0xFF131722));
    row->addWidget(m_title, 1);
    if (inputs.showBotControl) {
        QWidget *control = inputs.botControl;
        if (!control) {
            auto *pill = new BotPowerPill(inputs.store, {}, false, this);
            if (inputs.onBots)
                pill->setOnOpen(inputs.onBots);
            control = pill;
        }
        // From here on the header owns the control and deletes it with itself, whether it came
        // from the caller or was made above.
        control->setParent(this);
        row->addWidget(control);
        m_botControl = control;
    } else if (inputs.botControl) {
        inputs.botControl->deleteLater(); // given over but not asked for here
    }
}

// With Back leading there is no mark to carry a dot, so the answer is false however much is
// unread.
bool TavioMobileHeader::dotShown() const
{
    return !m_back && m_activity && m_activity->unread() > 0;
}

} // namespace dez

#include "moc_tavio_mobile_header.cpp"
