#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QPushButton;
class QTimer;

namespace dez {

class DezStore;
class DezText;
class ResourceView;
class StoreResource;

// The trading journal of the workspace: the member's reflections as cards, each opening the
// journal editor, and the way to a first reflection when there is none.
class JournalPage : public QWidget {
    Q_OBJECT
public:
    explicit JournalPage(DezStore *store, QWidget *parent = nullptr);
    ~JournalPage() override;

    // Reads a listed entry afresh (outside the sample workspace) and opens the editor; none opens
    // a new reflection. A failure shows its sentence for a few seconds and opens nothing.
    QCoro::Task<> editJournal(std::optional<QJsonObject> entry = std::nullopt);

    // The symbols (or "Reflection") of the cards on show, in order.
    QStringList cardTitles() const;
    QPushButton *newButton() const { return m_new; }
    QString notice() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void ensure(const QString &key, const QString &path);
    QWidget *content(const QJsonObject &data);

    QPointer<DezStore> m_store;
    std::unique_ptr<StoreResource> m_journal;
    ResourceView *m_view;
    QPushButton *m_new;
    DezText *m_notice;
    QTimer *m_noticeTimer;
    class DataStamp *m_stamp;
};

} // namespace dez
