/*
 * Shows the layouts held in the store's "workspace" document and edits that list. Saving, renaming
 * and deleting each hand an edit function to save(), which applies it to the store's current list,
 * writes the whole document back and, after a clash, applies it once more to the reloaded one.
 * Rows are rebuilt by refresh(), both when the store reports a change and after a save. The
 * coroutines may outlive the widget, so save() and runRename() hold it by QPointer and test it
 * again after each wait. m_saving lets one save run at a time; a second one started meanwhile ends
 * without doing anything.
 */
#include "kelvaro_workspace/ui/native_chart/chart_layout_sheet.h"

#include "kelvaro_workspace/core/base/detached.h"
#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/base/request_id.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/store/dez_store.h"
#include "kelvaro_workspace/core/base/time_source.h"
#include "kelvaro_workspace/ui/kit/brief_notice.h"
#include "kelvaro_workspace/ui/kit/dez_text.h"
#include "kelvaro_workspace/ui/kit/text_prompt.h"
#include "kelvaro_workspace/ui/kit/workspace_routes.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace dez {

const QString ChartLayoutSheet::kNameRule = QStringLiteral("Name the layout with 1 to 32 characters.");

namespace {

const QString kLayoutsDocument = QStringLiteral("workspace");
constexpr int kLayoutNoticeMs = 4000;

// A value that is no object, or has no id, gives an empty string instead of failing.
QString layoutId(const QJsonValue &layout)
{
    return textValue(layout.toObject().value(u"id"), QString());
}

QCoro::Task<std::optional<QString>> askLayoutName(QWidget *context, QString current)
{
    return promptText(context, QStringLiteral("Rename layout"), QStringLiteral("Layout name"), PromptKeyboard::text,
                      std::move(current));
}

} // namespace

ChartLayoutSheet::ChartLayoutSheet(DezStore *store, QJsonObject snapshot, std::function<void(const QJsonObject &)> onLoad,
                                   QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_snapshot(std::move(snapshot))
    , m_onLoad(std::move(onLoad))
{
    setObjectName(QStringLiteral("chart-layout-sheet"));
    // Set here as a plain member, so a test can put its own prompt in its place once the sheet is
    // built.
    askName = askLayoutName;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    auto *title = new DezText(QStringLiteral("Saved layouts"), TextRole::titleMedium, this);
    column->addWidget(title);
    auto *saveRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("chart-layout-name"));
    m_name->setPlaceholderText(QStringLiteral("Layout name"));
    // Limits typing and setText(), but saveCurrent() still checks the length itself, since
    // nameField() lets other code raise this limit.
    m_name->setMaxLength(kLongestName);
    saveRow->addWidget(m_name, 1);
    m_save = new QPushButton(QStringLiteral("Save current layout"), this);
    m_save->setObjectName(QStringLiteral("chart-layout-save"));
    saveRow->addWidget(m_save);
    column->addLayout(saveRow);
    m_list = new QWidget(this);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(4);
    column->addWidget(m_list);
    column->addStretch();
    m_notice = new BriefNotice(this);
    connect(m_save, &QPushButton::clicked, this, [this] { startDetached(saveCurrent()); }); // failures show as notices
    connect(m_name, &QLineEdit::returnPressed, this, [this] { startDetached(saveCurrent()); });
    // Connected before the load further down is started, so a change announced during that load
    // already reaches refresh().
    if (m_store)
        connect(m_store, &DezStore::changed, this, &ChartLayoutSheet::refresh);
    refresh();
    if (m_store)
        startDetached(m_store->loadDocument(kLayoutsDocument)); // the list shows what the store holds meanwhile
}

QStringList ChartLayoutSheet::names() const
{
    QStringList out;
    if (!m_store)
        return out;
    for (const QJsonObject &layout : objects(m_store->document(kLayoutsDocument).value(u"layouts")))
        out.append(textValue(layout.value(u"name"), QString()));
    return out;
}

// Puts the new layout first, then copies the others behind it until the list holds kMostLayouts.
// With 16 held and a new name, the new one and the first 15 stay and the last drops out. With
// three held and "layout 1" given for "Layout 1", that one is skipped and the count stays 3. An
// id, name or savedAt already in the snapshot is overwritten.
QJsonArray ChartLayoutSheet::withLayout(const QJsonArray &layouts, QJsonObject snapshot, const QString &name,
                                        const QString &id, const QString &savedAt)
{
    const QString trimmed = name.trimmed();
    snapshot.insert(QStringLiteral("id"), id);
    snapshot.insert(QStringLiteral("name"), trimmed);
    snapshot.insert(QStringLiteral("savedAt"), savedAt);
    QJsonArray out{snapshot};
    for (const QJsonValue &layout : layouts) {
        // Entries that are no objects are dropped from the list with the next save.
        if (!layout.isObject())
            continue;
        const QString other = textValue(layout.toObject().value(u"name"), QString());
        if (other.compare(trimmed, Qt::CaseInsensitive) == 0)
            continue; // replaced
        if (out.size() < kMostLayouts)
            out.append(layout);
    }
    return out;
}

