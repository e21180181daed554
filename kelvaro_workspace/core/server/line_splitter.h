#pragma once

#include <QByteArray>
#include <QList>

#include <optional>
#include <utility>

namespace dez {

// Cuts a byte stream into lines at "\n", "\r\n" or "\r", whatever the chunk borders. Line ends are
// ASCII and never part of a longer UTF-8 sequence, so bytes can be cut before they are decoded.
class LineSplitter {
public:
    QList<QByteArray> feed(const QByteArray &bytes)
    {
        QList<QByteArray> lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (m_afterReturn) {
                m_afterReturn = false;
                if (c == '\n') {
                    start = i + 1;
                    continue;
                }
            }
            if (c == '\n' || c == '\r') {
                lines.append(m_partial + bytes.mid(start, i - start));
                m_partial.clear();
                start = i + 1;
                m_afterReturn = c == '\r';
            }
        }
        m_partial += bytes.mid(start);
        return lines;
    }
    // The last line when the stream ended without a line end.
    std::optional<QByteArray> finish()
    {
        if (m_partial.isEmpty())
            return std::nullopt;
        return std::exchange(m_partial, QByteArray());
    }
    qsizetype partialBytes() const { return m_partial.size(); }

private:
    QByteArray m_partial;
    bool m_afterReturn = false;
};

} // namespace dez
