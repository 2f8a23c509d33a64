// The accessible tree AT-SPI sees, read from the window core's and the controls' views:
// the application, its top-level dialogs, their controls, and each combo box's list with
// one item per entry. Nothing is kept here: every answer is read when asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "win32_api.h"

namespace unixwin {

enum class NodeKind { application, window, list, item };

struct Node {
    NodeKind kind = NodeKind::application;
    HWND window = nullptr;  // the window, or the combo box whose list or item this is
    int item = -1;
};

bool operator==(const Node& a, const Node& b);

// AT-SPI's numbers for the roles and states used here.
namespace role {
constexpr std::uint32_t comboBox = 11, dialog = 16, menu = 33, menuItem = 35, slider = 51,
                        unknown = 68, application = 75;
}
namespace state {
constexpr int active = 1, collapsed = 5, enabled = 8, expandable = 9, expanded = 10, focusable = 11,
              focused = 12, horizontal = 14, selectable = 22, selected = 23, sensitive = 24,
              showing = 25, singleLine = 26, visible = 30, hasPopup = 42;
}

constexpr char kRootPath[] = "/org/a11y/atspi/accessible/root";
constexpr char kNullPath[] = "/org/a11y/atspi/null";

std::string PathOf(const Node& node);
// False when the path names no live object.
bool NodeAt(const char* path, Node* node);

// False for the application, whose parent is the desktop.
bool ParentOf(const Node& node, Node* parent);
std::vector<Node> ChildrenOf(const Node& node);
int IndexInParent(const Node& node);

std::uint32_t RoleOf(const Node& node);
const char* RoleName(std::uint32_t role);
std::string NameOf(const Node& node, const std::string& applicationName);
// Two 32-bit words of state bits, as GetState answers.
void StatesOf(const Node& node, std::uint32_t bits[2]);
bool HasState(const std::uint32_t bits[2], int state);

// The object's rectangle in screen pixels; false when it has none (the application, a
// list while closed, an entry scrolled out of the opened list).
bool ExtentsOf(const Node& node, RECT* rect);

// The top-level window a node lies in, for coordinates relative to it.
HWND TopLevelOf(const Node& node);

bool IsComboBox(HWND window);
bool IsTrackbar(HWND window);

}  // namespace unixwin
