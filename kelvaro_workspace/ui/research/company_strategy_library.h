#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QStackedLayout;

namespace dez {

class DezStore;
class ResearchPage;

// The strategy page of the workspace: the two company strategies as cards, each opening the
// research page of that strategy in place. Research from here never touches a live account.
class CompanyStrategyLibrary : public QWidget {
    Q_OBJECT
public:
    explicit CompanyStrategyLibrary(DezStore *store, QWidget *parent = nullptr);

    const std::optional<QString> &selected() const { return m_selected; }
    // Opens the strategy's research page ("tressane" or "kelvaro-premium"), or the library with none.
    void select(std::optional<QString> key);
    ResearchPage *researchPage() const;
    QWidget *library() const { return m_library; }

private:
    QWidget *buildLibrary();

    QPointer<DezStore> m_store;
    std::optional<QString> m_selected;
    QStackedLayout *m_stack;
    QPointer<QWidget> m_library;
    QPointer<QWidget> m_opened;
    QPointer<ResearchPage> m_research;
};

// Two cards side by side from a page width of 880, one above the other below it.
bool strategyCardsSideBySide(double pageWidth);

} // namespace dez
