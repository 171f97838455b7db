#pragma once

#include <optional>
#include <string>
#include <vector>

#include "config/resolved_config.hpp"
#include "enumerate/file_list.hpp"
#include "model/environment.hpp"

namespace tidewall::gate {

// The text of one listed file as the stages scan it.
struct SourceText {
  const enumerate::SourceFile* file;
  std::string text;  // valid UTF-8 (see util::decode_source)
  // The text is the file's bytes on disk unchanged, so a tool may read the file itself; otherwise
  // (staged content, a decoded file) it has to be handed the text.
  bool sameAsDisk = false;
};

struct SourceTexts {
  std::vector<SourceText> texts;  // in list order; deletions and binary files have none
  // One warning naming what could not be read, when something could not; without the
  // "⚠ TIDEWALL: " prefix.
  std::vector<std::string> warnings;
};

// One file of the working tree read as read_sources reads it: its text, or the reason it is not
// checked ("{path} ({reason})"), "looks binary" for a file util::looks_binary passes over.
struct DiskRead {
  std::optional<SourceText> text;
  std::optional<std::string> unreadable;
};
DiskRead read_from_disk(const config::ResolvedConfig& config, const enumerate::SourceFile& file);

// The warning naming what could not be read, in the order given: "NOT checked, cannot read: ...",
// the words the edit hook looks for to tell the agent a file went unchecked.
std::string unreadable_warning(const std::vector<std::string>& unreadable);

// Reads the files of a run: staged files from the index (all through one git process), the others
// from the working tree. Only regular files are read; a FIFO or a device in a file's place is
// named as unreadable, never waited on.
SourceTexts read_sources(const config::ResolvedConfig& config, const model::Environment& env,
                         const std::vector<enumerate::SourceFile>& files);

}  // namespace tidewall::gate
