/*
 * Shows a child widget and covers it with a dialog for as long as the updater holds a pending
 * release. A notice from the binding leads to refresh(), which schedules openDialog(); the dialog
 * then follows the updater's changed signal by itself and finishes once nothing is pending. Its
 * finish leads back to the gate's refresh(), so the cycle can start again. m_opening spans the
 * whole cycle and keeps it to one dialog at a time.
 */
#include "kelvaro_dez_next/updates/updates_gate.h"

#include "kelvaro_dez_next/updates/app_dialog_layer.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/updates/updates_widgets.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace dez {

using namespace updates_colours;

RequiredAppUpdateGate::RequiredAppUpdateGate(QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_child(child)
    , m_binding(new UpdaterBinding(this, [this] { refresh(); }))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
    // Comes last so that a refresh it may set off finds the child already in the layout.
    m_binding->rebind();
}

void RequiredAppUpdateGate::refresh()
{
    AppUpdater *updater = m_binding->updater();
    // m_opening is set from the scheduling until the dialog has finished, so three notices in that
    // time still give one dialog.
    if (!updater || !updater->pending() || m_opening)
        return;
    m_opening = true;
    // After the frame: the child is on screen before the dialog covers it.
    QTimer::singleShot(0, this, &RequiredAppUpdateGate::openDialog);
}

void RequiredAppUpdateGate::openDialog()
{
    AppUpdater *updater = m_binding->updater();
    // The release may have gone between the scheduling and this call. The flag must be cleared
    // here, as no dialog will finish to clear it, and refresh() would return early from then on.
    if (!updater || !updater->pending()) {
        m_opening = false;
        return;
    }
    auto *dialog = new RequiredUpdateDialog(updater, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_dialog = dialog;
    connect(dialog, &QDialog::finished, this, [this] {
        // Cleared before refresh(), which would otherwise return at once.
        m_opening = false;
        refresh(); // a release still (or again) pending opens the dialog once more
    });
    // Inside the window frame, over the backdrop and every route.
    AppDialogLayer::open(dialog, this);
}

RequiredUpdateDialog::RequiredUpdateDialog(AppUpdater *updater, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , m_updater(updater)
    , m_headline(new QLabel(this))
    , m_message(new QLabel(this))
    , m_progress(new UpdateProgressBar(this))
    , m_check(new UpdateButton(QStringLiteral("Check again"), UpdateButton::Style::outlined, this))
    , m_download(new UpdateButton(QStringLiteral("Download update"), UpdateButton::Style::filled, this))
{
    setWindowTitle(QStringLiteral("Update required"));
    // Holds only for a dialog shown as its own window: AppDialogLayer::open() makes it a non-modal
    // child, and the layer's barrier covers the routes instead.
    setModal(true);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Update required"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(17);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    layout->addWidget(title);

    auto *install = new QLabel(QStringLiteral("Download and install the update, then reopen Kelvaro Dez."), this);
    auto *linked = new QLabel(
        QStringLiteral("Your account and saved settings stay linked. Updating does not stop server-side trading."), this);
    QPalette text = palette();
    text.setColor(QPalette::WindowText, kText);
    for (QLabel *label : {m_headline, install, linked, m_message}) {
        label->setTextFormat(Qt::PlainText); // the version and message come from the update feed
        label->setWordWrap(true);
        label->setPalette(text);
    }
    layout->addWidget(m_headline);
    layout->addWidget(install);
    layout->addWidget(linked);
    layout->addWidget(m_progress);
    layout->addWidget(m_message);

    auto *actions = new QHBoxLayout;
    actions->addStretch();
    actions->addWidget(m_check);
    actions->addWidget(m_download);
    layout->addSpacing(4);
    layout->addLayout(actions);

    connect(m_check, &QAbstractButton::clicked, this, [this] {
        if (m_updater)
            startDetached(m_updater->check(true)); // never fails
    });
    connect(m_download, &QAbstractButton::clicked, this, [this] {
        if (m_updater)
            startDetached(openAppUpdate(m_updater)); // failures land in the updater's message
    });
    if (updater)
        connect(updater, &AppUpdater::changed, this, &RequiredUpdateDialog::refresh);
    // The signal reports only later changes, so the first state is filled in by hand.
    refresh();
}

void RequiredUpdateDialog::refresh()
{
    AppUpdater *updater = m_updater;
    if (!updater || !updater->pending()) {
        // A check found nothing newer: close at the end of the frame.
        if (!m_closing) {
            // Set once, so repeated signals schedule a single done(). The delay also matters when
            // the constructor calls refresh(): the gate connects to finished only after
            // construction and would miss an immediate one. If a release turns up before the timer
            // fires, the dialog still closes and the gate opens a new one.
            m_closing = true;
            QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
        }
        return;
    }
    const QJsonObject &pending = *updater->pending();
    // With values that read as "2.1" and "40" the line is "Install Kelvaro Dez 2.1 (build 40) to
    // continue."
    m_headline->setText(QStringLiteral("Install Kelvaro Dez ") + textValue(pending.value(QStringLiteral("version")), QString())
                        + QStringLiteral(" (build ") + textValue(pending.value(QStringLiteral("build")), QString())
                        + QStringLiteral(") to continue."));
    // Both buttons rest while a download runs, so neither a second download nor a check can be
    // started from here.
    const bool running = updater->downloadRunning();
    m_progress->setVisible(running);
    m_progress->setValue(updater->progress());
    m_message->setText(updater->message());
    m_message->setVisible(!updater->message().isEmpty());
    m_check->setEnabled(!running);
    m_download->setEnabled(!running);
}

// Asked by reject(), closeEvent() and keyPressEvent(). The done() scheduled in refresh() does not
// pass through it.
bool RequiredUpdateDialog::mayClose() const
{
    return m_closing || !m_updater || !m_updater->pending();
}

void RequiredUpdateDialog::reject()
{
    if (mayClose())
        QDialog::reject();
}

// QDialog::closeEvent() calls reject() on a visible dialog, so a permitted close asks mayClose() a
// second time; both overrides have to agree.
void RequiredUpdateDialog::closeEvent(QCloseEvent *event)
{
    if (mayClose())
        QDialog::closeEvent(event);
    else
        event->ignore();
}

void RequiredUpdateDialog::keyPressEvent(QKeyEvent *event)
{
    // Accepting the key stops it here; ignored, it would travel on to the parent widgets. Other
    // keys keep QDialog's handling, such as Enter pressing the default button.
    if (event->key() == Qt::Key_Escape && !mayClose()) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace dez
