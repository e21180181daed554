#include "video_convert/converter.h"

#include <csignal>

#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

int main(int argc, char **argv)
{
    // The caller may stop reading our lines; that must not end the conversion.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard error carries our own messages only.
    av_log_set_level(AV_LOG_QUIET);
    if (argc != 3) {
        dez::video::writeLine(STDERR_FILENO, "%s (0x%08lx)\n", "usage: kelvaro_video_convert <input> <output.mp4>",
                              0ul);
        return 1;
    }
    return dez::video::convertVideo(argv[1], argv[2]);
}
