#include "generation/playlist_plan.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>

#include "folders/folder_ops.h"
#include "generation/extinf.h"
#include "sortedlist/sorted_list.h"
#include "util/file_uri.h"
#include "util/ntfs_name_key.h"
#include "util/relative_path.h"
#include "util/text.h"

namespace velmora {
namespace {

constexpr PathStyle kPathStyle{.separator = kPathSeparator, .ignore_case = kNamesIgnoreCase};
constexpr PathSyntax kPathSyntax =
    kPathSeparator == '\\' ? PathSyntax::kWindows : PathSyntax::kPosix;

bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Whether a player would not take `entry` as it stands: one that trims its lines would cut a
// blank or U+FEFF at its start, and every player skips a line that begins with "#" as a
// comment or, in an extended playlist, an information line.
bool PlayerWouldMisread(std::string_view entry) {
  if (entry.empty()) return false;
  const char c = entry.front();
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '#' ||
         entry.starts_with("\xEF\xBB\xBF");
}

// Whether the name of a sub-folder could be taken by a playlist in its parent's mirror folder.
bool IsPlaylistLike(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  const auto ends_with = [&](std::string_view extension) {
    if (name.size() < extension.size()) return false;
    const std::string_view end = name.substr(name.size() - extension.size());
    for (std::size_t i = 0; i < end.size(); ++i) {
      if (AsciiLower(end[i]) != extension[i]) return false;
    }
    return true;
  };
  return name.empty() || ends_with(".m3u") || ends_with(".m3u8");
}

}  // namespace

PlaylistOptions PlaylistOptions::Of(const RunOptions& options) {
  PlaylistOptions o;
  o.use_filter = options.UseFilter();
  o.shift = options.ShiftLocation();
  if (o.shift) o.shift_text = options.LocationShift();
  o.relative = options.RelativeEntries();
  o.uri = options.UriEntries();
  o.one_level_higher = options.OneLevelHigher();
  o.format = options.OutputFormat();
  o.keep_unchanged = options.KeepUnchanged();
  o.extended = options.ExtendedEntries();
  o.track_order = options.TrackOrder();
  return o;
}

TrackPlace TrackPlace::Of(const TrackTags& tags) {
  if (!tags.track) return TrackPlace{};
  return TrackPlace{.untracked = false, .disc = tags.disc, .track = *tags.track};
}

void TrackOrderedEntries::Add(TrackPlace place, std::string_view info, std::string_view line,
                              std::string_view name) {
  places_.push_back(place);
  infos_.push_back(info);
  lines_.push_back(line);
  names_.push_back(name);
}

std::vector<uint32_t> TrackOrderedEntries::Order() const {
  std::vector<uint32_t> order(places_.size());
  for (uint32_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return places_[a] < places_[b]; });
  return order;
}

void TrackOrderedEntries::Clear() {
  places_.clear();
  infos_.Release();
  lines_.Release();
  names_.Release();
}

ExtensionFilter::ExtensionFilter(System& system, const std::string& filter_text) : system_(system) {
  const std::size_t dot = filter_text.find('.');
  const std::string upper =
      system.ToUpper(dot == std::string::npos ? std::string_view(filter_text)
                                              : std::string_view(filter_text).substr(dot + 1));
  if (!upper.empty()) {
    std::size_t start = 0;
    for (std::size_t semicolon; (semicolon = upper.find(';', start)) != std::string::npos;
         start = semicolon + 1) {
      extensions_.push_back(upper.substr(start, semicolon - start));
    }
    extensions_.push_back(upper.substr(start));
  }
  constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz";
  constexpr std::string_view kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  ascii_upper_is_plain_ = system.ToUpper(kLower) == kUpper && system.ToUpper(kUpper) == kUpper;
}

bool ExtensionFilter::Wants(std::string_view file_name) const {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view extension =
      dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
  std::string upper;
  if (ascii_upper_is_plain_ && IsAscii(extension)) {
    upper = AsciiUpper(extension);
  } else {
    upper = system_.ToUpper(extension);
  }
  return IsInArray(upper, extensions_);
}

bool IsInArray(std::string_view text, const std::vector<std::string>& list) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

