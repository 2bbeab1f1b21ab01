// common/file_loader.h: the part description files, loaded ahead of the run on worker threads.
#pragma once

#include "xml/load.h"

#include <pugixml.hpp>

#include <functional>
#include <future>
#include <memory>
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

/// Loads Paths in order on Workers threads while the caller takes the
/// documents one by one: worker k loads files k, k + Workers, ..., each once
/// the caller has taken the file 2 x Workers - 1 places before it, so that a
/// worker has its next file at hand while the caller works on one, and at
/// most 2 x Workers documents are alive. A load that throws fails that file with
/// the reason, "out of memory" for std::bad_alloc. A worker that cannot start
/// leaves its files to Take, which then loads them itself. A load that failed
/// for want of a resource is tried once more by Take, alone, after every load
/// ahead has ended. Logs nothing.
class FileLoader {
 public:
  FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers);
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  /// The next file of Paths, in order.
  LoadedFile Take();

 private:
  // What passes between the caller and the worker of one file: Go says
  // whether to load it (false: the loader is closing), Done hands it over.
  struct Handover {
    std::promise<bool> Go;
    std::future<bool> GoGiven = Go.get_future();
    std::promise<LoadedFile> Done;
    std::future<LoadedFile> Loaded = Done.get_future();
    bool Started = false;  // Go has been given
  };

  void Work(size_t First);
  void Release(size_t Index);
  void WaitForLoadsAhead();

  const std::vector<std::string>& Paths_;
  const LoadFunction Load_;
  size_t Stride_;  // the number of workers asked for: worker k loads every Stride_-th file
  size_t Ahead_;   // how many files past the one taken may be loading or loaded
  std::vector<Handover> Files_;
  std::vector<bool> ByWorker_;  // per worker: whether it started
  std::vector<std::future<void>> Workers_;
  size_t NextToTake_ = 0;
};

/// Loader threads for this process: one per core it may run on, none on one core.
unsigned DefaultLoaderThreads();
