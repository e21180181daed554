#pragma once

#include "kelvaro_workspace/core/fund/fund_records.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QMenu;
class QVBoxLayout;

namespace dez {

class PrivateFundPage;

// What a night's payout was: the short form of the list, or the full form of the table.
QString fundNightWords(const FundNight &night, bool full);
// The months of the nights, newest first, each once: the first seven characters of each date.
QStringList fundNightMonths(const QList<FundNight> &nights);
// "January", or "December 2025" for a month of another year than `today`'s.
QString fundMonthLabel(const QString &month, const QString &today);

// The nightly reports of one month, with the month chooser in the heading: a list of two-line rows,
// or a table of seven columns on a desktop at least 690 px wide. The chosen month is kept by the
// page, so it survives a new read of the view.
class FundNights : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTableWidth = 690;
    FundNights(PrivateFundPage *page, const FundView &view, QWidget *parent = nullptr);

    QStringList months() const { return m_months; }
    QString shownMonth() const;
    bool showsTable() const { return m_table; }
    void choose(const QString &month);
    // The chooser's menu while it is open.
    QMenu *menu() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    QWidget *chooser();
    QWidget *listOf(const QList<FundNight> &nights) const;
    QWidget *tableOf(const QList<FundNight> &nights) const;

    QPointer<PrivateFundPage> m_page;
    FundView m_view;
    QStringList m_months;
    bool m_table = false;
    QVBoxLayout *m_layout;
    QWidget *m_section = nullptr;
    QPointer<QMenu> m_menu;
};

// The payouts to the member's bank: the first three, and all of them once asked.
class FundPayouts : public QWidget {
    Q_OBJECT
public:
    FundPayouts(PrivateFundPage *page, const QList<FundPayout> &payouts, const QString &title = {}, QWidget *parent = nullptr);
    void showAll();

private:
    void rebuild();
    QPointer<PrivateFundPage> m_page;
    QList<FundPayout> m_payouts;
    QString m_title;
    QVBoxLayout *m_layout;
    QWidget *m_section = nullptr;
};

QWidget *fundPayoutRow(PrivateFundPage *page, const FundPayout &payout);
// A transfer the member reported, with its state.
QWidget *fundDepositRow(PrivateFundPage *page, const FundDeposit &deposit, const QString &today);
// The corrections, take-outs and returns of the view; other kinds are shown nowhere.
QList<FundEntry> fundOtherEntries(const FundView &view);
// "Money in and out".
QWidget *fundEntries(const QList<FundEntry> &entries);

// What an ended contract comes to.
struct FundEndedFigures {
    qint64 investedCents = 0;
    qint64 balanceCents = 0;
    qint64 putInCents = 0;
    std::optional<FundPayout> returned;
    QList<FundPayout> others;
};
FundEndedFigures fundEndedFigures(const FundView &view);
// Why the contract ended, in one sentence.
QString fundEndReason(const FundContract &contract, qint64 investedCents);

// The screen of an ended contract, in the page's frame.
QWidget *fundEndedScreen(PrivateFundPage *page, const FundView &view, const QList<QWidget *> &notices);

} // namespace dez