const std::string* RealPathOnce::Get() {
  if (!real_) {
    std::unique_ptr<Folder> folder;
    real_ = fs_.OpenFolder(path_, &folder) == 0 ? folder->path() : std::string();
  }
  return real_->empty() ? nullptr : &*real_;
}

PlaylistPlan PlanPlaylist(std::string_view mirror_folder, bool one_level_higher, bool utf8,
                          std::string_view real_path) {
  std::string_view trimmed = DropOneTrailing(mirror_folder, kPathSeparator);
  std::size_t last = trimmed.rfind(kPathSeparator);
  std::string_view name = last == std::string_view::npos ? trimmed : trimmed.substr(last + 1);
  // An output folder named by "." or ".." (or with a separator at its end) has no name of its
  // own in its text: its playlist is named after the folder itself, found by its real path,
  // and the folder one level higher is its real parent.
  if ((name.empty() || name == "." || name == "..") && real_path.size() > kRootLength) {
    trimmed = real_path;
    last = trimmed.rfind(kPathSeparator);
    name = trimmed.substr(last + 1);
  }
  PlaylistPlan plan{.utf8 = utf8};
  std::string_view folder = mirror_folder;
  if (one_level_higher && Utf16Length(mirror_folder) != kRootLength) {
    // The parent keeps its trailing separator; without one there is no parent to name.
    folder = last == std::string_view::npos ? std::string_view() : trimmed.substr(0, last + 1);
  }
  plan.folder.assign(folder);
  const std::string_view extension = utf8 ? ".m3u8" : ".m3u";
  std::string path = plan.folder + std::string(name) + std::string(extension);
  if (Utf16Length(path) > kPlaylistPathLimit && !path.starts_with(kNetworkPrefix)) {
    const std::size_t folder_units = Utf16Length(folder);
    const std::size_t name_room = kPlaylistPathLimit - extension.size();
    const std::size_t room = folder_units < name_room ? name_room - folder_units : 0;
    name = Utf16Prefix(name, room);
  }
  const std::size_t name_room = kMaxNameLength - extension.size();
  if (NameLength(name) > name_room) {
    while (NameLength(name) > name_room) name = Utf16Prefix(name, Utf16Length(name) - 1);
    plan.name_cut = true;
  }
  plan.name.assign(name).append(extension);
  return plan;
}

std::string MirrorFolderOf(std::string_view folder, std::string_view source_root,
                           std::string_view output_root) {
  std::string_view below = folder.substr(std::min(source_root.size(), folder.size()));
  while (!below.empty() && below.front() == kPathSeparator) below.remove_prefix(1);
  std::string mirror(output_root);
  if (below.empty() || mirror.empty() || mirror.back() != kPathSeparator) {
    mirror += kPathSeparator;
  }
  return mirror.append(below);
}

std::string JoinFolders(std::string base, std::string_view tail) {
  while (!tail.empty() && tail.front() == kPathSeparator) tail.remove_prefix(1);
  if (tail.empty()) return base;
  if (base.empty() || base.back() != kPathSeparator) base.push_back(kPathSeparator);
  return base.append(tail);
}

std::string_view WrittenEntry(std::string_view entry, bool shifted, bool uri,
                              std::string* scratch) {
  if (!shifted && PlayerWouldMisread(entry) && !IsAbsolutePath(entry, kPathSyntax)) {
    scratch->assign(1, '.').append(1, kPathSeparator).append(entry);
    return *scratch;
  }
  if (uri) {
    if (std::optional<std::string> written = FileUri(entry, kPathSyntax)) {
      *scratch = std::move(*written);
      return *scratch;
    }
  }
  return entry;
}

std::vector<uint32_t> NtfsListOrder(const PackedTexts& names) {
  return NtfsOrder(names.all(), names.ends());
}

bool IsWalkedFolder(const DirEntry& entry) {
  const std::string_view name = StripAtNull(entry.name);
  return !name.empty() && name != "." && name != ".." && !BreaksPlaylistLines(name) &&
         IsFolderAttribute(entry.attributes);
}

bool IsFolderAttribute(uint32_t attributes) {
  return (attributes & ~uint32_t{kAttrReadOnly | kAttrHidden | kAttrSystem}) == kAttrDirectory;
}

