// A stand-in for a game: one plain X11 window with a known class name and
// title, painted in one colour, so the end-to-end tests have something to
// put in front and to find in the uploads. It prints its window id, then
// lives until it is killed or its standard input closes.
//
// Usage: kestrava_standin_game [class [title]]

#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  xcb_atom_t atom = XCB_ATOM_NONE;
  if (reply != nullptr) atom = reply->atom;
  std::free(reply);
  return atom;
}

void SetText(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
             const std::string& text) {
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, property, type, 8,
                      static_cast<std::uint32_t>(text.size()), text.data());
}

}  // namespace

int main(int argc, char** argv) {
  const std::string className = argc > 1 ? argv[1] : "KestravaStandin";
  const std::string title = argc > 2 ? argv[2] : "Stand-in Game";

  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c) != 0) {
    std::fprintf(stderr, "standin: cannot open the display\n");
    return 1;
  }
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t w = xcb_generate_id(c);
  // An orange-red the tests look for in the pictures.
  const std::uint32_t values[] = {0xE04010u, XCB_EVENT_MASK_EXPOSURE};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 100, 100, 320, 240, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  SetText(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, title);
  SetText(c, w, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), title);
  const std::string wmClass =
      "kestrava-standin" + std::string(1, '\0') + className + std::string(1, '\0');
  SetText(c, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
  xcb_map_window(c, w);
  xcb_flush(c);
  std::printf("%u\n", w);
  std::fflush(stdout);

  pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) {
      char buffer[64];
      if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
    }
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) std::free(event);
    if (xcb_connection_has_error(c) != 0) break;
  }
  xcb_disconnect(c);
  return 0;
}
