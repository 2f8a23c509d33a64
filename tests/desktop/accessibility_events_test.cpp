// The accessibility room on the headless layer with the program's own WinMain: a private
// bus (a dbus-daemon of the test's own), the test's connection standing in for the
// registry, and the events and actions checked as the program runs. This reaches what the
// desktop test cannot on a machine with one MIDI output: the device list's selection
// changed by keys.
#include <dbus/dbus.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "accessibility.h"
#include "atspi_tree.h"
#include "scenario.h"

namespace scenario {
namespace {
constexpr auto kWait = std::chrono::seconds(10);

struct Signal {
    std::string path, member, detail;
    int detail1 = 0;
    double value = -1;  // a double or int32 variant, else -1
};

// A key event handed to the device event controller.
struct KeyCall {
    std::string signature, text;
    std::uint32_t type = 0;
    std::int32_t keysym = 0, timestamp = 0;
    std::int16_t keycode = 0, modifiers = 0;
    bool isText = false, noReply = false;
};

// How the stand-in registry answers a key it is asked about.
enum class KeyAnswer { consumed, notConsumed, never };

// A dbus-daemon of the test's own on a socket in a fresh folder.
class PrivateBus {
  public:
    bool Start() {
        char folder[] = "/tmp/fenu-a11y-XXXXXX";
        if (!mkdtemp(folder)) return false;
        folder_ = folder;
        socket_ = folder_ + "/bus";
        address_ = "unix:path=" + socket_;
        const std::string listen = "--address=" + address_;
        // The daemon prints its address once it accepts connections; its socket file is
        // there a moment before, when a connection is still refused.
        int ready[2];
        if (pipe(ready) != 0) return false;
        const std::string print = "--print-address=" + std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            // Ends with the test, however the test ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            close(ready[0]);
            execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", listen.c_str(),
                   print.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        const bool started = pid_ > 0 && ReadLine(ready[0]);
        close(ready[0]);
        if (!started && pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        return started;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!socket_.empty()) unlink(socket_.c_str());
        if (!folder_.empty()) rmdir(folder_.c_str());
    }
    const std::string& address() const {
        return address_;
    }

  private:
    // A whole line within the wait; false at the end of the pipe (the daemon ended).
    static bool ReadLine(int fd) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        char c = 0;
        while (c != '\n') {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd wait{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0)
                return false;
            if (read(fd, &c, 1) != 1) return false;
        }
        return true;
    }

    pid_t pid_ = -1;
    std::string folder_, socket_, address_;
};

// The registry's part: owns its name, answers Embed, and keeps every event signal.
class StandInRegistry {
  public:
    bool Connect(const std::string& address) {
        DBusError error;
        dbus_error_init(&error);
        connection_ = dbus_connection_open_private(address.c_str(), &error);
        if (!connection_ || !dbus_bus_register(connection_, &error) ||
            dbus_bus_request_name(connection_, "org.a11y.atspi.Registry", 0, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            dbus_error_free(&error);
            return false;
        }
        dbus_bus_add_match(connection_, "type='signal',interface='org.a11y.atspi.Event.Object'",
                           nullptr);
        dbus_connection_add_filter(connection_, Filter, this, nullptr);
        return true;
    }
    ~StandInRegistry() {
        if (!connection_) return;
        dbus_connection_close(connection_);
        dbus_connection_unref(connection_);
    }

    // Serves the program's bus connection and this one until done() or the bound.
    bool PumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            AccessibilityServe();
            dbus_connection_read_write(connection_, 2);
            while (dbus_connection_dispatch(connection_) == DBUS_DISPATCH_DATA_REMAINS) {
            }
        }
        return true;
    }

