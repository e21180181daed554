#pragma once

#include <QJsonObject>
#include <QString>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezText;

// The "Broker adjustments" card of a history answer: credits, corrections and broker charges,
// fifty to a page, newest first. Shows nothing without the "adjustments" key, or for an empty
// complete list.
class HistoryAdjustments : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    HistoryAdjustments(QJsonObject history, QString currency, QString resetKey, QWidget *parent = nullptr);
    // Takes back the page of an earlier card of the same key.
    void setPage(int page);

    bool shown() const { return m_shown; }
    const QString &resetKey() const { return m_resetKey; }
    int page() const { return m_page; }
    int shownPage() const;
    int pages() const;
    // The rows of the shown page: kind, "day · #ticket", amount.
    QStringList rows() const { return m_rows; }
    QString pagerText() const;
    bool incompleteNoticeShown() const { return m_incomplete; }
    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }

Q_SIGNALS:
    void pageChosen(int page);

private:
    void rebuild();

    QJsonObject m_history;
    QString m_currency;
    QString m_resetKey;
    int m_page = 0;
    bool m_shown = false;
    bool m_incomplete = false;
    QStringList m_rows;
    QString m_pager;
    QVBoxLayout *m_column;
    QWidget *m_content = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
};

} // namespace dez
