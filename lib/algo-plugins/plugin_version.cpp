// The plug-in's version as an ELF note of the loaded library, for hosts to show; no exported symbol.
#include <cstdint>

namespace {

// An ELF note: sizes and type, then the owner's name and the text, each padded to 4 bytes.
struct VersionNote {
    std::uint32_t name_size;
    std::uint32_t text_size;
    std::uint32_t type;
    char name[8];
    char text[24];
};

__attribute__((section(".note.lumenta.version"), used, aligned(4)))
const VersionNote version_note = {sizeof version_note.name, sizeof version_note.text, 1, "Lumenta", LUMENTA_VERSION};

}  // namespace
