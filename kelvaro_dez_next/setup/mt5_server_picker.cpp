/*
 * Lets the member choose an MT5 server from a fixed catalogue instead of typing its name. The
 * read-only field turns a click or key into openDialog(), the dialog filters the broker's servers
 * as the member types, and a click on an entry sends chosen() back to the field. The field's text
 * is the only record of the choice and is handed to each new dialog to mark the current entry.
 */
#include "kelvaro_dez_next/setup/mt5_server_picker.h"

#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/kit_icons.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace dez {

namespace {
constexpr char32_t kSearchGlyph = 0xE8B6;   // material "search"
constexpr char32_t kDropDownGlyph = 0xE5C5; // material "arrow_drop_down"
constexpr char32_t kCheckGlyph = 0xE5CA;    // material "check"

// The numbering has gaps, so the names come from ranges: the bare name, 2 to 12, 15 to 44, then
// 46, 48, 50 and 51, which makes 1 + 11 + 30 + 4 = 46 names. A single loop up to 51 would also
// offer 13, 14, 45, 47 and 49.
QStringList exnessServers()
{
    QStringList names{QStringLiteral("Exness-MT5Real")};
    QList<int> numbers;
    for (int n = 2; n <= 12; ++n)
        numbers << n;
    for (int n = 15; n <= 44; ++n)
        numbers << n;
    numbers << 46 << 48 << 50 << 51;
    for (int n : numbers)
        names << QStringLiteral("Exness-MT5Real") + QString::number(n);
    return names;
}
} // namespace

const QList<QPair<QString, QStringList>> &mt5Servers()
{
    // A list of pairs keeps the brokers in the order written here, which a map would not.
    static const QList<QPair<QString, QStringList>> catalogue = {
        {QStringLiteral("Exness"), exnessServers()},
        {QStringLiteral("Lirunex Limited"),
         {QStringLiteral("LirunexLimited-Live-MT5"), QStringLiteral("LirunexLimited-Live-MT5-2"),
          QStringLiteral("LirunexLimited-Demo")}},
    };
    return catalogue;
}

// The broker has to match exactly, while the search ignores letter case and outer spaces. An
// unknown broker gives an empty list and an empty search gives all servers of the broker. For
// Exness, "real4" finds the names ending in 4, 40 to 44, 46 and 48.
QStringList matchingServers(const QString &broker, const QString &search)
{
    const QString wanted = search.trimmed().toLower();
    QStringList out;
    for (const auto &[name, servers] : mt5Servers()) {
        if (name != broker)
            continue;
        for (const QString &server : servers) {
            if (server.toLower().contains(wanted))
                out << server;
        }
    }
    return out;
}

ServerDialog::ServerDialog(QString broker, QString selected, QWidget *parent)
    : QDialog(parent)
    , m_broker(std::move(broker))
    , m_selected(std::move(selected))
    , m_search(new QLineEdit(this))
    , m_list(new QListWidget(this))
    , m_empty(new DezText(QStringLiteral("No matching servers"), TextRole::bodyMedium, this))
{
    setWindowTitle(m_broker + QStringLiteral(" MT5 servers"));
    auto *column = new QVBoxLayout(this);
    auto *title = new DezText(m_broker + QStringLiteral(" MT5 servers"), TextRole::titleLarge, this);
    column->addWidget(title);

    m_search->setPlaceholderText(QStringLiteral("Search servers"));
    m_search->setAccessibleName(QStringLiteral("Search servers"));
    m_search->addAction(glyphIcon(kSearchGlyph, 18, palette().text().color(), IconFont::material),
                        QLineEdit::LeadingPosition);
    m_search->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    connect(m_search, &QLineEdit::textChanged, this, &ServerDialog::refresh);
    column->addWidget(m_search);

    auto *area = new QWidget(this);
    // The fixed size keeps the dialog from jumping while the number of matches changes.
    area->setFixedSize(480, 400);
    auto *stack = new QStackedLayout(area);
    // In this mode the layout does not hide the pages that are not current, so refresh() alone
    // decides whether the list or the empty text shows.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->addWidget(m_list);
    m_empty->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_empty);
    column->addWidget(area);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // Copied before the signal goes out, so the name stays valid even if a slot causes a
        // refresh(), which deletes the items.
        const QString server = item->text();
        Q_EMIT chosen(server);
        accept();
    });

    column->addWidget(new DezText(QStringLiteral("Server not listed? Contact support before submitting."),
                                  TextRole::bodySmall, this));
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // textChanged comes only on a change, so the first full list has to be filled in here.
    refresh();
}

void ServerDialog::refresh()
{
    m_list->clear();
    const QStringList servers = matchingServers(m_broker, m_search->text());
    for (const QString &server : servers) {
        auto *item = new QListWidgetItem(server, m_list);
        // Exact text only: a name that differs in letter case is another server.
        if (server == m_selected) {
            // The item was created with the list as its parent and is already in it; selecting an
            // item outside a list has no effect.
            item->setSelected(true);
            item->setIcon(glyphIcon(kCheckGlyph, 18, palette().highlight().color(), IconFont::material));
        }
    }
    m_list->setVisible(!servers.isEmpty());
    m_empty->setVisible(servers.isEmpty());
}

Mt5ServerPicker::Mt5ServerPicker(QString broker, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_broker(std::move(broker))
    , m_field(new QLineEdit(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DezText(QStringLiteral("MT5 server"), TextRole::labelLarge, this));
    m_field->setReadOnly(true);
    // The field takes focus by Tab alone; clicks are handled by the event filter.
    m_field->setFocusPolicy(Qt::TabFocus);
    m_field->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setCursor(Qt::PointingHandCursor);
    m_field->setPlaceholderText(QStringLiteral("Choose your trading server"));
    m_field->setAccessibleName(QStringLiteral("MT5 server"));
    m_field->addAction(glyphIcon(kDropDownGlyph, 20, palette().text().color(), IconFont::material),
                       QLineEdit::TrailingPosition);
    m_field->installEventFilter(this);
    column->addWidget(m_field);
    auto *help = new DezText(QStringLiteral("Choose the same server shown in your MT5 account."), TextRole::bodySmall, this);
    help->setMaxLines(2);
    column->addWidget(help);
    // Disables the children along with the picker; openDialog() checks the same state.
    setEnabled(enabled);
}

QString Mt5ServerPicker::text() const
{
    return m_field->text();
}

void Mt5ServerPicker::setText(const QString &text)
{
    m_field->setText(text);
}

void Mt5ServerPicker::openDialog()
{
    // One dialog at a time: a double click delivers two presses, and the second finds the dialog
    // already there.
    if (!isEnabled() || m_dialog)
        return;
    m_dialog = new ServerDialog(m_broker, m_field->text(), this);
    // The dialog deletes itself once closed, so m_dialog must not keep its old address.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<Mt5ServerPicker> self(this);
    // A choice that arrives when the picker is gone or hidden is dropped, and the field keeps its
    // text.
    connect(m_dialog, &ServerDialog::chosen, this, [self](const QString &server) {
        if (self && self->isVisible())
            self->m_field->setText(server);
    });
    // Returns at once, so the result can only come through the signal connected above.
    m_dialog->open();
}

// Returning true keeps an event from the field. Only mouse and key events are held back; the rest,
// such as painting and focus, go on as usual.
bool Mt5ServerPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
                openDialog();
            return true; // no cursor and no selection in the field
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return true;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
                openDialog();
            // Tab and Backtab pass through so that the keyboard can leave the field; other keys
            // end here, including those that opened the dialog.
            return key != Qt::Key_Tab && key != Qt::Key_Backtab;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace dez
