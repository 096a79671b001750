// The one way the application core asks questions and shows messages: message boxes, the
// file-open dialog and the folder chooser go through IDialogs. The windowed program answers
// with real dialogs, tests with a script, the command line with TConsoleDialogs.
#pragma once

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace vantiq::app {

enum class TMsgButtons { Ok, YesNo };
enum class TMsgIcon { None, Information, Warning, Question, Error };
enum class TMsgResult { Ok, Yes, No, Cancel };

// One entry of a file dialog's filter: a label and its ";"-separated patterns.
struct TFileFilter {
    std::string Label;
    std::string Patterns;
};

struct TOpenFilesRequest {
    std::vector<TFileFilter> Filters;
    bool MultiSelect = true;
    bool MustExist = true;
    bool Resizable = true;
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // A modal message box.
    virtual TMsgResult MessageBox(const std::string& text, const std::string& title,
                                  TMsgButtons buttons, TMsgIcon icon) = 0;
    // The file-open dialog; false when cancelled.
    virtual bool OpenFiles(const TOpenFilesRequest& request, std::vector<std::string>& files) = 0;
    // A folder chooser starting at initial; false when cancelled.
    virtual bool ChooseFolder(const std::string& title, const std::string& initial,
                              std::string& folder) = 0;
};

// Messages of the application core.
inline constexpr const char* kWarningTitle = "Warning";
// "Cannot create output directory:" + folder + ".It will create default directory " +
// default folder + "!"
std::string CannotCreateOutputDirText(const std::string& folder, const std::string& fallback);
inline constexpr const char* kDefaultSizeQuestion =
    "Error output Video Size.Use the default size 320x240?";

// The top-level error handler's text: a "." is appended when the message is not empty and its
// last character sorts after "." (so "?" gets one, "!" and "." do not).
std::string ErrorHandlerText(const std::string& message);
// Shows an error that reached the top level: titled with the application's title, with a
// warning icon for the engine's own errors (FFmpegException) and an error icon otherwise.
void ShowUnhandledError(IDialogs& dialogs, const std::string& applicationTitle,
                        const std::exception& error);

// The filter of the Add command's file dialog.
const std::vector<TFileFilter>& AddFilesFilter();

// Dialogs for the command line: messages go to a stream, questions get a fixed answer, the
// file and folder choosers are cancelled.
class TConsoleDialogs : public IDialogs {
public:
    explicit TConsoleDialogs(std::FILE* out = stderr, bool answerYes = true)
        : m_out(out), m_answerYes(answerYes) {}
    TMsgResult MessageBox(const std::string& text, const std::string& title, TMsgButtons buttons,
                          TMsgIcon icon) override;
    bool OpenFiles(const TOpenFilesRequest& request, std::vector<std::string>& files) override;
    bool ChooseFolder(const std::string& title, const std::string& initial,
                      std::string& folder) override;

private:
    std::FILE* m_out;
    bool m_answerYes;
};

} // namespace vantiq::app
