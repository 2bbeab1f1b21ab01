// common/file_loader.cpp: worker threads that load files ahead of the caller.
#include "common/file_loader.h"

#include "common/retry.h"
#include "platform/file.h"
#include "platform/process.h"
#include "xml/memory.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <system_error>

namespace {

LoadedFile Failed(LoadResult Result) {
  LoadedFile File;
  File.Result = std::move(Result);
  return File;
}

// Whatever a load throws, described.
LoadedFile LoadDescribingFailures(const LoadFunction& Load, const std::string& Path) {
  try {
    return Load(Path);
  } catch (const std::bad_alloc&) {
    return Failed(FailedLoad(LoadFault::OutOfMemory));
  } catch (const std::system_error& Error) {
    return Failed(FailedLoad(LoadFault::System, "", platform::SystemError{Error.code().value()}));
  } catch (const std::exception& Error) {
    return Failed(FailedLoad(LoadFault::Unexpected, Error.what()));
  } catch (...) {
    return Failed(FailedLoad(LoadFault::Unexpected, "unknown failure"));
  }
}

// Whatever a load throws becomes that file's failure, on the thread that
// takes it: a loader hands over every file it claimed, and the taker waits for
// it. Even describing a failure can run out of memory; the file then fails for
// want of memory, which takes none to say.
LoadedFile LoadCatching(const LoadFunction& Load, const std::string& Path) {
  try {
    return LoadDescribingFailures(Load, Path);
  } catch (...) {
    return Failed(FailedLoad(LoadFault::OutOfMemory));
  }
}

}  // namespace

LoadedFile LoadPartFile(const std::string& Path, const std::vector<KeepRule>* Keep, bool RecordPlaces,
                        unsigned MaxDepth) {
  LoadedFile File;
  File.Doc = std::make_unique<pugi::xml_document>();
  File.Result = LoadXMLFile(Path, *File.Doc, Keep, RecordPlaces ? &File.Places : nullptr, MaxDepth);
  if (!File.Result) File.Doc.reset();
  return File;
}

uint64_t DefaultLoadingBudget() { return std::min<uint64_t>(LargestXMLFile(), uint64_t{64} << 20); }

FileLoader::FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers, uint64_t Budget)
    : Paths_(Paths), Load_(std::move(Load)), Ahead_(2 * size_t{Workers} + 4), Budget_(Budget), Files_(Paths.size()) {
  // Room for every file made now, so that handing one over takes no memory.
  Remaining_.reserve(Paths.size());
  Ready_.reserve(Paths.size());
  for (unsigned Worker = 0; Worker < Workers && Worker < Paths_.size(); ++Worker) {
    try {
      Workers_.push_back(std::async(std::launch::async, [this] { Work(); }));
    } catch (const std::system_error&) {
      break;  // no thread to be had: the workers that started, or Take, load the rest
    }
  }
  if (Workers_.empty()) {
    for (size_t Index = Paths_.size(); Index-- > 0;) Remaining_.push_back(Index);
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

// Claims the next file to load once the window has room for it; false when
// the loader closes or every file has been started.
bool FileLoader::NextToLoad(size_t& Index) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  WindowMoved_.wait(Lock, [this] {
    return Closing_ || NextToStart_ >= Files_.size() || (!Paused_ && NextToStart_ < Taken_ + Ahead_);
  });
  if (Closing_ || NextToStart_ >= Files_.size()) return false;
  Index = NextToStart_++;
  ++Loading_;
  return true;
}

void FileLoader::Loaded(size_t Index, LoadedFile File) {
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Files_[Index] = std::move(File);
    Ready_.push_back(Index);
    --Loading_;
  }
  FileLoaded_.notify_one();
}

// Loads the file claimed as Index once it is its turn and its bytes fit
// beside those of the files loading, or no other file is loading. Files are
// claimed in order, so taking turns keeps a large file from waiting for ever
// while smaller ones slip past it.
LoadedFile FileLoader::LoadWithinBudget(size_t Index) {
  platform::FileStatus Status;
  platform::SystemError Ignored;  // the load itself says why the file cannot be had
  const uint64_t Size = platform::StatusOf(Paths_[Index], Status, Ignored) ? Status.Size : 0;
  {
    std::unique_lock<std::mutex> Lock(Mutex_);
    BudgetMoved_.wait(Lock, [this, Index, Size] {
      return NextToBudget_ == Index && (BytesLoading_ == 0 || BytesLoading_ + Size <= Budget_);
    });
    ++NextToBudget_;
    BytesLoading_ += Size;
  }
  BudgetMoved_.notify_all();
  LoadedFile File = LoadCatching(Load_, Paths_[Index]);
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    BytesLoading_ -= Size;
  }
  BudgetMoved_.notify_all();
  return File;
}

