#pragma once

#include <QColor>
#include <QStaticText>
#include <QString>

#include <list>
#include <memory>
#include <unordered_map>

namespace dez::flow {

// One laid-out label: the text in its font, colour and monospace family, line height equal to the size.
struct FlowLabel {
    QStaticText text;
    QFont font;
    QColor color;
    double width() const { return text.size().width(); }
    double height() const { return text.size().height(); }
};

// The process-wide cache of laid-out painter labels, least recently used first; every text is laid
// out once per key and kept until it is the oldest of more than kCapacity.
class FlowLabels {
public:
    static constexpr int kCapacity = 4000;

    static FlowLabels &shared();
    std::shared_ptr<const FlowLabel> get(const QString &text, QColor color, double size, int weight = 400);
    int count() const { return int(m_order.size()); }
    bool contains(const QString &key) const { return m_entries.count(key) > 0; }
    static QString keyOf(const QString &text, QColor color, double size, int weight);

private:
    using Order = std::list<QString>;
    struct Entry {
        std::shared_ptr<const FlowLabel> label;
        Order::iterator place;
    };
    Order m_order;
    std::unordered_map<QString, Entry> m_entries;
};

} // namespace dez::flow
