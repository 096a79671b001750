/*
 * Lists the DT_NEEDED names of a 64-bit ELF file by parsing the file itself, without loading it.
 * It checks the header, then walks the program headers to collect the loadable segments and the
 * dynamic segment. It reads the dynamic entries for the name offsets and the string table's
 * address and size, maps that address to a file offset through a loadable segment, and copies the
 * names out of the table. Every failed read or check returns early with an empty list.
 */
#include "engine/av/elf_needed.h"

#include <elf.h>
#include <fstream>

namespace vantiq::engine {

namespace {

// Seeks to an absolute offset and reads sizeof(T) raw bytes into out; the result is false when the
// stream cannot supply them all.
template <typename T> bool ReadAt(std::ifstream& in, std::uint64_t offset, T& out) {
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(reinterpret_cast<char*>(&out), sizeof(T));
    return static_cast<bool>(in);
}

} // namespace

std::vector<std::string> ElfNeededLibraries(const std::string& path) {
    std::vector<std::string> needed;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh{};
    if (!in || !ReadAt(in, 0, eh))
        return needed;
    // Only the 64-bit layout is parsed, and only when the header's entry size matches Elf64_Phdr,
    // because each entry below is read as one whole struct.
    if (std::string(reinterpret_cast<char*>(eh.e_ident), SELFMAG) != ELFMAG ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_phentsize != sizeof(Elf64_Phdr))
        return needed;

    std::vector<Elf64_Phdr> loads;
    Elf64_Phdr dynamic{};
    bool haveDynamic = false;
    for (unsigned i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        // Entry i sits at e_phoff + i × 56 (the size of Elf64_Phdr), so entry 2 of a table at 64
        // is read at 176.
        if (!ReadAt(in, eh.e_phoff + std::uint64_t{i} * sizeof(Elf64_Phdr), ph))
            return needed;
        if (ph.p_type == PT_LOAD)
            loads.push_back(ph);
        else if (ph.p_type == PT_DYNAMIC) {
            // When there are several PT_DYNAMIC headers, the last one wins.
            dynamic = ph;
            haveDynamic = true;
        }
    }
    if (!haveDynamic)
        return needed;

    std::vector<std::uint64_t> nameOffsets;
    std::uint64_t strtabAddr = 0, strtabSize = 0;
    // Only entries lying wholly inside the segment's file bytes are read, and a DT_NULL entry ends
    // the array early.
    for (std::uint64_t off = 0; off + sizeof(Elf64_Dyn) <= dynamic.p_filesz;
         off += sizeof(Elf64_Dyn)) {
        Elf64_Dyn d{};
        if (!ReadAt(in, dynamic.p_offset + off, d) || d.d_tag == DT_NULL)
            break;
        if (d.d_tag == DT_NEEDED)
            nameOffsets.push_back(d.d_un.d_val);
        else if (d.d_tag == DT_STRTAB)
            strtabAddr = d.d_un.d_ptr;
        else if (d.d_tag == DT_STRSZ)
            strtabSize = d.d_un.d_val;
    }
    // The string table is given by its address in memory: find the segment holding it.
    std::uint64_t strtabOffset = 0;
    bool mapped = false;
    for (const auto& ph : loads) {
        // Only the file-backed part of a segment counts. For example, an address of 0x1500 in a
        // segment with vaddr 0x1000 and offset 0x800 maps to file offset 0xD00.
        if (strtabAddr >= ph.p_vaddr && strtabAddr < ph.p_vaddr + ph.p_filesz) {
            strtabOffset = ph.p_offset + (strtabAddr - ph.p_vaddr);
            mapped = true;
            break;
        }
    }
    // The table is read only when its size is between 1 byte and 64 MiB (67108864 bytes).
    if (!mapped || strtabSize == 0 || strtabSize > (64u << 20))
        return needed;
    std::string table(strtabSize, '\0');
    in.seekg(static_cast<std::streamoff>(strtabOffset));
    in.read(table.data(), static_cast<std::streamsize>(strtabSize));
    if (!in)
        return needed;
    for (auto nameOffset : nameOffsets) {
        // Offsets past the table are skipped. Reading through c_str() guarantees a terminator
        // after the last byte, so an unterminated name stops at the table's end.
        if (nameOffset >= table.size())
            continue;
        needed.emplace_back(table.c_str() + nameOffset);
    }
    return needed;
}

} // namespace vantiq::engine
