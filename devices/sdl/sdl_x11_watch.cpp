// The X watch (see sdl_x11_watch.h). Xlib's handlers are plain functions
// without a user pointer, so the watched window lives in this file's state.
#include "devices/sdl/sdl_x11_watch.h"

#include <SDL_syswm.h>

#include <atomic>

namespace {

struct Watch {
  SDL_Window* sdlWindow = nullptr;
  Display* display = nullptr;
  ::Window window = 0;  // the X window that SDL has for it now
  XErrorHandler previousError = nullptr;
  XIOErrorHandler previousIOError = nullptr;
  bool on = false;
};

Watch gWatch;
std::atomic<bool> gLost{false};
std::atomic<bool> gConnectionLost{false};

int OnXError(Display* display, XErrorEvent* error) {
  if (gLost || error->resourceid == gWatch.window) {
    gLost = true;
    return 0;
  }
  return gWatch.previousError ? gWatch.previousError(display, error) : 0;
}

// Called before the exit handler; quiet, since the session says what ended it.
int OnXIOError(Display* /*display*/) {
  gLost = gConnectionLost = true;
  return 0;
}

// Returning, where Xlib's own handler exits: the display is then dead, and
// Xlib's calls on it return at once.
void OnXIOExit(Display* /*display*/, void* /*data*/) { gLost = gConnectionLost = true; }

// SDL may make its window anew (to give it another kind of surface), so the
// X window is looked up again before each use.
void FollowWindow() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (gWatch.sdlWindow && SDL_GetWindowWMInfo(gWatch.sdlWindow, &info) &&
      info.subsystem == SDL_SYSWM_X11) {
    gWatch.window = info.info.x11.window;
  }
}

}  // namespace

void TQUseDefaultX11Visual() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || SDL_strcmp(driver, "x11") != 0) return;
  if (SDL_GetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID)) return;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const VisualID id = XVisualIDFromVisual(DefaultVisual(display, DefaultScreen(display)));
  XCloseDisplay(display);
  char text[32];
  SDL_snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
  SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, text);
}

bool TQWatchX11Window(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (gWatch.on || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return false;
  }
  gLost = gConnectionLost = false;
  gWatch.sdlWindow = window;
  gWatch.display = info.info.x11.display;
  gWatch.window = info.info.x11.window;
  gWatch.previousError = XSetErrorHandler(OnXError);
  gWatch.previousIOError = XSetIOErrorHandler(OnXIOError);
  XSetIOErrorExitHandler(gWatch.display, OnXIOExit, nullptr);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  gWatch.on = true;
  return true;
}

void TQSyncX11() {
  if (gWatch.on) XSync(gWatch.display, False);
}

void TQStopX11Watch() {
  if (!gWatch.on) return;
  // SDL may have put back its own first handler while closing: keep that.
  XErrorHandler current = XSetErrorHandler(gWatch.previousError);
  if (current != OnXError) XSetErrorHandler(current);
  XIOErrorHandler currentIO = XSetIOErrorHandler(gWatch.previousIOError);
  if (currentIO != OnXIOError) XSetIOErrorHandler(currentIO);
  gWatch = Watch{};
}

bool TQX11WindowDestroyed(const SDL_Event& event) {
  if (!gWatch.on || event.type != SDL_SYSWMEVENT || !event.syswm.msg) return false;
  const SDL_SysWMmsg& message = *event.syswm.msg;
  if (message.subsystem != SDL_SYSWM_X11) return false;
  const XEvent& x = message.msg.x11.event;
  if (x.type != DestroyNotify) return false;
  FollowWindow();
  if (x.type != DestroyNotify || x.xdestroywindow.window != gWatch.window) return false;
  gLost = true;
  return true;
}

bool TQX11WindowLost() { return gWatch.on && gLost; }

bool TQX11ConnectionLost() { return gWatch.on && gConnectionLost; }
