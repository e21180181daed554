#pragma once

#include <QJsonObject>

namespace dez::testing {

class TerminalRoutes;

// The maker's indicator output of a chart answer, as the Dez server adds it beside the candles:
// the buyers' share of every "orders:" zone rectangle ("shapes"), an oscillator sub-pane
// ("companyPanes"), the bars it colours ("companyBarColors"), the sideway range table
// ("companyTables") and one protected study's server-computed values ("customPanels").
void addCompanyChartData(QJsonObject &answer);

// The demo's chart answers carry that output; the terminal's own study demo goes first.
void addCompanyChartDemo(TerminalRoutes &terminal);

} // namespace dez::testing
