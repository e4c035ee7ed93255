/*
 * Exercises CFPlugIn support through a real test bundle and through small bundles written to a
 * scratch folder. The main path creates the plug-in, which registers its factories, looks those up
 * by type, has one make an instance, and then talks to that instance through its COM-style
 * function table. The factory's instance count ties the two sides together: it rises with the
 * instance and falls with its last release. UUID text, refusals and malformed Info entries are
 * covered separately.
 */
#include <gtest/gtest.h>

#include "platform/bundles/PlugIns.h"
#include "platform/tests/FileTestSupport.h"

using namespace vxtest;

namespace {

const char* const kPlugIn = VX_TEST_PLUGIN;
const char* const kType = "11111111-2222-3333-4444-555555555555";
const char* const kFactory = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
const char* const kMissingFunctionFactory = "AAAAAAAA-BBBB-CCCC-DDDD-000000000000";
const char* const kAnswerInterface = "12345678-9ABC-DEF0-1234-56789ABCDEF0";

// A UUID that releases itself.
struct UUID {
  // Holds one reference, which the destructor gives back. Use it with text that parses, and pass
  // it on as a CFUUIDRef: a copied object would release the same reference twice.
  explicit UUID(const char* text) : ref(CFUUIDCreateFromString(kCFAllocatorDefault, text)) {}
  ~UUID() { CFRelease(ref); }
  operator CFUUIDRef() const { return ref; }
  CFUUIDRef ref;
};

// The IUnknown slots must come first and Answer straight after them, since the plug-in and the
// test agree on nothing but slot positions.
struct AnswerVTbl {
  IUNKNOWN_C_GUTS;
  int (*Answer)(void* thisPointer);
};

// An instance points to a pointer to its function table, so one read through it yields the table.
IUnknownVTbl* Table(void* instance) { return *static_cast<IUnknownVTbl**>(instance); }

}  // namespace

TEST(PlugIns, UUIDsParseCompareAndPrint) {
  UUID lower("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"), upper(kFactory), other(kType);
  ASSERT_NE(lower.ref, nullptr);
  EXPECT_TRUE(CFEqual(lower, upper));
  EXPECT_FALSE(CFEqual(lower, other));
  EXPECT_FALSE(CFEqual(lower, nullptr));
  EXPECT_EQ(vx::UUIDString(lower), kFactory);
  // Bytes follow the order of the text: the leading "11" is byte 0 and the closing "55" is byte
  // 15.
  CFUUIDBytes b = CFUUIDGetUUIDBytes(other);
  EXPECT_EQ(b.bytes[0], 0x11);
  EXPECT_EQ(b.bytes[15], 0x55);
  UUID copy(vx::UUIDString(other).c_str());
  EXPECT_TRUE(CFEqual(copy, other));

  // In turn: no text, one digit short, one digit long, the right length with the first hyphen one
  // place late, and a letter that is not hexadecimal.
  for (const char* bad :
       {"", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEE", "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEEE",
        "AAAAAAAAA-BBB-CCCC-DDDD-EEEEEEEEEEEE", "GAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE"}) {
    EXPECT_EQ(CFUUIDCreateFromString(kCFAllocatorDefault, bad), nullptr) << bad;
  }
  EXPECT_EQ(CFUUIDCreateFromString(kCFAllocatorDefault, nullptr), nullptr);
}

