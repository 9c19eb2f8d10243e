// Entry point of the plug-in: registers the four block types with the host's registry.
#include "awb/awb.h"
#include "overlay/debug_overlay.h"
#include "lumenta/registry.h"
#include "file_writer/runtime_file_writer.h"
#include "sensor/sensor_output_adapter.h"

extern "C" __attribute__((visibility("default"))) int lib_register_cpp(Lumenta::IRegistry* registry) {
    registry->register_block<algos::common::AWB>("AWB");
    registry->register_block<DebugOverlay>("DebugOverlayCommon");
    registry->register_block<RuntimeFileWriter>("RuntimeFileWriter");
    registry->register_block<SensorOutputAdapter>("SensorOutputAdapter");
    return 0;
}