    // A method call to the program; the reply, or null after the bound.
    DBusMessage* Call(DBusMessage* call) {
        DBusPendingCall* pending = nullptr;
        if (appName.empty()) {
            dbus_message_unref(call);
            return nullptr;
        }
        dbus_message_set_destination(call, appName.c_str());
        dbus_connection_send_with_reply(connection_, call, &pending, DBUS_TIMEOUT_INFINITE);
        dbus_message_unref(call);
        if (!pending) return nullptr;
        PumpUntil([&] { return dbus_pending_call_get_completed(pending); });
        DBusMessage* reply = dbus_pending_call_steal_reply(pending);
        dbus_pending_call_unref(pending);
        return reply;
    }

    bool Saw(const std::string& path, const std::string& member, const std::string& detail,
             int detail1) const {
        for (const Signal& s : signals)
            if (s.path == path && s.member == member && s.detail == detail && s.detail1 == detail1)
                return true;
        return false;
    }

    // Where a signal came among all, for their order.
    int IndexOf(const std::string& path, const std::string& member, const std::string& detail,
                int detail1) const {
        for (std::size_t i = 0; i < signals.size(); ++i) {
            const Signal& s = signals[i];
            if (s.path == path && s.member == member && s.detail == detail && s.detail1 == detail1)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::vector<Signal> signals;
    std::vector<KeyCall> keys;
    KeyAnswer keyAnswer = KeyAnswer::notConsumed;
    std::string appName;

  private:
    static void TakeKey(StandInRegistry* self, DBusConnection* connection, DBusMessage* message) {
        KeyCall key;
        key.signature = dbus_message_get_signature(message);
        key.noReply = dbus_message_get_no_reply(message);
        DBusMessageIter iter, event;
        dbus_message_iter_init(message, &iter);
        if (key.signature == "(uinnisb)") {
            const char* text = "";
            dbus_bool_t isText = FALSE;
            dbus_message_iter_recurse(&iter, &event);
            void* fields[] = {&key.type,      &key.keysym, &key.keycode, &key.modifiers,
                              &key.timestamp, &text,       &isText};
            for (void* field : fields) {
                dbus_message_iter_get_basic(&event, field);
                dbus_message_iter_next(&event);
            }
            key.text = text;
            key.isText = isText;
        }
        self->keys.push_back(key);
        if (key.noReply || self->keyAnswer == KeyAnswer::never) return;
        DBusMessage* reply = dbus_message_new_method_return(message);
        const dbus_bool_t consumed = self->keyAnswer == KeyAnswer::consumed;
        dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &consumed, DBUS_TYPE_INVALID);
        dbus_connection_send(connection, reply, nullptr);
        dbus_message_unref(reply);
    }

    static DBusHandlerResult Filter(DBusConnection* connection, DBusMessage* message, void* data) {
        auto* self = static_cast<StandInRegistry*>(data);
        if (dbus_message_is_method_call(message, "org.a11y.atspi.DeviceEventController",
                                        "NotifyListenersSync")) {
            TakeKey(self, connection, message);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_is_method_call(message, "org.a11y.atspi.Socket", "Embed")) {
            DBusMessageIter iter, reference;
            const char* name = nullptr;
            dbus_message_iter_init(message, &iter);
            dbus_message_iter_recurse(&iter, &reference);
            dbus_message_iter_get_basic(&reference, &name);
            self->appName = name;
            DBusMessage* reply = dbus_message_new_method_return(message);
            dbus_message_iter_init_append(reply, &iter);
            const char* desktop = dbus_bus_get_unique_name(connection);
            const char* path = unixwin::kRootPath;
            dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &reference);
            dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &desktop);
            dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &path);
            dbus_message_iter_close_container(&iter, &reference);
            dbus_connection_send(connection, reply, nullptr);
            dbus_message_unref(reply);
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_SIGNAL ||
            std::string(dbus_message_get_interface(message)) != "org.a11y.atspi.Event.Object")
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        Signal s;
        s.path = dbus_message_get_path(message);
        s.member = dbus_message_get_member(message);
        DBusMessageIter iter, variant;
        const char* detail = "";
        dbus_int32_t one = 0;
        dbus_message_iter_init(message, &iter);
        dbus_message_iter_get_basic(&iter, &detail);
        dbus_message_iter_next(&iter);
        dbus_message_iter_get_basic(&iter, &one);
        dbus_message_iter_next(&iter);
        dbus_message_iter_next(&iter);
        dbus_message_iter_recurse(&iter, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_DOUBLE)
            dbus_message_iter_get_basic(&variant, &s.value);
        s.detail = detail;
        s.detail1 = one;
        self->signals.push_back(s);
        return DBUS_HANDLER_RESULT_HANDLED;
    }

    DBusConnection* connection_ = nullptr;
};

