#include "tools/mkdriverdata/DriverData.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/MacTypes.h"
#include "platform/resources/ResourceContainer.h"
#include "tools/mkdriverdata/Container.h"
#include "tools/mkdriverdata/Description.h"
#include "tools/mkdriverdata/ParamFiles.h"
#include "tools/mkdriverdata/Profiles.h"

namespace fs = std::filesystem;

namespace mkdriverdata {

namespace {

// The driver's file lists: 16060 the first scanner model, 16061 the second.
constexpr int kModelLists[] = {16060, 16061};
constexpr int kContainerItem = 1;
constexpr int kDriverFolderItem = 2;
constexpr int kFramesItem = 11;
// The threshold files' list (16200); its item 4, the user's own override,
// is not shipped.
constexpr int kThresholdList = 16200;

std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DescriptionError(path.string() + ": cannot read");
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Threshold files: "file ITEM" then its integers, "end"; written one value a
// line, each line ended by a carriage return as the readers expect.
std::vector<std::pair<int, std::vector<std::uint8_t>>> ReadThresholds(Description& d) {
  std::vector<std::pair<int, std::vector<std::uint8_t>>> files;
  while (!d.AtEnd()) {
    d.Expect("file");
    const int item = int(d.Integer(1, 255));
    std::string text;
    while (!d.PeekWord("end")) {
      if (!d.PeekNumber()) d.Fail("a value or \"end\" was expected");
      const std::int64_t v = d.Integer(-0x7FFFFFFF, 0x7FFFFFFF);
      if (v == -1) d.Fail("-1 reads as a missing value");
      text += std::to_string(v) + "\r";
    }
    d.Expect("end");
    files.emplace_back(item, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  return files;
}

// Description files of a folder, in name order so the output is stable.
std::vector<fs::path> DescriptionFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> MakeContainer(const fs::path& folder) {
  std::vector<ModuleBlock> modules;
  for (const fs::path& file : DescriptionFiles(folder)) {
    Description d = Description::FromFile(file.string());
    for (ModuleBlock& m : ReadModules(d)) modules.push_back(std::move(m));
  }
  std::stable_sort(modules.begin(), modules.end(),
                   [](const ModuleBlock& a, const ModuleBlock& b) { return a.id < b.id; });
  return BuildContainer(modules);
}

}  // namespace

StringLists ReadStringLists(const std::string& resourceFile) {
  std::vector<vx::ResourceEntry> entries;
  std::string why;
  if (vx::ReadResourceFile(resourceFile, &entries, &why) != 0) {
    throw DescriptionError(resourceFile + ": " + why);
  }
  StringLists lists;
  for (const vx::ResourceEntry& e : entries) {
    if (e.type != Fcc("STR#")) continue;
    const auto& p = e.data;
    if (p.size() < 2) continue;
    size_t count = size_t(p[0]) << 8 | p[1];
    std::vector<std::string> items;
    size_t at = 2;
    for (size_t i = 0; i < count && at < p.size() && at + 1 + p[at] <= p.size(); ++i) {
      items.emplace_back(reinterpret_cast<const char*>(p.data() + at + 1), p[at]);
      at += 1 + p[at];
    }
    lists[e.id] = std::move(items);
  }
  return lists;
}

const std::string& Item(const StringLists& lists, int id, int index) {
  auto it = lists.find(id);
  if (it == lists.end() || index < 1 || size_t(index) > it->second.size() || it->second[index - 1].empty()) {
    throw DescriptionError("string list " + std::to_string(id) + " has no item " + std::to_string(index));
  }
  return it->second[index - 1];
}

std::vector<std::string> Generate(const Options& options) {
  StringLists lists = ReadStringLists(options.strings);
  fs::path local(options.localDomain);
  fs::path descriptions(options.descriptions);
  std::vector<std::string> written;
  auto write = [&](const fs::path& path, const std::vector<std::uint8_t>& data) {
    fs::create_directories(path.parent_path());
    WriteFileAtomically(path.string(), data);
    written.push_back(path.string());
  };

  const std::vector<std::uint8_t> container = MakeContainer(descriptions / "Processing");
  for (int list : kModelLists) {
    fs::path driverFolder = local / "Library" / "Preferences" / Item(lists, list, kDriverFolderItem);
    write(driverFolder / Item(lists, list, kContainerItem), container);
  }

  Description paramDescription = Description::FromFile((descriptions / "ParamDB.txt").string());
  for (const ParamFile& f : ReadParamFiles(paramDescription)) {
    for (int list : kModelLists) {
      fs::path driverFolder = local / "Library" / "Preferences" / Item(lists, list, kDriverFolderItem);
      write(driverFolder / Item(lists, list, f.item), f.data);
    }
  }

  fs::path profiles = local / "Library" / "ColorSync" / "Profiles";
  Description profileDescription = Description::FromFile((descriptions / "Profiles.txt").string());
  for (const ProfileDescription& p : ReadProfiles(profileDescription)) {
    const std::vector<std::uint8_t> bytes = BuildProfile(p);
    for (int list : kModelLists) write(profiles / Item(lists, list, p.item), bytes);
  }

  // The film frame detector's parameters are key and value lines as they
  // stand.
  const std::vector<std::uint8_t> frames = ReadBytes(descriptions / "Frames.txt");
  for (int list : kModelLists) {
    write(local / "Library" / "Preferences" / Item(lists, list, kDriverFolderItem) / Item(lists, list, kFramesItem),
          frames);
  }

  Description thresholdDescription = Description::FromFile((descriptions / "Thresholds.txt").string());
  for (const auto& [item, bytes] : ReadThresholds(thresholdDescription)) {
    for (int list : kModelLists) {
      write(local / "Library" / "Preferences" / Item(lists, list, kDriverFolderItem) /
                Item(lists, kThresholdList, item),
            bytes);
    }
  }
  return written;
}

}  // namespace mkdriverdata
