#pragma once
// Where the desktop client lives locally and on the content server. Shared by the updater and by the
// tool that publishes client releases.
namespace quorvane::updater::layout {

inline constexpr const char* kClientDir = "game/";
inline constexpr const char* kClientName = "Rwp Client.exe";
inline constexpr const char* kClientSwfName = "gameroot.swf";
inline constexpr const char* kVersionFileName = "update.ver";
// On the content server the client movie's name carries this ending.
inline constexpr const char* kServerSwfSuffix = ".bin";
// A client version's files lie below cdn + kVersionDirPrefix + wgver.
inline constexpr const char* kVersionDirPrefix = "/wd";

} // namespace quorvane::updater::layout
