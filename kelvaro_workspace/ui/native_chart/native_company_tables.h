#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QWidget>

namespace dez {

// The maker's small tables as cards over the plot, grouped by their corner, edge or centre. Only
// the cards take the pointer; the chart beneath gets the rest. The member's expand and collapse
// choices live as long as the view, so a new chart answer with tables keeps them.
class NativeCompanyTables : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMostTables = 8;
    static constexpr int kMostRows = 20;

    explicit NativeCompanyTables(QWidget *parent = nullptr);

    void setTables(const QList<QJsonObject> &tables, bool dark);
    const QList<QJsonObject> &tables() const { return m_tables; }
    bool dark() const { return m_dark; }
    // The groups as placed, by position text, in order of first occurrence.
    QList<std::pair<QString, QRect>> groupRects() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void placeGroups();

    QList<QJsonObject> m_tables;
    bool m_dark = false;
    QHash<QString, bool> m_expanded;
    QList<std::pair<QString, QWidget *>> m_groups;
};

} // namespace dez
