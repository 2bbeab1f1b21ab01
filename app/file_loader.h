// app/file_loader.h: the part description files, loaded ahead of the run on worker threads.
#pragma once

#include "xml/load.h"

#include <pugixml.hpp>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Loads Paths in order, Workers at a time, while the caller takes the loaded
/// documents one by one. At most three documents are alive at once: the one
/// the caller holds and two being loaded or waiting. With no workers, Take
/// loads the file itself. The workers log nothing.
class FileLoader {
 public:
  FileLoader(const std::vector<std::string>& Paths, const std::vector<KeepRule>* Keep, unsigned Workers);
  ~FileLoader();
  FileLoader(const FileLoader&) = delete;
  FileLoader& operator=(const FileLoader&) = delete;

  /// The document of Paths[Index], which must be the next one not yet taken;
  /// null when the file did not load.
  std::unique_ptr<pugi::xml_document> Take(size_t Index);

 private:
  // What the workers have done with one file.
  struct Loaded {
    std::unique_ptr<pugi::xml_document> Doc;
    bool Done = false;
  };

  std::unique_ptr<pugi::xml_document> Load(size_t Index) const;
  void Work();

  const std::vector<std::string>& Paths_;
  const std::vector<KeepRule>* Keep_;
  std::vector<Loaded> Files_;
  size_t NextToLoad_ = 0;
  size_t Taken_ = 0;
  bool Stopping_ = false;
  std::mutex Mutex_;
  std::condition_variable Changed_;
  std::vector<std::thread> Workers_;
};

/// Loader threads for this machine: two where there are several cores, none on one.
unsigned DefaultLoaderThreads();
