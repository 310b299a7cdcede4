// SPDX-License-Identifier: Apache-2.0
#include <quorvel/Diagnostics.h>
#include <quorvel/PluginLister.h>

#include "support/TableRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A plug-in whose identity is given at creation.
class TestPlugin : public qvl::Plugin {
public:
  // In the initializer context(context), the outer name is the member and the inner one the
  // parameter.
  TestPlugin(std::string name, std::string release, qvl::PluginContext* context)
      : pluginName(std::move(name)), pluginRelease(std::move(release)), context(context) {}

  std::string icon() const override { return "icon.png"; }
  std::string category() const override { return "Test"; }
  std::string name() const override { return pluginName; }
  std::string group() const override { return ""; }
  std::string author() const override { return "tests"; }
  std::string date() const override { return "today"; }
  std::string info() const override { return "a test plug-in"; }
  std::string release() const override { return pluginRelease; }
  // Same string as release(), so one version row checks both pairs of accessors.
  std::string quorvelRelease() const override { return pluginRelease; }

  std::string pluginName;
  std::string pluginRelease;
  // Kept so that a test can check which context reached the factory.
  qvl::PluginContext* context;
};

// Makes TestPlugins named name and records every context it was given.
class TestFactory : public qvl::FactoryInterface {
public:
  explicit TestFactory(std::string name, bool makesNothing = false)
      : name(std::move(name)), makesNothing(makesNothing) {}

  // The context is recorded before the choice to return null, so contexts.size() counts calls,
  // including those that make nothing. The caller owns the returned object.
  qvl::Plugin* createPluginObject(qvl::PluginContext* context) override {
    contexts.push_back(context);
    return makesNothing ? nullptr : new TestPlugin(name, "1.0", context);
  }

  std::string name;
  bool makesNothing;
  std::vector<qvl::PluginContext*> contexts;
};

// Captures the warning stream for the life of the fixture.
class PluginListerTest : public testing::Test {
protected:
  // The constructor body runs once warnings exists, and the destructor body runs before it is
  // destroyed, so the library holds the pointer only while the stream is alive.
  PluginListerTest() { qvl::setWarningStream(&warnings); }
  ~PluginListerTest() override { qvl::setWarningStream(nullptr); }

  std::ostringstream warnings;
};

TEST_F(PluginListerTest, RegisteredFactoryIsListedAndKeptForLaterCreation) {
  // Static because the registry goes back to the factory for later creation and the test never
  // unregisters it; a local would leave a dangling pointer behind. Counts are compared with a
  // value taken beforehand, since other tests in the same process register too.
  static TestFactory factory("Kept");
  const unsigned int before = qvl::PluginLister::registrationCount();
  qvl::PluginLister::registerPlugin(&factory);
  EXPECT_EQ(qvl::PluginLister::registrationCount(), before + 1);
  // The registry's information object is made at once, with a null context.
  EXPECT_EQ(factory.contexts, (std::vector<qvl::PluginContext*>{nullptr}));

  const std::vector<std::string> names = qvl::PluginLister::availablePlugins();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Kept"), 1);
  EXPECT_TRUE(qvl::PluginLister::pluginExists("Kept"));
  const qvl::Plugin* information = qvl::PluginLister::pluginInformation("Kept");
  ASSERT_NE(information, nullptr);
  EXPECT_EQ(information->name(), "Kept");
  // Repeated lookups give the same object, which belongs to the registry; unlike the results of
  // getPluginObject, it must not be deleted here.
  EXPECT_EQ(qvl::PluginLister::pluginInformation("Kept"), information);

  qvl::PluginContext context;
  // Each call makes a new object that the caller must delete, hence the unique_ptr.
  std::unique_ptr<qvl::Plugin> a(qvl::PluginLister::getPluginObject("Kept", &context));
  std::unique_ptr<qvl::Plugin> b(qvl::PluginLister::getPluginObject("Kept", &context));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(a.get(), information);
  // The cast is valid because TestFactory makes nothing but TestPlugins.
  EXPECT_EQ(static_cast<TestPlugin*>(a.get())->context, &context);
  // One call at registration plus one for each of the two getPluginObject calls; the lookups by
  // name made none.
  EXPECT_EQ(factory.contexts.size(), 3u);
  EXPECT_EQ(warnings.str(), "");
}

TEST_F(PluginListerTest, NamesAreListedInRegistrationOrder) {
  // Registered against alphabetical order, so a sorted list would fail the test.
  static TestFactory zebra("Order zebra"), apple("Order apple");
  qvl::PluginLister::registerPlugin(&zebra);
  qvl::PluginLister::registerPlugin(&apple);
  const std::vector<std::string> names = qvl::PluginLister::availablePlugins();
  const auto z = std::find(names.begin(), names.end(), "Order zebra");
  const auto a = std::find(names.begin(), names.end(), "Order apple");
  // These assertions end the test if a name is absent, as comparing positions means something only
  // when both were found.
  ASSERT_NE(z, names.end());
  ASSERT_NE(a, names.end());
  EXPECT_LT(z, a);
}

