// The member's synced documents, the journal reflection and the research page's own data.
#include "kelvaro_workspace/core/store/dez_store.h"

#include "kelvaro_workspace/core/base/json_readers.h"
#include "kelvaro_workspace/core/store/preview_data.h"
#include "kelvaro_workspace/core/store/research_cache.h"
#include "kelvaro_workspace/core/base/time_source.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace dez {

namespace {

const QString kDocumentPath = QStringLiteral("/api/workspace");
const QString kJournalPath = QStringLiteral("/api/journal");
const QString kSessionChanged = QStringLiteral("Your session changed. Reopen the workspace.");
const QString kLayoutsTooLarge =
    QStringLiteral("Chart layouts are too large to sync. Remove an older layout or reduce its drawings first.");
const QString kRulesChanged = QStringLiteral(
    "Saved rules changed in another session. Your draft is kept. Reopen the latest rules before saving.");

// Prefixes the key so that documents keep to their own names in the table shared with other
// resources: a document called "journal" becomes "doc:journal", apart from the plain "journal"
// entry.
QString documentKey(const QString &key)
{
    return QStringLiteral("doc:") + key;
}

// A revision as a whole number: absent, not finite or far out of range counts as 0.
qint64 wholeRevision(const QJsonValue &value)
{
    const std::optional<double> revision = number(value);
    // The bound stays just under 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly, and far inside qint64, so the cast below is always defined.
    if (!revision || std::abs(*revision) > 9.0e15)
        return 0;
    // Cuts towards zero: a revision of 6.7 counts as 6.
    return qint64(std::trunc(*revision));
}

// A document that was never loaded counts as revision 0, so its first save goes out on 0.
qint64 heldRevision(const Resource &res)
{
    return res.data() ? wholeRevision(res.data()->value(QStringLiteral("revision"))) : 0;
}

// Measures the compact JSON in UTF-8 bytes, not characters, with a "version" entry added. The
// object is taken by value, so neither the caller's value nor the body sent later gains that
// entry.
qint64 workspaceBytes(QJsonObject value)
{
    value.insert(QStringLiteral("version"), 1);
    return QJsonDocument(value).toJson(QJsonDocument::Compact).size();
}

// The settings a member who never saved "preferences" starts from.
QJsonObject preferenceDefaults(const QJsonObject &config)
{
    const QJsonObject preset = object(config.value(QStringLiteral("tressaneDefaultPreset")));
    QJsonObject defaults;
    defaults.insert(QStringLiteral("instrument"),
                    textValue(preset.value(QStringLiteral("instrument")), QStringLiteral("XAU_USD")));
    defaults.insert(QStringLiteral("timeframe"), textValue(preset.value(QStringLiteral("timeframe")), QStringLiteral("M5")));
    // Every section is present in the result, as an empty object where the config lacks it or
    // holds something other than a map.
    for (const char *name : {"kelvaro", "velmora", "strategy", "darevid", "toolkit", "oscillator", "sideway",
                             "darevidStrategy"}) {
        const QString key = QString::fromLatin1(name);
        defaults.insert(key, object(config.value(key)));
    }
    for (const char *name : {"darevid", "toolkit", "oscillator", "sideway"}) {
        defaults.insert(QString::fromLatin1(name) + QStringLiteral("OnChart"), false);
        defaults.insert(QString::fromLatin1(name) + QStringLiteral("Enabled"), false);
    }
    return defaults;
}

} // namespace

// A save refused with 401 ends the session that sent it, never a newer one.
QCoro::Task<> DezStore::endRefusedSession(QPointer<DezStore> self, qint64 session, DezApiError refusal)
{
    // The order matters: a destroyed store leaves the pointer null, and only after that check may
    // its generation be read.
    if (refusal.status() != 401 || !self || self->m_sessionGeneration != session)
        co_return;
    try {
        auto clearing = self->clearSession();
        co_await std::move(clearing);
    } catch (const Failure &) {
        // The caller hears of the expired session; the store has forgotten it all the same.
    }
}

