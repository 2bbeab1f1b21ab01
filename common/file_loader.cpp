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
    : Paths_(Paths),
      Load_(std::move(Load)),
      Ahead_(2 * size_t{Workers} + 4),
      Budget_(Budget),
      Files_(Paths.size()),
      Charged_(Paths.size()) {
  // Room for every file made now, so that handing one over takes no memory.
  Remaining_.reserve(Paths.size());
  Ready_.reserve(Paths.size());
  Sizes_.reserve(Paths.size());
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

// The bytes a file of Size bytes is expected to take while it loads: its
// size times the most any file of the run took per byte at its height, or,
// before one has loaded, per byte of the densest markup (a short element a
// line).
uint64_t FileLoader::Expected(uint64_t Size) const {
  constexpr uint64_t DensestBytesPerByte = 16;
  const double PerByte = MostPerByte_ > 0 ? MostPerByte_ : DensestBytesPerByte;
  return static_cast<uint64_t>(static_cast<double>(Size) * PerByte);
}

// Whether the size of the next file to start is known. When it is not, one
// thread looks up the sizes of the next few outside the lock while any other
// waits for them; false says that the lock was let go meanwhile, so that the
// caller looks at everything again.
bool FileLoader::NextSizeKnown(std::unique_lock<std::mutex>& Lock) {
  if (NextToStart_ >= Files_.size() || NextToStart_ < Sizes_.size()) return true;
  if (LookingUpSizes_) {
    WindowMoved_.wait(Lock);
    return false;
  }
  constexpr size_t SizesAtOnce = 16;
  const size_t First = Sizes_.size();
  const size_t End = std::min(Files_.size(), First + SizesAtOnce);
  LookingUpSizes_ = true;
  Lock.unlock();
  uint64_t Found[SizesAtOnce];
  for (size_t Index = First; Index < End; ++Index) {
    platform::FileStatus Status;
    platform::SystemError Ignored;  // the load itself says why the file cannot be had
    Found[Index - First] = platform::StatusOf(Paths_[Index], Status, Ignored) ? Status.Size : 0;
  }
  Lock.lock();
  Sizes_.insert(Sizes_.end(), Found, Found + (End - First));
  LookingUpSizes_ = false;
  WindowMoved_.notify_all();
  return false;
}

// Whether the next file, whose size is known, may start: the window has room,
// and what it is expected to take fits the budget beside what the run holds,
// or the run holds nothing (a file larger than the budget loads alone).
bool FileLoader::NextFits() const {
  if (Closing_ || Paused_ || NextToStart_ >= Files_.size() || NextToStart_ >= Taken_ + Ahead_) return false;
  return BytesHeld_ == 0 || BytesHeld_ + Expected(Sizes_[NextToStart_]) <= Budget_;
}

// Claims the next file, charging the budget what it is expected to take.
size_t FileLoader::Claim() {
  const size_t Index = NextToStart_++;
  Charged_[Index] = Expected(Sizes_[Index]);
  BytesHeld_ += Charged_[Index];
  ++Loading_;
  return Index;
}

// Claims the next file to load once the window and the budget have room for
// it; false when the loader closes or every file has been started. Files are
// claimed in order, so a large file never waits for ever while smaller ones
// slip past it. A worker waits to be woken when a file is taken, or, held
// back by the budget, when what the run holds shrinks.
bool FileLoader::NextToLoad(size_t& Index) {
  std::unique_lock<std::mutex> Lock(Mutex_);
  for (;;) {
    if (Closing_ || NextToStart_ >= Files_.size()) return false;
    if (!NextSizeKnown(Lock)) continue;
    if (NextFits()) break;
    // Held back by the budget rather than the window: woken when it moves.
    const bool ForBudget = !Paused_ && NextToStart_ < Taken_ + Ahead_;
    BudgetWaiters_ += ForBudget;
    WindowMoved_.wait(Lock);
    BudgetWaiters_ -= ForBudget;
  }
  Index = Claim();
  return true;
}

// Whether a worker waits for what is held to shrink, and is to be woken when
// it does. Called with the lock held.
bool FileLoader::BudgetHoldsAnyBack() const { return BudgetWaiters_ > 0; }

// Loads the file claimed as Index, and measures what it holds: the document
// memory the load added on this thread (the document, or what was built of
// it before the document was freed) and the record of where its elements
// began; and what it took at its height.
LoadedFile FileLoader::LoadMeasured(size_t Index, LoadMeasure& Measure) {
  const int64_t Before = DocumentBytesOfThread();
  MarkDocumentPeakOfThread();
  LoadedFile File = LoadCatching(Load_, Paths_[Index]);
  const uint64_t Places = File.Places.MemoryBytes();
  Measure.Held = static_cast<uint64_t>(std::max<int64_t>(DocumentBytesOfThread() - Before, 0)) + Places;
  Measure.Peak = static_cast<uint64_t>(std::max<int64_t>(DocumentPeakOfThread() - Before, 0)) + Places;
  return File;
}

// Hands the loaded file over to the window, charged what it holds, and
// learns from it what a byte of the run's files takes at the height of its
// load. Called with the lock held.
void FileLoader::Ready(size_t Index, LoadedFile File, const LoadMeasure& Measure) {
  Files_[Index] = std::move(File);
  Ready_.push_back(Index);
  --Loading_;
  BytesHeld_ = BytesHeld_ - Charged_[Index] + Measure.Held;
  Charged_[Index] = Measure.Held;
  if (Sizes_[Index] > 0) {
    MostPerByte_ = std::max(MostPerByte_, static_cast<double>(Measure.Peak) / static_cast<double>(Sizes_[Index]));
  }
}

void FileLoader::Work() {
  for (size_t Index; NextToLoad(Index);) {
    LoadMeasure Measure;
    LoadedFile File = LoadMeasured(Index, Measure);
    bool HeldBack;
    {
      const std::lock_guard<std::mutex> Lock(Mutex_);
      Ready(Index, std::move(File), Measure);
      HeldBack = BudgetHoldsAnyBack();
    }
    FileLoaded_.notify_one();
    // What the file holds may be less than it was expected to take.
    if (HeldBack) WindowMoved_.notify_all();
  }
}

// The earliest loaded file, once there is one. Rather than wait while every
// worker is busy, the caller loads the next file itself when the window has
// room; an idle worker is left to start it, so that the caller is not the
// one held up by a slow file while others are ready.
TakenFile FileLoader::TakeLoaded() {
  std::unique_lock<std::mutex> Lock(Mutex_);
  while (Ready_.empty()) {
    if (Loading_ >= Workers_.size() && !NextSizeKnown(Lock)) continue;
    if (Loading_ < Workers_.size() || !NextFits()) {
      FileLoaded_.wait(Lock);
      continue;
    }
    const size_t Index = Claim();
    Lock.unlock();
    LoadMeasure Measure;
    LoadedFile File = LoadMeasured(Index, Measure);
    Lock.lock();
    Ready(Index, std::move(File), Measure);
  }
  const auto Earliest = std::min_element(Ready_.begin(), Ready_.end());
  TakenFile Taken;
  Taken.Index = *Earliest;
  Taken.File = std::move(Files_[Taken.Index]);
  Ready_.erase(Earliest);
  // The caller holds it until it asks for the next.
  CallerHolds_ = Charged_[Taken.Index];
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
    BytesHeld_ -= Charged_[Index];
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
  bool HeldBack;
  {
    // What the caller took last it is done with now.
    const std::lock_guard<std::mutex> Lock(Mutex_);
    BytesHeld_ -= CallerHolds_;
    CallerHolds_ = 0;
    HeldBack = BudgetHoldsAnyBack();
  }
  if (HeldBack) WindowMoved_.notify_all();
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

LoadResult LoadInputFile(const std::string& Path, pugi::xml_document& Doc, ElementPlaces* Places,
                         const std::vector<KeepRule>* Keep) {
  const auto Load = [&] { return LoadXMLFile(Path, Doc, Keep, Places); };
  return RetryWhenShort(Load(), Load, [](const LoadResult& Result) { return Result.IsResourceShortage(); },
                        {ReleaseFreeMemory});
}
