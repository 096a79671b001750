/*
 * Holds the application core's message texts, its handler for errors that reach the top level, the
 * Add dialog's filter list and the console implementation of IDialogs. ShowUnhandledError formats
 * the text with ErrorHandlerText and picks the icon from the exception's dynamic type. The filter
 * list is built once and then shared. The first two entries of the filter list are read by
 * position elsewhere to decide which dropped files count as media, so their order matters.
 */
#include "app/dialogs.h"

#include "engine/av/ffmpeg_exception.h"

namespace vantiq::app {

// No spaces are added around the parts: folder "X" and fallback "Y" give "Cannot create output
// directory:X.It will create default directory Y!".
std::string CannotCreateOutputDirText(const std::string& folder, const std::string& fallback) {
    return "Cannot create output directory:" + folder + ".It will create default directory " +
           fallback + "!";
}

std::string ErrorHandlerText(const std::string& message) {
    // The cast makes bytes of 0x80 and above count as sorting after '.', so a message ending in a
    // UTF-8 letter also gets the dot; "Disk full" becomes "Disk full.", while a message ending in
    // ")" is left as it is.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

void ShowUnhandledError(IDialogs& dialogs, const std::string& applicationTitle,
                        const std::exception& error) {
    // dynamic_cast also matches any type derived from FFmpegException, so those errors get the
    // warning icon too.
    const bool engine = dynamic_cast<const engine::FFmpegException*>(&error) != nullptr;
    // The result is ignored, since an Ok box has only one answer.
    dialogs.MessageBox(ErrorHandlerText(error.what()), applicationTitle, TMsgButtons::Ok,
                       engine ? TMsgIcon::Warning : TMsgIcon::Error);
}

const std::vector<TFileFilter>& AddFilesFilter() {
    // A function-local static is built once, on the first call, with thread-safe initialisation,
    // and the returned reference stays valid for the rest of the program.
    static const std::vector<TFileFilter> filters = {
        {"All Supported Video Formats",
         "*.AVI;*.AVM;*.ASF;*.WMV;*.AVS;*.FLV;*.MKV;*.MOV;*.3GP;*.3G2;*.M4V;*.MP4;*.MPG;*.MPEG;*."
         "DAT;*.OGM;*.VOB;*.RM;*.RMVB;*.TS;*.TP;*.IFO;*.NSV;*.SWF;"},
        {"All Supported Audio Formats",
         "*.MP3;*.AAC;*.WAV;*.WMA;*.OGG;*.CDA;*.FLAC;*.M4A;*.MID;*.MKA;*.MP2;*.MPA;*.MPC;*.APE;*."
         "OFR;*.OGG;*.RA;*.WV;*.TTA;*.AC3;*.DTS;"},
        {"AVI files (*.avi)", "*.avi"},
        {"MPEG4 files (*.mp4)", "*.mp4"},
        {"MPEG files (*.mpg,*.mpeg)", "*.mpg;*.mpeg"},
        {"3GP files (*.3gp,*.3g2)", "*.3gp;*.3g2"},
        {"Itunes Video files (*.m4v)", "*.m4v"},
        {"Windows Media files (*.wmv,*.asf)", "*.wmv;*.asf"},
        {"Real Media files (*.rm,*.rmvb)", "*.rm;*.rmvb"},
        {"Video CD files (*.dat)", "*.dat"},
        {"Quick Time files (*.mov)", "*.mov"},
        {"Flash Video files (*.flv)", "*.flv"},
        {"Matroska Video files (*.mkv)", "*.mkv"},
        {"MJPEG Video files (*.mjpg,*.mjpeg)", "*.mjpg;*.mjpeg"},
        {"Animated GIF files (*.gif)", "*.gif"},
        {"H.264/MPEG4 AVC Video files (*.mts,*.m2ts)", "*.mts;*.m2ts"},
        {"DVD video object files (*.vob)", "*.vob"},
        {"MPEG-1 Video files (*.mpv)", "*.mpv"},
        {"Video Transport Stream files (*.ts)", "*.ts"},
        {"TP Video files (*.tp)", "*.tp"},
        {"Maceomeida Flash files (*.swf)", "*.swf"},
        {"MP3 Audio files (*.mp3)", "*.mp3"},
        {"Advanced Audio Coding files (*.aac)", "*.aac"},
        {"Monkey's Audio files (*.ape)", "*.ape"},
        {"Ogg Vorbis Audio files (*.ogg)", "*.ogg"},
        {"Windows Media Audio files (*.wma)", "*.wma"},
        {"MusePack Audio files (*.mpc)", "*.mpc"},
        {"MPEG Audio files (*.mpa)", "*.mpa"},
        {"MPEG-4 Audio files (*.m4a)", "*.m4a"},
        {"Matroska Audio files (*.mka)", "*.mka"},
        {"DTS Audio files (*.dts)", "*.dts"},
        {"Audio Codec 3 files (*.ac3)", "*.ac3"},
        {"Speex Audio files (*.spx)", "*.spx"},
        {"Real Audio files (*.ra,*.ram)", "*.ra;*.ram"},
        {"MPEG Layer II Compressed Audio files (*.mp2)", "*.mp2"},
        {"All files (*.*)", "*.*"},
    };
    return filters;
}

TMsgResult TConsoleDialogs::MessageBox(const std::string& text, const std::string& title,
                                       TMsgButtons buttons, TMsgIcon) {
    // A null stream silences the output, but a YesNo question still gets the fixed answer below.
    if (m_out) {
        if (buttons == TMsgButtons::YesNo)
            std::fprintf(m_out, "%s: %s %s\n", title.c_str(), text.c_str(),
                         m_answerYes ? "Yes" : "No");
        else
            std::fprintf(m_out, "%s: %s\n", title.c_str(), text.c_str());
    }
    // The icon is never used, and any button set other than YesNo is answered Ok.
    if (buttons == TMsgButtons::YesNo)
        return m_answerYes ? TMsgResult::Yes : TMsgResult::No;
    return TMsgResult::Ok;
}

bool TConsoleDialogs::OpenFiles(const TOpenFilesRequest&, std::vector<std::string>&) {
    // Reports a cancel and leaves files untouched.
    return false;
}

bool TConsoleDialogs::ChooseFolder(const std::string&, const std::string&, std::string&) {
    // Reports a cancel and leaves folder untouched.
    return false;
}

} // namespace vantiq::app
