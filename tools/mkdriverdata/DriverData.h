// Lays the driver's data files out in a local domain: every file name comes
// from the framework's string lists, every content from the descriptions.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace mkdriverdata {

// String lists read from a compiled resource file: id -> items from 1.
using StringLists = std::map<int, std::vector<std::string>>;
StringLists ReadStringLists(const std::string& resourceFile);
// Item (from 1) of a list; a missing one is a fault.
const std::string& Item(const StringLists& lists, int id, int index);

struct Options {
  std::string strings;       // VellumixCore's compiled resources
  std::string localDomain;   // the folder holding Library/
  std::string descriptions;  // resources/DriverData
};

// Writes every file; returns the paths written. Throws DescriptionError.
std::vector<std::string> Generate(const Options& options);

}  // namespace mkdriverdata