NamesOrder::NamesOrder(clsSortedList<std::string>* list) {
  std::unique_ptr<Collator> collator = list != nullptr ? list->CloneCollator() : nullptr;
  if (collator == nullptr) {
    answer_ = list != nullptr && list->OrdersAfterSeparatorAlone(kPathSeparator);
    return;
  }
  try {
    thread_ = std::thread([this, owned = std::move(collator)]() mutable {
      const bool answer = owned->OrdersAfterSeparatorAlone(kPathSeparator);
      owned.reset();  // gone before the answer is: whoever waits for it finds no copy left
      std::lock_guard lock(mutex_);
      answer_ = answer;
      answered_.notify_all();
    });
  } catch (const std::system_error&) {
    answer_ = list->OrdersAfterSeparatorAlone(kPathSeparator);
  }
}

NamesOrder::~NamesOrder() {
  if (thread_.joinable()) thread_.join();
}

std::optional<bool> NamesOrder::Answered() const {
  std::lock_guard lock(mutex_);
  return answer_;
}

bool NamesOrder::Await() {
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return answer_.has_value(); });
  return *answer_;
}

RunPlanner::RunPlanner(System& system, RunPaths paths, const ExtensionFilter& filter, bool sorting,
                       CollationOptions order, NamesOrder* names_order, TagReader& tags,
                       TextFileOptions file_options)
    : system_(system),
      paths_(std::move(paths)),
      filter_(filter),
      sorting_(sorting),
      order_(order),
      names_order_(names_order),
      tags_(tags),
      file_options_(file_options) {}

void RunPlanner::Publish(const PlaylistOptions& options) {
  std::lock_guard lock(mutex_);
  if (options_ == nullptr || *options_ != options) {
    options_ = std::make_shared<const PlaylistOptions>(options);
  }
}

void RunPlanner::SetRealPaths(std::string real_source, std::string real_output) {
  std::lock_guard lock(mutex_);
  paths_.real_source = std::move(real_source);
  paths_.real_output = std::move(real_output);
}

std::shared_ptr<const PlaylistOptions> RunPlanner::Options() const {
  std::lock_guard lock(mutex_);
  return options_;
}

bool RunPlanner::Pushes(const DirEntry& entry) const {
  return IsWalkedFolder(entry);
}

std::string RunPlanner::NameKey(std::string_view name) const {
  std::string key = IsAscii(name) ? AsciiUpper(name) : system_.ToUpper(name);
  while (!key.empty() && (key.back() == '.' || key.back() == ' ')) key.pop_back();
  return key;
}

// Only the folder its parent's mirror folder and the name make, short enough to be made, and
// whose name no playlist of the run takes (a playlist the walk writes before it gets there
// could be meant to take that name).
bool RunPlanner::MakesAhead(const std::string& folder, std::string_view name) const {
  if (IsPlaylistLike(name) || folder.size() < name.size() + 2) return false;
  const std::string parent = folder.substr(0, folder.size() - name.size() - 1);
  const std::string mirror = MirrorFolderOf(folder, paths_.source_root, paths_.output_root);
  const std::string parent_mirror = MirrorFolderOf(parent, paths_.source_root, paths_.output_root);
  return parent_mirror.ends_with(kPathSeparator) &&
         mirror == parent_mirror + std::string(name) + kPathSeparator &&
         Utf16Length(mirror) <= kMaxFolderPathUnits;
}

// The folder whose playlist is planned, and where its files' entries start from.
struct RunPlanner::Planned {
  const std::string& path;    // the source folder, ending with a separator
  std::string mirror;         // its mirror folder
  PlaylistPlan plan;          // where its playlist goes
  std::string real_playlist;  // the real path of the folder the playlist goes into
};