std::string PathOfControl(int id) {
    return PathOf({NodeKind::window, GetDlgItem(player.mainWindow, id), -1});
}

std::string PathOfEntry(int id, int entry) {
    return PathOf({NodeKind::item, GetDlgItem(player.mainWindow, id), entry});
}

class AccessibilityEvents : public Scenario {
  protected:
    void SetUp() override {
        Scenario::SetUp();
        if (!bus.Start()) GTEST_SKIP() << "no dbus-daemon to run a private bus with";
        ASSERT_TRUE(registry.Connect(bus.address()));
        setenv("AT_SPI_BUS_ADDRESS", bus.address().c_str(), 1);
        AccessibilitySettings settings;
        settings.applicationName = "Fenu";
        AccessibilityStart(settings);
        unsetenv("AT_SPI_BUS_ADDRESS");
    }
    void TearDown() override {
        AccessibilityStop();
        // The shared fixture's tear-down sets up afresh, through this class's SetUp; the
        // layer's part alone is wanted here.
        Scenario::SetUp();
    }

    // Waits until the program has registered and has taken its first look at the windows:
    // a call answered after the registration's reply was read.
    Step Registered() {
        return Checkpoint([this] {
            EXPECT_TRUE(registry.PumpUntil([this] { return !registry.appName.empty(); }));
            DBusMessage* reply = registry.Call(dbus_message_new_method_call(
                nullptr, kRootPath, "org.a11y.atspi.Accessible", "GetRole"));
            EXPECT_NE(reply, nullptr);
            if (reply) dbus_message_unref(reply);
        });
    }
    // The answer of one of a control's methods that takes an int32 and answers a boolean
    // (Action's DoAction, Selection's SelectChild); false when no answer came.
    bool CallControl(int id, const char* interface, const char* member, dbus_int32_t argument) {
        DBusMessage* message =
            dbus_message_new_method_call(nullptr, PathOfControl(id).c_str(), interface, member);
        dbus_message_append_args(message, DBUS_TYPE_INT32, &argument, DBUS_TYPE_INVALID);
        DBusMessage* reply = registry.Call(message);
        dbus_bool_t done = FALSE;
        if (reply)
            dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID);
        if (reply) dbus_message_unref(reply);
        return done == TRUE;
    }
    // Every event the input before it caused has come.
    Step Served(std::function<bool()> done, const char* what) {
        return Checkpoint([this, done, what] { EXPECT_TRUE(registry.PumpUntil(done)) << what; });
    }

    PrivateBus bus;
    StandInRegistry registry;
};

std::uint32_t VolumeWord(int volume) {
    const std::uint32_t w = static_cast<std::uint32_t>(volume * 65535 / 100) & 0xFFFF;
    return w * 0x10001;
}

bool Has(const std::vector<MidiCallRecord>& calls, const MidiCallRecord& call) {
    for (const MidiCallRecord& c : calls)
        if (c == call) return true;
    return false;
}

