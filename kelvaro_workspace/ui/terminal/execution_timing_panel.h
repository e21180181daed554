#pragma once

#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace dez {

class DezApi;
class DezText;
class ExecutionTimingCheck;

// The collapsible "Execution timing" panel of one broker account: a read-only connection check
// started by its button. A caller keys it by login and server and makes a new one for another
// account, so its figures never belong to another account.
class ExecutionTimingPanel : public QWidget {
    Q_OBJECT
public:
    ExecutionTimingPanel(DezApi *api, QString login, QString server, QWidget *parent = nullptr);

    ExecutionTimingCheck *timing() const { return m_check; }
    QPushButton *checkButton() const { return m_button; }
    // The texts shown under the button: the failure, then the result lines.
    QStringList shownLines() const;

private:
    void refresh();

    ExecutionTimingCheck *m_check;
    QPushButton *m_button;
    DezText *m_error;
    QWidget *m_result;
    QVBoxLayout *m_resultLines;
};

} // namespace dez