TEST_F(PluginListerTest, UnknownNameGivesNothing) {
  EXPECT_FALSE(qvl::PluginLister::pluginExists("No such plug-in"));
  EXPECT_EQ(qvl::PluginLister::pluginInformation("No such plug-in"), nullptr);
  EXPECT_EQ(qvl::PluginLister::getPluginObject("No such plug-in", nullptr), nullptr);
}

TEST_F(PluginListerTest, SecondFactoryUnderAKnownNameIsRefusedWithAWarning) {
  static TestFactory original("Twice"), impostor("Twice");
  qvl::PluginLister::registerPlugin(&original);
  // Taken after the first registration, so the expected increase of 1 comes from the refused
  // factory alone: registrationCount() counts attempts, not listed plug-ins.
  const unsigned int before = qvl::PluginLister::registrationCount();
  qvl::PluginLister::registerPlugin(&impostor);
  EXPECT_EQ(qvl::PluginLister::registrationCount(), before + 1);
  EXPECT_EQ(warnings.str(), "qvl::PluginLister::registerPlugin(): a plug-in named \"Twice\" is "
                            "already registered; the new one is ignored\n");

  const std::vector<std::string> names = qvl::PluginLister::availablePlugins();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Twice"), 1);
  std::unique_ptr<qvl::Plugin> made(qvl::PluginLister::getPluginObject("Twice", nullptr));
  // original was called at registration and again for made, giving 2. impostor was called once, to
  // learn its name, and not again after being refused.
  EXPECT_EQ(original.contexts.size(), 2u);
  EXPECT_EQ(impostor.contexts.size(), 1u);
}

TEST_F(PluginListerTest, FactoryThatMakesNothingIsRefusedWithAWarning) {
  // With true, createPluginObject returns null, so "Empty" never reaches the registry and the
  // warning cannot quote it.
  static TestFactory empty("Empty", true);
  const size_t listed = qvl::PluginLister::availablePlugins().size();
  qvl::PluginLister::registerPlugin(&empty);
  EXPECT_EQ(qvl::PluginLister::availablePlugins().size(), listed);
  EXPECT_EQ(warnings.str(), "qvl::PluginLister::registerPlugin(): a plug-in factory made no object "
                            "to read its name from; it is ignored\n");
}

// major() and minor() read the leading numbers of release(); quorvelMajor()
// and quorvelMinor() those of quorvelRelease().
struct VersionCase {
  const char* name;
  const char* release;
  // Expected results are text, not integers, because major() and minor() are compared as strings.
  const char* major;
  const char* minor;
};

// A missing piece reads as "0" and anything after the second piece is ignored: "12.34.5" gives
// "12" and "34", "3." gives "3" and "0", and ".7" gives "0" and "7".
const VersionCase kVersionCases[] = {
    {"MajorMinor", "1.0", "1", "0"},
    {"MajorMinorPatch", "5.0.0", "5", "0"},
    {"TwoDigitPieces", "12.34.5", "12", "34"},
    {"MajorOnly", "3", "3", "0"},
    {"TrailingDot", "3.", "3", "0"},
    {"NoMajor", ".7", "0", "7"},
    {"Empty", "", "0", "0"},
};

class PluginVersionTest : public testing::TestWithParam<VersionCase> {};

TEST_P(PluginVersionTest, LeadingNumbersOfTheReleases) {
  // The context can be null because TestPlugin only stores it.
  const TestPlugin plugin("Versioned", GetParam().release, nullptr);
  EXPECT_EQ(plugin.major(), GetParam().major);
  EXPECT_EQ(plugin.minor(), GetParam().minor);
  EXPECT_EQ(plugin.quorvelMajor(), GetParam().major);
  EXPECT_EQ(plugin.quorvelMinor(), GetParam().minor);
}

// Creates one test per row of kVersionCases; a new row needs no other change to be run.
INSTANTIATE_TEST_SUITE_P(Plugin, PluginVersionTest, testing::ValuesIn(kVersionCases),
                         qvl::test::RowName());

// TestPlugin overrides neither function, so the values checked are the defaults of qvl::Plugin.
TEST(PluginTest, DefaultIdAndLanguage) {
  const TestPlugin plugin("Plain", "1.0", nullptr);
  EXPECT_EQ(plugin.id(), 0);
  EXPECT_EQ(plugin.programmingLanguage(), "C++");
}

} // namespace