TEST_F(AccessibilityEvents, KeysOnTheDeviceListTellTheNewSelection) {
    AddDevice(u"Alpha");
    AddDevice(u"Beta");
    AddDevice(u"Gamma");
    auto selected = [this](int entry) {
        return [this, entry] {
            return registry.Saw(PathOfEntry(IDC_DEVICE_LIST, entry), "StateChanged", "selected",
                                1) &&
                   registry.Saw(PathOfEntry(IDC_DEVICE_LIST, entry - 1), "StateChanged", "selected",
                                0) &&
                   registry.Saw(PathOfControl(IDC_DEVICE_LIST), "SelectionChanged", "", 0);
        };
    };
    Run({Registered(), KeyDown(VK_DOWN), KeyUp(VK_DOWN), Served(selected(1), "Down: Beta"),
         KeyDown(VK_DOWN), KeyUp(VK_DOWN), Served(selected(2), "Down: Gamma"), KeyDown(VK_ESCAPE)});
    // The program heard it as the user's choice: it switched to each device in turn.
    EXPECT_TRUE(Has(calls(), Opened(1)));
    EXPECT_TRUE(Has(calls(), Opened(2)));
}

TEST_F(AccessibilityEvents, FocusAndTheSliderByKeysAreTold) {
    AddDevice(u"Alpha");
    double told = -1;
    Run(Concat({{Registered()},
                FocusControl(IDC_INSTRUMENT_LIST),
                {Served(
                    [this] {
                        return registry.Saw(PathOfControl(IDC_INSTRUMENT_LIST), "StateChanged",
                                            "focused", 1) &&
                               registry.Saw(PathOfControl(IDC_DEVICE_LIST), "StateChanged",
                                            "focused", 0);
                    },
                    // Opened and closed again between two serves: no expanded state is told
                    // here, where the bus is served only at the checkpoints.
                    "the focus on the instrument list, clicked")},
                Tap(VK_PRIOR),
                {Served(
                     [&] {
                         for (const Signal& s : registry.signals)
                             if (s.path == PathOfControl(IDC_VOLUME_SLIDER) &&
                                 s.detail == "accessible-value")
                                 told = s.value;
                         return told >= 0;
                     },
                     "Page Up's new value"),
                 KeyDown(VK_ESCAPE)}}));
    EXPECT_EQ(told, 55);
}

TEST_F(AccessibilityEvents, ValueAndSelectionActAsTheUser) {
    AddDevice(u"Alpha");
    auto set = [this](const std::string& path, const char* interface, const char* property,
                      double value) {
        DBusMessage* call = dbus_message_new_method_call(nullptr, path.c_str(),
                                                         "org.freedesktop.DBus.Properties", "Set");
        DBusMessageIter iter, variant;
        dbus_message_iter_init_append(call, &iter);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(&iter, DBUS_TYPE_STRING, &property);
        dbus_message_iter_open_container(&iter, DBUS_TYPE_VARIANT, "d", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_DOUBLE, &value);
        dbus_message_iter_close_container(&iter, &variant);
        DBusMessage* reply = registry.Call(call);
        const bool done = reply && dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        if (reply) dbus_message_unref(reply);
        return done;
    };
    auto select = [this](int id, dbus_int32_t entry) {
        return CallControl(id, "org.a11y.atspi.Selection", "SelectChild", entry);
    };
    bool valueSet = false, selected = false, outOfRange = true;
    int position = -1, instrument = -1;
    Run({Registered(), Checkpoint([&] {
             valueSet = set(PathOfControl(IDC_VOLUME_SLIDER), "org.a11y.atspi.Value",
                            "CurrentValue", 42.4);
             position = SliderPosition();
             selected = select(IDC_INSTRUMENT_LIST, 40);
             instrument = ComboOf(IDC_INSTRUMENT_LIST).selection;
             outOfRange = select(IDC_INSTRUMENT_LIST, 128);
         }),
         KeyDown(VK_ESCAPE)});
    EXPECT_TRUE(valueSet);
    EXPECT_EQ(position, 42);
    EXPECT_TRUE(Has(calls(), Volume(0, VolumeWord(42))));
    EXPECT_TRUE(selected);
    EXPECT_FALSE(outOfRange);
    EXPECT_TRUE(Has(calls(), Note(0, 0x000028C0)));
    EXPECT_EQ(instrument, 40);
}

