#include "base/runtime_values.h"

namespace quorvane {

RuntimeValues& Runtime() {
    static RuntimeValues values;
    return values;
}

} // namespace quorvane
