#include "git/git.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <set>

#include "git/discover.hpp"
#include "util/sha.hpp"
#include "util/text.hpp"

namespace tidewall::git {

namespace {

// The fields of git's "-z" output: each ends in a NUL; empty fields are dropped.
std::vector<std::string> split_nul(std::string_view text) {
  std::vector<std::string> fields;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\0', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) fields.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// One record of `git diff --raw -z`: the entry, and for a rename or copy the path it came from and
// git's status word with its score ("R100").
struct RawRecord {
  StagedEntry entry;
  std::optional<std::string> from;
  std::string statusWord;
};

// Each record: ":<old mode> <new mode> <old id> <new id> <status>[score]" then the path, or for a
// rename or copy the old path and then the new one.
std::vector<RawRecord> parse_raw(std::string_view rest) {
  auto next_field = [&rest]() -> std::optional<std::string_view> {
    size_t end = rest.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view field = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    return field;
  };
  std::vector<RawRecord> records;
  while (auto header = next_field()) {
    if (header->empty() || header->front() != ':') break;
    std::vector<std::string_view> words;
    for (std::string_view h = header->substr(1); !h.empty();) {
      size_t space = h.find(' ');
      words.push_back(h.substr(0, space));
      h = space == std::string_view::npos ? std::string_view() : h.substr(space + 1);
    }
    if (words.size() < 5 || words[4].empty()) break;
    char status = words[4].front();
    std::optional<std::string_view> from;
    std::optional<std::string_view> path = next_field();
    if (path && (status == 'R' || status == 'C')) {
      from = path;
      path = next_field();
    }
    if (!path) break;
    RawRecord record{StagedEntry{std::string(*path), std::string(words[1]), std::nullopt, status},
                     from ? std::optional<std::string>(*from) : std::nullopt, std::string(words[4])};
    if (status != 'D' && words[3].find_first_not_of('0') != std::string_view::npos) {
      record.entry.blob = std::string(words[3]);
    }
    records.push_back(std::move(record));
  }
  return records;
}

// git's similarity score from its status word: "R086" is 86; nothing when the word has no number.
std::optional<uint32_t> rename_score(std::string_view status_word) {
  if (status_word.size() < 2) return std::nullopt;
  std::string_view digits = status_word.substr(1);
  uint32_t score = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), score);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return score;
}

Rename make_rename(std::string_view status_word, std::string_view from, std::string_view to) {
  return Rename{util::to_lossy_utf8(from), util::to_lossy_utf8(to), rename_score(status_word)};
}

}  // namespace

namespace {

util::ProcessRequest git_request(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                 const model::Environment& env) {
  util::ProcessRequest request;
  request.argv.reserve(args.size() + 1);
  request.argv.push_back("git");
  request.argv.insert(request.argv.end(), args.begin(), args.end());
  request.cwd = cwd;
  request.search_path = env.searchPath;
  request.environment = model::child_environment(env);
  // Every git here writes into a pipe that is read to its end. Left to itself, git log writes
  // each commit with a call of its own (it flushes after each one into a pipe): ten thousand
  // wake-ups of the reader for a long history instead of a few hundred full buffers.
  std::erase_if(*request.environment, [](const std::string& entry) { return entry.starts_with("GIT_FLUSH="); });
  request.environment->push_back("GIT_FLUSH=0");
  return request;
}

// A git run judged as run_git_checked judges it; `command` names it ("git diff").
util::Result<util::ProcessResult> checked(std::string_view command, util::Result<util::ProcessResult> result) {
  if (!result) return std::unexpected(util::CoreError::tool(fmt::format("{}: {}", command, result.error().detail)));
  if (!result->exit_code) {
    return std::unexpected(util::CoreError::tool(fmt::format("{} killed by signal {}", command, result->signal)));
  }
  if (*result->exit_code != 0) {
    std::string reason = util::to_lossy_utf8(util::trim(result->err));
    reason = reason.substr(0, reason.find('\n'));
    return std::unexpected(util::CoreError::tool(
        fmt::format("{} exited with status {}{}{}", command, *result->exit_code, reason.empty() ? "" : ": ", reason)));
  }
  return result;
}

const std::vector<std::string> kStagedChangeArgs = {"diff", "--cached", "-M", "--raw", "-z", "--no-abbrev"};

}  // namespace

