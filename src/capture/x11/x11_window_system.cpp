#include "capture/x11/x11_window_system.h"

#include <vector>

#include "capture/x11/window_property.h"
#include "capture/x11/window_text.h"
#include "capture/x11/window_tree.h"
#include "capture/x11/x11_display.h"
#include "capture/x11/xcb_owned.h"

namespace kestrava {

using x11::Await;

X11WindowSystem::OpenResult X11WindowSystem::Open(const std::string& displayName,
                                                  const X11Options& options) {
  OpenResult result;
  auto display = x11::Display::Open(displayName, result.error);
  if (!display) return result;
  try {
    result.windowSystem.reset(new X11WindowSystem(std::move(display), options));
  } catch (const WindowSystemError& e) {
    // The server went away while we set up.
    result.error = e.what();
  }
  return result;
}

X11WindowSystem::X11WindowSystem(std::unique_ptr<x11::Display> display, const X11Options& options)
    : display_(std::move(display)),
      reader_(std::make_unique<x11::ScreenReader>(*display_, options)) {}

// The reader's shared memory is detached through the connection, so it goes
// first.
X11WindowSystem::~X11WindowSystem() {
  reader_.reset();
}

const std::string& X11WindowSystem::DisplayName() const {
  return display_->Name();
}

void X11WindowSystem::BeginCall() {
  display_->ThrowIfLost();
  display_->DiscardEvents();
}

WindowId X11WindowSystem::ForegroundWindow() {
  BeginCall();
  xcb_connection_t* c = display_->Connection();
  // The manager check, its word on the active window and the focus go out
  // together: one round trip where a manager still runs or none does.
  const auto check = x11::RequestEwmhCheck(*display_, checkWindow_);
  const auto activeCookie =
      x11::RequestProperty(*display_, display_->Root(), display_->atoms().netActiveWindow, 4);
  const auto focusCookie = xcb_get_input_focus(c);
  const xcb_window_t managerWindow = x11::TakeEwmhCheck(*display_, check);
  checkWindow_ = managerWindow;
  const auto active = x11::TakeProperty(*display_, activeCookie);
  if (managerWindow != XCB_WINDOW_NONE && active) {
    xcb_discard_reply(c, focusCookie.sequence);
    // The manager's word, also when it says that nothing is active. Some
    // managers (openbox among them) leave the property naming the last
    // active window after it closed and nothing else took the focus.
    const auto windows = x11::WindowList(active);
    if (windows.empty() || windows[0] == XCB_WINDOW_NONE) return 0;
    return Exists(windows[0]) ? windows[0] : 0;
  }
  // No manager, or one that does not name the active window (yet): the
  // focus tells. A manager parks it on its own check window when no client
  // has it, which is no window of the user's.
  const WindowId focused = FocusedWindow(focusCookie);
  if (focused == 0 || focused == managerWindow) return 0;
  // Under a manager only the windows it manages count: while it starts up,
  // or when no client has the focus, it keeps the focus on windows of its own.
  if (managerWindow != XCB_WINDOW_NONE &&
      !x11::TakeProperty(*display_,
                         x11::RequestProperty(*display_, focused, display_->atoms().wmState, 0))) {
    return 0;
  }
  return focused;
}

bool X11WindowSystem::Exists(xcb_window_t window) {
  xcb_connection_t* c = display_->Connection();
  auto [attributes, error] =
      Await(c, xcb_get_window_attributes_reply, xcb_get_window_attributes(c, window));
  if (!attributes) display_->ThrowIfLost();
  return attributes != nullptr;
}

// Without a window manager that names the active window, the window with
// the keyboard focus is the one in front.
WindowId X11WindowSystem::FocusedWindow(xcb_get_input_focus_cookie_t focusCookie) {
  xcb_connection_t* c = display_->Connection();
  auto [focus, error] = Await(c, xcb_get_input_focus_reply, focusCookie);
  if (!focus) {
    if (!error) display_->ThrowIfLost();
    return 0;
  }
  xcb_window_t window = focus->focus;
  if (window == XCB_INPUT_FOCUS_POINTER_ROOT) {
    // The keyboard follows the pointer: the top-level under it has it.
    auto [pointer, pointerError] =
        Await(c, xcb_query_pointer_reply, xcb_query_pointer(c, display_->Root()));
    if (!pointer) {
      if (!pointerError) display_->ThrowIfLost();
      return 0;
    }
    window = pointer->same_screen ? pointer->child : xcb_window_t{XCB_WINDOW_NONE};
  }
  if (window == XCB_WINDOW_NONE) return 0;
  return x11::ClientOfWindow(*display_, window);
}

std::string X11WindowSystem::WindowTitle(WindowId window) {
  BeginCall();
  if (window == 0) return {};
  return x11::ReadTitle(*display_, window);
}

std::string X11WindowSystem::ClassName(WindowId window) {
  BeginCall();
  if (window == 0) return {};
  return x11::ReadClassName(*display_, window);
}

// Title and class in one round trip: the grab reads both of the foreground
// window at every tick.
WindowNames X11WindowSystem::Names(WindowId window) {
  BeginCall();
  if (window == 0) return {};
  const x11::TitleRequest title = x11::RequestTitle(*display_, window);
  const xcb_get_property_cookie_t className = x11::RequestClassName(*display_, window);
  WindowNames names;
  names.title = x11::TakeTitle(*display_, title);
  names.className = x11::TakeClassName(*display_, className);
  return names;
}

WindowId X11WindowSystem::FindWindowByClass(const std::string& className) {
  BeginCall();
  xcb_connection_t* c = display_->Connection();
  // The manager check goes out with the client list, and with the root's
  // children when no manager ran last time, so either way is one round trip.
  const auto check = x11::RequestEwmhCheck(*display_, checkWindow_);
  const auto stackingCookie = x11::RequestProperty(
      *display_, display_->Root(), display_->atoms().netClientListStacking, 1 << 20);
  std::optional<xcb_query_tree_cookie_t> rootTreeCookie;
  if (checkWindow_ == XCB_WINDOW_NONE) rootTreeCookie = xcb_query_tree(c, display_->Root());
  checkWindow_ = x11::TakeEwmhCheck(*display_, check);
  const auto stacking = x11::TakeProperty(*display_, stackingCookie);
  if (checkWindow_ != XCB_WINDOW_NONE) {
    if (stacking) {
      if (rootTreeCookie) xcb_discard_reply(c, rootTreeCookie->sequence);
      // Bottom to top: the last entry is the topmost client. All classes
      // are asked for at once; every answer is taken, even after a match.
      const auto clients = x11::WindowList(stacking);
      std::vector<xcb_get_property_cookie_t> classes;
      classes.reserve(clients.size());
      for (xcb_window_t client : clients) {
        classes.push_back(x11::RequestClassName(*display_, client));
      }
      WindowId found = 0;
      for (std::size_t i = clients.size(); i-- > 0;) {
        const std::string name = x11::TakeClassName(*display_, classes[i]);
        if (found == 0 && clients[i] != XCB_WINDOW_NONE && name == className) found = clients[i];
      }
      return found;
    }
  }

  // No manager keeps a client list: the root's children are the stacking
  // order, bottom to top. Only those on screen count; toolkits keep hidden
  // helper windows there, often with the application's class.
  auto [tree, error] =
      Await(c, xcb_query_tree_reply,
            rootTreeCookie ? *rootTreeCookie : xcb_query_tree(c, display_->Root()));
  if (!tree) {
    if (!error) display_->ThrowIfLost();
    return 0;
  }
  const xcb_window_t* children = xcb_query_tree_children(tree.get());
  const int count = xcb_query_tree_children_length(tree.get());
  // The topmost child is most often the one wanted: the first look for its
  // client and its class go out with the attributes of all.
  struct Look {
    x11::ClientRequest client;
    xcb_get_property_cookie_t className;
  };
  std::optional<Look> topmost;
  if (count > 0) {
    topmost = Look{x11::RequestClientOf(*display_, children[count - 1]),
                   x11::RequestClassName(*display_, children[count - 1])};
  }
  std::vector<xcb_get_window_attributes_cookie_t> attributes;
  attributes.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) attributes.push_back(xcb_get_window_attributes(c, children[i]));
  std::vector<xcb_window_t> shown;
  for (int i = 0; i < count; ++i) {
    auto [attr, attrError] = Await(c, xcb_get_window_attributes_reply, attributes[i]);
    if (!attr && !attrError) display_->ThrowIfLost();
    if (attr && attr->map_state == XCB_MAP_STATE_VIEWABLE) shown.push_back(children[i]);
  }
  if (topmost && (shown.empty() || shown.back() != topmost->client.topLevel)) {
    x11::DiscardClientOf(*display_, topmost->client);
    xcb_discard_reply(c, topmost->className.sequence);
    topmost.reset();
  }
  for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
    // Without a manager the top-level is its own client: its class travels
    // with the first look for WM_STATE.
    Look look;
    if (topmost) {
      look = *topmost;
      topmost.reset();
    } else {
      look = Look{x11::RequestClientOf(*display_, *it), x11::RequestClassName(*display_, *it)};
    }
    const xcb_window_t client = x11::TakeClientOf(*display_, look.client);
    std::string name = x11::TakeClassName(*display_, look.className);
    if (client != *it) name = x11::ReadClassName(*display_, client);
    if (name == className) return client;
  }
  return 0;
}

