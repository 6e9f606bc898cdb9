/*
 * Runs tests against a real X server: PrivateXServer starts Xvfb on a display number the server
 * picks itself, optionally starts openbox and waits until it really manages windows, and on stop
 * ends both and removes a killed server's leftover files. TestDisplay wraps one xcb connection
 * with atom, property and round-trip helpers. TestWindow uses them to create windows with a solid
 * or pictured background and window-manager properties, then maps them and waits until they are
 * viewable. A fixed pattern picture and a first-difference report let tests compare what they read
 * back with what they drew.
 */
#include "support/capture/x11/x11_test_window.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kestrava::testkit {
namespace {

// xcb hands out replies allocated with malloc and leaves them to the caller, so they are released
// with free.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeDeleter>;

// argv and envp borrow the strings' buffers, so args and env must stay alive until posix_spawnp
// returns; the child's standard streams all go to /dev/null so server and manager output does not
// mix with test output.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp searches PATH for args[0] and returns an error number rather than setting errno,
  // which is why strerror(rc) builds the message.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

// Copies the whole environment but replaces any DISPLAY entry, so the child connects to the given
// display.
std::vector<std::string> EnvironmentWithDisplay(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
  }
  env.push_back("DISPLAY=" + display);
  return env;
}

// Waits up to `timeout` for the child to end; true when it did.
bool Reap(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD, no such child to wait for, also counts as ended, so reaping an already reaped pid
    // returns at once.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(5ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Sends the signal, falls back to SIGKILL if the process has not ended within 3 seconds, and
// clears pid so a second call does nothing.
void EndProcess(pid_t& pid, int signal) {
  if (pid <= 0) return;
  kill(pid, signal);
  if (!Reap(pid, 3s)) {
    kill(pid, SIGKILL);
    Reap(pid, 3s);
  }
  pid = -1;
}

}  // namespace

// A condition that already holds returns true without sleeping; otherwise it is polled every 10 ms
// and evaluated once more after the sleep that crosses the deadline before giving up.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// ---------------------------------------------------------------------------
// PrivateXServer

PrivateXServer::PrivateXServer(const ServerOptions& options) : options_(options) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // Only the read end is close-on-exec: the write end must be inherited so Xvfb can write to the
  // descriptor number passed with -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(options.width) + "x" + std::to_string(options.height) +
                             "x" + std::to_string(options.depth);
  // -displayfd lets Xvfb choose a free display number itself, -nolisten tcp keeps it to local
  // connections, and -noreset keeps it from resetting when its last client disconnects.
  std::vector<std::string> args{"Xvfb",      "-displayfd", std::to_string(fds[1]),
                                "-screen",   "0",          screen,
                                "-nolisten", "tcp",        "-noreset"};
  // -cc 4 sets the default visual class to TrueColor in the X protocol's class numbering.
  if (options.trueColor) args.insert(args.end(), {"-cc", "4"});
  try {
    server_ = Spawn(args, EnvironmentWithDisplay(""));
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  // The parent drops its copy of the write end so that, should Xvfb exit, read sees end of file
  // instead of waiting out the whole timeout.
  close(fds[1]);

  // The server writes its display number once it accepts connections.
  std::string number;
  const auto end = std::chrono::steady_clock::now() + 20s;
  // Partial reads accumulate until a newline or 20 seconds, so a number split across two reads
  // still parses.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended without a number
    number.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    Stop(SIGKILL);
    throw std::runtime_error("Xvfb did not start (screen " + screen + ")");
  }
  // stoi stops at the newline, so "42" followed by a newline gives 42 and the display name :42.
  number_ = std::stoi(number);
  name_ = ":" + std::to_string(number_);
  if (options.windowManager) {
    try {
      StartWindowManager();
    } catch (...) {
      // A failed manager start must stop the server here, since a constructor that throws never
      // runs the destructor.
      Stop(SIGTERM);
      throw;
    }
  }
}