util::Result<util::ProcessResult> run_git(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                          const model::Environment& env) {
  return util::run_process(git_request(args, cwd, env));
}

util::Result<util::ProcessResult> run_git_checked(const std::vector<std::string>& args,
                                                  const std::filesystem::path& cwd, const model::Environment& env) {
  return checked(args.empty() ? std::string("git") : "git " + args.front(), run_git(args, cwd, env));
}

namespace {

// Reads `git cat-file --batch` output as it arrives, in pieces of any size: for each of `count`
// names a header line, "<oid> <type> <size>" then the content and one line feed of its own, or
// "<name> missing" (or "ambiguous"). An object that arrives whole within one piece is handed on
// as a view of it; one spread over several pieces is gathered in one buffer reused for each.
class CatFileBatchReader {
 public:
  CatFileBatchReader(size_t count, const BlobVisitor& visit) : count_(count), visit_(visit) {}

  void feed(std::string_view piece) {
    while (!piece.empty() && !fault_) {
      if (!in_content_) {
        size_t eol = piece.find('\n');
        if (eol == std::string_view::npos) {
          header_.append(piece);
          return;
        }
        if (header_.empty()) {
          read_header(piece.substr(0, eol));
        } else {
          header_.append(piece.substr(0, eol));
          read_header(header_);
        }
        header_.clear();
        piece.remove_prefix(eol + 1);
        continue;
      }
      // The content and its line feed.
      size_t whole = size_ + 1;
      if (content_.empty() && piece.size() >= whole) {
        end_object(piece.substr(0, whole));
        piece.remove_prefix(whole);
        continue;
      }
      if (content_.empty()) content_.reserve(std::min<size_t>(whole, size_t{64} << 20));
      size_t take = std::min(whole - content_.size(), piece.size());
      content_.append(piece.substr(0, take));
      piece.remove_prefix(take);
      if (content_.size() == whole) {
        end_object(content_);
        content_.clear();  // keeps its room for the next object
      }
    }
  }

  // After the last piece: every name answered, nothing left over.
  util::Result<void> finish() const {
    if (fault_) return std::unexpected(util::CoreError::tool(fmt::format("git cat-file printed {}", *fault_)));
    if (in_content_) return std::unexpected(util::CoreError::tool("git cat-file printed a cut object"));
    if (!header_.empty() && answered_ == count_) {
      return std::unexpected(util::CoreError::tool("git cat-file printed more answers than names"));
    }
    if (answered_ < count_)
      return std::unexpected(util::CoreError::tool("git cat-file printed fewer answers than names"));
    return {};
  }

 private:
  void read_header(std::string_view header) {
    if (answered_ == count_) {
      fault_ = "more answers than names";
      return;
    }
    // A name holds the ":" between revision and path, so it never reads as a hexadecimal object id.
    size_t first = header.find(' ');
    size_t last = header.rfind(' ');
    std::string_view oid = header.substr(0, first);
    bool is_object = first != std::string_view::npos && first != last && !oid.empty() &&
                     oid.find_first_not_of("0123456789abcdef") == std::string_view::npos;
    if (!is_object) {
      if (header.ends_with(" missing") || header.ends_with(" ambiguous")) {
        visit_(answered_++, std::nullopt);
        return;
      }
      fault_ = fmt::format("an answer it does not know: {}", util::to_lossy_utf8(header.substr(0, 200)));
      return;
    }
    std::string_view size_text = header.substr(last + 1);
    auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size_);
    if (ec != std::errc() || end != size_text.data() + size_text.size() ||
        size_ == std::numeric_limits<size_t>::max()) {
      fault_ = fmt::format("a size that is no number: {}", util::to_lossy_utf8(size_text));
      return;
    }
    is_blob_ = header.substr(first + 1, last - first - 1) == "blob";
    in_content_ = true;
  }

