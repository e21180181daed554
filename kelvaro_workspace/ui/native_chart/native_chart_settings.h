#pragma once

#include "kelvaro_workspace/core/native_chart/candidate/native_chart_candidate_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace dez {

// The chart settings dialog: price scale, right margin, the price-to-bar lock and the last-price
// line colour of the saved appearance, with the member's templates when the host can load them.
// Every change of the draft is previewed on the chart; Apply answers the checked draft.
class NativeChartSettings : public QWidget {
    Q_OBJECT
public:
    static const QString kInvalidNumbers; // "Enter valid numbers before applying."

    explicit NativeChartSettings(NativeChartSettingsRequest request, QWidget *parent = nullptr);

    const NativeChartAppearance &draft() const { return m_draft; }

Q_SIGNALS:
    void applied(const NativeChartAppearance &appearance);
    void dismissed();

private:
    void syncControls();
    void draftChanged();
    void apply();
    void showTemplates();
    void applyTemplate();
    static QCoro::Task<> loadTemplates(QPointer<NativeChartSettings> self);
    static QCoro::Task<> saveTemplate(QPointer<NativeChartSettings> self, NativeChartSettingsDocument document);

    NativeChartSettingsRequest m_request;
    NativeChartAppearance m_draft;
    bool m_syncing = false;
    bool m_invalidNumbers = false;
    std::optional<QString> m_colourError;
    std::optional<NativeChartSettingsDocument> m_templates;

    QComboBox *m_scale = nullptr;
    QCheckBox *m_invert = nullptr;
    QCheckBox *m_lockRatio = nullptr;
    QLineEdit *m_ratio = nullptr;
    QComboBox *m_marginMode = nullptr;
    QLineEdit *m_margin = nullptr;
    QComboBox *m_wheel = nullptr;
    QLineEdit *m_lineColour = nullptr;
    QComboBox *m_templateList = nullptr;
    QPushButton *m_applyTemplate = nullptr;
    QLineEdit *m_templateName = nullptr;
    QPushButton *m_saveTemplate = nullptr;
    QLabel *m_status = nullptr;
};

// Opens the dialog in the scroll-controlled tool panel over the context's window; ends with the
// applied appearance, or none when it was closed.
QCoro::Task<std::optional<NativeChartAppearance>> showNativeChartSettings(QWidget *context,
                                                                          NativeChartSettingsRequest request);

} // namespace dez
