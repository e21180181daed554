#pragma once

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dez {

class BriefNotice;
class DezStore;

// The saved terminal layouts of the "layouts" list of the "workspace" document: each with "Load",
// "Rename" and "Delete", and "Save current layout" under a name of 1 to 32 characters. At most 16
// are kept; saving under a name already there (in any case) replaces that layout.
class ChartLayoutSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostLayouts = 16;
    static constexpr int kLongestName = 32;
    static const QString kNameRule; // "Name the layout with 1 to 32 characters."

    ChartLayoutSheet(DezStore *store, QJsonObject snapshot, std::function<void(const QJsonObject &)> onLoad,
                     QWidget *parent = nullptr);

    // The names listed, newest first.
    QStringList names() const;
    QLineEdit *nameField() const { return m_name; }
    QPushButton *saveButton() const { return m_save; }
    BriefNotice *notice() const { return m_notice; }
    bool saving() const { return m_saving; }

    // The list with the snapshot stored under the name; the name is trimmed.
    static QJsonArray withLayout(const QJsonArray &layouts, QJsonObject snapshot, const QString &name, const QString &id,
                                 const QString &savedAt);
    QCoro::Task<> saveCurrent();
    QCoro::Task<> rename(QString id, QString name);
    QCoro::Task<> remove(QString id);
    void load(const QString &id);

    // The prompt of a new name, replaceable in tests.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString)> askName;

Q_SIGNALS:
    void saved();

private:
    static QCoro::Task<> save(QPointer<ChartLayoutSheet> self, std::function<QJsonArray(QJsonArray)> edit);
    static QCoro::Task<> runRename(QPointer<ChartLayoutSheet> self, QString id);
    void refresh();

    QPointer<DezStore> m_store;
    QJsonObject m_snapshot;
    std::function<void(const QJsonObject &)> m_onLoad;
    bool m_saving = false;
    QLineEdit *m_name = nullptr;
    QPushButton *m_save = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_list = nullptr;
    BriefNotice *m_notice = nullptr;
};

// Opens the sheet over the context's window; completes when it closes.
QCoro::Task<> layoutSheet(QWidget *context, DezStore *store, QJsonObject snapshot,
                          std::function<void(const QJsonObject &)> onLoad);

} // namespace dez