  void end_object(std::string_view bytes) {
    in_content_ = false;
    if (bytes.back() != '\n') {
      fault_ = "a cut object";
      return;
    }
    visit_(answered_++, is_blob_ ? std::optional<std::string_view>(bytes.substr(0, size_)) : std::nullopt);
  }

  size_t count_;
  const BlobVisitor& visit_;
  size_t answered_ = 0;
  std::string header_;  // a header line begun in an earlier piece
  bool in_content_ = false;
  size_t size_ = 0;
  bool is_blob_ = false;
  std::string content_;  // an object begun in an earlier piece, with its line feed
  std::optional<std::string> fault_;
};

}  // namespace

util::Result<std::vector<std::optional<std::string>>> split_cat_file_batch(std::string_view output, size_t count) {
  std::vector<std::optional<std::string>> blobs;
  blobs.reserve(count);
  BlobVisitor collect = [&blobs](size_t, std::optional<std::string_view> blob) {
    blobs.emplace_back(blob ? std::optional<std::string>(*blob) : std::nullopt);
  };
  CatFileBatchReader reader(count, collect);
  reader.feed(output);
  if (auto done = reader.finish(); !done) return std::unexpected(done.error());
  return blobs;
}

util::Result<void> visit_blobs_by_name(const std::vector<std::string>& names, const std::filesystem::path& cwd,
                                       const model::Environment& env, const BlobVisitor& visit) {
  if (names.empty()) return {};
  util::ProcessRequest request = git_request({"cat-file", "--batch"}, cwd, env);
  std::string input;
  for (const std::string& name : names) {
    // git reads one name a line and takes a carriage return before the line feed as part of it.
    if (name.find('\n') != std::string::npos || name.ends_with('\r')) {
      return std::unexpected(
          util::CoreError::tool("git cat-file --batch cannot read a name holding a line feed or ending in a return"));
    }
    input += name;
    input += '\n';
  }
  request.input = std::move(input);
  CatFileBatchReader reader(names.size(), visit);
  request.on_output = [&reader](std::string_view piece) { reader.feed(piece); };
  auto result = checked("git cat-file", util::run_process(request));
  if (!result) return std::unexpected(result.error());
  return reader.finish();
}

util::Result<std::vector<std::optional<std::string>>> blobs_by_name(const std::vector<std::string>& names,
                                                                    const std::filesystem::path& cwd,
                                                                    const model::Environment& env) {
  std::vector<std::optional<std::string>> blobs;
  blobs.reserve(names.size());
  auto visited = visit_blobs_by_name(names, cwd, env, [&blobs](size_t, std::optional<std::string_view> blob) {
    blobs.emplace_back(blob ? std::optional<std::string>(*blob) : std::nullopt);
  });
  if (!visited) return std::unexpected(visited.error());
  return blobs;
}

util::Result<std::string> show_toplevel(const std::filesystem::path& dir, const model::Environment& env) {
  // Starting git costs more than the rest of a one-file run; the plain case is answered here.
  if (auto top = find_toplevel_in_process(dir, env)) return *top;
  auto result = run_git_checked({"rev-parse", "--show-toplevel"}, dir, env);
  if (!result) return std::unexpected(result.error());
  if (!util::is_valid_utf8(result->out)) {
    return std::unexpected(util::CoreError::tool("git rev-parse printed a path that is not valid UTF-8"));
  }
  return std::string(util::trim(result->out));
}

