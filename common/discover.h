// common/discover.h: find the part description files under the import directory, and files of
// another kind under a directory.
#pragma once

#include <string>
#include <vector>

/// Full paths of every regular file named "*.xml" (case-sensitive) under
/// ImportDir, its subdirectories included, sorted byte by byte. Hidden names
/// (a leading ".") are left out, with everything under a hidden directory.
/// Links are followed, but no directory is entered twice, so a link cycle
/// neither hangs the walk nor repeats files; each directory's names are
/// walked in byte order, and a directory reached by several paths is listed
/// under the first. An import directory that cannot be listed is logged as an
/// error, a subdirectory as a warning, and an entry whose type cannot be
/// read as a warning with the reason; none of them contributes files. False,
/// with an error logged, when a directory cannot be opened for want of memory
/// or descriptors, even at a second try: the files found would not be all.
[[nodiscard]] bool FindPartDescriptionFiles(const std::string& ImportDir, std::vector<std::string>& Files);

/// The same walk for the files whose names end in Extension (".atdf") under
/// Directory, with the same messages.
[[nodiscard]] bool FindFiles(const std::string& Directory, const std::string& Extension,
                             std::vector<std::string>& Files);
