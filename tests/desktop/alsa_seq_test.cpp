// ALSA sequencer outputs: what each short message becomes, and a machine without
// sequencer (as the test machines are).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "alsa_seq.h"
#include "alsa_seq_device.h"

namespace {
TEST(AlsaSeqEvents, ChannelMessagesBecomeTheirEvents) {
    struct Case {
        // The status byte sits lowest, with the data bytes above it: 0x00403E85 is status 0x85
        // (note-off, channel 5), note 0x3E = 62, velocity 0x40 = 64.
        std::uint32_t message;
        snd_seq_event_type_t type;
        // Messages with a single value expect param 0. A bend joins two 7-bit halves, the second
        // data byte on top, less 8192: 0x007F7FE0 gives 16383 - 8192 = 8191.
        int channel, param, value;  // note and velocity for note events
    };
    const Case cases[] = {
        {0x007F3C90, SND_SEQ_EVENT_NOTEON, 0, 60, 127},
        {0x00003C90, SND_SEQ_EVENT_NOTEON, 0, 60, 0},  // the system's note-off
        {0x00403E85, SND_SEQ_EVENT_NOTEOFF, 5, 62, 64},
        {0x00204BA1, SND_SEQ_EVENT_KEYPRESS, 1, 75, 32},
        {0x00640BB0, SND_SEQ_EVENT_CONTROLLER, 0, 11, 100},
        {0x00007BBF, SND_SEQ_EVENT_CONTROLLER, 15, 123, 0},
        {0x000028C0, SND_SEQ_EVENT_PGMCHANGE, 0, 0, 40},
        {0x00000FC9, SND_SEQ_EVENT_PGMCHANGE, 9, 0, 15},
        {0x00004DD2, SND_SEQ_EVENT_CHANPRESS, 2, 0, 77},
        {0x004000E0, SND_SEQ_EVENT_PITCHBEND, 0, 0, 0},  // centre
        {0x000000E3, SND_SEQ_EVENT_PITCHBEND, 3, 0, -8192},
        {0x007F7FE0, SND_SEQ_EVENT_PITCHBEND, 0, 0, 8191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        snd_seq_event_t event;
        // A refused message ends the test here, since the fields read below would then mean
        // nothing.
        ASSERT_TRUE(AlsaSeqEventFromShortMessage(c.message, &event));
        EXPECT_EQ(event.type, c.type);
        // Note and control data share a union, so the type decides which member may be read; key
        // pressure counts as a note type.
        if (snd_seq_ev_is_note_type(&event)) {
            EXPECT_EQ(event.data.note.channel, c.channel);
            EXPECT_EQ(event.data.note.note, c.param);
            EXPECT_EQ(event.data.note.velocity, c.value);
        } else {
            EXPECT_EQ(event.data.control.channel, c.channel);
            EXPECT_EQ(static_cast<int>(event.data.control.param), c.param);
            EXPECT_EQ(event.data.control.value, c.value);
        }
    }
}

TEST(AlsaSeqEvents, BytesWithoutAChannelMessageSendNothing) {
    // 0x3C and 0 are below 0x80, so no status byte; 0xF8, 0xFE and 0xFF are system messages, which
    // carry no channel.
    for (std::uint32_t message : {0x00007F3Cu, 0x000000F8u, 0x000000FEu, 0x000000FFu, 0u}) {
        snd_seq_event_t event;
        EXPECT_FALSE(AlsaSeqEventFromShortMessage(message, &event)) << message;
    }
}

// The empty braces zero the name and the copy leaves its last byte alone, so a name too long is
// cut but still terminated.
AlsaSeqPort Port(int client, int port, const char* name) {
    AlsaSeqPort p{client, port, {}};
    std::strncpy(p.name, name, sizeof p.name - 1);
    return p;
}

// The ports' UTF-8 names as the device list shows them: within 31 units, each its own.
TEST(AlsaSeqNames, PortsOfOneNameAreToldApart) {
    // The first pair is 32 units long, one too many: the cut falls before the final number, which
    // alone tells the two apart. Names that fit but are equal get a counter in front from the
    // second on.
    const struct {
        std::vector<AlsaSeqPort> ports;
        std::vector<std::u16string> taken, shown;
    } cases[] = {
        {{Port(20, 0, "Sixteen-In Interface Pro  MIDI 1"),
          Port(20, 1, "Sixteen-In Interface Pro  MIDI 2")},
         {u"Fenu Built-in GM Synth"},
         {u"Sixteen-In Interface Pro  MI… 1", u"Sixteen-In Interface Pro  MI… 2"}},
        {{Port(24, 0, "電子ピアノ MIDI 1"), Port(28, 0, "電子ピアノ MIDI 1")},
         {},
         {u"電子ピアノ MIDI 1", u"2- 電子ピアノ MIDI 1"}},
        {{Port(14, 0, "Midi Through Port-0")}, {}, {u"Midi Through Port-0"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AlsaSeqDeviceNames(c.ports.data(), static_cast<int>(c.ports.size()), c.taken),
                  c.shown);
    }
}

// Without /dev/snd/seq the sequencer cannot open: no ports, no output, no complaint.
TEST(AlsaSeqMachine, NoSequencerMeansNoPorts) {
    if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has a sequencer";
    AlsaSeqPort ports[4];
    // Capture starts before the calls because alsa-lib by default prints its errors to stderr.
    testing::internal::CaptureStderr();
    EXPECT_EQ(AlsaSeqListPorts(ports, 4), 0);
    EXPECT_EQ(AlsaSeqConnect(14, 0), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
}  // namespace
