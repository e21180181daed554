/*
 * Builds the update page once and then keeps its widgets in step with the updater. refresh() reads
 * the updater's state afresh and writes it into the labels, bar and buttons, and the binding is
 * given it as its callback. The two buttons start detached tasks, whose outcome reaches the page
 * through the updater's status and message rather than a return value. install() goes from
 * download to question to launch, and holds page and updater as QPointers because either may go
 * while it waits. m_pendingAtLastBuild links the halves: refresh() sets it and install() reads it.
 */
#include "kelvaro_dez_next/updates/updates_page.h"

#include "kelvaro_dez_next/updates/app_dialog_layer.h"
#include "kelvaro_dez_next/updates/updates_scope.h"
#include "kelvaro_dez_next/updates/updates_widgets.h"
#include "kelvaro_workspace/core/updates/app_updater.h"
#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/ui/kit/dialog_wait.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace dez {

using namespace updates_colours;

namespace {

// The label belongs to the given parent. A points value of 0 keeps the inherited font size, since
// Qt accepts only sizes above zero.
QLabel *textLabel(const QString &text, const QColor &colour, QWidget *parent, double points = 0, bool bold = false)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // release texts come from the update feed
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    QFont font = label->font();
    if (points > 0)
        font.setPointSizeF(points);
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

} // namespace

// The binding exists before the labels do, yet its callback writes to them. That is why rebind()
// and the first refresh() stand at the very end, once each widget pointer is set.
AppUpdatesPage::AppUpdatesPage(bool withoutTitleBar, QWidget *parent)
    : QWidget(parent)
    , m_binding(new UpdaterBinding(this, [this] { refresh(); }))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // Without a bar of its own the page leaves m_titleBar null, and titleBar() returns that.
    if (!withoutTitleBar) {
        m_titleBar = new QWidget(this);
        m_titleBar->setFixedHeight(52);
        // A plain child widget does not paint its palette's Window colour unless this is on; the
        // divider further down needs it too.
        m_titleBar->setAutoFillBackground(true);
        QPalette bar = m_titleBar->palette();
        bar.setColor(QPalette::Window, Qt::white);
        m_titleBar->setPalette(bar);
        auto *barLayout = new QHBoxLayout(m_titleBar);
        barLayout->setContentsMargins(16, 0, 16, 0);
        barLayout->addWidget(textLabel(QStringLiteral("App updates"), kText, m_titleBar, 17, true));
        outer->addWidget(m_titleBar);
    }

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the content follow the viewport's width, so the wrapped labels reflow instead of
    // scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(content);
    centre->setContentsMargins(16, 20, 16, 20);
    auto *card = new UpdateCard(content);
    // Caps the card on wide windows: a page 1100 wide leaves 1068 between the 16 px margins, of
    // which the card takes at most 760. The Maximum height policy and the stretch below it keep
    // the card from growing to fill a tall window.
    card->setMaximumWidth(kMaxCardWidth);
    card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout;
    column->addWidget(card);
    column->addStretch();
    centre->addStretch(0);
    centre->addLayout(column, 1);
    centre->addStretch(0);
    centre->setAlignment(column, Qt::AlignHCenter);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    auto *layout = new QVBoxLayout(card);
    layout->setSpacing(10);
    layout->addWidget(new UpdateIcon(UpdateIcon::Kind::systemUpdate, 36, kAccent, card));
    m_headline = textLabel({}, kText, card, 20, true);
    m_installed = textLabel({}, kMuted, card);
    m_state = textLabel({}, kText, card);
    layout->addWidget(m_headline);
    layout->addWidget(m_installed);
    layout->addWidget(m_state);

    // Groups title, notes, notice and install button under one widget, so a single setVisible()
    // shows or hides the whole release.
    m_release = new QWidget(card);
    auto *release = new QVBoxLayout(m_release);
    release->setContentsMargins(0, 0, 0, 0);
    release->setSpacing(6);
    m_releaseTitle = textLabel({}, kText, m_release, 15, true);
    release->addWidget(m_releaseTitle);
    // Stays empty here; refresh() adds one label for each note and removes those left over.
    m_notesLayout = new QVBoxLayout;
    m_notesLayout->setSpacing(4);
    release->addLayout(m_notesLayout);
    m_notice = textLabel({}, kMuted, m_release);
    release->addWidget(m_notice);
    m_install = new UpdateButton(QStringLiteral("Download update"), UpdateButton::Style::filled, m_release);
    m_install->setIcon(UpdateIcon::Kind::download);
    auto *installRow = new QHBoxLayout;
    installRow->addWidget(m_install);
    installRow->addStretch();
    release->addLayout(installRow);
    layout->addWidget(m_release);

    m_progress = new UpdateProgressBar(card);
    m_progressText = textLabel({}, kMuted, card);
    m_message = textLabel({}, kError, card);
    layout->addWidget(m_progress);
    layout->addWidget(m_progressText);
    layout->addWidget(m_message);

    m_check = new UpdateButton(QStringLiteral("Check for updates"), UpdateButton::Style::outlined, card);
    auto *checkRow = new QHBoxLayout;
    checkRow->addWidget(m_check);
    checkRow->addStretch();
    layout->addLayout(checkRow);

    auto *divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, kDivider);
    divider->setPalette(line);
    layout->addWidget(divider);
    // The interval is plain text and sets no timer, so it has to be edited whenever the real
    // schedule changes.
    layout->addWidget(textLabel(
        QStringLiteral("Dez checks at launch, when you return and every 15 minutes. New releases require an update. "
                       "Install and reopen Dez to continue."),
        kMuted, card));
    layout->addWidget(textLabel(
        QStringLiteral("iPhone beta updates are installed by TestFlight. You can turn on Automatic Updates in "
                       "TestFlight for Kelvaro Dez."),
        kMuted, card));

    // Asks the binding at the time of the click, because the updater can be null or differ from
    // the one present at construction.
    connect(m_check, &QAbstractButton::clicked, this, [this] {
        if (AppUpdater *updater = m_binding->updater())
            startDetached(updater->check(true)); // never fails
    });
    // The page and updater turn into QPointers at this call, so the detached task can notice if
    // either is destroyed. A null updater needs no test here, as install() returns at once.
    connect(m_install, &QAbstractButton::clicked, this, [this] {
        // Failures end the action; the updater's status and message tell the member.
        startDetached(install(this, m_binding->updater()), [](std::exception_ptr) {});
    });
    m_binding->rebind();
    refresh();
}

