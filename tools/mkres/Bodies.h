// Compilers of resource bodies, one per type with a layout of its own; every
// other type takes typed fields. A layout added later ('MENU', 'tab#', ...)
// is one more function registered in Bodies.cpp.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/MacTypes.h"
#include "platform/resources/ResourceContainer.h"
#include "tools/mkres/LayoutFields.h"
#include "tools/mkres/Parser.h"

namespace mkres {

// A listener list, kept until every text is compiled: its ids must name panes
// of the layout with the same id.
struct ListenerList {
  ResID id;
  std::vector<std::pair<SInt32, int>> paneIds;  // id and line
  std::string file;
  int line;
};

// What body compilers share across resources.
struct BodyContext {
  const LayoutClasses* classes = nullptr;
  std::map<ResID, std::set<SInt32>> layoutPaneIds;  // per 'PPob'
  std::vector<ListenerList> listenerLists;
  std::string file;
  int line = 0;  // of the resource's type
};

// Reads the body between the braces (the parser stands after '{' and must be
// left before '}') and fills the entry's data.
using BodyCompiler = void (*)(Parser& parser, vx::ResourceEntry& entry, BodyContext& context);

// The layout bodies, in Layouts.cpp.
void CompileLayout(Parser& p, vx::ResourceEntry& e, BodyContext& context);
void CompileListenerList(Parser& p, vx::ResourceEntry& e, BodyContext& context);
void CompileTextTraits(Parser& p, vx::ResourceEntry& e, BodyContext& context);

// The compiler for a type: its own layout, or typed fields.
BodyCompiler FindBodyCompiler(ResType type);

}  // namespace mkres
