#pragma once

// Whether the desktop draws see-through windows, so that a frameless dialog may round
// its corners over what lies behind it. On X11 only a compositing manager does (it owns
// the _NET_WM_CM_S<screen> selection); without one the clear corners show black, and
// the dialogs are drawn square instead. Other platforms (Wayland, offscreen) always
// compose.
namespace window_compositing {

bool available();

} // namespace window_compositing
