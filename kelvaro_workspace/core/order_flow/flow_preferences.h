#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>

namespace dez::flow {

// Where the settings of one order-flow chart are kept.
class FlowPreferences {
public:
    virtual ~FlowPreferences() = default;
    virtual QCoro::Task<QJsonObject> read() = 0;
    virtual QCoro::Task<> write(QJsonObject map) = 0;
};

// One JSON file per member identity in the application-support folder. Writes of one identity
// never overlap, across every store of that identity, and a read waits for the pending write.
class FileFlowPreferences : public FlowPreferences {
public:
    static constexpr qsizetype kLimit = 16384;
    static const QString kFolder;

    explicit FileFlowPreferences(QString workspace);

    QCoro::Task<QJsonObject> read() override;
    QCoro::Task<> write(QJsonObject map) override;

    // The layout file of the identity; fails with StateError for an empty identity.
    QString path() const;

private:
    QString m_workspace;
};

// Keeps the map in memory (the small linked charts, which are not saved).
class MemoryFlowPreferences : public FlowPreferences {
public:
    explicit MemoryFlowPreferences(QJsonObject map = {});

    QCoro::Task<QJsonObject> read() override;
    QCoro::Task<> write(QJsonObject map) override;

private:
    QJsonObject m_map;
};

} // namespace dez::flow