// The part of every entry before the file's name, for the options: the way from the
// playlist's folder (relative), the shifted folder, or the folder itself. False when a
// relative entry has no way there (another drive), which the walk writes absolute, with a
// line in the log.
bool RunPlanner::EntryFolder(const Planned& at, const PlaylistOptions& options,
                             std::string* part) const {
  if (options.relative) {
    std::string real_source;
    {
      std::lock_guard lock(mutex_);
      real_source = paths_.real_source;
    }
    if (real_source.empty() || at.real_playlist.empty()) return false;
    const std::string file_folder =
        JoinFolders(real_source, std::string_view(at.path).substr(paths_.source_root.size()));
    std::optional<std::string> way = RelativeFolderPath(at.real_playlist, file_folder, kPathStyle);
    if (!way) return false;
    *part = std::move(*way);
    return true;
  }
  *part = options.shift ? ReplaceLeading(at.path, paths_.source_root, options.shift_text) : at.path;
  return true;
}

std::shared_ptr<const PlaylistAhead> RunPlanner::Plan(const std::string& folder,
                                                      const std::vector<DirEntry>& entries,
                                                      FolderTags* tags) {
  const std::shared_ptr<const PlaylistOptions> options = Options();
  if (options == nullptr) return nullptr;
  const bool utf8 = options->format == PlaylistFormat::kM3u8;
  Planned at{.path = folder,
             .mirror = MirrorFolderOf(folder, paths_.source_root, paths_.output_root),
             .plan = {},
             .real_playlist = {}};
  at.plan = PlanPlaylist(at.mirror, options->one_level_higher, utf8);
  // Where the walk's steps would need more than the paths tell (a folder named by "." or
  // "..", a playlist beside the output folder, a path that needs a line in the log), they
  // decide for themselves.
  const std::string_view own = DropOneTrailing(at.mirror, kPathSeparator);
  const std::string_view last = own.substr(own.rfind(kPathSeparator) + 1);
  const bool in_parent = at.plan.folder != at.mirror;
  if (last.empty() || last == "." || last == ".." || at.plan.folder.empty() || at.plan.name_cut ||
      Utf16Length(at.plan.path()) > kPlaylistPathLimit ||
      !at.plan.folder.starts_with(paths_.output_root)) {
    return nullptr;
  }
  {
    std::lock_guard lock(mutex_);
    if (paths_.real_output.empty()) return nullptr;
    at.real_playlist =
        JoinFolders(paths_.real_output,
                    std::string_view(at.plan.folder)
                        .substr(std::min(paths_.output_root.size(), at.plan.folder.size())));
  }
  while (at.real_playlist.size() > kRootLength && at.real_playlist.back() == kPathSeparator) {
    at.real_playlist.pop_back();
  }

  auto playlist = std::make_shared<PlaylistAhead>();
  playlist->in_parent = in_parent;
  playlist->name = at.plan.name;
  playlist->options = file_options_;
  playlist->options.encoding = utf8 ? TextEncoding::kUtf8 : TextEncoding::kCodePage;
  playlist->options.keep_unchanged = options->keep_unchanged;
  playlist->place_ahead = !in_parent;

  bool open = false;
  bool relative = false;
  bool shifted = false;
  std::string part;  // the folder part of every entry
  std::size_t listed = 0;
  // Each file's #EXTINF line and place in track order, by key number.
  std::vector<std::string> infos;
  std::vector<TrackPlace> places;
  TrackOrderedEntries held;  // in track order: the entries in the order the other options give
  std::string entry;
  std::string scratch;
  // As the walk does, the files are collected by name and written in order at the folder's
  // end; sorted, by name where the collator's order allows it, else by the whole entry.
  const bool keyed_by_name = sorting_ && names_order_->Await();
  const bool reads_tags = options->extended || options->track_order;
  bool key_names = false;
  // One entry in the order the other options give: its lines, or held for the track order.
  const auto put = [&](std::string_view info, const std::string& whole, TrackPlace place) {
    const std::string_view line = WrittenEntry(whole, shifted, options->uri && !relative, &scratch);
    if (options->track_order) {
      held.Add(place, info, line);
      return;
    }
    if (options->extended) playlist->lines.push_back(info);
    playlist->lines.push_back(line);
  };
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string_view name = StripAtNull(entries[i].name);
    if (name.empty()) break;  // the walk's listing ends there
    if (name == "." || name == ".." || BreaksPlaylistLines(name) ||
        IsFolderAttribute(entries[i].attributes)) {
      continue;
    }
    if (options->use_filter && !filter_.Wants(name)) continue;
    if (!open) {
      if (utf8 && !IsValidUtf8(name)) continue;  // opens no playlist
      open = true;
      // Relative entries that have no way there are written absolute by the walk, which says
      // so once in the log: it decides.
      if (!EntryFolder(at, *options, &part)) return nullptr;
      relative = options->relative;
      shifted = !relative && options->shift;
      if (options->extended) playlist->lines.push_back(kExtendedHeader);
      key_names = !sorting_ || (keyed_by_name && part.ends_with(kPathSeparator));
    }
    if (utf8 && (!IsValidUtf8(name) || !IsValidUtf8(part))) continue;  // left out
    ++listed;
    TrackPlace place;
    std::string info;
    if (reads_tags) {
      const TrackTags* read = tags != nullptr ? tags->Get(i) : nullptr;
      if (read != nullptr && options->extended && read->LacksLength()) read = nullptr;
      const std::string path = read == nullptr ? folder + std::string(name) : std::string();
      const TrackTags own_read = read != nullptr     ? TrackTags{}
                                 : options->extended ? tags_.Read(path)
                                                     : tags_.ReadNumbers(path);
      const TrackTags& file_tags = read != nullptr ? *read : own_read;
      // A read that a cancel stopped lacks the file's tags: the walk stops in this folder.
      if (file_tags.end == TagReadEnd::kCancelled) return nullptr;
      if (options->extended) info = ExtinfLine(file_tags, name);
      place = TrackPlace::Of(file_tags);
    }
    infos.push_back(std::move(info));
    places.push_back(place);
    if (key_names) {
      playlist->keys.push_back(name);
    } else {
      entry.assign(part).append(name);
      playlist->keys.push_back(entry);
    }
  }
  if (!open || listed == 0) return nullptr;
  if (!sorting_) {
    playlist->order = std::make_shared<const std::vector<uint32_t>>(NtfsListOrder(playlist->keys));
  } else if (!SortKeys(playlist.get())) {
    return nullptr;
  }
  const std::string_view folder_part = key_names ? std::string_view(part) : std::string_view();
  for (const uint32_t k : *playlist->order) {
    entry.assign(folder_part).append(playlist->keys[k]);
    put(infos[k], entry, places[k]);
  }
  held.InTrackOrder([&](std::string_view info, std::string_view line, std::string_view) {
    if (options->extended) playlist->lines.push_back(info);
    playlist->lines.push_back(line);
    return true;
  });
  return playlist;
}

