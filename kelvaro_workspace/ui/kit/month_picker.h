#pragma once

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QToolButton;

namespace dez {

class DezText;
class WorkspaceKitStore;

// The first day of the month next to a month, stepping over the year.
QDateTime steppedMonth(const QDateTime &month, int step);

// The history pages' month stepper over the store's selected month.
class MonthPicker : public QWidget {
    Q_OBJECT
public:
    explicit MonthPicker(WorkspaceKitStore *store, QWidget *parent = nullptr);
    void refresh();
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QString monthText() const;

private:
    QPointer<WorkspaceKitStore> m_store;
    DezText *m_month;
    QToolButton *m_previous;
    QToolButton *m_next;
};

} // namespace dez
