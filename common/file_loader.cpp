// common/file_loader.cpp: worker threads that load files ahead of the caller, in order.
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

}  // namespace

LoadedFile LoadPartFile(const std::string& Path, const std::vector<KeepRule>* Keep, bool RecordPlaces) {
  LoadedFile File;
  File.Doc = std::make_unique<pugi::xml_document>();
  File.Result = LoadXMLFile(Path, *File.Doc, Keep, RecordPlaces ? &File.Places : nullptr);
  if (!File.Result) File.Doc.reset();
  return File;
}

FileLoader::FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers)
    : Paths_(Paths), Load_(std::move(Load)), Ahead_(Workers > 0 ? 2 * size_t{Workers} - 1 : 0), Files_(Paths.size()) {
  for (unsigned Worker = 0; Worker < Workers && Worker < Paths_.size(); ++Worker) {
    try {
      Workers_.push_back(std::async(std::launch::async, [this] { Work(); }));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the workers that started, or Take, load the rest
    }
  }
}

FileLoader::~FileLoader() {
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Closing_ = true;
  }
  WindowMoved_.notify_all();
  for (std::future<void>& Worker : Workers_) Worker.wait();
}

// Claims the next file to load once it lies in the window; false when the
// loader closes or every file has been started.
bool FileLoader::NextToLoad(size_t& Index) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  WindowMoved_.wait(Lock, [this] { return Closing_ || (!Paused_ && NextToStart_ < NextToTake_ + Ahead_); });
  if (Closing_ || NextToStart_ >= Files_.size()) return false;
  Index = NextToStart_++;
  return true;
}

void FileLoader::Work() {
  for (size_t Index; NextToLoad(Index);) Files_[Index].Done.set_value(LoadCatching(Load_, Paths_[Index]));
}

// Stops workers from starting loads until the file being taken is handed
// over, then waits for the loads they started past it.
void FileLoader::WaitForLoadsAhead() {
  size_t End;
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Paused_ = true;
    End = NextToStart_;
  }
  for (size_t Index = NextToTake_ + 1; Index < End; ++Index) Files_[Index].Loaded.wait();
}

LoadedFile FileLoader::Take() {
  const size_t Index = NextToTake_;
  Handover& File = Files_[Index];
  LoadedFile Taken = Workers_.empty() ? LoadCatching(Load_, Paths_[Index]) : File.Loaded.get();
  if (Taken.Result.ResourceShortage) {
    // The loads ahead may hold the descriptors or memory it lacked.
    WaitForLoadsAhead();
    Taken = LoadCatching(Load_, Paths_[Index]);
  }
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    ++NextToTake_;
    Paused_ = false;
  }
  WindowMoved_.notify_all();
  return Taken;
}

unsigned DefaultLoaderThreads() {
  cpu_set_t Cores;
  if (sched_getaffinity(0, sizeof Cores, &Cores) != 0) return 0;
  const int Count = CPU_COUNT(&Cores);
  return Count > 1 ? static_cast<unsigned>(Count) : 0;
}
