// Entry point of the scene plug-in: registers its one block type with the host's registry.
#include "lumenta/registry.h"
#include "lux/lux_mode_switch.h"

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(Lumenta::IRegistry* registry) {
    registry->register_block<LuxModeSwitch>("LuxModeSwitch");
    return 0;
}