// Can run any number of times: it derives the whole view from the updater and reuses the widgets.
// Without an updater it shows the idle view with the check button disabled.
void AppUpdatesPage::refresh()
{
    AppUpdater *updater = m_binding->updater();
    const std::optional<QJsonObject> pending = updater ? updater->pending() : std::nullopt;
    const UpdateStatus status = updater ? updater->status() : UpdateStatus::idle;
    const bool running = updater && updater->downloadRunning();
    // Records what the member was last shown; install() goes by this and not by a fresh pending().
    m_pendingAtLastBuild = pending.has_value();

    m_headline->setText(pending ? QStringLiteral("A fresh Dez is ready") : QStringLiteral("Keep your Dez up to date"));
    m_installed->setText(updater && !updater->version().isEmpty()
                             ? QStringLiteral("Installed ") + updater->version() + QStringLiteral(" · build ")
                                 + QString::number(updater->build())
                             : QStringLiteral("App version is available in the installed release."));

    // The state line and the release block exclude each other. Statuses other than checking and
    // current, such as offline or error, share the last text, and their details go to m_message.
    m_state->setVisible(!pending);
    if (!pending) {
        if (status == UpdateStatus::checking)
            m_state->setText(QStringLiteral("Checking the latest release…"));
        else if (status == UpdateStatus::current)
            m_state->setText(QStringLiteral("You have the latest release available for this device."));
        else
            m_state->setText(QStringLiteral("Check for a new release when you are connected."));
    }

    m_release->setVisible(pending.has_value());
    QStringList notes;
    if (pending) {
        m_releaseTitle->setText(QStringLiteral("Version ") + textValue(pending->value(QStringLiteral("version")), QString())
                                + QStringLiteral(" · build ") + textValue(pending->value(QStringLiteral("build")), QString()));
        // A missing or non-array value gives an empty array and so no lines. An entry that is not
        // a string becomes empty text and leaves a bare bullet.
        for (const QJsonValue &note : pending->value(QStringLiteral("notes")).toArray())
            notes.append(QStringLiteral("• ") + note.toString());
        const QJsonValue notice = pending->value(QStringLiteral("notice"));
        m_notice->setText(notice.isString() ? notice.toString() : QString());
        m_notice->setVisible(notice.isString() && !notice.toString().isEmpty());
        // No null check is needed inside this block, since pending can only hold a value when
        // there is an updater.
        m_install->setText(updater->installer().isEmpty() ? QStringLiteral("Download update")
                                                          : QStringLiteral("Open verified installer"));
        // The two captions differ in width, so the row's layout has to ask for the size hint
        // again.
        m_install->updateGeometry();
        m_install->setEnabled(!running);
    }
    // Note lines follow the release.
    while (m_notes.size() > notes.size())
        delete m_notes.takeLast();
    // Labels are reused by position: going from 12 notes to 3 deletes the last nine, and going
    // back creates nine. Each new label is added to the layout and the list together, so
    // m_notes[i] stays the i-th row. Deleting a label also takes it out of the layout.
    while (m_notes.size() < notes.size()) {
        QLabel *line = textLabel({}, kText, m_release);
        m_notesLayout->addWidget(line);
        m_notes.append(line);
    }
    for (qsizetype i = 0; i < notes.size(); ++i)
        m_notes[i]->setText(notes[i]);

    m_progress->setVisible(running);
    m_progressText->setVisible(running);
    if (running) {
        const std::optional<double> progress = updater->progress();
        const bool verifying = status == UpdateStatus::verifying;
        // An empty value sets the bar moving, as verifying has no percentage. While downloading,
        // an unknown progress counts as 0 instead, so the bar does not look like verifying; 0.426
        // is shown as 43%.
        m_progress->setValue(verifying ? std::nullopt : std::optional<double>(progress.value_or(0)));
        m_progressText->setText(verifying ? QStringLiteral("Verifying download…")
                                          : QStringLiteral("Downloading ")
                                                + QString::number(std::lround(progress.value_or(0) * 100))
                                                + QStringLiteral("%"));
    }

    const QString message = updater ? updater->message() : QString();
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    // Blocks a second check while one runs, and a check during a download.
    m_check->setEnabled(updater && !running && status != UpdateStatus::checking);
}

