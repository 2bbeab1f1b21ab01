// import/pack.cpp: a zip archive in memory, opened with libzip's consistency checks; its index
// loaded as every input is.
#include "import/pack.h"

#include "xml/load.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

struct ZipCloser {
  void operator()(zip_t* Archive) const { zip_discard(Archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipCloser>;

// libzip's reason for Error, and Error freed.
std::string ReasonOf(zip_error_t& Error) {
  std::string Reason = zip_error_strerror(&Error);
  zip_error_fini(&Error);
  return Reason;
}

// The archive over Bytes, which must outlive it; null, with Problem, when it is no zip archive
// or fails libzip's consistency checks.
ZipArchive OpenArchive(const std::string& Bytes, std::string& Problem) {
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(Bytes.data(), Bytes.size(), 0, &Error);
  if (!Source) {
    Problem = "cannot be read: " + ReasonOf(Error);
    return nullptr;
  }
  zip_t* Archive = zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error);
  if (!Archive) {
    zip_source_free(Source);
    Problem = "not a zip archive, or a damaged one: " + ReasonOf(Error);
    return nullptr;
  }
  zip_error_fini(&Error);
  return ZipArchive(Archive);
}

// The member Index read whole, when its uncompressed size is at most Largest; its Problem otherwise.
PackMember ReadMember(zip_t* Archive, zip_uint64_t Index, const char* Name, uint64_t Largest) {
  PackMember Member;
  Member.Name = Name;
  zip_stat_t Status;
  zip_stat_init(&Status);
  if (zip_stat_index(Archive, Index, 0, &Status) != 0 || !(Status.valid & ZIP_STAT_SIZE)) {
    Member.Problem = std::string("cannot be read: ") + zip_strerror(Archive);
    return Member;
  }
  if (Status.size > Largest) {
    Member.Problem = "holds " + std::to_string(Status.size) +
                     " bytes uncompressed, more than the run's memory budget of " + std::to_string(Largest);
    return Member;
  }
  zip_file_t* File = zip_fopen_index(Archive, Index, 0);
  if (!File) {
    Member.Problem = std::string("cannot be read: ") + zip_strerror(Archive);
    return Member;
  }
  Member.Bytes.resize(static_cast<size_t>(Status.size));
  const zip_int64_t Read = zip_fread(File, Member.Bytes.data(), Status.size);
  if (Read < 0 || static_cast<zip_uint64_t>(Read) != Status.size) {
    Member.Problem = std::string("cannot be read: ") + zip_file_strerror(File);
    Member.Bytes.clear();
  }
  zip_fclose(File);
  return Member;
}

bool EndsWith(const char* Name, const char* Ending) {
  const size_t Length = std::strlen(Name), EndingLength = std::strlen(Ending);
  return Length > EndingLength && std::strcmp(Name + Length - EndingLength, Ending) == 0;
}

// An index at the archive's top, and an ATDF file directly in its atdf/ folder.
bool IsIndex(const char* Name) { return !std::strchr(Name, '/') && EndsWith(Name, ".pdsc"); }
bool IsAtdfMember(const char* Name) {
  return std::strncmp(Name, "atdf/", 5) == 0 && !std::strchr(Name + 5, '/') && EndsWith(Name, ".atdf");
}

// The vendor, name and newest version the index Bytes gives; false, with Problem, when it
// does not load or lacks one.
bool ReadIndex(const PackMember& Index, PackInfo& Info, std::string& Problem) {
  pugi::xml_document Document;
  const LoadResult Loaded = LoadXMLString(Index.Bytes, Document);
  if (!Loaded) {
    Problem = "its index " + Index.Name + " does not load: " + Loaded.Reason;
    return false;
  }
  const pugi::xml_node Package = Document.child("package");
  Info.Vendor = Package.child("vendor").text().get();
  Info.Name = Package.child("name").text().get();
  Info.Version = Package.child("releases").child("release").attribute("version").value();
  if (Info.Vendor.empty() || Info.Name.empty() || Info.Version.empty()) {
    Problem = "its index " + Index.Name + " does not give the pack's vendor, name and release version";
    return false;
  }
  return true;
}

}  // namespace

bool ReadPack(const std::string& Archive, uint64_t Largest, const MemberVisit& Visit, std::string& Problem) {
  const ZipArchive Zip = OpenArchive(Archive, Problem);
  if (!Zip) return false;
  PackInfo Info;
  bool Indexed = false;
  std::vector<std::pair<std::string, zip_uint64_t>> AtdfFiles;
  const zip_int64_t Count = zip_get_num_entries(Zip.get(), 0);
  for (zip_uint64_t Index = 0; Count > 0 && Index < static_cast<zip_uint64_t>(Count); ++Index) {
    const char* Name = zip_get_name(Zip.get(), Index, 0);
    if (!Name) continue;
    if (IsIndex(Name) && !Indexed) {
      const PackMember Read = ReadMember(Zip.get(), Index, Name, Largest);
      if (!Read.Problem.empty()) {
        Problem = "its index " + Read.Name + " " + Read.Problem;
        return false;
      }
      if (!ReadIndex(Read, Info, Problem)) return false;
      Indexed = true;
    } else if (IsAtdfMember(Name)) {
      AtdfFiles.emplace_back(Name, Index);
    }
  }
  if (!Indexed) {
    Problem = "no .pdsc index at the top of the archive: not a device pack";
    return false;
  }
  std::sort(AtdfFiles.begin(), AtdfFiles.end());
  for (const auto& [Name, Index] : AtdfFiles) Visit(Info, ReadMember(Zip.get(), Index, Name.c_str(), Largest));
  return true;
}