QCoro::Task<> ChartLayoutSheet::saveCurrent()
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty() || name.size() > kLongestName) {
        m_notice->showNotice(QStringLiteral("chart-layout"), kNameRule, kLayoutNoticeMs);
        co_return;
    }
    // The snapshot, id and time are fixed before the save, because the edit may run twice; both
    // runs then store the very same layout. The lambda owns copies of them and does not need the
    // widget.
    const QJsonObject snapshot = m_snapshot;
    const QString id = controlRequestId();
    const QString savedAt = deviceNow().toUTC().toString(Qt::ISODateWithMs);
    QPointer<ChartLayoutSheet> self(this);
    co_await save(self, [snapshot, name, id, savedAt](QJsonArray layouts) {
        return withLayout(layouts, snapshot, name, id, savedAt);
    });
    // If another save was running, save() returned at once and m_saving is still true; the typed
    // name then stays in the field.
    if (self && !self->m_saving)
        self->m_name->clear();
}

// The new name goes through the same trimming and length test as in saveCurrent(), before anything
// is sent. The layout keeps its id and its place in the list.
QCoro::Task<> ChartLayoutSheet::rename(QString id, QString name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kLongestName) {
        m_notice->showNotice(QStringLiteral("chart-layout"), kNameRule, kLayoutNoticeMs);
        co_return;
    }
    co_await save(QPointer<ChartLayoutSheet>(this), [id, trimmed](QJsonArray layouts) {
        QJsonArray out;
        for (const QJsonValue &layout : layouts) {
            QJsonObject map = layout.toObject();
            // The id is tested before the name, so a layout whose name changes in case alone, as
            // from "swing" to "Swing", is renamed and not dropped as its own duplicate.
            if (layoutId(layout) == id)
                map.insert(QStringLiteral("name"), trimmed);
            // Another layout of the new name gives way, as a save would.
            else if (textValue(map.value(u"name"), QString()).compare(trimmed, Qt::CaseInsensitive) == 0)
                continue;
            out.append(map);
        }
        return out;
    });
}

QCoro::Task<> ChartLayoutSheet::remove(QString id)
{
    // The edit goes by id and not by position, so it still hits the right layout when it is
    // repeated on a list that another session has changed.
    co_await save(QPointer<ChartLayoutSheet>(this), [id](QJsonArray layouts) {
        QJsonArray out;
        for (const QJsonValue &layout : layouts) {
            if (layoutId(layout) != id)
                out.append(layout);
        }
        return out;
    });
}

// Looks the layout up in the store again instead of keeping it in the row, so a layout changed
// since is loaded as it stands now. If the id is gone, nothing is called and the panel stays open.
void ChartLayoutSheet::load(const QString &id)
{
    if (!m_store)
        return;
    for (const QJsonObject &layout : objects(m_store->document(kLayoutsDocument).value(u"layouts"))) {
        if (textValue(layout.value(u"id"), QString()) != id)
            continue;
        if (m_onLoad)
            m_onLoad(layout);
        closeDezPanel(this, QVariant());
        return;
    }
}

// Static, with the widget passed as a QPointer, because the widget may be destroyed during any of
// the waits; no member is touched before self has been tested again. Without a store, or while
// another save runs, it returns without a word.
QCoro::Task<> ChartLayoutSheet::save(QPointer<ChartLayoutSheet> self, std::function<QJsonArray(QJsonArray)> edit)
{
    if (!self || !self->m_store || self->m_saving)
        co_return;
    // A separate pointer, so the loop can test the store without going through the widget.
    QPointer<DezStore> store = self->m_store;
    self->m_saving = true;
    self->m_save->setEnabled(false);
    std::optional<QString> failure;
    // A clash with another session's save reloads the document and applies the edit once more.
    for (int round = 0; round < 2; ++round) {
        // Read anew in each round, so that the second one edits the reloaded document. Starting
        // from the whole document also carries its other keys, such as "rules", through the save.
        QJsonObject document = store->document(kLayoutsDocument);
        document.insert(QStringLiteral("layouts"), edit(document.value(u"layouts").toArray()));
        // Carries the clash out of the handler, as C++ does not allow a co_await inside a catch
        // block.
        bool clash = false;
        try {
            co_await store->saveDocument(kLayoutsDocument, document);
            // Clears the sentence left by a clash in the first round; a second round that succeeds
            // then shows no notice.
            failure.reset();
        } catch (const DezApiError &error) {
            // A 409 counts as a clash in round 0 alone. In round 1 it ends the loop like any other
            // error, and its sentence is shown.
            clash = error.status() == 409 && round == 0;
            failure = error.sentence();
        }
        if (!self || !store)
            co_return;
        if (!clash)
            break;
        co_await store->loadDocument(kLayoutsDocument, true);
        if (!self || !store)
            co_return;
    }
    self->m_saving = false;
    self->m_save->setEnabled(true);
    if (failure) {
        self->m_notice->showNotice(QStringLiteral("chart-layout"), *failure, kLayoutNoticeMs);
        co_return;
    }
    self->refresh();
    Q_EMIT self->saved();
}

