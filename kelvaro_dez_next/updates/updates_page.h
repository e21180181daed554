#pragma once

#include <QCoroTask>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;

class QVBoxLayout;

namespace dez {

class AppUpdater;
class UpdateButton;
class UpdateProgressBar;
class UpdaterBinding;

// "App updates": the installed and the pending release with its notes; checks, downloads and
// opens the verified installer after asking.
class AppUpdatesPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 760;

    // withoutTitleBar: the shell's header stands in for the page's own title bar.
    explicit AppUpdatesPage(bool withoutTitleBar = false, QWidget *parent = nullptr);

    QLabel *headline() const { return m_headline; }
    QLabel *installed() const { return m_installed; }
    QLabel *state() const { return m_state; }
    QLabel *releaseTitle() const { return m_releaseTitle; }
    QList<QLabel *> noteLines() const { return m_notes; }
    QLabel *notice() const { return m_notice; }
    QLabel *progressText() const { return m_progressText; }
    QLabel *message() const { return m_message; }
    UpdateProgressBar *progressBar() const { return m_progress; }
    UpdateButton *installButton() const { return m_install; }
    UpdateButton *checkButton() const { return m_check; }
    QWidget *titleBar() const { return m_titleBar; }
    // The open "Open the verified update?" question, if any.
    QMessageBox *question() const { return m_question; }

private:
    void refresh();
    static QCoro::Task<> install(QPointer<AppUpdatesPage> page, QPointer<AppUpdater> updater);

    UpdaterBinding *m_binding;
    QWidget *m_titleBar = nullptr;
    QLabel *m_headline;
    QLabel *m_installed;
    QLabel *m_state;
    QWidget *m_release;
    QLabel *m_releaseTitle;
    QVBoxLayout *m_notesLayout;
    QList<QLabel *> m_notes;
    QLabel *m_notice;
    UpdateButton *m_install;
    UpdateProgressBar *m_progress;
    QLabel *m_progressText;
    QLabel *m_message;
    UpdateButton *m_check;
    bool m_pendingAtLastBuild = false;
    QPointer<QMessageBox> m_question;
};

} // namespace dez
