#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace dez {
class DezText;
}

namespace dez::terminal {

class ChartCanvas;
class TerminalPageState;

// The chart panel of the terminal page: the timeframes, the zoom controls, one row for each of
// the two company studies on the chart, the chart canvas with its loading bar and failure
// sentence, and the line naming where chart and orders come from.
class ChartCard : public QWidget {
    Q_OBJECT
public:
    // The timeframes the chips offer, in order.
    static const QStringList &timeframes();

    ChartCard(TerminalPageState *state, QString brokerName, QWidget *parent = nullptr);

    void refresh();
    void setBrokerName(const QString &name);
    // Opens the study's settings and reloads the chart with what the member applied.
    QCoro::Task<> settings(QString key);

    // The canvas text while there is no chart, else empty.
    QString placeholder() const;
    QString errorText() const;
    bool loadingShown() const;
    ChartCanvas *canvas() const { return m_canvas; }
    QList<QPushButton *> timeframeChips() const { return m_chips; }
    QToolButton *zoomInButton() const { return m_zoomIn; }
    QToolButton *zoomOutButton() const { return m_zoomOut; }
    QToolButton *resetButton() const { return m_reset; }
    QPushButton *addStudiesButton() const { return m_addStudies; }
    // The eye, settings and remove buttons of a study's row ("kelvaro" or "velmora"); the row
    // itself is hidden while the study is off the chart.
    QWidget *studyRow(const QString &key) const;
    QToolButton *eyeButton(const QString &key) const;
    QToolButton *settingsButton(const QString &key) const;
    QToolButton *removeButton(const QString &key) const;

private:
    struct StudyRow {
        QString key;
        QString label;
        QWidget *row = nullptr;
        QToolButton *eye = nullptr;
        QToolButton *settings = nullptr;
        QToolButton *remove = nullptr;
    };
    StudyRow makeStudyRow(const QString &label, const QString &key);
    const StudyRow *row(const QString &key) const;

    TerminalPageState *m_state;
    QVBoxLayout *m_column;
    QList<QPushButton *> m_chips;
    QToolButton *m_zoomIn;
    QToolButton *m_zoomOut;
    QToolButton *m_reset;
    QList<StudyRow> m_studies;
    QPushButton *m_addStudies;
    QProgressBar *m_progress;
    DezText *m_error;
    ChartCanvas *m_canvas;
    DezText *m_source;
};

} // namespace dez::terminal
