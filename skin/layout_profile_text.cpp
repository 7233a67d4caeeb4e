/*
 * Reads the embedded profile as raw bytes, with no text decoding or newline translation.
 */
#include "skin/layout_profile_text.h"

#include <QFile>

namespace quorvane {

std::string LayoutProfileText() {
    QFile f(QStringLiteral(":/app/MEMCONFIG"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll().toStdString();
}

} // namespace quorvane
