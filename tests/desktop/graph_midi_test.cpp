// The graph's MIDI outputs without a server: where in a cycle a message goes, what a reset and
// a relink turn off, which ports the registry's globals make inputs, and which of them the
// ALSA sequencer route already reaches.
#include <gtest/gtest.h>

#include <pipewire/pipewire.h>

#include <string>
#include <vector>

#include "graph_midi_device.h"
#include "graph_notes.h"
#include "graph_ports.h"
#include "graph_timing.h"

namespace {
TEST(GraphTiming, AMessageKeepsItsPlaceInTheCycleAfterItsOwn) {
    // The cycle before ran from 1000 ns to 3666 ns (128 frames at 48 kHz, in round figures).
    struct Case {
        std::int64_t atNs;
        std::uint32_t frame;
    };
    const Case cases[] = {
        {500, 0},     // before that cycle: first
        {1000, 0},    // at its start
        {2333, 64},   // half way
        {3665, 127},  // at its end: the last frame, never the next cycle
        {9999, 127},  // later than this cycle's start cannot be asked for, and is held in
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atNs);
        EXPECT_EQ(GraphCycleOffset(c.atNs, 1000, 3666, 128), c.frame);
    }
    EXPECT_EQ(GraphCycleOffset(2000, 1000, 3666, 0), 0u);  // no clock: first
}

TEST(GraphTiming, FastNotesKeepTheirSpacing) {
    // Three messages 0.5 ms apart in a 128-frame cycle (2.67 ms) land 24 frames apart.
    const std::int64_t start = 1000000, end = start + 2666667;
    const std::uint32_t a = GraphCycleOffset(start + 100000, start, end, 128);
    const std::uint32_t b = GraphCycleOffset(start + 600000, start, end, 128);
    const std::uint32_t c = GraphCycleOffset(start + 1100000, start, end, 128);
    EXPECT_EQ(b - a, 24u);
    EXPECT_EQ(c - b, 24u);
}

TEST(GraphTiming, TheRingKeepsOrderAndRefusesWhenFull) {
    static GraphMessageRing ring;
    EXPECT_EQ(GraphRingPeek(&ring), nullptr);
    for (std::uint32_t i = 0; i < GraphMessageRing::kCapacity; ++i)
        ASSERT_TRUE(GraphRingPush(&ring, {static_cast<std::int64_t>(i), i}));
    EXPECT_FALSE(GraphRingPush(&ring, {0, 0}));
    for (std::uint32_t i = 0; i < GraphMessageRing::kCapacity; ++i) {
        const TimedMidiMessage* next = GraphRingPeek(&ring);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->message, i);
        GraphRingPop(&ring);
    }
    EXPECT_TRUE(GraphRingEmpty(&ring));
    EXPECT_TRUE(GraphRingPush(&ring, {1, 7}));  // past the wrap
    EXPECT_EQ(GraphRingPeek(&ring)->message, 7u);
}

TEST(GraphNotes, ChannelMessagesBecomeTheirBytes) {
    struct Case {
        std::uint32_t message;
        std::vector<int> bytes;
    };
    const std::vector<Case> cases = {
        {0x007F3C90, {0x90, 60, 127}},
        {0x00003C90, {0x90, 60, 0}},
        {0x000028C0, {0xC0, 40}},
        {0x00004DD2, {0xD2, 77}},
        {0x00797BB3, {0xB3, 123, 121}},
        {0x003C, {}},  // running status: nothing
        {0x00F8, {}},  // a system message: nothing, as on the sequencer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::uint8_t bytes[3];
        const int count = MidiBytesOf(c.message, bytes);
        EXPECT_EQ(std::vector<int>(bytes, bytes + count), c.bytes);
    }
}

