/*
 * Stores a new cursor time before emitting changed(), and ignores an equal value.
 */
#include "kelvaro_workspace/ui/order_flow/flow_cursor.h"

namespace dez::flow {

void FlowCursor::set(std::optional<double> value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

} // namespace dez::flow

#include "moc_flow_cursor.cpp"
