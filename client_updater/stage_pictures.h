#pragma once

#include <QImage>
#include <QString>

namespace quorvane::updater {

// The two pictures of the updater's stage: the background (456 x 121) and the progress bar (314 x 19).
struct StagePictures {
    QImage background;
    QImage bar;
    bool fromPackage = false;
};

inline constexpr int kStageWidth = 456;
inline constexpr int kStageHeight = 121;
inline constexpr int kBarWidth = 314;
inline constexpr int kBarHeight = 19;
// Name of the asset package in the updater's directory (the launcher writes it there).
inline constexpr const char* kAssetPackageName = "update.swf";

// Reads the pictures from the asset package; a missing or damaged package, or a picture that does not
// decode to its size, gives the built-in picture instead.
StagePictures LoadStagePictures(const QString& packagePath);
StagePictures BuiltInStagePictures();

} // namespace quorvane::updater
