#pragma once

#include <QColor>
#include <QGradient>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace dez {

class DezText;
class RowsLayout;

// How the screens show a traded instrument.
struct MarketIdentity {
    QColor color;
    QString mark;
    QString name;
    QString pair;
    friend bool operator==(const MarketIdentity &, const MarketIdentity &) = default;
};

MarketIdentity marketIdentity(const QString &symbol);

class MarketBadge : public QWidget {
    Q_OBJECT
public:
    MarketBadge(const QString &symbol, double size, QWidget *parent = nullptr);
    MarketIdentity identity() const { return m_identity; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarketIdentity m_identity;
    double m_size;
};

class MarketLabel : public QWidget {
    Q_OBJECT
public:
    MarketLabel(const QString &symbol, bool compact = false, QWidget *parent = nullptr);
    MarketBadge *badge() const { return m_badge; }
    DezText *pairText() const { return m_pair; }
    DezText *nameText() const { return m_name; }

private:
    MarketBadge *m_badge;
    DezText *m_pair;
    DezText *m_name = nullptr;
};

// The column count of a card grid: fits the width, stays within the maximum and the card count,
// and avoids a lone card on the last row when there are more than two columns.
int studioGridColumns(double width, double minCardWidth, int maxColumns, int cards);

class StudioCardGrid : public QWidget {
    Q_OBJECT
public:
    StudioCardGrid(QList<QWidget *> cards, double minCardWidth, int maxColumns, QWidget *parent = nullptr);
    int columnsFor(double width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    QList<QWidget *> m_cards;
    double m_minCardWidth;
    int m_maxColumns;
    RowsLayout *m_layout;
};

class StudioHero : public QWidget {
    Q_OBJECT
public:
    StudioHero(const QString &title, const QString &text, const QString &eyebrow, QWidget *trailing = nullptr,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class StudioTabs : public QWidget {
    Q_OBJECT
public:
    StudioTabs(const QStringList &labels, int selectedIndex, std::function<void(int)> onSelect, QWidget *parent = nullptr);
    void setSelectedIndex(int index);
    int selectedIndex() const { return m_selected; }
    QList<QAbstractButton *> tabs() const { return m_tabs; }

private:
    QList<QAbstractButton *> m_tabs;
    int m_selected;
    std::function<void(int)> m_onSelect;
};

// The page backdrop: the child on the theme's page background.
class Aurora : public QWidget {
    Q_OBJECT
public:
    explicit Aurora(QWidget *child = nullptr, QWidget *parent = nullptr);
    QColor backgroundColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

struct BoxDecoration {
    double radius = 0;
    std::optional<QColor> border;
    QList<QColor> colours;
    QList<double> stops;  // empty: spread evenly

    QLinearGradient gradient(const QRectF &rect) const;  // top left to bottom right
    void paint(QPainter &painter, const QRectF &rect) const;
};

BoxDecoration dashboardHeroDecoration();

} // namespace dez
