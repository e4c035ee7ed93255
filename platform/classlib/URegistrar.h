// The registrar: class ids (and control implementation ids) to creators
// that build an object from a layout stream.
//
// Registering an id again replaces its creator (the controller registers on
// every enable). Creating an object of an id that no one registered throws
// kit::LayoutError naming the id.
#pragma once

#include <string>
#include <type_traits>

#include "platform/classlib/ClassLibTypes.h"
#include "platform/classlib/LAttachment.h"
#include "platform/classlib/LControl.h"
#include "platform/classlib/LPane.h"

// Answers the new object as the base its kind names (kit::ClassKind).
using ClassCreatorFunc = void* (*)(LStream* inStream);

namespace kit {

// "'push'" for messages.
std::string ClassIDText(ClassIDT id);

// What an id makes, so the reanimator can tell a pane from an attachment.
enum class ClassKind { Other, Pane, Attachment, Implementation };

template <class T>
constexpr ClassKind KindOf() {
  if constexpr (std::is_base_of_v<LPane, T>) return ClassKind::Pane;
  if constexpr (std::is_base_of_v<LAttachment, T>) return ClassKind::Attachment;
  if constexpr (std::is_base_of_v<LControlImp, T>) return ClassKind::Implementation;
  return ClassKind::Other;
}

template <class T>
void* CreateFromStream(LStream* inStream) {
  T* object = new T(inStream);
  if constexpr (std::is_base_of_v<LPane, T>) return static_cast<LPane*>(object);
  if constexpr (std::is_base_of_v<LAttachment, T>) return static_cast<LAttachment*>(object);
  if constexpr (std::is_base_of_v<LControlImp, T>) return static_cast<LControlImp*>(object);
  return object;
}

}  // namespace kit

class URegistrar {
 public:
  static void RegisterClass(ClassIDT id, ClassCreatorFunc creator,
                            kit::ClassKind kind = kit::ClassKind::Other);
  static Boolean IsRegistered(ClassIDT id);
  static kit::ClassKind KindOf(ClassIDT id);
  // Throws kit::MissingClass (a kit::LayoutError) for an id no one registered.
  static void* CreateObject(ClassIDT id, LStream* inStream);
  static void DisposeClassTable();
};

#define RegisterClass_(Class) \
  URegistrar::RegisterClass(Class::class_ID, &kit::CreateFromStream<Class>, kit::KindOf<Class>())
#define RegisterClassID_(Class, id) \
  URegistrar::RegisterClass((id), &kit::CreateFromStream<Class>, kit::KindOf<Class>())
