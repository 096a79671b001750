/*
 * Holds the built-in format list as a static table of three groups and looks entries up in it by
 * code.
 */
#include "app/format_list.h"

namespace vantiq::app {

namespace {

// Numbers entries by position: group 1's fourth name, "H.264/MPEG-4 AVC Video", gets code 1 x 100
// + 3 = 103.
TFormatGroup MakeGroup(int number, std::string header, const std::vector<std::string>& names) {
    TFormatGroup group{number, std::move(header), {}};
    for (size_t i = 0; i < names.size(); ++i)
        group.Entries.push_back({number * 100 + static_cast<int>(i), names[i]});
    return group;
}

} // namespace

const std::vector<TFormatGroup>& FormatGroups() {
    // Built once on first call; FindFormat hands out pointers into it, which stay valid for the
    // program's life.
    static const std::vector<TFormatGroup> groups = {
        MakeGroup(0, "Microsoft xbox 360",
                  {"Microsoft Xbox WMV Video (*.wmv)", "Microsoft Xbox AVI Video (*.avi)",
                   "Microsoft Xbox MPEG-4 Video (*.mp4)"}),
        MakeGroup(1, "General Video formates",
                  {"MPEG-1 Video (*.mpg)", "MPEG-2 Video (*.mpg)", "MPEG-4 Video (*.mp4)",
                   "H.264/MPEG-4 AVC Video (*.mp4)", "AVI Video (*.avi)", "WMV Video (*.wmv)",
                   "Divx Video (*.avi)", "Xvid Video (*.avi)",
                   "DV - NTSC -Digital Video Format (*.dv)",
                   "DV - PAL -Digital Video Format (*.dv)"}),
        MakeGroup(2, "General Audio formates",
                  {"MP3 MPEG Layer-3 Audio (*.mp3)", "AAC Advenced Audio Codec (*.aac)",
                   "M4A MPEG-4 Audio (*.m4a)", "WMA - Windows Meida Audio (*.wma)",
                   "WAV - Waveform Audio (*.wav)", "OGG Vorbis Audio Codec (*.ogg)",
                   "AC-3 Audio Codec (*.ac3)"}),
    };
    return groups;
}

// Linear search over all groups; a code past a group's end, such as 207 in the seven-entry group
// 2, gives null.
const TFormatEntry* FindFormat(int code) {
    for (const auto& group : FormatGroups())
        for (const auto& entry : group.Entries)
            if (entry.Code == code)
                return &entry;
    return nullptr;
}

std::vector<int> FormatCodes() {
    // Group order, then position order: 0 to 2, 100 to 109, 200 to 206.
    std::vector<int> codes;
    for (const auto& group : FormatGroups())
        for (const auto& entry : group.Entries)
            codes.push_back(entry.Code);
    return codes;
}

} // namespace vantiq::app
