#include "capture/x11/window_tree.h"

#include <vector>

#include "capture/x11/window_property.h"
#include "capture/x11/xcb_owned.h"

namespace kestrava::x11 {
namespace {

// Real window managers put the client one or two levels below the frame.
// The limits only keep a hostile or broken tree from costing much.
constexpr int kMaxDepth = 6;
constexpr std::size_t kMaxWindowsSearched = 4096;
constexpr int kMaxAncestors = 256;

}  // namespace

xcb_window_t TopLevelOf(const Display& display, xcb_window_t window) {
  xcb_window_t current = window;
  for (int i = 0; i < kMaxAncestors && current != XCB_WINDOW_NONE; ++i) {
    if (current == display.Root()) return XCB_WINDOW_NONE;
    auto [tree, error] = Await(display.Connection(), xcb_query_tree_reply,
                               xcb_query_tree(display.Connection(), current));
    if (!tree) {
      if (!error) display.ThrowIfLost();
      return XCB_WINDOW_NONE;
    }
    if (tree->parent == display.Root()) return current;
    current = tree->parent;
  }
  return XCB_WINDOW_NONE;
}

xcb_window_t ClientOf(const Display& display, xcb_window_t topLevel) {
  xcb_connection_t* c = display.Connection();
  std::vector<xcb_window_t> level{topLevel};
  std::size_t searched = 0;
  for (int depth = 0; depth <= kMaxDepth && !level.empty(); ++depth) {
    // One round trip for the whole level: ask every window for WM_STATE...
    std::vector<xcb_get_property_cookie_t> states;
    states.reserve(level.size());
    for (xcb_window_t w : level)
      states.push_back(RequestProperty(display, w, display.atoms().wmState, 0));
    std::optional<xcb_window_t> found;
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (TakeProperty(display, states[i]) && !found) found = level[i];
    }
    if (found) return *found;

    // ...and another for their children.
    searched += level.size();
    if (searched >= kMaxWindowsSearched) break;
    std::vector<xcb_query_tree_cookie_t> trees;
    trees.reserve(level.size());
    for (xcb_window_t w : level) trees.push_back(xcb_query_tree(c, w));
    std::vector<xcb_window_t> next;
    for (auto cookie : trees) {
      auto [tree, error] = Await(c, xcb_query_tree_reply, cookie);
      if (!tree) {
        if (!error) display.ThrowIfLost();
        continue;
      }
      const xcb_window_t* children = xcb_query_tree_children(tree.get());
      const int count = xcb_query_tree_children_length(tree.get());
      // Topmost first, so a stack of candidates yields the visible one.
      for (int i = count - 1; i >= 0; --i) next.push_back(children[i]);
    }
    level = std::move(next);
  }
  return topLevel;
}

xcb_window_t EwmhCheckWindow(const Display& display) {
  const xcb_atom_t check = display.atoms().netSupportingWmCheck;
  const auto named =
      WindowList(TakeProperty(display, RequestProperty(display, display.Root(), check, 4)));
  if (named.empty() || named[0] == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
  const auto self = WindowList(TakeProperty(display, RequestProperty(display, named[0], check, 4)));
  if (self.empty() || self[0] != named[0]) return XCB_WINDOW_NONE;
  return named[0];
}

}  // namespace kestrava::x11
