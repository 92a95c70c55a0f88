#include "pappl_fixes/start_check.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string_view>

namespace ppm2pcl::printer_app {

namespace {

// `library` is borrowed: the string behind it must outlive the walk over the loaded objects.
struct Relocations {
  const char* library;
  std::set<std::string, std::less<>> symbols;
  // Tells a library that is not loaded from one whose relocations name no symbol.
  bool found = false;
};

// A pointer of the dynamic section: the dynamic linker has made most of them addresses, but
// where it has not, they are offsets from the object's base.
template <typename Pointer>
Pointer dynamic_pointer(const dl_phdr_info* info, ElfW(Addr) value) {
  // With a base of 0x7f0000000000, the value 0x3a0 becomes 0x7f00000003a0, while 0x7f00000003a0 is
  // kept as it is.
  return reinterpret_cast<Pointer>(value < info->dlpi_addr ? value + info->dlpi_addr : value);
}

// `bytes` is the size of the table, not its count: 48 bytes of 24-byte entries are two
// relocations.
template <typename Entry>
void note_symbols(const Entry* entries, std::size_t bytes, const ElfW(Sym) * symbols,
                  const char* names, std::set<std::string, std::less<>>* found) {
  for (std::size_t index = 0; index < bytes / sizeof(Entry); ++index) {
    const std::size_t symbol = ELF64_R_SYM(entries[index].r_info);
    // Index 0 is ELF's undefined symbol: such a relocation names nothing.
    if (symbol != 0) {
      found->emplace(names + symbols[symbol].st_name);
    }
  }
}

// Notes the symbols that the library's relocations name: the functions that it calls, and the
// data that it reads, through the dynamic linker.
int note_relocations(dl_phdr_info* info, std::size_t, void* data) {
  auto* relocations = static_cast<Relocations*>(data);
  // The path must match exactly; 0 lets dl_iterate_phdr go on to the next object, and 1 ends the
  // walk.
  if (info->dlpi_name == nullptr || std::strcmp(info->dlpi_name, relocations->library) != 0) {
    return 0;
  }
  relocations->found = true;
  for (int header = 0; header < info->dlpi_phnum; ++header) {
    if (info->dlpi_phdr[header].p_type != PT_DYNAMIC) {
      continue;
    }
    const auto* entry =
        reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[header].p_vaddr);
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    ElfW(Addr) rela = 0, rel = 0, plt = 0;
    std::size_t rela_bytes = 0, rel_bytes = 0, plt_bytes = 0;
    ElfW(Sxword) plt_kind = DT_RELA;
    // The tags may come in any order, so the tables are read only after the whole section has been
    // seen.
    for (; entry->d_tag != DT_NULL; ++entry) {
      switch (entry->d_tag) {
        case DT_SYMTAB:
          symbols = dynamic_pointer<const ElfW(Sym)*>(info, entry->d_un.d_ptr);
          break;
        case DT_STRTAB:
          names = dynamic_pointer<const char*>(info, entry->d_un.d_ptr);
          break;
        case DT_RELA:
          rela = entry->d_un.d_ptr;
          break;
        case DT_RELASZ:
          rela_bytes = entry->d_un.d_val;
          break;
        case DT_REL:
          rel = entry->d_un.d_ptr;
          break;
        case DT_RELSZ:
          rel_bytes = entry->d_un.d_val;
          break;
        case DT_JMPREL:
          plt = entry->d_un.d_ptr;
          break;
        case DT_PLTRELSZ:
          plt_bytes = entry->d_un.d_val;
          break;
        case DT_PLTREL:
          plt_kind = static_cast<ElfW(Sxword)>(entry->d_un.d_val);
          break;
        default:
          break;
      }
    }
    // Without both tables no symbol has a name: the set stays empty though the library counts as
    // found.
    if (symbols == nullptr || names == nullptr) {
      return 1;
    }
    if (rela != 0) {
      note_symbols(dynamic_pointer<const ElfW(Rela)*>(info, rela), rela_bytes, symbols, names,
                   &relocations->symbols);
    }
    if (rel != 0) {
      note_symbols(dynamic_pointer<const ElfW(Rel)*>(info, rel), rel_bytes, symbols, names,
                   &relocations->symbols);
    }
    // The table of the PLT holds entries of one kind, which DT_PLTREL gives; the two kinds differ
    // in size.
    if (plt != 0 && plt_kind == DT_RELA) {
      note_symbols(dynamic_pointer<const ElfW(Rela)*>(info, plt), plt_bytes, symbols, names,
                   &relocations->symbols);
    } else if (plt != 0) {
      note_symbols(dynamic_pointer<const ElfW(Rel)*>(info, plt), plt_bytes, symbols, names,
                   &relocations->symbols);
    }
  }
  return 1;
}

// The base of the object that holds `address`, or nullptr.
const void* object_of(const void* address) {
  // A symbol that dlsym did not find gives nullptr here, which never equals the program's base.
  Dl_info info{};
  return address != nullptr && dladdr(address, &info) != 0 ? info.dli_fbase : nullptr;
}

std::string versions_tested() {
  std::string list;
  const std::span<const PapplVersion> versions = tested_pappl_versions();
  for (std::size_t index = 0; index < versions.size(); ++index) {
    if (index > 0) {
      // Three releases read "a, b and c", two "a and b".
      list += index + 1 == versions.size() ? " and " : ", ";
    }
    list += versions[index].text();
  }
  return list;
}

}  // namespace