QJsonObject DezStore::document(const QString &key)
{
    const std::shared_ptr<Resource> res = resource(documentKey(key));
    if (!res->m_data)
        return QJsonObject();
    const QJsonObject &data = *res->m_data;
    // Both conditions are needed. A null value at revision 3 was saved that way and reads as an
    // empty object, while null at revision 0, or with no revision, gives the defaults. A missing
    // "value" is undefined rather than null and also reads as empty.
    if (key == u"preferences" && data.value(QStringLiteral("value")).isNull()
        && number(data.value(QStringLiteral("revision"))).value_or(0) == 0)
        return preferenceDefaults(m_presentationConfig);
    // Qt's JSON values are copied on write: the caller's changes never reach the resource.
    return object(data.value(QStringLiteral("value")));
}

// The resource table is asked under the prefixed key, the server under the bare one.
QCoro::Task<> DezStore::loadDocument(QString key, bool force)
{
    DezLoadOptions options;
    options.force = force;
    options.query = DezQuery{{QStringLiteral("key"), key}};
    auto loading = load(documentKey(key), kDocumentPath, std::move(options));
    co_await std::move(loading);
}

// Saves of one key take turns on a chain of their own, so each turn reads the revision its
// predecessor left; saves of different keys do not wait for each other. The session is noted at
// the call, not at the turn, which lets a queued save notice a sign-out in between.
QCoro::Task<> DezStore::saveDocument(QString key, OrderedJson value, std::optional<qint64> expectedRevision)
{
    // The value is taken now (copied on write), so later changes by the caller do not reach it.
    const qint64 session = m_sessionGeneration;
    std::shared_ptr<WriteChain> &chain = m_documentSaves[key];
    if (!chain)
        chain = std::make_shared<WriteChain>();
    const std::shared_ptr<WriteChain> saves = chain; // the queued save outlives the store if it must
    QPointer<DezStore> self(this);
    // The lambda is no coroutine itself: it passes its captures by value to a static one, whose
    // frame then holds its own copies however long the lambda lives.
    auto queued = saves->run<void>([self, key, value, session, expectedRevision] {
        return documentSaveTurn(self, key, value, session, expectedRevision);
    });
    co_await std::move(queued);
}

QCoro::Task<> DezStore::documentSaveTurn(QPointer<DezStore> self, QString key, OrderedJson value, qint64 session,
                                         std::optional<qint64> expectedRevision)
{
    // A queued save whose session is over fails loudly, since nothing was sent and the caller
    // still has an unsaved value.
    if (!self || self->m_sessionGeneration != session)
        throw DezApiError(kSessionChanged, 0);
    if (key == u"workspace" && workspaceBytes(value.object()) > kMostWorkspaceBytes)
        throw DezApiError(kLayoutsTooLarge, 413);

    const std::shared_ptr<Resource> held = self->resource(documentKey(key));
    const qint64 revision = heldRevision(*held);
    // Compared at the turn, not at the call. With 6 held and 5 expected the save is refused here
    // without a request, also when an earlier save on the same chain made the 6.
    if (expectedRevision && *expectedRevision != revision)
        throw DezApiError(kRulesChanged, 409);

    if (self->m_preview) {
        // The preview sends nothing and plays the server's part by counting the revision up, from
        // 2 to 3 for instance.
        held->m_data = QJsonObject{{QStringLiteral("value"), value.object()}, {QStringLiteral("revision"), revision + 1}};
        self->notify();
        co_return;
    }

    // C++ allows no co_await inside a catch block, so the error is copied out and dealt with after
    // it.
    QJsonObject answer;
    std::optional<DezApiError> refused;
    try {
        OrderedJson body{{QStringLiteral("revision"), revision}};
        body.insert(QStringLiteral("value"), value);
        auto sending = self->m_api->put(body, DezQuery{{QStringLiteral("key"), key}});
        answer = co_await std::move(sending);
    } catch (const DezApiError &error) {
        refused = error;
    }
    if (refused) {
        auto ending = endRefusedSession(self, session, *refused);
        co_await std::move(ending);
        // The local copy is thrown, so this works even if the store went away during the sign-out.
        // The held document has not been touched.
        throw *refused;
    }
    if (!self || self->m_sessionGeneration != session)
        co_return; // the answer belongs to a session that has ended

    // Taken again: the table may have dropped the entry while the request ran.
    const std::shared_ptr<Resource> res = self->resource(documentKey(key));
    // The answer brings the new revision, and the value is the one that was sent. The next save in
    // the chain reads its revision from here.
    answer.insert(QStringLiteral("value"), value.object());
    res->m_data = answer;
    res->m_loadedAt = deviceNow();
    res->m_error.reset();
    self->notify();
}

