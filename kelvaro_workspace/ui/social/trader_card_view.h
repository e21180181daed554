#pragma once

#include "kelvaro_workspace/core/social/trader_card.h"

#include <QColor>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>
#include <optional>

class QVBoxLayout;

namespace dez {

// "—" for none, else the amount as money with "+" before a gain.
QString traderSigned(std::optional<double> value, const QString &currency);

// One month of one trading account as a trader card: the note, the panels and the badges. In own
// mode the texts speak of "you"; published, of "they", and only the published parts are shown.
class TraderCardView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        std::optional<TraderCard> card;
        QList<TraderBadge> badges;
        std::function<void(const QString &)> onOpen;
        QString error;
        std::function<void()> onRetry;
        QWidget *sharing = nullptr;
        bool published = false;
        // The panels below the first row made after the first frame, a row per step.
        bool staged = false;
    };
    explicit TraderCardView(Inputs inputs, QWidget *parent = nullptr);

    static int columnsFor(double width);
    // The panels shown, by name, in order ("win-rate", "pnl", "activity", ...).
    QStringList panels() const;
    // The row above the panels (the note without one) and the badges, made again in place while
    // the panels stay.
    void setSharing(QWidget *sharing);
    void setBadges(const QList<TraderBadge> &badges);
    // Shows the parts made again in the shown card, when the caller's other changes are made
    // too: left to the layout's own show, a layout pass lays the card out without them first.
    void showMadeParts();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void replace(QWidget *&held, QWidget *by);
    void addLater();

    QVBoxLayout *m_column;
    QString m_note;
    bool m_published = false;
    bool m_shared = false;
    QWidget *m_top = nullptr;
    QWidget *m_badges = nullptr;
    // The panels below the first row, made after the first frame.
    QPointer<QWidget> m_grid;
    QList<std::function<QWidget *()>> m_later;
    bool m_stepDue = false;
    // Made again in the shown card, not yet shown, each with the part it replaces: the old part
    // stands until the new one shows, so that no layout pass finds the card without either.
    QList<std::pair<QPointer<QWidget>, QPointer<QWidget>>> m_made;
    bool m_madeDue = false;
};

// A thin rounded bar: a faint track and a fill over a fraction of it.
class TraderShareBar : public QWidget {
    Q_OBJECT
public:
    TraderShareBar(std::optional<double> fraction, QColor colour, QWidget *parent = nullptr);
    std::optional<double> fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<double> m_fraction;
    QColor m_colour;
};

// One day of the activity calendar.
class TraderDayCell : public QWidget {
    Q_OBJECT
public:
    TraderDayCell(const TraderDay &day, int busiest, QWidget *parent = nullptr);
    const TraderDay &day() const { return m_day; }
    QColor fill() const;
    bool today() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TraderDay m_day;
    int m_busiest;
};

} // namespace dez
