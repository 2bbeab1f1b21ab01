// common/file_loader.h: the part description files, loaded ahead of the run on worker threads.
#pragma once

#include "xml/load.h"

#include <pugixml.hpp>

#include <deque>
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

/// Loads Paths in order, up to Workers of them ahead on threads of their own,
/// while the caller takes the documents one by one; so at most Workers + 1
/// documents are alive. A load that throws fails that file with the reason,
/// "out of memory" for std::bad_alloc. A thread that cannot start means
/// fewer workers, down to none, when Take loads the file itself. A load that
/// failed for want of a resource is tried once more by Take, alone, after
/// every load ahead has ended. Logs nothing.
class FileLoader {
 public:
  FileLoader(const std::vector<std::string>& Paths, LoadFunction Load, unsigned Workers);
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  /// The next file of Paths, in order.
  LoadedFile Take();

 private:
  void StartAhead();
  void WaitForAll();

  const std::vector<std::string>& Paths_;
  const LoadFunction Load_;
  unsigned Workers_;
  size_t NextToStart_ = 0;
  size_t NextToTake_ = 0;
  std::deque<std::future<LoadedFile>> Ahead_;
};

/// Loader threads for this process: one per core it may run on, none on one core.
unsigned DefaultLoaderThreads();