std::optional<Rect> X11WindowSystem::ClientRect(WindowId window) {
  BeginCall();
  if (window == 0) return std::nullopt;
  xcb_connection_t* c = display_->Connection();
  const auto geometryCookie = xcb_get_geometry(c, window);
  const auto originCookie = xcb_translate_coordinates(c, window, display_->Root(), 0, 0);
  auto geometry = Await(c, xcb_get_geometry_reply, geometryCookie);
  auto origin = Await(c, xcb_translate_coordinates_reply, originCookie);
  if (!geometry.reply || !origin.reply) {
    display_->ThrowIfLost();  // else the window is gone
    return std::nullopt;
  }
  if (!origin.reply->same_screen) return std::nullopt;
  Rect rect;
  rect.left = origin.reply->dst_x;
  rect.top = origin.reply->dst_y;
  rect.right = rect.left + geometry.reply->width;
  rect.bottom = rect.top + geometry.reply->height;
  return rect;
}

bool X11WindowSystem::CopyScreen(const Rect& area, Bitmap& target, int x, int y) {
  BeginCall();
  return reader_->Copy(area, target, x, y);
}

bool X11WindowSystem::CopyScreenInBands(const Rect& area, Bitmap& target, int x, int y,
                                        const std::function<void(int rows)>& rowsFinal) {
  BeginCall();
  return reader_->Copy(area, target, x, y, rowsFinal);
}

}  // namespace kestrava
