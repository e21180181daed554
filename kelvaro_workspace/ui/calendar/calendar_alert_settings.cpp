/*
 * Shows the calendar's news alert choices, with one switch for each entry of a fixed table. The
 * panel is rebuilt as a whole whenever the member's activity reports a change, so its widgets keep
 * no state and show what the activity holds at that moment. A click on a switch is undone at once
 * and passed to the activity as a request; the confirmed value arrives with the next rebuild. The
 * owner supplies two callbacks, one telling whether the panel is still current and one closing it.
 */
#include "kelvaro_workspace/ui/calendar/calendar_alert_settings.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/social/member_activity.h"
#include "kelvaro_workspace/ui/calendar/calendar_icons.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/dez_theme.h"
#include "kelvaro_workspace/ui/kit/glass_card.h"
#include "kelvaro_workspace/ui/kit/kit_boxes.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QAccessible>
#include <algorithm>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace dez {

namespace {
// Created without a parent; the layout it is added to gives it one. Without a name the object name
// stays empty.
DezText *text(const QString &value, TextRole role, bool muted = false, const char *name = nullptr)
{
    auto *t = new DezText(value, role);
    t->setMuted(muted);
    if (name)
        t->setObjectName(QLatin1String(name));
    return t;
}

DezIcon *icon(char32_t glyph, QColor colour, double size = 20)
{
    auto *i = new DezIcon(glyph, size, IconFont::material);
    i->setColour(colour);
    return i;
}
} // namespace

// Built on the first call and kept for the life of the program, so the reference stays valid. The
// category is both the preference's key and the end of the switch's object name, as in
// "calendar-alert-news_analysis"; changing it would lose the member's stored choice.
const QList<CalendarAlertSettings::Alert> &CalendarAlertSettings::alerts()
{
    static const QList<Alert> table{
        {QStringLiteral("news_reminders"), QStringLiteral("15-minute news reminders"),
         QStringLiteral("Before medium and high-impact USD releases."), calendar_icon::release},
        {QStringLiteral("news_analysis"), QStringLiteral("AI analysis ready"),
         QStringLiteral("When the detailed XAUUSD breakdown is saved."), calendar_icon::analysis},
    };
    return table;
}

// The activity may be null: the switches then read as on and cannot be used. Either callback may
// be empty too, and without isCurrent the panel counts as not current.
CalendarAlertSettings::CalendarAlertSettings(MemberActivity *activity, bool alertsEnabled, std::function<bool()> isCurrent,
                                             std::function<void()> onClose, QWidget *parent)
    : QWidget(parent)
    , m_activity(activity)
    , m_alertsEnabled(alertsEnabled)
    , m_isCurrent(std::move(isCurrent))
    , m_onClose(std::move(onClose))
    , m_column(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("calendar-alert-settings"));
    m_column->setContentsMargins(0, 0, 0, 0);
    if (m_activity)
        connect(m_activity, &MemberActivity::changed, this, &CalendarAlertSettings::build);
    // The signal reports later changes only, so the first body is built here.
    build();
}

void CalendarAlertSettings::build()
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QWidget *content = _content();
    scroll->setWidget(content);
    const QScreen *screen = this->screen();
    // A screen with 1000 available pixels allows 850; without a screen the limit is 720.
    const int most = screen ? int(screen->availableGeometry().height() * 0.85) : 720;
    scroll->setMaximumHeight(most);
    // The minimum follows the content up to that limit. With a limit of 850, content of 600 gets
    // at least 600, while content of 1200 gets exactly 850 and scrolls.
    scroll->setMinimumHeight(std::min(most, content->sizeHint().height()));
    if (m_body) {
        m_column->removeWidget(m_body);
        // Deletion waits for the event loop, because the change may arrive while a click on a
        // switch in the old body is still being handled, and that switch must outlive its handler.
        m_body->deleteLater();
    }
    m_body = scroll;
    m_column->addWidget(scroll);
}

