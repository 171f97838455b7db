/*
 * Builds one HTML page from an AuditReport. render_audit_html looks up the "hotspots", "coupling",
 * "ratchet" and "knowledge" measures by key and turns each into an inline SVG figure. A measure
 * that is missing or lacks its data gives a captioned figure with a reason instead. Each report
 * section then becomes a table: the section whose data equals the hotspots measure gets the ranked
 * hotspot table, and every other section gets a one-column list of its lines. Repository text such
 * as paths, area names, authors, section lines and notices passes through html_text before it
 * reaches the markup.
 */
#include "audit/html_page.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "audit/baseline_history.hpp"
#include "audit/run.hpp"
#include "util/text.hpp"

namespace tidewall::audit {
namespace {

using Json = nlohmann::ordered_json;

// Longer names are cut in the bar labels (the full name is in the bar's title and the table).
constexpr size_t kMaxAuthorChars = 20;

// The page's only stylesheet. The Content-Security-Policy written in render_audit_html allows
// inline styles and nothing else, so every style lives here. The grid gives each figure a column
// at least 440px wide, so the 1100px page holds two figures side by side and a narrow screen holds
// one.
constexpr std::string_view kStyle = R"css(
body{font-family:system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;margin:0;background:#f6f7f9;color:#1d2330}
main{max-width:1100px;margin:0 auto;padding:16px 20px 48px}
h1{font-size:1.4rem;margin:8px 0}
h2{font-size:1.1rem;margin:28px 0 8px}
.summary{color:#4a5468;margin:2px 0}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(440px,1fr));gap:16px}
figure{background:#fff;border:1px solid #dde1e8;border-radius:8px;margin:0;padding:12px}
figcaption{font-weight:600;margin-bottom:6px}
svg{width:100%;height:auto;display:block}
svg text{font-size:11px;fill:#1d2330}
.empty{color:#6b7487;font-style:italic}
table{border-collapse:collapse;width:100%;background:#fff;font-size:.9rem}
th,td{border-bottom:1px solid #e4e7ec;padding:4px 8px;text-align:left;vertical-align:top}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}
td.path{font-family:ui-monospace,Menlo,Consolas,monospace;word-break:break-all}
.tag{background:#fde2e1;color:#9b1c1c;border-radius:4px;padding:0 4px;font-size:.8rem}
ul{margin:4px 0;padding-left:20px}
)css";

// A rectangle in the SVG's viewBox units, with its origin at the top left.
struct Rect {
  double x, y, w, h;
};

// One treemap file. area is the layout weight: its lines, raised to at least 1 so that an empty
// file still gets a sliver. churn and loc are kept for the colour and the tooltip.
struct Cell {
  std::string path;
  double area;
  uint64_t churn;
  uint64_t loc;
};

// Finds the first measure named `key` whose data is a JSON object, and returns a pointer into
// `report`. It returns nullptr when the measure is absent or its data is not an object, and every
// figure draws its empty state for that.
const Json* measure(const AuditReport& report, std::string_view key) {
  for (const auto& [name, data] : report.measures) {
    if (name == key && data.is_object()) return &data;
  }
  return nullptr;
}

// A JSON string is unwrapped without its quotes; any other value is shown as its JSON text, so a
// number 3 shows as "3".
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// "src/cart/a.ts" gives "a.ts"; a path without a slash is returned whole.
std::string basename(std::string_view path) {
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Splits the cells into two runs of near-equal area along the rectangle's longer side, and so
// on down: every cell gets an area in proportion to its lines.
void lay_out(std::vector<Cell>::iterator begin, std::vector<Cell>::iterator end, Rect r,
             std::vector<std::pair<Cell, Rect>>& out) {
  // An empty range places nothing, and a single cell takes the whole rectangle; both end the
  // recursion.
  if (begin == end) return;
  if (end - begin == 1) {
    out.emplace_back(*begin, r);
    return;
  }
  double total = 0;
  for (auto it = begin; it != end; ++it) total += it->area;
  double half = 0;
  auto split = begin;
  while (split != end - 1 && half + split->area <= total / 2) half += (split++)->area;
  // When the first cell alone is over half, it is taken anyway, so the first run is never empty
  // either. Without this step the recursion would get the same range back and never end.
  if (split == begin) half += (split++)->area;
  // An even split stands in when all areas are zero, which would otherwise divide by zero.
  // Example: areas 50, 30, 20 on 640×360 give share 0.5, so 50 fills the left 320×360. Then 30 and
  // 20 split the taller right half at 0.6, into heights 216 and 144.
  double share = total > 0 ? half / total : 0.5;
  // The cut runs across the longer side, so the cells stay closer to square.
  if (r.w >= r.h) {
    lay_out(begin, split, {r.x, r.y, r.w * share, r.h}, out);
    lay_out(split, end, {r.x + r.w * share, r.y, r.w * (1 - share), r.h}, out);
  } else {
    lay_out(begin, split, {r.x, r.y, r.w, r.h * share}, out);
    lay_out(split, end, {r.x, r.y + r.h * share, r.w, r.h * (1 - share)}, out);
  }
}

// Pale yellow for little change, deep red for the most.
std::string churn_colour(double t) { return fmt::format("hsl({:.0f},85%,{:.0f}%)", 50 - 50 * t, 86 - 44 * t); }

// The caption and reason are inserted as given, and every caller passes fixed text.
std::string empty_figure(std::string_view caption, std::string_view why) {
  return fmt::format("<figure><figcaption>{}</figcaption><p class=\"empty\">{}</p></figure>\n", caption, why);
}

// Draws the "map" array of {path, loc, churn} as a 640×360 treemap.
std::string hotspot_map(const Json* hotspots) {
  constexpr std::string_view kCaption = "Hotspot map — area: lines, colour: churn";
  if (hotspots == nullptr || !hotspots->contains("map") || (*hotspots)["map"].empty()) {
    return empty_figure(kCaption, "No file changed in the window.");
  }
  std::vector<Cell> cells;
  // Starting at 1 keeps the division below defined. When every churn is 0, every cell gets t = 0,
  // the palest colour.
  uint64_t max_churn = 1;
  for (const Json& f : (*hotspots)["map"]) {
    uint64_t loc = f.value("loc", uint64_t{0});
    uint64_t churn = f.value("churn", uint64_t{0});
    cells.push_back({f.value("path", std::string()), static_cast<double>(std::max<uint64_t>(loc, 1)), churn, loc});
    max_churn = std::max(max_churn, churn);
  }
  // The largest files are placed first and so land toward the top left. The stable sort keeps the
  // measure's order among files of equal size.
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.area > b.area; });
  constexpr double kW = 640, kH = 360;
  std::vector<std::pair<Cell, Rect>> placed;
  lay_out(cells.begin(), cells.end(), {0, 0, kW, kH}, placed);
  std::string svg = fmt::format("<svg id=\"hotspot-map\" viewBox=\"0 0 {} {}\" role=\"img\" aria-label=\"{}\">\n", kW,
                                kH, html_text(kCaption));
  for (const auto& [cell, r] : placed) {
    // t is churn relative to the most-changed file: 3 commits against a maximum of 12 gives 0.25.
    double t = static_cast<double>(cell.churn) / static_cast<double>(max_churn);
    svg += fmt::format(
        "<g><rect class=\"cell\" x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\" fill=\"{}\" "
        "stroke=\"#fff\"><title>{} — {} lines, {} commits</title></rect>",
        r.x, r.y, r.w, r.h, churn_colour(t), html_text(cell.path), cell.loc, cell.churn);
    std::string label = basename(cell.path);
    // Labels only cells wide enough for about 7 units per character, counting at most 40
    // characters, and taller than one 11px line. "index.ts" (8 characters) needs a width over 56.
    if (r.w > 7.0 * static_cast<double>(std::min<size_t>(label.size(), 40)) && r.h > 16) {
      // Light text on the deep colours of much change, dark text on the pale ones.
      svg += fmt::format("<text x=\"{:.1f}\" y=\"{:.1f}\" style=\"fill:{}\">{}</text>", r.x + 4, r.y + 14,
                         t > 0.5 ? "#fff" : "#1d2330", html_text(label));
    }
    svg += "</g>\n";
  }
  svg += "</svg>\n";
  return fmt::format("<figure><figcaption>{}</figcaption>\n{}</figure>\n", kCaption, svg);
}

// Draws each file named in "pairs" as a node on a circle, and each pair as an edge between its two
// nodes.
std::string coupling_graph(const Json* coupling) {
  constexpr std::string_view kCaption = "Co-change coupling — files that change together";
  if (coupling == nullptr || (*coupling)["pairs"].empty()) return empty_figure(kCaption, "No coupled pair.");
  // The std::map keeps each path once, in path order; the loop below then numbers the paths 0..n-1
  // in that order.
  std::map<std::string, size_t> index;
  for (const Json& p : (*coupling)["pairs"]) {
    index.emplace(p.value("a", std::string()), 0);
    index.emplace(p.value("b", std::string()), 0);
  }
  size_t n = 0;
  for (auto& [path, i] : index) i = n++;
  constexpr double kW = 640, kH = 380, kCx = 320, kCy = 190, kR = 130;
  // Node i sits on a circle of radius 130 around (320,190), starting at the top and turning
  // clockwise on screen, since SVG's y axis points down. With n = 4, node 0 is at (320,60) and
  // node 1 at (450,190).
  auto at = [&](size_t i) {
    double angle = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n) - std::numbers::pi / 2;
    return std::pair{kCx + kR * std::cos(angle), kCy + kR * std::sin(angle)};
  };
  std::string svg = fmt::format("<svg id=\"coupling-graph\" viewBox=\"0 0 {} {}\" role=\"img\" aria-label=\"{}\">\n",
                                kW, kH, html_text(kCaption));
  // Edges are drawn before nodes, so the circles paint over the line ends.
  for (const Json& p : (*coupling)["pairs"]) {
    auto [x1, y1] = at(index[p.value("a", std::string())]);
    auto [x2, y2] = at(index[p.value("b", std::string())]);
    double ratio = p.value("ratio", 0.0);
    // A stronger pair draws darker and thicker. Ratio 0.5 gives opacity 0.65, and shared 9 gives
    // width 4; the width stops at 9 once shared reaches 24.
    svg += fmt::format(
        "<line class=\"edge\" x1=\"{:.1f}\" y1=\"{:.1f}\" x2=\"{:.1f}\" y2=\"{:.1f}\" stroke=\"#c0392b\" "
        "stroke-opacity=\"{:.2f}\" stroke-width=\"{:.1f}\"><title>{} ↔ {}: {} shared, ratio {:.2f}</title></line>\n",
        x1, y1, x2, y2, 0.3 + 0.7 * ratio, 1 + std::min(8.0, p.value("shared", 0.0) / 3), html_text(text_of(p["a"])),
        html_text(text_of(p["b"])), p.value("shared", 0), ratio);
  }
  for (const auto& [path, i] : index) {
    auto [x, y] = at(i);
    // Labels on the right half start 10 units right of the node, and labels on the left end 10
    // units left of it, so the text runs away from the circle.
    bool right = x >= kCx;
    svg += fmt::format(
        "<g><circle class=\"node\" cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"6\" fill=\"#2c3e50\"><title>{}</title></circle>"
        "<text x=\"{:.1f}\" y=\"{:.1f}\" text-anchor=\"{}\">{}</text></g>\n",
        x, y, html_text(path), right ? x + 10 : x - 10, y + 4, right ? "start" : "end", html_text(basename(path)));
  }
  svg += "</svg>\n";
  return fmt::format("<figure><figcaption>{}</figcaption>\n{}</figure>\n", kCaption, svg);
}

// Plots "history" entries of {committed, entries} as a line of baseline size over commit time.
std::string burn_down_chart(const Json* ratchet) {
  constexpr std::string_view kCaption = "Ratchet burn-down — baseline entries per committed version";
  // A line needs two points; fewer gives the empty figure.
  if (ratchet == nullptr || (*ratchet)["history"].size() < 2) {
    return empty_figure(kCaption, "Fewer than two committed versions of baseline.json.");
  }
  struct Point {
    double t, entries;
  };
  std::vector<Point> points;
  for (const Json& v : (*ratchet)["history"]) {
    // A committed value that does not parse counts as time 0.
    double t = parse_commit_time(v.value("committed", std::string())).value_or(0);
    points.push_back({t, v.value("entries", 0.0)});
  }
  auto [tmin, tmax] = std::minmax_element(points.begin(), points.end(), [](auto& a, auto& b) { return a.t < b.t; });
  // t1 is at least t0 + 1, so x() never divides by zero when every version has the same time.
  double t0 = tmin->t, t1 = std::max(tmax->t, t0 + 1);
  // top is at least 1, so y() never divides by zero when every version has 0 entries. The axis
  // runs from 0 up to the largest count.
  double top = 1;
  for (const Point& p : points) top = std::max(top, p.entries);
  constexpr double kW = 640, kH = 300, kLeft = 56, kRight = 16, kTop = 16, kBottom = 36;
  // x maps [t0, t1] onto 56..624. y puts 0 entries on the axis at 264 and `top` at 16.
  auto x = [&](double t) { return kLeft + (t - t0) / (t1 - t0) * (kW - kLeft - kRight); };
  auto y = [&](double e) { return kTop + (1 - e / top) * (kH - kTop - kBottom); };
  std::string svg = fmt::format("<svg id=\"burn-down\" viewBox=\"0 0 {} {}\" role=\"img\" aria-label=\"{}\">\n", kW, kH,
                                html_text(kCaption));
  // The vertical axis runs at x = 56 from 16 to 264, and the horizontal axis at y = 264 from 56 to
  // 624.
  svg += fmt::format(
      "<line x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\" stroke=\"#8a93a6\"/>"
      "<line x1=\"{0}\" y1=\"{2}\" x2=\"{3}\" y2=\"{2}\" stroke=\"#8a93a6\"/>\n",
      kLeft, kTop, kH - kBottom, kW - kRight);
  svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">{:.0f}</text>", kLeft - 6, y(top) + 4, top);
  svg += fmt::format("<text x=\"{}\" y=\"{:.1f}\" text-anchor=\"end\">0</text>\n", kLeft - 6, y(0) + 4);
  svg += fmt::format("<text x=\"{}\" y=\"{}\">{}</text>", kLeft, kH - 12, day_of(static_cast<int64_t>(t0 / 1000)));
  svg += fmt::format("<text x=\"{}\" y=\"{}\" text-anchor=\"end\">{}</text>\n", kW - kRight, kH - 12,
                     day_of(static_cast<int64_t>(t1 / 1000)));
  std::string line;
  // The points are joined in history order, as listed, without sorting by time.
  for (const Point& p : points) line += fmt::format("{:.1f},{:.1f} ", x(p.t), y(p.entries));
  svg += fmt::format("<polyline class=\"trend\" points=\"{}\" fill=\"none\" stroke=\"#2e86de\" stroke-width=\"2\"/>\n",
                     util::trim(line));
  for (const Point& p : points) {
    svg += fmt::format(
        "<circle class=\"point\" cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"3.5\" fill=\"#2e86de\"><title>{}: {:.0f} "
        "entries</title></circle>\n",
        x(p.t), y(p.entries), day_of(static_cast<int64_t>(p.t / 1000)), p.entries);
  }
  svg += "</svg>\n";
  return fmt::format("<figure><figcaption>{}</figcaption>\n{}</figure>\n", kCaption, svg);
}

// Draws one bar row per area, showing the top author's share of that area's commits.
std::string knowledge_bars(const Json* knowledge) {
  constexpr std::string_view kCaption = "Knowledge concentration — the top author's share per area";
  if (knowledge == nullptr || (*knowledge)["areas"].empty()) return empty_figure(kCaption, "No commit in any area.");
  const Json& areas = (*knowledge)["areas"];
  constexpr double kW = 640, kRow = 26, kLabel = 200, kBar = 250;
  // Each row is 26 units high, plus an 8-unit margin: 5 areas give a height of 138.
  double height = kRow * static_cast<double>(areas.size()) + 8;
  std::string svg = fmt::format("<svg id=\"knowledge\" viewBox=\"0 0 {} {:.0f}\" role=\"img\" aria-label=\"{}\">\n", kW,
                                height, html_text(kCaption));
  double y = 4;
  for (const Json& a : areas) {
    double share = a.value("share", 0.0);
    bool concentrated = a.value("concentrated", false);
    // Each row holds the area name right-aligned to x = 192, a grey track 250 wide from x = 200,
    // and a bar 250 × share wide (share 0.64 gives 160). The bar is red when the area is
    // concentrated. The author and percentage follow at x = 458; only this label truncates the
    // author to kMaxAuthorChars, while the bar's title keeps the full name.
    svg += fmt::format(
        "<g><text x=\"{:.0f}\" y=\"{:.1f}\" text-anchor=\"end\">{}</text>"
        "<rect x=\"{:.0f}\" y=\"{:.1f}\" width=\"{:.0f}\" height=\"16\" fill=\"#eef0f4\"/>"
        "<rect class=\"bar\" x=\"{:.0f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"16\" fill=\"{}\">"
        "<title>{}: {} {:.0f}% of {} commits</title></rect>"
        "<text x=\"{:.0f}\" y=\"{:.1f}\">{} {:.0f}%</text></g>\n",
        kLabel - 8, y + 12, html_text(text_of(a["area"])), kLabel, y, kBar, kLabel, y, kBar * share,
        concentrated ? "#c0392b" : "#7f8fa6", html_text(text_of(a["area"])), html_text(text_of(a["author"])),
        std::round(share * 100), a.value("commits", 0), kLabel + kBar + 8, y + 12,
        html_text(util::truncate_chars(text_of(a["author"]), kMaxAuthorChars)), std::round(share * 100));
    y += kRow;
  }
  svg += "</svg>\n";
  return fmt::format("<figure><figcaption>{}</figcaption>\n{}</figure>\n", kCaption, svg);
}

// Writes the section title and one row per line, or a placeholder when the section has no lines.
std::string lines_table(const AuditSection& section) {
  std::string html = fmt::format("<h2>{}</h2>\n", html_text(section.title));
  if (section.lines.empty()) return html + "<p class=\"empty\">(nothing to report)</p>\n";
  html += "<table><tbody>\n";
  for (const std::string& line : section.lines) html += fmt::format("<tr><td>{}</td></tr>\n", html_text(line));
  return html + "</tbody></table>\n";
}

// Writes data["files"] in the order given, ranked from 1, with the tags built in `notes`.
std::string hotspot_table(const AuditSection& section, const Json& data) {
  std::string html = fmt::format("<h2>{}</h2>\n", html_text(section.title));
  if (data["files"].empty()) return html + "<p class=\"empty\">(nothing to report)</p>\n";
  html +=
      "<table><thead><tr><th class=\"num\">#</th><th>file</th><th class=\"num\">churn</th><th class=\"num\">lines"
      "</th><th class=\"num\">score</th><th class=\"num\">accel</th><th>notes</th></tr></thead><tbody>\n";
  size_t rank = 0;
  for (const Json& f : data["files"]) {
    std::string notes;
    if (f.value("untested", false)) notes += "<span class=\"tag\">UNTESTED</span> ";
    // Growth is shown only when it is an integer above zero. A file that did not exist when the
    // window began, or that shrank, shows no growth.
    if (f["growth"].is_number_integer() && f["growth"].get<int64_t>() > 0) {
      notes += fmt::format("+{} lines", f["growth"].get<int64_t>());
    }
    html += fmt::format(
        "<tr><td class=\"num\">{}</td><td class=\"path\">{}</td><td class=\"num\">{}</td><td class=\"num\">{}</td>"
        "<td class=\"num\">{:.0f}</td><td class=\"num\">{:.2f}</td><td>{}</td></tr>\n",
        ++rank, html_text(text_of(f["path"])), f.value("churn", 0), f.value("loc", 0), f.value("score", 0.0),
        f.value("accel", 0.0), notes);
  }
  return html + "</tbody></table>\n";
}

}  // namespace

// Works in three steps. Invalid UTF-8 is first replaced lossily. Control characters are then made
// visible. Finally the five HTML-special characters are replaced. That last step is a single pass
// over the input, so the entities it writes are never escaped again. Both quote kinds are escaped,
// so the result is usable inside either kind of quoted attribute.
std::string html_text(std::string_view text) {
  std::string shown = util::escape_controls(util::is_valid_utf8(text) ? std::string(text) : util::to_lossy_utf8(text));
  std::string out;
  out.reserve(shown.size());
  for (char c : shown) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string render_audit_html(const AuditReport& report) {
  // A report that is not at full detail is not drawn. failed_report, built from the header and
  // kPartialFigures, is rendered in its place.
  if (report.detail != Detail::full) return render_audit_html(failed_report(report.header, kPartialFigures));
  std::string html = fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>{}</title>\n<style>{}</style>\n</head>\n<body>\n<main>\n<h1>{}</h1>\n",
      html_text(report.header), kStyle, html_text(report.header));
  for (const std::string& line : report.summary) html += fmt::format("<p class=\"summary\">{}</p>\n", html_text(line));
  html += "<div class=\"grid\">\n";
  html += hotspot_map(measure(report, "hotspots"));
  html += coupling_graph(measure(report, "coupling"));
  html += burn_down_chart(measure(report, "ratchet"));
  html += knowledge_bars(measure(report, "knowledge"));
  html += "</div>\n";
  const Json* hotspots = measure(report, "hotspots");
  for (const AuditSection& section : report.sections) {
    // The hotspots section is recognised by deep JSON equality between its data and the hotspots
    // measure, not by its title. Every other section gets the plain line table.
    bool is_hotspots = hotspots != nullptr && section.data == *hotspots;
    html += is_hotspots ? hotspot_table(section, *hotspots) : lines_table(section);
  }
  // The "Skipped" list appears only when there are notices.
  if (!report.notices.empty()) {
    html += "<h2>Skipped</h2>\n<ul>\n";
    for (const std::string& notice : report.notices) html += fmt::format("<li>{}</li>\n", html_text(notice));
    html += "</ul>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

}  // namespace tidewall::audit
