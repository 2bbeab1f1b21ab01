// common/save.cpp: how an output is written: through an own stream, in place, or replaced whole.
#include "common/save.h"

#include "platform/file.h"

namespace {

using platform::SystemError;

// Saved keeps its default of false, so the result tests false. Cause is the bare system text and
// Reason puts the step before it: with the step "cannot open", Reason reads "cannot open: "
// followed by Cause.
SaveResult Failure(const char* Step, const SystemError& Error) {
  SaveResult Result;
  Result.Cause = Error.Text();
  Result.Reason = std::string(Step) + ": " + Result.Cause;
  return Result;
}

SaveResult Success(std::string Note = "") {
  SaveResult Result;
  Result.Saved = true;
  Result.Note = std::move(Note);
  return Result;
}

SaveResult WriteTo(platform::ByteSink& Sink, const ContentWriter& Write) {
  SystemError Error;
  if (Write(Sink, Error)) return Success();
  // A writer may return false and leave Error unset; the general write error then stands in, so
  // that a failure still has a text.
  return Failure("cannot write", Error ? Error : platform::WriteFailedError());
}

SaveResult WriteToOwnStream(const std::string& Path, const ContentWriter& Write) {
  SystemError Error;
  const std::unique_ptr<platform::ByteSink> Sink =
      Path == "-" ? platform::OpenStandardOutput(Error) : platform::OpenOwnStream(Path, Error);
  if (!Sink) return Failure("cannot write", Error);
  return WriteTo(*Sink, Write);
}

// Seen is the identity WayOf found at Path. Open gets it to tell whether something else has taken
// the path since, which it reports through Changed.
SaveResult WriteInPlace(const std::string& Path, const platform::FileIdentity& Seen, const ContentWriter& Write) {
  SystemError Error;
  bool Changed = false;
  const std::unique_ptr<platform::InPlaceFile> File = platform::InPlaceFile::Open(Path, Seen, Error, Changed);
  // This refusal has no system error behind it, so its text is made here instead of by Failure.
  if (!File && Changed) {
    SaveResult Refusal;
    Refusal.Cause = "\"" + Path + "\" changed while it was opened, not written";
    Refusal.Reason = "cannot open: " + Refusal.Cause;
    return Refusal;
  }
  if (!File) return Failure("cannot open", Error);
  const SaveResult Written = WriteTo(*File, Write);
  // Close stands first in the condition so that it runs after a failed write too. Its error counts
  // only when the write succeeded; otherwise the earlier reason is returned.
  if (!File->Close(Error) && Written) return Failure("cannot write", Error);
  return Written;
}

// How a save to a path goes.
enum class SaveWay { Refused, OwnStream, InPlace, Replace };

// Where the save goes (the target of any links) and how, with the identity of
// a file written in place as it was found; a refusal comes with its reason.
SaveWay WayOf(const std::string& Path, std::string& Target, platform::FileIdentity& Seen, SaveResult& Refusal) {
  if (Path.empty()) {
    Refusal = Failure("cannot open", platform::NoSuchFileError());
    return SaveWay::Refused;
  }
  // Tested before links are followed, because a name such as /dev/stdout can itself be a link.
  // Target stays empty here, so the caller goes on with Path.
  if (Path == "-" || platform::IsOwnStream(Path)) return SaveWay::OwnStream;
  std::string RefusedLink;
  if (!platform::FollowLinks(Path, Target, RefusedLink)) {
    Refusal.Cause = "\"" + RefusedLink + "\" is another user's link in a sticky world-writable directory, not followed";
    Refusal.Reason = "cannot follow the link: " + Refusal.Cause;
    return SaveWay::Refused;
  }
  platform::FileStatus Status;
  SystemError Ignored;
  // A status that cannot be had is no refusal: a new file, or the missing target of a dangling
  // link, goes on to Replace, where making the temporary file reports any real obstacle.
  if (platform::StatusOf(Target, Status, Ignored) && Status.Kind != platform::FileKind::Regular) {
    Seen = Status.Identity;
    if (Status.Kind != platform::FileKind::Directory) return SaveWay::InPlace;
    Refusal = Failure("cannot write", platform::IsDirectoryError());
    return SaveWay::Refused;
  }
  return SaveWay::Replace;
}

std::unique_ptr<platform::FileReplacement> BeginReplacement(const std::string& Target, SaveResult& Refusal) {
  platform::ReplaceFailure Failed;
  std::unique_ptr<platform::FileReplacement> Replacement = platform::FileReplacement::Begin(Target, Failed);
  if (!Replacement) Refusal = Failure(Failed.Step, Failed.Error);
  return Replacement;
}

SaveResult Finish(platform::FileReplacement& Replacement, SystemError WriteError) {
  SystemError NotFlushed;
  const platform::ReplaceFailure Failed = Replacement.Commit(WriteError, NotFlushed);
  if (Failed) return Failure(Failed.Step, Failed.Error);
  // By now the replacement is done, so a directory that could not be flushed gives a note on a
  // successful save, not a failure.
  if (!NotFlushed) return Success();
  return Success("saved, but the directory could not be flushed to disk: " + NotFlushed.Text());
}

}  // namespace

std::unique_ptr<StreamedSave> StreamedSave::Begin(const std::string& Path, unsigned DescriptorsToLeave) {
  std::string Target;
  platform::FileIdentity Seen;
  SaveResult Refusal;
  if (WayOf(Path, Target, Seen, Refusal) != SaveWay::Replace) return nullptr;
  std::unique_ptr<platform::FileReplacement> Replacement = BeginReplacement(Target, Refusal);
  // Refusal is dropped, as SaveFile works it out again. When too few descriptors are left,
  // returning destroys Replacement and so discards the temporary file.
  if (!Replacement || !Replacement->DescriptorsFree(DescriptorsToLeave)) return nullptr;
  return std::unique_ptr<StreamedSave>(new StreamedSave(std::move(Replacement)));
}

SaveResult StreamedSave::Commit(SystemError WriteError) { return Finish(*Replacement_, WriteError); }

SaveResult SaveFile(const std::string& Path, const ContentWriter& Write) {
  std::string Target;
  platform::FileIdentity Seen;
  SaveResult Refusal;
  switch (WayOf(Path, Target, Seen, Refusal)) {
    case SaveWay::Refused:
      return Refusal;
    case SaveWay::OwnStream:
      return WriteToOwnStream(Path, Write);
    case SaveWay::InPlace:
      return WriteInPlace(Target, Seen, Write);
    case SaveWay::Replace:
      break;
  }
  std::unique_ptr<platform::FileReplacement> Replacement = BeginReplacement(Target, Refusal);
  if (!Replacement) return Refusal;
  SystemError WriteError;
  // Without this, a writer that returns false but sets no error would look like a success to
  // Finish, and incomplete content could replace the earlier file.
  if (!Write(*Replacement, WriteError) && !WriteError) WriteError = platform::WriteFailedError();
  return Finish(*Replacement, WriteError);
}
