// The WinMM operations over the registry answer every misuse with the platform's code.
#include <cstring>

#include "midi_device_names.h"
#include "scenario.h"

namespace scenario {
namespace {

using MidiRegistry = Scenario;

// Three kinds of bad handle get the same answer from each operation: one that was closed, one
// never given out, and null. The final record list holds just the two opens and two closes, so the
// rejected calls leave no trace.
TEST_F(MidiRegistry, StaleClosedAndForeignHandlesAreRejected) {
    AddDevice(u"d0");
    HMIDIOUT port = nullptr;
    ASSERT_EQ(midiOutOpen(&port, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(port), MMSYSERR_NOERROR);
    HMIDIOUT foreign = reinterpret_cast<HMIDIOUT>(static_cast<UINT_PTR>(0xDEADBEEF));
    for (HMIDIOUT bad : {port, foreign, static_cast<HMIDIOUT>(nullptr)}) {
        EXPECT_EQ(midiOutShortMsg(bad, 0x007F3C90), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutReset(bad), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutClose(bad), MMSYSERR_INVALHANDLE);
    }
    // A handle outlives its devices as a stale one.
    HMIDIOUT again = nullptr;
    ASSERT_EQ(midiOutOpen(&again, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The same device is opened again but must get a new handle value, otherwise the closed handle
    // would start working on the new port.
    EXPECT_NE(again, port);
    // Removing the devices closes the port still open on device 0, which is the second Closed(0)
    // in the records below.
    RemoveAllMidiOutDevices();
    EXPECT_EQ(midiOutShortMsg(again, 0x007F3C90), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(RecordedMidiCalls(),
              (std::vector<MidiCallRecord>{Opened(0), Closed(0), Opened(0), Closed(0)}));
}

TEST_F(MidiRegistry, DeviceIdsAndTheMapper) {
    // With no devices the mapper answers in two ways: opening it gives MIDIERR_NODEVICE, while
    // setting its volume gives MMSYSERR_BADDEVICEID. With two devices the valid ids are 0 and 1,
    // so 2 is the first one out of range.
    const struct {
        const char* what;
        int devices;
        UINT id;
        MMRESULT open;
        MMRESULT volume;
    } cases[] = {
        {"a listed device", 2, 1, MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        {"one past the last", 2, 2, MMSYSERR_BADDEVICEID, MMSYSERR_BADDEVICEID},
        {"the mapper", 2, MIDI_MAPPER, MMSYSERR_NOERROR, MMSYSERR_NOERROR},
        {"the mapper with no devices", 0, MIDI_MAPPER, MIDIERR_NODEVICE, MMSYSERR_BADDEVICEID},
        {"device 0 with no devices", 0, 0, MMSYSERR_BADDEVICEID, MMSYSERR_BADDEVICEID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        for (int i = 0; i < c.devices; ++i) AddDevice(u"d");
        // The handle starts as a non-null dummy, so finding null after a failed open proves that
        // the open itself cleared it.
        HMIDIOUT port = reinterpret_cast<HMIDIOUT>(static_cast<UINT_PTR>(1));
        EXPECT_EQ(midiOutOpen(&port, c.id, 0, 0, CALLBACK_NULL), c.open);
        EXPECT_EQ(port == nullptr, c.open != MMSYSERR_NOERROR);
        // The volume call takes a device id in place of a handle here, so it needs no open port
        // and is checked even where the open failed.
        EXPECT_EQ(
            midiOutSetVolume(reinterpret_cast<HMIDIOUT>(static_cast<UINT_PTR>(c.id)), 0xFFFFFFFF),
            c.volume);
    }
}

TEST_F(MidiRegistry, TheMapperOpensDeviceZeroWhichThenIsBusy) {
    AddDevice(u"d0");
    AddDevice(u"d1");
    HMIDIOUT mapper = nullptr;
    HMIDIOUT direct = nullptr;
    ASSERT_EQ(midiOutOpen(&mapper, MIDI_MAPPER, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    // The mapper's port occupies device 0, so a direct open of id 0 is refused although its id
    // differs from the mapper's. The refusal is not recorded, and what goes through the mapper's
    // handle is recorded under device 0.
    EXPECT_EQ(midiOutOpen(&direct, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(midiOutShortMsg(mapper, 0x000028C0), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutSetVolume(mapper, 0x12341234), MMSYSERR_NOERROR);
    EXPECT_EQ(RecordedMidiCalls(),
              (std::vector<MidiCallRecord>{Opened(0), Note(0, 0x000028C0), Volume(0, 0x12341234)}));
}

TEST_F(MidiRegistry, OnlyCallbackNullIsAccepted) {
    AddDevice(u"d0");
    HMIDIOUT port = nullptr;
    // Each kind of callback is refused before any device is opened, and so is a null place for the
    // handle; the empty record list at the end shows it.
    for (DWORD kind : {CALLBACK_WINDOW, CALLBACK_THREAD, CALLBACK_FUNCTION, CALLBACK_EVENT})
        EXPECT_EQ(midiOutOpen(&port, 0, 0, 0, kind), MMSYSERR_INVALFLAG);
    EXPECT_EQ(midiOutOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
    EXPECT_TRUE(RecordedMidiCalls().empty());
}

TEST_F(MidiRegistry, CapabilitiesCarryTheNameInAtMost31Units) {
    AddDevice(u"A name that is far longer than thirty-one units");
    AddDevice(u"Fails", RecordingDeviceOptions{true, false, false});
    RecordingMidiDevice* gone = AddDevice(u"Gone");
    // The device vanishes after it was registered, so it keeps id 2 and still counts in
    // midiOutGetNumDevs, but its capabilities and its open both answer MMSYSERR_NODRIVER.
    gone->options.vanished = true;
    AddDevice(u"No volume", RecordingDeviceOptions{false, true, false});

    MIDIOUTCAPSW caps;
    // Filling the structure with non-zero bytes makes a missing terminator or an unset field show.
    // The name is cut after 31 units, here just after the space that follows "than", leaving the
    // last of the 32 units for the null.
    std::memset(&caps, 0x55, sizeof caps);
    ASSERT_EQ(midiOutGetDevCapsW(0, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(std::u16string(caps.szPname), u"A name that is far longer than ");
    EXPECT_EQ(caps.dwSupport, MIDICAPS_VOLUME | MIDICAPS_LRVOLUME);
    EXPECT_EQ(midiOutGetDevCapsW(1, &caps, sizeof caps), MMSYSERR_ERROR);
    EXPECT_EQ(midiOutGetDevCapsW(2, &caps, sizeof caps), MMSYSERR_NODRIVER);
    EXPECT_EQ(midiOutGetDevCapsW(4, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCapsW(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiOutGetDevCapsW(3, &caps, sizeof caps), MMSYSERR_NOERROR);
    EXPECT_EQ(caps.dwSupport, 0u);
    // The device without volume reports no support flags, and setting its volume by id must agree
    // with that.
    EXPECT_EQ(midiOutSetVolume(reinterpret_cast<HMIDIOUT>(static_cast<UINT_PTR>(3)), 0),
              MMSYSERR_NOTSUPPORTED);
    HMIDIOUT port = nullptr;
    EXPECT_EQ(midiOutOpen(&port, 2, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
    EXPECT_EQ(midiOutGetNumDevs(), 4u);
}

// Names that agree in their first 31 units, or in all of them, are told apart when
// registered: each shown name is short enough, and none is alike another as the program
// compares them.
TEST(DeviceNames, NamesAreMadeDistinctWithin31Units) {
    // Two ways of shortening appear in the table. Names that differ past the limit keep their
    // ending behind an ellipsis: 28 units, the ellipsis and " 1" make 31. Names that are alike get
    // a number in front, and "2- " takes three units, leaving 28 for the name. A cut that would
    // split a surrogate pair drops the whole pair, so 30 units remain in the first copy of the
    // symbol name.
    const struct {
        const char* what;
        std::vector<std::u16string> taken, names, shown;
    } cases[] = {
        {"distinct names stay as they are",
         {u"Fenu Built-in GM Synth"},
         {u"Midi Through Port-0", u"USB Keys"},
         {u"Midi Through Port-0", u"USB Keys"}},
        {"a four-port interface of 32 units keeps the port number",
         {},
         {u"Sixteen-In Interface Pro  MIDI 1", u"Sixteen-In Interface Pro  MIDI 2",
          u"Sixteen-In Interface Pro  MIDI 3", u"Sixteen-In Interface Pro  MIDI 4"},
         {u"Sixteen-In Interface Pro  MI… 1", u"Sixteen-In Interface Pro  MI… 2",
          u"Sixteen-In Interface Pro  MI… 3", u"Sixteen-In Interface Pro  MI… 4"}},
        {"a name of 31 units beside it stays whole",
         {},
         {u"Sixteen-In Interface Pro MIDI 1", u"Sixteen-In Interface Pro MIDI 1x"},
         {u"Sixteen-In Interface Pro MIDI 1", u"Sixteen-In Interface Pro MI… 1x"}},
        {"two identical synths are numbered from the second on",
         {},
         {u"USB Synth", u"USB Synth"},
         {u"USB Synth", u"2- USB Synth"}},
        {"names alike but for ASCII case are alike",
         {},
         {u"piano", u"PIANO", u"Piano"},
         {u"piano", u"2- PIANO", u"3- Piano"}},
        {"a name like an earlier device's is numbered",
         {u"Fenu Built-in GM Synth"},
         {u"fenu built-in gm synth"},
         {u"2- fenu built-in gm synth"}},
        {"identical long names are numbered and cut",
         {},
         {u"A very long device name past the limit", u"A very long device name past the limit"},
         {u"A very long device name past th", u"2- A very long device name past"}},
        {"a long last word gives way to the name's last units",
         {},
         {u"Long Interface Name For Testing-Port-1", u"Long Interface Name For Testing-Port-2"},
         {u"Long Interface Name Fo…g-Port-1", u"Long Interface Name Fo…g-Port-2"}},
        {"a surrogate pair is never cut in half",
         {},
         {u"Keyboard with a symbol at unit\U0001D11E", u"Keyboard with a symbol at unit\U0001D11E"},
         {u"Keyboard with a symbol at unit", u"2- Keyboard with a symbol at un"}},
        {"nor is it at the end kept",
         {},
         {u"Keyboard with a symbol at unit \U0001D11E",
          u"Keyboard with a symbol at unit \U0001D11Ex"},
         {u"Keyboard with a symbol at u… \U0001D11E", u"Keyboard with a symbol at … \U0001D11Ex"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::u16string> shown = DistinctDeviceNames(c.names, c.taken);
        EXPECT_EQ(shown, c.shown);
        // The rules are checked again without the expected table: each shown name is compared with
        // the names already taken and with those shown before it.
        std::vector<std::u16string> seen = c.taken;
        for (const std::u16string& name : shown) {
            EXPECT_LE(name.size(), 31u);
            std::u16string folded;
            // Only A to Z are folded, so "PIANO" and "piano" count as alike while letters outside
            // ASCII must match exactly.
            for (char16_t u : name) folded += (u >= u'A' && u <= u'Z') ? u - u'A' + u'a' : u;
            for (const std::u16string& before : seen) {
                std::u16string other;
                for (char16_t u : before) other += (u >= u'A' && u <= u'Z') ? u - u'A' + u'a' : u;
                EXPECT_NE(folded, other);
            }
            // Added only after its own comparison, so a name is never compared with itself.
            seen.push_back(name);
        }
    }
}

}  // namespace
}  // namespace scenario
