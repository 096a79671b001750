// Wide file names for the libraries.
//
// File names are UTF-8 strings throughout the program. A name that the single-byte code page
// in force cannot express is handed to the libraries as the URL "unicode:utf8:" + its UTF-8
// bytes, and such URLs are opened through our own file operations behind a custom
// AVIOContext (TWideIO). On Linux the code page is UTF-8, so names normally pass unchanged;
// the URL form stays for code that builds such URLs and for single-byte code pages.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct AVIOContext;
struct AVFormatContext;
struct AVInputFormat;
struct AVDictionary;

namespace vantiq::engine {

enum class TCodePage { Utf8, Latin1 };

// The single-byte code page of the process (UTF-8 here).
TCodePage SystemCodePage();

constexpr const char* kUnicodeUrlPrefix = "unicode:utf8:";

// The name to hand to the libraries: a name that is already a URL ("unicode", "stream",
// "gopher", "http", "pipe", "rtp", "tcp", "udp" before its first ":") passes unchanged; a name
// the code page cannot carry becomes "unicode:utf8:" + UTF-8; any other name passes as it is.
// There is no fixed buffer: a URL of any length is built whole.
std::string UrlForWideName(const std::string& name, TCodePage codePage = SystemCodePage());

// The way back: a text of at least 14 characters starting "unicode:utf8:" yields everything
// after its second ":"; any other text is taken as a name in the code page.
std::string WideNameFromUrl(const std::string& url, TCodePage codePage = SystemCodePage());

bool IsUnicodeUrl(const std::string& url);

// The protocol's file operations. Open flags are the library's AVIO_FLAG_READ (1),
// AVIO_FLAG_WRITE (2) and both (3). Failures never throw: open returns -2, read and write -1,
// seek a negative value.
class TUnicodeFile {
public:
    static constexpr int kSeekSize = 0x10000; // whence: "tell me the size"

    TUnicodeFile() = default;
    ~TUnicodeFile();
    TUnicodeFile(const TUnicodeFile&) = delete;
    TUnicodeFile& operator=(const TUnicodeFile&) = delete;

    int Open(const std::string& url, int flags);
    int Read(std::uint8_t* buffer, int size);
    int Write(const std::uint8_t* buffer, int size);
    std::int64_t Seek(std::int64_t position, int whence);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A TUnicodeFile behind an AVIOContext the libraries read and write through.
class TWideIO {
public:
    // nullptr and error set to the negative code when the file cannot be opened.
    static std::unique_ptr<TWideIO> Open(const std::string& url, int flags, int& error);
    ~TWideIO();
    TWideIO(const TWideIO&) = delete;
    TWideIO& operator=(const TWideIO&) = delete;

    AVIOContext* Context() const { return m_context; }

private:
    TWideIO() = default;
    TUnicodeFile m_file;
    AVIOContext* m_context = nullptr;
};

// Opens an input on a context allocated by the caller. "unicode:utf8:" URLs are read through
// a TWideIO kept in io (which must outlive the context); other names go to the library as
// they are. Returns the library's result; on failure the context is freed and set to null.
int OpenInputUrl(AVFormatContext*& context, const std::string& url, const AVInputFormat* format,
                 AVDictionary** options, std::unique_ptr<TWideIO>& io);

// Registers the protocol "unicode" unless the library already has one of that name; called by
// the loader when avformat is loaded.
void RegisterUnicodeProtocol();
bool IsUnicodeProtocolRegistered();

} // namespace vantiq::engine
