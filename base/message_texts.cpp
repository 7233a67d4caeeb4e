/*
 * Builds the text table on first use and shares it read-only.
 */
#include "base/message_texts.h"

namespace quorvane {

const MessageTexts& Texts() {
    static const MessageTexts texts;
    return texts;
}

} // namespace quorvane
