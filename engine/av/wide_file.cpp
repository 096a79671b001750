/*
 * Lets the media library open files whose names the code page cannot carry. A name that does not
 * survive a round trip through the code page gets the unicode prefix. Such URLs are opened here
 * with plain POSIX calls through TUnicodeFile, and TWideIO wraps that file in a library I/O
 * context whose read, write and seek callbacks forward to it. OpenInputUrl installs that context
 * before handing the URL to the library; other URLs reach the library unchanged.
 */
#include "engine/av/wide_file.h"

#include "engine/av/ffmpeg_api.h"
#include "platform/text.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantiq::engine {

namespace {

// Set only by RegisterUnicodeProtocol, when the library lists no "unicode" protocol of its own.
std::atomic<bool> g_protocolRegistered{false};
constexpr int kIoBufferSize = 64 * 1024;

// Decodes UTF-8; false on a malformed sequence.
bool DecodeUtf8(const std::string& in, std::u32string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        auto c = static_cast<unsigned char>(in[i]);
        // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one,
        // 1110xxxx two, 11110xxx three; any other lead byte is malformed.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Also rejects a sequence cut short by the end of the string.
        if (extra < 0 || i + static_cast<size_t>(extra) >= in.size())
            return false;
        // Example: "é" is 0xC3 0xA9, so extra is 1, the lead keeps 0x03, and the loop gives (0x03
        // << 6) | 0x29 = 0xE9.
        char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

std::string EncodeUtf8(const std::u32string& in) {
    std::string out;
    for (char32_t cp : in) {
        // Uses one byte below 0x80, two below 0x800, three below 0x10000 and four above.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// Round trip of a name through the code page; '?' stands for what the page cannot carry.
std::string CodePageRoundTrip(const std::string& name, TCodePage codePage) {
    std::u32string wide;
    if (!DecodeUtf8(name, wide))
        return std::string(); // not a well-formed name: never equal to the original
    if (codePage == TCodePage::Utf8)
        return EncodeUtf8(wide);
    // A code point above 0xFF becomes '?', so a name holding one never equals its round trip and
    // gets the unicode prefix.
    for (auto& cp : wide)
        if (cp > 0xFF)
            cp = U'?';
    return EncodeUtf8(wide);
}

int ReadPacket(void* opaque, uint8_t* buf, int size) {
    int n = static_cast<TUnicodeFile*>(opaque)->Read(buf, size);
    // A read of 0 bytes is reported as AVERROR_EOF and a failed read as EIO, so the library can
    // tell end of file from an error.
    if (n == 0)
        return AVERROR_EOF;
    return n < 0 ? AVERROR(EIO) : n;
}

int WritePacket(void* opaque, uint8_t* buf, int size) {
    int n = static_cast<TUnicodeFile*>(opaque)->Write(buf, size);
    return n < 0 ? AVERROR(EIO) : n;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    // AVSEEK_FORCE is dropped, and a size query becomes the file's own kSeekSize request instead
    // of a move.
    int w = whence & ~AVSEEK_FORCE;
    if (w == AVSEEK_SIZE)
        w = TUnicodeFile::kSeekSize;
    return static_cast<TUnicodeFile*>(opaque)->Seek(offset, w);
}

} // namespace

TCodePage SystemCodePage() {
    return TCodePage::Utf8;
}

bool IsUnicodeUrl(const std::string& url) {
    // Compares 13 characters with the prefix and demands at least one more, so the bare prefix is
    // no unicode URL.
    return url.size() >= 14 && url.compare(0, 13, kUnicodeUrlPrefix) == 0;
}

std::string UrlForWideName(const std::string& name, TCodePage codePage) {
    auto colon = name.find(':');
    // A name already carrying one of these schemes, matched without regard to ASCII case, passes
    // through untouched.
    if (colon != std::string::npos) {
        static const char* const kUrlSchemes[] = {"unicode", "stream", "gopher", "http",
                                                  "pipe",    "rtp",    "tcp",    "udp"};
        std::string scheme = name.substr(0, colon);
        for (const char* s : kUrlSchemes)
            if (platform::SameTextAscii(scheme, s))
                return name;
    }
    if (CodePageRoundTrip(name, codePage) != name)
        return std::string(kUnicodeUrlPrefix) + name;
    return name;
}

std::string WideNameFromUrl(const std::string& url, TCodePage) {
    if (IsUnicodeUrl(url)) {
        auto first = url.find(':');
        auto second = url.find(':', first + 1);
        // Everything after the second colon is the file name, so the name itself may contain
        // colons.
        return url.substr(second + 1);
    }
    return url;
}

TUnicodeFile::~TUnicodeFile() {
    Close();
}

int TUnicodeFile::Open(const std::string& url, int flags) {
    Close();
    std::string name = WideNameFromUrl(url);
    int mode = 0;
    // The low two bits are the read (1) and write (2) flags; a call with neither is refused with
    // -2, like every other failure here.
    switch (flags & 3) {
    case 1:
        mode = O_RDONLY;
        break;
    case 2:
        mode = O_WRONLY | O_CREAT | O_TRUNC;
        break;
    case 3:
        mode = O_RDWR | O_CREAT | O_TRUNC;
        break;
    default:
        return -2;
    }
    m_fd = ::open(name.c_str(), mode | O_CLOEXEC, 0666);
    if (m_fd < 0)
        return -2;
    struct stat st {};
    // A directory can be opened read-only, so it is refused here after the open succeeds.
    if (fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        Close();
        return -2;
    }
    return 0;
}

int TUnicodeFile::Read(std::uint8_t* buffer, int size) {
    if (m_fd < 0 || size < 0)
        return -1;
    ssize_t n;
    do
        n = ::read(m_fd, buffer, static_cast<size_t>(size));
    while (n < 0 && errno == EINTR);
    return n < 0 ? -1 : static_cast<int>(n);
}

int TUnicodeFile::Write(const std::uint8_t* buffer, int size) {
    if (m_fd < 0 || size < 0)
        return -1;
    int done = 0;
    // write() may take only part of the buffer, so this loops until all is written; a result of 0
    // counts as failure and prevents endless spinning.
    while (done < size) {
        ssize_t n = ::write(m_fd, buffer + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        done += static_cast<int>(n);
    }
    return done;
}

std::int64_t TUnicodeFile::Seek(std::int64_t position, int whence) {
    if (m_fd < 0)
        return -1;
    // A size request answers from fstat and leaves the file position alone.
    if (whence == kSeekSize) {
        struct stat st {};
        return fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
    }
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    off_t r = ::lseek(m_fd, static_cast<off_t>(position), whence);
    return r < 0 ? -1 : static_cast<std::int64_t>(r);
}

void TUnicodeFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset so that a second Close, or the destructor after one, closes nothing twice.
    m_fd = -1;
}

std::unique_ptr<TWideIO> TWideIO::Open(const std::string& url, int flags, int& error) {
    // The context receives the address of m_file as its opaque value, so the TWideIO must outlive
    // every use of the context.
    std::unique_ptr<TWideIO> io(new TWideIO);
    error = io->m_file.Open(url, flags);
    if (error < 0)
        return nullptr;
    auto* buffer = static_cast<unsigned char*>(ff::av_malloc(kIoBufferSize));
    if (!buffer) {
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    bool writable = (flags & AVIO_FLAG_WRITE) != 0;
    io->m_context =
        ff::avio_alloc_context(buffer, kIoBufferSize, writable ? 1 : 0, &io->m_file, ReadPacket,
                               writable ? WritePacket : nullptr, SeekPacket);
    if (!io->m_context) {
        // avio_alloc_context failed, so the buffer is still owned here and freed; io and its file
        // close when it goes out of scope.
        ff::av_free(buffer);
        error = AVERROR(ENOMEM);
        return nullptr;
    }
    error = 0;
    return io;
}

TWideIO::~TWideIO() {
    if (m_context) {
        // Pushes still-buffered output to the file before the file closes.
        if (m_context->write_flag)
            ff::avio_flush(m_context);
        // Frees the buffer the context holds now rather than the one allocated in Open, then the
        // context itself.
        ff::av_freep(&m_context->buffer);
        ff::avio_context_free(&m_context);
    }
}

int OpenInputUrl(AVFormatContext*& context, const std::string& url, const AVInputFormat* format,
                 AVDictionary** options, std::unique_ptr<TWideIO>& io) {
    // For a unicode URL the context must already be allocated, since its pb and flags are set
    // before the open.
    if (IsUnicodeUrl(url)) {
        int error = 0;
        io = TWideIO::Open(url, AVIO_FLAG_READ, error);
        if (!io) {
            // Frees and clears the context, as avformat_open_input does with a caller's context
            // when it fails, so the caller handles both failures alike.
            ff::avformat_free_context(context);
            context = nullptr;
            return error;
        }
        context->pb = io->Context();
        // Marks the I/O as the caller's, so closing the input leaves io to its owner.
        context->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    int r = ff::avformat_open_input(&context, url.c_str(), format, options);
    // After a failed open the context is gone, so the I/O it used is released too.
    if (r < 0)
        io.reset();
    return r;
}

void RegisterUnicodeProtocol() {
    // The library has no registration of outside protocols any more: the name is claimed
    // unless the library brings its own "unicode".
    void* opaque = nullptr;
    // Looks through both input (0) and output (1) protocols, restarting the enumeration for each.
    for (int output = 0; output <= 1; ++output) {
        opaque = nullptr;
        while (const char* name = ff::avio_enum_protocols(&opaque, output))
            if (std::strcmp(name, "unicode") == 0)
                return;
    }
    // Reached only when neither direction lists a protocol named "unicode".
    g_protocolRegistered = true;
}

bool IsUnicodeProtocolRegistered() {
    return g_protocolRegistered;
}

} // namespace vantiq::engine