void PrivateXServer::StartWindowManager() {
  windowManager_ = Spawn({"openbox", "--sm-disable"}, EnvironmentWithDisplay(name_));
  // This connection stays open while the server runs: the server hands a
  // closed connection's window ids to the next client, and openbox, still
  // busy with the probe, would take a test's window for it.
  probeConnection_ = std::make_unique<TestDisplay>(name_);
  const TestDisplay& display = *probeConnection_;
  // openbox names its check window before it is ready to manage windows; a
  // window mapped in between stays unmanaged. So wait until a probe window
  // really gets framed and listed, mapping it again if the first map came
  // too early.
  const bool announced = WaitUntil(
      [&] { return !display.CardinalList(display.Root(), "_NET_SUPPORTING_WM_CHECK").empty(); },
      20s);
  if (!announced) throw std::runtime_error("openbox did not start on " + name_);

  WindowSpec probeSpec;
  probeSpec.width = probeSpec.height = 1;
  TestWindow probe(display, probeSpec);
  auto listed = [&] {
    for (std::uint32_t w : display.CardinalList(display.Root(), "_NET_CLIENT_LIST_STACKING")) {
      if (w == probe.Id()) return true;
    }
    return false;
  };
  bool managed = false;
  // Each attempt unmaps and remaps the probe and waits up to a second for it to reach the stacking
  // list, with at most 20 attempts.
  for (int attempt = 0; attempt < 20 && !managed; ++attempt) {
    xcb_unmap_window(display.Connection(), probe.Id());
    xcb_map_window(display.Connection(), probe.Id());
    display.Sync();
    managed = WaitUntil(listed, 1s);
  }
  if (!managed) throw std::runtime_error("openbox on " + name_ + " does not manage windows");
  probe.Destroy();
  // Waits until the probe has left the stacking list so tests reading the list later do not see
  // it; the result is ignored.
  WaitUntil([&] { return !listed(); });
}

PrivateXServer::~PrivateXServer() {
  Stop(SIGTERM);
}

void PrivateXServer::Kill() {
  Stop(SIGKILL);
}

void PrivateXServer::Stop(int signal) {
  // The manager always gets SIGTERM whatever the server gets, and ends before the probe connection
  // closes and the server ends.
  EndProcess(windowManager_, SIGTERM);
  probeConnection_.reset();
  if (server_ <= 0) return;
  // Kept because EndProcess clears server_, yet the lock file's owner is compared with this pid
  // afterwards.
  const pid_t pid = server_;
  EndProcess(server_, signal);
  if (number_ < 0) return;
  // A killed server leaves its lock and socket behind; other tools skip
  // display numbers whose files exist, so remove them, but only when the
  // lock is still ours.
  const std::string lock = "/tmp/.X" + std::to_string(number_) + "-lock";
  std::ifstream in(lock);
  pid_t owner = -1;
  // The lock file holds the owning server's pid as text; if it names another process, a new server
  // holds the number and its files are left alone.
  if (in >> owner && owner == pid) {
    unlink(("/tmp/.X11-unix/X" + std::to_string(number_)).c_str());
    unlink(lock.c_str());
  }
}

// ---------------------------------------------------------------------------
// TestDisplay

TestDisplay::TestDisplay(const std::string& name) {
  int screenNumber = 0;
  // An empty name passes null, so xcb takes the display from the DISPLAY environment variable.
  connection_ = xcb_connect(name.empty() ? nullptr : name.c_str(), &screenNumber);
  // xcb_connect returns a connection object even on failure, and that object must still be
  // disconnected to be freed.
  if (xcb_connection_has_error(connection_)) {
    xcb_disconnect(connection_);
    throw std::runtime_error("test cannot connect to X display '" + name + "'");
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screenNumber && it.rem > 0; ++i) xcb_screen_next(&it);
  screen_ = it.data;
}

TestDisplay::~TestDisplay() {
  xcb_disconnect(connection_);
}

// only_if_exists is 0, so a name unknown to the server is created rather than answered with no
// atom.
xcb_atom_t TestDisplay::Atom(const std::string& name) const {
  Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      connection_,
      xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  if (!reply) throw std::runtime_error("cannot intern atom " + name);
  return reply->atom;
}

void TestDisplay::Sync() const {
  // A round trip: the focus reply only arrives after the server has handled every earlier request,
  // so afterwards the server state reflects them.
  Owned<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  // Errors of requests sent without a check land in the event queue.
  while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
  }
}

void TestDisplay::SetProperty(xcb_window_t window, const std::string& property, xcb_atom_t type,
                              int format, const void* data, std::uint32_t items) const {
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, Atom(property), type,
                      static_cast<std::uint8_t>(format), items, data);
}

