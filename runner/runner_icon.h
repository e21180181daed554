#pragma once

#include <QIcon>
#include <QImage>

#include <future>
#include <vector>

namespace dez {

// The program's icon in six sizes (16 to 256 pixels): the window's icon and the tray's. Painted
// where it is asked for, or taken from the painting that a RunnerIconAhead started.
QIcon runnerIcon();

// Paints the runner's icon on a thread of its own while it lives. Its first text fills the font
// database, which then happens while the application library loads; runnerIcon() waits for it.
// Waits for that thread when it ends.
class RunnerIconAhead {
public:
    RunnerIconAhead();
    ~RunnerIconAhead();
    RunnerIconAhead(const RunnerIconAhead &) = delete;
    RunnerIconAhead &operator=(const RunnerIconAhead &) = delete;

private:
    friend QIcon runnerIcon();
    std::shared_future<std::vector<QImage>> m_images;
};

} // namespace dez
