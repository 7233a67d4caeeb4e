/*
 * Hands out one shared table, built on the first call.
 */
#include "base/message_texts.h"

namespace quorvane {

const MessageTexts& Texts() {
    static const MessageTexts kTexts;
    return kTexts;
}

} // namespace quorvane