// A screen reader opens the list with the press action and picks from it through
// Selection: the pick closes the list as a pick with the mouse does, the program hears of
// the new entry, and of nothing when the entry picked is the one already selected.
TEST_F(AccessibilityEvents, APickThroughTheBusClosesTheOpenedList) {
    AddDevice(u"Alpha");
    auto call = [this](const char* interface, const char* member, dbus_int32_t argument) {
        return CallControl(IDC_INSTRUMENT_LIST, interface, member, argument);
    };
    struct Pick {
        const char* what;
        bool openedByPress = false, picked = false, openAfterPick = true;
        int selection = -1;
    };
    Pick picks[] = {{"another entry"}, {"the entry already selected"}};
    Script script = {Registered()};
    for (Pick& pick : picks) {
        script.push_back(Checkpoint([&] {
            pick.openedByPress = call("org.a11y.atspi.Action", "DoAction", 0) &&
                                 ComboOf(IDC_INSTRUMENT_LIST).dropped;
            pick.picked = call("org.a11y.atspi.Selection", "SelectChild", 40);
            pick.openAfterPick = ComboOf(IDC_INSTRUMENT_LIST).dropped;
            pick.selection = ComboOf(IDC_INSTRUMENT_LIST).selection;
        }));
    }
    script.push_back(KeyDown(VK_ESCAPE));
    Run(script);
    for (const Pick& pick : picks) {
        SCOPED_TRACE(pick.what);
        EXPECT_TRUE(pick.openedByPress);
        EXPECT_TRUE(pick.picked);
        EXPECT_FALSE(pick.openAfterPick);
        EXPECT_EQ(pick.selection, 40);
    }
    // The first pick's program change, and none for the second.
    const std::vector<MidiCallRecord> all = calls();
    EXPECT_EQ(std::count(all.begin(), all.end(), Note(0, 0x000028C0)), 1);
}
// Registered after the dialog was shown and focused, as the desktop program is: the first
// serve tells the dialog's activation and the focused control, as a toolkit's window gives
// them when it appears, so that a screen reader has a focus to speak from.
TEST_F(AccessibilityEvents, RegisteringTellsTheActiveDialogAndTheFocusedControl) {
    AddDevice(u"Alpha");
    int active = -1, focused = -1;
    Run({Registered(),
         Served(
             [&] {
                 active = registry.IndexOf(PathOf({NodeKind::window, player.mainWindow, -1}),
                                           "StateChanged", "active", 1);
                 focused =
                     registry.IndexOf(PathOfControl(IDC_DEVICE_LIST), "StateChanged", "focused", 1);
                 return active >= 0 && focused >= 0;
             },
             "the activation and the focus told at registration"),
         KeyDown(VK_ESCAPE)});
    // Activation before the focus, as a reader expects them.
    EXPECT_LT(active, focused);
}

// A combo box's new entry: the focused one tells its selection change before its entries'
// states, and its closed list none (a reader would move into the list); one without the
// focus tells its entries' states and its name only, so that a reader's focus stays.
TEST_F(AccessibilityEvents, ASelectionChangeKeepsTheReadersFocus) {
    AddDevice(u"Alpha");
    AddDevice(u"Beta");
    int comboChange = -1, entryState = -1, listChanges = 0, unfocusedChanges = -1;
    bool renamed = false;
    Run({Registered(), KeyDown(VK_DOWN), KeyUp(VK_DOWN),
         Served(
             [&] {
                 entryState = registry.IndexOf(PathOfEntry(IDC_DEVICE_LIST, 1), "StateChanged",
                                               "selected", 1);
                 comboChange =
                     registry.IndexOf(PathOfControl(IDC_DEVICE_LIST), "SelectionChanged", "", 0);
                 return entryState >= 0 && comboChange >= 0;
             },
             "Down on the focused device list"),
         Checkpoint([&] {
             listChanges = 0;
             for (const Signal& signal : registry.signals)
                 if (signal.member == "SelectionChanged" &&
                     signal.path == PathOfControl(IDC_DEVICE_LIST) + "/list")
                     ++listChanges;
             registry.signals.clear();
             CallControl(IDC_INSTRUMENT_LIST, "org.a11y.atspi.Selection", "SelectChild", 40);
             registry.PumpUntil([&] {
                 return registry.Saw(PathOfEntry(IDC_INSTRUMENT_LIST, 40), "StateChanged",
                                     "selected", 1);
             });
             unfocusedChanges = 0;
             for (const Signal& signal : registry.signals) {
                 if (signal.member == "SelectionChanged") ++unfocusedChanges;
                 if (signal.path == PathOfControl(IDC_INSTRUMENT_LIST) &&
                     signal.detail == "accessible-name")
                     renamed = true;
             }
         }),
         KeyDown(VK_ESCAPE)});
    EXPECT_LT(comboChange, entryState);
    EXPECT_EQ(listChanges, 0);
    EXPECT_EQ(unfocusedChanges, 0);
    EXPECT_TRUE(renamed);
}

