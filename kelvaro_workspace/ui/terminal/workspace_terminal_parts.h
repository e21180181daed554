#pragma once

// What the files of the terminal page share: the dialogs its constructor installs as defaults and
// the load and save of the chart's appearance templates. Only those files include it.

#include "kelvaro_workspace/core/native_chart/model/chart_settings_document.h"

#include <QDate>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

class QWidget;

namespace dez {

class DezStore;
class TerminalPage;

namespace terminalparts {

// "Continue without saving" when the chart's edits could not be written; true to leave.
QCoro::Task<bool> askContinueWithoutSaving(QWidget *parent);
QCoro::Task<std::optional<QDate>> askChartDate(QWidget *context, QDate first, QDate last);
QCoro::Task<std::optional<QDate>> pickHistoryDate(QPointer<TerminalPage> self, QDate first, QDate last);
QCoro::Task<> aboutChartDialog(QWidget *context);
QCoro::Task<std::optional<QString>> askMinutes(QWidget *context);

struct TemplateRevision {
    std::optional<double> revision;
};

QCoro::Task<NativeChartSettingsDocument> loadTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store,
                                                       QString owner, QString generation,
                                                       std::shared_ptr<TemplateRevision> remembered);
QCoro::Task<> saveTemplates(QPointer<TerminalPage> page, QPointer<DezStore> store, QString owner, QString generation,
                            std::shared_ptr<TemplateRevision> remembered, NativeChartSettingsDocument document);

} // namespace terminalparts

} // namespace dez
