#pragma once

#include <QCoroTask>
#include <QDate>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPushButton;
class QVBoxLayout;

namespace dez {

class BriefNotice;
class DezStore;
class ResearchPageState;
class StudioTabs;

// The research page of one company strategy: "kelvaro-premium" the Darevid strategy, any other id
// the Tressane strategy. It owns the page state, starts loading the member's rules and saved
// report after its first frame, and rebuilds from the state at every change: the hero with
// "Export trades", the run card with its controls, progress and sentences, the section tabs, the
// section shown (overview, P&L calendar, trades or rule settings) and the methodology card.
// Leaving the page saves the view and aborts a running test.
class ResearchPage : public QWidget {
    Q_OBJECT
public:
    ResearchPage(DezStore *store, QString companyStrategy, QWidget *parent = nullptr);
    ~ResearchPage() override;

    ResearchPageState *state() const { return m_state; }
    QWidget *content() const { return m_content; }
    // The short notice over the page's bottom edge.
    BriefNotice *snackBar() const { return m_snack; }
    void showSnack(const QString &text, int ms = 4000);

    // Opens the date picker for the start or the end of the period.
    QCoro::Task<> pickDate(bool start);

private:
    void refresh();
    QWidget *runCard();
    QWidget *sectionArea();
    QString sectionKey();

    ResearchPageState *m_state;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QPointer<QPushButton> m_export;
    QPointer<QWidget> m_runCard;
    QPointer<StudioTabs> m_tabs;
    QPointer<QWidget> m_section;
    QString m_shownKey;
    BriefNotice *m_snack;
};

// The summary line above a report: completed candles, warm-up and the tested span (UTC+7).
QString researchSummaryLine(const QJsonObject &result, bool desktop);
// "1D" for "D", "2h" for "H2", "15m" for "M15".
QString timeframeLabel(const QString &id);
// The period presets' month counts, and their labels ("1 month", "3 months", "1 year", ...).
const QList<int> &researchPeriodPresets();
QString researchPeriodLabel(int months);
// The preset the period is, by its days up to today; none when it is custom dates.
std::optional<int> researchPeriodPreset(const QDate &start, const QDate &end, const QDate &today);
// Columns of the desktop run card's controls at a card width: 6, 3 or 2.
int researchControlColumns(double width);
// The date picker: the member's day between `first` and `last`, or none when dismissed.
QCoro::Task<std::optional<QDate>> researchPickDate(QWidget *context, QDate initial, QDate first, QDate last);

} // namespace dez
