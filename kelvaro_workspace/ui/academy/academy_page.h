#pragma once

#include "kelvaro_workspace/core/academy/academy_library.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <memory>

class QAbstractButton;
class QScrollArea;
class QPushButton;

namespace dez {

class DezStore;
class PullRefresh;

// The shelf's summary line, such as "3 books and 1 video.".
QString academyShelfLine(const QList<AcademyBook> &items);
// How far an item has been read or watched, such as "Page 3 of 12" or "1:05 of 12:30".
QString academyPlaceLabel(const AcademyBook &item, qint64 place);
// Cells per row of the wide shelf at an available width: 30 px margins, 34 px between cells of
// at least 300 px; 1 to 5.
int academyShelfColumns(int width);

// The Academy's shelf of one workspace store: the member's books and videos with how far each
// has been read or watched, a card to continue the last one (phones), and every item to open.
// It owns the shelf's library and hands it to the reader and the video view it opens.
class AcademyPage : public QWidget {
    Q_OBJECT
public:
    explicit AcademyPage(DezStore *store, QWidget *parent = nullptr);
    ~AcademyPage() override;

    AcademyLibrary *library() const { return m_library.get(); }
    // Whether the store has a signed-in member outside the sample workspace.
    bool offered() const;
    // The columns of the wide shelf as laid out now; 0 when no wide shelf is shown.
    int columns() const { return m_columns; }
    void open(const AcademyBook &book);

Q_SIGNALS:
    // Every rebuild of what the page shows.
    void rebuilt();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void storeChanged();
    void ensureLibrary();
    void rebuild();
    QWidget *message(const QString &sentence, const QString &below, bool retry);
    QWidget *shelf();
    QWidget *wideShelf(const QList<AcademyBook> &books);
    QWidget *phoneShelf(const QList<AcademyBook> &books);
    QWidget *itemCard(const AcademyBook &book, int descriptionLines, QWidget *parent);
    void opens(QAbstractButton *card, const AcademyBook &book);
    static QCoro::Task<> reload(QPointer<AcademyPage> self);

    QPointer<DezStore> m_store;
    std::unique_ptr<AcademyLibrary> m_library;
    QString m_libraryOwner;
    bool m_shownOnce = false;
    int m_columns = 0;
    QScrollArea *m_scroll = nullptr;
    PullRefresh *m_pull = nullptr;
};

} // namespace dez