void TestDisplay::SetTextProperty(xcb_window_t window, const std::string& property,
                                  const std::string& type, const std::string& bytes) const {
  SetProperty(window, property, Atom(type), 8, bytes.data(),
              static_cast<std::uint32_t>(bytes.size()));
}

std::vector<std::uint32_t> TestDisplay::CardinalList(xcb_window_t window,
                                                     const std::string& property) const {
  // Asks for up to 65536 32-bit units; a missing property or one not in format 32 yields an empty
  // list.
  Owned<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(connection_,
                             xcb_get_property(connection_, 0, window, Atom(property),
                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16),
                             nullptr));
  if (!reply || reply->format != 32) return {};
  const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // value_len counts items of the property's format, here 32-bit values, not bytes.
  return std::vector<std::uint32_t>(data, data + reply->value_len);
}

std::optional<xcb_window_t> TestDisplay::ActiveWindow() const {
  const auto list = CardinalList(Root(), "_NET_ACTIVE_WINDOW");
  if (list.empty()) return std::nullopt;
  return list[0];
}

bool TestDisplay::Activate(xcb_window_t window) const {
  // An EWMH activation request sent to the root with the substructure masks, which is how a window
  // manager receives it; the call succeeds only once the manager reports the window active.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom("_NET_ACTIVE_WINDOW");
  event.data.data32[0] = 2;  // source: a pager, which managers always obey
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(connection_, 0, Root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(connection_);
  return WaitUntil([&] { return ActiveWindow() == window; });
}

void TestDisplay::Focus(xcb_window_t window) const {
  // Sets the focus directly, bypassing any manager; the focus reverts to none if the window stops
  // being viewable.
  xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_NONE, window, XCB_CURRENT_TIME);
  Sync();
}

void TestDisplay::Raise(xcb_window_t window) const {
  const std::uint32_t above = XCB_STACK_MODE_ABOVE;
  // Stacks the window above its siblings, then waits for the server with Sync.
  xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
  Sync();
}

void TestDisplay::MovePointer(int x, int y) const {
  xcb_warp_pointer(connection_, XCB_NONE, Root(), 0, 0, 0, 0, static_cast<std::int16_t>(x),
                   static_cast<std::int16_t>(y));
  Sync();
}

namespace {

const xcb_visualtype_t* RootVisual(const xcb_screen_t& screen) {
  for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
      if (v.data->visual_id == screen.root_visual) return v.data;
    }
  }
  throw std::runtime_error("root visual not found");
}

std::uint32_t Scale(std::uint8_t value, std::uint32_t mask) {
  if (mask == 0) return 0;  // not a TrueColor visual: any pixel will do
  const int bits = std::popcount(mask);
  // Keeps the value's top bits for a narrow mask or widens it for a broad one, then shifts it into
  // the mask's place: for mask 0xF800, 200 becomes 25, then 25 << 11.
  const std::uint32_t v = bits >= 8 ? std::uint32_t{value} << (bits - 8) : value >> (8 - bits);
  return v << std::countr_zero(mask);
}

int BitsPerPixel(xcb_connection_t* c, int depth) {
  for (auto f = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); f.rem > 0;
       xcb_format_next(&f)) {
    // The pixmap format's bits per pixel can exceed the depth, as when 24-bit depth is stored in
    // 32-bit pixels.
    if (f.data->depth == depth) return f.data->bits_per_pixel;
  }
  throw std::runtime_error("no pixmap format for the root depth");
}

}  // namespace

std::uint32_t TestDisplay::PixelOf(Rgb color) const {
  // The root visual is looked up on first use and cached in the mutable visual_.
  if (visual_ == nullptr) visual_ = RootVisual(*screen_);
  const xcb_visualtype_t* v = visual_;
  return Scale(color.red, v->red_mask) | Scale(color.green, v->green_mask) |
         Scale(color.blue, v->blue_mask);
}

// ---------------------------------------------------------------------------
// TestWindow

