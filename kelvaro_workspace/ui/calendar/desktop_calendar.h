#pragma once

#include "kelvaro_workspace/core/base/performance.h"

#include <QDate>
#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QToolButton;
class QVBoxLayout;

namespace dez {

class DezStore;
class DezText;

// The cells of a month grid that starts on Sunday: leading empty cells, then the days, filled
// up to whole weeks.
struct CalendarMonthGrid {
    int leading = 0;
    int days = 0;
    int cells = 0;
    static CalendarMonthGrid of(QDate month);
};

// A day's net result: only for a complete answer whose trades of that day all have a result.
std::optional<double> calendarDayNet(const Performance &performance, const QList<Trade> &trades);

// One month of closed trades by broker day: the month's totals, the day grid, the chosen day's
// trades beside it and the month's cash movements apart from trading.
class DesktopPnlCalendar : public QWidget {
    Q_OBJECT
public:
    using OnDay = std::function<void(const QString &day)>;

    DesktopPnlCalendar(Performance performance, QDate month, OnDay onDay, QString accountId,
                       QList<QJsonObject> transactions, bool cashFlowsComplete, QWidget *parent = nullptr);

    // New inputs; another account or month forgets the chosen day, a new answer keeps it.
    void setInputs(Performance performance, QDate month, QString accountId, QList<QJsonObject> transactions,
                   bool cashFlowsComplete);
    void selectDay(const QString &day);

    // The chosen day, else the latest day with trades; none for a month without trades.
    std::optional<QString> selectedDay() const;
    // The day the member chose, if any.
    std::optional<QString> chosenDay() const { return m_selectedDay; }
    // The four summaries as shown: "Trading P&L", "Closed trades", "Winning days", "Losing days".
    QStringList summaries() const { return m_summaries; }
    // "Deposits", "Withdrawals", "Net deposits"; empty when the cash card is absent.
    QStringList cash() const { return m_cash; }
    QList<QAbstractButton *> dayCells() const;
    QAbstractButton *dayCell(const QString &day) const;
    // The net text of a day's cell; empty for a day without trades or outside the month.
    QString dayNetText(const QString &day) const;
    // How far a day's cell shows the chosen-day border (0 to 1), and its fill, as painted now.
    double dayCellSelection(const QString &day) const;
    QColor dayCellFill(const QString &day) const;
    QAbstractButton *reviewDayButton() const { return m_reviewDay; }
    QString panelDay() const;
    QString panelLine() const;
    int panelTrades() const;
    bool warningShown() const { return m_warning; }
    // How many frames of day cells were drawn in this run; days of the same look share one.
    static int dayFramesDrawn();

Q_SIGNALS:
    void dayChosen(const QString &day);

private:
    void rebuild();
    QWidget *calendarCard();
    QWidget *dayPanel();
    QWidget *cashCard();

    Performance m_performance;
    QDate m_month;
    OnDay m_onDay;
    QString m_accountId;
    QList<QJsonObject> m_transactions;
    bool m_cashFlowsComplete;
    std::optional<QString> m_selectedDay;
    // Each day's look as last painted, so that a rebuilt cell eases from it.
    QHash<QString, std::pair<QColor, double>> m_shownLooks;
    QVBoxLayout *m_column;
    QPointer<QWidget> m_content;
    QStringList m_summaries;
    QStringList m_cash;
    QAbstractButton *m_reviewDay = nullptr;
    DezText *m_panelDay = nullptr;
    DezText *m_panelLine = nullptr;
    bool m_warning = false;
};

// The month over the calendar, with the steps to the month before and after.
class DesktopCalendarMonthToolbar : public QWidget {
    Q_OBJECT
public:
    DesktopCalendarMonthToolbar(QDate month, std::function<void(QDate)> onMonth, QWidget *parent = nullptr);
    void setMonth(QDate month);
    QString monthText() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }

private:
    QDate m_month;
    std::function<void(QDate)> m_onMonth;
    DezText *m_text;
    QToolButton *m_previous;
    QToolButton *m_next;
};

// The workspace's P&L calendar page: the store's selected month with its toolbar and calendar;
// a day opens its day review.
class DesktopCalendarPage : public QWidget {
    Q_OBJECT
public:
    explicit DesktopCalendarPage(DezStore *store, QWidget *parent = nullptr);
    DesktopPnlCalendar *calendar() const { return m_calendar; }
    DesktopCalendarMonthToolbar *toolbar() const { return m_toolbar; }
    QString statusText() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<DezStore> m_store;
    DesktopCalendarMonthToolbar *m_toolbar;
    DesktopPnlCalendar *m_calendar = nullptr;
    DezText *m_status;
    QVBoxLayout *m_column;
    QString m_loadedKey;
};

} // namespace dez
