// Choosing an instrument sends its program change; the instrument list's own keys
// change nothing.
#include "scenario.h"

namespace scenario {
namespace {

// The base set-up runs before the device is added. A test that walks a table calls this again by
// hand for each case, and every case then expects only its own messages in calls().
class Instruments : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        AddDevice(u"1st synth");
    }
};

TEST_F(Instruments, PickingAnEntrySendsItsProgramChange) {
    // The low byte C0 is a program change on the first channel and the next byte is the entry's
    // index, so entry 40 (0x28) gives 0x000028C0 and entry 127 (0x7F) gives 0x00007FC0.
    const struct {
        int entry;
        std::uint32_t message;
        std::u16string label;
    } cases[] = {
        {40, 0x000028C0, u"バイオリン（ボーイング）"},
        {127, 0x00007FC0, u"ガン・ショット（拳銃の発射音）"},
        {1, 0x000001C0, u"明るい生ピアノ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        SetUp();
        std::u16string shown;
        Run(Concat(
            {PickComboEntry(IDC_INSTRUMENT_LIST, c.entry),
             {Checkpoint([&] { shown = ShownText(IDC_INSTRUMENT_LIST); }), KeyDown(VK_ESCAPE)}}));
        EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{c.message});
        EXPECT_EQ(shown, c.label);
    }
}

TEST_F(Instruments, NoProgramChangeAtStartOrForTheSameEntry) {
    // Entry 0 is already the selected one, so picking it is no change and must send nothing. The
    // start's own messages are checked apart, in startCalls.
    Run(Concat({PickComboEntry(IDC_INSTRUMENT_LIST, 0), {KeyDown(VK_ESCAPE)}}));
    EXPECT_EQ(ShortMessages(startCalls), std::vector<std::uint32_t>{});
    EXPECT_EQ(ShortMessages(calls()), std::vector<std::uint32_t>{});
}

TEST_F(Instruments, TheListsOwnKeysChangeNothing) {
    // Starting at -1 means a 0 at the end was really read from the list.
    int selection = -1;
    Run(Concat({FocusControl(IDC_INSTRUMENT_LIST),
                {Checkpoint(ClearRecordedMidiCalls)},
                Tap(VK_DOWN),
                Tap(VK_RIGHT),
                Tap(VK_END),
                Tap(VK_UP),
                Tap(VK_HOME),
                Tap('Q'),
                Tap('A'),
                {Checkpoint([&] { selection = ComboOf(IDC_INSTRUMENT_LIST).selection; }),
                 KeyDown(VK_ESCAPE)}}));
    EXPECT_EQ(selection, 0);
    // A plays its note; nothing else is sent.
    EXPECT_EQ(ShortMessages(calls()), (std::vector<std::uint32_t>{0x007F3990, 0x00003990}));
}

}  // namespace
}  // namespace scenario
