// The --transcode command line read into job records.
#include "program/transcode_args.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace vantiq;
using program::ParseTranscodeArgs;
using program::TTranscodeArgs;

namespace {

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// One line per file: "in NAME [lines]" or "out NAME [lines]" with the fields an output record
// was given, free option lines joined by ";".
std::string Describe(const TTranscodeArgs& args) {
    auto lines = [](std::string text) {
        for (char& c : text)
            if (c == '\n')
                c = ';';
        return "[" + text + "]";
    };
    std::string out;
    for (const auto& file : args.Files) {
        if (const auto* in = std::get_if<engine::TInputOptions>(&file)) {
            out += "in " + in->FileName + " " + lines(in->ExtOptions) + "\n";
            continue;
        }
        const auto& o = std::get<engine::TOutputOptions>(file);
        out += "out " + o.FileName + " " + lines(o.ExtOptions);
        if (o.JoinInputs)
            out += " join";
        if (o.AudioSyncMethod != 0)
            out += " async=" + std::to_string(o.AudioSyncMethod);
        if (o.VideoSyncMethod != engine::TOutputOptions{}.VideoSyncMethod)
            out += " vsync=" + std::to_string(o.VideoSyncMethod);
        if (o.InputSync)
            out += " isync";
        for (const auto& [name, value] : {std::pair{"alang", o.AudioLanguage},
                                          {"vlang", o.VideoLanguage},
                                          {"slang", o.SubtitleLanguage}})
            if (!value.empty())
                out += std::string(" ") + name + "=" + value;
        out += "\n";
    }
    return out;
}

TEST(TranscodeArgsTest, ReadsFilesOptionsAndFieldsInOrder) {
    const struct {
        const char* args;
        const char* files;
    } rows[] = {
        {"-i a.mp4 out.mp4", "in a.mp4 []\nout out.mp4 []\n"},
        // Options before "-i" go to the input, those before an output name to the output.
        {"-ss 1 -f mp4 -i a.mp4 -vcodec mpeg4 -b 300k out.avi",
         "in a.mp4 [ss=1;f=mp4;]\nout out.avi [vcodec=mpeg4;b=300k;]\n"},
        // The table's switches take no value and mean 1; a name the table does not know (a
        // library option) takes one.
        {"-i a -vn -y -newaudio -crf 20 -isync out",
         "in a []\nout out [vn=1;y=1;newaudio=1;crf=20;isync=1;] isync\n"},
        // Inputs and outputs keep their order: an output gets the inputs opened before it.
        {"-i a o1 -i b -an o2", "in a []\nout o1 []\nin b []\nout o2 [an=1;]\n"},
        // "-join" is a record field only, for the next output alone.
        {"-i a -i b -join o1 o2", "in a []\nin b []\nout o1 [] join\nout o2 []\n"},
        // Fields every output record assigns, from the options given before it.
        {"-i a -async 1 -vsync 2 -alang eng -vlang fre -slang ger out",
         "in a []\nout out [async=1;vsync=2;alang=eng;vlang=fre;slang=ger;] async=1 vsync=2 "
         "alang=eng vlang=fre slang=ger\n"},
        // A lone dash is a file name; a value may start with a dash.
        {"-i -odd - ", "in -odd []\nout - []\n"},
        {"-i a -ss -1 out", "in a []\nout out [ss=-1;]\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        TTranscodeArgs args = ParseTranscodeArgs(Split(r.args));
        EXPECT_EQ(args.Error, "");
        EXPECT_EQ(Describe(args), r.files);
        EXPECT_FALSE(args.OptionsAfterLastOutput);
    }
}

TEST(TranscodeArgsTest, RefusesABadCommandLineWithTheReason) {
    const struct {
        const char* args;
        const char* error;
        bool usage;
    } rows[] = {
        {"", program::TranscodeUsage(), true},
        {"-vn -y", program::TranscodeUsage(), true},
        {"-i", program::TranscodeUsage(), true},
        {"-i a out -i", program::TranscodeUsage(), true},
        {"-i a -b", "option -b needs a value", false},
        {"-i a -crf", "option -crf needs a value", false},
        {"out.mp4 -i a", "output out.mp4 comes before any input", false},
        {"-i a -async x out", "'x' is not a valid integer value", false},
        {"-i a -vsync 9999999999 out", "'9999999999' is not a valid integer value", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args);
        TTranscodeArgs args = ParseTranscodeArgs(Split(r.args));
        EXPECT_EQ(args.Error, r.error);
        EXPECT_EQ(args.ShowUsage, r.usage);
    }
}

TEST(TranscodeArgsTest, KeepsLogOptionsAndNoticesOptionsAfterTheLastOutput) {
    TTranscodeArgs args = ParseTranscodeArgs(Split("-loglevel debug -i a -v 2 out -vn"));
    EXPECT_EQ(args.Error, "");
    EXPECT_EQ(Describe(args), "in a [loglevel=debug;]\nout out [v=2;]\n");
    using Option = std::pair<std::string, std::string>;
    EXPECT_EQ(args.LogOptions, (std::vector<Option>{{"loglevel", "debug"}, {"v", "2"}}));
    EXPECT_TRUE(args.OptionsAfterLastOutput);

    // Inputs only: no error (the job then has no output and says so when it starts).
    args = ParseTranscodeArgs(Split("-i a"));
    EXPECT_EQ(args.Error, "");
    EXPECT_EQ(Describe(args), "in a []\n");
}

} // namespace
