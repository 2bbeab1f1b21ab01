// diff/aggregate.h: an aggregate document as the comparer reads it.
#pragma once

#include "diff/report.h"
#include "xml/load.h"

#include <pugixml.hpp>

#include <memory>
#include <string>

/// A loaded aggregate document, with where its elements begin.
struct AggregateDocument {
  std::string Path;
  std::unique_ptr<pugi::xml_document> Doc;
  ElementPlaces Places;
  pugi::xml_node ConfigurationElement;
  pugi::xml_node DevicesElement;
};

/// Loads the aggregate documents at OldPath and NewPath, one after the other,
/// so that the bytes of only one file are held beside the documents. False,
/// with the error logged, when either does not load (the loader's reason and
/// place) or is not an aggregate: its top-level elements are not
/// Configuration followed by Devices. With the gnu format, such an error is
/// written as "FILE:LINE:COLUMN: error: REASON".
[[nodiscard]] bool LoadAggregates(const std::string& OldPath, const std::string& NewPath, AggregateDocument& Old,
                                  AggregateDocument& New, ReportFormat Format);
