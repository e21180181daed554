#pragma once

#include <QObject>

#include <optional>

namespace dez::flow {

// The time (epoch ms) under the pointer on the main chart, or none; the strips and the linked small
// charts read what the main chart writes.
class FlowCursor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<double> value() const { return m_value; }
    void set(std::optional<double> value);

Q_SIGNALS:
    void changed();

private:
    std::optional<double> m_value;
};

} // namespace dez::flow
