// diff/compare.h: what changed between two aggregate documents, in the aggregate's own terms.
#pragma once

#include "diff/aggregate.h"
#include "diff/changes.h"

#include <vector>

/// Every change from Old to New, unsorted. Devices are matched by element
/// name, a name that occurs several times by occurrence; inside a device and
/// in Configuration, elements are matched among their siblings by name and,
/// where they carry one, their "name" attribute, then by occurrence;
/// attributes by name. Texts are compared; comments and other markup are not,
/// nor a device's DateTimeOfAggregation. An element on one side only is one
/// change, whatever it holds.
std::vector<Change> CompareAggregates(const AggregateDocument& Old, const AggregateDocument& New);
