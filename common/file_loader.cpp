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
    : Paths_(Paths),
      Load_(std::move(Load)),
      Stride_(Workers),
      Ahead_(Workers > 0 ? 2 * size_t{Workers} - 1 : 0),
      Files_(Paths.size()),
      ByWorker_(Workers, false) {
  for (size_t Worker = 0; Worker < Stride_ && Worker < Paths_.size(); ++Worker) {
    try {
      Workers_.push_back(std::async(std::launch::async, [this, Worker] { Work(Worker); }));
      ByWorker_[Worker] = true;
    } catch (const std::system_error&) {
      break;  // no thread to be had: Take loads the rest of the workers' files
    }
  }
  for (size_t Index = 0; Index < Ahead_; ++Index) Release(Index);
}

FileLoader::~FileLoader() {
  for (Handover& File : Files_) {
    if (!File.Started) File.Go.set_value(false);
  }
  for (std::future<void>& Worker : Workers_) Worker.wait();
}

void FileLoader::Work(size_t First) {
  for (size_t Index = First; Index < Files_.size(); Index += Stride_) {
    if (!Files_[Index].GoGiven.get()) return;
    Files_[Index].Done.set_value(LoadCatching(Load_, Paths_[Index]));
  }
}

// Lets the worker of file Index load it; a file whose worker did not start waits for Take.
void FileLoader::Release(size_t Index) {
  if (Index >= Files_.size() || !ByWorker_[Index % Stride_]) return;
  Files_[Index].Started = true;
  Files_[Index].Go.set_value(true);
}

void FileLoader::WaitForLoadsAhead() {
  for (size_t Index = NextToTake_; Index < Files_.size() && Index < NextToTake_ + Ahead_; ++Index) {
    if (Files_[Index].Started) Files_[Index].Loaded.wait();
  }
}

LoadedFile FileLoader::Take() {
  const size_t Index = NextToTake_++;
  Handover& File = Files_[Index];
  LoadedFile Taken = File.Started ? File.Loaded.get() : LoadCatching(Load_, Paths_[Index]);
  if (Taken.Result.ResourceShortage) {
    // The loads ahead may hold the descriptors or memory it lacked.
    WaitForLoadsAhead();
    Taken = LoadCatching(Load_, Paths_[Index]);
  }
  if (Ahead_ > 0) Release(Index + Ahead_);
  return Taken;
}

unsigned DefaultLoaderThreads() {
  cpu_set_t Cores;
  if (sched_getaffinity(0, sizeof Cores, &Cores) != 0) return 0;
  const int Count = CPU_COUNT(&Cores);
  return Count > 1 ? static_cast<unsigned>(Count) : 0;
}
