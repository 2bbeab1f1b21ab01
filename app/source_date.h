// app/source_date.h: reproducible output through the SOURCE_DATE_EPOCH convention.
#pragma once

#include <string>

/// The instant Value names, seconds since 1970-01-01 00:00:00 UTC in decimal
/// digits only, as "%Y-%m-%d %H:%M:%S" in UTC. False for anything else: a
/// sign, other characters, or a value past what a 64-bit time can hold.
bool FormatSourceDateEpoch(const std::string& Value, std::string& Time);

/// Reads SOURCE_DATE_EPOCH into FixedAggregationTime. Unset or empty leaves
/// it empty. False, after logging the error, when it is malformed.
bool ReadSourceDateEpoch(std::string& FixedAggregationTime);
