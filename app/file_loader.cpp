// app/file_loader.cpp: a bounded pipeline of file loads.
#include "app/file_loader.h"

namespace {

// The caller holds one document; the workers may hold this many more.
constexpr size_t AheadLimit = 2;

}  // namespace

// Paths and Keep are held, not copied, so both must outlive the loader.
FileLoader::FileLoader(const std::vector<std::string>& Paths, const std::vector<KeepRule>* Keep, unsigned Workers)
    : Paths_(Paths), Keep_(Keep), Files_(Paths.size()) {
  for (unsigned i = 0; i < Workers; ++i) Workers_.emplace_back(&FileLoader::Work, this);
}

FileLoader::~FileLoader() {
  {
    std::lock_guard<std::mutex> Lock(Mutex_);
    Stopping_ = true;
  }
  Changed_.notify_all();
  for (std::thread& Worker : Workers_) Worker.join();
}

std::unique_ptr<pugi::xml_document> FileLoader::Load(size_t Index) const {
  auto Doc = std::make_unique<pugi::xml_document>();
  if (!LoadXMLFile(Paths_[Index], *Doc, Keep_)) Doc.reset();
  return Doc;
}

void FileLoader::Work() {
  std::unique_lock<std::mutex> Lock(Mutex_);
  for (;;) {
    // With AheadLimit 2, files 0 and 1 may load at first, and file 2 only once Take(0) has raised
    // Taken_ to 1.
    Changed_.wait(Lock, [this] {
      return Stopping_ || NextToLoad_ == Paths_.size() || NextToLoad_ < Taken_ + AheadLimit;
    });
    if (Stopping_ || NextToLoad_ == Paths_.size()) return;
    const size_t Index = NextToLoad_++;
    Lock.unlock();
    std::unique_ptr<pugi::xml_document> Doc = Load(Index);
    Lock.lock();
    Files_[Index].Doc = std::move(Doc);
    Files_[Index].Done = true;
    // Workers and Take wait on this one variable for different conditions, so waking a single
    // thread could wake the wrong one.
    Changed_.notify_all();
  }
}

std::unique_ptr<pugi::xml_document> FileLoader::Take(size_t Index) {
  if (Workers_.empty()) return Load(Index);
  std::unique_lock<std::mutex> Lock(Mutex_);
  // Done is awaited rather than Doc, which stays null after a failed load. Asking for file 2 first
  // would block forever, as the workers stop after file 1 until something is taken.
  Changed_.wait(Lock, [this, Index] { return Files_[Index].Done; });
  Taken_ = Index + 1;
  Changed_.notify_all();
  return std::move(Files_[Index].Doc);
}

// hardware_concurrency may return 0 when the count is unknown; that also gives no workers.
unsigned DefaultLoaderThreads() { return std::thread::hardware_concurrency() > 1 ? 2 : 0; }