TEST(GraphNotes, AReleaseEndsWhatStillSounds) {
    SoundingNotes notes;
    for (std::uint32_t message :
         {0x007F3C90u, 0x007F4090u, 0x00003C90u, 0x00644591u, 0x007F2A99u, 0x00007BB9u}) {
        SoundingNotesApply(&notes, message);
    }
    // C4 ended by a note-on of velocity 0; channel 10's note by its all-notes-off.
    EXPECT_TRUE(SoundingNotesEnds(notes, 0x00004090));
    EXPECT_TRUE(SoundingNotesEnds(notes, 0x00404581));
    EXPECT_FALSE(SoundingNotesEnds(notes, 0x00003C90));
    EXPECT_FALSE(SoundingNotesEnds(notes, 0x007F4090));  // a note-on ends nothing
    std::vector<std::uint32_t> sent;
    SoundingNotesRelease(&notes, [&](std::uint32_t off) { sent.push_back(off); });
    EXPECT_EQ(sent, (std::vector<std::uint32_t>{0x4080, 0x4581}));
    sent.clear();
    SoundingNotesRelease(&notes, [&](std::uint32_t off) { sent.push_back(off); });
    EXPECT_TRUE(sent.empty());
}

void AddGlobal(GraphTable* table, uint32_t id, const char* type,
               std::vector<std::pair<const char*, const char*>> props) {
    std::vector<spa_dict_item> items;
    for (const auto& p : props) items.push_back(SPA_DICT_ITEM_INIT(p.first, p.second));
    const spa_dict dict = SPA_DICT_INIT(items.data(), static_cast<uint32_t>(items.size()));
    GraphTableAdd(table, id, type, &dict);
}

void AddPort(GraphTable* table, uint32_t id, const char* node, const char* direction,
             const char* name, const char* format = "8 bit raw midi", const char* path = "") {
    const std::string serial = std::to_string(id + 1000);
    AddGlobal(table, id, PW_TYPE_INTERFACE_Port,
              {{PW_KEY_NODE_ID, node},
               {PW_KEY_PORT_DIRECTION, direction},
               {PW_KEY_PORT_NAME, name},
               {PW_KEY_FORMAT_DSP, format},
               {PW_KEY_OBJECT_SERIAL, serial.c_str()},
               {PW_KEY_OBJECT_PATH, path}});
}

TEST(GraphPorts, TheMidiInputsOfOtherNodesAsAPatchbayNamesThem) {
    auto table = std::make_unique<GraphTable>();
    AddGlobal(table.get(), 40, PW_TYPE_INTERFACE_Node,
              {{PW_KEY_NODE_NAME, "midi-monitor"}, {PW_KEY_NODE_DESCRIPTION, "midi-monitor"}});
    AddGlobal(table.get(), 41, PW_TYPE_INTERFACE_Node,
              {{PW_KEY_NODE_NAME, "synth.native"}, {PW_KEY_NODE_DESCRIPTION, "Soft Synth"}});
    AddGlobal(table.get(), 42, PW_TYPE_INTERFACE_Node, {{PW_KEY_NODE_NAME, "Midi-Bridge"}});
    AddGlobal(table.get(), 43, PW_TYPE_INTERFACE_Link, {});
    AddPort(table.get(), 50, "40", "in", "input");
    AddPort(table.get(), 51, "41", "in", "left", "32 bit float mono audio");  // not MIDI
    AddPort(table.get(), 52, "41", "out", "midi_out");                        // not an input
    AddPort(table.get(), 53, "41", "in", "midi_in");
    AddPort(table.get(), 54, "42", "in", "Synth:(playback_0) Port 0", "8 bit raw midi",
            "alsa:seq:default:client_128:playback_0");
    AddPort(table.get(), 55, "99", "in", "orphan");  // its node not (yet) known
    std::vector<GraphInput> inputs = GraphTableInputs(*table, SPA_ID_INVALID);
    ASSERT_EQ(inputs.size(), 3u);
    EXPECT_STREQ(inputs[0].label, "midi-monitor:input");
    EXPECT_STREQ(inputs[1].label, "Soft Synth:midi_in");
    EXPECT_STREQ(inputs[1].nodeName, "synth.native");
    EXPECT_STREQ(inputs[2].label, "Midi-Bridge:Synth:(playback_0) Port 0");
    EXPECT_EQ(inputs[0].sequencerClient, -1);
    EXPECT_EQ(inputs[2].sequencerClient, 128);
    EXPECT_EQ(inputs[2].sequencerPort, 0);
    EXPECT_EQ(GraphTableInputs(*table, 40).size(), 2u);  // our own node's are never offered

    // The bridged port goes where the sequencer lists it; the others stay.
    const AlsaSeqPort listed[] = {{128, 0, "Synth"}, {129, 0, "Other"}};
    const std::vector<GraphInput> offered = GraphInputsToOffer(inputs, listed, 2);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_STREQ(offered[1].label, "Soft Synth:midi_in");
    EXPECT_EQ(GraphInputsToOffer(inputs, listed + 1, 1).size(), 3u);

    // A port is found again by its names, the one of its serial first; a removed one is gone.
    AddPort(table.get(), 56, "40", "in", "input");
    EXPECT_EQ(GraphTableFindInput(*table, "midi-monitor", "input", 1056)->id, 56u);
    EXPECT_EQ(GraphTableFindInput(*table, "midi-monitor", "input", 7)->id, 50u);
    GraphTableRemove(table.get(), 50);
    GraphTableRemove(table.get(), 56);
    EXPECT_EQ(GraphTableFindInput(*table, "midi-monitor", "input", 1050), nullptr);
    GraphTableRemove(table.get(), 41);
    EXPECT_EQ(GraphTableInputs(*table, SPA_ID_INVALID).size(), 1u);
}

