#pragma once

#include "kelvaro_workspace/core/base/failure.h"
#include "kelvaro_workspace/core/base/write_chain.h"
#include "kelvaro_workspace/core/native_chart/model/chart_document.h"
#include "kelvaro_workspace/core/native_chart/model/chart_identity.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace dez {

// A saved analysis layout that cannot be resolved without the member's help.
class NativeAnalysisLayoutRestoreException : public FormatError {
public:
    using FormatError::FormatError;
};

// The chart layouts of this device, one JSON file per chart in "native-chart-layouts-v1" of the
// application-support folder, named by the SHA-256 of [owner, account, login, server, instrument,
// timeframe] (the chart session is not part of it, so a layout outlives sessions). Links are
// refused, files are bounded to 2,000,000 bytes, and writes go one at a time through a side file,
// at most 8 queued. Reads run in a worker: the analysis read may look through 500 files.
class NativeLayoutRepository {
public:
    static constexpr int kMostPendingWrites = 8;
    static constexpr qint64 kMostFileBytes = 2000000;
    static constexpr int kMostCandidates = 500;
    static const QString kFolder; // "native-chart-layouts-v1"

    // `supportFolder` gives the application-support folder; the application's own when empty.
    explicit NativeLayoutRepository(std::function<QString()> supportFolder = {});
    NativeLayoutRepository(const NativeLayoutRepository &) = delete;
    NativeLayoutRepository &operator=(const NativeLayoutRepository &) = delete;
    virtual ~NativeLayoutRepository();

    static QString fileName(const NativeChartIdentity &identity);

    // The layout saved for exactly this identity, or none. Throws StateError for a link and
    // FormatError for an oversize or undecodable file.
    virtual QCoro::Task<std::optional<NativeChartDocument>> read(NativeChartIdentity identity);
    // Queues the write; `isCurrent` is asked before each step and a write no longer current
    // stops. Throws StateError at once (nothing queued) for a document of another chart, a full
    // queue or an oversize text; later, the write's own failure.
    virtual QCoro::Task<> write(NativeChartIdentity identity, NativeChartDocument document,
                                std::function<bool()> isCurrent);
    // The analysis chart's own layout, else the layout of the previous broker chart of the same
    // account, else the one earlier layout of the folder that names this owner, account, symbol
    // and timeframe. Throws NativeChartArgumentError for an identity with a login or server and
    // NativeAnalysisLayoutRestoreException when the earlier layouts are ambiguous or unreadable.
    QCoro::Task<std::optional<NativeChartDocument>> readAnalysis(NativeChartIdentity identity,
                                                                 std::optional<NativeChartIdentity> previous);

    int pendingWrites() const { return *m_pending; }
    // Ends when every write queued so far has ended.
    QCoro::Task<> settled();

private:
    QString supportFolder() const;

    std::function<QString()> m_supportFolder;
    std::shared_ptr<WriteChain> m_writes = std::make_shared<WriteChain>();
    std::shared_ptr<int> m_pending = std::make_shared<int>(0);
    std::shared_ptr<qint64> m_sequence = std::make_shared<qint64>(0);
};

// The terminal's view of its repository: reads are analysis reads with the identity its binding
// callback gives at that moment; writes go to the repository.
class NativeAnalysisLayoutRepository : public NativeLayoutRepository {
public:
    using Binding = std::function<std::optional<NativeChartIdentity>()>;

    NativeAnalysisLayoutRepository(std::shared_ptr<NativeLayoutRepository> base, Binding binding);

    QCoro::Task<std::optional<NativeChartDocument>> read(NativeChartIdentity identity) override;
    QCoro::Task<> write(NativeChartIdentity identity, NativeChartDocument document,
                        std::function<bool()> isCurrent) override;

    const std::shared_ptr<NativeLayoutRepository> &base() const { return m_base; }

private:
    std::shared_ptr<NativeLayoutRepository> m_base;
    Binding m_binding;
};

// The autosave companion of one chart view: restores the saved layout when a chart opens (never
// over the member's edits), writes only the newest requested layout, and holds autosave while the
// saved layout is unreadable or refused by the chart, so that file is never overwritten, also
// when the read ends after dispose. Otherwise a save already requested when the session is
// disposed is still written; nothing is told to the callbacks after dispose.
class NativeLayoutSession : public QObject {
    Q_OBJECT
public:
    static const QString kRestoreFailed; // "Saved chart could not be restored. Its original file is retained."
    static const QString kHeld;          // "Autosave is held to preserve an unreadable original chart."
    static const QString kSaveFailed;    // "Chart autosave did not finish. Keep this chart open and try again."

    using Restore = std::function<void(const NativeChartDocument &)>;
    using Failure = std::function<void(const QString &)>;

    NativeLayoutSession(std::shared_ptr<NativeLayoutRepository> repository, Restore onRestore, Failure onFailure,
                        QObject *parent = nullptr);
    ~NativeLayoutSession() override;

    QCoro::Task<> open(NativeChartIdentity identity);
    QCoro::Task<> save(NativeChartDocument document);
    void noteUserEdit();
    // Whether the newest save was written.
    QCoro::Task<bool> flush();
    void dispose();

    bool disposed() const;
    // The saved layout could not be read or applied; autosave is held.
    bool restoreFailed() const;
    // An edit was noted or a save requested since the session opened.
    bool edited() const;

private:
    struct Shared;
    static QCoro::Task<> runOpen(std::shared_ptr<Shared> shared, NativeChartIdentity identity, qint64 generation);
    static QCoro::Task<> runSave(std::shared_ptr<Shared> shared, NativeChartDocument document, qint64 generation,
                                 qint64 sequence);

    std::shared_ptr<Shared> m_shared;
};

} // namespace dez