// The current name is copied out before the prompt, since the list may change while the prompt is
// open. No answer from the prompt leaves the layout alone; an answer goes to rename(), which
// checks it.
QCoro::Task<> ChartLayoutSheet::runRename(QPointer<ChartLayoutSheet> self, QString id)
{
    if (!self || !self->m_store)
        co_return;
    QString current;
    for (const QJsonObject &layout : objects(self->m_store->document(kLayoutsDocument).value(u"layouts"))) {
        if (textValue(layout.value(u"id"), QString()) == id)
            current = textValue(layout.value(u"name"), QString());
    }
    const std::optional<QString> name = co_await self->askName(self, current);
    if (!self || !name)
        co_return;
    co_await self->rename(id, *name);
}

void ChartLayoutSheet::refresh()
{
    // takeAt() hands the item over, so it is deleted here. The widget goes by deleteLater(),
    // because a click on one of its own buttons may have led to this call and the button must last
    // until its handler has returned.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (!m_store)
        return;
    const QList<QJsonObject> layouts = objects(m_store->document(kLayoutsDocument).value(u"layouts"));
    if (layouts.isEmpty()) {
        auto *empty = new DezText(QStringLiteral("No saved layouts yet."), TextRole::bodySmall, m_list);
        empty->setMuted(true);
        m_rows->addWidget(empty);
        return;
    }
    for (const QJsonObject &layout : layouts) {
        const QString id = textValue(layout.value(u"id"), QString());
        auto *row = new QWidget(m_list);
        row->setObjectName(QStringLiteral("chart-layout-row"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *name = new DezText(textValue(layout.value(u"name"), QString()), TextRole::bodyMedium, row);
        name->setFit(DezText::Fit::elide);
        line->addWidget(name, 1);
        // Each action keeps its own copy of the id and no reference to the row's layout, which is
        // gone once this method returns.
        const QList<std::pair<QString, std::function<void()>>> buttons{
            {QStringLiteral("Load"), [this, id] { load(id); }},
            {QStringLiteral("Rename"), [this, id] { startDetached(runRename(QPointer<ChartLayoutSheet>(this), id)); }},
            {QStringLiteral("Delete"), [this, id] { startDetached(remove(id)); }}};
        for (const auto &[label, action] : buttons) {
            auto *button = new QPushButton(label, row);
            button->setObjectName(QStringLiteral("chart-layout-") + label.toLower());
            button->setFlat(true);
            // With an empty id, load() would take the first layout that has none and remove()
            // would delete every such layout, so the buttons of these rows are disabled.
            button->setEnabled(!id.isEmpty());
            // The row is the context object, so the connection ends with the row at the next
            // refresh.
            connect(button, &QPushButton::clicked, row, action);
            line->addWidget(button);
        }
        m_rows->addWidget(row);
    }
}

QCoro::Task<> layoutSheet(QWidget *context, DezStore *store, QJsonObject snapshot,
                          std::function<void(const QJsonObject &)> onLoad)
{
    // The builder runs later than this line. Should the store be gone by then, the pointer is
    // null, and the sheet copes with that by showing an empty list.
    QPointer<DezStore> owner(store);
    PanelBuilder builder = [owner, snapshot, onLoad]() -> QWidget * {
        return new ChartLayoutSheet(owner, snapshot, onLoad);
    };
    // Built before the await: gcc 12 destroys a braced value inside a co_await expression twice.
    const DezPanelOptions options{true, true, true};
    co_await showDezPanel(std::move(builder), context, options);
}

} // namespace dez

#include "moc_chart_layout_sheet.cpp"