// Sorts the keys of `plan` as the run's sorted list sorts a folder's keys: the same forms, the
// same sort from the same start, so the same order.
bool RunPlanner::SortKeys(PlaylistAhead* plan) const {
  std::unique_ptr<clsSortedList<uint32_t>> list = TakeList();
  bool sorted = true;
  try {
    const PackedTexts forms = list->MakeForms(plan->keys);
    for (std::size_t k = 0; k < plan->keys.size(); ++k) {
      list->AddWithForm(plan->keys[k], forms[k], static_cast<uint32_t>(k));
    }
    auto order = std::make_shared<std::vector<uint32_t>>();
    order->reserve(plan->keys.size());
    list->VisitInOrder([&](std::string_view, const uint32_t& k) {
      order->push_back(k);
      return true;
    });
    plan->order = std::move(order);
  } catch (const SortedListError&) {
    sorted = false;
  }
  list->Clear();
  std::lock_guard lock(mutex_);
  lists_.push_back(std::move(list));
  return sorted;
}

// A sorted list of the run's order for one plan: one a plan before gave back, or a new one.
std::unique_ptr<clsSortedList<uint32_t>> RunPlanner::TakeList() const {
  {
    std::lock_guard lock(mutex_);
    if (!lists_.empty()) {
      std::unique_ptr<clsSortedList<uint32_t>> list = std::move(lists_.back());
      lists_.pop_back();
      return list;
    }
  }
  auto list = std::make_unique<clsSortedList<uint32_t>>(MakeCaseBlindCollator(order_));
  list->SortMode(kSortModeText);
  return list;
}

RunPlanner::~RunPlanner() = default;

}  // namespace velmora
