/*
 * Lays out painter texts once and hands out the shared result from then on. Each entry in
 * m_entries remembers its key's place in m_order, so a hit moves to the back without a search, and
 * a miss is laid out and added there. Labels are shared pointers, so one dropped from the cache
 * lives on while a painter holds it.
 */
#include "kelvaro_workspace/ui/order_flow/flow_labels.h"

#include <QFont>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace dez::flow {

FlowLabels &FlowLabels::shared()
{
    static FlowLabels labels;
    return labels;
}

QString FlowLabels::keyOf(const QString &text, QColor color, double size, int weight)
{
    return text + u'|' + QString::number(size, 'f', 1) + u'|' + QString::number(color.rgba()) + u'|' +
           QString::number(weight);
}

std::shared_ptr<const FlowLabel> FlowLabels::get(const QString &text, QColor color, double size, int weight)
{
    const QString key = keyOf(text, color, size, weight);
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        // splice moves the node itself, so the stored place stays valid.
        m_order.splice(m_order.end(), m_order, it->second.place);
        return it->second.label;
    }
    auto label = std::make_shared<FlowLabel>();
    label->font = QFont(QStringLiteral("monospace"));
    label->font.setStyleHint(QFont::Monospace);
    label->font.setPixelSize(std::max(1, int(std::lround(size))));
    label->font.setWeight(QFont::Weight(std::clamp(weight, 100, 900)));
    label->color = color;
    label->text.setText(text);
    label->text.setTextFormat(Qt::PlainText);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    label->text.setTextOption(option);
    label->text.prepare(QTransform(), label->font);
    m_order.push_back(key);
    m_entries.emplace(key, Entry{label, std::prev(m_order.end())});
    // The new key is at the back, so the one dropped is never the label returned.
    if (int(m_order.size()) > kCapacity) {
        m_entries.erase(m_order.front());
        m_order.pop_front();
    }
    return label;
}

} // namespace dez::flow
