// common/file_loader.h: the part description files, loaded ahead of the run on worker threads.
#pragma once

#include "xml/load.h"

#include <pugixml.hpp>

#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// One file as the loader hands it over: Doc is null when Result says it did
/// not load; Places says where its elements began when the load recorded it.
struct LoadedFile {
  std::unique_ptr<pugi::xml_document> Doc;
  LoadResult Result;
  ElementPlaces Places;
};

/// How one file is loaded; LoadPartFile unless a test puts something else in.
using LoadFunction = std::function<LoadedFile(const std::string& Path)>;

/// Loads Path into a new document, with only what Keep names when it is set,
/// recording where elements began with RecordPlaces.
LoadedFile LoadPartFile(const std::string& Path, const std::vector<KeepRule>* Keep, bool RecordPlaces = false);

/// Loads Paths on Workers threads while the caller takes the documents one by
/// one, in order. Each worker loads the next file no worker has started, as
/// long as at most 2 x Workers documents are then alive, the one the caller
/// holds included, so that the workers keep busy while the caller works. A
/// load that throws fails that file with the reason, "out of memory" for
/// std::bad_alloc. When no worker can start, Take loads each file itself. A
/// load that failed for want of a resource is tried once more by Take, alone,
/// after every load ahead has ended. Logs nothing.
class FileLoader {
 public:
  FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers);
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  /// The next file of Paths, in order.
  LoadedFile Take();

 private:
  // One file's handover from the worker that loads it to the caller.
  struct Handover {
    std::promise<LoadedFile> Done;
    std::future<LoadedFile> Loaded = Done.get_future();
  };

  void Work();
  bool NextToLoad(size_t& Index);
  void WaitForLoadsAhead();

  const std::vector<std::string>& Paths_;
  const LoadFunction Load_;
  const size_t Ahead_;  // how many files past the next to take may be loading or loaded
  std::vector<Handover> Files_;
  std::vector<std::future<void>> Workers_;
  std::mutex Mutex_;
  std::condition_variable WindowMoved_;  // a file was taken, or the loader is closing
  size_t NextToStart_ = 0;               // guarded by Mutex_
  size_t NextToTake_ = 0;                // guarded by Mutex_
  bool Closing_ = false;                 // guarded by Mutex_
  bool Paused_ = false;                  // no load starts while Take retries one; guarded by Mutex_
};

/// Loader threads for this process: one per core it may run on, none on one core.
unsigned DefaultLoaderThreads();