// The preview edits the held journal in place. A signed-in session posts the entry and then loads
// the whole journal again, so nothing is merged here.
QCoro::Task<> DezStore::saveReflection(QJsonObject entry)
{
    if (m_preview) {
        const std::shared_ptr<Resource> journal = resource(QStringLiteral("journal"));
        // Fills in the sample journal first; otherwise its entries would be missing from the list
        // built below.
        if (!journal->m_data)
            journal->m_data = previewData(kJournalPath, m_month);
        const QJsonValue id = entry.value(QStringLiteral("id"));
        QJsonArray entries;
        QJsonObject saved = entry;
        saved.insert(QStringLiteral("updatedAt"), deviceNowMillis());
        // Revision 4 becomes 5, and an entry without one starts at 1.
        saved.insert(QStringLiteral("revision"), wholeRevision(entry.value(QStringLiteral("revision"))) + 1);
        entries.append(saved);
        // The saved entry already stands first. Leaving out the kept one with its id makes this a
        // replacement, and the others keep their order.
        for (const QJsonObject &kept : objects(journal->m_data->value(QStringLiteral("entries")))) {
            if (kept.value(QStringLiteral("id")) != id)
                entries.append(kept);
        }
        journal->m_data = QJsonObject{{QStringLiteral("entries"), entries}};
        notify();
        co_return;
    }

    QPointer<DezStore> self(this);
    const qint64 session = m_sessionGeneration;
    std::optional<DezApiError> refused;
    try {
        auto posting = m_api->post(kJournalPath, std::move(entry));
        co_await std::move(posting);
    } catch (const DezApiError &error) {
        refused = error;
    }
    if (refused) {
        auto ending = endRefusedSession(self, session, *refused);
        co_await std::move(ending);
        throw *refused;
    }
    if (!self)
        co_return;
    DezLoadOptions forced;
    forced.force = true;
    auto reloading = load(QStringLiteral("journal"), kJournalPath, forced);
    co_await std::move(reloading);
}

QJsonObject DezStore::researchView() const
{
    return object(memberPreferences().value(QStringLiteral("research")));
}

// Qt's JSON objects are copies, so each level has to be put back into the one above it. The other
// settings of the member's entry survive, and no listener is notified.
void DezStore::saveResearchView(QJsonObject view)
{
    const QString who = owner();
    if (who.isEmpty())
        return;
    QJsonObject members = object(m_preferenceMap.value(QStringLiteral("members")));
    QJsonObject entry = object(members.value(who));
    entry.insert(QStringLiteral("research"), view);
    members.insert(who, entry);
    m_preferenceMap.insert(QStringLiteral("members"), members);
    persistPreferences();
}

// One chain serves all markets and frames, so report writes never overlap. Owner and session are
// taken at the call, and the captured cache stays alive even if the store does not.
QCoro::Task<> DezStore::saveResearch(QString market, QString frame, QJsonObject inputs, QJsonObject result,
                                     JsonNumberTokens resultTokens)
{
    QPointer<DezStore> self(this);
    auto cache = m_researchCache;
    const QString who = owner();
    const qint64 session = m_sessionGeneration;
    auto queued = m_researchWrite.run<void>([self, cache, who, session, market, frame, inputs, result, resultTokens] {
        return researchWriteTurn(self, cache, who, session, market, frame, inputs, result, resultTokens);
    });
    co_await std::move(queued);
}

QCoro::Task<> DezStore::researchWriteTurn(QPointer<DezStore> self, std::shared_ptr<ResearchCache> cache, QString owner,
                                          qint64 session, QString market, QString frame, QJsonObject inputs,
                                          QJsonObject result, JsonNumberTokens resultTokens)
{
    // A report of a session that has ended is not kept for the next one.
    if (owner.isEmpty() || !self || self->m_sessionGeneration != session)
        co_return;
    auto writing = cache->write(std::move(owner), std::move(market), std::move(frame), std::move(inputs), std::move(result),
                                std::move(resultTokens));
    co_await std::move(writing);
}

} // namespace dez
