#pragma once

#include "kelvaro_workspace/core/server/dez_api.h"
#include "kelvaro_workspace/core/server/dez_api_error.h"
#include "kelvaro_workspace/core/base/dez_session.h"
#include "kelvaro_workspace/core/base/json_number_tokens.h"
#include "kelvaro_workspace/core/store/read_presentation.h"
#include "kelvaro_workspace/core/store/review_windows.h"
#include "kelvaro_workspace/core/base/shared_task.h"
#include "kelvaro_workspace/core/store/terminal_view_cache.h"
#include "kelvaro_workspace/core/base/write_chain.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace dez {

class DevicePreferences;
class ResearchCache;
class SavedReadViews;
class SendOutcomeLocks;

// One cached server view of a DezStore. The store owns it in its table and alone changes it; a
// view that shows it holds it (and counts itself in `viewers`) only while it shows it. A resource
// the table has dropped is no longer the key's: the next DezStore::resource(key) makes a new one,
// and only loads already running on the old object still finish it.
//
// The states a view shows:
//   never loaded      no data, no error, not loading
//   first load        loading, no data, no error
//   loaded            data, loadedAt, no error, not stale
//   updating          loading with data (a background load does not announce itself)
//   restored          data with "stale" true inside it, stale set, the saved loadedAt, no error
//   degraded          data with "stale" true, error of status 0 with the "readError" sentence
//   failed over data  data kept beside an error (any status but 401, 402, 403 and 409)
//   refused           no data, no loadedAt, error of status 402, 403 or 409
class Resource {
public:
    // The last accepted answer.
    const std::optional<QJsonObject> &data() const { return m_data; }
    // The failure of the last load.
    const std::optional<DezApiError> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    // The data is known to be out of date (restored from a saved copy).
    bool stale() const { return m_stale; }
    // Loads started; only the latest one finishes the resource.
    qint64 loadTicket() const { return m_loadTicket; }
    // When the last answer was accepted (device clock).
    const std::optional<QDateTime> &loadedAt() const { return m_loadedAt; }
    // How the numbers of the data were written, for a key the store keeps them for
    // (`DezStore::keepNumberTokens`); empty otherwise.
    const JsonNumberTokens &numberTokens() const { return m_numberTokens; }
    // Views that show the resource; the table never drops a resource that one shows.
    qint64 viewers() const { return m_viewers; }

    // Counts one more viewer and gives the count before.
    qint64 retainView() { return m_viewers++; }
    // Counts one viewer less, never below 0.
    void releaseView();
    // Stale, never loaded, or loaded at least `maxAge` ago.
    bool needsRefresh(std::chrono::milliseconds maxAge) const;

private:
    friend class DezStore;

    std::optional<QJsonObject> m_data;
    std::optional<DezApiError> m_error;
    bool m_loading = false;
    bool m_stale = false;
    qint64 m_loadTicket = 0;
    std::optional<QDateTime> m_loadedAt;
    qint64 m_viewers = 0;
    JsonNumberTokens m_numberTokens;
};

// How DezStore::load treats a resource.
struct DezLoadOptions {
    // Does not announce itself when the resource already has data: watchers hear of it only when
    // the data or the error changed.
    bool background = false;
    // Loads even when the resource has fresh data.
    bool force = false;
    // Loads when the data is at least this old.
    std::optional<std::chrono::milliseconds> maxAge;
    std::optional<DezQuery> query;
};

struct DezLoadFlags {
    bool background = false;
    bool force = false;
};

// Told the open positions of every live account view the store accepts outside the sample
// (source "summary", the selected account id, the positions); the trade sounds listen here.
using PositionsListener =
    std::function<void(const QString &source, const QString &accountId, const QList<QJsonObject> &positions)>;

struct DezStoreOptions {
    PositionsListener hearPositions;
    // The disk copies of the recent read views; none keeps no copies (the sample workspace).
    std::shared_ptr<SavedReadViews> savedViews;
    // The send locks of the member's trading accounts, when something longer-lived than the store
    // holds them (the account home); else the store keeps its own.
    std::shared_ptr<SendOutcomeLocks> outcomeLocks;
};

