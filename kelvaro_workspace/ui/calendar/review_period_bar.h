#pragma once

#include "kelvaro_workspace/core/store/review_windows.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace dez {

// The label a review window shows: "Today", "Week", "Month", "Year".
QString reviewPeriodLabel(ReviewPeriod period);

// Four buttons to choose the review window of a page. It shows the choice it is given and
// reports every press, also of the chosen button; the page keeps the choice.
class ReviewPeriodBar : public QWidget {
    Q_OBJECT
public:
    ReviewPeriodBar(ReviewPeriod period, std::function<void(ReviewPeriod)> onChanged, bool compact,
                    QWidget *parent = nullptr);

    ReviewPeriod period() const { return m_period; }
    void setPeriod(ReviewPeriod period);
    // In the order today, week, month, year.
    const QList<QPushButton *> &buttons() const { return m_buttons; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPushButton *button(ReviewPeriod period);
    void restyle();

    ReviewPeriod m_period;
    std::function<void(ReviewPeriod)> m_onChanged;
    bool m_compact;
    QList<QPushButton *> m_buttons;
};

} // namespace dez