namespace {

// Writes `picture` into a new pixmap of the root depth, in bands of rows that
// fit one request.
xcb_pixmap_t PictureToPixmap(const TestDisplay& display, const Bitmap& picture) {
  xcb_connection_t* c = display.Connection();
  const xcb_screen_t& screen = display.Screen();
  const int bpp = BitsPerPixel(c, screen.root_depth);
  if (bpp != 32 && bpp != 24 && bpp != 16 && bpp != 8) {
    throw std::runtime_error("unsupported pixel size");
  }
  // Pixel bytes are written in the server's image byte order, most significant first when the
  // setup says so.
  const bool msb = xcb_get_setup(c)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
  const std::size_t bytes = static_cast<std::size_t>(bpp) / 8;
  // Rows are padded to a multiple of 4 bytes: 10 pixels of 3 bytes take 30 bytes and a stride of
  // 32.
  const std::size_t stride = (picture.Width() * bytes + 3) / 4 * 4;

  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  xcb_create_pixmap(c, screen.root_depth, pixmap, display.Root(),
                    static_cast<std::uint16_t>(picture.Width()),
                    static_cast<std::uint16_t>(picture.Height()));
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, pixmap, 0, nullptr);

  // Band height keeps each put-image request at about 60000 data bytes, yet at least one row even
  // when a single row is longer; a stride of 4000 gives 15 rows.
  const int bandRows = std::max<int>(1, static_cast<int>(60000 / std::max<std::size_t>(stride, 1)));
  for (int top = 0; top < picture.Height(); top += bandRows) {
    const int rows = std::min(bandRows, picture.Height() - top);
    std::vector<std::uint8_t> data(stride * static_cast<std::size_t>(rows));
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        const std::uint32_t pixel = display.PixelOf(picture.Pixel(x, top + y));
        std::uint8_t* p = data.data() + stride * static_cast<std::size_t>(y) + bytes * x;
        for (std::size_t b = 0; b < bytes; ++b) {
          const std::size_t shift = 8 * (msb ? bytes - 1 - b : b);
          p[b] = static_cast<std::uint8_t>(pixel >> shift);
        }
      }
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc,
                  static_cast<std::uint16_t>(picture.Width()), static_cast<std::uint16_t>(rows), 0,
                  static_cast<std::int16_t>(top), 0, screen.root_depth,
                  static_cast<std::uint32_t>(data.size()), data.data());
  }
  xcb_free_gc(c, gc);
  return pixmap;
}

}  // namespace

TestWindow::TestWindow(const TestDisplay& display, const WindowSpec& shape) : display_(display) {
  xcb_connection_t* c = display.Connection();
  id_ = xcb_generate_id(c);
  // XCB_WINDOW_NONE as parent makes a top-level window on the root.
  const xcb_window_t parent = shape.parent == XCB_WINDOW_NONE ? display.Root() : shape.parent;
  xcb_pixmap_t pixmap = XCB_PIXMAP_NONE;
  std::uint32_t mask = 0;
  std::uint32_t values[1];
  if (shape.picture) {
    // A background tile is repainted by the server on every exposure, so
    // the picture survives being covered and uncovered.
    pixmap = PictureToPixmap(display, *shape.picture);
    mask = XCB_CW_BACK_PIXMAP;
    values[0] = pixmap;
  } else {
    mask = XCB_CW_BACK_PIXEL;
    values[0] = display.PixelOf(shape.color);
  }
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id_, parent, static_cast<std::int16_t>(shape.x),
                    static_cast<std::int16_t>(shape.y), static_cast<std::uint16_t>(shape.width),
                    static_cast<std::uint16_t>(shape.height),
                    static_cast<std::uint16_t>(shape.borderWidth), XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, mask, values);
  // The window holds its own reference to the background pixmap, so freeing the id here keeps the
  // picture.
  if (pixmap != XCB_PIXMAP_NONE) xcb_free_pixmap(c, pixmap);

  if (shape.className) {
    // WM_CLASS is the instance name then the class name, each ending in a NUL; without an instance
    // name the first string is empty.
    std::string wmClass = shape.instanceName.value_or("") + '\0' + *shape.className + '\0';
    display.SetTextProperty(id_, "WM_CLASS", "STRING", wmClass);
  }
  if (shape.wmName) display.SetTextProperty(id_, "WM_NAME", "STRING", *shape.wmName);
  if (shape.netWmName)
    display.SetTextProperty(id_, "_NET_WM_NAME", "UTF8_STRING", *shape.netWmName);

  // Ask the manager to keep the position we gave (USPosition, USSize), so
  // tests know where the window is.
  std::uint32_t hints[18] = {};
  hints[0] = 1 | 2;
  hints[1] = static_cast<std::uint32_t>(shape.x);
  hints[2] = static_cast<std::uint32_t>(shape.y);
  hints[3] = static_cast<std::uint32_t>(shape.width);
  hints[4] = static_cast<std::uint32_t>(shape.height);
  // WM_NORMAL_HINTS carries 18 32-bit fields; fields 1 to 4 hold position and size and the rest
  // stay zero.
  display.SetProperty(id_, "WM_NORMAL_HINTS", display.Atom("WM_SIZE_HINTS"), 32, hints, 18);
  display.Sync();
}