// The observable workspace store of one account in one session. Every workspace screen reads the
// server through it: each server view lives under a text key as a Resource; the store loads a
// view when it is missing, stale or too old, merges identical loads in flight, drops answers
// that arrive after the session or the account changed (two generation counters, never
// cancellation), and tells its watchers through changed() when something changed. Screens watch
// it and ask it to load, refresh or update; server failures of a load never reach them as
// exceptions but live in the resource.
//
// The table keeps at most 32 resources that are neither loading nor shown, dropping the least
// recently asked one first; it grows past 32 only while every entry is in use.
//
// Modes: signed out (at construction), the sample workspace (preview, owner "preview") and
// signed in (owner = the member's id). Loads run only in the last two.
//
// The store owns its server client and closes it on dispose(). A specialisation may replace
// setAccount, clearSession and dispose; the store itself always calls them through the
// replaceable form. Everything runs on the user-interface thread; notification is synchronous.
class DezStore : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostKeptResources = 32;
    static const QString kDefaultBot;       // "tavio-quick-scalp"
    static const QString kAccountChanged;   // "Your selected account changed. Reopen this view."
    static const QString kNotLoaded;        // "This view could not be loaded. Please retry."
    static const QString kUpdatingHistory;  // "Updating broker history. Last complete results remain visible."
    static const QString kLastSnapshot;     // "Showing the last verified broker snapshot."

    // Without a research cache, one on the application-support folder.
    DezStore(std::unique_ptr<DezApi> api, std::shared_ptr<DevicePreferences> preferences,
             std::shared_ptr<ResearchCache> researchCache = {}, DezStoreOptions options = {},
             QObject *parent = nullptr);
    ~DezStore() override;

    DezApi *api() const { return m_api.get(); }
    const std::shared_ptr<DevicePreferences> &preferences() const { return m_preferences; }
    const std::shared_ptr<ResearchCache> &researchCache() const { return m_researchCache; }
    // The last chart views of the terminal screen; emptied on every session change and on dispose.
    TerminalViewCache &terminalViews() { return m_terminalViews; }
    // The send lock of each trading account: every screen that sends an order through this store
    // reads it.
    SendOutcomeLocks *outcomeLocks() const { return m_outcomeLocks.get(); }

    // --- State ---
    bool preview() const { return m_preview; }
    bool signedIn() const { return m_signedIn; }
    bool disposed() const { return m_disposed; }
    // The owner of the store's data: the member's id when signed in, "preview" in the sample,
    // else empty. It keys the member's preferences and the view caches.
    QString owner() const;
    const std::optional<QJsonObject> &member() const { return m_member; }
    const QJsonObject &presentationConfig() const { return m_presentationConfig; }
    // How the presentation settings' text wrote its keys: settings pages list their fields so.
    const JsonKeyOrder &presentationOrder() const { return m_presentationOrder; }
    void setPresentationOrder(JsonKeyOrder order) { m_presentationOrder = std::move(order); }
    // The selected broker account; empty when none.
    const QString &accountId() const { return m_accountId; }
    const QString &selectedBot() const { return m_selectedBot; }
    bool dark() const { return m_dark; }
    bool sounds() const { return m_sounds; }
    const QString &soundVoice() const { return m_soundVoice; }
    qint64 glassLevel() const { return m_glassLevel; }
    const QString &assistantLanguage() const { return m_assistantLanguage; }
    // The whole device preference map as the store keeps it.
    const QJsonObject &preferenceMap() const { return m_preferenceMap; }
    // Counted up on every session change and on dispose; loads in flight then drop their answers.
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    // Counted up on every account change and on dispose; loads of account paths then drop theirs.
    qint64 accountGeneration() const { return m_accountGeneration; }

    // --- Resources ---
    // The key's resource, made empty when the table has none; it becomes the most recently asked.
    std::shared_ptr<Resource> resource(const QString &key);
    // The keys of the table, least recently asked first.
    QStringList resourceKeys() const;
    // Loads the key's view from the path when it is missing, stale, old (`maxAge`) or `force` is
    // set; a load already running with the same session, account, key, path and query is shared.
    // Ends once the resource is finished. Fails only with a failure that is not a DezApiError;
    // a disposed store, or one neither signed in nor in the sample, ends at once and sends nothing.
    QCoro::Task<> load(QString key, QString path, DezLoadOptions options = {});
    // The key's answers are read once more for how their numbers were written (Resource::numberTokens).
    void keepNumberTokens(const QString &key) { m_numberTokenKeys.insert(key); }
    // The key's data after a load (not forced: only when missing or older than `maxAge`). Throws
    // DezApiError: the resource's own error, kNotLoaded (status 0) when it has none, and
    // kAccountChanged (status 409) when the session or the account changed meanwhile.
    QCoro::Task<QJsonObject> readView(QString key, QString path, bool force = false,
                                      std::chrono::milliseconds maxAge = std::chrono::seconds(30));
    // Puts data a screen already holds into the key's resource; notifies when that changed it.
    void updateResource(const QString &key, QJsonObject data);
    // Forced loads of the standard views (billing, account slots, live, the month's history, all
    // history when the analytics ask for it, the home view, bots, journal), all at once; ends when
    // all did and fails only with a failure that is not a DezApiError.
    QCoro::Task<> refresh();
    // Selects another broker account: drops its live and automation views, takes the account's
    // remembered bot, persists and notifies. The same id changes nothing.
    virtual void setAccount(const QString &id);
    // Ends the store: later loads do nothing, answers in flight are dropped, the server client is
    // closed and no watcher is told anything afterwards. Only the first call acts.
    virtual void dispose();

    // --- Review windows (broker days of UTC+7) ---
    // The selected history month: its 1st at 00:00 local time.
    const QDateTime &month() const { return m_month; }
    ReviewPeriod homePeriod() const { return m_homePeriod; }
    bool analyticsAllHistory() const { return m_analyticsAllHistory; }
    QString liveKey() const;
    QString historyKey() const;
    QString analyticsHistoryKey() const;
    QString homeKey() const;
    QString monthHistoryKey(const QDateTime &month) const;
    QString reviewPeriodKey(ReviewPeriod period, const QDateTime &now = {}) const;
    QCoro::Task<> loadLive(DezLoadFlags flags = {});
    QCoro::Task<> loadHistoryMonth(QDateTime month, bool force, bool background = false);
    QCoro::Task<> loadHistory(bool force, bool background = false);
    QCoro::Task<> loadAnalytics(bool force, bool background = false);
    // In the sample the window is cut from the sample history at once, without a load.
    QCoro::Task<> loadReviewPeriod(ReviewPeriod period, bool force, bool background = false, QDateTime now = {});
    QCoro::Task<> loadHome(DezLoadFlags flags = {});
    static QJsonObject reviewHistoryView(const QJsonObject &data, const ReviewRange &range)
    {
        return dez::reviewHistoryView(data, range);
    }
    // A history answer cut to the home period at the present time.
    QJsonObject homeHistoryView(const QJsonObject &data) const;
    void setMonth(const QDateTime &date);
    void setHomePeriod(ReviewPeriod period);
    // Lasts until the session ends; not persisted.
    void setAnalyticsAllHistory(bool all);

    // --- Session life ---
    // Opens the offline sample workspace: loads answer from the canned sample data.
    void startPreview();
    // Forgets the session on this device: signed out, every view and the member's preferences
    // dropped, the session vault and the research reports cleared. A failed vault clear does not
    // stop the rest; it is thrown after the watchers were told.
    virtual QCoro::Task<> clearSession();
    // Accepts a session after the workspace sign-in; fails with DezApiError.
    QCoro::Task<> acceptSession(DezSession session, QString email);
    // Attaches the hosted workspace's session; never notifies (the caller shows the store after).
    QCoro::Task<> attachPresentationSession(QJsonObject config, QJsonObject member, QString accountId,
                                            std::shared_ptr<const DezSession> session);
    // Ends the session on the device first, then at the server.
    virtual QCoro::Task<> signOut();
    // The member record of a fresh account answer; tells no watcher.
    void setMemberRecord(QJsonObject member) { setMember(std::move(member)); }
    // "session:account" generations; chart caches start again when it changes.
    QString chartSessionGeneration() const;

    // --- Read views kept across stores and restarts ---
    virtual std::optional<ReadPresentationSnapshot> captureReadPresentation() const;
    virtual void restoreReadPresentation(const ReadPresentationSnapshot &snapshot);
    void restoreSavedReadViews(const SavedReadViewSet &set);
    // The tail of the disk write queue of the read views.
    QCoro::Task<> saveReadViews();

    // --- Documents ---
    // The largest "workspace" document that syncs, as compact UTF-8 JSON with "version" 1 added.
    static constexpr qint64 kMostWorkspaceBytes = 3800000;
    // The document's value as a map (empty when none or not a map); "preferences" never saved
    // gives the defaults built from the presentation settings. Marks the resource asked.
    QJsonObject document(const QString &key);
    // Reads the document when it is missing or stale, or always when forced.
    QCoro::Task<> loadDocument(QString key, bool force = false);
    // Saves after the previous save of the key has ended. Throws DezApiError: the server's own
    // failure unchanged (409 included; the store reloads nothing), a session that changed before
    // its turn (status 0), a "workspace" above its bound (413), or `expectedRevision` that is not
    // the held revision (409); the last three send nothing.
    // The value is sent with its keys in its own order (a plain object's sorted).
    QCoro::Task<> saveDocument(QString key, OrderedJson value, std::optional<qint64> expectedRevision = std::nullopt);
    // Saves one journal entry and reloads the journal; in the sample it is kept in the resource.
    QCoro::Task<> saveReflection(QJsonObject entry);
    // The research page's saved view in the owner's device preferences; empty when none.
    QJsonObject researchView() const;
    // Keeps it in the owner's device preferences (without an owner nothing); tells no watcher.
    void saveResearchView(QJsonObject view);
    // Writes a research result to the research cache after the store's earlier cache operations;
    // dropped when the session changed meanwhile. The research cache's failure reaches the caller.
    QCoro::Task<> saveResearch(QString market, QString frame, QJsonObject inputs, QJsonObject result,
                               JsonNumberTokens resultTokens = {});

    // --- Preferences and presentation ---
    // Kept in the device preference map and written whole after each change ("persist"); the
    // member's own entries live under "members" and go with clearSession.
    void toggleTheme();
    // Clamped to 0..2.
    void setGlassLevel(qint64 level);
    // Plays the notification sound once sounds are on.
    void setSounds(bool on);
    // Only "en" or "km", and only a change: remembered as chosen, then heard once.
    void setSoundVoice(const QString &voice);
    bool desktopTerminalStudioVisible() const;
    // 0.25..0.65; 0.42 when none is kept.
    double desktopTerminalStudioShare() const;
    // Sets what is given; the share is clamped.
    void setDesktopTerminalStudio(std::optional<double> share, std::optional<bool> visible);
    // What the member chose; else the terminal's rail starts collapsed and the other open.
    bool desktopSidebarCollapsed(bool terminal) const;
    void setDesktopSidebarCollapsed(bool collapsed, bool terminal);
    bool desktopOrderDockVisible() const;
    // Persisted without telling the watchers, as are the trade panel and the notification saves.
    void setDesktopOrderDockVisible(bool visible);
    QJsonObject chartTradePanelLayout() const;
    // Keeps "collapsed" and "x" and "y" only when each is a fraction from 0 to 1.
    void setChartTradePanelLayout(const QJsonObject &layout);
    bool notificationAsked() const;
    // These five end when their write is done and never fail.
    QCoro::Task<> saveNotificationAsked();
    QCoro::Task<> saveNotificationEnabled(bool enabled);
    QCoro::Task<> saveNotificationDevice(QString id);
    // Writes only when the config differs from the kept one.
    QCoro::Task<> savePushConfig(QJsonObject config);
    // The chat topics push follows, when they were kept for that owner; else none.
    QSet<QString> chatPushTopics(const QString &owner) const;
    QCoro::Task<> saveChatPushTopics(QSet<QString> topics, QString owner);
    // The last private fund state seen by this member; empty when none.
    QString fundState() const;
    bool fundLocked() const;
    void noteFundState(const QString &state);

    // The bot page: it follows the bot in use until the member picks one or asks for the catalogue.
    bool followBotInUse() const { return m_followBotInUse; }
    bool catalogForced() const { return m_catalogForced; }
    void selectBot(const QString &id);
    void openBots();
    void showBotCatalog();
    // The hosted bot the selected account's suite runs, from the "bots" view.
    std::optional<QString> botInUse() const;
    QString shownBot() const;
    bool showsBotCatalog() const;

    static constexpr int kMostBotPresets = 30;
    QList<QJsonObject> botPresets() const;
    // A preset with the same "product" and "name" is replaced and moves to the end. Both wait for
    // the write and fail with its failure, or with a StateError without a signed-in owner.
    QCoro::Task<> saveBotPreset(QJsonObject preset);
    QCoro::Task<> removeBotPreset(QJsonObject preset);

    // Chart alerts this application showed in the last 300 seconds, so the same alert arriving
    // as a notification is not shown twice.
    void noteChartAlert(const QString &ruleId);
    bool chartAlertShownHere(const QString &notificationKey) const;

