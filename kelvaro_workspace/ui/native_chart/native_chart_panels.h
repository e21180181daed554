#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace dez {

// The go-to date and time dialog: a wall time of the chart's zone, typed as YYYY-MM-DD HH:mm.
class NativeChartTimeJump : public QWidget {
    Q_OBJECT
public:
    NativeChartTimeJump(NativeChartTimeZone zone, qint64 initialMs, QWidget *parent = nullptr);
    // The typed time as epoch seconds; none (with the reason shown) when it is no time of the zone.
    std::optional<qint64> chosen();

Q_SIGNALS:
    void picked(qint64 seconds);

private:
    NativeChartTimeZone m_zone;
    QLineEdit *m_field = nullptr;
    QLabel *m_error = nullptr;
};

// A searchable list of names; a chosen row closes it with its name. The study picker ("Find an
// indicator", every keystroke matched in lower case, untrimmed) and the time-zone picker.
class NativeChartNamePicker : public QWidget {
    Q_OBJECT
public:
    NativeChartNamePicker(QStringList names, const QString &hint, const QString &current = {}, QWidget *parent = nullptr);
    QStringList shownNames() const;
    // The share of the window's height it asks for as a sheet; none: its content's own height.
    void setHeightShare(double share) { m_heightShare = share; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &name);

private:
    void filter(const QString &typed);

    double m_heightShare = 0;
    QStringList m_names;
    QLineEdit *m_search = nullptr;
    QListWidget *m_list = nullptr;
};

// The indicator settings: each input of the study's definition and the look of each plot; Apply
// answers the checked copy.
class NativeStudySettings : public QWidget {
    Q_OBJECT
public:
    explicit NativeStudySettings(chart::NativeStudyConfiguration configuration, QWidget *parent = nullptr);
    // The edited configuration; none (with the reason shown) when an input is refused.
    std::optional<chart::NativeStudyConfiguration> edited();

Q_SIGNALS:
    void applied(const chart::NativeStudyConfiguration &configuration);

private:
    // The controls of one plot's look.
    struct PlotFields {
        QString plot;
        QCheckBox *visible = nullptr;
        QLineEdit *color = nullptr;
        QLineEdit *width = nullptr;
        QLineEdit *opacity = nullptr;
        QComboBox *type = nullptr;
        QCheckBox *dashed = nullptr;
        QLineEdit *negativeColor = nullptr;
        QCheckBox *colorByChange = nullptr;
    };

    chart::NativeStudyConfiguration m_configuration;
    QList<std::pair<QString, QWidget *>> m_fields;
    QList<PlotFields> m_plots;
    QLabel *m_error = nullptr;
};

// The drawing settings: text, colour, line width, the two level lists of the level tools,
// visibility, lock, the volume settings of the volume tools and, for a drawing of the old
// construction, the move to the updated one. Apply answers the edited copy.
class NativeDrawingSettings : public QWidget {
    Q_OBJECT
public:
    explicit NativeDrawingSettings(NativeDrawingSettingsRequest request, QWidget *parent = nullptr);
    std::optional<NativeDrawing> edited();

Q_SIGNALS:
    void applied(const NativeDrawing &drawing);

private:
    NativeDrawingSettingsRequest m_request;
    QLineEdit *m_text = nullptr;
    QLineEdit *m_color = nullptr;
    QLineEdit *m_width = nullptr;
    QLineEdit *m_levels = nullptr; // with m_timeLevels, only for the tools that draw levels
    QLineEdit *m_timeLevels = nullptr;
    QCheckBox *m_visible = nullptr;
    QCheckBox *m_locked = nullptr;
    QCheckBox *m_updatedGeometry = nullptr; // only for a drawing of the old construction
    QList<std::pair<QString, QWidget *>> m_volumeFields; // only for the volume tools, by settings key
    QLabel *m_error = nullptr;
};

// The chart objects list: one row per drawing with its visibility and lock buttons; a chosen row
// closes it with the drawing's id.
class NativeChartObjects : public QWidget {
    Q_OBJECT
public:
    explicit NativeChartObjects(NativeChartObjectsRequest request, QWidget *parent = nullptr);
    void refresh();
    // As a sheet it takes 70 % of the window's height.
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(const QString &id);

private:
    NativeChartObjectsRequest m_request;
    QWidget *m_rows = nullptr;
};

// The panels over the context's window, each ending with its answer or none when dismissed.
QCoro::Task<std::optional<qint64>> showNativeChartTimeJump(QWidget *context, NativeChartTimeZone zone, qint64 initialMs);
QCoro::Task<std::optional<QString>> showNativeChartTimezonePicker(QWidget *context, QString current);
QCoro::Task<std::optional<QString>> showNativeStudyPicker(QWidget *context, QStringList names);
QCoro::Task<std::optional<chart::NativeStudyConfiguration>> showNativeStudySettings(
    QWidget *context, chart::NativeStudyConfiguration configuration);
QCoro::Task<std::optional<NativeDrawing>> showNativeDrawingSettings(QWidget *context, NativeDrawingSettingsRequest request);
QCoro::Task<std::optional<QString>> showNativeChartObjects(QWidget *context, NativeChartObjectsRequest request);
// A pop-up menu at a point of the screen, entries 48 high.
QCoro::Task<std::optional<QString>> showNativeChartMenu(QWidget *context, QList<NativeChartMenuItem> items,
                                                        QPointF global);

} // namespace dez
