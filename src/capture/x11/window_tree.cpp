#include "capture/x11/window_tree.h"

#include <optional>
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

// The children of a query_tree reply, topmost first, so a stack of
// candidates yields the visible one.
void AppendTopmostFirst(const xcb_query_tree_reply_t& tree, std::vector<xcb_window_t>& out) {
  const xcb_window_t* children = xcb_query_tree_children(&tree);
  const int count = xcb_query_tree_children_length(&tree);
  for (int i = count - 1; i >= 0; --i) out.push_back(children[i]);
}

// The search of ClientOf from `level` (at `depth`, with `searched` windows
// already looked at) downwards; `topLevel` when no window carries WM_STATE.
xcb_window_t SearchDown(const Display& display, xcb_window_t topLevel,
                        std::vector<xcb_window_t> level, int depth, std::size_t searched) {
  xcb_connection_t* c = display.Connection();
  for (; depth <= kMaxDepth && !level.empty(); ++depth) {
    // One round trip per level: every window is asked for WM_STATE and, when
    // a level below may still be searched, for its children at once.
    searched += level.size();
    const bool descend = depth < kMaxDepth && searched < kMaxWindowsSearched;
    std::vector<xcb_get_property_cookie_t> states;
    std::vector<xcb_query_tree_cookie_t> trees;
    states.reserve(level.size());
    for (xcb_window_t w : level)
      states.push_back(RequestProperty(display, w, display.atoms().wmState, 0));
    if (descend) {
      trees.reserve(level.size());
      for (xcb_window_t w : level) trees.push_back(xcb_query_tree(c, w));
    }
    std::optional<xcb_window_t> found;
    for (std::size_t i = 0; i < level.size(); ++i) {
      if (TakeProperty(display, states[i]) && !found) found = level[i];
    }
    if (found) {
      for (auto cookie : trees) xcb_discard_reply(c, cookie.sequence);
      return *found;
    }
    std::vector<xcb_window_t> next;
    for (auto cookie : trees) {
      auto [tree, error] = Await(c, xcb_query_tree_reply, cookie);
      if (!tree) {
        if (!error) display.ThrowIfLost();
        continue;
      }
      AppendTopmostFirst(*tree, next);
    }
    level = std::move(next);
  }
  return topLevel;
}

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
  return TakeClientOf(display, RequestClientOf(display, topLevel));
}

ClientRequest RequestClientOf(const Display& display, xcb_window_t topLevel) {
  return {topLevel, RequestProperty(display, topLevel, display.atoms().wmState, 0),
          xcb_query_tree(display.Connection(), topLevel)};
}

xcb_window_t TakeClientOf(const Display& display, const ClientRequest& request) {
  // The first level of the search: the top-level itself and its children.
  const bool hasState = TakeProperty(display, request.state).has_value();
  auto [tree, error] = Await(display.Connection(), xcb_query_tree_reply, request.tree);
  if (hasState) return request.topLevel;
  if (!tree) {
    if (!error) display.ThrowIfLost();
    return request.topLevel;
  }
  std::vector<xcb_window_t> children;
  AppendTopmostFirst(*tree, children);
  return SearchDown(display, request.topLevel, std::move(children), 1, 1);
}

void DiscardClientOf(const Display& display, const ClientRequest& request) {
  xcb_discard_reply(display.Connection(), request.state.sequence);
  xcb_discard_reply(display.Connection(), request.tree.sequence);
}

xcb_window_t ClientOfWindow(const Display& display, xcb_window_t window) {
  if (window == XCB_WINDOW_NONE || window == display.Root()) return XCB_WINDOW_NONE;
  xcb_connection_t* c = display.Connection();
  // Most often `window` is itself a top-level (no manager, or a manager that
  // focuses its frames): its tree tells so, and its WM_STATE and children
  // are then the first level of the search, all from one round trip.
  const auto stateCookie = RequestProperty(display, window, display.atoms().wmState, 0);
  const auto treeCookie = xcb_query_tree(c, window);
  const bool hasState = TakeProperty(display, stateCookie).has_value();
  auto [tree, error] = Await(c, xcb_query_tree_reply, treeCookie);
  if (!tree) {
    if (!error) display.ThrowIfLost();
    return XCB_WINDOW_NONE;
  }
  if (tree->parent == display.Root()) {
    if (hasState) return window;
    std::vector<xcb_window_t> children;
    AppendTopmostFirst(*tree, children);
    return SearchDown(display, window, std::move(children), 1, 1);
  }
  const xcb_window_t topLevel = TopLevelOf(display, tree->parent);
  return topLevel == XCB_WINDOW_NONE ? xcb_window_t{XCB_WINDOW_NONE} : ClientOf(display, topLevel);
}

EwmhCheckRequest RequestEwmhCheck(const Display& display, xcb_window_t guess) {
  const xcb_atom_t check = display.atoms().netSupportingWmCheck;
  EwmhCheckRequest request;
  request.root = RequestProperty(display, display.Root(), check, 4);
  request.guess = guess;
  if (guess != XCB_WINDOW_NONE) request.guessed = RequestProperty(display, guess, check, 4);
  return request;
}

xcb_window_t TakeEwmhCheck(const Display& display, const EwmhCheckRequest& request) {
  const auto named = WindowList(TakeProperty(display, request.root));
  std::optional<PropertyValue> guessed;
  if (request.guess != XCB_WINDOW_NONE) guessed = TakeProperty(display, request.guessed);
  if (named.empty() || named[0] == XCB_WINDOW_NONE) return XCB_WINDOW_NONE;
  // The guess is used only when the root still names it; a manager that
  // quit and one that started since are found out here.
  const auto self = named[0] == request.guess
                        ? WindowList(guessed)
                        : WindowList(TakeProperty(
                              display, RequestProperty(display, named[0],
                                                       display.atoms().netSupportingWmCheck, 4)));
  if (self.empty() || self[0] != named[0]) return XCB_WINDOW_NONE;
  return named[0];
}

xcb_window_t EwmhCheckWindow(const Display& display) {
  return TakeEwmhCheck(display, RequestEwmhCheck(display, XCB_WINDOW_NONE));
}

}  // namespace kestrava::x11
