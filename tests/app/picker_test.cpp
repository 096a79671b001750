// The format picker's rows, groups and choices.
#include "app/format_picker.h"
#include "tests/app/app_test_support.h"

namespace vantiq::test {
namespace {

using namespace vantiq::app;

class PickerTest : public AppTest {};

std::vector<std::string> Texts(const TFormatPicker& picker) {
    std::vector<std::string> texts;
    for (const auto& row : picker.Rows())
        texts.push_back(row.Text);
    return texts;
}

TEST_F(PickerTest, FirstStartShowsThreeCollapsedGroupsAndTheDefaultFormat) {
    TSettings settings(m_settingsPath);
    TFormatPicker picker(settings);
    picker.LoadCurrent();
    picker.Fill();
    EXPECT_EQ(picker.CurrentCode(), 1);
    EXPECT_EQ(picker.CurrentName(), "Microsoft Xbox AVI Video (*.avi)");
    EXPECT_EQ(picker.FieldText(), "Microsoft Xbox AVI Video (*.avi)");
    EXPECT_EQ(Texts(picker),
              (std::vector<std::string>{"Microsoft xbox 360", "General Video formates",
                                        "General Audio formates"}));
    for (int i = 0; i < 3; ++i) {
        const TItemInfo& info = picker.Row(i).Info;
        EXPECT_EQ(info.IsGroup, 1);
        EXPECT_EQ(info.IsEntry, 0);
        EXPECT_EQ(info.Collapsed, 1);
        EXPECT_EQ(info.Code, i);
    }
    EXPECT_EQ(picker.Selected(), -1); // the entry is hidden in its collapsed group
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_EQ(picker.ListHeight(), 3 * 20 + 20);
}

TEST_F(PickerTest, ExpandingAndCollapsingAGroup) {
    TSettings settings(m_settingsPath);
    TFormatPicker picker(settings);
    picker.Fill();
    // A press 25 pixels into a header does nothing.
    EXPECT_EQ(picker.Press(1, 25), TPressResult::None);
    EXPECT_EQ(picker.RowCount(), 3);
    EXPECT_EQ(picker.Press(1, 5), TPressResult::Expanded);
    ASSERT_EQ(picker.RowCount(), 13); // ten entries below the header
    EXPECT_EQ(picker.Row(2).Text, "MPEG-1 Video (*.mpg)");
    EXPECT_EQ(picker.Row(2).Info.Code, 100);
    EXPECT_EQ(picker.Row(11).Text, "DV - PAL -Digital Video Format (*.dv)");
    EXPECT_EQ(picker.Row(11).Info.Code, 109);
    EXPECT_EQ(picker.Row(12).Text, "General Audio formates");
    EXPECT_EQ(picker.ListHeight(), 13 * 20 + 20);
    // A double click anywhere on a header toggles it too; group 2 is added below.
    EXPECT_EQ(picker.DoubleClick(12), TPressResult::Expanded);
    EXPECT_EQ(picker.RowCount(), 20);
    EXPECT_EQ(picker.ListHeight(), 358);
    EXPECT_EQ(picker.Press(1, 19), TPressResult::Collapsed);
    EXPECT_EQ(picker.RowCount(), 10);
    EXPECT_EQ(picker.Row(2).Text, "General Audio formates"); // where it was before expanding
    EXPECT_EQ(picker.Row(3).Info.Code, 200);
    EXPECT_EQ(picker.DoubleClick(3), TPressResult::None); // entries ignore double clicks
}

TEST_F(PickerTest, ChoosingAnEntryWritesTheFormat) {
    TSettings settings(m_settingsPath);
    TFormatPicker picker(settings);
    picker.Fill();
    picker.Open();
    EXPECT_TRUE(picker.IsOpen());
    picker.Press(0, 0);
    EXPECT_EQ(picker.Press(3, 200), TPressResult::Chosen);
    EXPECT_FALSE(picker.IsOpen());
    EXPECT_EQ(picker.CurrentCode(), 2);
    EXPECT_EQ(picker.FieldText(), "Microsoft Xbox MPEG-4 Video (*.mp4)");
    EXPECT_EQ(settings.FormatCode(), 2);
    EXPECT_EQ(settings.Ini().ReadString("settings", "FormatCode", ""), "2");
    EXPECT_EQ(settings.FormatName(), "Microsoft Xbox MPEG-4 Video (*.mp4)");

    // The settings window's picker changes only its own choice.
    TFormatPicker window(settings, TPickerMode::SettingsWindow);
    window.LoadCurrent();
    window.Fill();
    ASSERT_EQ(window.RowCount(), 3); // nothing saved: all collapsed
    window.ToggleGroup(0);
    EXPECT_TRUE(window.Choose(1));
    EXPECT_EQ(window.CurrentCode(), 0);
    EXPECT_EQ(settings.FormatCode(), 2);
}

TEST_F(PickerTest, GroupStatesAreSavedAndRestored) {
    WriteSettings("[settings]\nFormatName=\"  WMV Video (*.wmv)  \"\n");
    TSettings settings(m_settingsPath);
    {
        TFormatPicker picker(settings);
        picker.Fill();
        picker.ToggleGroup(1);
        picker.SaveGroupStates();
    }
    EXPECT_EQ(settings.Ini().ReadString("lstformat", "0", ""), "1");
    EXPECT_EQ(settings.Ini().ReadString("lstformat", "1", ""), "0");
    EXPECT_EQ(settings.Ini().ReadString("lstformat", "2", ""), "1");
    TFormatPicker picker(settings);
    picker.Fill();
    EXPECT_EQ(picker.RowCount(), 13);
    // The stored name, trimmed, selects its row; the field shows the stored text.
    ASSERT_GE(picker.Selected(), 0);
    EXPECT_EQ(picker.Row(picker.Selected()).Info.Code, 105);
    EXPECT_EQ(picker.FieldText(), "  WMV Video (*.wmv)  ");
    // A name that matches no row selects none.
    settings.SetFormatName("No such format");
    picker.Close();
    picker.Toggle();
    EXPECT_TRUE(picker.IsOpen());
    EXPECT_EQ(picker.Selected(), -1);
    EXPECT_EQ(picker.FieldText(), "No such format");
}

} // namespace
} // namespace vantiq::test