QWidget *CalendarAlertSettings::_content()
{
    // The theme is looked up from this widget, as the new body has no parent yet.
    const DezTheme &theme = dezThemeOf(this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(icon(calendar_icon::alert, theme.primary(), 24), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(text(QStringLiteral("News alerts"), TextRole::titleLarge));
    titles->addWidget(text(QStringLiteral("Choose what reaches you."), TextRole::bodySmall, true));
    header->addLayout(titles, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("calendar-alerts-close"));
    close->setAutoRaise(true);
    close->setIcon(glyphIcon(calendar_icon::close, 20, theme.textColour(), IconFont::material));
    close->setToolTip(QStringLiteral("Close news alert settings"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    header->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(header);

    column->addWidget(text(introduction(), TextRole::bodyMedium, false, "calendar-alerts-introduction"));

    auto *switches = new QWidget;
    auto *rows = new QVBoxLayout(switches);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    const bool current = m_isCurrent && m_isCurrent();
    // Switches are locked while a choice is being saved, so a second one cannot be made before the
    // first is settled.
    const bool enabled = m_activity && !m_activity->preferencesSaving() && current;
    bool first = true;
    for (const Alert &alert : alerts()) {
        if (!first) {
            rows->addWidget(new KitDivider);
        }
        first = false;
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        auto *glyph = icon(alert.icon, argb(tone::accentBlue));
        glyph->setColour(argb(tone::accentBlue), true);
        row->addWidget(glyph, 0, Qt::AlignTop);
        auto *words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(text(alert.title, TextRole::titleSmall));
        words->addWidget(text(alert.description, TextRole::bodySmall, true));
        row->addLayout(words, 1);
        auto *toggle = new QCheckBox;
        toggle->setObjectName(QStringLiteral("calendar-alert-") + alert.category);
        toggle->setAccessibleName(alert.title);
        // No activity, or no preference yet, reads as on: both alerts are on by default.
        toggle->setChecked(!m_activity || m_activity->preferences().value(alert.category, true));
        toggle->setEnabled(enabled);
        const QString category = alert.category;
        // clicked reports user clicks only, so setChecked(), here and while building, sends
        // nothing. The argument is the state after the click: a switch that was on gives false, is
        // set back to on, and the activity is asked for false.
        connect(toggle, &QCheckBox::clicked, this, [this, toggle, category](bool on) {
            // The switch shows the activity's value; it moves once the activity confirms.
            toggle->setChecked(!on);
            // Asked again at the click, since the panel can stop being current without a rebuild
            // that would disable the switches.
            if (m_activity && m_isCurrent && m_isCurrent())
                startDetached(m_activity->setNotificationPreference(category, on));
        });
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        rows->addLayout(row);
    }
    auto *card = new GlassCard(switches);
    card->setObjectName(QStringLiteral("calendar-alert-switches"));
    column->addWidget(card);

    auto *statusLine = text(status(), TextRole::bodySmall, true, "calendar-alerts-status");
    statusLine->setAccessibleName(status());
    statusLine->setVisible(!status().isEmpty());
    column->addWidget(statusLine);
    // An empty status is not announced, and neither is anything when no assistive tool is active.
    if (!status().isEmpty() && QAccessible::isActive()) {
        QAccessibleEvent announce(statusLine, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announce);
    }

    auto *foot = new QHBoxLayout;
    foot->setSpacing(8);
    auto *noticeIcon = icon(calendar_icon::notice, theme.mutedColour(), 16);
    foot->addWidget(noticeIcon, 0, Qt::AlignTop);
    foot->addWidget(text(QStringLiteral("Uses your enabled phone or web notifications. Timing depends on source updates, "
                                        "your connection and device permissions."),
                         TextRole::bodySmall, true),
                    1);
    column->addLayout(foot);

    auto *done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("calendar-alerts-done"));
    done->setDefault(true);
    // There is nothing to save here, because each switch sends its choice when clicked. Done
    // closes the panel just as the header's button does.
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    column->addWidget(done);
    return body;
}

// Paused delivery changes this text but does not lock the switches, so choices can still be made
// for later.
QString CalendarAlertSettings::introduction() const
{
    return m_alertsEnabled
        ? QStringLiteral("Both are on by default. Turn either alert off at any time.")
        : QStringLiteral("Delivery is paused. Your two alert choices remain saved for when Calendar alerts are available.");
}

// Saving takes precedence over the activity's last message, which may belong to an earlier choice.
// An empty result hides the line.
QString CalendarAlertSettings::status() const
{
    if (!m_activity)
        return {};
    if (m_activity->preferencesSaving())
        return QStringLiteral("Saving your choice…");
    return m_activity->preferencesMessage();
}

QCheckBox *CalendarAlertSettings::alertSwitch(const QString &category) const
{
    // Searches the current body only, since a replaced one may still be waiting for deletion with
    // switches of the same names. The result is null for an unknown category, and it must not be
    // kept past the next rebuild.
    return m_body ? m_body->findChild<QCheckBox *>(QStringLiteral("calendar-alert-") + category) : nullptr;
}

} // namespace dez

#include "moc_calendar_alert_settings.cpp"
