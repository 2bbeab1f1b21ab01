// tests/unit/xml/round_trip.h: load-then-save through the XML layer and through TinyXML.
#pragma once

#include <string>

/// TinyXML's LoadFile on the bytes of Input followed by SaveFile; false when it does not load.
bool TinyXmlRoundTrip(const std::string& Input, std::string& Output);

/// The XML layer's load followed by its printing, with the byte-order mark
/// TinyXML writes back when the input began with one.
bool LayerRoundTrip(const std::string& Input, std::string& Output);
