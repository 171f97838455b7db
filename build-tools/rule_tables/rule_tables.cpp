// Writes the built-in rule documents as C++ constant tables, so that no run parses JSON to learn
// its rules. The build runs it (core/src/rules/sources.cmake, and for a fixture tests/CMakeLists.txt):
//
//   rule_tables <baseline.json> <stacks.json> <ux.json> <namespace> <output.cpp>
//
// The generated file defines, in the namespace, baseline_pack_records(), stack_pack_records() and
// ux_module_records() over the record types of rules/embedded.hpp; names come in ascending byte
// order, rules in document order. A document that breaks the shape the program relies on stops the
// build with the document, the place and the reason, and leaves no output behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

using nlohmann::json;

// A document that the program could not read the way it expects stops the build: the place and
// the reason, and nothing written.
[[noreturn]] void refuse(const std::string& where, const std::string& why) {
  std::cerr << "rule_tables: " << where << ": " << why << "\n";
  std::exit(1);
}

// The generated arrays, in the order they were made, each named k<number>.
class Definitions {
 public:
  // A std::span expression over a new constexpr array of `type` holding `items` (initializers,
  // each ending in ",\n"); "{}" when there are none.
  std::string array(std::string_view type, const std::string& items) {
    if (items.empty()) return "{}";
    std::string name = "k" + std::to_string(count_++);
    text_ += "constexpr " + std::string(type) + " " + name + "[] = {\n" + items + "};\n";
    return "std::span<const " + std::string(type) + ">(" + name + ")";
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  int count_ = 0;
};

// A std::string_view expression holding exactly the bytes of `value`: printable ASCII as it is
// (quotes, backslashes and question marks escaped), anything else byte by byte in hex. The length
// is explicit.
std::string literal(std::string_view value) {
  if (value.empty()) return "std::string_view()";
  bool printable = true;
  for (char c : value) printable = printable && c >= ' ' && c <= '~';
  std::string escaped;
  for (char c : value) {
    if (!printable) {
      static constexpr char kHex[] = "0123456789abcdef";
      auto byte = static_cast<unsigned char>(c);
      escaped += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xf]};
    } else if (c == '\\' || c == '"') {
      escaped += {'\\', c};
    } else if (c == '?') {
      // "\?" keeps a "??" of a pattern from reading as a trigraph to any compiler that still has them.
      escaped += "\\?";
    } else {
      escaped += c;
    }
  }
  return "std::string_view(\"" + escaped + "\", " + std::to_string(value.size()) + ")";
}

// Member `key` of `object`, or nothing when it is absent.
const json* member(const json& object, const char* key) {
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

// A std::span expression over a new array of the strings of the JSON array `list`.
std::string strings(Definitions& defs, const json& list, const std::string& where) {
  std::string items;
  for (const json& item : list) {
    if (!item.is_string()) refuse(where, "holds a non-string");
    items += "    " + literal(item.get_ref<const std::string&>()) + ",\n";
  }
  return defs.array("std::string_view", items);
}

// One std::optional<std::string_view> field: absent or null gives std::nullopt, anything but a
// string stops the build.
std::string optional_string(const json& rule, const char* key, const std::string& where) {
  const json* value = member(rule, key);
  if (!value || value->is_null()) return "std::nullopt";
  if (!value->is_string()) refuse(where, "member \"" + std::string(key) + "\" is not a string");
  return "std::optional<std::string_view>(" + literal(value->get_ref<const std::string&>()) + ")";
}

// minFiles: absent or null, or a non-negative integer.
std::string min_files(const json& rule, const std::string& where) {
  const json* value = member(rule, "minFiles");
  if (!value || value->is_null()) return "std::nullopt";
  std::optional<std::uint64_t> count;
  if (value->is_number_unsigned()) {
    count = value->get<std::uint64_t>();
  } else if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    count = static_cast<std::uint64_t>(value->get<std::int64_t>());
  }
  if (!count) refuse(where, "member \"minFiles\" is not a non-negative integer");
  return "std::optional<std::uint64_t>(UINT64_C(" + std::to_string(*count) + "))";
}

// The initializer of one RuleRecord. Members as the program's reader of rule records takes them:
// id, severity, pattern and resolution must be strings; title, category and description may be
// absent; flags and canary may be absent or null; the three lists may be absent; minFiles may be
// absent or a non-negative integer; where and validate may be absent or null. Other members are
// ignored.
std::string rule_record(Definitions& defs, const json& rule, std::string where) {
  if (!rule.is_object()) refuse(where, "a rule is not an object");
  if (const json* id = member(rule, "id")) {
    where += ": rule \"" + (id->is_string() ? id->get<std::string>() : id->dump()) + "\"";
  }
  std::string fields;
  auto field = [&fields](const std::string& text) { fields += "      " + text + ",\n"; };
  for (const char* key : {"id", "title", "category", "severity", "pattern", "description", "resolution"}) {
    const json* value = member(rule, key);
    if (!value || value->is_null()) {
      std::string_view name = key;
      if (name == "id" || name == "severity" || name == "pattern" || name == "resolution") {
        refuse(where, "member \"" + std::string(key) + "\" is missing");
      }
      field("std::string_view()");
    } else if (value->is_string()) {
      field(literal(value->get_ref<const std::string&>()));
    } else {
      refuse(where, "member \"" + std::string(key) + "\" is not a string");
    }
  }
  for (const char* key : {"flags", "canary"}) field(optional_string(rule, key, where));
  for (const char* key : {"negativeCanary", "includeGlobs", "excludeGlobs"}) {
    const json* value = member(rule, key);
    if (!value) {
      field("{}");
    } else if (value->is_array()) {
      field(strings(defs, *value, where + ": member \"" + key + "\""));
    } else {
      refuse(where, "member \"" + std::string(key) + "\" is not an array");
    }
  }
  field(min_files(rule, where));
  for (const char* key : {"where", "validate"}) field(optional_string(rule, key, where));
  return "    {\n" + fields + "},\n";
}

