#pragma once
// How the desktop knows the launcher: the icon of every window (the desktop entry's icon, the
// same pictures in every size) and the desktop entry's name, which task bars match windows by.
namespace quorvane {

inline constexpr char kDesktopEntryName[] = "io.github.quorvane.Quorvane";

// Sets the desktop file name (the Wayland application id). Call before the application object:
// a compositor reads it when the first window's surface is made.
void ApplyDesktopEntryName();

// Sets the application's window icon and the desktop file name; call once the application exists.
void ApplyDesktopIdentity();

} // namespace quorvane
