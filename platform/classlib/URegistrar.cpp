/*
 * Keeps the table from class id to creator and kind in the session (kit::TheSession().registrar);
 * lookups use find or count, so asking about an unknown id adds no entry.
 */
#include "platform/classlib/URegistrar.h"

#include <cstdio>

#include "platform/events/KitErrors.h"
#include "platform/events/Session.h"

namespace kit {

std::string ClassIDText(ClassIDT id) { return vx::FccText(FourCharCode(id)); }

}  // namespace kit

void URegistrar::RegisterClass(ClassIDT id, ClassCreatorFunc creator, kit::ClassKind kind) {
  // A null creator is ignored and leaves an earlier registration of the id in place.
  if (!creator) return;
  kit::TheSession().registrar[id] = {creator, static_cast<int>(kind)};
}

Boolean URegistrar::IsRegistered(ClassIDT id) { return kit::TheSession().registrar.count(id) > 0; }

kit::ClassKind URegistrar::KindOf(ClassIDT id) {
  auto& r = kit::TheSession().registrar;
  auto it = r.find(id);
  // Other also stands for an unknown id; IsRegistered tells the two apart.
  return it == r.end() ? kit::ClassKind::Other : static_cast<kit::ClassKind>(it->second.kind);
}

void* URegistrar::CreateObject(ClassIDT id, LStream* inStream) {
  auto& r = kit::TheSession().registrar;
  auto it = r.find(id);
  if (it == r.end())
    throw kit::MissingClass(id, "no class is registered for " + kit::ClassIDText(id));
  return it->second.creator(inStream);
}

void URegistrar::DisposeClassTable() { kit::TheSession().registrar.clear(); }
