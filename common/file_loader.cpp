// common/file_loader.cpp: a window of file loads running ahead of the caller.
#include "common/file_loader.h"

#include <sched.h>

#include <exception>
#include <new>
#include <system_error>

namespace {

LoadedFile FailedLoad(std::string Reason, bool ResourceShortage) {
  LoadedFile File;
  File.Result.Reason = std::move(Reason);
  File.Result.ResourceShortage = ResourceShortage;
  return File;
}

// Whatever a load throws becomes that file's failure, on the thread that takes it.
LoadedFile LoadCatching(const LoadFunction& Load, const std::string& Path) {
  try {
    return Load(Path);
  } catch (const std::bad_alloc&) {
    return FailedLoad("out of memory", true);
  } catch (const std::system_error& Error) {
    return FailedLoad(Error.what(), true);
  } catch (const std::exception& Error) {
    return FailedLoad(Error.what(), false);
  } catch (...) {
    return FailedLoad("unknown failure", false);
  }
}

LoadedFile Collect(std::future<LoadedFile>& Loading) {
  try {
    return Loading.get();
  } catch (const std::exception& Error) {
    return FailedLoad(Error.what(), false);
  }
}

}  // namespace

LoadedFile LoadPartFile(const std::string& Path, const std::vector<KeepRule>* Keep, bool RecordPlaces) {
  LoadedFile File;
  File.Doc = std::make_unique<pugi::xml_document>();
  File.Result = LoadXMLFile(Path, *File.Doc, Keep, RecordPlaces ? &File.Places : nullptr);
  if (!File.Result) File.Doc.reset();
  return File;
}

FileLoader::FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers)
    : Paths_(Paths), Load_(std::move(Load)), Workers_(Workers) {
  StartAhead();
}

FileLoader::~FileLoader() { WaitForAll(); }

// Keeps Workers_ loads running or done ahead of the caller.
void FileLoader::StartAhead() {
  while (Ahead_.size() < Workers_ && NextToStart_ < Paths_.size()) {
    const std::string& Path = Paths_[NextToStart_];
    try {
      Ahead_.push_back(std::async(std::launch::async, [this, &Path] { return LoadCatching(Load_, Path); }));
    } catch (const std::system_error&) {
      Workers_ = static_cast<unsigned>(Ahead_.size());  // no thread to be had: go on with fewer
      return;
    }
    ++NextToStart_;
  }
}

void FileLoader::WaitForAll() {
  for (std::future<LoadedFile>& Loading : Ahead_) Loading.wait();
}

LoadedFile FileLoader::Take() {
  const std::string& Path = Paths_[NextToTake_++];
  LoadedFile File;
  if (Ahead_.empty()) {
    ++NextToStart_;
    File = LoadCatching(Load_, Path);
  } else {
    File = Collect(Ahead_.front());
    Ahead_.pop_front();
  }
  if (File.Result.ResourceShortage) {
    // The loads ahead may hold the descriptors or memory it lacked.
    WaitForAll();
    File = LoadCatching(Load_, Path);
  }
  StartAhead();
  return File;
}

unsigned DefaultLoaderThreads() {
  cpu_set_t Cores;
  if (sched_getaffinity(0, sizeof Cores, &Cores) != 0) return 0;
  const int Count = CPU_COUNT(&Cores);
  return Count > 1 ? static_cast<unsigned>(Count) : 0;
}
