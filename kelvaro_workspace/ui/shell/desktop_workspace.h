#pragma once

#include "kelvaro_workspace/ui/kit/desktop_workspace_scope.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class KitCountBadge;
class MemberActivity;

// A glyph of one of the two icon fonts.
struct DesktopGlyph {
    char32_t code = 0;
    IconFont font = IconFont::lucide;
    friend bool operator==(const DesktopGlyph &, const DesktopGlyph &) = default;
};

// The glyph of a screen as the sidebar shows it; the jump list uses the same one.
DesktopGlyph desktopScreenGlyph(const QString &title);

// One row of the jump list: a tab of the shell (`page`) or a workspace path (`route`).
struct DesktopDestination {
    QString group;
    DesktopGlyph icon;
    std::optional<int> page;
    std::optional<QString> route;
    QString title;
};

// A member is signed in to the store and it is not the sample workspace.
bool desktopFundOffered(const DezStore *store);
// Every screen the jump list offers, in its fixed order, built afresh on every call.
QList<DesktopDestination> desktopDestinations(const DezStore *store);
// The destinations whose title and group hold every space-separated word of the query, any case.
QList<DesktopDestination> desktopJumpMatches(const QList<DesktopDestination> &all, const QString &query);

// Key combination (QKeyCombination::toCombined) to action.
using DesktopShortcuts = QMap<int, std::function<void()>>;
// Ctrl+1..8 and Meta+1..8 select tab 0 to 7.
DesktopShortcuts desktopNavigationShortcuts(std::function<void(int tab)> select);

// "HH:mm UTC+7" of the moment, and the clock's tooltip with the same moment in UTC.
QString desktopClockText(const QDateTime &now);
QString desktopClockTooltip(const QDateTime &now);

// The header's clock: redrawn every 20 seconds while it is shown.
class DesktopHeaderClock : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeaderClock(QWidget *parent = nullptr);
    QString text() const;
    bool ticking() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void tick();
    DezText *m_text;
    QTimer *m_timer;
};

// The search button of the header: opens the jump list.
class DesktopHeaderSearch : public QWidget {
    Q_OBJECT
public:
    explicit DesktopHeaderSearch(std::function<void()> onOpen, QWidget *parent = nullptr);
    void setWide(bool wide);
    bool wide() const { return m_wide; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onOpen;
    bool m_wide = true;
};

struct DesktopHeaderInputs {
    QString title;
    std::function<void()> onBack;         // no back button without it
    std::function<void()> onJump;
    std::function<void()> onOpenTerminal; // no terminal button without it
    std::function<void()> onNotifications;
    std::function<void()> onMenu;
};

// The row of the frame's 40 px top strip: brand and menu button, back, title, search, the selected
// bot's switch, clock, chat, notifications, "Open Terminal" and the caption buttons.
class DesktopWorkspaceHeader : public QWidget {
    Q_OBJECT
public:
    DesktopWorkspaceHeader(MemberActivity *activity, QWidget *botPanel, QWidget *parent = nullptr);

    void setInputs(DesktopHeaderInputs inputs);
    const DesktopHeaderInputs &inputs() const { return m_in; }

    QWidget *brand() const { return m_brand; }
    bool wordMarkShown() const { return m_wordMark; }
    QToolButton *backButton() const { return m_back; }
    DezText *title() const { return m_title; }
    DesktopHeaderSearch *search() const { return m_search; }
    DesktopHeaderClock *clock() const { return m_clock; }
    QToolButton *notifications() const { return m_bell; }
    KitCountBadge *badge() const { return m_badge; }
    QToolButton *openTerminal() const { return m_terminal; }
    QWidget *botPanel() const { return m_botHolder; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void showUnread();
    void replaceBrand(bool showName);

    DesktopHeaderInputs m_in;
    QPointer<MemberActivity> m_activity;
    QWidget *m_drag;
    QWidget *m_brand = nullptr;
    bool m_wordMark = false;
    QToolButton *m_back;
    DezText *m_title;
    DesktopHeaderSearch *m_search;
    QWidget *m_botHolder = nullptr;
    DesktopHeaderClock *m_clock;
    QToolButton *m_bell;
    KitCountBadge *m_badge;
    QToolButton *m_terminal;
};

// Tells whoever waits for the jump list that it closed; it outlives the list.
class DesktopJumpRelay : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

// The jump list over the window: a query field and the matching screens.
class DesktopJumpList : public QWidget {
    Q_OBJECT
public:
    DesktopJumpList(QWidget *window, const DezStore *store, std::function<void(const DesktopDestination &)> choose,
                    DesktopJumpRelay *relay = nullptr);
    ~DesktopJumpList() override;

    QLineEdit *field() const { return m_field; }
    QList<DesktopDestination> matches() const;
    // The highlighted row among the matches; none without matches.
    std::optional<int> highlighted() const;
    void move(int step);
    void chooseHighlighted();
    void choose(const DesktopDestination &destination);
    void dismiss();
    QString emptyText() const;

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();
    void rebuildRows();

    QPointer<const DezStore> m_store;
    std::function<void(const DesktopDestination &)> m_choose;
    QPointer<DesktopJumpRelay> m_relay;
    QWidget *m_card;
    QLineEdit *m_field;
    QWidget *m_rows;
    QVBoxLayout *m_rowLayout;
    DezText *m_empty;
    int m_selected = 0;
    bool m_closed = false;
};

// Opens the jump list over the window of `context`; ends when it closes. A route goes to
// `open(title, route)`, a tab to `select(tab)`.
QCoro::Task<> showDesktopJump(QWidget *context, std::function<void(const QString &, const QString &)> open,
                              std::function<void(int)> select, const DezStore *store);

} // namespace dez