// Static, with its pointers taken by value into the coroutine frame, because a member coroutine's
// this would dangle if the page were destroyed during a wait. After each co_await, whatever is
// used next must be tested again.
QCoro::Task<> AppUpdatesPage::install(QPointer<AppUpdatesPage> page, QPointer<AppUpdater> updater)
{
    if (!page || !updater || !page->m_pendingAtLastBuild)
        co_return;
    // A path that is already known skips the download, so answering "Later" and pressing the
    // button again costs no second transfer.
    QString installer = updater->installer();
    if (installer.isEmpty()) {
        // If this throws, the coroutine ends here and the question is not asked; the handler given
        // to startDetached() takes the exception.
        installer = co_await updater->download();
        if (!page || !updater)
            co_return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Open the verified update?"),
                                QStringLiteral("The download passed its integrity check. The installer may ask you "
                                               "to close Dez. Finish any open review first. Your account and "
                                               "server-side Bots keep their settings."),
                                QMessageBox::NoButton, page);
    box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
    QPushButton *open = box->addButton(QStringLiteral("Open installer"), QMessageBox::AcceptRole);
    // Held as a QPointer, so question() turns null by itself once the box is deleted.
    page->m_question = box;
    QPointer<QMessageBox> guard(box);
    AppDialogLayer::open(box, page);
    // The box lives until the answer is read: a box deleted on close would never report it. It
    // goes with the page, which ends the wait.
    co_await dialogResult(box, page);
    // The guard comes first because box and open both dangle if the page took the box with it. An
    // answer other than "Open installer" counts as no.
    const bool yes = guard && box->clickedButton() == open;
    if (guard)
        box->deleteLater();
    if (!yes)
        co_return;
    // The question can stay open for a long time, so the file may have been removed meanwhile.
    if (!page || !updater || !QFileInfo::exists(installer))
        co_return;
    // What gets launched is the address returned here, after the answer, and not the path found
    // earlier. From here on the page is no longer used, so just the updater is tested.
    const QUrl address = co_await updater->verifiedInstallerUri();
    if (!updater)
        co_return;
    if (!updater->launch(address))
        updater->reportOpenFailure(); // the member hears that the installer did not open
}

} // namespace dez