TestWindow::~TestWindow() {
  Destroy();
}

bool TestWindow::Show() {
  xcb_connection_t* c = display_.Connection();
  // Asked before mapping: a manager reparents the window right after.
  const bool isTopLevel = [&] {
    Owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, id_), nullptr));
    return tree && tree->parent == display_.Root();
  }();
  // A manager counts as present when the root carries its check property; without one, being
  // viewable is enough.
  const bool withManager =
      !display_.CardinalList(display_.Root(), "_NET_SUPPORTING_WM_CHECK").empty();
  xcb_map_window(c, id_);
  xcb_flush(c);

  auto viewable = [&] {
    Owned<xcb_get_window_attributes_reply_t> attr(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id_), nullptr));
    return attr && attr->map_state == XCB_MAP_STATE_VIEWABLE;
  };
  auto listed = [&] {
    for (std::uint32_t w : display_.CardinalList(display_.Root(), "_NET_CLIENT_LIST_STACKING")) {
      if (w == id_) return true;
    }
    return false;
  };
  // A top-level window under a manager counts as shown only once it is also in the stacking list,
  // since the manager, not the map request, makes it viewable.
  const bool shown = WaitUntil([&] {
    if (withManager && isTopLevel && !listed()) return false;
    return viewable();
  });
  display_.Sync();
  return shown;
}

void TestWindow::Resize(int width, int height) {
  const std::uint32_t size[] = {static_cast<std::uint32_t>(width),
                                static_cast<std::uint32_t>(height)};
  xcb_configure_window(display_.Connection(), id_,
                       XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  display_.Sync();
}

void TestWindow::Destroy() {
  // The id is cleared after destruction, so the destructor after an explicit Destroy does nothing.
  if (id_ == XCB_WINDOW_NONE) return;
  xcb_destroy_window(display_.Connection(), id_);
  display_.Sync();
  id_ = XCB_WINDOW_NONE;
}

// ---------------------------------------------------------------------------
// Pictures

Rgb PatternPixel(int x, int y) {
  // Channels wrap modulo 256 through the casts: (10, 2) gives red 76, green 21, blue 125.
  return Rgb{static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(y * 5 + 11),
             static_cast<std::uint8_t>((x ^ y) * 3 + 101)};
}

Bitmap PatternPicture(int width, int height) {
  Bitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) picture.SetPixel(x, y, PatternPixel(x, y));
  }
  return picture;
}

// Reports a size mismatch first, otherwise the first differing pixel in row-major order; an empty
// result means the bitmaps match.
std::string FirstDifference(const Bitmap& actual, const Bitmap& expected) {
  std::ostringstream out;
  if (actual.Width() != expected.Width() || actual.Height() != expected.Height()) {
    out << "size " << actual.Width() << "x" << actual.Height() << ", expected " << expected.Width()
        << "x" << expected.Height();
    return out.str();
  }
  for (int y = 0; y < actual.Height(); ++y) {
    for (int x = 0; x < actual.Width(); ++x) {
      const Rgb a = actual.Pixel(x, y);
      const Rgb e = expected.Pixel(x, y);
      if (a.red != e.red || a.green != e.green || a.blue != e.blue) {
        out << "pixel (" << x << "," << y << ") is rgb(" << int{a.red} << "," << int{a.green} << ","
            << int{a.blue} << "), expected rgb(" << int{e.red} << "," << int{e.green} << ","
            << int{e.blue} << ")";
        return out.str();
      }
    }
  }
  return {};
}

}  // namespace kestrava::testkit
