#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace dez {

class AppUpdater;
class UpdateButton;
class UpdateProgressBar;
class UpdaterBinding;

// Shows its child at once and, whenever a verified newer release is pending, opens the update
// dialog over it after the current frame; it comes back for as long as the release stays pending.
class RequiredAppUpdateGate : public QWidget {
    Q_OBJECT
public:
    explicit RequiredAppUpdateGate(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }
    // The open update dialog, if any.
    QDialog *dialog() const { return m_dialog; }

private:
    void refresh();
    void openDialog();

    QWidget *m_child;
    UpdaterBinding *m_binding;
    bool m_opening = false;
    QPointer<QDialog> m_dialog;
};

// "Update required": cannot be dismissed while a release is pending; closes itself when a check
// finds none.
class RequiredUpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit RequiredUpdateDialog(AppUpdater *updater, QWidget *parent = nullptr);

    UpdateButton *checkButton() const { return m_check; }
    UpdateButton *downloadButton() const { return m_download; }
    UpdateProgressBar *progressBar() const { return m_progress; }
    QLabel *messageLabel() const { return m_message; }
    QLabel *headlineLabel() const { return m_headline; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    bool mayClose() const;

    QPointer<AppUpdater> m_updater;
    QLabel *m_headline;
    QLabel *m_message;
    UpdateProgressBar *m_progress;
    UpdateButton *m_check;
    UpdateButton *m_download;
    bool m_closing = false;
};

} // namespace dez