std::optional<std::string> stand_in_refusal(std::span<const PapplFix> fixes,
                                            const PapplVersion& version,
                                            const std::string& library) {
  Relocations relocations{library.c_str(), {}};
  dl_iterate_phdr(note_relocations, &relocations);
  const std::string pappl = "PAPPL " + version.text() + " (" + library + ")";
  if (!relocations.found) {
    return pappl + " is not among the libraries of the process";
  }
  // This function is linked into the program, so its own address gives the program's base.
  const void* program = object_of(reinterpret_cast<const void*>(&stand_in_refusal));
  for (const PapplFix& fix : fixes) {
    // The release that mended the fault is skipped as well as later ones: with 1.4.0 there, 1.3.1
    // is still checked.
    if (fix.fixed_in && !(version < *fix.fixed_in)) {
      continue;
    }
    // Names are parted by single spaces; the last has none after it, which empties `rest` and ends
    // the loop.
    for (std::string_view rest = fix.stand_ins; !rest.empty();) {
      const std::size_t space = rest.find(' ');
      const std::string symbol(rest.substr(0, space));
      rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
      const std::string part = symbol + " of " + std::string(fix.part);
      if (object_of(dlsym(RTLD_DEFAULT, symbol.c_str())) != program) {
        return pappl + ": the program's " + part + " is not the definition that is bound";
      }
      if (dlsym(RTLD_NEXT, symbol.c_str()) == nullptr) {
        return pappl + " has no " + symbol + " for " + std::string(fix.part) + " to stand in for";
      }
      if (relocations.symbols.find(symbol) == relocations.symbols.end()) {
        return pappl + " does not call " + symbol +
               " through the dynamic linker, so the program's " + part + " would not be called";
      }
    }
  }
  return std::nullopt;
}

std::optional<std::string> pappl_refusal() {
  std::string library;
  std::string problem;
  const std::optional<PapplVersion> version = loaded_pappl_version(&library, &problem);
  if (!version) {
    return problem;
  }
  const std::span<const PapplVersion> tested = tested_pappl_versions();
  // Only an equal release passes, not one that lies between two tested ones.
  if (std::find(tested.begin(), tested.end(), *version) == tested.end()) {
    return "PAPPL " + version->text() + " (" + library +
           ") is not a release that the program's workarounds of PAPPL's faults were tested on (" +
           versions_tested() + ")";
  }
  if (std::optional<std::string> refusal = stand_in_refusal(pappl_fixes(), *version, library)) {
    return refusal;
  }
  // Reached only when nothing was refused, so a refused release is never noted.
  set_running_pappl(*version);
  return std::nullopt;
}

}  // namespace ppm2pcl::printer_app
