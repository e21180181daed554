#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace dez {

class DezText;
class FundPill;

// A titled box: on the desktop a bordered box with a divider under the heading, on the phone a FundCard.
class FundSection : public QWidget {
    Q_OBJECT
public:
    FundSection(const QString &title, QWidget *child, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    bool boxed() const { return m_boxed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_boxed;
    QWidget *m_divider = nullptr;
};

struct FundRowOptions {
    QWidget *thumbnail = nullptr;
    FundPill *pill = nullptr;
    std::optional<QColor> titleColour;
    std::function<void()> onTap;
};

// A list row: optional thumbnail, a bold title over a muted subtitle, an optional pill at the end.
class FundRow : public QWidget {
    Q_OBJECT
public:
    FundRow(const QString &title, const QString &subtitle, FundRowOptions options = {}, QWidget *parent = nullptr);
    bool tappable() const { return bool(m_onTap); }
    DezText *titleText() const { return m_title; }
    DezText *subtitleText() const { return m_subtitle; }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<void()> m_onTap;
    DezText *m_title;
    DezText *m_subtitle;
    bool m_hover = false;
};

// "Show all 5 payouts".
class FundShowAll : public QPushButton {
    Q_OBJECT
public:
    FundShowAll(int count, const QString &noun, std::function<void()> onPressed, QWidget *parent = nullptr);
};

// A label over a large figure.
class FlatFigure : public QWidget {
    Q_OBJECT
public:
    FlatFigure(const QString &label, const QString &value, QWidget *parent = nullptr);
    DezText *valueText() const { return m_value; }

private:
    DezText *m_value;
};

// The circular icon button of the page frame.
class RoundButton : public QAbstractButton {
    Q_OBJECT
public:
    RoundButton(const QString &tooltip, char32_t icon, std::function<void()> onTap, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(42, 42); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    char32_t m_icon;
};

// The grid of the dark hero: the colour with faint white lines every 46 px.
void paintHeroGrid(QPainter &painter, QSizeF size, QColor colour);

// The dashed outline of an empty picture: 3 px dashes 3 px apart along a rounded rectangle set
// half a pixel inside the area.
void paintDashedFrame(QPainter &painter, QSizeF size, QColor colour, double radius);

// The dark panel at the top of the fund's screens; grey once the contract has ended.
class FundHero : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 26;
    FundHero(QWidget *child, bool ended, QWidget *parent = nullptr);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool m_ended;
};

} // namespace dez