Q_SIGNALS:
    // Every state change, without a payload.
    void changed();

protected:
    // Tells the watchers, unless the store is disposed.
    void notify();
    // A new session: counts up the session generation and empties the resource table and the
    // terminal views, and the table of loads in flight when asked.
    void startSessionGeneration(bool dropLoads);
    void setPreview(bool preview) { m_preview = preview; }
    void setSignedIn(bool signedIn) { m_signedIn = signedIn; }
    void setMember(std::optional<QJsonObject> member) { m_member = std::move(member); }
    void setPresentationConfig(QJsonObject config) { m_presentationConfig = std::move(config); }
    void setPreferenceMap(QJsonObject map) { m_preferenceMap = std::move(map); }
    // The account on the store and its server client, without counting a generation.
    void selectAccountId(const QString &id);
    // Writes the store's preferences into the map and queues a write of the whole map; writes
    // reach the device store in the order of the changes, and a failed one stops none after it.
    void persistPreferences();
    // The owner's entry of "members" in the preference map (empty when none).
    QJsonObject memberPreferences() const;

private:
    using ResourceEntry = std::pair<QString, std::shared_ptr<Resource>>;

    SharedTask<void> startLoad(const QString &key, const QString &path, const DezLoadOptions &options);
    QCoro::Task<> runLoad(QString key, QString path, bool background, std::optional<DezQuery> query);
    QString inflightKey(const QString &key, const QString &path, const std::optional<DezQuery> &query) const;
    QJsonObject previewAnswer(const QString &key, const QString &path, const std::optional<DezQuery> &query) const;
    void acceptAnswer(const QString &key, const QString &path, Resource &resource, const QJsonObject &answer);
    void actOnAnswer(const QString &key, const QString &path, const QJsonObject &answer);
    void finishLoad(const QString &key, Resource &resource, qint64 ticket, qint64 session, bool announced,
                    const std::optional<QJsonObject> &dataBefore, const std::optional<DezApiError> &errorBefore);
    DezQuery accountQuery(DezQuery query) const;
    QCoro::Task<> queuePreferenceWrite(QJsonObject map);

    // The disk copies of the read views: a finished load changed the key's data; the store is
    // being disposed.
    void loadChangedView(const QString &key);
    void stopReadViewSaves();

    std::unique_ptr<DezApi> m_api;
    std::shared_ptr<DevicePreferences> m_preferences;
    std::shared_ptr<ResearchCache> m_researchCache;
    PositionsListener m_hearPositions;
    std::shared_ptr<SavedReadViews> m_savedViews;
    std::shared_ptr<SendOutcomeLocks> m_outcomeLocks;
    TerminalViewCache m_terminalViews;
    bool m_disposed = false;
    QJsonObject m_preferenceMap;
    QJsonObject m_preferenceBase; // the map as last read or queued, which the next write changes from
    WriteChain m_preferenceWrite;
    WriteChain m_researchWrite;
    bool m_preview = false;
    QSet<QString> m_numberTokenKeys;
    bool m_signedIn = false;
    bool m_dark = false;
    bool m_sounds = true;
    QString m_soundVoice = QStringLiteral("km");
    qint64 m_glassLevel = 1;
    QString m_assistantLanguage = QStringLiteral("en");
    std::optional<QJsonObject> m_member;
    QJsonObject m_presentationConfig;
    JsonKeyOrder m_presentationOrder;
    QDateTime m_month;
    QString m_accountId;
    QString m_selectedBot = kDefaultBot;
    ReviewPeriod m_homePeriod = ReviewPeriod::month;
    std::vector<ResourceEntry> m_resources; // least recently asked first
    QHash<QString, SharedTask<void>> m_inflight;
    qint64 m_sessionGeneration = 0;
    qint64 m_accountGeneration = 0;
    bool m_analyticsAllHistory = false;

    // --- Documents (private) ---
    static QCoro::Task<> documentSaveTurn(QPointer<DezStore> self, QString key, OrderedJson value, qint64 session,
                                          std::optional<qint64> expectedRevision);
    static QCoro::Task<> researchWriteTurn(QPointer<DezStore> self, std::shared_ptr<ResearchCache> cache, QString owner,
                                           qint64 session, QString market, QString frame, QJsonObject inputs,
                                           QJsonObject result, JsonNumberTokens resultTokens);
    static QCoro::Task<> endRefusedSession(QPointer<DezStore> self, qint64 session, DezApiError refusal);
    // Each document key's chain of saves, kept for the life of the store.
    QHash<QString, std::shared_ptr<WriteChain>> m_documentSaves;

    // --- Preferences and presentation (state) ---
    void fillPreferenceMap();
    QCoro::Task<> persistAndWait();
    QCoro::Task<> saveBotPresets(QString owner, QList<QJsonObject> presets);
    void restoreMemberPreferences();
    void restoreSounds();
    QJsonObject desktopLayout() const;
    void setDesktopLayoutValue(const QString &key, const QJsonValue &value);
    QCoro::Task<QJsonObject> sendWithSession(const std::shared_ptr<const DezSession> &session, const QString &method,
                                             const QString &path, const QJsonObject &body);
    bool m_followBotInUse = true;
    bool m_catalogForced = false;
    QHash<QString, QDateTime> m_chartAlertsShown;

    // --- Read-view copies ---
