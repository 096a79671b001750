// The "unicode:utf8:" URL conversions on arbitrary names, in both code pages: a name that was
// turned into a URL comes back whole, a URL-looking name passes unchanged, and a URL is
// recognised exactly when it is one.
#include "engine/av/wide_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace vantiq::engine;

void Check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "url invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    for (TCodePage codePage : {TCodePage::Utf8, TCodePage::Latin1}) {
        const std::string url = UrlForWideName(name, codePage);
        if (url != name) {
            Check(url == std::string(kUnicodeUrlPrefix) + name, "a built URL is prefix + name");
            Check(IsUnicodeUrl(url), "a built URL is recognised");
            Check(WideNameFromUrl(url, codePage) == name, "a built URL gives the name back");
        }
        // Converting twice changes nothing more.
        Check(UrlForWideName(url, codePage) == url, "a URL passes unchanged");
        const std::string back = WideNameFromUrl(name, codePage);
        if (!IsUnicodeUrl(name))
            Check(back == name, "a plain name passes unchanged");
        else
            Check(back.size() + 13 == name.size(), "a URL loses exactly its prefix");
    }
    return 0;
}
