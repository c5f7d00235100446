/*
 * Provides the single HelperState as a function-local static, constructed on the first call to
 * instance.
 */
#include "helper/helper_state.h"

HelperState& HelperState::instance() {
    static HelperState state;
    return state;
}