void FileLoader::Work() {
  for (size_t Index; NextToLoad(Index);) Loaded(Index, LoadWithinBudget(Index));
}

// The earliest loaded file, once there is one. Rather than wait while every
// worker is busy, the caller loads the next file itself when the window has
// room; an idle worker is left to start it, so that the caller is not the
// one held up by a slow file while others are ready.
TakenFile FileLoader::TakeLoaded() {
  std::unique_lock<std::mutex> Lock(Mutex_);
  while (Ready_.empty()) {
    if (Loading_ < Workers_.size() || NextToStart_ >= Files_.size() || NextToStart_ >= Taken_ + Ahead_) {
      FileLoaded_.wait(Lock);
      continue;
    }
    const size_t Index = NextToStart_++;
    ++Loading_;
    Lock.unlock();
    LoadedFile File = LoadWithinBudget(Index);
    Lock.lock();
    Files_[Index] = std::move(File);
    Ready_.push_back(Index);
    --Loading_;
  }
  const auto Earliest = std::min_element(Ready_.begin(), Ready_.end());
  TakenFile Taken;
  Taken.Index = *Earliest;
  Taken.File = std::move(Files_[Taken.Index]);
  Ready_.erase(Earliest);
  return Taken;
}

// Stops workers from starting loads until the file being taken is handed
// over, then waits for the loads they started to end.
void FileLoader::WaitForLoadsUnderWay() {
  std::unique_lock<std::mutex> Lock(Mutex_);
  Paused_ = true;
  FileLoaded_.wait(Lock, [this] { return Loading_ == 0; });
}

// The loader threads are stopped once their loads end, and the documents
// they loaded ahead are freed: their memory, and that of the threads
// themselves, may be what a file that runs short lacks. Those files, and the
// ones not yet started, are loaded again by Take, one at a time.
void FileLoader::StopWorkers() {
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    Closing_ = true;
  }
  WindowMoved_.notify_all();
  for (std::future<void>& Worker : Workers_) Worker.wait();
  Workers_.clear();
  for (size_t Index = Files_.size(); Index-- > NextToStart_;) Remaining_.push_back(Index);
  for (size_t Index : Ready_) {
    Files_[Index] = LoadedFile();
    Remaining_.push_back(Index);
  }
  Ready_.clear();
  std::sort(Remaining_.begin(), Remaining_.end(), std::greater<size_t>());
  ReleaseFreeMemory();
}

// Without workers, the earliest file not yet taken, loaded here.
TakenFile FileLoader::LoadNext() {
  TakenFile Taken;
  Taken.Index = Remaining_.back();
  Remaining_.pop_back();
  Taken.File = LoadCatching(Load_, Paths_[Taken.Index]);
  return Taken;
}

TakenFile FileLoader::Take() {
  TakenFile Taken = Workers_.empty() ? LoadNext() : TakeLoaded();
  if (Taken.File.Result.IsResourceShortage()) {
    // The loads under way may hold the descriptors or memory it lacked, and
    // then the workers and what they loaded ahead.
    std::vector<FreeingStep> Freeing = {[this] {
      WaitForLoadsUnderWay();
      ReleaseFreeMemory();
    }};
    if (!Workers_.empty()) Freeing.push_back([this] { StopWorkers(); });
    const std::string& Path = Paths_[Taken.Index];
    Taken.File = RetryWhenShort(
        std::move(Taken.File), [this, &Path] { return LoadCatching(Load_, Path); },
        [](const LoadedFile& File) { return File.Result.IsResourceShortage(); }, Freeing);
  }
  bool WasPaused;
  {
    const std::lock_guard<std::mutex> Lock(Mutex_);
    ++Taken_;
    WasPaused = Paused_;
    Paused_ = false;
  }
  // The window moved by one file, so one more load may start: one worker is
  // woken, not every idle one for each file taken, which on many cores cost
  // the taker more than its own work. After a pause any number may start.
  if (WasPaused) {
    WindowMoved_.notify_all();
  } else {
    WindowMoved_.notify_one();
  }
  return Taken;
}

unsigned DefaultLoaderThreads() {
  const unsigned Cores = platform::UsableCores();
  return Cores > 1 ? Cores - 1 : 0;
}

LoadResult LoadInputFile(const std::string& Path, pugi::xml_document& Doc, ElementPlaces* Places) {
  const auto Load = [&] { return LoadXMLFile(Path, Doc, nullptr, Places); };
  return RetryWhenShort(Load(), Load, [](const LoadResult& Result) { return Result.IsResourceShortage(); },
                        {ReleaseFreeMemory});
}
