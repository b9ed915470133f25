// Watching the live window's X connection, so that a window closed from
// outside ends the session, not the process.
//
// Two things can take the window away under X: another client destroys it
// (a window manager's "close", `xdotool windowclose`), or the server drops the
// whole connection (`xdotool windowkill`, `xkill`, a server that stops).
// Left alone, Xlib reports the first as an X error and the second as a fatal
// I/O error, and both exit the process at once: no summary line, a
// recording cut mid-frame. While a watch runs:
// - the window's DestroyNotify, which SDL hands over as a window-manager
//   event, marks the window lost;
// - X errors about the window (which SDL's later calls on it raise) mark it
//   lost and are otherwise ignored; other X errors go to the handler that
//   was there before;
// - a lost connection marks the window lost and returns to the caller, so
//   the frame ends and the session closes as after any other end.
// The handlers are the process's (Xlib has one of each), which is right: SDL
// allows one live device per process. Under any other video driver a watch
// does nothing.
#pragma once

#include <SDL.h>

// Before the window is made, under X: new windows take the screen's default
// visual. SDL prefers a DirectColor one, whose colours are right only while
// a window manager installs the window's colormap; without one (a private
// server, a bare session) the picture shows in wrong colours. A visual that
// SDL_VIDEO_X11_WINDOW_VISUALID names already is kept.
void TQUseDefaultX11Visual();
// Starts watching the window when it is on X; false when it is not.
bool TQWatchX11Window(SDL_Window* window);
// Waits for the server's answers to what was sent, so that errors about a
// window destroyed from outside arrive while the watch still takes them:
// call after destroying SDL's window, before SDL closes its display (SDL
// puts Xlib's first handler back before that, which exits on any error).
void TQSyncX11();
// Stops watching, handing the handlers back; call after SDL has closed its
// display.
void TQStopX11Watch();
// Looks at one event; true when it says that the watched window is gone.
bool TQX11WindowDestroyed(const SDL_Event& event);
// True once the watched window or its connection was lost.
bool TQX11WindowLost();
// True once the connection itself was lost. SDL's own teardown then waits
// for an answer that never comes, so SDL's video is left as it is; the
// process is expected to end.
bool TQX11ConnectionLost();