public:
    // The quiet time before the read views are written (2 s), and the least time from a write
    // above 300,000 characters to the next one (120 s).
    std::chrono::milliseconds savedViewsDelay() const { return m_savedViewsDelay; }
    void setSavedViewsDelay(std::chrono::milliseconds delay) { m_savedViewsDelay = delay; }
    std::chrono::milliseconds largeSavedViewsEvery() const { return m_largeSavedViewsEvery; }
    void setLargeSavedViewsEvery(std::chrono::milliseconds every) { m_largeSavedViewsEvery = every; }

private:
    // The held views to keep, most recently asked first, loaded at most `maxAge` ago.
    SavedReadViewList readViews(std::chrono::milliseconds maxAge) const;
    void saveReadViewsSoon();

    QTimer *m_saveTimer = nullptr; // a child of the store, made on the first change
    WriteChain m_savedViewsWrite;
    std::optional<QDateTime> m_lastLargeSave;
    // A clear of the saved views after this store was made stops its writes.
    qint64 m_savedViewsGeneration = SavedReadViews::writeGeneration();
    std::chrono::milliseconds m_savedViewsDelay = std::chrono::seconds(2);
    std::chrono::milliseconds m_largeSavedViewsEvery = std::chrono::seconds(120);
};

} // namespace dez
