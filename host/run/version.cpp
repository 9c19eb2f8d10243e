// The versions that "lumenta-host --version" shows: the host's and each loaded plug-in's.
#include "run/version.h"

#include <cstring>
#include <system_error>

#include <elf.h>
#include <link.h>

#include "run/loaded_plugins.h"

namespace host {

namespace {

// Reads a version out of a shared object already loaded into this process, without calling any
// function of it. loaded_plugin_version hands a Search to dl_iterate_phdr, whose callback picks
// the object by file identity and scans its PT_NOTE segments in memory for a note with this owner
// and type. The library must therefore be loaded at the time of the call, which print_versions
// arranges by holding a LoadedPlugins object.
constexpr const char* note_owner = "Lumenta";
constexpr std::uint32_t version_note_type = 1;

// Rounds up to a multiple of 4, as names and descriptors in notes are padded: 8 stays 8, 9 becomes
// 12.
std::size_t padded(std::size_t size) { return (size + 3) & ~std::size_t{3}; }

// The text of the version note among the notes at [begin, end); empty when there is none.
std::string version_in_notes(const char* begin, const char* end) {
    for (const char* at = begin; at + sizeof(ElfW(Nhdr)) <= end;) {
        ElfW(Nhdr) header;
        std::memcpy(&header, at, sizeof header);
        const char* name = at + sizeof header;
        const char* text = name + padded(header.n_namesz);
        if (text + header.n_descsz > end) {
            return "";
        }
        // n_namesz counts the terminating NUL, so "Lumenta" gives 8. Comparing the lengths first
        // keeps memcmp inside note_owner.
        if (header.n_type == version_note_type && header.n_namesz == std::strlen(note_owner) + 1 &&
            std::memcmp(name, note_owner, header.n_namesz) == 0) {
            // The text ends at its first NUL or, without one, at the descriptor's length.
            return std::string(text, strnlen(text, header.n_descsz));
        }
        at = text + padded(header.n_descsz);
    }
    return "";
}

struct Search {
    std::filesystem::path library;
    std::string version;
};

int visit_loaded_object(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    std::error_code error;
    if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0' ||
        !std::filesystem::equivalent(info->dlpi_name, search->library, error)) {
        // Zero continues the iteration; the nonzero return below ends it at the matching object,
        // even when that has no version.
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum && search->version.empty(); ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_NOTE) {
            // p_vaddr is relative to the load address, so the base is added.
            const char* begin = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
            search->version = version_in_notes(begin, begin + segment.p_memsz);
        }
    }
    return 1;
}

}  // namespace

const char* host_version() { return LUMENTA_VERSION; }

std::string loaded_plugin_version(const std::filesystem::path& plugin) {
    Search search{plugin, ""};
    dl_iterate_phdr(visit_loaded_object, &search);
    return search.version.empty() ? "unknown" : search.version;
}

void print_versions(const std::filesystem::path& plugin, std::ostream& out) {
    out << "lumenta-host " << host_version() << '\n';
    const LoadedPlugins loaded({plugin});
    out << plugin.string() << ' ' << loaded_plugin_version(plugin) << '\n';
}

}  // namespace host