TEST(PlugIns, InstanceCreatedByFactoryAndTypeAnswersItsInterfaces) {
  UUID type(kType), factory(kFactory), answerId(kAnswerInterface), unknownId(kIUnknownUUIDString);

  // Registrations last for the process, so an earlier test may have made
  // them: a type no plug-in lists stands for the empty answer.
  UUID unlisted("11111111-2222-3333-4444-000000000000");
  CFArrayRef none = CFPlugInFindFactoriesForPlugInType(unlisted);
  EXPECT_EQ(CFArrayGetCount(none), 0);
  CFRelease(none);

  CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, kPlugIn);
  ASSERT_NE(plugIn, nullptr);
  CFArrayRef factories = CFPlugInFindFactoriesForPlugInType(type);
  ASSERT_EQ(CFArrayGetCount(factories), 2);
  EXPECT_TRUE(CFEqual(CFArrayGetValueAtIndex(factories, 0), factory));
  // With two entries, index 2 is one past the end and answers null.
  EXPECT_EQ(CFArrayGetValueAtIndex(factories, 2), nullptr);

  void* instance = CFPlugInInstanceCreate(
      kCFAllocatorDefault, static_cast<CFUUIDRef>(CFArrayGetValueAtIndex(factories, 0)), type);
  // The factory UUID handed to the create call belongs to this array, so the array is released
  // after that call.
  CFRelease(factories);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(vx::PlugInInstanceCount(factory), 1);

  void* answer = nullptr;
  ASSERT_EQ(vx::QueryPlugInInterface(instance, answerId, &answer), S_OK);
  ASSERT_EQ(answer, instance);
  EXPECT_EQ((*static_cast<AnswerVTbl**>(answer))->Answer(answer), 42);
  // Starts out non-null, so the null check below shows that a failed query clears the result.
  void* nothing = &answer;
  EXPECT_EQ(vx::QueryPlugInInterface(instance, UUID(kType), &nothing), E_NOINTERFACE);
  EXPECT_EQ(nothing, nullptr);
  void* again = nullptr;
  EXPECT_EQ(vx::QueryPlugInInterface(instance, unknownId, &again), S_OK);
  EXPECT_EQ(again, instance);

  // Creation holds one reference and the two successful queries add one each, making 3; the
  // refused query adds none. Release returns what is left: 2, 1, 0.
  EXPECT_EQ(Table(instance)->Release(instance), 2u);
  EXPECT_EQ(Table(instance)->Release(instance), 1u);
  EXPECT_EQ(Table(instance)->Release(instance), 0u);
  EXPECT_EQ(vx::PlugInInstanceCount(factory), 0);
  CFPlugInRemoveInstanceForFactory(factory);  // below zero: ignored
  EXPECT_EQ(vx::PlugInInstanceCount(factory), 0);
  CFRelease(plugIn);
}

// Here the plug-in is loaded and the requests themselves are at fault. A refused request must
// leave the instance count at 0, or the factory would look busy for good.
TEST(PlugIns, FactoriesThatCannotMakeTheTypeGiveNothing) {
  CFPlugInRef plugIn = CFPlugInCreate(kCFAllocatorDefault, kPlugIn);
  ASSERT_NE(plugIn, nullptr);
  UUID type(kType), factory(kFactory), otherType(kAnswerInterface);
  // The factory itself refuses a type it does not make.
  EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, factory, otherType), nullptr);
  EXPECT_EQ(vx::PlugInInstanceCount(factory), 0);
  // A factory whose function the bundle lacks, and one never registered.
  EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault, UUID(kMissingFunctionFactory), type),
            nullptr);
  EXPECT_EQ(CFPlugInInstanceCreate(kCFAllocatorDefault,
                                   UUID("00000000-0000-0000-0000-000000000001"), type),
            nullptr);
  EXPECT_EQ(vx::QueryPlugInInterface(nullptr, type, nullptr), E_NOINTERFACE);
  CFRelease(plugIn);
}

TEST(PlugIns, MalformedFactoryEntriesMakeNoPlugIn) {
  std::string root = ScratchFolder();
  // Each entry breaks one rule: no colon before the function name, a cut-off UUID, a space in the
  // function name, a type naming something that is no UUID, and a comma with nothing after it.
  const struct {
    const char* name;
    const char* entries;
  } cases[] = {
      {"NoColon.plugin", "factories = AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE\n"},
      {"BadUUID.plugin", "factories = AAAAAAAA-BBBB:Make\n"},
      {"BadName.plugin", "factories = AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE:ma ke\n"},
      {"BadType.plugin", "types = 11111111-2222-3333-4444-555555555555:nope\n"},
      {"Trailing.plugin", "factories = AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE:Make,\n"},
  };
  for (const auto& c : cases) {
    std::string path = root + "/" + c.name;
    fs::create_directories(path + "/Contents/MacOS");
    WriteFile(path + "/Contents/Info", std::string("identifier = com.bad\n") + c.entries);
    EXPECT_EQ(CFPlugInCreate(kCFAllocatorDefault, path.c_str()), nullptr) << c.name;
  }
  EXPECT_EQ(CFPlugInCreate(kCFAllocatorDefault, (root + "/Missing.plugin").c_str()), nullptr);

  // A bundle without factories is a plug-in that makes nothing.
  std::string plain = root + "/Plain.plugin";
  fs::create_directories(plain + "/Contents/MacOS");
  WriteFile(plain + "/Contents/Info", "identifier = com.plain\n");
  // Same folder layout and identifier line as the refused bundles, so their refusal must come from
  // the entries line.
  CFPlugInRef p = CFPlugInCreate(kCFAllocatorDefault, plain.c_str());
  EXPECT_NE(p, nullptr);
  CFRelease(p);
}