// Keys to the registry's device event controller, as toolkits send them: a key the program
// has is told without waiting for any answer; a withheld one reaches the program unless the
// registry says a reader consumed it, and without an answer after a bound, after which no
// key waits until the registry answers again.
TEST_F(AccessibilityEvents, KeysGoToTheDeviceEventController) {
    AddDevice(u"Alpha");
    AccessibilityKey d;
    d.keysym = 'd';
    d.keycode = 40;
    d.modifiers = 0x10;
    d.timeMs = 1234;
    std::snprintf(d.text, sizeof d.text, "%s", "d");
    KeyInput input;
    input.virtualKey = 'D';
    input.scanCode = 0x20;
    struct Case {
        const char* what;
        bool withheld;
        KeyAnswer answer;
        bool givenAtOnce, noReply, reachesProgram;
    };
    const Case cases[] = {
        {"a key the program has", false, KeyAnswer::consumed, false, true, false},
        {"withheld, consumed", true, KeyAnswer::consumed, false, false, false},
        {"withheld, not consumed", true, KeyAnswer::notConsumed, false, false, true},
        {"withheld, never answered", true, KeyAnswer::never, false, false, true},
        // The registry missed its answer: the next withheld key does not wait.
        {"withheld after a missed answer", true, KeyAnswer::never, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry.keys.clear();
        registry.keyAnswer = c.answer;
        bool givenAtOnce = !c.givenAtOnce;
        Run({Registered(), Checkpoint([&] {
                 for (bool pressed : {true, false}) {
                     d.pressed = pressed;
                     input.down = pressed;
                     const bool now = AccessibilityKeyEvent(d, c.withheld ? &input : nullptr);
                     if (pressed) givenAtOnce = now;
                 }
                 EXPECT_TRUE(registry.PumpUntil(
                     [&] { return registry.keys.size() == 2 && AccessibilityTimeoutMs() < 0; }));
             }),
             KeyDown(VK_ESCAPE)});
        EXPECT_EQ(givenAtOnce, c.givenAtOnce);
        ASSERT_EQ(registry.keys.size(), 2u);
        const KeyCall& press = registry.keys[0];
        EXPECT_EQ(press.signature, "(uinnisb)");
        EXPECT_EQ(press.type, 0u);
        EXPECT_EQ(registry.keys[1].type, 1u);
        EXPECT_EQ(press.keysym, 'd');
        EXPECT_EQ(press.keycode, 40);
        EXPECT_EQ(press.modifiers, 0x10);
        EXPECT_EQ(press.timestamp, 1234);
        EXPECT_EQ(press.text, "d");
        EXPECT_TRUE(press.isText);
        EXPECT_EQ(press.noReply, c.noReply);
        const std::vector<MidiCallRecord> all = calls();
        EXPECT_EQ(Has(all, Note(0, 0x007F3C90)) && Has(all, Note(0, 0x00003C90)), c.reachesProgram);
    }
}
}  // namespace
}  // namespace scenario
