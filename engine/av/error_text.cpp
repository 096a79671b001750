/*
 * Maps library error codes to fixed English texts for messages about opening files, folding
 * related codes into one text each. LibraryErrorString asks avutil for its own wording instead.
 * Both fall back to "Error number <code> occurred".
 */
#include "engine/av/error_text.h"

#include "engine/av/ffmpeg_api.h"
#include "engine/av/ffmpeg_exception.h"

#include <cerrno>

namespace vantiq::engine {

std::string OpenErrorText(int code) {
    // AVERROR(e) negates a POSIX errno, so system errors and the library's tag codes share one
    // switch; AVERROR(ENOENT) is -2.
    switch (code) {
    case AVERROR(ENOENT):
        return "No such file or directory";
    case AVERROR(EIO):
        return "I/O error";
    case AVERROR(ENOMEM):
        return "Not enough memory";
    case AVERROR(EINVAL):
    case AVERROR_INVALIDDATA:
        return "Invalid data found when processing input";
    case AVERROR(EPIPE):
    case AVERROR_EOF:
        return "End of file";
    case AVERROR(EDOM):
        return "Number syntax expected in filename";
    case -42: // EILSEQ as Windows numbers it
    case AVERROR(EILSEQ):
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_MUXER_NOT_FOUND:
        return "Unknown format";
    case -10043: // the Windows socket layer's "protocol not supported"
    case AVERROR(ENOPROTOOPT):
    case AVERROR(EPROTONOSUPPORT):
    case AVERROR_PROTOCOL_NOT_FOUND:
        return "Unsupported network protocol";
    case AVERROR(ENOSYS):
    case AVERROR_PATCHWELCOME:
        return "Not yet implemented in FFmpeg";
    // Two causes a user can act on, which the first table lacked.
    case AVERROR(EACCES):
    case AVERROR(EPERM):
        return "Permission denied";
    case AVERROR(ENOSPC):
        return "No space left on device";
    case AVERROR(EMFILE):
    case AVERROR(ENFILE):
        return "Too many open files";
    default:
        // For example, -1234 gives "Error number -1234 occurred".
        return Format("Error number %d occurred", code);
    }
}

std::string LibraryErrorString(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // av_strerror returns a negative value when it has no description for the code.
    if (ff::av_strerror(code, text, sizeof text) < 0)
        return Format("Error number %d occurred", code);
    return text;
}

} // namespace vantiq::engine
