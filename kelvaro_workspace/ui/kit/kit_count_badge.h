#pragma once

#include <QWidget>

namespace dez {

// The one unread badge of the workspace: a red pill with rounded ends holding the count in white,
// or "99+" from 100. Its owner hides it while there is nothing to count.
class KitCountBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 kRed = 0xFFD64545;

    explicit KitCountBadge(qint64 count = 0, QWidget *parent = nullptr);

    qint64 count() const { return m_count; }
    void setCount(qint64 count);
    QString text() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count;
};

} // namespace dez
