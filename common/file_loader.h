// common/file_loader.h: the part description files, loaded ahead of the run on worker threads.
#pragma once

#include "extract/logging.h"
#include "xml/load.h"

#include <pugixml.hpp>

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// What a load function made of a loaded file on the thread that loaded it,
/// so that the document is freed where it was made; the program whose load
/// function made it knows what it is.
struct MadeFromFile {
  virtual ~MadeFromFile() = default;
};

/// One file as the loader hands it over: Doc is null when Result says it did
/// not load, or when what the load function made of it is in Made;
/// Places says where its elements began when the load recorded it.
struct LoadedFile {
  std::unique_ptr<pugi::xml_document> Doc;
  LoadResult Result;
  ElementPlaces Places;
  std::unique_ptr<MadeFromFile> Made;
};

/// How one file is loaded; LoadPartFile unless a test puts something else in.
using LoadFunction = std::function<LoadedFile(const std::string& Path)>;

/// Loads Path into a new document, with only what Keep names when it is set,
/// recording where elements began with RecordPlaces, refusing elements nested
/// deeper than MaxDepth.
LoadedFile LoadPartFile(const std::string& Path, const std::vector<KeepRule>* Keep, bool RecordPlaces = false,
                        unsigned MaxDepth = MaxXMLDepth);

/// A file as FileLoader::Take hands it over: its place in Paths, and what its load gave.
struct TakenFile {
  size_t Index = 0;
  LoadedFile File;
};

/// The bytes the files a run holds at once may take: enough that files of
/// every usual size load side by side, few enough that a run on many cores
/// takes little more memory than one on one core, and never more than one
/// file may take.
uint64_t DefaultLoadingBudget();

/// Loads Paths on Workers threads while the caller takes the documents one by
/// one, each as soon as it is loaded: the earliest in Paths of those loaded,
/// so in order when the loads end in order, and always in order with no
/// worker. Each worker loads the next file none has started, as long as at
/// most 2 x Workers + 5 documents are then alive, the one the caller holds
/// included, so that the workers keep busy while the caller works, even
/// while it loads a large file itself; and a
/// Take that finds no file loaded while every worker is loading loads the
/// next one itself on the same terms, so that the caller is one more loader
/// rather than idle. A load that throws fails that file with the reason,
/// "out of memory" for std::bad_alloc.
/// When no worker can start, Take loads each file itself. A load that failed
/// for want of a resource is tried once more by Take, alone, after every load
/// under way has ended and the memory held for later is given back
/// (RetryWhenShort); if it fails again, the workers are stopped and the
/// documents they loaded ahead freed, it is tried a third time, and Take
/// loads the rest itself. What the run holds, on every thread, stays within
/// Budget bytes: the files loading (each charged what it is expected to
/// take at the height of its load: its size times the most a byte of the
/// run's files took so far), those loaded and not yet taken, and the one the
/// caller took last until it asks for the next (each charged what it really
/// holds: the document memory its load added, and the record of places). A
/// file starts in its turn when it fits beside what is held, and one
/// expected to take more than Budget loads alone. Logs nothing.
class FileLoader {
 public:
  FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers,
             uint64_t Budget = DefaultLoadingBudget());
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  /// A file of Paths not taken before; call it once for each.
  TakenFile Take();

 private:
  void Work();
  uint64_t Expected(uint64_t Size) const;
  bool NextSizeKnown(std::unique_lock<std::mutex>& Lock);
  bool NextFits() const;
  bool BudgetHoldsAnyBack() const;
  size_t Claim();
  bool NextToLoad(size_t& Index);
  struct LoadMeasure {
    uint64_t Held = 0;  // what the loaded file holds
    uint64_t Peak = 0;  // what its load took at its height
  };
  LoadedFile LoadMeasured(size_t Index, LoadMeasure& Measure);
  void Ready(size_t Index, LoadedFile File, const LoadMeasure& Measure);
  TakenFile TakeLoaded();
  void WaitForLoadsUnderWay();
  void StopWorkers();
  TakenFile LoadNext();

  const std::vector<std::string>& Paths_;
  const LoadFunction Load_;
  const size_t Ahead_;     // how many files may be loading or loaded and not yet taken
  const uint64_t Budget_;  // the bytes the files loading, loaded and held by the caller may take
  std::vector<std::future<void>> Workers_;
  std::mutex Mutex_;
  std::condition_variable WindowMoved_;  // a file was taken, or the loader is closing
  std::condition_variable FileLoaded_;   // a load ended
  std::vector<LoadedFile> Files_;        // the loaded ones not yet taken; guarded by Mutex_
  std::vector<size_t> Ready_;            // their indexes; guarded by Mutex_
  std::vector<size_t> Remaining_;        // without workers, the files Take has yet to load, the last first
  size_t NextToStart_ = 0;               // guarded by Mutex_
  size_t Taken_ = 0;                     // guarded by Mutex_
  size_t Loading_ = 0;                   // loads under way; guarded by Mutex_
  std::vector<uint64_t> Sizes_;          // the sizes of the files looked up so far, in order; guarded by Mutex_
  bool LookingUpSizes_ = false;          // a thread is looking up the next sizes; guarded by Mutex_
  unsigned BudgetWaiters_ = 0;           // workers waiting for the budget to shrink; guarded by Mutex_
  std::vector<uint64_t> Charged_;        // what each file loading or loaded is charged; guarded by Mutex_
  uint64_t BytesHeld_ = 0;               // charged for the files loading, loaded and the caller's; guarded by Mutex_
  uint64_t CallerHolds_ = 0;             // what the file the caller took last is charged; guarded by Mutex_
  double MostPerByte_ = 0;               // the most bytes a load took per byte of its file; guarded by Mutex_
  bool Closing_ = false;                 // guarded by Mutex_
  bool Paused_ = false;                  // no load starts while Take retries one; guarded by Mutex_
};

/// Loads the input Path whole (the merge file, an aggregate), or with Keep
/// only what its rules keep, tried again after what can be freed is freed
/// when it runs short, as every input is. A result that is still a resource
/// shortage is for the caller to fail loudly with.
LoadResult LoadInputFile(const std::string& Path, pugi::xml_document& Doc, ElementPlaces* Places = nullptr,
                         const std::vector<KeepRule>* Keep = nullptr);

/// Loader threads for this process: one fewer than the cores it may run on,
/// since the thread that takes the files loads too.
unsigned DefaultLoaderThreads();
