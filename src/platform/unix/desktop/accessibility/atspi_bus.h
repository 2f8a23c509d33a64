// Shared by the room's files: the one connection to the accessibility bus and the
// helpers that write AT-SPI's values into messages.
#pragma once

#include <dbus/dbus.h>

#include <string>

#include "accessibility.h"
#include "atspi_tree.h"

namespace unixwin {

struct AtspiBus {
    DBusConnection* connection = nullptr;
    std::string uniqueName;
    // The registry's desktop, the application's parent, once Embed has answered.
    std::string desktopName;
    std::string desktopPath = kNullPath;
    bool registered = false;
    std::int32_t applicationId = 0;
    std::string applicationName;
    std::string version;
    bool screenCoordinates = true;
    // An action reached the program during this serve.
    bool acted = false;
};

AtspiBus& Atspi();

// (so): an object of this application.
void AppendReference(DBusMessageIter* iter, const Node& node);
void AppendReference(DBusMessageIter* iter, const char* name, const char* path);
void AppendVariant(DBusMessageIter* iter, int type, const void* value);
// Sends a reply to a call, counted against its client while it waits to be written (a
// client with too many waiting has its calls refused).
void SendReply(DBusConnection* connection, DBusMessage* reply);

// atspi_objects.cpp: answers a method call on one of the application's paths.
DBusHandlerResult AnswerCall(DBusConnection* connection, DBusMessage* call);

// Sends without waiting; dropped when the bus has stopped reading and what waits for it
// has reached the bound.
void SendUnlessFull(DBusMessage* message);
bool OutgoingFull();

// atspi_keys.cpp: gives the program the withheld keys that are answered or overdue, in
// their order; all of them when the bus has gone.
void GiveWithheldKeys(bool all);

// atspi_events.cpp: the events for what changed since the last call; the first call
// after registering tells the active dialog and the focused control as newly so.
void ReportChanges();
void ForgetChanges();

}  // namespace unixwin