util::Result<std::vector<std::string>> staged_paths(const std::filesystem::path& root, const model::Environment& env) {
  // NUL-separated and unquoted, so a path with non-ASCII characters, quotes or a tab is listed as
  // it is instead of in git's C-quoted form (which would slip past the roots test).
  auto result = run_git_checked({"diff", "--cached", "--name-only", "-z"}, root, env);
  if (!result) return std::unexpected(result.error());
  return split_nul(util::to_lossy_utf8(result->out));
}

util::Result<std::vector<StagedEntry>> staged_entries(const std::filesystem::path& root,
                                                      const model::Environment& env) {
  // The raw form names each staged blob, so the gate reads exactly what will be committed, and
  // the paths come unquoted, as bytes.
  auto result = run_git_checked({"diff", "--cached", "--raw", "-z", "--no-abbrev"}, root, env);
  if (!result) return std::unexpected(result.error());
  std::vector<StagedEntry> entries;
  for (RawRecord& record : parse_raw(result->out)) entries.push_back(std::move(record.entry));
  return entries;
}

util::Result<StagedChange> staged_change(const std::filesystem::path& root, const model::Environment& env) {
  return finish_staged_change(start_staged_change(root, env));
}

PendingStagedChange start_staged_change(const std::filesystem::path& root, const model::Environment& env) {
  return PendingStagedChange(root, env, util::start_process(git_request(kStagedChangeArgs, root, env)));
}

util::Result<StagedChange> finish_staged_change(PendingStagedChange pending) {
  util::Result<util::ProcessResult> finished =
      pending.git_ ? util::Result<util::ProcessResult>(pending.git_->finish()) : std::unexpected(pending.git_.error());
  auto result = checked("git diff", std::move(finished));
  if (!result) return std::unexpected(result.error());
  StagedChange change;
  bool renamed = false;
  for (RawRecord& record : parse_raw(result->out)) {
    if (record.entry.status == 'R' && record.from) {
      renamed = true;
      change.renames.push_back(make_rename(record.statusWord, *record.from, record.entry.path));
    }
    change.entries.push_back(std::move(record.entry));
  }
  if (renamed) {
    // With renames in the change, whether git lists one under its new name only, or as a deletion
    // and an addition, is the repository's diff.renames setting: git itself answers.
    auto entries = staged_entries(pending.root_, pending.env_);
    if (!entries) return std::unexpected(entries.error());
    change.entries = std::move(*entries);
  }
  return change;
}

util::Result<std::map<std::string, std::string>> read_blobs(const std::filesystem::path& root,
                                                            const std::vector<std::string>& ids,
                                                            const model::Environment& env) {
  std::map<std::string, std::string> blobs;
  if (ids.empty()) return blobs;
  util::ProcessRequest request = git_request({"cat-file", "--batch"}, root, env);
  request.input = std::string();
  for (const std::string& id : ids) *request.input += id + "\n";
  auto result = util::run_process(request);
  if (!result) return std::unexpected(util::CoreError::tool("git cat-file: " + result.error().detail));
  if (!result->succeeded()) {
    return std::unexpected(util::CoreError::tool(
        fmt::format("git cat-file exited with status {}", result->exit_code ? *result->exit_code : -1)));
  }
  // Each answer: "<id> <type> <size>\n<content>\n", or "<name> missing\n".
  std::string_view rest = result->out;
  while (!rest.empty()) {
    size_t eol = rest.find('\n');
    if (eol == std::string_view::npos) break;
    std::string_view header = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);
    size_t first = header.find(' ');
    size_t last = header.rfind(' ');
    if (first == std::string_view::npos || header.ends_with(" missing")) continue;
    std::string_view id = header.substr(0, first);
    size_t size = 0;
    std::string_view digits = header.substr(last + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    if (ec != std::errc() || end != digits.data() + digits.size() || size > rest.size()) break;
    blobs.emplace(std::string(id), std::string(rest.substr(0, size)));
    rest.remove_prefix(std::min(rest.size(), size + 1));
  }
  return blobs;
}

