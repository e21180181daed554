#pragma once

#include "kelvaro_workspace/core/base/json_number_tokens.h"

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
class DezExpansionTile;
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
    void renew();
    void buildFrame();
    QWidget *runCard();
    QWidget *banner();
    QWidget *sectionArea();
    QString sectionKey();

    ResearchPageState *m_state;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QPointer<QPushButton> m_export;
    QPointer<QWidget> m_runCard;
    QPointer<StudioTabs> m_tabs;
    // The phone's section chips, its banner slot and its help tile.
    QList<QPointer<QPushButton>> m_chips;
    QPointer<QWidget> m_switcher;
    QPointer<QWidget> m_banner;
    QPointer<DezExpansionTile> m_help;
    int m_builtDesktop = -1;
    QPointer<QWidget> m_section;
    QString m_shownKey;
    BriefNotice *m_snack;
};

// The phone run card's market and timeframe: side by side, 12 px apart, from 340 px of width on,
// else one above the other.
class ResearchPair : public QWidget {
    Q_OBJECT
public:
    ResearchPair(QWidget *first, QWidget *second, QWidget *parent = nullptr);
    bool sideBySide() const { return width() >= 340; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_first;
    QWidget *m_second;
};

// The summary line above a report: completed candles, warm-up and the tested span (UTC+7).
// `reals` are the places of the result's whole reals.
QString researchSummaryLine(const QJsonObject &result, bool desktop, const JsonNumberTokens &reals = {});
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
