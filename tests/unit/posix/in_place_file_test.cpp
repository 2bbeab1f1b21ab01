// tests/unit/posix/in_place_file_test.cpp: a file written in place is the one the save looked at.
#include "platform/output.h"

#include "tests/unit/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

platform::FileIdentity IdentityOf(const std::string& Path) {
  platform::FileStatus Status;
  platform::SystemError Ignored;
  EXPECT_TRUE(platform::StatusOf(Path, Status, Ignored)) << Path;
  return Status.Identity;
}

// What another user may put in the name's place between the save's look and its open: a link
// to a file of the victim's, a regular file, another device. None is opened, none is written.
TEST(InPlaceFile, OpensOnlyTheFileLookedAt) {
  const ScratchDirectory Scratch("in-place");
  const std::string Victim = (Scratch.Path() / "victim.xml").string();
  std::ofstream(Victim) << "root's file\n";
  const std::string Link = (Scratch.Path() / "link").string();
  std::filesystem::create_symlink(Victim, Link);
  const platform::FileIdentity Null = IdentityOf("/dev/null");
  struct Case {
    const char* What;
    std::string Path;
    platform::FileIdentity Seen;
    bool Opens;
  };
  const Case Cases[] = {
      {"the device looked at", "/dev/null", Null, true},
      {"a link put in its place", Link, Null, false},
      {"a link to the device itself", (Scratch.Path() / "null-link").string(), Null, false},
      {"a regular file put in its place", Victim, IdentityOf(Victim), false},
      {"another device put in its place", "/dev/zero", Null, false},
  };
  std::filesystem::create_symlink("/dev/null", Scratch.Path() / "null-link");
  for (const Case& Each : Cases) {
    SCOPED_TRACE(Each.What);
    platform::SystemError Error;
    bool Changed = false;
    const std::unique_ptr<platform::InPlaceFile> File =
        platform::InPlaceFile::Open(Each.Path, Each.Seen, Error, Changed);
    EXPECT_EQ(Each.Opens, File != nullptr);
    EXPECT_EQ(!Each.Opens, Changed);
  }
  std::ifstream Read(Victim);
  const std::string Content((std::istreambuf_iterator<char>(Read)), std::istreambuf_iterator<char>());
  EXPECT_EQ("root's file\n", Content);
}

}  // namespace