std::optional<std::string> blob_object_id(std::string_view content, size_t id_length) {
  const std::string header = fmt::format("blob {}", content.size());
  const std::string_view nul("\0", 1);
  if (id_length == 40) return util::sha1_hex({header, nul, content});
  if (id_length == 64) return util::sha256_hex({header, nul, content});
  return std::nullopt;
}

util::Result<std::vector<Rename>> staged_renames(const std::filesystem::path& root, const model::Environment& env) {
  // git C-quotes a path holding a quote or a backslash even with core.quotePath off, and the quoted
  // form would not name the file the baseline knows. The NUL-separated records carry every path as
  // it is: "R{score}", the old path, the new path.
  auto result = run_git_checked({"diff", "--cached", "-M", "--name-status", "--diff-filter=R", "-z"}, root, env);
  if (!result) return std::unexpected(result.error());
  std::vector<std::string> fields = split_nul(result->out);
  std::vector<Rename> renames;
  for (size_t i = 0; i + 3 <= fields.size(); i += 3)
    renames.push_back(make_rename(fields[i], fields[i + 1], fields[i + 2]));
  return renames;
}

util::Result<std::string> merge_base(const std::filesystem::path& root, const std::string& ref,
                                     const model::Environment& env) {
  // "--end-of-options" keeps a ref that begins with "-" from being read as an option.
  auto result = run_git_checked({"merge-base", "--end-of-options", ref, "HEAD"}, root, env);
  if (!result) {
    return std::unexpected(
        util::CoreError::tool(fmt::format("cannot find where HEAD left {}: {}", ref, result.error().detail)));
  }
  std::string id(util::trim(result->out));
  if (id.empty() || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
    return std::unexpected(util::CoreError::tool(fmt::format("git merge-base gave no commit for {}", ref)));
  }
  return id;
}

util::Result<StagedChange> change_since(const std::filesystem::path& root, const std::string& base,
                                        const model::Environment& env) {
  std::vector<std::string> args = kStagedChangeArgs;
  args.push_back(base);
  args.push_back("--");
  auto result = run_git_checked(args, root, env);
  if (!result) return std::unexpected(result.error());
  StagedChange change;
  for (RawRecord& record : parse_raw(result->out)) {
    if (record.entry.status == 'R' && record.from) {
      change.renames.push_back(make_rename(record.statusWord, *record.from, record.entry.path));
    }
    if (record.entry.status == 'C') record.entry.status = 'A';
    change.entries.push_back(std::move(record.entry));
  }
  return change;
}

util::Result<std::vector<std::string>> worktree_changes(const std::filesystem::path& root,
                                                        const model::Environment& env) {
  auto result = run_git_checked({"ls-files", "-m", "-d", "-z"}, root, env);
  if (!result) return std::unexpected(result.error());
  std::vector<std::string> paths;
  std::set<std::string> seen;  // a deleted file is both modified and deleted
  for (std::string& path : split_nul(result->out)) {
    if (seen.insert(path).second) paths.push_back(std::move(path));
  }
  return paths;
}

util::Result<std::vector<IndexEntry>> index_entries(const std::filesystem::path& root, const model::Environment& env) {
  auto result = run_git_checked({"ls-files", "-s", "-z"}, root, env);
  if (!result) return std::unexpected(result.error());
  std::vector<IndexEntry> entries;
  // Each record: "<mode> <id> <stage>\t<path>".
  for (const std::string& record : split_nul(result->out)) {
    size_t tab = record.find('\t');
    if (tab == std::string::npos) continue;
    std::string_view head = std::string_view(record).substr(0, tab);
    size_t first = head.find(' ');
    size_t last = head.rfind(' ');
    if (first == std::string_view::npos || first == last) continue;
    if (head.substr(last + 1) != "0") continue;
    entries.push_back(IndexEntry{std::string(head.substr(0, first)),
                                 std::string(head.substr(first + 1, last - first - 1)), record.substr(tab + 1)});
  }
  return entries;
}

}  // namespace tidewall::git