// A std::span expression over a new array of the rules of the JSON array `rules`.
std::string rule_records(Definitions& defs, const json& rules, const std::string& where) {
  if (!rules.is_array()) refuse(where, "rules are not an array");
  std::string records;
  for (const json& rule : rules) records += rule_record(defs, rule, where);
  return defs.array("tidewall::rules::embedded::RuleRecord", records);
}

// No string of the document, name or value, holds a NUL byte.
void refuse_nul(const json& value, const std::string& path) {
  auto check = [&path](const std::string& text) {
    if (text.find('\0') != std::string::npos) refuse(path, "a string holds a NUL character");
  };
  if (value.is_string()) check(value.get_ref<const std::string&>());
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      check(key);
      refuse_nul(item, path);
    }
  }
  if (value.is_array()) {
    for (const json& item : value) refuse_nul(item, path);
  }
}

// Reads one document: a JSON object.
json read_document(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(path, "cannot be read");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) refuse(path, "cannot be read");
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& error) {
    refuse(path, error.what());
  }
  if (!doc.is_object()) refuse(path, "not a JSON object");
  refuse_nul(doc, path);
  return doc;
}

// The body of a function returning std::span<const TYPE> over `entries` (empty: no array).
std::string table(std::string_view type, const std::string& entries) {
  if (entries.empty()) return "  return {};\n";
  return "  static constexpr " + std::string(type) + " kTable[] = {\n" + entries + "  };\n  return kTable;\n";
}

// baseline.json and stacks.json: pack name -> array of rules.
std::string packs(Definitions& defs, const std::string& path) {
  json doc = read_document(path);
  std::string entries;
  for (const auto& [name, rules] : doc.items()) {
    std::string span = rule_records(defs, rules, path + ": pack \"" + name + "\"");
    entries += "      {" + literal(name) + ", " + span + "},\n";
  }
  return table("tidewall::rules::embedded::PackRecord", entries);
}

// ux.json: sub-module name -> {defaultSeverity, astIds, regex}, all three required.
std::string ux_modules(Definitions& defs, const std::string& path) {
  json doc = read_document(path);
  std::string entries;
  for (const auto& [name, module] : doc.items()) {
    std::string where = path + ": sub-module \"" + name + "\"";
    if (!module.is_object()) refuse(where, "not an object");
    const json* severity = member(module, "defaultSeverity");
    if (!severity || !severity->is_string()) refuse(where, "member \"defaultSeverity\" is missing or not a string");
    const json* ids = member(module, "astIds");
    if (!ids || !ids->is_array()) refuse(where, "member \"astIds\" is missing or not an array");
    std::string ids_span = strings(defs, *ids, where + ": member \"astIds\"");
    const json* regex = member(module, "regex");
    if (!regex) refuse(where, "member \"regex\" is missing");
    std::string rules_span = rule_records(defs, *regex, where);
    entries += "      {" + literal(name) + ", " + literal(severity->get_ref<const std::string&>()) + ", " + ids_span +
               ", " + rules_span + "},\n";
  }
  return table("tidewall::rules::embedded::UxModuleRecord", entries);
}

std::string generate(const std::string& baseline, const std::string& stacks, const std::string& ux,
                     const std::string& space) {
  Definitions defs;
  std::string baseline_body = packs(defs, baseline);
  std::string stacks_body = packs(defs, stacks);
  std::string ux_body = ux_modules(defs, ux);
  std::ostringstream out;
  out << "// Generated from the rule documents by build-tools/rule_tables; do not edit.\n"
      << "// Sources: " << baseline << ", " << stacks << ", " << ux << "\n"
      << "#include <cstdint>\n#include <optional>\n#include <span>\n#include <string_view>\n\n"
      << "#include \"rules/embedded.hpp\"\n\n"
      << "namespace " << space << " {\n\n"
      << "std::span<const tidewall::rules::embedded::PackRecord> baseline_pack_records();\n"
      << "std::span<const tidewall::rules::embedded::PackRecord> stack_pack_records();\n"
      << "std::span<const tidewall::rules::embedded::UxModuleRecord> ux_module_records();\n\n"
      << "namespace {\n\n"
      << defs.text() << "\n}  // namespace\n\n"
      << "std::span<const tidewall::rules::embedded::PackRecord> baseline_pack_records() {\n"
      << baseline_body << "}\n\n"
      << "std::span<const tidewall::rules::embedded::PackRecord> stack_pack_records() {\n"
      << stacks_body << "}\n\n"
      << "std::span<const tidewall::rules::embedded::UxModuleRecord> ux_module_records() {\n"
      << ux_body << "}\n\n"
      << "}  // namespace " << space << "\n";
  return out.str();
}

// Writes beside the output and renames, so an interrupted build never leaves half a table that a
// later build would take for finished.
void write_output(const std::filesystem::path& output, const std::string& content) {
  std::filesystem::path temp = output;
  temp += ".tmp";
  std::error_code ec;
  if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path(), ec);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << content;
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      refuse(temp.string(), "cannot be written");
    }
  }
  std::filesystem::rename(temp, output, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    refuse(output.string(), "cannot be written");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: rule_tables <baseline.json> <stacks.json> <ux.json> <namespace> <output.cpp>\n";
    return 2;
  }
  write_output(argv[5], generate(argv[1], argv[2], argv[3], argv[4]));
  return 0;
}
