#pragma once

#include <QWidget>

namespace dez {

// The placeholder of a server read view that is loading with nothing known yet: a card of grey
// bars in the rough shape of the content, still, announced as one live region.
class ReadViewSkeleton : public QWidget {
    Q_OBJECT
public:
    static const QString kAccessibleName; // "Loading account information"

    explicit ReadViewSkeleton(bool compact = false, QWidget *parent = nullptr);
    bool compact() const { return m_compact; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool m_compact;
};

} // namespace dez