TEST(GraphPorts, SequencerPathsAreReadOnlyWhenWhole) {
    struct Case {
        const char* path;
        bool bridged;
        int client, port;
    };
    const Case cases[] = {
        {"alsa:seq:default:client_128:playback_0", true, 128, 0},
        {"alsa:seq:default:client_14:playback_3", true, 14, 3},
        {"alsa:seq:default:client_x:playback_0", false, 0, 0},
        {"alsa:seq:default:client_20:playback_", false, 0, 0},
        {"alsa:pcm:0:front:0:playback", false, 0, 0},
        {"midi-monitor:input", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        int client = 0, port = 0;
        EXPECT_EQ(GraphSequencerPortOf(c.path, &client, &port), c.bridged);
        EXPECT_EQ(client, c.client);
        EXPECT_EQ(port, c.port);
    }
}

TEST(GraphPorts, TheTableIsBoundedWhateverAPeerMakes) {
    auto table = std::make_unique<GraphTable>();
    for (uint32_t id = 0; id < 2000; ++id) {
        AddGlobal(table.get(), id, PW_TYPE_INTERFACE_Node, {{PW_KEY_NODE_NAME, "n"}});
        AddPort(table.get(), 10000 + id, "0", "in", "p");
    }
    EXPECT_EQ(table->nodeCount, GraphTable::kMaxNodes);
    EXPECT_EQ(table->portCount, GraphTable::kMaxPorts);
}

TEST(GraphDeviceNames, DistinctWithinTheUnitsAndAfterTheDevicesBefore) {
    std::vector<GraphInput> inputs(3);
    std::snprintf(inputs[0].label, sizeof inputs[0].label, "%s", "fluidsynth-midi:midi_00");
    std::snprintf(inputs[1].label, sizeof inputs[1].label, "%s",
                  "A Very Long Studio Program Name:midi_in_1");
    std::snprintf(inputs[2].label, sizeof inputs[2].label, "%s",
                  "A Very Long Studio Program Name:midi_in_2");
    const std::vector<std::u16string> names =
        GraphDeviceNames(inputs, {u"Fenu Built-in GM Synth", u"fluidsynth-midi:midi_00"});
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], u"2- fluidsynth-midi:midi_00");
    EXPECT_NE(names[1], names[2]);
    EXPECT_LE(names[1].size(), 31u);
    EXPECT_LE(names[2].size(), 31u);
    EXPECT_EQ(names[3], u"Fenu MIDI output");
}
}  // namespace
